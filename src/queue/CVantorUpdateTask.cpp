/*
 * Reads update task queue items and component entries through the REST adapter and turns the
 * answers into records with the program's own member names. getUpdateTaskQueueItem fetches an
 * item, lets itemRecordFrom build its record, then follows the item's Component link through
 * getComponentData and attaches that record as a child. Both record builders work through Copy,
 * which carries over members of the expected kind and leaves the rest unset. Three tables pair
 * enum values with spellings and serve both directions, lookUp for text to number and spell for
 * number to text. The object's state is the adapter pointer and its ownership flag, and methods
 * that contact the controller test the pointer first.
 */
#include "CVantorUpdateTask.h"

#include "ApplicationWait.h"
#include "CLogger.h"
#include "CToviAdapter.h"
#include "RecordMask.h"
#include "RetCode.h"
#include "ToviLinks.h"

#include <QRegularExpression>

#include <array>
#include <utility>

namespace {

// Member kinds of a record read from JSON (CHIntent::type).
const int kBool = 1;
const int kInteger = 4;
// Accepted for SizeBytes only; copyWaitTime takes just the integer and text kinds.
const int kDouble = 6;
const int kText = 10;
const int kTextList = 11;

// The wait follows the last attempt too, so an entry that stays unreadable holds the caller for 5
// x 5000 ms = 25 s plus the time of the GETs.
const int kEntryAttempts = 5;
const int kEntryRetryWaitMs = 5000;

// Copies members of an answer into a record by the readers' rule: a member
// is set only when its source exists with the expected kind, a text or list
// not empty.
class Copy
{
public:
    // Keeps references, so the answer and the target record must both outlive the Copy; here it is
    // used only as a local or a temporary.
    Copy(const CHIntent& from, CHIntent& to) : m_from(from), m_to(to) {}

    // A non-empty text.
    bool text(const QString& source, QString& value) const
    {
        // value is overwritten even when the result is false, so a caller must not count on its
        // former content.
        bool ok = false;
        value = m_from.gs(source, ok);
        return m_from.type(source) == kText && !value.isEmpty();
    }
    void text(const char* source, const char* target) const
    {
        QString value;
        if (text(QLatin1String(source), value))
            m_to.amm(QLatin1String(target), value);
    }
    // A non-empty list of texts; a single text counts as a one-element list.
    bool list(const char* source, QStringList& value) const
    {
        // Uses the public textList, so that callers outside and this class follow one rule for
        // what counts as a list.
        value = CVantorUpdateTask::textList(m_from, QLatin1String(source));
        return !value.isEmpty();
    }
    void list(const char* source, const char* target) const
    {
        QStringList value;
        if (list(source, value))
            m_to.amm(QLatin1String(target), value);
    }
    // A number of a table read from a non-empty text.
    template <class Convert>
    void number(const char* source, const char* target, Convert convert) const
    {
        // A text that convert does not know still sets the member, to 0, while an absent or empty
        // source sets nothing. A State of "Paused" gives state 0; no State gives no state member,
        // and a reader's ok flag can tell the two apart.
        QString value;
        if (text(QLatin1String(source), value))
            m_to.amm(QLatin1String(target), static_cast<long long>(convert(value)));
    }
    // A whole object, copied.
    void child(const char* source, const char* target) const
    {
        bool ok = false;
        const HSharedPtr value = m_from.gh(QLatin1String(source), ok);
        if (ok && value)
            m_to.amm(QLatin1String(target), value, false);
    }
    const CHIntent& from() const { return m_from; }
    CHIntent& to() const { return m_to; }

private:
    const CHIntent& m_from;
    CHIntent& m_to;
};

// "WaitTimeSeconds": an integer, or a text that holds a decimal integer.
void copyWaitTime(const Copy& copy)
{
    // For a text, surrounding blanks are dropped and the rest must be digits with an optional
    // sign: " 90 " gives 90, while "90.5" and "1e3" leave the member out. A digit string too large
    // for 64 bits passes the pattern, but toLongLong then sets ok to false, so it is left out as
    // well. For other kinds ok stays false.
    const QString source = QStringLiteral("WaitTimeSeconds");
    bool ok = false;
    long long seconds = 0;
    const int kind = copy.from().type(source);
    if (kind == kInteger) {
        seconds = copy.from().gll(source, ok);
    } else if (kind == kText) {
        static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
        const QString text = copy.from().gs(source, ok).trimmed();
        ok = decimal.match(text).hasMatch();
        if (ok)
            seconds = text.toLongLong(&ok);
    }
    if (ok)
        copy.to().amm(QStringLiteral("waittimeseconds"), seconds);
}

// Looks a text up in a table of (number, spelling) without regard to case.
template <class Enum, size_t N>
Enum lookUp(const std::array<std::pair<Enum, const char*>, N>& table, const QString& text, Enum unknown)
{
    for (const auto& row : table)
        if (text.compare(QLatin1String(row.second), Qt::CaseInsensitive) == 0)
            return row.first;
    return unknown;
}

// The fallback is a parameter because the tables differ: kTaskStates has a row for its 0 value,
// the other two have none and depend on the fallback for it.
template <class Enum, size_t N>
QString spell(const std::array<std::pair<Enum, const char*>, N>& table, Enum value, const char* unknown)
{
    for (const auto& row : table)
        if (row.first == value)
            return QLatin1String(row.second);
    return QLatin1String(unknown);
}

using T = CVantorUpdateTask;
// In these tables the array size must equal the number of rows. Too small a size does not compile;
// too large a size adds rows with value 0 and a null spelling, which lookUp would compare against.
const std::array<std::pair<T::eTaskState, const char*>, 6> kTaskStates = {{
    {T::Unknown, "Unknown"}, {T::Pending, "Pending"}, {T::InProgress, "InProgress"},
    {T::Complete, "Complete"}, {T::Expired, "Expired"}, {T::Exception, "Exception"},
}};
const std::array<std::pair<T::eActivates, const char*>, 4> kActivations = {{
    {T::Immediately, "Immediately"}, {T::AfterReboot, "AfterReboot"},
    {T::AfterDeviceReset, "AfterDeviceReset"}, {T::AfterHardPowerCycle, "AfterHardPowerCycle"},
}};
const std::array<std::pair<T::eCriticality, const char*>, 3> kCriticalities = {{
    {T::Optional, "Optional"}, {T::Recommended, "Recommended"}, {T::Critical, "Critical"},
}};

} // namespace

