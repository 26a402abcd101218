#include "ReportTree.h"

#include <QDir>

QString ReportTree::newestFile(const QString& folder, const QString& pattern)
{
    const QStringList names = QDir(folder).entryList({pattern}, QDir::Files, QDir::Time);
    return names.isEmpty() ? QString() : names.first();
}
