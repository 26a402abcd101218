#pragma once
// Staging against the controller simulator inside a host sandbox: the REST
// adapter and the namespace interface on it, bundle images made from the
// trees in tests/fixtures/bundles, the simulator's DVD drive meeting the
// host, the fake host tools' call logs, and the requests of the journal.
#include "HostTest.h"
#include "InterfaceFixture.h"
#include "IsoImage.h"

#include "CGlobal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace kavotest {

class StagingFixture : public InterfaceFixture
{
protected:
    static constexpr const char* kDvdUri = "/redfish/v1/Managers/1/VirtualMedia/2/";
    static constexpr const char* kImageUrl = "http://depot.example/bundles/SPP-2024.03.iso";

    void SetUp() override
    {
        InterfaceFixture::SetUp();
        ASSERT_TRUE(m_scratch.isValid());
        // The fake mount's table exists on a host from the start.
        writeFile(QStringLiteral("/fakehost/state/mounts"), "/dev/sda1 on / type ext4 (rw)\n");
    }

    void TearDown() override
    {
        CGlobal::g_timer.pinElapsedForTest(-1);
        InterfaceFixture::TearDown();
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
        redfish().managers().hostMedia().mapImage(kImageUrl, bundleIso(tree).toStdString());
        redfish().managers().hostMedia().setView(view);
    }

    // A copy of a bundle tree in the scratch folder (copies may change it).
    QString bundleCopy(const QString& tree = QStringLiteral("branded"))
    {
        const QString copy = scratch(QStringLiteral("bundle-") + tree);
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

private:
    int drivePatches(bool inserting)
    {
        int n = 0;
        for (const Sent& s : sent()) {
            if (s.call != std::string("PATCH ") + kDvdUri)
                continue;
            const Json::Value image = s.body["Image"];
            n += (image.isString() && !image.asString().empty()) == inserting ? 1 : 0;
        }
        return n;
    }
};

} // namespace kavotest