CVantorUpdateTask::CVantorUpdateTask(CToviAdapter* adapter) : toviAdapter(adapter), ownsAdapter(false)
{
    initialize();
}

CVantorUpdateTask::CVantorUpdateTask() : toviAdapter(nullptr), ownsAdapter(true)
{
    initialize();
}

CVantorUpdateTask::~CVantorUpdateTask()
{
    // An adapter passed to the other constructor belongs to the caller, who would be left with a
    // dangling pointer if it were deleted here.
    if (ownsAdapter && toviAdapter)
        delete toviAdapter;
    toviAdapter = nullptr;
}

void CVantorUpdateTask::initialize() {}

QStringList CVantorUpdateTask::textList(const CHIntent& answer, const QString& name)
{
    bool ok = false;
    // The kind decides which getter is called, so the ok flag needs no test afterwards.
    switch (answer.type(name)) {
    case kTextList: return answer.gsl(name, ok);
    case kText: return QStringList{answer.gs(name, ok)};
    default: return QStringList();
    }
}

// Builds a new record on each call, and the caller shares its ownership. The target names matter
// to other code: the wait loop reads state and Filename, and the result checks read result.
QSharedPointer<CHIntent> CVantorUpdateTask::itemRecordFrom(const CHIntent& answer)
{
    QSharedPointer<CHIntent> item(new CHIntent(QString()));
    const Copy copy(answer, *item);
    QString uri;
    // The leading letter keeps the two sorts of id apart: an item at "/q/5" gets "T/q/5", while
    // componentRecordFrom puts a C in front.
    if (copy.text(QStringLiteral("@odata.id"), uri))
        item->amm(QStringLiteral("id"), QLatin1Char('T') + uri);
    copy.text("Name", "name");
    copy.text("Filename", "Filename");
    copy.number("State", "state", getaTaskStateFromString);
    copy.list("UpdatableBy", "updatableby");
    copy.text("Command", "command");
    copy.text("@odata.id", "uri");
    copy.text("Created", "date");
    copy.text("StartAfter", "scheduledatetime");
    copy.text("ResultLog", "resultlog");
    // Copied whole, so members inside keep the controller's names, such as the MessageId that
    // decides between success and failure.
    copy.child("Result", "result");
    copy.text("CurrentTime", "CurrentTime");
    // The same source as scheduledatetime above, stored again because withinSchedule asks for
    // StartAfter and Expire by these names.
    copy.text("StartAfter", "StartAfter");
    copy.text("Expire", "Expire");
    copyWaitTime(copy);
    return item;
}

