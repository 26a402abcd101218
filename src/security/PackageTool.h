#pragma once
// How the verifier runs rpm when it must tell a start failure from a
// time-out: as a child process with an argument list, standard error merged
// into the output, at most 30 s to start and 300 s to finish (on the process
// clock). What it runs is logged as "command : [<rpm and its arguments>]".
#include "CLogger.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace PackageTool {

// "rpm" and the arguments joined by blanks: the text of the logs.
QString commandText(const QStringList& arguments);

// Runs rpm in the current directory and logs the command at `severity`.
// False, with the ERROR "Process start failed with command : <text>" or
// "RPM query [<text>] timed out", when it did not start or end in time; then
// no process of the run is left. The exit code is the caller's to judge.
bool run(const QStringList& arguments, CLogger::LogType severity, QByteArray& output, int& exitCode);

// The names of the installed packages ("rpm -qa") that hold the text (case
// counts), joined by blanks: one key's installed name when the text is its
// ID. False when rpm did not run or failed, or no name holds the text.
bool installedNamesHolding(const QString& text, QString& names);
// That query as the logs show it: "rpm -qa | grep <text>".
QString installedQueryText(const QString& text);

// A file name as an argument that no tool reads as an option: "./-x" for
// "-x", any other name unchanged.
QString fileArgument(const QString& name);

// The arguments of "rpm -qpi" for one package file. rpm expands the package
// arguments of a query as patterns (and drops quotes from them): a file
// named "[a]*.rpm" would be described by a.rpm's header. "--noglob" makes
// it read the file of that name only.
QStringList describeArguments(const QString& package);

} // namespace PackageTool
