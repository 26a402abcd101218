/*
 * Moves login records from an older installation's database into the current one. migrateDB looks
 * for version-named folders beside the program's own directory, picks one and goes on if its
 * version is older than the running one. It then points the shared connection pool at the old
 * file, and getDataFromDB builds an empty template record from the table's columns, clones it for
 * each row and attaches linked children. The records gather in m_records while the pool is
 * switched back to its former file, and transferData runs after that. Read errors are collected in
 * m_readFailed, which is checked once at the end of the read.
 */
#include "CMigrationSequence.h"

#include "CDBConnection.h"
#include "CDBConnectionPool.h"
#include "CDBStatement.h"
#include "CGlobal.h"
#include "CLogger.h"
#include "KavoVersion.h"
#include "RetCode.h"
#include "StoreSql.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QRegularExpression>
#include <QTextCodec>

using namespace storesql;

namespace {

const QString kLoginClass = QStringLiteral("CKavoVantorDetails");
const QString kDbFile = QStringLiteral("kavo.pdb");

// Looks the type up by name and registers it only when the name is still unknown. Ids of such
// types are handed out at run time, so they are kept in members and compared there, not written as
// constants.
template <class T>
int metaTypeId(const char* name)
{
    const int id = QMetaType::type(name);
    return id != QMetaType::UnknownType ? id : qRegisterMetaType<T>(name);
}

// The first three dotted parts as numbers (missing or not a number: 0).
QList<int> versionParts(const QString& version, int count, QChar separator)
{
    // The callers choose the count and the separator: folder names use four parts split at '_',
    // versions three split at '.'. With a count of 4, "7_1" gives 7, 1, 0, 0, so lists from two
    // calls with the same count have equal length and compare part by part.
    const QStringList parts = version.split(separator);
    QList<int> numbers;
    for (int i = 0; i < count; ++i)
        numbers << (i < parts.size() ? parts.at(i).toInt() : 0);
    return numbers;
}

} // namespace

CMigrationSequence::CMigrationSequence()
    : m_baseDir(QString()),
      m_hsharedptrId(metaTypeId<HSharedPtr>("HSharedPtr")),
      m_hintentlistId(metaTypeId<HIntentList>("HIntentList")),
      m_intlistId(metaTypeId<IntList>("IntList")),
      m_doublelistId(metaTypeId<DoubleList>("DoubleList")),
      m_boollistId(metaTypeId<BoolList>("BoolList"))
{
}

// Records the failure without stopping the caller's loop. getDataFromDB turns the flag into its
// result, so one unreadable table makes the whole read count as failed even when other records
// were read.
void CMigrationSequence::readFailed(const QString& table)
{
    m_readFailed = true;
    KAVO_LOG(CLogger::ERROR, QStringLiteral("ERROR :: Table %1 does not exist.").arg(table));
}

// Having nothing to migrate, or an old version that is not lower than the current one, is a normal
// outcome and gives RC_OK. A failed read of the old database gives RC_FAILURE.
int CMigrationSequence::migrateDB()
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    m_currentVersion = KavoVersion::fullVersion();
    m_baseDir = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/") + QStringLiteral("../"));

    const QStringList folders = getDirectoryList(m_baseDir, kDbFile);
    if (folders.isEmpty()) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("No previous version of KAVO detected to migrate, migration is not needed."));
        return RC_OK;
    }
    const QString chosen = getCorrectVersionDBFile(folders);
    const QString oldDatabase = m_baseDir.path() + QLatin1Char('/') + chosen + QLatin1Char('/') + kDbFile;
    const QString oldVersion = QString(chosen).replace(QLatin1Char('_'), QLatin1Char('.'));
    if (!migrationAllowed(m_currentVersion, oldVersion)) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Migration not allowed from %1 to %2.").arg(oldVersion, m_currentVersion));
        return RC_OK;
    }
    CGlobal::setDatabase();
    // The records go where the program reads them; the folder beside the
    // program that was once named here is read by nobody.
    const QString target = CDBConnectionPool::getInstance().fileName();
    KAVO_LOG(CLogger::INFO, QStringLiteral("Migration will be done from %1 to %2").arg(oldVersion, m_currentVersion));

    // The pool is shared by the whole program, so the old file must be set before getDataFromDB
    // takes a connection, and both ways out of the read must put the target back. Otherwise later
    // users of the pool would work on the old database.
    CDBConnectionPool::getInstance().setFileName(oldDatabase);
    if (!getDataFromDB(m_records)) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("ERROR :: Error getting node information from the selected database."));
        CDBConnectionPool::getInstance().reset();
        CDBConnectionPool::getInstance().setFileName(target);
        return RC_FAILURE;
    }
    CDBConnectionPool::getInstance().reset();
    CDBConnectionPool::getInstance().setFileName(target);
    if (!transferData())
        return RC_OK;
    // All the folders found are renamed, not just the chosen one, or the next start would pick one
    // of the rest. "3_2_1_0_old" no longer matches the pattern in getDirectoryList.
    for (const QString& folder : folders) {
        if (QFileInfo(m_baseDir.filePath(folder)).isDir())
            m_baseDir.rename(folder, folder + QStringLiteral("_old"));
    }
    return RC_OK;
}

