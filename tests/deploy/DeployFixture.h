#pragma once
// The engine road's deploy and verify graphs as the factory builds them
// (queued mode off), inside the host sandbox against the controller
// simulator in this process. The staging directory holds a development
// engine tree (tests/fixtures/engine) with the fake engine
// (tests/host/FakeMirel.cpp) as its program, the tool's pages start at a
// request "Staged" with one component "a.zip" in the inventory and staged,
// and the host's boot time is set through the fake esxcli's state.
#include "ControllerTest.h"
#include "HostService.h"
#include "Files.h"
#include "KavoPaths.h"
#include "MirelScenario.h"
#include "Printers.h"
#include "SandboxPaths.h"

#include "CClock.h"
#include "CCommandExecutorFactory.h"
#include "CGlobal.h"
#include "GlobalConstants.h"
#include "RetCode.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace kavotest {

class DeployFixture : public ControllerTest
{
protected:
    DeployFixture() : ControllerTest(Layout::Pages) {}
    HostService m_service{m_sim, m_session};

public:
    static constexpr const char* kStaging = kStagingDirectory;
    static constexpr const char* kAnswers = kMirelAnswers;
    static constexpr const char* kBackup = "/opt/kavo/config/backup_cfg_installing.dat";

protected:

    void SetUp() override
    {
        ControllerTest::SetUp();
        if (HasFatalFailure())
            return;
        // Host tools run within their time-outs on this clock too (ps has
        // 30 s, 600 ms here) while the suite loads the machine.
        CClock::setScale(0.02);
        ASSERT_EQ(CGlobal::setupCryptoLibraryFunctions(), 0) << "the engine's input file needs libcrypto";
        m_service.setTool("OnDemand",
                          R"({"KavoCompName":"","LastBootUptime":"","SelfUpdateStatus":"","IsSelfUpdate":false,
                                "StagingDirectory":"/var/tmp/kavo/stagingdirectory"})");
        setSettings("{}");
        m_sim.setPage(kInventory, inventory("a.zip"));
        ASSERT_TRUE(QDir().mkpath(kStaging));
        ASSERT_TRUE(QFile::setPermissions(kStaging, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ASSERT_TRUE(QDir().mkpath(kAnswers));
        writeFile(QString(kStaging) + "/a.zip", "component");
    }

    // The settings the tables start from, with members changed.
    void setSettings(const std::string& changes)
    {
        Json::Value page = json(settings(R"({"RequestStatus":"Staged","UriBaselineVersion":"2024.05",
            "DirectDeploy":false,"SaveLogs":false,"WaitTimeInSeconds":0,"IgnoreWarnings":false,
            "TpmByPassFlag":false})"));
        merge(page, changes);
        m_sim.setPage(kSettings, text(page));
    }

    // An inventory naming these components, none failed.
    static std::string inventory(const std::string& component)
    {
        return R"({"HasFailedDependencies":false,"ComponentInventory":[{"ComponentFileName":")" + component
            + R"(","InstalledVersion":"1.0","VersionInBaseline":"2.0","PreviousInstalledVersion":"",
               "DeploymentResult":""}]})";
    }

    // The development engine tree laid into the staging directory, its
    // program the fake engine; branded engine 7.5 or unbranded 8.1.
    static void layEngine(bool unbranded)
    {
        const QString tree = kavotest::fixture("engine/")
            + (unbranded ? "unbranded" : "branded-75x");
        QDir(QString(kStaging) + "/x64").removeRecursively();
        for (const QString& build : QDir(kStaging).entryList({"*mirel???_b*.txt"}))
            QFile::remove(QString(kStaging) + "/" + build);
        // The engine's log gathering is the fake host's script.
        QFile::remove(QString(kStaging) + "/gatherlogs.sh");
        ASSERT_TRUE(QFile::link(kavotest::sourceDir() + "/tests/host/tools/gatherlogs.sh",
                                QString(kStaging) + "/gatherlogs.sh"));
        QDirIterator it(tree, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            if (!source.endsWith("/gatherlogs.sh"))
                writeFile(QString(kStaging) + source.mid(tree.size()), readAll(source));
        }
        if (unbranded)
            for (const char* name : {"vantorrest", "vantorrest_vesk.so", "redfish.conf"})
                writeFile(QString(kStaging) + "/x64/rest/" + name, "rest tool");
        writeFile(QString(kStaging) + (unbranded ? "/mirel810_b1.txt" : "/zorbmirel750_b1.txt"), "build");
        if (!unbranded)
            mirelAnswer("version", "Mirel Manager 7.5.0\n");
        const QString program = QString(kStaging) + (unbranded ? "/x64/mirel_bin_x64" : "/x64/zorbmirel_bin_x64");
        QFile::remove(program);
        ASSERT_TRUE(QFile::copy(FAKE_MIREL, program));
        ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // The fake engine's deploy pass: its first steps, then it leaves this
    // install details report (none for an empty one) and ends with `exit`.
    static void scriptPass(int nodeReturnCode, int exitCode, bool unbranded, const QByteArray& components = {},
                           const MirelScenario& firstSteps = {})
    {
        MirelScenario pass = firstSteps;
        if (nodeReturnCode >= 0) {
            const QByteArray details = "<InstallDetails><IsInstallerSuccess>true</IsInstallerSuccess>"
                                       "<HasOmittedComponents>0</HasOmittedComponents><NodeReturnCode>"
                + QByteArray::number(nodeReturnCode) + "</NodeReturnCode><ComponentCount>1</ComponentCount>"
                + "<ComponentResults>" + components + "</ComponentResults></InstallDetails>";
            pass.install(mirelAnswer("install.xml", details));
        }
        Q_UNUSED(unbranded);
        pass.exit(exitCode).write();
    }

    static QByteArray component(const char* name, bool success)
    {
        return QByteArray("<Component><ComponentName>") + name + "</ComponentName><ComponentDescription>D"
            "</ComponentDescription><InstalledVersion>2.0</InstalledVersion><PreviousVersion>1.0</PreviousVersion>"
            "<ResultCode>1</ResultCode><IsComponentSuccess>" + (success ? "true" : "false")
            + "</IsComponentSuccess><ComponentReturnCode>" + (success ? "SuccessRebootRequired" : "Failed")
            + "</ComponentReturnCode></Component>";
    }

    // The host booted `secondsAgo` seconds before now (the fake esxcli's
    // uptime answers from it).
    static void setBoot(qint64 bootSecondsSinceEpoch)
    {
        writeFile("/fakehost/state/boottime", QByteArray::number(bootSecondsSinceEpoch));
    }
    static QString stamp(qint64 secondsSinceEpoch)
    {
        return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).toString("yyyyMMddhhmmss");
    }

    // The command's graph as the factory builds it in the queued mode's
    // absence, run; what it printed in `out`.
    int run(int id, std::string& out, bool offline = false, HIntentList parameters = {})
    {
        CCommandExecutorFactory factory(m_session.adapter(), m_session.tovi(), false, offline, false, false);
        QSharedPointer<CCommandExecutor> executor;
        EXPECT_TRUE(factory.create(id, parameters, executor));
        testing::internal::CaptureStdout();
        int result = -1;
        std::string raised;
        try {
            result = executor ? executor->execute() : -1;
        } catch (const std::exception& e) {
            raised = e.what();
        }
        std::fflush(stdout);
        out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(raised, "") << "the command raised";
        return result;
    }
    int run(int id, bool offline = false)
    {
        std::string out;
        return run(id, out, offline);
    }

    static HIntentList option(const char* name)
    {
        auto record = QSharedPointer<CHIntent>::create();
        record->amm("parameter_name", QString::fromLatin1(name));
        return {record};
    }

    // A new REST adapter and namespace interface: nothing the controller
    // said before is kept.
    void freshAdapter()
    {
        m_session.reset();
        m_session.tovi();
    }

    // The members of the pages as the controller holds them.
    std::string settingsMember(const char* member) { return m_sim.page(kSettings)[member].asString(); }
    std::string toolMember(const char* member) { return m_sim.page(kTool)[member].asString(); }
    // The qualified message IDs of the additional records that carry one,
    // and their arguments joined by "|".
    std::vector<std::string> additional()
    {
        std::vector<std::string> out;
        const Json::Value list = m_sim.page(kSettings)["AdditionalMessageIDs"];
        for (const Json::Value& record : list) {
            const std::string id = record["MessageID"].asString();
            if (id.empty())
                continue;
            std::string args;
            for (const Json::Value& a : record["MessageArgs"])
                args += (args.empty() ? "" : "|") + a.asString();
            out.push_back(id.substr(id.rfind('.') + 1) + (args.empty() ? "" : "[" + args + "]"));
        }
        return out;
    }
    // The request states written since the last mark(), in order.
    std::vector<std::string> requestStatuses()
    {
        std::vector<std::string> out;
        for (const Sent& s : m_sim.sent())
            if (s.call == std::string("PATCH ") + kSettings && s.body.isMember("RequestStatus"))
                out.push_back(s.body["RequestStatus"].asString());
        return out;
    }

    // The provider that names the tool's root, as the controller lists it.
    std::string toolProvider()
    {
        const Json::Value providers = m_sim.redfish().tree().document("/redfish/v1/Providers");
        for (const Json::Value& member : providers["Members"]) {
            const std::string uri = member["@odata.id"].asString();
            const Json::Value provider = m_sim.redfish().tree().document(uri);
            for (const Json::Value& resource : provider["Resources"])
                if (sim::ResourceTree::key(resource["href"].asString()) == sim::ResourceTree::key(kToolRoot))
                    return uri;
        }
        ADD_FAILURE() << "no provider names the tool's root";
        return std::string();
    }

    // The reboots the fake esxcli was asked for.
    static std::vector<std::string> reboots()
    {
        std::vector<std::string> out;
        for (const std::string& call : toolCalls("esxcli"))
            if (call.rfind("system shutdown reboot", 0) == 0)
                out.push_back(call);
        return out;
    }

    // The unqualified message ID the settings hold.
    std::string messageId()
    {
        const std::string id = settingsMember("MessageID");
        return id.substr(id.rfind('.') + 1);
    }

public:
    vantorsim::Controller& simulator() { return m_sim.controller(); }

protected:
    static int passes() { return readAll("/fakehost/log/mirel/count").toInt(); }
    static QByteArray steps(int pass) { return readAll("/fakehost/log/mirel/run-" + QString::number(pass) + "/steps"); }
};

} // namespace kavotest
