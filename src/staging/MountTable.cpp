#include "MountTable.h"

#include <QRegularExpression>

namespace MountTable {

namespace {

// The third field at single blanks; false when there is none.
bool thirdField(const QString& line, QString& field)
{
    const QStringList fields = line.split(QLatin1Char(' '));
    if (fields.size() < 3)
        return false;
    field = fields.at(2);
    return true;
}

} // namespace

QStringList mountPoints(const QByteArray& output)
{
    static const QRegularExpression lineEnd(QStringLiteral("[\r\n]"));
    QStringList points;
    for (const QString& line : QString::fromUtf8(output).split(lineEnd, Qt::SkipEmptyParts)) {
        QString point;
        if (thirdField(line, point) && !point.isEmpty())
            points.append(point);
    }
    return points;
}

QString usbMountPoints(const QByteArray& output)
{
    QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'));
    // The last line end ends a line; it does not start one.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QString listing;
    for (const QString& line : lines) {
        if (!line.contains(QLatin1String("usb")))
            continue;
        QString field;
        if (!line.contains(QLatin1Char(' ')))
            field = line;
        else
            thirdField(line, field);
        listing += field + QLatin1Char(' ');
    }
    return listing;
}

} // namespace MountTable
