// One step of the schedule from each state, on scripted stage and deploy
// sub-executors: what it writes to the request, the schedule words it
// publishes, the state it leaves, its result, and the requests a step sends.
#include "ScheduleFixture.h"

#include "CClock.h"

using kavotest::ScheduleFixture;
using kavotest::Sent;
using kavotest::SubExecutorStandIn;
using kavotest::kSettings;
using kavotest::logCount;
using kavotest::text;

namespace {

class ScheduleSteps : public ScheduleFixture
{
};

// What a sub-executor stand-in does before it answers.
enum Effect {
    kNothing,
    kActivated,     // the request became "Activated" (nothing of the bundle applied)
    kSelfUpdate,    // the deploy handed a self-update of the program over
    kStageWrote,    // the stage wrote "StageFailed" with its own message IDs
};

constexpr int kNone = -1;        // the sub-executor is not expected to run
// Seconds, because clockAfter is added to kAt, which counts in seconds. Being a qint64, it keeps
// products such as 20 * kMinute in the type of that field.
constexpr qint64 kMinute = 60;
// The form is the request status, its message ID, then the additional message IDs with their
// arguments in brackets. The argument "before" is still there only when the step has left the
// additional IDs alone, so this text stands for an untouched request.
const char* const kBefore = "Staged Success Success[before]";
const char* const kMissed = "ScheduleFailed ScheduleMissed ScheduleMissed";
// Unlike kMissed, the status and the message ID keep their old values and only the additional ID
// is replaced. It is the outcome when an on-demand run takes over a waiting schedule.
const char* const kDropped = "Staged Success ScheduleMissed";

using Words = std::vector<std::string>;

// One row holds a start state, the scripted answers of both sub-executors and everything expected
// afterwards. The first nine members have no defaults and are filled by position; the rest default
// to a healthy staged request in AutoDeploy, so a row has to name only what differs.
struct Row
{
    const char* label;
    int from;
    // Negative values put the clock before the schedule time. For example, -59 leaves 59 seconds
    // to go, which truncates to 0 minutes and already counts as arrived.
    qint64 clockAfter;      // the clock minus the schedule time, seconds
    int stage;              // its result; kNone: must not run
    int deploy;
    const char* written;    // the request afterwards
    // Listed in the order of publishing, with repeats kept. A deploy that ends in a self-update
    // publishes "In Progress" twice, and an empty list means that the step published no state
    // change.
    Words words;            // the schedule words published
    // The number is checked besides the words because one word covers several states: "Waiting" is
    // published for 4, 5 and 6. State 4 follows an option that stages along with the deploy, 5 a
    // failed stage, and 6 a stage that succeeded.
    int to;
    // When a sub-executor ran, this is the result of the last one: 33 from the stage followed by
    // 47 from the deploy gives 47. Without a run, it is 1 for a schedule that waits or is dropped
    // in AutoDeploy, and 0 when the mode does not support schedules, there is nothing to do or a
    // self-update is still going on.
    int result;
    // Set-up beyond the defaults: AutoDeploy, "Staged", "StageImmediately",
    // the manager's "Scheduled" on the same baseline, "OS Administrator".
    const char* mode = "AutoDeploy";
    const char* status = "Staged";
    const char* option = "StageImmediately";
    const char* time = nullptr;          // nullptr: the schedule time kAt
    // A nullptr stands for a manager without an InstallState, which a waiting schedule takes as a
    // sign that an on-demand command has run.
    const char* managerState = "Scheduled";
    // When true, the request names another bundle than the manager, whose baseline stays at
    // kBaseline in each row.
    bool baselineChanged = false;
    // It matters when the baselines differ at the schedule time: with the administrator as
    // requestor the schedule is missed, with the manager's own requestor the deploy goes ahead.
    const char* requestor = "OS Administrator";
    // Read in state 7, where "completed" in either letter case lets the deploy run again and
    // "InProgress" leaves the state as it is.
    const char* selfUpdateStatus = "";
    Effect stageEffect = kNothing;
    Effect deployEffect = kNothing;
};

// The nine positional arguments are those that each row must state. The optional callback edits
// the finished row, so it can change any member and runs after the defaults are in place.
Row row(const char* label, int from, qint64 clockAfter, int stage, int deploy, const char* written, Words words,
        int to, int result, const std::function<void(Row&)>& more = nullptr)
{
    // The order must follow the declaration of Row. The stage and deploy entries are both int, so
    // swapping them would still compile and silently script the wrong sub-executor.
    Row r{label, from, clockAfter, stage, deploy, written, words, to, result};
    // An empty std::function converts to false; calling it without this test would throw
    // std::bad_function_call for the rows that pass no callback.
    if (more)
        more(r);
    return r;
}

// The rows are grouped by start state, after a first group on modes that do not support schedules
// and on states with nothing to do. When adding a row for a waiting state, set the manager's state
// and baseline with care: an unexpected pair counts as an on-demand run and ends the schedule even
// before its time.
std::vector<Row> rows()
{
    const qint64 early = -30 * kMinute;   // the clock half an hour before the time
    // Twenty minutes is past the window in which a deploy may still start: 1200 seconds give -20
    // minutes, while -15 is the last value that counts as arrived.
    const qint64 late = 20 * kMinute;
    const auto onDemand = [](Row& r) { r.mode = "OnDemand"; };
    return {
        // The update mode, for a pending schedule only.
        row("not autodeploy, passed: missed", 6, late, kNone, kNone, kMissed, {"Missed"}, 3, 0, onDemand),
        row("not autodeploy, waiting: noted", 4, early, kNone, kNone, "Staged Success UnsupportedModeForSchedule", {}, 4,
            0, onDemand),
        row("not autodeploy, unparsable time: noted", 2, 0, kNone, kNone, "Staged Success UnsupportedModeForSchedule",
            {}, 2, 0, [](Row& r) { r.mode = "autostage"; r.time = "soon"; }),
        row("not autodeploy, in progress, passed: missed", 7, late, kNone, kNone, kMissed, {"Missed"}, 3, 0, onDemand),
        row("idle in another mode: nothing to do", 1, late, kNone, kNone, kBefore, {}, 1, 0, onDemand),
        row("idle in another mode without a schedule time: no 64", 1, 0, kNone, kNone, kBefore, {}, 1, 0,
            [](Row& r) { r.mode = "ondemand"; r.time = ""; }),
        row("completed in another mode: nothing to do", 8, 0, kNone, kNone, kBefore, {}, 8, 0, onDemand),
        row("no state", 0, 0, kNone, kNone, kBefore, {}, 0, 0),
        row("idle", 1, 0, kNone, kNone, kBefore, {}, 1, 0),
        row("missed", 3, 0, kNone, kNone, kBefore, {}, 3, 0),
        row("completed", 8, 0, kNone, kNone, kBefore, {}, 8, 0),
        row("unknown value reads as idle", 9, 0, kNone, kNone, kBefore, {}, 9, 0),
        // 2 Pending.
        row("2: time does not parse", 2, 0, kNone, kNone,
            "ScheduleFailed InvalidScheduleTime InvalidScheduleTime[tomorrow 10:20]", {"Idle", "Missed"}, 3, 1,
            [](Row& r) { r.time = "tomorrow 10:20"; }),
        row("2: time passed", 2, late, kNone, kNone, kMissed, {"Missed"}, 3, 1),
        row("2: staged, nothing applied", 2, early, 33, kNone, "Activated Success Success[before]", {"Completed"}, 8, 33,
            [](Row& r) { r.stageEffect = kActivated; }),
        row("2: staged at the time: deployed", 2, 0, 33, 33, kBefore, {"In Progress", "Completed"}, 8, 33),
        row("2: staged 15 min late: deployed", 2, 15 * kMinute, 33, 47, kBefore, {"In Progress", "Completed"}, 8, 47),
        row("2: staged at the time, self-update", 2, 0, 33, 33, kBefore, {"In Progress", "In Progress"}, 7, 33,
            [](Row& r) { r.deployEffect = kSelfUpdate; }),
        row("2: staged at the time, deploy refused: waits", 2, 0, 33, 49, kBefore, {"In Progress", "Waiting"}, 6, 49),
        row("2: staged at the time, deploy not allowed: waits", 2, 0, 33, 14, kBefore, {"In Progress", "Waiting"}, 6,
            14),
        row("2: staged early", 2, early, 33, kNone, kBefore, {"Waiting"}, 6, 33),
        row("2: stage refused, engine running", 2, early, 49, kNone, kBefore, {}, 2, 49),
        row("2: stage not allowed", 2, early, 14, kNone, kBefore, {}, 2, 14),
        row("2: StageImmediately, stage failed", 2, early, 35, kNone, "ScheduleFailed InvalidBaselineUri InvalidBaselineUri",
            {"Missed"}, 3, 35),
        row("2: StageImmediately, failed without a message ID", 2, early, 1, kNone,
            "StageFailed InvalidBaselineUri InvalidBaselineUriDetail[x]", {"Missed"}, 3, 1,
            [](Row& r) { r.stageEffect = kStageWrote; }),
        row("2: retry at deploy time, stage failed", 2, early, 35, kNone, kBefore, {"Waiting"}, 5, 35,
            [](Row& r) { r.option = "StageImmediatelyAndRetryAtDeployTime"; }),
        row("2: no option, stage failed", 2, early, 1, kNone, kBefore, {"Waiting"}, 5, 1, [](Row& r) { r.option = ""; }),
        row("2: option in another case", 2, early, 33, kNone, kBefore, {"Waiting"}, 6, 33,
            [](Row& r) { r.option = "stageimmediately"; }),
        row("2: along with deploy, at the time", 2, 0, kNone, 33, kBefore, {"Waiting", "In Progress", "Completed"}, 8,
            33,
            [](Row& r) { r.option = "StageAlongWithDeploy"; }),
        row("2: along with deploy, at the time, deploy refused: waits", 2, 0, kNone, 49, kBefore,
            {"Waiting", "In Progress", "Waiting"}, 4, 49, [](Row& r) { r.option = "StageAlongWithDeploy"; }),
        row("2: along with deploy, early", 2, early, kNone, kNone, kBefore, {"Waiting"}, 4, 1,
            [](Row& r) { r.option = "StageAlongWithDeploy"; }),
        // 4 and 5.
        row("4: arrived, request installing", 4, 0, kNone, kNone, "Installing Success ScheduleMissed", {"Missed"}, 3, 1,
            [](Row& r) { r.status = "Installing"; }),
        row("5: arrived, deploy refused: back to 4", 5, 0, kNone, 49, kBefore, {"In Progress", "Waiting"}, 4, 49),
        row("4: arrived, deploy not allowed", 4, 15 * kMinute, kNone, 14, kBefore, {"In Progress", "Waiting"}, 4, 14),
        row("4: arrived, deploy failed: completed", 4, 0, kNone, 47, kBefore, {"In Progress", "Completed"}, 8, 47),
        row("5: arrived, self-update", 5, 0, kNone, 33, kBefore, {"In Progress", "In Progress"}, 7, 33,
            [](Row& r) { r.deployEffect = kSelfUpdate; }),
        row("4: on-demand run, no InstallState", 4, early, kNone, kNone, kDropped, {"Missed"}, 3, 1,
            [](Row& r) { r.managerState = nullptr; }),
        row("5: on-demand run, baseline changed", 5, early, kNone, kNone, kDropped, {"Missed"}, 3, 1,
            [](Row& r) { r.baselineChanged = true; }),
        row("4: passed", 4, late, kNone, kNone, kMissed, {"Missed"}, 3, 1),
        row("5: waiting", 5, early, kNone, kNone, kBefore, {}, 5, 1),
        row("4: time does not parse", 4, 0, kNone, kNone,
            "ScheduleFailed InvalidScheduleTime InvalidScheduleTime[today]", {"Idle", "Missed"}, 3, 1,
            [](Row& r) { r.time = "today"; }),
        // 6.
        row("6: arrived, request activated", 6, 0, kNone, kNone, "Activated Success ScheduleMissed", {"Missed"}, 3, 1,
            [](Row& r) { r.status = "Activated"; }),
        row("6: arrived, baseline changed by the administrator", 6, 0, kNone, kNone, kMissed, {"Missed", "Missed"}, 3, 1,
            [](Row& r) { r.baselineChanged = true; }),
        row("6: arrived, baseline changed, the manager's own request", 6, 0, kNone, 33, kBefore,
            {"In Progress", "Completed"}, 8, 33, [](Row& r) {
                // This is the same changed baseline as in the row above, which ends in state 3
                // with "Missed" published twice. Only the requestor differs, and here the deploy
                // runs and completes with 33.
                r.baselineChanged = true;
                r.requestor = "ZorbHalyard";
            }),
        row("6: arrived, deploy refused", 6, -59, kNone, 49, kBefore, {"In Progress", "Waiting"}, 6, 49),
        row("6: arrived, deployed", 6, 0, kNone, 33, "scheduled Success Success[before]", {"In Progress", "Completed"}, 8,
            33,
            [](Row& r) { r.status = "scheduled"; }),
        row("6: on-demand deploy ran", 6, early, kNone, kNone, "Activated Success ScheduleMissed", {"Missed"}, 3, 1,
            [](Row& r) {
                // The clock is still half an hour early, so time plays no part here. The manager's
                // state "Activated" is what shows the on-demand run; the request keeps its own
                // "Activated" and only gains the ScheduleMissed ID.
                r.status = "Activated";
                r.managerState = "Activated";
            }),
        row("6: passed", 6, late, kNone, kNone, kMissed, {"Missed"}, 3, 1),
        row("6: waiting", 6, early, kNone, kNone, kBefore, {}, 6, 1),
        row("6: time does not parse", 6, early, kNone, kNone,
            "ScheduleFailed InvalidScheduleTime InvalidScheduleTime", {"Idle", "Missed"}, 3, 1,
            [](Row& r) { r.time = ""; }),
        // 7.
        row("7: self-update completed, staged again", 7, late, kNone, 33, kBefore, {"Completed"}, 8, 33,
            [](Row& r) { r.selfUpdateStatus = "completed"; }),
        row("7: deploy failing after the self-update: completed", 7, 0, kNone, 47, kBefore, {"Completed"}, 8, 47,
            [](Row& r) { r.selfUpdateStatus = "Completed"; }),
        row("7: self-update in progress", 7, 0, kNone, kNone, kBefore, {}, 7, 0,
            [](Row& r) { r.selfUpdateStatus = "InProgress"; }),
    };
}

} // namespace

