/*
 * Filters the install set's JSON down to the entries this program may run, and checks file names.
 * Each entry passes a chain of tests, and failing one skips that entry without ending the loop, so
 * the rest keep their relative order.
 */
#include "InstallSet.h"

#include "CHIntent.h"

namespace InstallSet {

QList<InstallSetEntry> selectedEntries(const QString& text)
{
    QList<InstallSetEntry> entries;
    const HSharedPtr document = CHIntent::toHIntentFromJson(text);
    if (!document)
        return entries;
    bool ok = false;
    const HIntentList sequence = document->ghl(QStringLiteral("Sequence"), ok);
    if (!ok)
        return entries;
    for (const HSharedPtr& entry : sequence) {
        if (!entry)
            continue;
        const QStringList updatableBy = entry->gsl(QStringLiteral("UpdatableBy"), ok);
        // The size test comes first, so first() is not called on an empty list. An entry that
        // names a second updater besides this one is skipped.
        if (!ok || updatableBy.size() != 1
            || updatableBy.first().compare(QLatin1String("RuntimeAgent"), Qt::CaseInsensitive) != 0)
            continue;
        const QString command = entry->gs(QStringLiteral("Command"), ok);
        if (!ok || command.compare(QLatin1String("ApplyUpdate"), Qt::CaseInsensitive) != 0)
            continue;
        InstallSetEntry selected;
        bool named = false, parameters = false;
        // Each read has its own flag, so the second cannot hide a failure of the first.
        selected.Filename = entry->gs(QStringLiteral("Filename"), named);
        selected.ExecutionParameters = entry->gs(QStringLiteral("ExecutionParameters"), parameters);
        if (!named || !parameters)
            continue;
        // A bad wait time does not drop the entry: "30" gives 30, while "abc" or a number too
        // large for an int gives 0.
        const QString wait = entry->gs(QStringLiteral("WaitTimeSeconds"), ok);
        const int seconds = ok ? wait.toInt(&ok, 10) : 0;
        selected.WaitTimeSeconds = ok ? seconds : 0;
        entries.append(selected);
    }
    return entries;
}

bool isLiteralBaseName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // A NUL is refused too, because it would end the name early in a system call.
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[')
            || c == QChar(0))
            return false;
    return true;
}

} // namespace InstallSet
