/*
 * Runs rpm as a child process and builds the arguments and log texts for it. Arguments travel as a
 * list, so a blank in a file name does not split it; the joined text serves the logs only. run()
 * reports whether rpm ran to its end, while installedNamesHolding() also judges the exit code.
 */
#include "PackageTool.h"

#include "CGlobal.h"
#include "ComponentToolOutput.h"
#include "GlobalConstants.h"

namespace {

// How long rpm may take over one query, import or package check.
const int kRpmTimeoutMs = 300000;

} // namespace

namespace PackageTool {

QString commandText(const QStringList& arguments)
{
    return (QStringList{RPM_COMMAND} + arguments).join(QLatin1Char(' '));
}

bool run(const QStringList& arguments, CLogger::LogType severity, QByteArray& output, int& exitCode)
{
    const QString text = commandText(arguments);
    KAVO_LOG(severity, QStringLiteral("command : [%1]").arg(text));
    switch (CGlobal::runChildProcess(QString(), RPM_COMMAND, arguments, output, exitCode, kRpmTimeoutMs)) {
    case CGlobal::ChildNotStarted:
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Process start failed with command : %1").arg(text));
        return false;
    case CGlobal::ChildTimedOut:
        KAVO_LOG(CLogger::ERROR, QStringLiteral("RPM query [%1] timed out").arg(text));
        return false;
    case CGlobal::ChildEnded:
        break;
    }
    return true;
}

bool installedNamesHolding(const QString& text, QString& names)
{
    QByteArray output, error;
    int exitCode = -1;
    const bool ran = CGlobal::runProcess(QString(), RPM_COMMAND, {QStringLiteral("-qa")}, output, error, exitCode,
                                         kRpmTimeoutMs);
    // The filtering is done here, with no grep process. A failed run empties names even when rpm
    // printed something, so the caller's old text does not survive.
    names = ran && exitCode == 0 ? ComponentToolOutput::linesHolding(output, text) : QString();
    return !names.isEmpty();
}

QString installedQueryText(const QString& text)
{
    return QStringLiteral("%1 %2 %3").arg(RPM_COMMAND, QA_GREP, text);
}

QString fileArgument(const QString& name)
{
    // "./-x" names the same file as "-x" but no longer starts with a dash.
    return name.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + name : name;
}

QStringList describeArguments(const QString& package)
{
    return {QPI, QStringLiteral("--noglob"), fileArgument(package)};
}

} // namespace PackageTool
