// Task-queue items and component repository entries: the records read from
// the controller's answers, the entry's five attempts, the write-back and the
// download, against the simulator; the member rules and the enumerations as
// tables of answers.
#include "QueueTables.h"

#include "CVantorUpdateTask.h"
#include "LinkBreakers.h"
#include "SimController.h"
#include "VeskWire.h"

using namespace kavotest;

namespace {

// Uses EXPECT because a function that returns a value cannot use ASSERT; a text that does not
// parse comes back as a null pointer, which the caller has to check.
QSharedPointer<CHIntent> answer(const std::string& text)
{
    const QSharedPointer<CHIntent> record = CHIntent::toHIntentFromJson(QString::fromStdString(text));
    EXPECT_TRUE(record) << text;
    return record;
}

// A null record becomes the text "null", so a comparison fails with a readable message instead of
// a crash.
std::string jsonOf(const QSharedPointer<CHIntent>& record)
{
    return record ? record->toJsonFromHIntent().toStdString() : std::string("null");
}

// One answer, the record it gives (its JSON text).
struct RecordCase
{
    const char* name;
    // Also decides how the record is obtained: an item's is returned as a new one, a component
    // entry's is filled into one the caller passes.
    bool item;            // an item; else a component entry
    const char* answer;
    const char* record;
};

// A member that is absent, empty or of the wrong kind is left out, whereas an enumeration word
// that is present but not known is stored as 0. "executionparameters" is the exception: an entry
// has it even when the answer does not. An item keeps its appliers as they are, an entry
// translates them. The size 4294967297 is 2^32 + 1, so it would be damaged by a 32-bit store, and
// 18446744073709551615 is above the largest signed 64-bit value, so it is dropped.
const RecordCase kRecords[] = {
    {"ItemWhole", true,
     R"({"@odata.id":"/q/1","Name":"n","Filename":"F.zip","State":"inprogress","UpdatableBy":["Bmc","RuntimeAgent"],
         "Command":"ApplyUpdate","Created":"c","StartAfter":"s","ResultLog":"r","Result":{"MessageId":"Success"},
         "CurrentTime":"t","Expire":"e","WaitTimeSeconds":30,"Component":"/c/1"})",
     R"({"id":"T/q/1","name":"n","Filename":"F.zip","state":2,"updatableby":["Bmc","RuntimeAgent"],
         "command":"ApplyUpdate","uri":"/q/1","date":"c","scheduledatetime":"s","resultlog":"r",
         "result":{"MessageId":"Success"},"CurrentTime":"t","StartAfter":"s","Expire":"e","waittimeseconds":30})"},
    {"ItemStateUnknownAndCanceled", true, R"({"State":"Canceled"})", R"({"state":0})"},
    {"ItemMembersOfOtherKindsOrEmpty", true,
     R"({"Name":5,"Filename":"","State":3,"UpdatableBy":[],"Command":null,"Result":"null","ResultLog":["x"]})",
     R"({"command":null})"},   // the text "null" of a JSON null, written back as null
    {"ItemSingleApplier", true, R"({"UpdatableBy":"RuntimeAgent"})", R"({"updatableby":["RuntimeAgent"]})"},
    {"WaitAsText", true, R"({"WaitTimeSeconds":" 12 "})", R"({"waittimeseconds":12})"},
    {"WaitNegative", true, R"({"WaitTimeSeconds":-4})", R"({"waittimeseconds":-4})"},
    {"WaitNotAnInteger", true, R"({"WaitTimeSeconds":"3x"})", R"({})"},
    {"WaitDecimal", true, R"({"WaitTimeSeconds":2.5})", R"({})"},
    {"EntryWhole", false,
     R"({"@odata.id":"/c/1","Name":"n","Filename":"f.zip","Version":"1.2","Locked":true,"ComponentType":"t",
         "ComponentUri":"u","Activates":"afterreboot","UpdatableBy":["bmc","RuntimeAgent","Uefi"],
         "Criticality":"Critical","SizeBytes":4294967297,"DeviceClass":"d","Targets":"x","ExecutionParameters":"-a  -b",
         "Configuration":"e30="})",
     R"({"id":"C/c/1","name":"n","filename":"f.zip","version":"1.2","locked":true,"componenttype":"t",
         "componenturi":"u","activates":2,"updatableby":["VANTOR","MIREL/KAVO","Uefi"],"citicality":3,
         "sizebytes":4294967297,"deviceguid":"d","targetguids":["x"],"executionparameters":"-a  -b",
         "configuration":"e30="})"},
    {"EntryUnknownsAndAbsences", false, R"({"Locked":false,"Activates":"Later","Criticality":"Urgent","SizeBytes":"9"})",
     R"({"locked":false,"activates":0,"citicality":0,"executionparameters":""})"},
    {"EntryWithoutAnything", false, R"({"Other":1})", R"({"executionparameters":""})"},
    // A size of no 64-bit integer is left out, never stored as the getter's
    // failure value.
    {"EntrySizeBeyondALongLong", false, R"({"SizeBytes":18446744073709551615})", R"({"executionparameters":""})"},
    {"EntrySizeAHugeDouble", false, R"({"SizeBytes":1e300})", R"({"executionparameters":""})"},
    {"EntrySizeAWholeDouble", false, R"({"SizeBytes":5e9})", R"({"sizebytes":5000000000,"executionparameters":""})"},
};