// Every row twice, in an online and an offline environment: no step reads
// the offline flag.
TEST_F(ScheduleSteps, EachRowFromItsStartState)
{
    // The table is built anew for each of the two passes, and the expectations are the same in
    // both, so a step that began to depend on the flag would fail in one of them.
    for (const bool offline : {false, true})
    for (const Row& r : rows()) {
        SCOPED_TRACE(std::string(r.label) + (offline ? ", offline" : ""));
        Json::Value tool(Json::objectValue);
        // The tool's values are written for each row, including the ones at their defaults, so
        // that a self-update flag set by an earlier row's effect does not carry over into the
        // next.
        tool["OperationRequestor"] = r.requestor;
        tool["SelfUpdateStatus"] = r.selfUpdateStatus;
        tool["IsSelfUpdate"] = false;
        tool["KavoCompName"] = "";
        m_service.setTool(r.mode, text(tool));
        // A nullptr and an empty text differ here: the first is replaced by the schedule time kAt,
        // the second is passed on as an empty time, which does not parse.
        request(r.status, r.time ? QString(r.time) : iso(kAt), r.option,
                r.baselineChanged ? "http://depot.example/bundles/Fennic-2025.01.iso" : kBaseline);
        manager(r.managerState, kBaseline);
        clockAt(kAt + r.clockAfter);
        // It comes after the service has been given this row's data and before the reads below, so
        // that those reads load this row's values and not the ones of the row before.
        freshAdapter();
        // The caller's pass has read the settings already.
        m_session.tovi().getString(ZORBTOOLS_SETTINGS_NS, "RequestStatus");
        m_session.tovi().getString(ZORBTOOLS_NS, "Mode");
        // The start state is set after the fresh adapter and before mark(), so that whatever the
        // setter publishes is not taken for a word of the step.
        m_session.tovi().setScheduleState(r.from);
        const auto executor = probe(offline);
        const auto effect = [this](Effect e, SubExecutorStandIn& standIn) {
            switch (e) {
            case kActivated:
                // With the request "Activated" after the stage there is nothing left to deploy:
                // the step goes from 2 straight to 8, though the schedule time is half an hour
                // away, and the deploy must not run.
                m_session.tovi().setString(ZORBTOOLS_SETTINGS_NS, "RequestStatus", "Activated");
                break;
            case kSelfUpdate:
                // The flag decides how a successful deploy ends: with it the step leaves state 7
                // and waits for the self-update, without it the same result 33 leads to state 8.
                m_session.tovi().setBool(ZORBTOOLS_NS, "IsSelfUpdate", true);
                break;
            case kStageWrote:
                // The row using this effect returns 1, a result without a message ID, and expects
                // these values to survive the step. When the stage returns 35 and has written
                // nothing, the step writes "ScheduleFailed" with the message ID itself. The nested
                // braces hold one argument list for the one additional ID.
                standIn.setStatusAndMessageID("StageFailed", RC_INVALID_BASELINE_URI, {RC_INVALID_BASELINE_URI_DETAIL},
                                              false, {}, {{"x"}}, QString());
                break;
            case kNothing:
                break;
            }
        };
        m_stage->result = r.stage;
        // The lambda refers to the row and to the local effect, which live until the end of this
        // iteration. That is enough because execute() runs within it and the next row sets its own
        // lambda.
        m_stage->effect = [&, this] { effect(r.stageEffect, *m_stage); };
        m_deploy->result = r.deploy;
        m_deploy->effect = [&, this] { effect(r.deployEffect, *m_deploy); };
        // The log grows over all rows, so the line is counted before the step and compared as a
        // difference.
        const int before = logCount("INFO", "Nothing to do... Schedule request completed or discarded.");
        // The reads and state changes of the set-up must not count: a step with nothing to do is
        // expected to show one single call, the clock.
        m_sim.mark();
        EXPECT_EQ(executor->execute(), r.result);
        // In rows that do nothing the state must stay exactly as it was; even the unknown 9 is
        // treated as idle without being rewritten to 1.
        EXPECT_EQ(m_session.tovi().getScheduleState(), r.to);
        EXPECT_EQ(requestWritten(), r.written);
        EXPECT_EQ(scheduleWords(), r.words);
        EXPECT_EQ(m_stage->runs, r.stage == kNone ? 0 : 1);
        EXPECT_EQ(m_deploy->runs, r.deploy == kNone ? 0 : 1);
        // State 7 is left out although it can also return 0: a self-update in progress is no
        // finished request, so the line must not appear for it.
        const bool idle = r.from == 0 || r.from == 1 || r.from == 3 || r.from == 8 || r.from == 9;
        EXPECT_EQ(logCount("INFO", "Nothing to do... Schedule request completed or discarded.") - before, idle ? 1 : 0);
        if (idle) {
            // The comparison is with the full list, so it also shows that the clock is read before
            // the state is looked at and that nothing is sent afterwards.
            EXPECT_EQ(m_sim.calls(), std::vector<std::string>{"GET /redfish/v1/Managers/1/DateTime/"})
                << "only the clock";
        }
    }
}

