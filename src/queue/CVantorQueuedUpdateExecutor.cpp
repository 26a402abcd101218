// The queued-update executor: construction, the admission check, the small
// predicates and the write-back body.
#include "CVantorQueuedUpdateExecutor.h"

#include "CGlobal.h"
#include "CInstall.h"
#include "CLogger.h"
#include "CSecurityUtility.h"
#include "CToviInterface.h"
#include "CVantorUpdateTask.h"
#include "GlobalConstants.h"

#include <array>

namespace {

// The position is the enum value: one lookup below casts the index to the enum and the other
// indexes with it. Both orders must change together.
const std::array<const char*, 5> kCommands = {"ApplyUpdate", "ResetServer", "ResetBmc", "HardPowerCycle", "Wait"};

bool isOneOf(const QString& value, std::initializer_list<const char*> words)
{
    for (const char* word : words)
        if (value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A missing record gives an empty list, so both applier checks answer false for it.
QStringList appliers(const QSharedPointer<CHIntent>& record)
{
    bool ok = false;
    return record ? record->gsl(QStringLiteral("updatableby"), ok) : QStringList();
}

} // namespace

// The update task gets the adapter's address, so the adapter must outlive this object. One
// write-back body is created here and reused from item to item.
CVantorQueuedUpdateExecutor::CVantorQueuedUpdateExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface,
                                                         CToviAdapter& toviAdapter,
                                                         QSharedPointer<CCommandExecutor> clearStagingExecutor,
                                                         QSharedPointer<CCommandExecutor> rebootExecutor,
                                                         QSharedPointer<CSecurityUtility> securityUtility,
                                                         bool rebootWhenRequired, bool offlineEnvironment,
                                                         QString returnCodeText)
    : CCommandExecutor(autoMode, quiet, toviInterface),
      toviAdapter(toviAdapter),
      clearStagingExecutor(clearStagingExecutor),
      rebootExecutor(rebootExecutor),
      updateTask(new CVantorUpdateTask(&toviAdapter)),
      rebootWhenRequired(rebootWhenRequired),
      offlineEnvironment(offlineEnvironment),
      returnCodeText(returnCodeText),
      installer(new CInstall),
      writeBackBody(new CHIntent(QString())),
      securityUtility(securityUtility)
{
}

// Only these two are owned through plain pointers; the executors, the security utility and the
// body are shared and release themselves.
CVantorQueuedUpdateExecutor::~CVantorQueuedUpdateExecutor()
{
    delete updateTask;
    delete installer;
}

bool CVantorQueuedUpdateExecutor::isCommandAllowed()
{
    CToviInterface& tovi = toviInterface();
    // Exact case: any other text, the empty one included, counts as online.
    const bool offlineMode =
        tovi.getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("OperationMode")) == QLatin1String("Offline");
    if (offlineEnvironment && !offlineMode) {
        printUserMessage(QStringLiteral("Deploy Command, Mode is recognised as Online but Environment is Offline. "
                                        "Command will not proceed"),
                         true, true, Error, 0);
        return false;
    }
    if (!offlineEnvironment && offlineMode) {
        printUserMessage(QStringLiteral("Deploy Command, Mode is recognised as Offline, but the Environment is "
                                        "Online. Command will not proceed"),
                         true, true, Error, 0);
        return false;
    }
    // Comes before the look at the request, so a running instance stops even an administrator's
    // deployment.
    if (CGlobal::checkForRunningZorbMirelInstance()) {
        printUserMessage(QStringLiteral("An instance of MIREL is already running. Deployment not allowed"), true, true,
                         Information, 0);
        return false;
    }
    const QString requestor = tovi.getString(ZORBTOOLS_NS, QStringLiteral("OperationRequestor"));
    const QString status = tovi.getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("RequestStatus"));
    // Either side is enough: an administrator passes with any status, and anyone else needs one of
    // the four listed.
    if (isOneOf(requestor, {"OS Administrator"})
        || isOneOf(status, {"Staged", "Installing", "InstalledPendingReboot", "Scheduled"}))
        return true;
    printUserMessage(QStringLiteral("Operation Requestor is %1 and Request state is %2, not starting deployment until "
                                    "staged or installing or scheduled state is reached")
                         .arg(requestor, status),
                     true, true, Information, 0);
    return false;
}

