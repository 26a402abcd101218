#pragma once
// How the queued road runs host programs (esxcli, the components' firmware
// programs, the reboot and the maintenance-mode query): started directly
// with an argument list, never through a shell, so no text from the
// controller is ever read as shell syntax; standard output and standard
// error together, as the host shell's redirection would give them, into the
// caller's log file. Log files are made new each time and never written
// through a symbolic link.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace HostCommand {

// The command as one line for the log: an argument holding anything but
// [A-Za-z0-9_./:=,+@%-] shows in single quotes.
QString text(const QString& program, const QStringList& arguments);

// Runs the program in `workingDir` and waits for its end, however long it
// takes; logs "The operation return code is : (%1)". `output` gets both
// streams (trimmed) and, unless `logFile` is empty, so does that file. False
// when the program could not be started (logged; `exitCode` untouched).
bool run(const QString& workingDir, const QString& program, const QStringList& arguments,
         const QString& logFile, QByteArray& output, int& exitCode);

// Replaces whatever stands at `path` (a link is removed, never followed) by a
// new file of this user (0600) holding `content`; false when it cannot.
bool writeNewFile(const QString& path, const QByteArray& content);

// Reads a whole regular file, not through a link; false when it cannot.
bool readFile(const QString& path, QByteArray& content);

} // namespace HostCommand
