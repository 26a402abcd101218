// Component packages of the mounted bundle into the staging directory: the
// install set before the engine's dry run, and the applicable components
// after it. The program's own older packages never reach the staging
// directory, so that the program is not rewritten or downgraded. The copies
// go by path: the stage road has the staging directory pass its rule first,
// which leaves nobody but root and this user able to change the way to it.
#include "CStageCommandExecutor.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "GlobalConstants.h"
#include "StagingNames.h"
#include "StagingPackageLists.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Two hours in milliseconds. downloadComponents hands it to copyFolder as the limit and compares
// it with CGlobal::g_timer afterwards to tell a time-out from another copy failure.
const int kStageBudgetMs = 7200000;
// The pause after the copied components are reported.
const int kReportPauseMs = 10000;
// A file-name wildcard for QDir, not a regular expression like the package patterns below. It also
// stands in for the file name in the log when no such file is found.
const char* const kBundleDescription = "bp*.xml";

// The program's own older packages, as the pre-copy and the copy after the
// dry run know them (matched anywhere, case ignored).
const QStringList& olderOwnPackagesBeforeDryRun()
{
    // These are regular expressions without anchors, and an unescaped dot stands for any
    // character. "kavo-2.2.*.linux.x86_64.rpm" matches kavo-2.2.5-1.linux.x86_64.rpm, and also a
    // longer name that ends in it, such as one starting with "zorbkavo-2.2".
    static const QStringList patterns = {
        QStringLiteral("zorbkavo-1.*.linux.x86_64.rpm"), QStringLiteral("kavo-2.0.*.*.linux.x86_64.rpm"),
        QStringLiteral("kavo-2.1.0.*.linux.x86_64.rpm"), QStringLiteral("kavo-2.2.*.linux.x86_64.rpm"),
        QStringLiteral("kavo-2.3.*.linux.x86_64.rpm")};
    return patterns;
}

const QStringList& olderOwnPackagesAfterDryRun()
{
    // Unlike the list above, each pattern is tied to the start of the name, and the ranges differ:
    // zorbkavo-1.9.0-1.linux.x86_64.rpm is caught by the first list but not here, while
    // kavo-2.1.4-1.linux.x86_64.rpm is caught here but not there. A change to one list does not
    // carry over to the other.
    static const QStringList patterns = {
        QStringLiteral("(^zorbkavo)-1.[0-8].*.linux.x86_64.rpm"), QStringLiteral("(^kavo)-[1-2].[0-1].*.linux.x86_64.rpm"),
        QStringLiteral("(^kavo)-2.2.*.linux.x86_64.rpm"), QStringLiteral("(^kavo)-2.3.*.linux.x86_64.rpm")};
    return patterns;
}

bool matches(const QString& pattern, const QString& name)
{
    // hasMatch accepts a match on part of the name, so a pattern that must hold from the first
    // character needs its own "^".
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption).match(name).hasMatch();
}

