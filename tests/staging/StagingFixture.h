#pragma once
// Staging against the controller simulator inside a host sandbox: the REST
// adapter and the namespace interface on it, bundle images made from the
// trees in tests/fixtures/bundles, the simulator's DVD drive meeting the
// host, the fake host tools' call logs, and the requests of the journal.
#include "AnsweringExecutor.h"
#include "Console.h"
#include "HostTest.h"
#include "ControllerTest.h"
#include "IsoImage.h"

#include "CGlobal.h"
#include "CStageCommandExecutor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace kavotest {

// Stands in for the clear-staging executor that the stage command runs as a
// sub-executor.
using ClearStagingStandIn = AnsweringExecutor;

// The stage executor with what the stage pass leaves behind settable.
class StageProbe : public CStageCommandExecutor
{
public:
    using CStageCommandExecutor::CStageCommandExecutor;
    // The engine's stage pass found these components' dependencies failed.
    void failDependencies(const QStringList& fileNames)
    {
        failedDependencies = true;
        failedDependencyComponents.clear();
        for (const QString& name : fileNames) {
            QSharedPointer<CHIntent> record(new CHIntent);
            record->amm(QStringLiteral("ComponentFileName"), name);
            failedDependencyComponents.append(record);
        }
    }
};

// A component record of the engine's dry run.
inline QSharedPointer<CHIntent> component(const QString& fileName, const QString& name = QString())
{
    QSharedPointer<CHIntent> record(new CHIntent);
    record->amm(QStringLiteral("filename"), fileName);
    record->amm(QStringLiteral("name"), name);
    return record;
}

inline QList<QSharedPointer<CHIntent>> components(const QStringList& fileNames)
{
    QList<QSharedPointer<CHIntent>> list;
    for (const QString& name : fileNames)
        list.append(component(name));
    return list;
}

class StagingFixture : public ControllerTest
{
protected:
    StagingFixture() : ControllerTest(Layout::Providers) {}

    static constexpr const char* kDvdUri = "/redfish/v1/Managers/1/VirtualMedia/2/";
    static constexpr const char* kImageUrl = "http://depot.example/bundles/Fennic-2024.03.iso";

    void SetUp() override
    {
        ControllerTest::SetUp();
        ASSERT_TRUE(m_scratch.isValid());
        // The fake mount's table exists on a host from the start.
        writeFile(QStringLiteral("/fakehost/state/mounts"), "/dev/sda1 on / type ext4 (rw)\n");
        m_sim.setPage(kTool, kValidTool);
        m_sim.setPage(kSettings, kValidSettings);
        m_sim.setPage(kInventory, R"({"HasFailedDependencies":false,"FailedDependencyComponents":[]})");
    }

    // The stage executor on the fixture's adapter and interface; its
    // clear-staging executor answers clearResult.
    QSharedPointer<StageProbe> stageExecutor(bool offline = false, bool queued = false, int clearResult = 0)
    {
        m_clearStaging.reset(new ClearStagingStandIn(m_session.tovi(), clearResult));
        return QSharedPointer<StageProbe>::create(false, false, m_session.adapter(), m_session.tovi(), m_clearStaging,
                                                  QSharedPointer<CSecurityUtility>(), offline, queued);
    }

    // The values of `member` in the settings PATCHes since the last mark(),
    // oldest first.
    std::vector<Json::Value> patchedSettings(const char* member)
    {
        std::vector<Json::Value> values;
        for (const Sent& s : m_sim.sent())
            if (s.call == std::string("PATCH ") + kSettings && s.body.isMember(member))
                values.push_back(s.body[member]);
        return values;
    }

    // Host tools read within 30 s (df, ps) must be given time to start: the
    // clock runs at a tenth once a test scripts one of them.
    static void giveHostToolsTime() { CClock::setScale(0.1); }

