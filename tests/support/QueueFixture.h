#pragma once
// The queued road against the controller simulator in this process, inside
// the host sandbox: the tool and settings pages are the installed defaults
// (queued updates switched on), the controller's clock stands still, the
// task queue and the component repository are laid out per case, and the
// components are zipped at test time by Debian's zip into the repository
// folder that the simulator serves downloads from:
//
//   program(name, exit)   "<name>.zip" holding "<name>.vmexe", a script that
//                         appends "<name> <its arguments> in <its folder>"
//                         to /var/ombra/Component.log and exits with `exit`
//   bundle(name, output)  "<name>.zip", an offline bundle (index.xml at its
//                         top) whose installation prints `output`, wrapped
//                         in `wraps` further zips
//
// Requests are read from the HTTP journal; the fake esxcli's calls from its
// call log.
#include "Console.h"
#include "RootOnly.h"
#include "ControllerTest.h"
#include "KavoPaths.h"
#include "HostTest.h"
#include "SandboxPaths.h"

#include "CCommandExecutorFactory.h"
#include "CVantorQueuedUpdateExecutor.h"
#include "GlobalConstants.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>


namespace kavotest {

class QueueFixture : public ControllerTest
{
protected:
    QueueFixture() : ControllerTest(Layout::Pages) {}

public:
    // The tables' set-up and checks reach the fixture's parts from outside it.
    using ControllerTest::m_session;
    using ControllerTest::m_sim;

    vantorsim::Controller& simulator() { return m_sim.controller(); }

    static constexpr const char* kRepository = "/var/tmp/repository";
    static constexpr const char* kStaging = kStagingDirectory;
    static constexpr const char* kQueueUri = "/redfish/v1/UpdateService/UpdateTaskQueue";
    static constexpr const char* kEntryUri = "/redfish/v1/UpdateService/ComponentRepository";

    vantorsim::Options simulatorOptions() override
    {
        vantorsim::Options options;
        options.repository = kRepository;
        return options;
    }

protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        firmwareProgramRuns() = false;
        QDir().mkpath(kRepository);
        setTool("{}");
        setSettings("{}");
    }

public:
    static Json::Value installed(const char* file)
    {
        return json(readAll(sourceDir() + "/resources/schemas/" + file).toStdString());
    }
    // The installed tool page with members changed.
    void setTool(const std::string& changes)
    {
        Json::Value page = installed("KAVO.json");
        merge(page, changes);
        m_sim.setPage(kTool, text(page));
    }
    // The installed settings page, queued updates on, with members changed.
    void setSettings(const std::string& changes)
    {
        Json::Value page = installed("KAVOSettings_Vrel10.json");
        page["EnableVantorQueuedUpdates"] = true;
        merge(page, changes);
        m_sim.setPage(kSettings, text(page));
    }

    void layQueue(const std::string& items) { m_sim.redfish().setTaskQueue(json(items)); }
    void layRepository(const std::string& entries) { m_sim.redfish().updates().setComponentRepository(json(entries)); }
    static std::string item(int n) { return std::string(kQueueUri) + "/" + std::to_string(n); }
    static std::string entry(int n) { return std::string(kEntryUri) + "/" + std::to_string(n); }

