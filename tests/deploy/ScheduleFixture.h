#pragma once
// The schedule executor against the simulator in this process, inside the
// host sandbox: the settings' "Schedule" laid out around the controller's
// clock, which the cases move between steps (nothing sleeps), the manager's
// server settings, and the request's writes read back as the settings hold
// them. Sub-executors are either scripted stand-ins or, for the scenarios,
// the stage and deploy commands of the factory's graph (DeployFixture's
// engine tree and fake engine).
#include "DeployFixture.h"

#include "CScheduleCommandExecutor.h"
#include "CToviInterface.h"
#include "SimManagers.h"

#include <functional>
#include <string>
#include <vector>

namespace kavotest {

// Stands in for the stage or the deploy command: runs `effect`, then
// answers `result`, and counts its runs.
class SubExecutorStandIn : public CCommandExecutor
{
public:
    explicit SubExecutorStandIn(CToviInterface& tovi) : CCommandExecutor(false, true, tovi) {}
    int execute() override
    {
        ++runs;
        if (effect)
            effect();
        return result;
    }
    bool isCommandAllowed() override { return true; }

    int result = RC_SUCCESS;
    int runs = 0;
    std::function<void()> effect;
};

// The executor with its clock read open to the windows' cases.
class ScheduleProbe : public CScheduleCommandExecutor
{
public:
    using CScheduleCommandExecutor::CScheduleCommandExecutor;
    using CScheduleCommandExecutor::readControllerClock;
};

class ScheduleFixture : public DeployFixture
{
protected:
    // 2024-05-14T10:20:00Z: the schedule time of most cases.
    static constexpr qint64 kAt = 1715682000;
    static constexpr const char* kBaseline = "http://depot.example/bundles/Fennic-2024.05.iso";

    void SetUp() override
    {
        DeployFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_service.setTool("AutoDeploy",
                          R"({"KavoCompName":"","LastBootUptime":"","SelfUpdateStatus":"","IsSelfUpdate":false,
                                  "StagingDirectory":"/var/tmp/kavo/stagingdirectory"})");
        request("Staged");
        manager("Scheduled", kBaseline);
        clockAt(kAt);
    }

    // The settings of a request in `status` for kBaseline, its message ID
    // and one additional record ("Success" with the argument "before"), and
    // the schedule at `dateTime` with `option` (none when empty).
    void request(const char* status, const QString& dateTime = iso(kAt),
                 const char* option = "StageImmediately", const char* baseline = kBaseline)
    {
        Json::Value changes(Json::objectValue);
        changes["RequestStatus"] = status;
        changes["UriBaseline"] = baseline;
        changes["MessageID"] = "KAVO.2.4.0.Success";
        Json::Value record;
        record["MessageID"] = "KAVO.2.4.0.Success";
        record["MessageArgs"].append("before");
        changes["AdditionalMessageIDs"].append(record);
        changes["Schedule"]["DateTime"] = dateTime.toStdString();
        if (*option)
            changes["Schedule"]["ScheduleOptions"] = option;
        changes["Schedule"]["ScheduleStatus"] = "Waiting";
        setSettings(text(changes));
    }

    // The manager's server settings: its baseline and InstallState/State
    // (no InstallState for nullptr).
    void manager(const char* state, const char* baseline)
    {
        Json::Value page(Json::objectValue);
        page["BaselineUri"] = baseline;
        page["InstallType"] = "FirmwareAndSoftware";
        page["ApplianceUri"] = "https://appliance.example/";
        if (state) {
            page["InstallState"]["State"] = state;
            page["InstallState"]["MessageID"] = "";
        }
        m_sim.setPage(kServer, text(page));
    }

    void clockAt(qint64 seconds) { m_sim.redfish().managers().setDateTime(std::time_t(seconds)); }

    static QString iso(qint64 seconds)
    {
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate);
    }

    // The executor on stand-ins, on the fixture's interface.
    QSharedPointer<ScheduleProbe> probe(bool offline = false)
    {
        m_stage.reset(new SubExecutorStandIn(m_session.tovi()));
        m_deploy.reset(new SubExecutorStandIn(m_session.tovi()));
        return QSharedPointer<ScheduleProbe>::create(false, true, m_session.tovi(), m_stage, m_deploy, offline);
    }

    // One step of the factory's schedule graph (id 21); what it printed in
    // `out`.
    int step(std::string& out)
    {
        return run(21, out);
    }
    int step()
    {
        std::string out;
        return step(out);
    }

    // The pauses between the clock's tries among the waits asked since they
    // were cleared (the channel's own retry pauses are shorter).
    static std::vector<int64_t> clockPauses()
    {
        std::vector<int64_t> pauses;
        for (int64_t wait : CClock::askedWaits())
            if (wait == 10000)
                pauses.push_back(wait);
        return pauses;
    }

    // The word of every "Schedule" write since the mark, in order.
    std::vector<std::string> scheduleWords()
    {
        std::vector<std::string> words;
        for (const Sent& s : m_sim.sent())
            if (s.call == "PATCH " + std::string(kSettings) && s.body.isMember("Schedule"))
                words.push_back(s.body["Schedule"]["ScheduleStatus"].asString());
        return words;
    }

    // The request as the controller holds it: "status id [additional...]".
    std::string requestWritten()
    {
        std::string out = settingsMember("RequestStatus") + " " + messageId();
        for (const std::string& id : additional())
            out += " " + id;
        return out;
    }

    QSharedPointer<SubExecutorStandIn> m_stage;
    QSharedPointer<SubExecutorStandIn> m_deploy;
};

} // namespace kavotest
