/*
 * Holds the default answers an executor may override and the one path by which a user message
 * reaches console and log.
 */
#include "CCommandExecutor.h"

#include "CGlobal.h"
#include "CLogger.h"

#include <stdexcept>

void CCommandExecutor::setParameterList(HIntentList /*parameters*/) {}

void CCommandExecutor::printUserMessage(const QString& message, bool simplify, bool newline, MsgType type,
                                        int severity)
{
    if (message.isEmpty())
        return;
    const QString text = simplify ? message.simplified() : message;
    // Auto mode and quiet silence the console only; the log call below still runs, with the same
    // simplified text.
    if (!m_autoMode && !m_quiet)
        CGlobal::printOnConsole(text, newline);
    switch (type) {
    case Information: KAVO_LOG(CLogger::INFO, text, severity); break;
    case Error: KAVO_LOG(CLogger::ERROR, text); break;
    case Warning: KAVO_LOG(CLogger::WARN, text); break;
    }
}

bool CCommandExecutor::isCommandAllowed()
{
    throw std::runtime_error("isCommandAllowed() is not implemented");
}

bool CCommandExecutor::canRunNow()
{
    return true;
}