// Case is ignored, so "applyupdate" gives the first value; a word outside the table gives Other.
CVantorQueuedUpdateExecutor::command CVantorQueuedUpdateExecutor::getCommandEnumFromString(const QString& text)
{
    for (size_t i = 0; i < kCommands.size(); ++i)
        if (text.compare(QLatin1String(kCommands[i]), Qt::CaseInsensitive) == 0)
            return command(i);
    return Other;
}

QString CVantorQueuedUpdateExecutor::getCommandStringFromEnum(command value)
{
    // The range test keeps Other and stray values away from the table. Other becomes "unknown",
    // which is not in the table and so reads back as Other; a stray value gives a null text.
    if (value >= 0 && size_t(value) < kCommands.size())
        return QLatin1String(kCommands[size_t(value)]);
    return value == Other ? QStringLiteral("unknown") : QString();
}

// The item plays no part: the flag is one stored value for the whole program.
bool CVantorQueuedUpdateExecutor::isSelfUpdateSet(QSharedPointer<CHIntent>)
{
    return toviInterface().getBool(ZORBTOOLS_NS, QStringLiteral("IsSelfUpdate"));
}

// One match is enough, whoever else is listed: "Uefi" with "RuntimeAgent" is true here and false
// in updatableByUefiOnly().
bool CVantorQueuedUpdateExecutor::updatableByAgent(QSharedPointer<CHIntent> record)
{
    for (const QString& applier : appliers(record))
        if (isOneOf(applier, {"RuntimeAgent", "MIREL/KAVO"}))
            return true;
    return false;
}

bool CVantorQueuedUpdateExecutor::updatableByUefiOnly(QSharedPointer<CHIntent> record)
{
    const QStringList list = appliers(record);
    // The size is tested first because first() needs a list that is not empty.
    return list.size() == 1 && isOneOf(list.first(), {"Uefi"});
}

void CVantorQueuedUpdateExecutor::setResult(const QString& messageId)
{
    QSharedPointer<CHIntent> result(new CHIntent(QStringLiteral("Result")));
    result->amm(QStringLiteral("MessageId"), messageId);
    writeBackBody->amm(QStringLiteral("Result"), result, false);
}

// Null and empty differ: a null log or message ID leaves its member untouched, an empty one is
// written. Unless fresh is set, whatever the body already holds stays.
void CVantorQueuedUpdateExecutor::setBody(const QString& state, const QString& resultLog, const QString& messageId,
                                          bool fresh)
{
    if (fresh)
        writeBackBody->clearHIntent();
    writeBackBody->amm(QStringLiteral("State"), state);
    if (!resultLog.isNull())
        writeBackBody->amm(QStringLiteral("ResultLog"), resultLog);
    if (!messageId.isNull())
        setResult(messageId);
}

// Passes a null log, so "ResultLog" is not touched, and marks the whole run as failed. Sending the
// body is left to writeBack().
void CVantorQueuedUpdateExecutor::failItem(const QString& messageId)
{
    setBody(CVantorUpdateTask::getStringFromTaskState(CVantorUpdateTask::Exception), QString(), messageId, false);
    cumulativeFailure = true;
}

// Goes to the settings, apart from the "MessageId" that setResult() puts into an item's body.
void CVantorQueuedUpdateExecutor::setMessageId(RetCode code)
{
    toviInterface().setString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("MessageID"), convertRetCodeToMessageID(code));
}

bool CVantorQueuedUpdateExecutor::writeBack(const QString& uri)
{
    const int code = updateTask->updateUpdateTaskQUeueItem(uri, writeBackBody);
    if (code == RC_OK)
        return true;
    KAVO_LOG(CLogger::ERROR, QStringLiteral("Updating task queue item failed with return code %1").arg(code));
    // Set here and not cleared by a later success, so one failed write stays visible for the pass.
    pass.writeBackFailed = true;
    return false;
}