// Adds to the record it is given without clearing it, so a member set earlier stays when the
// answer has no source for it. Callers who want only this answer's data must pass a new record.
void CVantorUpdateTask::componentRecordFrom(const CHIntent& answer, CHIntent& component)
{
    const Copy copy(answer, component);
    QString uri;
    if (copy.text(QStringLiteral("@odata.id"), uri))
        component.amm(QStringLiteral("id"), QLatin1Char('C') + uri);
    copy.text("Name", "name");
    copy.text("Filename", "filename");
    copy.text("Version", "version");
    bool ok = false;
    // Only a real boolean is taken; a text such as "true" leaves the member unset.
    if (answer.type(QStringLiteral("Locked")) == kBool)
        component.amm(QStringLiteral("locked"), answer.gb(QStringLiteral("Locked"), ok));
    copy.text("ComponentType", "componenttype");
    copy.text("ComponentUri", "componenturi");
    // A lambda is used because geteActivateFromString is not static and there is no object here;
    // getaTaskStateFromString is static and can be passed directly.
    copy.number("Activates", "activates", [](const QString& s) { return lookUp(kActivations, s, T::ActivatesUnknown); });
    QStringList appliers;
    if (copy.list("UpdatableBy", appliers)) {
        // The loop variable is a reference so that the renaming changes the list itself. Names
        // other than these two pass through: "Bmc", "Other" becomes "VANTOR", "Other".
        for (QString& applier : appliers) {
            if (applier.compare(QLatin1String("Bmc"), Qt::CaseInsensitive) == 0)
                applier = QStringLiteral("VANTOR");
            else if (applier.compare(QLatin1String("RuntimeAgent"), Qt::CaseInsensitive) == 0)
                applier = QStringLiteral("MIREL/KAVO");
        }
        component.amm(QStringLiteral("updatableby"), appliers);
    }
    copy.number("Criticality", "citicality",
                [](const QString& s) { return lookUp(kCriticalities, s, T::CriticalityUnknown); });
    // A size beyond a 64-bit integer has none of its own: the member is left
    // out rather than set to the getter's failure value.
    const int sizeKind = answer.type(QStringLiteral("SizeBytes"));
    const long long size = answer.gll(QStringLiteral("SizeBytes"), ok);
    if ((sizeKind == kInteger || sizeKind == kDouble) && ok)
        component.amm(QStringLiteral("sizebytes"), size);
    copy.text("DeviceClass", "deviceguid");
    copy.list("Targets", "targetguids");
    QString parameters;
    copy.text(QStringLiteral("ExecutionParameters"), parameters);
    component.amm(QStringLiteral("executionparameters"), parameters);
    copy.text("Configuration", "configuration");
}

