#pragma once
// What a probe program run in a sandbox logged: its log files
// (/var/tmp/kavo/probe_*.log) in the sandbox's state folder.
#include <QDir>
#include <QFile>
#include <QString>

namespace kavotest {

inline QString probeLog(const QString& stateDir)
{
    QString log;
    const QDir logs(QDir(stateDir).filePath(QStringLiteral("var-tmp/kavo")));
    for (const QString& name : logs.entryList({QStringLiteral("probe_*.log")}, QDir::Files)) {
        QFile file(logs.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            log += QString::fromUtf8(file.readAll());
    }
    return log;
}

} // namespace kavotest
