#pragma once
// ISO images made at test time by Debian's xorriso from a folder tree, with
// Rock Ridge and Joliet names as bundle images carry them.
#include <QProcess>
#include <QString>

namespace kavotest {

// Writes the image of `tree` to `isoPath`; false (with xorriso's complaint
// in `error`) when it could not be made.
inline bool makeIso(const QString& tree, const QString& isoPath, QString* error = nullptr)
{
    QProcess xorriso;
    xorriso.start(QStringLiteral("xorriso"), {QStringLiteral("-as"), QStringLiteral("mkisofs"), QStringLiteral("-R"),
                                              QStringLiteral("-J"), QStringLiteral("-quiet"), QStringLiteral("-o"),
                                              isoPath, tree});
    const bool made = xorriso.waitForFinished(120000) && xorriso.exitStatus() == QProcess::NormalExit
                      && xorriso.exitCode() == 0;
    if (!made && error)
        *error = QString::fromLocal8Bit(xorriso.readAllStandardError());
    return made;
}

} // namespace kavotest
