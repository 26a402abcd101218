// The stage executor against the simulator: its preconditions, the queued
// mode's shortcut, and the status writer judged by the settings PATCHes it
// sends (request status, message ID, and each additional message ID with
// its own arguments).
#include "MessageIds.h"
#include "StagingFixture.h"

using kavotest::StagingFixture;
using kavotest::kSettings;
using kavotest::kValidSettings;
using kavotest::logCount;
using kavotest::printed;
using kavotest::scriptAnswer;

namespace {

class StageExecutor : public StagingFixture
{
protected:
    // Settings of a request in `status` and `mode`, with a schedule whose
    // option is `option` when that is not empty.
    void requestIn(const std::string& status, const std::string& mode, const std::string& option = std::string())
    {
        Json::Value settings = kavotest::json(kValidSettings);
        settings["RequestStatus"] = status;
        settings["OperationMode"] = mode;
        if (!option.empty()) {
            settings["Schedule"]["DateTime"] = "2030-01-01T00:00:00Z";
            settings["Schedule"]["ScheduleOptions"] = option;
            settings["Schedule"]["ScheduleStatus"] = "Idle";
        }
        m_sim.redfish().namespaces().setPage(kSettings, settings);
        m_session.freshTovi().syncFromTovi(true, true, false, false);
    }

    // The deployment engine's service shows in the host's process table.
    static void engineRunning()
    {
        giveHostToolsTime();
        scriptAnswer("ps", "default", "    PID TTY          TIME CMD\n   4242 ?        00:00:09 mirel_service_x64\n");
    }