// The requests of each kind of step on warm caches, in order: a step that
// waits or has nothing to do asks the clock and nothing else; each state
// change is one "Schedule" PATCH; the status writer re-reads the settings,
// puts them back without additional IDs, and writes the message ID, the
// status and the additional IDs; a bare
// additional-ID write is one PATCH. The stand-in sub-executors send nothing.
TEST_F(ScheduleSteps, RequestsOfEachKindOfStep)
{
    // The order is part of the expectation. A missed schedule in state 6 gives the clock, one
    // "Schedule" PATCH and then these five, seven requests in all.
    const Words writer{"GET settings", "PUT settings", "PATCH MessageID", "PATCH RequestStatus", "PATCH AdditionalMessageIDs"};
    // The first list is taken by value, so the copy can be extended and returned while the shared
    // writer list stays unchanged for the next case.
    const auto join = [](Words a, const Words& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const struct
    {
        const char* label;
        int from;
        qint64 clockAfter;
        const char* mode;
        const char* managerState;
        const char* time;   // nullptr: kAt
        Words requests;
    } cases[] = {
        {"waiting", 6, -10 * kMinute, "AutoDeploy", "Scheduled", nullptr, {"GET clock"}},
        {"nothing to do", 8, 0, "AutoDeploy", "Scheduled", nullptr, {"GET clock"}},
        {"in progress", 7, 0, "AutoDeploy", "Scheduled", nullptr, {"GET clock"}},
        {"staged early: the clock again, one state", 2, -30 * kMinute, "AutoDeploy", "Scheduled", nullptr,
         {"GET clock", "GET clock", "PATCH Schedule"}},
        {"deployed: two states", 6, 0, "AutoDeploy", "Scheduled", nullptr,
         {"GET clock", "PATCH Schedule", "PATCH Schedule"}},
        {"missed: S(63)", 6, 16 * kMinute, "AutoDeploy", "Scheduled", nullptr,
         join({"GET clock", "PATCH Schedule"}, writer)},
        {"invalid time: state 1, then S(65)", 2, 0, "AutoDeploy", "Scheduled", "soon",
         join({"GET clock", "PATCH Schedule", "PATCH Schedule"}, writer)},
        {"on-demand run: state 3, W([63])", 6, -10 * kMinute, "AutoDeploy", nullptr, nullptr,
         {"GET clock", "PATCH Schedule", "PATCH AdditionalMessageIDs"}},
        {"another mode: W([64]) only", 6, -10 * kMinute, "OnDemand", "Scheduled", nullptr,
         {"GET clock", "PATCH AdditionalMessageIDs"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The line break inside the raw string is plain whitespace between JSON members and does
        // not change the parsed value.
        m_service.setTool(c.mode, R"({"KavoCompName":"","SelfUpdateStatus":"","IsSelfUpdate":false,
                            "OperationRequestor":"OS Administrator"})");
        request("Staged", c.time ? QString(c.time) : iso(kAt));
        manager(c.managerState, kBaseline);
        clockAt(kAt + c.clockAfter);
        freshAdapter();
        m_session.tovi().getString(ZORBTOOLS_SETTINGS_NS, "RequestStatus");
        m_session.tovi().getString(ZORBTOOLS_NS, "Mode");
        // These three calls are made ahead of mark(), so that anything they have to fetch the
        // first time is not listed among the requests of the step.
        m_session.tovi().getOperatingSystemSettingsNS();
        m_session.tovi().setScheduleState(c.from);
        const auto executor = probe();
        m_sim.mark();
        // The result is ignored on purpose, as the table test above covers it; here only the
        // traffic counts.
        executor->execute();
        Words requests;
        // Each call is turned into a short name so that the lists above stay readable. A PATCH of
        // the settings is named after its member only if it has exactly one; with more members, or
        // for another address, the raw call is kept and the comparison fails visibly.
        for (const Sent& s : m_sim.sent()) {
            if (s.call == "GET /redfish/v1/Managers/1/DateTime/")
                requests.push_back("GET clock");
            else if (s.call == "GET " + std::string(kSettings) || s.call == "PUT " + std::string(kSettings))
                requests.push_back(s.call.substr(0, 4) + "settings");
            else if (s.call == "PATCH " + std::string(kSettings) && s.body.size() == 1)
                requests.push_back("PATCH " + s.body.getMemberNames().front());
            else
                requests.push_back(s.call);
        }
        EXPECT_EQ(requests, c.requests);
    }
}

// A clock that never answers: two asked waits of 10 s per read, the
// windows closed, nothing written; after a stage the second read waits as
// long and the schedule waits for its deploy.
TEST_F(ScheduleSteps, TheClockDown)
{
    m_sim.redfish().managers().setClockAvailable(false);
    request("Staged", iso(kAt));
    m_session.tovi().getString(ZORBTOOLS_SETTINGS_NS, "RequestStatus");
    m_session.tovi().getOperatingSystemSettingsNS();
    m_session.tovi().setScheduleState(6);
    const auto executor = probe();
    // The recorded waits are cleared after the set-up, so that the list below holds only those of
    // the step.
    CClock::clearAskedWaits();
    m_sim.mark();
    EXPECT_EQ(executor->execute(), 1);
    EXPECT_EQ(clockPauses(), (std::vector<int64_t>{10000, 10000}));
    // rfind with position 0 can match only at the start of the text, so it returns 0 for a GET and
    // npos for any other verb.
    for (const std::string& call : m_sim.calls())
        EXPECT_EQ(call.rfind("GET ", 0), 0u) << call << ": nothing is written";
    EXPECT_EQ(m_session.tovi().getScheduleState(), 6);

    // The same executor is used again, so state, waits and request mark are all reset before the
    // second half. From state 2 the stage does not need the clock and still runs.
    m_session.tovi().setScheduleState(2);
    CClock::clearAskedWaits();
    m_sim.mark();
    EXPECT_EQ(executor->execute(), 33);
    EXPECT_EQ(m_stage->runs, 1);
    EXPECT_EQ(m_deploy->runs, 0);
    // Four waits are two reads of two waits each: one read at the start of the step and one after
    // the stage, before deciding on the deploy.
    EXPECT_EQ(clockPauses(), (std::vector<int64_t>{10000, 10000, 10000, 10000}));
    // Without a clock the schedule time cannot count as arrived, so the stage's success leads to
    // the waiting state 6 and the deploy is not run.
    EXPECT_EQ(m_session.tovi().getScheduleState(), 6);
    EXPECT_EQ(scheduleWords(), Words{"Waiting"});
    EXPECT_EQ(requestWritten(), kBefore);
}

// The wrappers run their sub-executor once and log its result by its
// message ID; the step names its state and option first.
TEST_F(ScheduleSteps, TheWrappersLogTheResultsMessageId)
{
    const auto executor = probe();
    // Each wrapper is tried with a result that has a message ID and with one that has none. For 1
    // and 14 the name is empty and the line ends right after the fixed words, so a missing name
    // must not suppress the line.
    const struct
    {
        bool stage;
        int result;
        const char* line;
    } cases[] = {
        {true, 33, "Schedule stage completed with return code : Success."},
        {true, 1, "Schedule stage completed with return code : ."},
        {false, 49, "Schedule deploy completed with return code MirelRunningInstanceFound."},
        {false, 14, "Schedule deploy completed with return code ."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        SubExecutorStandIn& standIn = c.stage ? *m_stage : *m_deploy;
        standIn.result = c.result;
        const int runs = standIn.runs;
        const int before = logCount("INFO", c.line);
        EXPECT_EQ(c.stage ? executor->stage() : executor->deploy(), c.result);
        EXPECT_EQ(standIn.runs, runs + 1);
        EXPECT_EQ(logCount("INFO", c.line) - before, 1);
        // This one is a total, not a difference: with no other step run so far in the test, each
        // run of a wrapper has logged the line once. The second stage case starts with runs at 1
        // and so expects 2.
        EXPECT_EQ(logCount("INFO", c.stage ? "Performing schedule stage." : "Performing schedule deploy."), runs + 1);
    }
    m_session.tovi().getString(ZORBTOOLS_SETTINGS_NS, "RequestStatus");
    m_session.tovi().setScheduleState(6);
    // Ten minutes early in state 6 is a plain wait, so the step logs its state and option without
    // running a sub-executor.
    clockAt(kAt - 10 * kMinute);
    executor->execute();
    EXPECT_EQ(logCount("INFO", "Schedule current State = WaitingForDeploy."), 1);
    EXPECT_EQ(logCount("INFO", "Schedule Option = StageImmediately."), 1);
}

// Settings without a "Schedule": the state changes in memory only, and the
// request's failure is still written.
TEST_F(ScheduleSteps, WithoutAScheduleInTheSettingsTheRequestIsStillWritten)
{
    // The page is read, changed and put back whole, so "Schedule" is the only thing missing from
    // the settings.
    Json::Value settings = m_sim.page(kSettings);
    settings.removeMember("Schedule");
    m_sim.setPage(kSettings, text(settings));
    m_session.tovi().getString(ZORBTOOLS_SETTINGS_NS, "RequestStatus");
    m_session.tovi().setScheduleState(2);
    const auto executor = probe();
    m_sim.mark();
    // No schedule time at all: it does not parse.
    EXPECT_EQ(executor->execute(), 1);
    // The state still moves on to 3 in memory. With a "Schedule" present, the same failure would
    // have published "Idle" and "Missed"; here the list of words stays empty.
    EXPECT_EQ(m_session.tovi().getScheduleState(), 3);
    EXPECT_EQ(scheduleWords(), Words{});
    // There are no brackets after the additional ID because there is no time text to quote; an
    // unparsable text such as "today" would appear there as its argument.
    EXPECT_EQ(requestWritten(), "ScheduleFailed InvalidScheduleTime InvalidScheduleTime");
    EXPECT_EQ(logCount("INFO", "Schedule is null in KAVO settings unable to set status = Missed."), 1);
}

