// The move of the staging folder. Root runs what it stages there and the
// folder is emptied before each refill, so the new folder must pass the
// staging-folder rule (CGlobal::checkStagingDirectory) before it is made or
// made private, even when it is the folder already set; neither folder may
// hold the other, the staged files are copied only out of a folder the rule
// accepts, and the previous one is removed only when the rule accepts it,
// through the descriptor opened when it was judged. A refusal prints the
// rule's reason.
#include "CSetCommandExecutor.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CToviInterface.h"
#include "GlobalConstants.h"
#include "StagingFolder.h"

#include <QDir>
#include <QFileInfo>

namespace {

// One folder is the other or lies inside it (names compared as cleaned,
// letter case counting, and as the file system resolves them); `why` then
// says so.
bool nested(const QString& one, const QString& other, QString& why)
{
    const auto inside = [](const QString& a, const QString& b) {
        return !a.isEmpty() && !b.isEmpty() && (a == b || a.startsWith(b == "/" ? b : b + "/"));
    };
    const QString a = QDir::cleanPath(one), b = QDir::cleanPath(other);
    const QString ra = QFileInfo(a).canonicalFilePath(), rb = QFileInfo(b).canonicalFilePath();
    if (!(inside(a, b) || inside(b, a) || inside(ra, rb) || inside(rb, ra)))
        return false;
    why = QString("The staging directory %1 and the previous one %2 hold one another").arg(one, other);
    return true;
}

bool isEmptyFolder(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty();
}

QString notAllowed(const QString& directory)
{
    return QString("Failed to set StagingDirectory: Target directory %1 is not allowed\n").arg(directory);
}

// What can refuse the move, judged before anything is made or made private:
// the rule for the new folder, the nesting, the emptiness (unless files may
// be there) and, when the staged files go along, the rule for the old
// folder. A refusal is logged and added to `buffer` with its reason.
bool moveRefused(const QString& previous, const QString& directory, bool mayHoldFiles, bool staged, QString& buffer)
{
    QString why;
    if (!CGlobal::checkStagingDirectory(directory, why) || nested(directory, previous, why)) {
        buffer += notAllowed(directory) + why + "\n";
    } else if (!mayHoldFiles && QFileInfo::exists(directory) && !isEmptyFolder(directory)) {
        buffer += "Failed to set StagingDirectory: Target directory is not empty\n";
    } else if (staged && !CGlobal::checkStagingDirectory(previous, why)) {
        buffer += "Failed to set StagingDirectory: Copy operation Failed\n" + why + "\n";
    } else {
        return false;
    }
    if (!why.isEmpty())
        KAVO_LOG(CLogger::ERROR, why);
    return true;
}

} // namespace

bool CSetCommandExecutor::setStagingDirectory(const QString& previous, const QString& directory, CHIntent& tool,
                                              QString& buffer, bool& moved)
{
    if (directory == previous) {
        QString why;
        if (!CGlobal::checkStagingDirectory(directory, why)) {
            KAVO_LOG(CLogger::ERROR, why);
            buffer += notAllowed(directory) + why + "\n";
            return false;
        }
        printUserMessage(QString("Set StagingDirectory: %1\n").arg(directory), false, true, Information, 0);
        return true;
    }
    const QString state = toviInterface().getString(ZORBTOOLS_SETTINGS_NS, "RequestStatus");
    if (directory.startsWith('\\')) {
        buffer += "Failed to set StagingDirectory: Target directory cannot be a UNC path\n";
        return false;
    }
    const bool staged = state.compare("Staged", Qt::CaseInsensitive) == 0
        || state.compare("Scheduled", Qt::CaseInsensitive) == 0
        || state.compare("InstalledPendingReboot", Qt::CaseInsensitive) == 0;
    if (moveRefused(previous, directory, m_import || m_selfUpdate, staged, buffer))
        return false;
    const bool existed = QFileInfo::exists(directory);
    QString why;
    StagingFolder target;
    if (!target.take(directory, StagingFolder::MakeMissing, why)) {
        KAVO_LOG(CLogger::ERROR, why);
        buffer += (existed ? notAllowed(directory)
                           : QStringLiteral("Failed to set StagingDirectory: Target directory could not be created\n"))
                  + why + "\n";
        return false;
    }
    // A folder made here goes again when the move fails.
    const auto undo = [&]() {
        if (!existed)
            target.remove();
        return false;
    };
    if (staged) {
        // By path: both folders passed the rule, which leaves nobody but
        // root and this user able to change the way to either.
        if (!CGlobal::copyFolder(previous, directory, {}, true, false, false, {}, 0)) {
            buffer += "Failed to set StagingDirectory: Copy operation Failed\n";
            return undo();
        }
        buffer += QString("Staged components moved to %1\n").arg(directory);
    }
    if (!tool.amm("StagingDirectory", directory)) {
        buffer += "Failed to set StagingDirectory\n";
        return undo();
    }
    buffer += QString("Set StagingDirectory: %1\n").arg(directory);
    moved = true;
    return true;
}

void CSetCommandExecutor::removePreviousStagingDirectory(const QString& previous)
{
    if (!QFileInfo::exists(previous) && !QFileInfo(previous).isSymLink())
        return;
    QString why;
    StagingFolder folder;
    if (folder.take(previous, StagingFolder::ExistingOnly, why) && folder.remove()) {
        printUserMessage(QString("Previous staging directory %1 deleted").arg(previous), true, true, Information, 0);
        return;
    }
    printUserMessage(QString("Failed to remove previous staging directory %1").arg(previous), true, true, Error, 0);
    if (!why.isEmpty())
        printUserMessage(why, true, true, Error, 0);
}