    // The additional message IDs written, as "ID[arg|arg]" without the
    // empty fillers.
    std::vector<std::string> additionalIds()
    {
        const std::vector<Json::Value> lists = patchedSettings("AdditionalMessageIDs");
        return lists.empty() ? std::vector<std::string>() : kavotest::messageIds(lists.back());
    }
};

// Every refusal and every admission of the preconditions, with what is
// printed, the result of execute, and that no request status is written.
TEST_F(StageExecutor, PreconditionsRefuseWithTheirMessageAndWriteNoStatus)
{
    struct Case
    {
        const char* name;
        const char* status;
        const char* mode;
        bool offline;
        bool engine;
        bool allowed;
        int result;            // of execute, when refused
        const char* message;   // printed
    };
    const Case cases[] = {
        {"another status", "Installing", "Online", false, false, false, 14,
         "Current deploy status is Installing. Staging not allowed\n"},
        {"another status, engine running", "Installing", "Online", false, true, false, 49,
         "Current deploy status is Installing. Staging not allowed\n"},
        {"staged again", "Staged", "Online", false, false, true, 0, ""},
        {"pending in any case", "pENDING", "Online", false, false, true, 0, ""},
        {"scheduled, engine running", "Scheduled", "Online", false, true, false, 49,
         "An instance of MIREL is already running. Staging not allowed\n"},
        {"offline mode, online environment", "Staged", "oFFline", false, false, false, 14,
         "Mode is recognised as Offline, but the Environment is Online. Command will not proceed\n"},
        {"online mode, offline environment", "Staged", "Online", true, false, false, 14,
         "Mode is recognised as Online but Environment is Offline. Command will not proceed\n"},
        {"offline both", "Staged", "OFFLINE", true, false, true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(QStringLiteral("/fakehost/answers/ps")).removeRecursively();
        if (c.engine)
            engineRunning();
        requestIn(c.status, c.mode);
        QSharedPointer<kavotest::StageProbe> executor = stageExecutor(c.offline);
        m_sim.mark();
        bool allowed = false;
        EXPECT_EQ(printed([&] { allowed = executor->isCommandAllowed(); }), c.message);
        EXPECT_EQ(allowed, c.allowed);
        if (!c.allowed) {
            int result = -1;
            printed([&] { result = executor->execute(); });
            EXPECT_EQ(result, c.result);
            const std::vector<std::string> expected =
                c.engine ? std::vector<std::string>{"KAVO.2.4.0.MirelRunningInstanceFound[]"} : std::vector<std::string>{};
            EXPECT_EQ(additionalIds(), expected);
        }
        EXPECT_TRUE(patchedSettings("RequestStatus").empty());
        EXPECT_TRUE(patchedSettings("MessageID").empty());
    }
    EXPECT_EQ(logCount("INFO", "Stage Command, Mode is recognised as Offline"), 1);
    // Asked once alone and once by execute.
    EXPECT_EQ(logCount("ERROR", "Mode is recognised as Online but Environment is Offline. Command will not proceed"), 2);
}

// A refusal while the engine runs whose message ID cannot be written: 1.
TEST_F(StageExecutor, ARefusalWhoseMessageIdCannotBeWrittenGivesOne)
{
    engineRunning();
    requestIn("Installing", "Online");
    QSharedPointer<kavotest::StageProbe> executor = stageExecutor();
    m_sim.script("PATCH", kSettings, 500, "{}", 3);
    int result = -1;
    printed([&] { result = executor->execute(); });
    EXPECT_EQ(result, 1);
}

// Built for the queued mode: the staging directory is cleared, the mode is
// announced, the result is 1, and nothing reaches the controller.
TEST_F(StageExecutor, TheQueuedModeClearsTheStagingDirectoryAndEnds)
{
    for (int clearResult : {0, 1}) {
        SCOPED_TRACE(clearResult);
        requestIn("Staged", "Online");
        QSharedPointer<kavotest::StageProbe> executor = stageExecutor(false, true, clearResult);
        m_sim.mark();
        int result = -1;
        const std::string out = printed([&] { result = executor->execute(); });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(m_clearStaging->runs, 1);
        EXPECT_EQ(out, std::string(clearResult ? "Failed to clear staging directory\n" : "")
                           + "Vantor queued updates mode is enabled, staging operation is not required\n");
        EXPECT_TRUE(m_sim.sent().empty());
    }
}

// The status writer: a waiting schedule turns every status but "Activated"
// into "Scheduled" (with 70 for a failure when the option retries), failed
// dependencies of a failure travel as 108 with one argument, and every
// additional code keeps its own arguments.
TEST_F(StageExecutor, TheStatusWriterPairsEveryAdditionalCodeWithItsOwnArguments)
{
    struct Case
    {
        const char* name;
        const char* option;       // of a waiting schedule; "" for none
        const char* status;
        RetCode code;
        QStringList failed;       // failed-dependency component files
        RetCode additional;
        QStringList additionalArgs;
        const char* written;      // RequestStatus
        const char* messageId;
        std::vector<std::string> ids;
    };
    const QStringList two = {QStringLiteral("p1.rpm"), QStringLiteral("p2.kzexe")};
    const QStringList detail = {QStringLiteral("/var/tmp/kavo/stagingdirectory"), QStringLiteral("2048")};
    const Case cases[] = {
        {"a plain failure", "", "StageFailed", RC_FILE_COPY_ERROR, {}, RC_NO_ADDITIONAL_CODE, {}, "StageFailed",
         "FileCopyError", {}},
        {"a failure with its detail", "", "StageFailed", RC_INSUFFICIENT_DISK_SPACE, {}, RC_INSUFFICIENT_DISK_SPACE_DETAIL,
         detail, "StageFailed", "InsufficientDiskSpace",
         {"KAVO.2.4.0.InsufficientDiskSpaceDetail[/var/tmp/kavo/stagingdirectory|2048]"}},
        {"two failed dependencies", "", "StageFailed", RC_FILE_COPY_ERROR, two, RC_NO_ADDITIONAL_CODE, {},
         "StageFailed", "FileCopyError", {"KAVO.2.4.0.FailedDependencyComponent[p1.rpm,p2.kzexe]"}},
        {"waiting, retrying, three codes", "StageImmediatelyAndRetryAtDeployTime", "StageFailed",
         RC_INSUFFICIENT_DISK_SPACE, two, RC_INSUFFICIENT_DISK_SPACE_DETAIL, detail, "Scheduled",
         "InsufficientDiskSpace",
         {"KAVO.2.4.0.RetryStageAtScheduleTime[]", "KAVO.2.4.0.FailedDependencyComponent[p1.rpm,p2.kzexe]",
          "KAVO.2.4.0.InsufficientDiskSpaceDetail[/var/tmp/kavo/stagingdirectory|2048]"}},
        {"waiting, retrying, no additional code", "stageimmediatelyandretryatdeploytime", "stagefailed",
         RC_FILE_COPY_ERROR, {}, RC_NO_ADDITIONAL_CODE, {}, "Scheduled", "FileCopyError",
         {"KAVO.2.4.0.RetryStageAtScheduleTime[]"}},
        {"waiting without retry", "StageImmediately", "StageFailed", RC_FILE_COPY_ERROR, {}, RC_NO_ADDITIONAL_CODE,
         {}, "Scheduled", "FileCopyError", {}},
        {"waiting, a success", "StageImmediatelyAndRetryAtDeployTime", "Staged", RC_SUCCESS, two,
         RC_NO_ADDITIONAL_CODE, {}, "Scheduled", "Success", {}},
        {"waiting, activated stays", "StageImmediatelyAndRetryAtDeployTime", "Activated", RC_SUCCESS, {},
         RC_NO_ADDITIONAL_CODE, {}, "Activated", "Success", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        requestIn("Staging", "Online", c.option);
        if (*c.option)
            m_session.tovi().setScheduleState(2);   // pending, "Waiting"
        QSharedPointer<kavotest::StageProbe> executor = stageExecutor();
        if (!c.failed.isEmpty())
            executor->failDependencies(c.failed);
        m_sim.mark();
        int result = -1;
        const std::string out = printed([&] {
            result = executor->updateRequestStatus(QString::fromLatin1(c.status), QStringLiteral("the  message"), c.code,
                                                   false, c.additional, c.additionalArgs, QString());
        });
        EXPECT_EQ(result, c.code);
        EXPECT_EQ(out, "the message\n");
        const std::vector<Json::Value> statuses = patchedSettings("RequestStatus");
        ASSERT_EQ(statuses.size(), 1u);
        EXPECT_EQ(statuses[0].asString(), c.written);
        const std::vector<Json::Value> ids = patchedSettings("MessageID");
        ASSERT_EQ(ids.size(), 1u);
        EXPECT_EQ(ids[0].asString(), c.messageId);
        EXPECT_EQ(additionalIds(), c.ids);
    }
}

// A write the controller refuses: its code comes back and nothing is
// printed.
TEST_F(StageExecutor, TheStatusWriterReturnsAFailedWritesCodeSilently)
{
    requestIn("Staging", "Online");
    QSharedPointer<kavotest::StageProbe> executor = stageExecutor();
    m_sim.script("PATCH", kSettings, 500, "{}", 3);
    int result = 0;
    const std::string out = printed([&] {
        result = executor->updateRequestStatus(QStringLiteral("StageFailed"), QStringLiteral("not shown"),
                                               RC_FILE_COPY_ERROR, false, RC_NO_ADDITIONAL_CODE, {}, QString());
    });
    EXPECT_NE(result, 0);
    EXPECT_NE(result, RC_FILE_COPY_ERROR);
    EXPECT_EQ(out, "");
}

} // namespace
