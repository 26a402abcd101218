#pragma once
// A case against the controller simulator, inside a host sandbox: the
// simulator serves at the host's own device names, "/tmp/vantorrest.lock"
// is the sandbox's own, the clock is scaled and its asked waits recorded,
// and the log file of the process can be read back entry by entry. The case
// holds its parts: the simulated controller (m_sim), the program's channel
// to it (m_session) and the installed kavo against it (m_kavo); a fixture
// that needs the host service adds a HostService of its own.
//
// The parts go in this order when the case ends: the fixture's own members
// (a HostService stops its service), the channel (its client's last words
// reach the simulator), the simulator, then the process's settings.
#include "ControllerPages.h"
#include "KavoProcess.h"
#include "LogFile.h"
#include "SandboxPaths.h"
#include "SimulatedController.h"
#include "ToviSession.h"

#include "CClock.h"
#include "CGlobal.h"
#include "CToviAdapter.h"
#include "RetCode.h"

#include <gtest/gtest.h>

#include <cstdint>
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

// Asked waits of that length since the clock's journal was cleared.
inline int waitsOf(int64_t ms)
{
    int n = 0;
    for (int64_t wait : CClock::askedWaits())
        n += wait == ms ? 1 : 0;
    return n;
}

class ControllerTest : public testing::Test
{
protected:
    // What the controller shows when the case begins.
    enum class Layout {
        Nothing,     // no provider registered, no page
        Providers,   // the tool's and the manager's providers
        Pages,       // those, and SimulatedController::layOutValidPages()
    };

    explicit ControllerTest(Layout layout = Layout::Nothing) : m_layout(layout) {}

    ~ControllerTest() override { shutDown(); }

    void SetUp() override
    {
        KAVO_REQUIRE_SANDBOX();
        CClock::setScale(0.001);
        CClock::clearAskedWaits();
        CGlobal::g_isVrel10orHigher = true;
        CGlobal::setAppSettings(QStringLiteral("controllertest"));
        ASSERT_NE(CGlobal::gp_logger, nullptr);
        ASSERT_TRUE(m_sim.start(simulatorOptions()));   // at the host's device names
        CToviAdapter::vantormsgid.clear();
        if (m_layout != Layout::Nothing)
            m_sim.registerProviders(true);
        if (m_layout == Layout::Pages)
            m_sim.layOutValidPages();
    }

    // The case's end: the channel, the simulator, the process's settings;
    // SetUp() begins again on a fresh simulator.
    void shutDown()
    {
        m_session.reset();
        m_sim.stop();
        CGlobal::cleanUp();
    }

    // The simulator's options, for fixtures that need others (a repository).
    virtual vantorsim::Options simulatorOptions() { return vantorsim::Options(); }

    SimulatedController m_sim;
    ToviSession m_session;
    // The installed kavo against this simulator, each run with its window of
    // the journal.
    const KavoRunner m_kavo{[this] { return m_sim.requests().size(); }};

private:
    const Layout m_layout;
};

} // namespace kavotest
