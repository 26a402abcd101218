/*
 * Pins the numeric return codes to the message IDs reported for them, so that a renumbered or
 * respelt code fails here. A table holds the expected ID of each code that has one, and a sweep
 * over a wider range compares it with both the bare conversion and the form qualified by a
 * registry prefix. The prefix depends on a global controller flag, which the fixture sets back
 * after each test. The remaining tests cover the legacy prefix and the numbers behind a few named
 * codes.
 */
#include "CGlobal.h"
#include "RetCode.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Every code with a message ID, spelt exactly as the registry has it.
const std::map<int, const char*> kMessageIds = {
    {7, "ComponentFailedToDeploy"},
    {16, "StateChangedInServerSettings"},
    {33, "Success"},
    {34, "ClearStagingFailed"},
    {35, "InvalidBaselineUri"},
    {36, "InvalidBaselineUriDetail"},
    {37, "InsufficientDiskSpace"},
    {38, "InsufficientDiskSpaceDetail"},
    {39, "VirtualMediaMountingFailed"},
    {40, "VirtualMediaBusy"},
    {42, "BaselineUriIsNotAnFennic"},
    {43, "BaselineUriIsNotAnFennicDetail"},
    {44, "FileCopyError"},
    {45, "ZorbMirelExecutionError"},
    {46, "ZorbMirelInventoryFailed"},
    {47, "ZorbMirelDeploymentFailed"},
    {48, "ZorbMirelVersionMismatch"},
    {49, "MirelRunningInstanceFound"},
    {50, "StagingDirectoryValidationFailed"},
    {51, "StagingDirectoryValidationFailedDetail"},
    {52, "StagingDirectoryCreationFailed"},
    {53, "StagingDirectoryCreationFailedDetail"},
    {54, "StagingTimeOutOccurred"},
    {55, "RebootError"},
    {56, "RecoveryStageFailed"},
    {57, "RecoveryDeployFailed"},
    {58, "UnknownDataInZorbServerSettings"},
    {63, "ScheduleMissed"},
    {64, "UnsupportedModeForSchedule"},
    {65, "InvalidScheduleTime"},
    {66, "StagedInOnDemandMode"},
    {67, "StagedInAutoMode"},
    {68, "DeployedInOnDemandMode"},
    {69, "DeployedInAutoMode"},
    {70, "RetryStageAtScheduleTime"},
    {72, "MirelSecurityVerficationFailed"},
    {73, "ActivationFailed"},
    {74, "ActivationFailedDetail"},
    {75, "ActivationFailedDueToMissingFiles"},
    {76, "MirelDebrandedVersion"},
    {77, "MirelPreviousVersion"},
    {78, "InstallFailedDueToMissingFiles"},
    {79, "CompSecurityVerficationFailed"},
    {80, "RebootDetectionFailed"},
    {83, "VantorQueuedUpdatePending"},
    {84, "VantorQueuedUpdateRebootRequired"},
    {85, "VantorQueuedUpdateInProgress"},
    {86, "VantorQueuedUpdateCompleted"},
    {87, "LegacyAndVantorQueuedUpdatesRequested"},
    {88, "VantorQueuedUpdateDisabled"},
    {98, "MirelExecutionError"},
    {99, "MirelInventoryFailed"},
    {100, "MirelDeploymentFailed"},
    {101, "StagedInOnDemandVantorQueuedMode"},
    {102, "StagedInAutoVantorQueuedMode"},
    {103, "DeployedInOnDemandVantorQueuedMode"},
    {104, "DeployedInAutoVantorQueuedMode"},
    {105, "MirelVersionMismatchInHighSecurityMode"},
    {106, "SystemNotInMaintenanceMode"},
    {108, "FailedDependencyComponent"},
    {110, "RebootCouldNotBeHonored"},
    {111, "PendingRequestAccepted"},
    {112, "VirtualMediaMountSuccesfull"},
    {113, "VirtualMediaMountRetry"},
    {114, "CopyingRequiredFiles"},
    {115, "LaunchMirelStaging"},
    {116, "LaunchMirelInstall"},
    {117, "LaunchMirelVerify"},
    {118, "StageComponent"},
    {119, "VerifyStagedFiles"},
    {120, "RebootingSystem"},
    {123, "ComponentUptoDate"},};

// The flag is shared by the whole process, and the sweep expects the newer "KAVO" prefix. Without
// this reset, the test that clears the flag would break whichever one runs after it.
class RetCodeTest : public ::testing::Test
{
protected:
    void TearDown() override { CGlobal::g_isVrel10orHigher = true; }
};

} // namespace

TEST_F(RetCodeTest, EveryCodeMapsToItsIdBareAndQualified)
{
    // A std::map silently drops a repeated key, so the count catches a code entered twice. A new
    // code needs both a table row and a new count.
    ASSERT_EQ(kMessageIds.size(), 72u);
    // Every value from below the range to past it: those in the table give
    // their ID, all others (0, 1, 109, negatives, above 123) the empty one.
    for (int code = -5; code <= 130; ++code) {
        const auto it = kMessageIds.find(code);
        // A code outside the table expects a null QString, which Qt treats as equal to an empty
        // one.
        const QString id = it == kMessageIds.end() ? QString() : QString::fromLatin1(it->second);
        EXPECT_EQ(convertRetCodeToMessageID(RetCode(code)), id) << code;
        // The preset text shows that the result is replaced for every code. One without an ID
        // still returns 0 and gives the prefix alone, so 109 becomes "KAVO.2.4.0." with nothing
        // after the last dot.
        QString qualified = QStringLiteral("unchanged");
        EXPECT_EQ(CGlobal::getRedfishMessageID(RetCode(code), qualified), 0);
        EXPECT_EQ(qualified, QStringLiteral("KAVO.2.4.0.") + id) << code;
    }
}

TEST_F(RetCodeTest, OlderControllerGivesTheLegacyPrefix)
{
    CGlobal::g_isVrel10orHigher = false;
    QString qualified;
    CGlobal::getRedfishMessageID(RC_COMPONENT_FAILED_TO_DEPLOY, qualified);
    EXPECT_EQ(qualified, QStringLiteral("ZORBKAVO.2.4.0.ComponentFailedToDeploy"));
    // The same string is used again, so this also shows that the earlier ID is overwritten, not
    // extended. RC_OK has no ID of its own.
    CGlobal::getRedfishMessageID(RC_OK, qualified);
    EXPECT_EQ(qualified, QStringLiteral("ZORBKAVO.2.4.0."));
}

TEST_F(RetCodeTest, NamedCodesKeepTheirNumbers)
{
    EXPECT_EQ(int(RC_SUCCESS), 33);
    // Two names share one number, 16 in the table, so both lead to "StateChangedInServerSettings".
    EXPECT_EQ(int(RC_HTTP_412), int(RC_STATE_CHANGED_IN_SERVER_SETTINGS));
    // 109 is a gap in the table: this code has a name but no message ID.
    EXPECT_EQ(int(RC_NO_ADDITIONAL_CODE), 109);
    EXPECT_EQ(int(RC_COMPONENT_UPTO_DATE), 123);
    // A change of the enum's underlying type to another size would show here.
    EXPECT_EQ(sizeof(RetCode), 4u);
}