// Needs no fixture with a simulator, since both conversions are static and work on the parsed
// answer alone.
class Records : public ::testing::TestWithParam<RecordCase>
{
};

INSTANTIATE_TEST_SUITE_P(Answers, Records, ::testing::ValuesIn(kRecords),
                         [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

} // namespace

TEST_P(Records, Members)
{
    const RecordCase& c = GetParam();
    const QSharedPointer<CHIntent> from = answer(c.answer);
    ASSERT_TRUE(from);
    // For an entry the record must exist beforehand, as it is filled in place; for an item this
    // empty one is simply replaced.
    QSharedPointer<CHIntent> record(new CHIntent(QString()));
    if (c.item)
        record = CVantorUpdateTask::itemRecordFrom(*from);
    else
        CVantorUpdateTask::componentRecordFrom(*from, *record);
    // Both sides are parsed before they are compared, so spacing and the order of members do not
    // matter, but a member too many or too few does.
    EXPECT_EQ(json(jsonOf(record)), json(c.record)) << jsonOf(record);
}

TEST(Enumerations, BothWays)
{
    // The conversions and the two delete methods are called here without an adapter, so none of
    // them may come to depend on one.
    CVantorUpdateTask task(nullptr);
    // Reading ignores case, and a word outside the list, the empty one included, gives 0 like
    // "unknown" itself.
    const struct {
        const char* text;
        int state;
    } states[] = {{"unknown", 0}, {"PENDING", 1}, {"InProgress", 2}, {"complete", 3}, {"Expired", 4},
                  {"exception", 5}, {"Canceled", 0}, {"", 0}};
    for (const auto& s : states)
        EXPECT_EQ(CVantorUpdateTask::getaTaskStateFromString(s.text), s.state) << s.text;
    // The position in the array is the state's number, so the order must follow the enumeration.
    const char* spelled[] = {"Unknown", "Pending", "InProgress", "Complete", "Expired", "Exception"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(CVantorUpdateTask::getStringFromTaskState(CVantorUpdateTask::eTaskState(i)), spelled[i]);
    EXPECT_EQ(CVantorUpdateTask::getStringFromTaskState(CVantorUpdateTask::eTaskState(9)), "Unknown");
    // Position 0 is only a filler that keeps index and number equal; the loop starts at 1.
    const char* activations[] = {"unknown", "Immediately", "AfterReboot", "AfterDeviceReset", "AfterHardPowerCycle"};
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(task.getStringFromeActivates(CVantorUpdateTask::eActivates(i)), activations[i]);
        // The spelling is put in capitals for the way back, so "AFTERREBOOT" must still give 2.
        EXPECT_EQ(task.geteActivateFromString(QString(activations[i]).toUpper()), i);
    }
    // 0 and 5 are the values just outside the named range of 1 to 4.
    EXPECT_EQ(task.getStringFromeActivates(CVantorUpdateTask::eActivates(0)), "unknown");
    EXPECT_EQ(task.getStringFromeActivates(CVantorUpdateTask::eActivates(5)), "unknown");
    const char* criticalities[] = {"unknown", "Optional", "Recommended", "Critical"};
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(task.getStringFromeCriticality(CVantorUpdateTask::eCriticality(i)), criticalities[i]);
        EXPECT_EQ(task.getCriticalityFromString(QString(criticalities[i]).toLower()), i);
    }
    EXPECT_EQ(task.getStringFromeCriticality(CVantorUpdateTask::eCriticality(4)), "unknown");
    EXPECT_EQ(task.getCriticalityFromString("urgent"), 0);
    // The controller's queue and items are never deleted by the program.
    EXPECT_EQ(task.deleteUpdateTaskQueue(), 1);
    EXPECT_EQ(task.deleteUpdateTaskQueueItem(), 1);
}

