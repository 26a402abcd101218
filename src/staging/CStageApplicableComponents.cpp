// Which component packages of a bundle reach the staging directory: the
// self-discovery list read from the engine's bundle database before the dry
// run, and the removal of what the dry run did not find applicable.
#include "CStageCommandExecutor.h"

#include "CDBConnection.h"
#include "CDBStatement.h"
#include "CGlobal.h"
#include "CLogger.h"
#include "StagingNames.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

namespace {

// Each package file name once, over components with a self-discovery key
// or a firmware key of one of fourteen device classes. LIKE ignores ASCII
// case, so ":SD:" and ":Broadcom" match too.
QString selfDiscoveryQuery()
{
    const QString firmware = QStringLiteral(
        "([CSWKey].sw_key_expected_path_h_STRING like \"%firmware%\"\t\t\t"
        "AND ([CSWKey].sw_key_expected_path_h_STRING like \"%:QLOGIC%\"\t\t\t\t"
        "OR [CSWKey].sw_key_expected_path_h_STRING like \"%:EMULEX%\"\t\t\t\t"
        "OR [CSWKey].sw_key_expected_path_h_STRING like \"%:BROCADE%\"\t\t\t\t"
        "OR [CSWKey].sw_key_expected_path_h_STRING like \"%:NIC%\"\t\t\t\t"
        "OR [CSWKey].sw_key_expected_path_h_STRING like \"%:INTEL_NIC%\"\t\t\t\t"
        "OR [CSWKey].sw_key_expected_path_h_STRING like \"%:NETXEN_NIC%\"\t\t\t\t"
        "OR [CSWKey].sw_key_expected_path_h_STRING like \"%:TAPE%\"\t\t\t\t"
        "OR [CSWKey].sw_key_expected_path_h_STRING like \"%:SEP%\"\t\t\t\t"
        "OR [CSWKey].sw_key_expected_path_h_STRING like \"%:BPM%\"\t\t\t\t"
        "OR [CSWKey].sw_key_expected_path_h_STRING like \"%:broadcom%\"\t\t\t\t"
        "OR [CSWKey].sw_key_expected_path_h_STRING like \"%:sashba%\"\t\t\t\t"
        "OR [CSWKey].sw_key_expected_path_h_STRING like \"%:lom%\"\t\t\t\t"
        "OR [CSWKey].sw_key_expected_path_h_STRING like \"%:legacy%\"\t\t\t\t"
        "OR [CSWKey].sw_key_expected_path_h_STRING like \"%:sactrl%\"\t\t\t\t)\t\t\t)\t\t");
    // One pass over the template: the texts put in hold "%" of their own.
    return QStringLiteral("select %1 where %2 AND %3 AND (%4 OR %5)")
        .arg(QStringLiteral("DISTINCT [CComponent].component_file_name_h_STRING FROM CComponent,CSWKey"),
             QStringLiteral("[CComponent].h_id_h_LONGLONG=[CSWKey].attachable_id_h_LONGLONG"),
             QStringLiteral("([CComponent].component_file_name_h_STRING like \"%.rpm\" OR "
                            "[CComponent].component_file_name_h_STRING like \"%.kzexe\")"),
             QStringLiteral("[CSWKey].sw_key_expected_path_h_STRING like \"%:sd:%\""), firmware);
}

// Every package file name the database knows.
const char* const kKnownPackagesQuery =
    "select DISTINCT component_file_name_h_STRING FROM CComponent where component_file_name_h_STRING like "
    "\"%.rpm\" OR component_file_name_h_STRING like \"%.kzexe\"";

// The package files of a folder ("*.rpm" and "*.kzexe", case ignored),
// sorted by name. The endings are compared directly: a bundle folder holds
// thousands of files, and wildcard filters cost a pattern match per file.
QStringList packageFiles(const QString& folder)
{
    QStringList files;
    QDirIterator entries(folder, QDir::Files | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        const QString name = entries.fileName();
        if (name.endsWith(QLatin1String(".rpm"), Qt::CaseInsensitive)
            || name.endsWith(QLatin1String(".kzexe"), Qt::CaseInsensitive))
            files.append(name);
    }
    files.sort(Qt::CaseSensitive);
    return files;
}

// Appends the query's first column (values read and not empty); false,
// logged, when the statement could not be made or run.
bool readNames(CDBConnection& connection, const QString& sql, QStringList& names)
{
    CDBStatement* statement = connection.createStatement(sql);
    if (!statement) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to create query statement."));
        return false;
    }
    if (!statement->execute()) {
        connection.deleteStatement(&statement);
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to execute the statement: %1").arg(sql));
        return false;
    }
    do {
        bool ok = false;
        const QString name = statement->getText(0, ok);
        if (ok && !name.isEmpty())
            names.append(name);
    } while (statement->nextRow());
    connection.deleteStatement(&statement);
    return true;
}

