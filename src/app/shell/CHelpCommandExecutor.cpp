#include "CHelpCommandExecutor.h"

#include "CGlobal.h"
#include "GlobalConstants.h"

#include <QCoreApplication>

CHelpCommandExecutor::CHelpCommandExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface)
    : CCommandExecutor(autoMode, quiet, toviInterface)
{
}

int CHelpCommandExecutor::execute()
{
    if (!isCommandAllowed())
        return 0;
    const QString path = QCoreApplication::applicationDirPath() + "/" + HELP_FILE_NAME;
    QString text;
    if (!CGlobal::readFromFile(text, path)) {
        printUserMessage(QString("Failed to read the %1 content").arg(HELP_FILE_NAME), false, true,
                         Information, 0);
        return 1;
    }
    printUserMessage(text, false, true, kConsoleOnly, 0);
    return 0;
}