QStringList CMigrationSequence::getDirectoryList(QDir folder, QString dbFile)
{
    // Exactly four groups of digits joined by '_', with nothing before or after: "3_2_1_0" is
    // taken, "3_2_1" and "3_2_1_0_old" are not.
    static const QRegularExpression pattern(QStringLiteral("\\A[0-9]+_[0-9]+_[0-9]+_[0-9]+\\z"));
    QStringList found;
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!pattern.match(name).hasMatch() || !QFileInfo(folder.filePath(name) + QLatin1Char('/') + dbFile).exists())
            continue;
        KAVO_LOG(CLogger::INFO, QStringLiteral("Found a DB file in %1 directory.").arg(name));
        found << name;
    }
    return found;
}

QString CMigrationSequence::getCorrectVersionDBFile(QStringList folders)
{
    QString text;
    if (!CGlobal::readFromFile(text, CGlobal::g_engineTmpDir.absoluteFilePath(QStringLiteral("kavoversion.txt"))))
        text.clear();
    if (!text.isEmpty()) {
        text.replace(QLatin1Char('.'), QLatin1Char('_'));
        if (folders.contains(text))
            return text;
    }
    return getHighestVersionDBFile(folders);
}

QString CMigrationSequence::getHighestVersionDBFile(QStringList folders)
{
    QList<int> best = {0, 0, 0, 0};
    QString bestName;
    for (int i = 0; i < folders.size(); ++i) {
        const QString& name = folders.at(i);
        KAVO_LOG(CLogger::INFO, QStringLiteral("%1. Version %2 exists.").arg(i + 1).arg(name.section(QLatin1Char('/'), -1)));
        const QList<int> version = versionParts(name, 4, QLatin1Char('_'));
        // Parts are compared as numbers from the left, so 3_10_0_0 beats 3_9_5_0, which a text
        // comparison would get wrong. The comparison is strict: of two equal versions the earlier
        // in the list stays.
        if (std::lexicographical_compare(best.begin(), best.end(), version.begin(), version.end())) {
            best = version;
            bestName = name;
        }
    }
    return bestName;
}

bool CMigrationSequence::migrationAllowed(QString current, QString old)
{
    const QList<int> now = versionParts(current, 3, QLatin1Char('.'));
    const QList<int> before = versionParts(old, 3, QLatin1Char('.'));
    return std::lexicographical_compare(before.begin(), before.end(), now.begin(), now.end());
}

// One connection serves all the nested reads and goes back to the pool at the end, whether or not
// they succeeded.
bool CMigrationSequence::getDataFromDB(HIntentList& records)
{
    QSharedPointer<CDBConnection> conn = CDBConnectionPool::getInstance().popDBConnection();
    QSharedPointer<CHIntent> structure = createTableStructure(kLoginClass, conn);
    if (!structure.isNull()) {
        structure->setName(kLoginClass);
        // The cache first: children of the same class are attached from it.
        m_structures.insert(kLoginClass, structure);
        populateDataFromDB(kLoginClass, structure, conn, records);
    }
    CDBConnectionPool::getInstance().pushDBConnection(conn, true);
    return !m_readFailed;
}

// Builds a record that has the table's members and their types but no row data. Null means there
// is no usable structure.
QSharedPointer<CHIntent> CMigrationSequence::createTableStructure(QString table, QSharedPointer<CDBConnection> conn)
{
    const QString name = quoted(table);
    CDBStatement* stmt = conn.isNull() || name.isEmpty()
        ? nullptr : conn->createStatement(QStringLiteral("pragma table_info( %1 )").arg(name));
    if (!stmt || !stmt->execute()) {
        if (stmt)
            conn->deleteStatement(&stmt);
        readFailed(table);
        return QSharedPointer<CHIntent>();
    }
    // This case does not set m_readFailed, so getDataFromDB still returns true, with no records.
    if (stmt->numColumns() == 0) {
        conn->deleteStatement(&stmt);
        KAVO_LOG(CLogger::ERROR, QStringLiteral("ERROR :: Table %1 does not exist.").arg(table));
        return QSharedPointer<CHIntent>();
    }
    QSharedPointer<CHIntent> structure(new CHIntent());
    int nameColumn = 0;
    for (int i = 0; i < stmt->numColumns(); ++i) {
        if (stmt->columnName(i) == QLatin1String("name"))
            nameColumn = i;
    }
    // execute already stands on the first row, so the row is read before nextRow is called.
    do {
        bool ok = false;
        const QString column = stmt->getText(nameColumn, ok);
        // Column names of the old file go back into SQL when the records are
        // written: only plain identifiers are taken.
        if (!isIdentifier(column)) {
            KAVO_LOG(CLogger::ERROR, QStringLiteral("ERROR :: Table %1 has a column name that is refused: %2").arg(table, column));
            conn->deleteStatement(&stmt);
            m_readFailed = true;
            return QSharedPointer<CHIntent>();
        }
        // The part before the separator is the member, the part after it the type:
        // "h_id_h_LONGLONG" gives h_id, the member populatePolyMorphicInfo reads later.
        const int cut = column.indexOf(kNameSeparator);
        if (cut <= 0)
            continue;   // no member part or no suffix: not a column of the layout
        const QString member = column.left(cut);
        structure->addFreshMember(member, CHIntent::stringToType(column.mid(cut + kNameSeparator.size())));
    } while (stmt->nextRow());
    conn->deleteStatement(&stmt);
    return structure;
}