// A code other than RC_OK does not always mean an empty item: if only the component entry fails,
// the item keeps its own members. Callers must therefore check the code as well as the state.
int CVantorUpdateTask::getUpdateTaskQueueItem(const QString& uri, QSharedPointer<CHIntent>& item)
{
    // Replaced before the adapter is tested, so that callers can dereference item whatever code
    // comes back.
    item.reset(new CHIntent(QString()));
    if (!toviAdapter)
        return RC_FAILURE;
    QSharedPointer<CHIntent> answer;
    const int code = toviAdapter->executeRawGetCommand(uri, answer);
    // A success code without an answer is turned into RC_FAILURE, so the lines below can
    // dereference the answer.
    if (code != RC_OK || !answer)
        return code != RC_OK ? code : int(RC_FAILURE);
    KAVO_LOG(CLogger::DEBUG, QStringLiteral("Content of : %1").arg(uri));
    KAVO_LOG(CLogger::DEBUG, QStringLiteral("%1").arg(RecordMask::loggable(*answer)));
    item = itemRecordFrom(*answer);
    QString componentUri;
    // This temporary Copy only reads the link into componentUri and does not change item. An item
    // that names no component is complete as it is.
    if (!Copy(*answer, *item).text(QStringLiteral("Component"), componentUri))
        return RC_OK;
    // One record serves all attempts, since getComponentData leaves it untouched on failure; it is
    // attached only once it is filled.
    QSharedPointer<CHIntent> component(new CHIntent(QString()));
    int result = RC_OK;
    for (int attempt = 1; attempt <= kEntryAttempts; ++attempt) {
        result = getComponentData(componentUri, component);
        if (result == RC_OK) {
            item->amm(QStringLiteral("component"), component, false);
            return RC_OK;
        }
        // The wait comes before the log line so that the total includes it: after attempt 3 the
        // line reports 3 * 5000 / 1000 = 15 seconds. A service stop returns the last code at once.
        if (!ApplicationWait::sleepUnlessStopped(kEntryRetryWaitMs))
            return result;
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Component URI [%1] is unavailable, retry count %2, total waited time=%3\n")
                                     .arg(ToviLinks::loggable(componentUri))
                                     .arg(attempt)
                                     .arg(attempt * kEntryRetryWaitMs / 1000));
    }
    return result;
}

// The shared pointer is passed by value but leads to the caller's record, so the members set here
// are visible to the caller.
int CVantorUpdateTask::getComponentData(const QString& uri, QSharedPointer<CHIntent> component)
{
    if (!toviAdapter || !component)
        return RC_FAILURE;
    QSharedPointer<CHIntent> answer;
    const int code = toviAdapter->executeRawGetCommand(uri, answer);
    if (code != RC_OK || !answer)
        return code != RC_OK ? code : int(RC_FAILURE);
    componentRecordFrom(*answer, *component);
    return RC_OK;
}

// Without an adapter nothing is sent and the result is 1. The body is handed on unchecked, so the
// caller must supply a record.
int CVantorUpdateTask::updateUpdateTaskQUeueItem(const QString& uri, QSharedPointer<CHIntent> body)
{
    return toviAdapter ? toviAdapter->executeRawPatchCommand(body, uri, false) : 1;
}

int CVantorUpdateTask::downloadComponent(const QString& source, const QString& destination)
{
    if (source.isEmpty() || destination.isEmpty() || !toviAdapter)
        return RC_FAILURE;
    return toviAdapter->executeDownloadCommand(source, destination, false);
}

int CVantorUpdateTask::deleteUpdateTaskQueue()
{
    return RC_FAILURE;
}

int CVantorUpdateTask::deleteUpdateTaskQueueItem()
{
    return RC_FAILURE;
}

// Static so that itemRecordFrom can hand it to Copy::number; "complete" and "Complete" both give
// 3.
CVantorUpdateTask::eTaskState CVantorUpdateTask::getaTaskStateFromString(const QString& state)
{
    return lookUp(kTaskStates, state, Unknown);
}

QString CVantorUpdateTask::getStringFromTaskState(eTaskState state)
{
    return spell(kTaskStates, state, "Unknown");
}

CVantorUpdateTask::eActivates CVantorUpdateTask::geteActivateFromString(const QString& activates) const
{
    return lookUp(kActivations, activates, ActivatesUnknown);
}

// Gives back the table's spelling, not the text first read: "afterreboot" becomes 2 and then
// "AfterReboot", and an unlisted text becomes 0 and then "unknown".
QString CVantorUpdateTask::getStringFromeActivates(eActivates activates) const
{
    return spell(kActivations, activates, "unknown");
}

CVantorUpdateTask::eCriticality CVantorUpdateTask::getCriticalityFromString(const QString& criticality) const
{
    return lookUp(kCriticalities, criticality, CriticalityUnknown);
}

// Since 0 has no row in the table, CriticalityUnknown comes back as the lower-case fallback.
QString CVantorUpdateTask::getStringFromeCriticality(eCriticality criticality) const
{
    return spell(kCriticalities, criticality, "unknown");
}
