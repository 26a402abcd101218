/*
 * Cuts the version out of the engine's output and judges it by number, part by part.
 */
#include "MirelVersion.h"

#include "GlobalConstants.h"

#include <QStringList>

QString MirelVersion::versionText(const QByteArray& standardOutput)
{
    const int end = standardOutput.indexOf('\0');
    QString text = QString::fromUtf8(end < 0 ? standardOutput : standardOutput.left(end)).trimmed();
    text = text.mid(text.indexOf(ZORBMIREL_DESC, 0, Qt::CaseInsensitive)).trimmed();
    return text.mid(ZORBMIREL_DESC.size()).trimmed();
}

bool MirelVersion::accepted(const QString& versionText, QString& majorMinor)
{
    // The split yields at least one part even for an empty text, so parts[0] exists.
    const QStringList parts = versionText.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    majorMinor = parts.size() >= 2 ? parts[0] + QLatin1Char('.') + parts[1] : QString();
    bool ok = false;
    const int major = parts[0].toInt(&ok);
    if (!ok)
        return false;
    if (major > 7)
        return true;
    // A minor that is no number reads as 0 and is refused; 7.10 passes, as 10 >= 4.
    return major == 7 && parts.size() >= 2 && parts[1].toInt() >= 4;
}
