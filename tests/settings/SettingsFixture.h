#pragma once
// The settings commands on the real namespace interface, REST adapter and
// controller simulator in this process, in a host sandbox: the tool's and
// the settings' pages as the installation's defaults make them, with members
// changed per case; parameter records built as the command line or a
// settings file hands them over; what an executor printed and returned.
#include "Files.h"
#include "ControllerTest.h"
#include "HostService.h"

#include "CExportConfigCommandExecutor.h"
#include "CSetCommandExecutor.h"

#include <QFile>

#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>

namespace kavotest {

// Every request status the settings commands' admission tables run through.
const QStringList kRequestStates = {"Idle", "Pending", "Staging", "Staged", "StageFailed", "Installing",
                                    "InstalledPendingReboot", "Activating", "Activated", "InstallFailed",
                                    "ActivateFailed", "Scheduled", "ScheduleFailed"};

class SettingsFixture : public ControllerTest
{
protected:
    SettingsFixture() : ControllerTest(Layout::Pages) {}
    HostService m_service{m_sim, m_session};

    void SetUp() override
    {
        ControllerTest::SetUp();
        m_service.setTool("OnDemand");
        setSettings("{}");
        m_session.freshTovi();
        QFile::remove(kBackup);
    }

    // The installation's default settings page with members changed.
    void setSettings(const std::string& changes)
    {
        QFile defaults(QStringLiteral("/opt/kavo/schemas/KAVOSettings_Vrel10.json"));
        ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
        Json::Value page = json(defaults.readAll().toStdString());
        merge(page, changes);
        m_sim.setPage(kSettings, text(page));
    }

    // Tool and settings pages as a case lays them out, read afresh.
    void lay(const std::string& mode, const std::string& toolChanges, const std::string& settingsChanges)
    {
        m_service.setTool(mode, toolChanges);
        setSettings(settingsChanges);
        m_session.freshTovi();
    }

    static HIntentList records(const std::vector<std::pair<int, QString>>& entries)
    {
        HIntentList list;
        for (const auto& entry : entries) {
            auto record = QSharedPointer<CHIntent>::create();
            record->amm("parameter_name", QStringLiteral("KEY"));
            record->amm("parameter_index", entry.first);
            record->amm("parameter_value", entry.second);
            list.append(record);
        }
        return list;
    }

    // The set executor as the factory builds it for "SET".
    QSharedPointer<CCommandExecutor> setCommand(const HIntentList& parameters)
    {
        CCommandExecutorFactory factory(m_session.adapter(), m_session.tovi(), false, false, false, false);
        QSharedPointer<CCommandExecutor> executor;
        EXPECT_TRUE(factory.create(6, parameters, executor));
        return executor;
    }

    // A set executor serving an import (no service changes expected).
    QSharedPointer<CSetCommandExecutor> importSet(const HIntentList& parameters)
    {
        return QSharedPointer<CSetCommandExecutor>::create(
            false, false, m_session.tovi(), parameters, nullptr, nullptr,
            CCommandExecutorFactory::formExportConfigCommandExecutorObject(false, true, "backup_cfg.dat",
                                                                           m_session.tovi(), false),
            QStringLiteral("/opt/kavo/bin/kavo"), true);
    }

    // Runs it: the result, and what it printed in `out`.
    template <class Call>
    static int printed(Call call, std::string& out)
    {
        testing::internal::CaptureStdout();
        try {
            const int result = call();
            std::fflush(stdout);
            out = testing::internal::GetCapturedStdout();
            return result;
        } catch (...) {
            std::fflush(stdout);
            out = testing::internal::GetCapturedStdout();
            throw;
        }
    }

    int run(const QSharedPointer<CCommandExecutor>& executor, std::string& out)
    {
        return printed([&] { return executor->execute(); }, out);
    }

    // The call with every file this process writes limited to `bytes`, as
    // a full disk would stop it (the signal of the limit ignored).
    template <class Call>
    static auto withFileSizeLimit(rlim_t bytes, Call call) -> decltype(call())
    {
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        rlimit small = limit;
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
        struct Restore
        {
            rlimit limit;
            void (*handler)(int);
            ~Restore()
            {
                ::setrlimit(RLIMIT_FSIZE, &limit);
                std::signal(SIGXFSZ, handler);
            }
        } restore{limit, previous};
        return call();
    }

    static constexpr const char* kBackup = "/var/tmp/kavo/backup_cfg.dat";
};

} // namespace kavotest
