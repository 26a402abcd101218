/*
 * Reads the whole help file, found from the program's own folder so that the working directory
 * does not matter, and prints it in one message; a failed read is told to the user and returned as
 * RC_FAILURE.
 */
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
        return RC_OK;
    const QString path = QCoreApplication::applicationDirPath() + "/" + HELP_FILE_NAME;
    QString text;
    if (!CGlobal::readFromFile(text, path)) {
        printUserMessage(QString("Failed to read the %1 content").arg(HELP_FILE_NAME), false, true,
                         Information, 0);
        return RC_FAILURE;
    }
    printUserMessage(text, false, true, kConsoleOnly, 0);
    return RC_OK;
}