    // ---- Components --------------------------------------------------------------
    // Zips the files of `folder` (names relative to it) into `zipPath`.
    static void zipFolder(const QString& folder, const QString& zipPath)
    {
        QProcess zip;
        zip.setWorkingDirectory(folder);
        QStringList arguments{QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-X"), zipPath};
        arguments << QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        zip.start(QStringLiteral("zip"), arguments);
        ASSERT_TRUE(zip.waitForFinished(30000));
        ASSERT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().constData();
    }
    // Zips the given files (name -> content) as `zipPath`.
    static void zipFiles(const QString& zipPath, const std::vector<std::pair<QString, QByteArray>>& files)
    {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        for (const auto& file : files)
            writeFile(folder.filePath(file.first), file.second);
        QFile::remove(zipPath);
        zipFolder(folder.path(), zipPath);
    }
    // Wraps the zip `inner` (removed) into `wraps` further zips, the last
    // one at `zipPath`.
    static void wrap(const QString& inner, const QString& zipPath, int wraps)
    {
        QString current = inner;
        for (int level = 1; level <= wraps; ++level) {
            const QString outer = level == wraps ? zipPath : QStringLiteral("%1.w%2.zip").arg(inner).arg(level);
            QTemporaryDir folder;
            ASSERT_TRUE(QFile::copy(current, folder.filePath(QStringLiteral("wrapped%1.zip").arg(level))));
            QFile::remove(current);
            QFile::remove(outer);
            zipFolder(folder.path(), outer);
            current = outer;
        }
    }
    static QByteArray programScript(const QString& name, int exitCode)
    {
        return QStringLiteral("#!/bin/sh\necho \"%1 $* in $(pwd)\" >>/var/ombra/Component.log\nexit %2\n")
            .arg(name)
            .arg(exitCode)
            .toUtf8();
    }
    // A case's set-up, marked as one whose firmware program the installer
    // runs: such a case needs root (kRunsAnExecuteOnlyScript), which the
    // test checks once the set-up ran.
    template <class SetUp>
    static auto running(SetUp setUp)
    {
        return [setUp](auto&... arguments) {
            firmwareProgramRuns() = true;
            setUp(arguments...);
        };
    }
    // Whether the case set up since the fixture's set-up is so marked.
    static bool& firmwareProgramRuns()
    {
        static bool runs = false;
        return runs;
    }
    // "<name>.zip" in the repository holding the program "<name>.vmexe".
    static void program(const QString& name, int exitCode, int wraps = 0)
    {
        const QString zipPath = QStringLiteral("%1/%2.zip").arg(kRepository, name);
        zipFiles(wraps ? zipPath + ".inner" : zipPath, {{name + ".vmexe", programScript(name, exitCode)}});
        if (wraps)
            wrap(zipPath + ".inner", zipPath, wraps);
    }
    // An offline bundle whose installation prints `output` (and ends with
    // `status`), wrapped `wraps` times, as "<name>" in the repository.
    static void bundle(const QString& name, const QByteArray& output, int wraps = 1, int status = 0)
    {
        const QString zipPath = QStringLiteral("%1/%2").arg(kRepository, name);
        const QString inner = zipPath + ".bundle";
        zipFiles(inner, {{"index.xml", "<vendor-index/>"},
                         {"vib-" + name + ".vib", "vib"},
                         {"esxcli-output.txt", output},
                         {"esxcli-status.txt", QByteArray::number(status)}});
        if (wraps == 0) {
            QFile::remove(zipPath);
            QFile::rename(inner, zipPath);
        } else {
            wrap(inner, zipPath, wraps);
        }
    }
    static QByteArray esxcliResult(const char* message, bool reboot)
    {
        return QStringLiteral("Installation Result\n   Message: %1\n   Reboot Required: %2\n")
            .arg(QLatin1String(message), reboot ? QStringLiteral("true") : QStringLiteral("false"))
            .toUtf8();
    }

    // ---- The executor ------------------------------------------------------------------
    // The graph the factory builds for the id in the queued road; the update
    // mode is derived first, as the on-demand run does.
    QSharedPointer<CVantorQueuedUpdateExecutor> queued(int id = 4, bool autoMode = false, const HIntentList& parameters = {})
    {
        CToviInterface& interface = m_session.tovi();
        interface.checkUpdateMode();
        CCommandExecutorFactory factory(m_session.adapter(), interface, autoMode, false, false, true);
        QSharedPointer<CCommandExecutor> built;
        EXPECT_TRUE(factory.create(id, parameters, built));
        return built.dynamicCast<CVantorQueuedUpdateExecutor>();
    }
    // A parameter record as the parser makes it.
    static HSharedPtr parameter(const char* name, const char* value = nullptr)
    {
        HSharedPtr record(new CHIntent(QStringLiteral("parameter")));
        record->amm(QStringLiteral("parameter_name"), QLatin1String(name));
        if (value)
            record->amm(QStringLiteral("parameter_value"), QLatin1String(value));
        return record;
    }

    // ---- What reached the controller -------------------------------------------------
    // The bodies PATCHed to the item since the mark, oldest first.
    std::vector<Json::Value> patches(int n)
    {
        std::vector<Json::Value> bodies;
        for (const Sent& s : m_sim.sent())
            if (s.call == "PATCH " + item(n))
                bodies.push_back(s.body);
        return bodies;
    }
    // The values the settings' PATCHes since the mark gave the member, in order.
    std::vector<std::string> settingsValues(const char* member)
    {
        std::vector<std::string> values;
        for (const Sent& s : m_sim.sent())
            if (s.call == "PATCH " + std::string(kSettings) && s.body.isMember(member))
                values.push_back(s.body[member].asString());
        return values;
    }
    Json::Value itemNow(int n) { return m_sim.redfish().tree().document(item(n)); }
    std::string settingsNow(const char* member) { return m_sim.page(kSettings)[member].asString(); }
    std::string toolNow(const char* member) { return m_sim.page(kTool)[member].asString(); }
    // The requests since the mark without the controller's login and clock.
    std::vector<std::string> queueCalls()
    {
        std::vector<std::string> out;
        for (const std::string& call : m_sim.calls())
            if (call.find("Sessions") == std::string::npos && call.find("DateTime") == std::string::npos)
                out.push_back(call);
        return out;
    }
};

} // namespace kavotest
