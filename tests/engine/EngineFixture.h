#pragma once
// The engine adapter inside a host sandbox, with the controller simulator
// behind the namespace interface and the fake engine (tests/host/FakeMirel.cpp)
// staged in the staging directory's "x64" folder. Tests script the fake
// under /fakehost/answers/mirel/ and read what it received under
// /fakehost/log/mirel/run-<n>/.
#include "ControllerTest.h"
#include "Files.h"
#include "KavoPaths.h"
#include "MirelScenario.h"
#include "Printers.h"

#include "CClock.h"
#include "CGlobal.h"
#include "CZorbMirelAdapter.h"
#include "CZorbToolsSystemInventoryNS.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <json/json.h>

#include <memory>

#include <sys/stat.h>

namespace kavotest {

class EngineFixture : public ControllerTest
{
protected:
    EngineFixture() : ControllerTest(Layout::Providers) {}

    static constexpr const char* kStaging = kStagingDirectory;
    static constexpr const char* kSource = "/var/tmp/kavo/bundle";
    static constexpr const char* kAnswers = kMirelAnswers;
    static constexpr const char* kRecords = "/fakehost/log/mirel";
    static constexpr const char* kEngineLogs = "/var/log/mirel";

    void SetUp() override
    {
        ControllerTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(CGlobal::setupCryptoLibraryFunctions(), 0) << "the input file's cipher needs libcrypto";
        m_sim.setPage(kTool, kValidTool);
        setSettings(Json::Value(Json::objectValue));
        ASSERT_TRUE(QDir().mkpath(QString(kStaging) + "/x64"));
        ASSERT_TRUE(QDir().mkpath(kSource));
        ASSERT_TRUE(QDir().mkpath(kAnswers));
        QFile::setPermissions(kStaging, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void TearDown() override
    {
        m_engine.reset();
    }

    // The settings page: a valid one with these members added or replaced.
    void setSettings(const Json::Value& members)
    {
        Json::Value page = json(kValidSettings);
        page["DirectDeploy"] = false;
        page["IgnoreWarnings"] = false;
        page["TpmByPassFlag"] = false;
        for (const std::string& name : members.getMemberNames())
            page[name] = members[name];
        m_sim.redfish().namespaces().setPage(kSettings, page);
    }

    void setToolMember(const std::string& name, const Json::Value& value)
    {
        Json::Value page = json(kValidTool);
        page["KavoCompName"] = "";
        page[name] = value;
        m_sim.redfish().namespaces().setPage(kTool, page);
    }

    // The fake engine as the branded or unbranded build.
    static void stageEngine(bool debranded)
    {
        const QString program = QString(kStaging) + "/x64/" + (debranded ? "mirel_bin_x64" : "zorbmirel_bin_x64");
        QFile::remove(program);
        ASSERT_TRUE(QFile::copy(FAKE_MIREL, program));
        ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // An adapter on the staging directory (the engine staged there first).
    CZorbMirelAdapter& engine(bool debranded = false, bool offline = false)
    {
        if (!m_engine) {
            stageEngine(debranded);
            m_engine.reset(
                new CZorbMirelAdapter(kStaging, kSource, m_session.tovi(), m_session.adapter(), offline, debranded));
        }
        return *m_engine;
    }

    // An adapter that runs nothing, for the readers and the inventory.
    CZorbMirelAdapter& readerOn(const QString& folder, bool debranded = false, bool offline = false)
    {
        m_engine.reset(
            new CZorbMirelAdapter(folder, kSource, m_session.tovi(), m_session.adapter(), offline, debranded));
        return *m_engine;
    }

    // The rights of what stands at the path (-1 when nothing does).
    static int mode(const QString& path)
    {
        struct stat info;
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    }

    // What the fake engine recorded in its n-th pass.
    static QByteArray record(int pass, const QString& name)
    {
        return readAll(QString(kRecords) + "/run-" + QString::number(pass) + "/" + name);
    }
    static int passes() { return readAll(QString(kRecords) + "/count").toInt(); }

    // How many waits of that length were asked of the clock.
    static int asked(int64_t ms)
    {
        int n = 0;
        for (int64_t wait : CClock::askedWaits())
            n += wait == ms ? 1 : 0;
        return n;
    }

    // The host's TPM as its SMBIOS table reports it.
    static void setTpm(bool enabled)
    {
        QByteArray device(31, '_');
        device += QByteArray::fromHex("e0080001") + char(enabled ? 1 : 2) + QByteArray::fromHex("0000000000");
        device += QByteArray::fromHex("7f0402000000");
        writeFile("/vmfs/devices/char/mem/smbios", device);
    }

    // The controller keeps this login, and the adapter holds it in memory.
    void storeLogin(const QString& user, const QString& password)
    {
        m_sim.controller().setUser(user.toStdString(), password.left(127).toStdString());
        m_sim.redfish().addUser(user.toStdString(), password.toStdString());
        m_session.adapter().setVantorCredentials(user, password);
    }

    // A document's JSON as the caller would PUT it.
    static Json::Value asJson(const CHIntent& document) { return json(document.toJsonFromHIntent().toStdString()); }

    std::unique_ptr<CZorbMirelAdapter> m_engine;
};

} // namespace kavotest
