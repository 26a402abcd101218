#pragma once
// What a program run in a sandbox logged: its log files (by default a
// probe's, /var/tmp/kavo/probe_*.log) in the sandbox's state folder.
#include <QDir>
#include <QFile>
#include <QString>

namespace kavotest {

inline QString probeLog(const QString& stateDir, const QString& files = QStringLiteral("probe_*.log"))
{
    QString log;
    const QDir logs(QDir(stateDir).filePath(QStringLiteral("var-tmp/kavo")));
    for (const QString& name : logs.entryList({files}, QDir::Files)) {
        QFile file(logs.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            log += QString::fromUtf8(file.readAll());
    }
    return log;
}

} // namespace kavotest
