// The SET key tables and the value rule of every key id.
#include "CCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

namespace {

// Pins down how SET options are named, numbered and checked. The first test fills the public and
// internal key tables and compares them whole, so a key that is added, dropped or renumbered fails
// here. The ids from those tables are what the value rules take: a table of cases sends an id and
// a value through validateValuesSetCommandParam and compares the console text, the verdict and the
// value left behind. The last two tests cover the quiet flag and the separate check for the
// special ids.
TEST(SetTables, KeysAndIds)
{
    // The seeded STALE entry has to be gone afterwards: the call must replace what a table already
    // holds, not add to it.
    QHash<QString, int> publicTable{{"STALE", 99}}, internalTable;
    CCommand::initSetCommandParamHash(publicTable, internalTable);
    const QHash<QString, int> expectedPublic{
        {"POLLINGINTERVALINMINUTES", 1}, {"MODE", 2}, {"STAGINGDIRECTORY", 3}, {"FORCE", 4},
        {"IGNOREWARNINGS", 5}, {"OPTIONALCOMPONENTS", 6}, {"ACTION", 7}, {"REBOOTMESSAGE", 8},
        {"REBOOTDELAY", 9}, {"BASELINEURI", 10}, {"SAVELOGS", 11}, {"STAGERETRYCOUNT", 12},
        {"TPMBYPASSFLAG", 13}, {"INSTALLSTAGEOCCURREDMODE", 21}, {"REBOOTALLOWED", 23},
        {"ENABLEVANTORQUEUEDUPDATES", 24}, {"VANTORUSERNAME", 25}, {"VANTORPASSWORD", 26},
    };
    // Both tables draw on one number range, so the internal ids fill the gaps the public ones
    // leave: 14 to 20, 22 and 27.
    const QHash<QString, int> expectedInternal{
        {"OPERATIONREQUESTOR", 14}, {"ISSELFUPDATE", 15}, {"SELFUPDATESTATUS", 16}, {"KAVOCOMPNAME", 17},
        {"ZORBMIRELPID", 18}, {"REQUESTSTATUS", 19}, {"BASELINEVERSION", 20}, {"VERIFY", 22}, {"DIRECTDEPLOY", 27},
    };
    EXPECT_EQ(publicTable, expectedPublic);
    EXPECT_EQ(internalTable, expectedInternal);
    // The set drops duplicates, so 27 distinct ids with lowest 1 and highest 27 mean that each
    // number from 1 to 27 is used once across both tables. A new key has to extend this range and
    // these three checks.
    std::set<int> ids;
    for (int id : publicTable.values() + internalTable.values())
        ids.insert(id);
    EXPECT_EQ(ids.size(), 27u);
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), 27);
}

// The expected texts are compared with the entire captured output, so wording, punctuation and the
// closing newline all count.
const char* const kRange2To1440 = "Invalid options: Value given is out of range (2-1440)\n";
const char* const kRange60To3600 = "Invalid options: Value given is out of range (60-3600)\n";
const char* const kRange0To10 = "Invalid options: Value given is out of range (0-10)\n";
const char* const kTrueFalse = "Invalid options: Supported values are true or false\n";
const char* const kForce =
    "Invalid options: Supported values are DOWNGRADE, REWRITE, FIRMWARE, SOFTWARE, ALL or None\n";
const char* const kOptional = "Invalid options: Supported values are SNMP, BRUME, WBEM, or None\n";
const char* const kMode = "Invalid options: Supported values are OnDemand, AutoStage, AutoDeploy or AutoDeployReboot\n";
// The text names three values, but the id 7 rows also accept yes and No, and leave them as typed.
const char* const kAction = "Invalid options: Supported values for rebootaction are Always, Never or IfNeeded\n";
const char* const kUri = "Invalid options: Baselineuri value must start with http/https and end with .iso\n";

