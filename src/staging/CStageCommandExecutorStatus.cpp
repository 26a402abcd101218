// The stage's status writer: every "StageFailed", "Staged" and "Activated"
// of the stage road and of its copies.
#include "CStageCommandExecutor.h"

namespace {

const char* const kScheduleRetryOption = "StageImmediatelyAndRetryAtDeployTime";

bool sameWord(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

} // namespace

int CStageCommandExecutor::updateRequestStatus(QString status, QString message, RetCode code,
                                               bool reportFailedDependencies, RetCode additionalCode,
                                               QStringList additionalArgs, QString engineMessageId)
{
    // The codes and their argument lists stand side by side, one list per
    // code (an empty one where a code has none), so that no code is shown
    // with another's arguments.
    QList<RetCode> codes;
    QList<QStringList> arguments;
    // A failure stays a failure for its failed dependencies when a waiting
    // schedule writes it as "Scheduled".
    const bool failed = sameWord(status, "StageFailed");
    if (toviInterface.isScheduleRequest() && status != QLatin1String("Activated")
        && sameWord(toviInterface.getScheduleStatus(), "Waiting")) {
        if (failed && sameWord(toviInterface.getScheduleOption(), kScheduleRetryOption)) {
            codes.append(RC_RETRY_STAGE_AT_SCHEDULE_TIME);
            arguments.append(QStringList());
        }
        status = QStringLiteral("Scheduled");
    }
    if (failedDependencies && failed) {
        QStringList names;
        for (const QSharedPointer<CHIntent>& component : failedDependencyComponents) {
            bool ok = false;
            const QString name = component ? component->gs(QStringLiteral("ComponentFileName"), ok) : QString();
            if (ok)
                names.append(name);
        }
        codes.append(RC_FAILED_DEPENDENCY_COMPONENT);
        arguments.append(QStringList{names.join(QLatin1Char(','))});
    }
    if (additionalCode != RC_NO_ADDITIONAL_CODE) {
        codes.append(additionalCode);
        arguments.append(additionalArgs);
    }
    const int written = setStatusAndMessageID(status, code, codes, reportFailedDependencies, QStringList(),
                                              arguments, engineMessageId);
    if (written != RC_OK)
        return written;
    inform(message);
    return code;
}