namespace {

// Adds a fresh task over the session's adapter and a count of the download requests to the queue's
// fixture.
class UpdateTask : public QueueFixture
{
protected:
    // Each call builds a new object, so a test that wants several steps on the same task keeps the
    // pointer.
    QSharedPointer<CVantorUpdateTask> task() { return QSharedPointer<CVantorUpdateTask>::create(&m_session.adapter()); }
    // Counts requests, not files, so the tests only ask whether there were none or some.
    size_t downloads() { return simulator().journal().count(vantorsim::JournalEntry::Request, VESK_CMD_GET_OEM); }
};

} // namespace

TEST_F(UpdateTask, AnItemWithoutAComponentIsOneGet)
{
    layQueue(R"([{"Command":"Wait","State":"Pending"}])");
    const auto t = task();
    // Set after the queue is laid and the task is built, so that calls() holds only what the read
    // itself sends.
    m_sim.mark();
    // The record passed in already holds a member, to show that the read replaces the old content
    // and does not merge into it.
    QSharedPointer<CHIntent> record(new CHIntent("old"));
    record->amm("stale", "x");
    ASSERT_EQ(t->getUpdateTaskQueueItem(QString::fromStdString(item(1)), record), 0);
    EXPECT_EQ(m_sim.calls(), std::vector<std::string>{"GET " + item(1)});
    bool ok = false;
    EXPECT_FALSE(record->hasMember("component"));
    EXPECT_FALSE(record->hasMember("stale"));
    // 1 is "Pending", the state the queue was laid with.
    EXPECT_EQ(record->gi("state", ok), 1);
}

// The item's read fails: a fresh empty record, the GET's code.
TEST_F(UpdateTask, AFailedReadLeavesAnEmptyRecord)
{
    const auto t = task();
    QSharedPointer<CHIntent> record(new CHIntent("old"));
    record->amm("stale", "x");
    // No queue is laid in this test, so the item is not found. The caller's record is exchanged
    // all the same, which is why "stale" is gone below.
    EXPECT_EQ(t->getUpdateTaskQueueItem(QString::fromStdString(item(7)), record), RC_HTTP_404);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->memberCount(), 0);
}

