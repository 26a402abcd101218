/*
 * Holds one process-wide set of options that starts as kavo's on first use and is replaced as a
 * whole.
 */
#include "LoggerOptions.h"

#include "KavoVersion.h"

namespace {

LoggerOptions& inForce()
{
    static LoggerOptions options = LoggerOptions::kavo();
    return options;
}

} // namespace

LoggerOptions LoggerOptions::kavo()
{
    LoggerOptions o;
    o.versionLine = QStringLiteral("KAVO Version: ") + KavoVersion::buildVersion();
    return o;
}

LoggerOptions LoggerOptions::dropTool()
{
    LoggerOptions o;
    o.messageWidth = 250;
    o.emptyLineAfterEntry = false;
    // The tool ships with the deployment engine and names the engine's version.
    o.versionLine = QStringLiteral("Mirel Version: 8.4.0.\"10\".33290.x64");
    o.activeHealthCopy = false;
    o.workerThreadForMode0 = true;
    return o;
}

const LoggerOptions& LoggerOptions::current()
{
    return inForce();
}

void LoggerOptions::set(const LoggerOptions& options)
{
    // Assigns into the same object that current() refers to, so a reference taken earlier shows
    // the new values too.
    inForce() = options;
}