void CMigrationSequence::populateDataFromDB(QString className, QSharedPointer<CHIntent> structure,
                                            QSharedPointer<CDBConnection>& conn, HIntentList& out)
{
    for (long long id : getallIds(className, conn)) {
        // Each row gets its own clone, because populateData writes into the record it is given and
        // the template must stay empty for the next id.
        QSharedPointer<CHIntent> record(structure->clone());
        if (!populateData(className, record, conn, static_cast<int>(id)))
            continue;
        // Must follow populateData, since it finds the links through the h_id filled in there.
        populatePolyMorphicInfo(className, record, conn);
        out.append(record);
    }
}

QList<long long> CMigrationSequence::getallIds(QString table, QSharedPointer<CDBConnection> conn)
{
    QList<long long> ids;
    CDBStatement* stmt = conn->createStatement(QStringLiteral("select h_id_h_LONGLONG from %1").arg(quoted(table)));
    if (!stmt || !stmt->execute()) {
        if (stmt)
            conn->deleteStatement(&stmt);
        readFailed(table);
        return ids;
    }
    // The column count guards against an empty table, where there is no row to read.
    while (stmt->numColumns() > 0) {
        bool ok = false;
        ids << stmt->getInt(0, ok);
        if (!stmt->nextRow())
            break;
    }
    conn->deleteStatement(&stmt);
    return ids;
}

bool CMigrationSequence::populateData(QString table, QSharedPointer<CHIntent> record,
                                      QSharedPointer<CDBConnection> conn, int id)
{
    // An id of -1 stands for no condition: all rows are then read into the same record, and
    // nothing is bound.
    const QString sql = id == -1 ? QStringLiteral("select * from %1").arg(quoted(table))
                                 : QStringLiteral("select * from %1 where h_id_h_LONGLONG=?1").arg(quoted(table));
    CDBStatement* stmt = conn->createStatement(sql);
    if (!stmt || (id != -1 && !stmt->bindInt64(1, id)) || !stmt->execute()) {
        if (stmt)
            conn->deleteStatement(&stmt);
        readFailed(table);
        return false;
    }
    // Children come from the link table, not from their columns.
    while (stmt->numColumns() > 0) {
        fillFromRow(*record, stmt, ChildColumns::Skip);
        if (!stmt->nextRow())
            break;
    }
    conn->deleteStatement(&stmt);
    return true;
}

// Attaches the children listed in the table "<className>_polymorphic". Only one level is read, as
// the links of a child are not followed. A link table that can't be read is logged but leaves
// m_readFailed alone, so the parent is kept without children.
bool CMigrationSequence::populatePolyMorphicInfo(QString className, QSharedPointer<CHIntent> parent,
                                                 QSharedPointer<CDBConnection> conn)
{
    bool ok = false;
    const int parentId = parent->gi(QStringLiteral("h_id"), ok);
    CDBStatement* stmt =
        conn->createStatement(QStringLiteral("select * from %1 where parent_id = ?1").arg(quoted(className + QStringLiteral("_polymorphic"))));
    if (!stmt || !stmt->bindInt64(1, parentId) || !stmt->execute()) {
        if (stmt)
            conn->deleteStatement(&stmt);
        KAVO_LOG(CLogger::ERROR, QStringLiteral("ERROR :: Table %1 does not exist.").arg(className));
        return false;
    }
    while (stmt->numColumns() > 0) {
        const LinkRow row = readLinkRow(stmt);
        // A child whose class has no cached template is passed over.
        const QSharedPointer<CHIntent> structure = getStructure(row.childType);
        if (!structure.isNull()) {
            QSharedPointer<CHIntent> child(structure->clone());
            populateData(row.childType, child, conn, row.childId);
            // The member's type in the parent decides how the child is attached: as the single
            // record or as one more list entry. With another type the child is dropped.
            if (parent->type(row.childName) == m_hsharedptrId)
                parent->amm(row.childName, child, true);
            else if (parent->type(row.childName) == m_hintentlistId)
                parent->append(row.childName, child, true);
        }
        if (!stmt->nextRow())
            break;
    }
    conn->deleteStatement(&stmt);
    return true;
}

QSharedPointer<CHIntent> CMigrationSequence::getStructure(QString className)
{
    // An unknown class gives a null pointer and adds no entry to the cache.
    return m_structures.value(className);
}