// An entry failing k times: k waits of 5,000 ms and k ERROR lines counting
// 1..k and 5..5k seconds; after five failures the item has no component and
// the last code is returned.
TEST_F(UpdateTask, TheEntryIsTriedFiveTimes)
{
    for (int failures = 1; failures <= 5; ++failures) {
        SCOPED_TRACE(failures);
        layRepository(R"([{"Filename":"a.zip","UpdatableBy":["RuntimeAgent"]}])");
        layQueue(R"([{"Command":"ApplyUpdate","State":"Pending","Component":"/redfish/v1/UpdateService/ComponentRepository/1"}])");
        // Answers scripted in the previous round must not add to the failures of this one.
        m_sim.redfish().clearScripts();
        // One attempt on the entry uses up three scripted answers. With failures = 2, six answers
        // of 500 cover attempts one and two, and the third attempt reads the entry.
        m_sim.script("GET", entry(1), 500, "{}", 3 * failures);   // the adapter makes three attempts per read
        CClock::clearAskedWaits();
        QSharedPointer<CHIntent> record;
        const int code = task()->getUpdateTaskQueueItem(QString::fromStdString(item(1)), record);
        // The wait follows every failure, the fifth included, so five failures mean 25 seconds
        // although no further attempt comes.
        EXPECT_EQ(waitsOf(5000), failures);
        // For attempt 3 the line says retry count 3 and a total of 15 seconds. At least one is
        // asked for, not exactly one, because later rounds write the lines of earlier rounds
        // again.
        for (int attempt = 1; attempt <= failures; ++attempt)
            EXPECT_GE(logCount("ERROR", QStringLiteral("Component URI [%1] is unavailable, retry count %2, total waited "
                                                       "time=%3")
                                            .arg(QString::fromStdString(entry(1)))
                                            .arg(attempt)
                                            .arg(attempt * 5)),
                      1);
        bool ok = false;
        if (failures < 5) {
            // Failed attempts leave no trace in the code once a later one succeeds.
            EXPECT_EQ(code, 0);
            EXPECT_EQ(record->gh("component", ok)->gs("filename", ok), "a.zip");
        } else {
            EXPECT_EQ(code, RC_HTTP_500);
            EXPECT_FALSE(record->hasMember("component"));
            // Losing the component does not lose the item: its own members are still there beside
            // the error code.
            EXPECT_EQ(record->gs("command", ok), "ApplyUpdate");
        }
    }
}

// A link of the queue that would break the request line (a CR, LF, NUL,
// blank or tab in it) is never requested: not the item named by a member of
// the queue, not the entry named by an item's "Component" (whose five
// attempts of three GETs each carried whatever header the link held). Each
// refusal is an ERROR showing the character as %XX; the item's read fails.
TEST_F(UpdateTask, AQueueLinkThatWouldBreakTheRequestLineIsNeverRequested)
{
    const QString component = QString::fromStdString(entry(1)) + "<>X-Injected:yes";
    const QString member = QString::fromStdString(item(2)) + "<>X-Injected:yes";
    for (const Breaker& b : kBreakers) {
        SCOPED_TRACE(b.name);
        // Inside the queue's document the character has to be written in JSON form, whereas the
        // member's link below is handed over raw, as a direct argument.
        layQueue(R"([{"Command":"ApplyUpdate","State":"Pending","Component":")" + withJson(component, b).toStdString()
                 + R"("}])");
        const struct
        {
            const char* place;
            QString link;    // as the refusal names it, "<>" for the character
            QString read;    // the item read
            // The item itself has a good link and is fetched once; only its component is refused,
            // at each of the five attempts. A bad item link stops before anything is sent.
            std::vector<std::string> sent;
            int refusals;
        } places[] = {
            {"the item's component", component, QString::fromStdString(item(1)), {"GET " + item(1)}, 5},
            {"a member of the queue", member, withRaw(member, b), {}, 1},
        };
        for (const auto& p : places) {
            SCOPED_TRACE(p.place);
            const QString refusal = refusalOf(p.link, b);
            // The log is shared by all rounds, so the refusals are counted as a difference.
            const int refusedBefore = logCount("ERROR", refusal);
            m_sim.mark();
            QSharedPointer<CHIntent> record;
            EXPECT_NE(task()->getUpdateTaskQueueItem(p.read, record), 0);
            EXPECT_EQ(m_sim.calls(), p.sent);
            EXPECT_EQ(logCount("ERROR", refusal) - refusedBefore, p.refusals);
            // Even a refused read must hand back a record, and the next check dereferences it.
            ASSERT_TRUE(record);
            EXPECT_FALSE(record->hasMember("component"));
        }
    }
}