TEST(SetValueRules, EveryRule)
{
    // Exactly at the limit for id 8; the row with one more character, 257, is refused.
    const QString longest(256, 'm');
    // The controller login as the channel carries it: 127 bytes of UTF-8,
    // so 63 two-byte letters and one more byte, but not a 64th letter.
    const QString login(127, 'l');
    // 63 times 2 bytes plus 1 makes 127. The refused value of 64 such letters is only 64
    // characters but 128 bytes, which shows that the limit counts bytes, not characters.
    const QString wideLogin = QString(63, QChar(0xe9)) + "l";
    const struct {
        int id;
        QString value;
        bool accepted;
        // Differs from the input only where an accepted value is rewritten: "firmware,all"
        // collapses to "ALL", and for id 23 "yes" becomes "True" and "No" becomes "False", while
        // "TRUE" keeps its case. A refused value comes back as it was given.
        QString after;      // the value once the rule is done
        // Empty means nothing may be printed. That holds for accepted values, and also for "Bogus"
        // with id 21, which is refused silently.
        const char* printed;
    } cases[] = {
        {1, "2", true, "2", ""}, {1, "1440", true, "1440", ""},
        {1, "1", false, "1", kRange2To1440}, {1, "1441", false, "1441", kRange2To1440},
        {1, "often", false, "often", kRange2To1440},
        {2, "autodeploy", true, "autodeploy", ""}, {2, "OnDemand", true, "OnDemand", ""},
        {2, "AutoDeployReboot", true, "AutoDeployReboot", ""}, {2, "Auto", false, "Auto", kMode},
        {3, "/vmfs/volumes/x", true, "/vmfs/volumes/x", ""},
        {3, "", false, "", "Invalid options: Staging directory path cannot be empty\n"},
        {4, "firmware,all", true, "ALL", ""}, {4, "FIRMWARE,SOFTWARE", true, "FIRMWARE,SOFTWARE", ""},
        {4, "none", true, "none", ""}, {4, "FIRMWARE,,SOFTWARE", false, "FIRMWARE,,SOFTWARE", kForce},
        {4, "FIRMWARE,", false, "FIRMWARE,", kForce}, {4, "everything", false, "everything", kForce},
        {5, "True", true, "True", ""}, {5, "yes", false, "yes", kTrueFalse},
        {11, "FALSE", true, "FALSE", ""}, {13, "maybe", false, "maybe", kTrueFalse},
        {24, "true", true, "true", ""},
        {6, "snmp,WBEM", true, "snmp,WBEM", ""}, {6, "None", true, "None", ""},
        {6, "snmp,,wbem", false, "snmp,,wbem", kOptional}, {6, "cim", false, "cim", kOptional},
        {7, "yes", true, "yes", ""}, {7, "No", true, "No", ""}, {7, "ifneeded", true, "ifneeded", ""},
        {7, "Always", true, "Always", ""}, {7, "never", true, "never", ""}, {7, "later", false, "later", kAction},
        {8, longest, true, longest, ""},
        {8, longest + "m", false, longest + "m",
         "Invalid options: Maximum allowed length for rebootmessage is 256 characters\n"},
        {9, "60", true, "60", ""}, {9, "3600", true, "3600", ""},
        {9, "59", false, "59", kRange60To3600}, {9, "3601", false, "3601", kRange60To3600},
        {10, "none", true, "none", ""}, {10, "HTTPS://host/bundle.ISO", true, "HTTPS://host/bundle.ISO", ""},
        {10, "http://host/b.iso", true, "http://host/b.iso", ""},
        {10, "ftp://host/b.iso", false, "ftp://host/b.iso", kUri},
        {10, "https://host/b.zip", false, "https://host/b.zip", kUri},
        {12, "0", true, "0", ""}, {12, "10", true, "10", ""}, {12, "11", false, "11", kRange0To10},
        {12, "abc", false, "abc", kRange0To10},  // not a number is refused, not read as 0
        {12, "", false, "", kRange0To10},
        {21, "StagedInAutoVantorQueuedMode", true, "StagedInAutoVantorQueuedMode", ""},
        {21, "none", true, "none", ""}, {21, "", true, "", ""}, {21, "Bogus", false, "Bogus", ""},
        {23, "yes", true, "True", ""}, {23, "No", true, "False", ""}, {23, "TRUE", true, "TRUE", ""},
        {23, "sure", false, "sure", kTrueFalse},
        {25, "a b", true, "a b", ""}, {26, "p=w", true, "p=w", ""}, {26, "", true, "", ""},
        {25, login, true, login, ""}, {26, wideLogin, true, wideLogin, ""},
        {25, login + "l", false, login + "l",
         "Invalid options: Maximum allowed length for vantorusername is 127 bytes\n"},
        {26, wideLogin + "l", false, wideLogin + "l",
         "Invalid options: Maximum allowed length for vantorpassword is 127 bytes\n"},
        {26, QString(64, QChar(0xe9)), false, QString(64, QChar(0xe9)),
         "Invalid options: Maximum allowed length for vantorpassword is 127 bytes\n"},
        // Ids without a rule accept anything unchanged.
        {0, "x", true, "x", ""}, {19, "Idle", true, "Idle", ""},
        {27, "", true, "", ""}, {-4, "x", true, "x", ""},
    };
    for (const auto& c : cases) {
        // The rule takes the value by reference and may rewrite it, so each case works on a copy.
        QString value = c.value;
        // Only one capture can be open at a time, so every round must end its own with
        // GetCapturedStdout before the next begins.
        testing::internal::CaptureStdout();
        const bool accepted = CCommand::validateValuesSetCommandParam(c.id, value, false);
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.id << " " << c.value.toStdString();
        EXPECT_EQ(accepted, c.accepted) << c.id << " " << c.value.toStdString();
        EXPECT_EQ(value, c.after) << c.id << " " << c.value.toStdString();
    }
}

// Uses the refused case of id 1 with value "1" again, now with the last argument true: the refusal
// must still be returned, only its message disappears.
TEST(SetValueRules, QuietKeepsTheConsoleClear)
{
    QString value = "1";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(CCommand::validateValuesSetCommandParam(1, value, true));
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(SetValueRules, SpecialRuleIsATestOfTheIdAlone)
{
    // These are the internal ids except 27. With the same value, the third argument alone turns
    // the answer from true to false.
    for (int id : {14, 15, 16, 17, 18, 19, 20, 22}) {
        QString value = "v";
        EXPECT_TRUE(CCommand::validateValuesSpecialSetCommandParam(id, value, true, false)) << id;
        EXPECT_FALSE(CCommand::validateValuesSpecialSetCommandParam(id, value, false, false)) << id;
        EXPECT_EQ(value, "v");
    }
    // Here the third argument is true and the answer is still false. The list takes neighbours of
    // the special ids (13, 21, 23), the internal id 27, and 0 and 28 just outside the numbering.
    for (int id : {0, 1, 13, 21, 23, 26, 27, 28}) {
        QString value = "v";
        EXPECT_FALSE(CCommand::validateValuesSpecialSetCommandParam(id, value, true, false)) << id;
    }
}

} // namespace
