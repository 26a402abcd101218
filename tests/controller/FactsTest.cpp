// Controller facts against the simulator and the fake host tools: the
// firmware minimum, the explanation of an unusable controller, the security
// state under the call lock, the host's TPM from SMBIOS tables laid out here,
// whether the controller answers, and its clock.
#include "ControllerTest.h"

#include "CRedfishLib.h"
#include "VeskWire.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace kavotest;

namespace {

// Base path of the fake tool's answer to the driver query; setDriverInstalled() appends ".rc" to
// reach the file with the exit status.
const char* const kDriverAnswer = "/fakehost/answers/esxcli/software_vib_get_-n_vantor";

// The explanations are compared as whole texts, so each constant must match the adapter's message
// letter for letter, spelling included.
const char* const kTooOld = "Current Vantor version is less than v2.30. Upgrade Vantor firmware to v2.30 or higher";
const char* const kNoDriver =
    "Vantor Channel Interface Driver is not installed; KAVO cannot function with out Vantor Channel Interface Driver";
const char* const kUnreadable = "Unable to read Vantor version details. Ensure that Vantor version is v2.30 or higher";
const char* const kHigherSecurity =
    "Vantor is in a higher security mode. KAVO needs credentials to communicate with Vantor. Use kavo -set "
    "vantorusername=<username> vantorpassword=<password> to set the Vantor credentials.";
const char* const kCommunication =
    "Communication to Vantor failed. If Vantor is configured in any of the higher security modes, then use kavo -set "
    "vantorusername=<username> vantorpassword=<password> to set the Vantor credentials.";

class Facts : public ControllerTest
{
protected:
    // The fake esxcli answers that the driver package is missing, or has it
    // installed again.
    static void setDriverInstalled(bool installed)
    {
        // Without the ".rc" file the driver counts as installed. Removing a file that is not there
        // merely returns false, so this may be called repeatedly.
        if (installed) {
            QFile::remove(QString(kDriverAnswer) + ".rc");
            return;
        }
        // QFile::open() creates the file but no missing folders, so the path has to exist first.
        QDir().mkpath(QFileInfo(kDriverAnswer).path());
        QFile rc(QString(kDriverAnswer) + ".rc");
        ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
        rc.write("1\n");
    }