// The keep pattern of an applicable package: its name without the ending,
// followed by "*" (so that p1.rpm keeps p1.rpm.compsig and p1_conf, and
// also p10.rpm: the engine judges applicability again when it deploys).
QString keepPattern(const QString& fileName)
{
    const int ending = fileName.endsWith(QLatin1String(".kzexe"), Qt::CaseInsensitive) ? 6 : 4;
    return QStringLiteral("%1*").arg(fileName.left(fileName.size() - ending));
}

} // namespace

int CStageCommandExecutor::getSelfDiscoveryComponentList(QStringList& selfDiscoveryList, QString databasePath,
                                                         QString engineFolder)
{
    // A connection of its own, read-only: the bundle's database stays as the
    // engine wrote it, and the process's pool stays on the program's own.
    CDBConnection connection(databasePath, true);
    if (!connection.initDB()) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to connect to Database."));
        return RC_FAILURE;
    }
    QStringList found;
    const bool read = readNames(connection, selfDiscoveryQuery(), found);
    QStringList known;
    readNames(connection, QString::fromLatin1(kKnownPackagesQuery), known);
    if (!read)
        return RC_FAILURE;

    const QStringList listing = packageFiles(engineFolder);
    // Bundles describe thousands of components: names are looked up in
    // sets, compared exactly.
    const QSet<QString> present(listing.begin(), listing.end());
    const QSet<QString> described(known.begin(), known.end());
    for (const QString& name : found) {
        if (StagingNames::accepted(name) && present.contains(name))
            selfDiscoveryList.append(name);
    }
    for (const QString& name : listing) {
        if (!described.contains(name))
            selfDiscoveryList.append(name);
    }
    return RC_OK;
}

int CStageCommandExecutor::removeInApplicableComponents(QString stagingDirectory,
                                                        QList<QSharedPointer<CHIntent>>& components)
{
    QStringList patterns;
    for (const QSharedPointer<CHIntent>& component : components) {
        bool ok = false;
        const QString fileName = component ? component->gs(QStringLiteral("filename"), ok) : QString();
        if (StagingNames::accepted(fileName))
            patterns.append(keepPattern(fileName));
    }
    const QDir staging(stagingDirectory);
    const QDir::Filters entries = QDir::AllEntries | QDir::NoDotAndDotDot;
    // Without any pattern every entry would match: nothing is kept then.
    const QStringList keep = patterns.isEmpty() ? QStringList() : staging.entryList(patterns, entries);
    const QStringList candidates = staging.entryList(
        {QStringLiteral("*.rpm"), QStringLiteral("*.kzexe"), QStringLiteral("*.compsig"), QStringLiteral("*_conf")},
        entries);
    int result = RC_FAILURE;
    for (const QString& candidate : candidates) {
        if (keep.contains(candidate, Qt::CaseInsensitive))
            continue;
        const QString path = staging.absoluteFilePath(candidate);
        // The entry's own name decides, not a folder above it.
        if (candidate.contains(QLatin1String("_conf"), Qt::CaseInsensitive)) {
            if (CGlobal::removeFolder(path))
                result = RC_OK;
            else
                KAVO_LOG(CLogger::INFO, QStringLiteral("Unable to delete folder %1").arg(path));
        } else if (CGlobal::deleteFile(path)) {
            result = RC_OK;
        } else {
            KAVO_LOG(CLogger::INFO, QStringLiteral("Unable to delete component %1").arg(path));
        }
    }
    return result;
}