    // The fake df shows `freeBlocks` of 1024 bytes free on every file
    // system; a negative count makes it fail.
    static void freeSpaceIs(long long freeBlocks)
    {
        giveHostToolsTime();
        if (freeBlocks < 0) {
            scriptAnswer(QStringLiteral("df"), QStringLiteral("-P"), QByteArray(), 1);
            return;
        }
        scriptAnswer(QStringLiteral("df"), QStringLiteral("-P"),
                     "Filesystem 1024-blocks Used Available Capacity Mounted on\n"
                     "datastore1 " + QByteArray::number(freeBlocks * 2) + " " + QByteArray::number(freeBlocks) + " "
                         + QByteArray::number(freeBlocks) + " 50% /vmfs/volumes/datastore1\n");
    }

    // A staging directory of the test's own, made as the stage road makes it.
    QString stagingDirectory()
    {
        const QString path = scratch(QStringLiteral("staging"));
        QString error;
        EXPECT_TRUE(CGlobal::prepareStagingDirectory(path, error)) << error.toStdString();
        return path;
    }

    // Applies the stage timer's reading for this test alone.
    static void pinStageTimer(int64_t ms) { CGlobal::g_timer.pinElapsedForTest(ms); }

    void TearDown() override
    {
        CGlobal::g_timer.pinElapsedForTest(-1);
    }

    QString scratch(const QString& name) const { return m_scratch.filePath(name); }

    // The image of a bundle tree of tests/fixtures/bundles, made once per test.
    QString bundleIso(const QString& tree = QStringLiteral("branded"))
    {
        const QString iso = scratch(tree + QStringLiteral(".iso"));
        if (!QFileInfo::exists(iso)) {
            QString error;
            EXPECT_TRUE(makeIso(fixture(QStringLiteral("bundles/") + tree), iso, &error)) << error.toStdString();
        }
        return iso;
    }

    // The host sees the bundle image at kImageUrl in the chosen way.
    void hostSees(sim::HostMedia::View view, const QString& tree = QStringLiteral("branded"))
    {
        m_sim.redfish().managers().hostMedia().mapImage(kImageUrl, bundleIso(tree).toStdString());
        m_sim.redfish().managers().hostMedia().setView(view);
    }

    // A copy of a bundle tree in the scratch folder (copies may change it).
    QString bundleCopy(const QString& tree = QStringLiteral("branded"))
    {
        const QString copy = scratch(QStringLiteral("bundle-") + tree);
        QDir(copy).removeRecursively();
        copyTree(fixture(QStringLiteral("bundles/") + tree), copy);
        return copy;
    }

    static void copyTree(const QString& from, const QString& to)
    {
        QDir().mkpath(to);
        for (const QFileInfo& entry : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            const QString target = to + QLatin1Char('/') + entry.fileName();
            if (entry.isDir())
                copyTree(entry.filePath(), target);
            else
                ASSERT_TRUE(QFile::copy(entry.filePath(), target)) << target.toStdString();
        }
    }

    // PATCHes of the DVD drive since the last mark() that insert (an image
    // URL) and that eject; the adapter's repeats of a failed call count.
    int inserts() { return drivePatches(true); }
    int ejects() { return drivePatches(false); }

    // The waits asked of the clock since it was last cleared that last one
    // of `lengths` (the channel's and the call lock's own short waits left
    // out), in order.
    static std::vector<int64_t> askedWaitsOf(const std::vector<int64_t>& lengths)
    {
        std::vector<int64_t> waits;
        for (int64_t wait : CClock::askedWaits())
            if (std::find(lengths.begin(), lengths.end(), wait) != lengths.end())
                waits.push_back(wait);
        return waits;
    }

    QTemporaryDir m_scratch;
    QSharedPointer<ClearStagingStandIn> m_clearStaging;

private:
    int drivePatches(bool inserting)
    {
        int n = 0;
        for (const Sent& s : m_sim.sent()) {
            if (s.call != std::string("PATCH ") + kDvdUri)
                continue;
            const Json::Value image = s.body["Image"];
            n += (image.isString() && !image.asString().empty()) == inserting ? 1 : 0;
        }
        return n;
    }
};

} // namespace kavotest
