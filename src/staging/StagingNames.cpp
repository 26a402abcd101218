/*
 * Judges a name by its text first and then, when the entry exists, by where its links lead; the
 * caller gets the absolute path or an empty string.
 */
#include "StagingNames.h"

#include "CLogger.h"

#include <QDir>
#include <QFileInfo>

namespace StagingNames {

bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

bool accepted(const QString& name)
{
    if (isPlainName(name))
        return true;
    KAVO_LOG(CLogger::WARN, QStringLiteral("Skipping %1: not a plain file name").arg(name));
    return false;
}

QString pathInside(const QString& folder, const QString& name)
{
    if (!accepted(name))
        return QString();
    const QString path = QDir(folder).absoluteFilePath(name);
    const QFileInfo entry(path);
    // exists() follows links and is false for a dangling one, so isSymLink sends such a link on to
    // the check below, where it resolves to nothing and is refused.
    if (!entry.exists() && !entry.isSymLink())
        return path;
    QString root = QFileInfo(folder).canonicalFilePath();
    // Without the closing slash a sibling would pass: "/a/stage2/x" starts with "/a/stage".
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    const QString resolved = entry.canonicalFilePath();
    if (resolved.isEmpty() || !resolved.startsWith(root)) {
        KAVO_LOG(CLogger::WARN, QStringLiteral("Skipping %1: it leads out of %2").arg(name, folder));
        return QString();
    }
    return path;
}

} // namespace StagingNames