    // Turns the outcome into one comparable text. The adapter explains itself by throwing
    // std::runtime_error; a plain return gives "(returned)", which equals none of the expected
    // messages and so fails the comparison.
    std::string explanation(CToviAdapter& adapter)
    {
        try {
            adapter.vantorversionAndMVaultcheckMessaging();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "(returned)";
    }

    // The journal covers everything since the simulator started for this test, so callers take the
    // difference of two counts.
    size_t statusExchanges()
    {
        return m_sim.controller().journal().count(vantorsim::JournalEntry::Request, VESK_CMD_GET_STATUS);
    }
};

} // namespace

TEST_F(Facts, FirmwareIsComparedAsIntegersAgainstTheGenerationReported)
{
    // The major number decides before the minor one: 3.0 passes and 1.99 fails. 10.0 passes
    // because 10 is greater than 2 as an integer, where a text comparison would put "10" before
    // "2". The minimum of 2.30 binds generation 4 only, so generation 5 passes with 1.0.
    const struct
    {
        int generation, major, minor;
        int check;
    } cases[] = {
        {4, 2, 30, RC_OK}, {4, 2, 29, RC_FIRMWARE_TOO_OLD}, {4, 3, 0, RC_OK}, {4, 1, 99, RC_FIRMWARE_TOO_OLD},
        {4, 10, 0, RC_OK}, {5, 1, 0, RC_OK}, {3, 2, 30, RC_FAILURE},   // generation 3 reads as no version at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.generation << " " << c.major << "." << c.minor);
        m_sim.controller().setFirmware(c.generation, c.major, c.minor);
        // The adapter's own generation flag plays no part.
        for (const bool vrel10 : {true, false}) {
            CToviAdapter adapter(kAppDir, false, vrel10);
            EXPECT_EQ(adapter.vantorversionAndMVaultcheck(), c.check);
        }
        CToviAdapter adapter(kAppDir, false, true);
        // The -1 values are no possible reading, so an output left alone on failure can be told
        // from one that was written.
        int generation = -1, major = -1, minor = -1;
        float version = -1;
        // Reading the version succeeds for firmware that is too old as well; only the row without
        // a readable version expects a failure here.
        const int read = c.check == RC_FAILURE ? RC_FAILURE : RC_OK;
        EXPECT_EQ(adapter.getVantorFirmwareVersion(generation, major, minor), read);
        EXPECT_EQ(adapter.getVantorFirmwareVersion(generation, version), read);
        if (read == RC_OK) {
            EXPECT_EQ(generation, c.generation);
            EXPECT_EQ(major, c.major);
            EXPECT_EQ(minor, c.minor);
            // The minor number counts as hundredths: 2 and 29 give 2.29, 10 and 0 give 10.0.
            EXPECT_FLOAT_EQ(version, float(c.major) + float(c.minor) / 100.0f);
        } else {
            EXPECT_EQ(generation, -1) << "outputs unchanged";
        }
    }
    EXPECT_TRUE(m_sim.requests().empty()) << "the version travels over the channel, not REST";
}

TEST_F(Facts, TheExplanationOfAnUnusableControllerFollowsDriverGenerationAndSecurityState)
{
    // The rows fix the order of precedence. Firmware that is too old is named even when the driver
    // is missing too; a missing driver comes before an unreadable version and before the security
    // state; an adapter from before Vrel10 gets the unreadable-version text whatever the state;
    // only then does the state choose between the last two messages.
    const struct
    {
        const char* name;
        int generation, minor;
        bool driver, vrel10;
        int state;
        const char* message;
    } cases[] = {
        {"firmware too old", 4, 29, true, true, 3, kTooOld},
        {"too old, without the driver too", 4, 29, false, true, 3, kTooOld},
        {"no driver although the firmware passes", 5, 30, false, true, 4, kNoDriver},
        {"no version and no driver", 3, 30, false, true, 3, kNoDriver},
        {"no version before Vrel10", 3, 30, true, false, 3, kUnreadable},
        {"before Vrel10 whatever the state", 4, 30, true, false, 4, kUnreadable},
        {"High Security", 5, 30, true, true, 4, kHigherSecurity},
        {"FIPS", 5, 30, true, true, 5, kHigherSecurity},
        {"CNSA", 5, 30, true, true, 6, kHigherSecurity},
        {"generation 4 reports no other state than Production", 4, 30, true, true, 6, kCommunication},
        {"Production", 5, 30, true, true, 3, kCommunication},
        {"an unreadable state", 5, 30, true, true, 7, kCommunication},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The major number stays 2, so for generation 4 a minor of 29 lies one below the minimum
        // and 30 exactly on it.
        m_sim.controller().setFirmware(c.generation, 2, c.minor);
        m_sim.controller().setSecurityState(c.state);
        setDriverInstalled(c.driver);
        CToviAdapter adapter(kAppDir, false, c.vrel10);
        EXPECT_EQ(explanation(adapter), c.message);
    }
    // The missing driver is marked by a file and not by simulator state, so the marker is cleared
    // before the test ends.
    setDriverInstalled(true);
}

TEST_F(Facts, TheSecurityStateIsOneStatusExchangeUnderTheCallLock)
{
    const struct
    {
        int state;
        const char* text;
        int result;
    } states[] = {{3, "Production", RC_OK}, {4, "High Security", RC_OK}, {5, "FIPS", RC_OK}, {6, "CNSA", RC_OK},
                  {7, "", RC_FAILURE}, {2, "", RC_FAILURE}};
    // What one question costs the bare client once the channel library has
    // started (its first start asks the status once more).
    CRedfishLib bare(QString(), QString(), true);
    QString ignored;
    bare.getVantorSecurityState(ignored);
    size_t before = statusExchanges();
    bare.getVantorSecurityState(ignored);
    // The cost is measured on the bare client instead of being written down as a number, so the
    // loop below checks only that the adapter adds no exchange of its own.
    const size_t perQuestion = statusExchanges() - before;
    // With a cost of 0 the comparison in the loop would also hold for an adapter that never asked.
    ASSERT_GE(perQuestion, 1u);
    for (const auto& s : states) {
        SCOPED_TRACE(s.state);
        m_sim.controller().setSecurityState(s.state);
        // A state outside the four known ones empties the text, so "earlier" must not survive even
        // where RC_FAILURE is expected.
        QString state = "earlier";
        before = statusExchanges();
        EXPECT_EQ(m_session.adapter().getSecurityStatus(state), s.result);
        EXPECT_EQ(state, s.text);
        EXPECT_EQ(statusExchanges() - before, perQuestion);
    }
    EXPECT_TRUE(m_sim.requests().empty());

    // While another process holds the lock the question waits.
    m_sim.controller().setSecurityState(5);
    QProcess holder;
    // The shell prints "held" once flock has the lock and then blocks in read, so the lock is kept
    // until this test writes a line.
    holder.start("flock", {"/tmp/vantorrest.lock", "-c", "echo held; read line"});
    // Waiting for the output makes sure that the lock is taken before the question starts;
    // otherwise the thread could win the race.
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    before = statusExchanges();
    // Atomic because it is polled while the thread may write it, with -1 meaning not answered yet.
    // The plain QString beside it may only be read after join().
    std::atomic<int> result{-1};
    QString state;
    std::thread question([&] { result = m_session.adapter().getSecurityStatus(state); });
    QThread::msleep(300);
    EXPECT_EQ(result.load(), -1) << "the question did not wait for the lock";
    // No status exchange either: the lock is taken before the controller is asked, not around the
    // handling of the answer.
    EXPECT_EQ(statusExchanges(), before);
    // The newline ends the shell's read, the shell exits, and flock lets go of the lock.
    holder.write("\n");
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    question.join();
    EXPECT_EQ(result.load(), RC_OK);
    EXPECT_EQ(state, "FIPS");
}

TEST_F(Facts, ARefusedLockLeavesTheStateAsItWas)
{
    // A folder planted at the lock file's name: the adapter has no lock.
    ASSERT_TRUE(QDir().mkpath("/tmp/vantorrest.lock"));
    // A directory cannot be opened for writing as a lock file. Unlike an unreadable state, which
    // empties the text, this failure comes before the question, so the text and the exchange count
    // both stay put.
    const size_t before = statusExchanges();
    QString state = "earlier";
    EXPECT_EQ(m_session.adapter().getSecurityStatus(state), RC_FAILURE);
    EXPECT_EQ(state, "earlier");
    EXPECT_EQ(statusExchanges(), before);
    EXPECT_GE(logCount("ERROR", "Unable to lock vantorrest.lock"), 1);
}

TEST_F(Facts, TheControllerAnswersWhenItsManagersCanBeRead)
{
    EXPECT_TRUE(m_session.adapter().isVantorAccessible());
    EXPECT_EQ(m_sim.calls(), std::vector<std::string>{"GET /redfish/v1/Managers/"});
    // Scripted twice because the client repeats a request after a 401 by itself; after a single
    // one the repeat would reach the working collection and succeed.
    m_sim.script("GET", "/redfish/v1/Managers/", 401, "{}", 2);
    EXPECT_FALSE(m_session.adapter().isVantorAccessible());
}

TEST_F(Facts, TheControllerClockOrNothing)
{
    m_sim.redfish().managers().setDateTime(1715682030);   // 2024-05-14 10:20:30 UTC
    EXPECT_EQ(m_session.adapter().getVantorTime(), "2024-05-14T10:20:30Z");
    m_sim.redfish().managers().setOffsetForm(true);
    EXPECT_EQ(m_session.adapter().getVantorTime(), "2024-05-14T10:20:30+00:00");
    EXPECT_EQ(m_sim.calls(), std::vector<std::string>(2, "GET /redfish/v1/Managers/1/DateTime/"));

    m_sim.redfish().managers().setClockAvailable(false);
    EXPECT_EQ(m_session.adapter().getVantorTime(), "");
    // The two successful reads above plus three attempts make 5. The INFO line still appears once,
    // as it belongs to the call and not to the attempt.
    EXPECT_EQ(m_sim.requests().size(), 5u) << "three attempts at the 500";
    EXPECT_EQ(logCount("INFO", "Unable to get VANTOR Time at this moment."), 1);
    m_sim.redfish().managers().setClockAvailable(true);
    m_sim.script("GET", "/redfish/v1/Managers/1/DateTime/", 200, "{\"Id\":\"DateTime\"}");
    EXPECT_EQ(m_session.adapter().getVantorTime(), "") << "a clock document without its member";
}

// A clock whose "DateTime" is no text gives no time: not the text a
// number, a bool or a null reads as, which the schedule would take for one.
TEST_F(Facts, AClockDateTimeThatIsNoTextIsNoTime)
{
    // Each value is raw JSON spliced in after the member name, so 12345 gives {"DateTime":12345},
    // a number. The array and the object hold a well-formed time inside and are refused all the
    // same.
    for (const char* value : {"12345", "null", "true", "1.5e3", "[\"2024-05-14T10:20:30Z\"]",
                              "{\"Value\":\"2024-05-14T10:20:30Z\"}", "\"\""}) {
        SCOPED_TRACE(value);
        // The log keeps growing over the values, so each round checks for exactly one line more.
        const int before = logCount("INFO", "Unable to get VANTOR Time at this moment.");
        m_sim.script("GET", "/redfish/v1/Managers/1/DateTime/", 200, std::string("{\"DateTime\":") + value + "}");
        EXPECT_EQ(m_session.adapter().getVantorTime(), "");
        EXPECT_EQ(logCount("INFO", "Unable to get VANTOR Time at this moment."), before + 1);
    }
}

// The TPM answer comes from the host's SMBIOS table, laid out at the host's
// device path: 31 bytes of entry point, the maker's TPM status record (type
// 224, status bits in byte 4) and the end record.
struct TpmCase
{
    // Also the suffix of the generated test name, so it must be unique and hold only letters,
    // digits or underscores.
    const char* name;
    int statusBits;   // -1: no SMBIOS device at all
    int result;
};

class Tpm : public ControllerTest, public testing::WithParamInterface<TpmCase>
{
};

TEST_P(Tpm, TheHostsTableDecidesAndNothingIsAsked)
{
    if (GetParam().statusBits >= 0) {
        // Filler stands in for the entry point: only its length counts here, as it fixes where the
        // first record begins.
        QByteArray device(31, '_');
        // An SMBIOS record opens with type, length and a two-byte handle. Here e0 is 224 and 08 is
        // the length: four header bytes, the status byte and three zeros. The two zeros after it
        // close the empty string area that follows every record.
        device += QByteArray::fromHex("e0080001") + char(GetParam().statusBits) + QByteArray::fromHex("000000" "0000");
        device += QByteArray::fromHex("7f040200" "0000");
        ASSERT_TRUE(QDir().mkpath("/vmfs/devices/char/mem"));
        QFile file("/vmfs/devices/char/mem/smbios");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The data may still sit in QFile's buffer; it reaches the disk when the file object
        // closes at the end of this block, before tpmCheck() reads it.
        file.write(device);
    }
    // Counted without a command filter, so a channel request of any kind during the check would
    // show.
    const size_t exchanges = m_sim.controller().journal().count(vantorsim::JournalEntry::Request);
    EXPECT_EQ(m_session.adapter().tpmCheck(), GetParam().result);
    EXPECT_TRUE(m_sim.requests().empty());
    EXPECT_EQ(m_sim.controller().journal().count(vantorsim::JournalEntry::Request), exchanges);
}

// Statuses 1 and 5 share the lowest bit and give 0; 2 and 8 lack it and give 1, the same result as
// a host without the table.
INSTANTIATE_TEST_SUITE_P(SmbiosTables, Tpm,
                         testing::Values(TpmCase{"Enabled", 1, 0}, TpmCase{"EnabledAndMeasuring", 5, 0},
                                         TpmCase{"Disabled", 2, 1}, TpmCase{"Hidden", 8, 1},
                                         TpmCase{"NoTable", -1, 1}),
                         [](const testing::TestParamInfo<TpmCase>& info) { return std::string(info.param.name); });