QStringList listFiles(const QString& folder, const QStringList& filters)
{
    // No filter at all would list every file.
    if (filters.isEmpty())
        return QStringList();
    // Gives bare names, not paths, sorted by name, so that taking the first entry is repeatable. A
    // folder that does not exist gives an empty list.
    return QDir(folder).entryList(filters, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

QString in(const QString& folder, const QString& name)
{
    // Joins text only: a name with ".." still leads out of the folder, which is why
    // copyApplicableComponents puts names through StagingNames::pathInside before it copies them.
    return folder + QLatin1Char('/') + name;
}

QString elapsedText()
{
    return QStringLiteral("Elapsed time = %1").arg(CGlobal::g_timer.elapsed());
}

// A configuration folder copied whole; logs the outcome.
void copyConfigFolder(const QString& engineFolder, const QString& stagingDirectory, const QString& folder,
                      const char* copiedText, const char* failedText)
{
    // The empty filter list and the recursive flag take the whole tree, and the 0 keeps it out of
    // the stage budget. A failure is only a warning: no result goes back to the caller, so the
    // stage goes on without the folder.
    if (CGlobal::copyFolder(in(engineFolder, folder), in(stagingDirectory, folder), QStringList(), true, false, false,
                            QStringList(), 0))
        KAVO_LOG(CLogger::INFO, QString::fromLatin1(copiedText).arg(folder));
    else
        KAVO_LOG(CLogger::WARN, QString::fromLatin1(failedText).arg(folder));
}

QString member(const QSharedPointer<CHIntent>& record, const char* name)
{
    // A null record reads as an empty string. The ok flag is not passed on, so callers have only
    // the text to go by.
    bool ok = false;
    return record ? record->gs(QString::fromLatin1(name), ok) : QString();
}

} // namespace

// Fills nameFilters with what may be copied and returns the files in the engine folder that match
// it. The two can differ: a listed package that is absent from the folder stays in nameFilters but
// not in the result. Only a direct deploy adds to components.
QStringList CStageCommandExecutor::installSetNames(const QString& engineFolder,
                                                   QList<QSharedPointer<CHIntent>>& components,
                                                   const QStringList& selfDiscoveryList, bool directDeploy,
                                                   bool debranded, QStringList& nameFilters)
{
    if (directDeploy) {
        for (const QSharedPointer<CHIntent>& entry :
             toviInterface.getHIntentList(ZORBTOOLS_SETTINGS_NS, QStringLiteral("InstallSet"))) {
            const QString name = member(entry, "InstallComponent");
            // The comparison ignores case, so "A.rpm" followed by "a.rpm" gives one filter and one
            // record.
            if (!StagingNames::accepted(name) || nameFilters.contains(name, Qt::CaseInsensitive))
                continue;
            nameFilters.append(name);
            // The record carries the two properties copyApplicableComponents reads. The empty name
            // makes copyOneComponent choose its messages without a name.
            QSharedPointer<CHIntent> record(new CHIntent);
            record->amm(QStringLiteral("name"), QString());
            record->amm(QStringLiteral("filename"), name);
            components.append(record);
        }
    } else if (!selfDiscoveryList.isEmpty()) {
        nameFilters = selfDiscoveryList;
    } else {
        nameFilters.append(QStringLiteral("*.rpm"));
        if (!debranded) {
            for (const char* name : StagingPackageLists::kDefaultPackages)
                nameFilters.append(QString::fromLatin1(name));
        }
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("dir = :%1").arg(QDir(engineFolder).absolutePath()));
    // A direct deploy with no accepted name leaves the filters empty, so the result is empty too
    // and downloadComponents moves the request to "Activated".
    return listFiles(engineFolder, nameFilters);
}

// Decides the install set, takes the older own packages out, and only then checks space and
// copies. The result is RC_SUCCESS or what updateRequestStatus returned. activated is set to true
// when nothing is left to install and is otherwise left alone, so the caller must start it at
// false.
RetCode CStageCommandExecutor::downloadComponents(QString engineFolder, QString stagingDirectory,
                                                  QList<QSharedPointer<CHIntent>>& components,
                                                  QStringList& selfDiscoveryList, bool directDeploy, bool debranded,
                                                  bool& activated)
{
    QStringList nameFilters;
    QStringList installSet =
        installSetNames(engineFolder, components, selfDiscoveryList, directDeploy, debranded, nameFilters);
    // Added only after the install set is listed: the description is copied along with the
    // packages but does not count as one. Otherwise a bundle holding nothing but its description
    // would never be found empty.
    nameFilters.append(QString::fromLatin1(kBundleDescription));

    QStringList exclusions;
    for (const QString& pattern : olderOwnPackagesBeforeDryRun()) {
        for (const QString& name : installSet) {
            if (matches(pattern, name))
                exclusions.append(name);
        }
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("number of components in exclusion list are :%1").arg(exclusions.size()));
    if (!exclusions.isEmpty()) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("contents of exclusion list are :%1").arg(exclusions.join(QLatin1Char(','))));
        const QStringList excludedFiles = listFiles(engineFolder, exclusions);
        // With an older own package in the bundle, that package is held back from the copy, so the
        // request stops counting as a self-update. A direct deploy keeps its flag.
        if (!directDeploy && !excludedFiles.isEmpty()
            && toviInterface.getBool(ZORBTOOLS_NS, QStringLiteral("IsSelfUpdate")))
            toviInterface.setBool(ZORBTOOLS_NS, QStringLiteral("IsSelfUpdate"), false);
        KAVO_LOG(CLogger::INFO, QStringLiteral("Component count is %1").arg(installSet.size()));
        for (const QString& excluded : excludedFiles) {
            if (installSet.isEmpty())
                break;
            if (installSet.removeAll(excluded) > 0)
                KAVO_LOG(CLogger::INFO, QStringLiteral("Removed component %1 from the install set").arg(excluded));
        }
    }

    // Reached also when the exclusions emptied the set: a bundle whose one package is
    // kavo-2.2.5-1.linux.x86_64.rpm goes from one entry to none and is "Activated" with nothing
    // copied.
    if (installSet.isEmpty()) {
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral("There are no components in the provided Fennic. Thus moving the state to activated"));
        const int written = updateRequestStatus(
            QStringLiteral("Activated"), QStringLiteral("Moving the firmware Install state to activated as the server is up-to-date"),
            RC_SUCCESS, true, RC_NO_ADDITIONAL_CODE, QStringList(), QString());
        // Set even if the status could not be written; the returned code then carries that error
        // instead of RC_SUCCESS.
        activated = true;
        return RetCode(written);
    }

    // Comes before the space check because checkFreeSpaceComp reads the free bytes at this path
    // and passes when it cannot read them.
    if (!QFileInfo::exists(stagingDirectory)) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("swpackages directory not present in staging directory...creating it"));
        // Root runs what lands here: the folder is made as the staging
        // directory rule has it, or refused (the copy below then fails).
        QString error;
        if (CGlobal::prepareStagingDirectory(stagingDirectory, error))
            KAVO_LOG(CLogger::INFO, QStringLiteral("swpackages directory successfully created"));
        else
            KAVO_LOG(CLogger::ERROR, error);
    }

    unsigned long long requiredBytes = 0;
    // Needs twice the size of the remaining install set: packages of 300 and 200 MB ask for 1000
    // MB. Configuration folders, signature files and the description are not counted.
    // requiredBytes is filled only on failure, for the status arguments below.
    if (!checkFreeSpaceComp(engineFolder, installSet, stagingDirectory, requiredBytes)) {
        const int written = updateRequestStatus(
            QStringLiteral("StageFailed"), QStringLiteral("Insufficient available disk space to copy the components; Staging Failed"),
            RC_INSUFFICIENT_DISK_SPACE, false, RC_INSUFFICIENT_DISK_SPACE_DETAIL,
            {stagingDirectory, QString::number(requiredBytes)}, QString());
        KAVO_LOG(CLogger::INFO, elapsedText());
        return RetCode(written);
    }

    // The copy goes by nameFilters, not by the reduced installSet, so the exclusions must be
    // passed again: "*.rpm" alone would bring the older own packages back.
    if (!CGlobal::copyFolder(engineFolder, stagingDirectory, nameFilters, false, false, false, exclusions,
                             kStageBudgetMs)) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Copying failed"));
        // copyFolder tells only success or failure, so the cause is judged by the clock: any
        // failure noticed after the budget has run out is reported as a time-out.
        const bool timedOut = CGlobal::g_timer.elapsed() > kStageBudgetMs;
        const int written =
            timedOut ? updateRequestStatus(QStringLiteral("StageFailed"),
                                           QStringLiteral("Components could not be copied in the alloted time for staging"),
                                           RC_STAGING_TIME_OUT_OCCURRED, false, RC_NO_ADDITIONAL_CODE, QStringList(),
                                           QString())
                     : updateRequestStatus(QStringLiteral("StageFailed"),
                                           QStringLiteral("Components could not be copied to staging directory/swpackages; Staging Failed"),
                                           RC_FILE_COPY_ERROR, false, RC_NO_ADDITIONAL_CODE, QStringList(), QString());
        KAVO_LOG(CLogger::INFO, elapsedText());
        return RetCode(written);
    }

    // The filters of a direct deploy are the listed package names, which do not cover the
    // signature files beside them. A failure here is logged and does not stop the stage.
    if (debranded && directDeploy) {
        if (copyCompsigFiles(engineFolder, stagingDirectory, installSet))
            KAVO_LOG(CLogger::INFO, QStringLiteral("copied the compsig files"));
        else
            KAVO_LOG(CLogger::ERROR, QStringLiteral("compsig files copying failed"));
    }
    // The copy above is not recursive, so these folders are taken one by one. They are chosen by
    // name alone, whether or not their package is in the install set.
    for (const QString& folder :
         QDir(engineFolder).entryList({QStringLiteral("*_conf")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        copyConfigFolder(engineFolder, stagingDirectory, folder, "Copied config directory %1",
                         "Unable to copy config directory %1");
    KAVO_LOG(CLogger::INFO, elapsedText());
    return RC_SUCCESS;
}

// Counts every component given, including those copyApplicableComponents later skips, so it may
// ask for more room than the copy uses. The byte count is dropped; the caller learns only yes or
// no.
bool CStageCommandExecutor::checkFreeSpaceZorbmirelComp(QString engineFolder,
                                                        QList<QSharedPointer<CHIntent>> components,
                                                        QString stagingDirectory)
{
    QStringList names;
    for (const QSharedPointer<CHIntent>& component : components)
        names.append(member(component, "filename"));
    unsigned long long requiredBytes = 0;
    return checkFreeSpaceComp(engineFolder, names, stagingDirectory, requiredBytes);
}

// Only the package itself decides the result. Its signature files and configuration folder are
// extras whose failure is logged while the method still returns true.
bool CStageCommandExecutor::copyOneComponent(const QString& fileName, const QString& name,
                                             const QString& engineFolder, const QString& stagingDirectory)
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("\tCopying %1 from %2 to %3 ").arg(fileName, engineFolder, stagingDirectory));
    if (!CGlobal::copyFile(in(engineFolder, fileName), in(stagingDirectory, fileName), false)) {
        if (name.isEmpty()) {
            complain(QStringLiteral("Staging failed %1\n").arg(fileName));
            KAVO_LOG(CLogger::ERROR, QStringLiteral("Staging failed %1\n").arg(fileName));
        } else {
            complain(QStringLiteral("Staging failed %1 : %2").arg(fileName, name));
        }
        return false;
    }
    inform(name.isEmpty() ? QStringLiteral("Staging %1").arg(fileName) : QStringLiteral("Staging %1 : %2").arg(fileName, name));
    if (copyCompsigFiles(engineFolder, stagingDirectory, {fileName}))
        KAVO_LOG(CLogger::INFO, QStringLiteral("Compsig file is copied successfully"));
    else
        KAVO_LOG(CLogger::WARN, QStringLiteral("Copy of compsig file failed"));
    // "p1.rpm" and "P1.RPM" lead to "p1_conf" and "P1_conf". The name is copied first because
    // remove changes the string it is called on.
    const QString configFolder = QString(fileName).remove(QStringLiteral(".rpm"), Qt::CaseInsensitive) + QStringLiteral("_conf");
    if (QFileInfo(in(engineFolder, configFolder)).isDir())
        copyConfigFolder(engineFolder, stagingDirectory, configFolder, "Copied config directory %1\n",
                         "Unable to copy config directory %1\n");
    return true;
}

