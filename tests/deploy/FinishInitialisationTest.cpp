// DEPLOYFINISH's install initialisation after the program's own package was
// installed: the provider registered again, the two settings files of
// /usr/local/kavo imported (the backup before the administrator's file),
// deleted once imported, and the recovery file removed only when all of it
// worked. The files set internal request members, so only regular files of
// this user that nobody else may write are read.
#include "FinishFixture.h"

#include <QFile>

#include <unistd.h>

using kavotest::FinishFixture;
using kavotest::Sent;
using kavotest::kTool;
using kavotest::logCount;
using kavotest::writeFile;


namespace {

enum Kind { Missing, Regular, Link, GroupWritable, OthersWritable };

class Initialisation : public FinishFixture
{
protected:
    static void laySettingsFile(const char* path, Kind kind, const QByteArray& text)
    {
        QFile::remove(path);
        switch (kind) {
        case Missing:
            return;
        case Link:
            writeFile("/var/tmp/kavo/elsewhere.dat", text);
            ASSERT_TRUE(QFile::link("/var/tmp/kavo/elsewhere.dat", path));
            return;
        case Regular:
        case GroupWritable:
        case OthersWritable:
            layFile(path, text);
            if (kind != Regular) {
                ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner
                                                            | (kind == GroupWritable ? QFile::WriteGroup
                                                                                     : QFile::WriteOther)));
            }
        }
    }

    static bool present(const char* path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

    // "PollingIntervalInMinutes" of each PUT of the tool's page since the
    // mark, in order: the registration writes the default 60, each import
    // the value its file holds.
    std::vector<int> pollingIntervalsPut()
    {
        std::vector<int> out;
        for (const Sent& s : m_sim.sent())
            if (s.call == "PUT " + std::string(kTool))
                out.push_back(s.body["PollingIntervalInMinutes"].asInt());
        return out;
    }
    // The requests before the first GET: the registration, when it ran.
    size_t requestsBeforeFirstGet()
    {
        const auto all = m_sim.sent();
        size_t n = 0;
        while (n < all.size() && all[n].call.rfind("GET ", 0) != 0)
            ++n;
        return n;
    }
};

struct Row
{
    const char* label;
    bool recovery;            // the recovery file is there
    Kind backup, user;
    const char* userText;
    bool registrationFails;
    std::vector<int> intervals;   // PollingIntervalInMinutes of the tool's PUTs, in order
    bool backupKept, userKept, recoveryKept;
    bool warned;              // a file was refused
    int result;
};

const char* const kRefusedFile = "[<STAGERETRYCOUNT>]\n5\n[<REBOOTDELAY>]\n5\n";
const char* const kUserText = "[<POLLINGINTERVALINMINUTES>]\n45\n";

const Row kRows[] = {
    {"both files: the backup first, then the administrator's", true, Regular, Regular, kUserText, false,
     {60, 30, 45}, false, false, false, false, 0},
    {"no settings files: nothing to import", true, Missing, Missing, kUserText, false, {60}, false, false, false,
     false, 0},
    {"no recovery file: imported and deleted, 1", false, Regular, Regular, kUserText, false, {60, 30, 45}, false,
     false, false, false, 1},
    {"the user file refused by the import: kept with the recovery file", true, Regular, Regular, kRefusedFile, false,
     {60, 30}, false, true, true, false, 1},
    {"the registration refused: both imports still run", true, Regular, Regular, kUserText, true, {30, 45}, false,
     false, true, false, 1},
    {"the backup a link: not imported, kept", true, Link, Regular, kUserText, false, {60, 45}, true, false, true,
     true, 1},
    {"the user file writable by the group: not imported, kept", true, Regular, GroupWritable, kUserText, false,
     {60, 30}, false, true, true, true, 1},
    {"the user file writable by others: not imported, kept", true, Regular, OthersWritable, kUserText, false,
     {60, 30}, false, true, true, true, 1},
};

} // namespace

TEST_F(Initialisation, ImportsAndRecoveryFile)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.label);
        m_service.setTool("OnDemand");
        setSettings(R"({"RequestStatus":"Activated"})");
        QFile::remove(kRecovery);
        if (row.recovery)
            layRecovery();
        laySettingsFile(kBackupFile, row.backup, "[<POLLINGINTERVALINMINUTES>]\n30\n");
        laySettingsFile(kUserFile, row.user, row.userText);
        if (row.registrationFails)
            m_sim.script("POST", "/redfish/v1/Providers/", 500, "{}", 3);
        const int warnings = logCount("WARN", QString("The settings file %1 is not a regular file of this user "
                                                      "protected from others; it is not imported")
                                                  .arg(row.backup == Link ? kBackupFile : kUserFile));
        m_sim.mark();
        std::string out;
        EXPECT_EQ(finish(out), row.result) << out;
        EXPECT_EQ(pollingIntervalsPut(), row.intervals);
        if (!row.registrationFails) {
            EXPECT_EQ(requestsBeforeFirstGet(), size_t(kRegistrationRequests)) << "registered once";
        }
        EXPECT_EQ(present(kBackupFile), row.backupKept);
        EXPECT_EQ(present(kUserFile), row.userKept);
        EXPECT_EQ(present(kRecovery), row.recoveryKept);
        EXPECT_EQ(logCount("WARN", QString("The settings file %1 is not a regular file of this user protected from "
                                           "others; it is not imported")
                                       .arg(row.backup == Link ? kBackupFile : kUserFile))
                      - warnings,
                  row.warned ? 1 : 0);
        if (row.backup == Link) {
            EXPECT_TRUE(QFile::exists("/var/tmp/kavo/elsewhere.dat")) << "the link's target is left alone";
        }
    }
}

// After the initialisation the request state decides; "Activated" (any
// other state) gives 0 and writes nothing more than the initialisation did.
TEST_F(Initialisation, ActivatedAfterTheInitialisationGivesZero)
{
    leaveMembers("{}", R"({"RequestStatus":"Activated"})");
    layRecovery();
    m_sim.mark();
    std::string out;
    EXPECT_EQ(finish(out), 0) << out;
    EXPECT_EQ(int(m_sim.writes().size()), kRegistrationRequests);
    EXPECT_EQ(settingsMember("RequestStatus"), "Activated");
    EXPECT_FALSE(QFile::exists(kRecovery));
}
