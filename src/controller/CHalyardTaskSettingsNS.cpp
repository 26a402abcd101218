/*
 * Validates the manager's task list in two levels: isValid fetches the list and passes each entry
 * to entryIsValid, which descends from Properties to the baseline settings and then to the task's
 * state. A single `ok` flag is rewritten by every read, so it has to be tested before the next
 * read. The document is only read, and the outcome is one boolean for the whole list.
 */
#include "CHalyardTaskSettingsNS.h"

#include "CLogger.h"
#include "DocumentCheck.h"
#include "LoggableText.h"

namespace {

const QStringList kTaskStates = {"Pending", "Running", "Failed", "Activated", "Idle"};   // exact case

// One entry of the list; false at its first fault.
bool entryIsValid(const CHIntent& entry)
{
    bool ok = false;
    const HSharedPtr properties = entry.gh(QStringLiteral("Properties"), ok);
    if (!ok) {
        KAVO_LOG(CLogger::WARN, "Unable to read Properties from zorbserversettings/tasksettings namespace");
        return false;
    }
    const HSharedPtr baseline = properties->gh(QStringLiteral("BaselineSettings"), ok);
    if (!ok) {
        KAVO_LOG(CLogger::WARN, "Unable to read BaselineSettings from zorbserversettings/tasksettings namespace");
        return false;
    }
    const QString type = baseline->gs(QStringLiteral("Type"), ok);
    if (!ok)
        return false;
    // Only these two types must name a program and an order; an entry of another type goes
    // straight on to its task results. Letter case is ignored here, so "BIOS" counts as "bios",
    // unlike the exact match of the task state below.
    if (type.compare(QLatin1String("bios"), Qt::CaseInsensitive) == 0
        || type.compare(QLatin1String("storage"), Qt::CaseInsensitive) == 0) {
        const QString program = baseline->gs(QStringLiteral("ProgramName"), ok);
        if (!ok || program.isEmpty()) {
            KAVO_LOG(CLogger::ERROR, QStringLiteral("Error in ProgramName value %1 read from "
                                                    "zorbserversettings/tasksettings namespace is invalid")
                                         .arg(LoggableText::of(program)));
            return false;
        }
        // The number itself is not judged: zero or a negative order passes as long as it was read.
        const int order = baseline->gi(QStringLiteral("Order"), ok);
        if (!ok) {
            KAVO_LOG(CLogger::ERROR, QStringLiteral("Error in Order value %1 read from "
                                                    "zorbserversettings/tasksettings namespace is invalid")
                                         .arg(order));
            return false;
        }
    }
    const HSharedPtr results = properties->gh(QStringLiteral("TaskResults"), ok);
    if (!ok) {
        KAVO_LOG(CLogger::WARN, "Unable to read TaskResults from zorbserversettings/tasksettings namespace");
        return false;
    }
    const QString state = results->gs(QStringLiteral("TaskState"), ok);
    if (!ok) {
        KAVO_LOG(CLogger::WARN, "Unable to read TaskSate from zorbserversettings/tasksettings namespace");
        return false;
    }
    if (!kTaskStates.contains(state, Qt::CaseSensitive)) {
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral("TaskSate value %1 read from zorbserversettings/tasksettings namespace is invalid")
                     .arg(LoggableText::of(state)));
        return false;
    }
    return true;
}

} // namespace

bool CHalyardTaskSettingsNS::isValid() const
{
    bool ok = false;
    const HIntentList tasks = DocumentCheck::childList(*this, QStringLiteral("TaskSettings"), ok);
    if (!ok) {
        KAVO_LOG(CLogger::WARN, "Unable to read TaskSettings from zorbserversettings/tasksettings namespace");
        return false;
    }
    bool valid = true;
    // The call stands to the left of &&, so a `valid` that is already false cannot skip it.
    // Written the other way round, the entries after the first bad one would go unchecked and
    // their faults unlogged.
    for (const HSharedPtr& entry : tasks)
        valid = entryIsValid(*entry) && valid;
    return valid;
}
