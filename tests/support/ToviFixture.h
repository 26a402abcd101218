#pragma once
// The REST adapter against the controller simulator, inside a host sandbox:
// the simulator serves at the host's own device names, "/tmp/vantorrest.lock"
// is the sandbox's own, the clock is scaled and its asked waits recorded, and
// the log file of the process can be read back entry by entry.
#include "CClock.h"
#include "CGlobal.h"
#include "CToviAdapter.h"
#include "KavoProcess.h"
#include "LogFile.h"
#include "RetCode.h"
#include "SandboxPaths.h"
#include "SimServices.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kavotest {

inline std::vector<LogEntry> logEntries()
{
    return logEntriesOf(CGlobal::g_gLogFilepath);
}

inline int logCount(const QString& type, const QString& message)
{
    return logCountIn(CGlobal::g_gLogFilepath, type, message);
}

// The whole log text, for "never shows" checks.
inline QString logText()
{
    return fileText(CGlobal::g_gLogFilepath);
}

inline Json::Value json(const std::string& text)
{
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

class ToviFixture : public testing::Test
{
protected:
    static constexpr const char* kToolRoot = "/redfish/v1/systems/1/zorbkavo/";
    static constexpr const char* kManagerRoot = "/redfish/v1/systems/1/zorbserversettings/";
    static constexpr const char* kAppDir = "/opt/kavo/bin";

    void SetUp() override
    {
        KAVO_REQUIRE_SANDBOX();
        CClock::setScale(0.001);
        CClock::clearAskedWaits();
        CGlobal::g_isVrel10orHigher = true;
        CGlobal::setAppSettings(QStringLiteral("controllertest"));
        ASSERT_NE(CGlobal::gp_logger, nullptr);
        m_sim.reset(new vantorsim::Controller(simulatorOptions()));   // at the host's device names
        m_services.reset(new vantorsim::Services(*m_sim));
        ASSERT_TRUE(m_sim->start());
        CToviAdapter::vantormsgid.clear();
    }

    void TearDown() override
    {
        m_adapter.reset();   // its client's last words reach the simulator
        if (m_sim)
            m_sim->stop();
        CGlobal::cleanUp();
    }

    // Asked waits of that length since the clock's journal was cleared.
    static int waitsOf(int64_t ms)
    {
        int n = 0;
        for (int64_t wait : CClock::askedWaits())
            n += wait == ms ? 1 : 0;
        return n;
    }

    // The simulator's options, for fixtures that need others (a repository).
    virtual vantorsim::Options simulatorOptions() { return vantorsim::Options(); }

    CToviAdapter& adapter(bool vrel10OrHigher = true, const QString& applicationDirectory = kAppDir)
    {
        if (!m_adapter)
            m_adapter.reset(new CToviAdapter(applicationDirectory, false, vrel10OrHigher));
        return *m_adapter;
    }

    sim::RedfishService& redfish() { return m_services->redfish; }

    // The tool's provider (and with `manager` the manager's) names its roots.
    void registerProviders(bool manager = false, const std::string& toolRoot = kToolRoot)
    {
        redfish().addProvider(json("{\"Resources\":[{\"href\":\"" + toolRoot + "\",\"Type\":\"KAVO.v2_4_0\"}]}"));
        if (manager)
            redfish().addProvider(json(std::string("{\"Resources\":[{\"href\":\"") + kManagerRoot + "\"}]}"));
    }

    // `times` answers (-1: for ever) after `through` matching requests
    // served as usual.
    void script(const std::string& method, const std::string& uri, int status, const std::string& body = "{}",
                int times = 1, int through = 0)
    {
        sim::RedfishService::Scripted answer;
        answer.status = status;
        answer.body = body;
        answer.times = times;
        answer.through = through;
        redfish().script(method, uri, answer);
    }

    std::vector<sim::RedfishService::HttpRecord> requests() { return redfish().journal(); }

    // The requests as "METHOD URI", oldest first, from the n-th on.
    std::vector<std::string> calls(size_t from = 0)
    {
        std::vector<std::string> lines;
        const auto journal = requests();
        for (size_t i = from; i < journal.size(); ++i)
            lines.push_back(journal[i].method + " " + journal[i].uri);
        return lines;
    }

    // The body of the only request of that method, parsed; null when there
    // is not exactly one.
    Json::Value onlyBody(const std::string& method)
    {
        Json::Value body;
        int n = 0;
        for (const auto& r : requests())
            if (r.method == method && ++n == 1)
                body = json(r.body);
        return n == 1 ? body : Json::Value();
    }

    std::unique_ptr<vantorsim::Controller> m_sim;
    std::unique_ptr<vantorsim::Services> m_services;
    std::unique_ptr<CToviAdapter> m_adapter;
    // The installed kavo against this simulator, each run with its window of
    // the journal.
    const KavoRunner m_kavo{[this] { return requests().size(); }};
};

} // namespace kavotest
