#include "CCommandExecutor.h"

#include "CGlobal.h"
#include "CLogger.h"

#include <stdexcept>

namespace {
const char* const kSource = "src/commandexecutor";
}

void CCommandExecutor::setParameterList(HIntentList /*parameters*/) {}

void CCommandExecutor::printUserMessage(const QString& message, bool simplify, bool newline, MsgType type,
                                        int severity)
{
    if (message.isEmpty())
        return;
    const QString text = simplify ? message.simplified() : message;
    if (!m_autoMode && !m_quiet)
        CGlobal::printOnConsole(text, newline);
    switch (type) {
    case Information: CLogger::postGlobal(CLogger::INFO, kSource, __LINE__, text, severity); break;
    case Error: CLogger::postGlobal(CLogger::ERROR, kSource, __LINE__, text, 0); break;
    case Warning: CLogger::postGlobal(CLogger::WARN, kSource, __LINE__, text, 0); break;
    }
}

bool CCommandExecutor::isCommandAllowed()
{
    throw std::runtime_error("isCommandAllowed() is not implemented");
}
