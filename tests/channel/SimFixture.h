#pragma once
// A controller simulator in the test's own process, with the channel library
// pointed at its device sockets in a temporary folder, and the clock scaled
// so that the channel's waits of seconds take milliseconds.
#include "BlobWire.h"
#include "CClock.h"
#include "DebugPrint.h"
#include "OmbraCi.h"
#include "SimController.h"
#include "Vesk.h"
#include "VeskSecurity.h"

#include <QTemporaryDir>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

class SimFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CClock::setScale(0.01);
        CClock::clearAskedWaits();
        ASSERT_TRUE(m_dir.isValid());
        vantorsim::Options o = simOptions();
        o.folder = m_dir.path().toStdString() + "/dev";
        o.repository = m_dir.path().toStdString() + "/repo";
        mkdir(o.repository.c_str(), 0755);
        m_sim.reset(new vantorsim::Controller(o));
        ASSERT_TRUE(m_sim->start());
        OmbraCiSetDevicePattern((o.folder + "/zorbvantor-d0ccb%d").c_str());
        // KAVO_CHANNEL_TRACE=<file> traces the library while a test is studied.
        if (const char* trace = getenv("KAVO_CHANNEL_TRACE"))
            _DebugPrintInitialize(nullptr, trace, nullptr);
        VeskInitialize(nullptr);
    }

    void TearDown() override
    {
        VeskTerminate();
        m_sim->stop();
        OmbraCiSetDevicePattern(nullptr);
    }

    virtual vantorsim::Options simOptions() { return vantorsim::Options(); }

    // The library logs in with these from the next channel preparation on.
    static void useLogin(const char* user, const char* password)
    {
        VESK_CREDENTIALS c = {};
        c.type = VESK_CRED_PLAIN;
        c.u.password.pszUserName = const_cast<char*>(user);
        c.u.password.pszPassword = const_cast<char*>(password);
        ASSERT_EQ(0, VeskUseCredentials(&c));
    }

    std::string scratch(const std::string& name) const { return m_dir.path().toStdString() + "/" + name; }
    std::string repoFile(const std::string& name) const { return m_dir.path().toStdString() + "/repo/" + name; }

    size_t requests(int command) const { return m_sim->journal().count(vantorsim::JournalEntry::Request, command); }

    // BLOB requests per operation code since the journal was cleared.
    std::map<int, int> operations() const
    {
        std::map<int, int> ops;
        for (const vantorsim::JournalEntry& e : m_sim->journal().entries()) {
            if (e.kind == vantorsim::JournalEntry::Request && e.command == VESK_CMD_BLOB
                && e.plain.size() > BLOB_OFF_OPERATION)
                ++ops[e.plain[BLOB_OFF_OPERATION]];
        }
        return ops;
    }

    // For a failing test: what the controller saw and answered.
    void dumpJournal() const
    {
        for (const auto& e : m_sim->journal().entries())
            printf("journal: kind=%d device=%d command=%04x sequence=%04x sealed=%d wire=%zu plain=%zu result=%d\n",
                   int(e.kind), e.device, e.command, e.sequence, int(e.sealed), e.wireLength, e.plain.size(),
                   e.result);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<vantorsim::Controller> m_sim;
};