int CStageCommandExecutor::copyApplicableComponents(QList<QSharedPointer<CHIntent>> components,
                                                    QString stagingDirectory, QString engineFolder,
                                                    QString selfUpdateFileName)
{
    // Returns before anything is copied and without writing a request status, unlike the space
    // check in downloadComponents.
    if (!checkFreeSpaceZorbmirelComp(engineFolder, components, stagingDirectory))
        return RC_FAILURE;
    QStringList otherSystemPackages;
    for (const char* name : StagingPackageLists::kOtherSystemPackages)
        otherSystemPackages.append(QString::fromLatin1(name));

    QStringList copied;
    bool allCopied = true;
    for (const QSharedPointer<CHIntent>& component : components) {
        const QString fileName = member(component, "filename");
        bool older = false;
        for (const QString& pattern : olderOwnPackagesAfterDryRun())
            older = older || matches(pattern, fileName);
        // A skipped package is not a failure: allCopied stays true, and the name is merely absent
        // from the reported list.
        if (older || otherSystemPackages.contains(fileName, Qt::CaseInsensitive)) {
            KAVO_LOG(CLogger::INFO, QStringLiteral("\tSkipping KAVO component[%1] to block rewrite/downgrade ").arg(fileName));
            continue;
        }
        if (fileName.trimmed().compare(selfUpdateFileName.trimmed(), Qt::CaseInsensitive) == 0) {
            // The package name tells no version here, so the program's own
            // package is copied like any other.
            QString name;
            QString version;
            const QString path = in(engineFolder, fileName);
            // Skipped only if the package can be read, its version is the same, and no rewrite was
            // requested. A package whose name and version cannot be read goes on to the copy.
            if (getCompNameAndVersion(path, name, version) && CGlobal::isKavoSameVersion(version)
                && !CGlobal::isKavoRewriteRequested(path)) {
                KAVO_LOG(CLogger::INFO,
                         QStringLiteral("\tSkipping KAVO component[%1] to block rewrite to lower build number").arg(fileName));
                continue;
            }
        }
        // A name that leads out of either folder is skipped (logged).
        if (StagingNames::pathInside(engineFolder, fileName).isEmpty()
            || StagingNames::pathInside(stagingDirectory, fileName).isEmpty())
            continue;
        if (!copyOneComponent(fileName, member(component, "name"), engineFolder, stagingDirectory)) {
            // A package left out fails the copy: "Staged" must never be
            // written with packages missing.
            copied.clear();
            allCopied = false;
            break;
        }
        copied.append(fileName);
    }
    // After a failure the list is empty, although packages copied before it are still in the
    // staging directory. The report and the pause happen in either case.
    setGranularMessage(RC_STAGE_COMPONENT, copied.join(QLatin1Char(',')), false);
    CGlobal::sleep(kReportPauseMs);

    const QStringList descriptions = listFiles(engineFolder, {QString::fromLatin1(kBundleDescription)});
    // With several descriptions the first by name wins: bp10.xml comes before bp2.xml, as names
    // are compared as text.
    const QString description = descriptions.isEmpty() ? QString::fromLatin1(kBundleDescription) : descriptions.first();
    // The empty test comes first, so the bare wildcard is never passed to copyFile as a file name.
    // A missing description fails the whole copy even if every package arrived.
    if (descriptions.isEmpty()
        || !CGlobal::copyFile(in(engineFolder, description), in(stagingDirectory, description), true)) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Could not copy the %1 file from swpackages to staging directory").arg(description));
        return RC_FILE_COPY_ERROR;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("Successfully copied %1 file from swpackages to staging directory").arg(description));
    // The description is copied even after a package failed, so allCopied has to carry that
    // failure down to here.
    return allCopied ? 0 : RC_FILE_COPY_ERROR;
}