// A link of the queue that is no path of the controller's (a scheme and a
// host, "//", a relative link) is never requested either: not the item, not
// the entry of an item's "Component".
TEST_F(UpdateTask, AQueueLinkOffTheControllersPathsIsNeverRequested)
{
    for (const char* link : {"http://other.example/redfish/v1/c/1", "//other.example/c/1", "redfish/v1/c/1",
                             "file:///etc/passwd"}) {
        SCOPED_TRACE(link);
        layQueue(std::string(R"([{"Command":"ApplyUpdate","State":"Pending","Component":")") + link + R"("}])");
        const QString refusal = QString("The link %1 is no path of the controller's: nothing is sent to it").arg(link);
        // Each link is tried twice: first as the "Component" of a good item, then as the item's
        // own link.
        for (const bool asItem : {false, true}) {
            const int refusedBefore = logCount("ERROR", refusal);
            m_sim.mark();
            QSharedPointer<CHIntent> record;
            EXPECT_NE(task()->getUpdateTaskQueueItem(asItem ? QString(link) : QString::fromStdString(item(1)), record),
                      0);
            EXPECT_EQ(m_sim.calls(), asItem ? std::vector<std::string>{} : std::vector<std::string>{"GET " + item(1)});
            // A refused entry goes through its five attempts and is logged at each; a refused item
            // is logged once, with no retry.
            EXPECT_EQ(logCount("ERROR", refusal) - refusedBefore, asItem ? 1 : 5);
            EXPECT_FALSE(record->hasMember("component"));
        }
    }
}

TEST_F(UpdateTask, TheEntrysAppliersAreTranslatedTheItemsKept)
{
    // 8589934593 is 2^33 + 1, which a 32-bit value would cut down to 1.
    layRepository(R"([{"Filename":"a.zip","UpdatableBy":["bmc","RuntimeAgent","Uefi"],"SizeBytes":8589934593}])");
    layQueue(R"([{"Command":"ApplyUpdate","State":"Pending","UpdatableBy":["bmc","RuntimeAgent","Uefi"],
                  "Component":"/redfish/v1/UpdateService/ComponentRepository/1"}])");
    QSharedPointer<CHIntent> record;
    ASSERT_EQ(task()->getUpdateTaskQueueItem(QString::fromStdString(item(1)), record), 0);
    bool ok = false;
    EXPECT_EQ(record->gsl("updatableby", ok), (QStringList{"bmc", "RuntimeAgent", "Uefi"}));
    const auto component = record->gh("component", ok);
    // Only the entry's list is translated: "bmc" becomes "VANTOR" and "RuntimeAgent" becomes
    // "MIREL/KAVO", while a name without a translation passes through unchanged.
    EXPECT_EQ(component->gsl("updatableby", ok), (QStringList{"VANTOR", "MIREL/KAVO", "Uefi"}));
    EXPECT_EQ(component->gll("sizebytes", ok), 8589934593LL);
    EXPECT_EQ(component->gs("executionparameters", ok), "");
    // Belongs to the read just above: the empty parameters are a member that is really there,
    // although the entry never gave it.
    EXPECT_TRUE(ok);
}

TEST_F(UpdateTask, WriteBackAndDownload)
{
    layQueue(R"([{"Command":"Wait","State":"Pending"}])");
    writeFile(QString(kRepository) + "/file.zip", QByteArray(5000, 'z'));
    const auto t = task();
    m_sim.mark();
    QSharedPointer<CHIntent> body(new CHIntent(QString()));
    body->amm("State", "InProgress");
    body->amm("ResultLog", "!KAVO!");
    EXPECT_EQ(t->updateUpdateTaskQUeueItem(QString::fromStdString(item(1)), body), 0);
    // Exactly one write reaches the controller, with the body that marks an item as taken.
    EXPECT_TRUE(patchesAre(*this, 1, {taken()}));
    // The write changes only the members it names; "Command" was not in the body and keeps its
    // value.
    EXPECT_EQ(itemNow(1)["Command"].asString(), "Wait");   // merged

    // An empty name or an empty target is turned down with 1 before any request is sent, which the
    // count below confirms.
    EXPECT_EQ(t->downloadComponent("", "/var/tmp/x"), 1);
    EXPECT_EQ(t->downloadComponent("file.zip", ""), 1);
    EXPECT_EQ(downloads(), 0u);
    EXPECT_EQ(t->downloadComponent("file.zip", "/var/tmp/got.zip"), 0);
    EXPECT_EQ(readAll("/var/tmp/got.zip"), QByteArray(5000, 'z'));
    EXPECT_GT(downloads(), 0u);
    EXPECT_NE(t->downloadComponent("missing.zip", "/var/tmp/none.zip"), 0);
    // A failed download must not leave an empty or partial file that could be taken for the
    // component.
    EXPECT_FALSE(QFile::exists("/var/tmp/none.zip"));
}
