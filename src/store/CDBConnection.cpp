/*
 * Opens one SQLite database file, runs the bookkeeping of the statements made on it, and closes it
 * again. Control goes from initDB through createStatement and deleteStatement to cleanUpDB, which
 * frees the statements still registered before it closes the handle. A successful close puts
 * m_status back to -1, so the same object can be opened again, also on a file named by setFileName
 * in between. The registry changes under m_mutex, while the status and the handle are read without
 * it.
 */
#include "CDBConnection.h"

#include "CDBStatement.h"
#include "StoreOptions.h"

#include <QMutexLocker>
#include <sqlite3.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// SQLite would create a missing file with the default rights (0644 less the
// umask) and only then could its rights be narrowed: the file is made here
// first, owner-only, so that no byte of it is ever readable by others.
// SQLite gives its journal the rights of the database file.
void createOwnerOnly(const QByteArray& path)
{
    // O_EXCL makes the call fail on a file that already exists, which is thus left as it is. The
    // failure is not reported here: the SQLite open that follows gives the result that counts.
    int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

void printCounters(const char* const labels[10], bool perConnection, sqlite3* db)
{
    // The loop number is itself the SQLite counter code, so the labels must stand in the order of
    // those codes. The closing 0 of both calls leaves the highest marks standing instead of
    // resetting them.
    for (int op = 0; op < 10; ++op) {
        int current = 0;
        int highest = 0;
        if (perConnection)
            sqlite3_db_status(db, op, &current, &highest, 0);
        else
            sqlite3_status(op, &current, &highest, 0);
        std::printf("%s :: pCurrent=%d , Max reached = %d\n", labels[op], current, highest);
    }
}

} // namespace

CDBConnection::CDBConnection() : CDBConnection(QString()) {}

CDBConnection::CDBConnection(QString file, bool readOnly)
    : m_fileName(file), m_db(nullptr), m_lastStatementId(0), m_status(-1), m_readOnly(readOnly)
{
}

CDBConnection::~CDBConnection()
{
    // Shrinking needs a statement on the open handle, so it has to come before the close.
    shrinkMemory();
    cleanUpDB();
}

bool CDBConnection::initDB()
{
    // A second call without cleanUpDB in between returns false even when the first one opened the
    // file, so false does not by itself mean a closed database.
    if (m_fileName.isEmpty() || m_status != -1)
        return false;
    const QByteArray path = m_fileName.toUtf8();
    int flags = (m_readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_FULLMUTEX;
    // Without creation a mistyped path fails to open instead of leaving an
    // empty database behind.
    if (!m_readOnly && StoreOptions::current().createMissingFile) {
        createOwnerOnly(path);
        flags |= SQLITE_OPEN_CREATE;
    }
    m_status = sqlite3_open_v2(path.constData(), &m_db, flags, nullptr);
    if (m_status == SQLITE_OK) {
        if (m_readOnly)
            return true;
        // This also narrows a file that existed before with wider rights, which createOwnerOnly
        // does not touch. A failure is only printed; the open still counts.
        int rc = ::chmod(path.constData(), S_IRUSR | S_IWUSR);
        if (rc != 0) {
            std::printf("Failed to change permissions on zorbmirel.pdb to read-only. error: %d\n", rc);
            std::fflush(stdout);
        }
        return true;
    }
    std::printf("ERROR %d :: %s\n", m_status, sqlite3_errmsg(m_db));
    std::fflush(stdout);
    return false;
}

bool CDBConnection::isIntialized()
{
    return m_status != -1;
}

sqlite3* CDBConnection::getDatabaseHandle()
{
    return m_db;
}

CDBStatement* CDBConnection::createStatement(QString sql)
{
    if (m_status == -1) {
        std::printf("ERROR :: Database not yet initialized\n");
        std::fflush(stdout);
        return nullptr;
    }
    QMutexLocker lock(&m_mutex);
    CDBStatement* stmt = new CDBStatement(sql, this);
    // The id is raised before use, so the first one is 1 and 0 stays free to mean "not registered"
    // in deleteStatement.
    stmt->setId(++m_lastStatementId);
    m_statements.insert(stmt->id(), stmt);
    // The result is not looked at: a text that fails to prepare still yields a registered
    // statement, whose execute prints the error and returns false.
    stmt->init();
    return stmt;
}

bool CDBConnection::deleteStatement(CDBStatement** stmt)
{
    QMutexLocker lock(&m_mutex);
    if (!stmt || !*stmt || m_status == -1) {
        std::printf("ERROR :: Database not yet initialized\n");
        std::fflush(stdout);
        return false;
    }
    // Looked up by address and never read through first: a statement that
    // went with cleanUpStatements (a push to the pool) or cleanUpDB is freed
    // memory, and a caller may still hold its pointer.
    const int id = m_statements.key(*stmt, 0);
    if (id == 0)
        return false;
    m_statements.remove(id);
    delete *stmt;
    *stmt = nullptr;
    return true;
}

// Takes the mutex itself, and a QMutex is not recursive by default: a caller that already held it
// would block for ever.
void CDBConnection::deleteAllStatements()
{
    QMutexLocker lock(&m_mutex);
    qDeleteAll(m_statements);
    m_statements.clear();
}

void CDBConnection::cleanUpStatements()
{
    if (m_status != -1)
        deleteAllStatements();
}

bool CDBConnection::cleanUpDB()
{
    if (m_status == -1)
        return true;
    // SQLite refuses to close a connection that still has prepared statements, so they are
    // finalized first. Statement pointers held by callers dangle from here on, even if the close
    // then fails.
    deleteAllStatements();
    int rc = sqlite3_close(m_db);
    // The handle and the status stay as they were, so the call can be repeated later.
    if (rc == SQLITE_BUSY) {
        printBusy();
        return false;
    }
    if (rc != SQLITE_OK) {
        std::printf("ERROR %d :: %s\n", rc, sqlite3_errmsg(m_db));
        std::fflush(stdout);
        return false;
    }
    m_db = nullptr;
    m_status = -1;
    return true;
}

void CDBConnection::printBusy()
{
    std::printf("Warning :: Sqlite database at %s is busy. Please try again.\n", m_fileName.toLatin1().constData());
    std::fflush(stdout);
}

void CDBConnection::shrinkMemory()
{
    CDBStatement* stmt = createStatement("PRAGMA shrink_memory");
    if (!stmt)
        return;
    if (!stmt->execute()) {
        std::printf("Warning :: Failed to shrink memory\n");
        std::fflush(stdout);
    }
    deleteStatement(&stmt);
}

int CDBConnection::backupDB(QString target)
{
    if (target.isEmpty())
        return 1;
    sqlite3* dest = nullptr;
    int rc = sqlite3_open(target.toUtf8().constData(), &dest);
    if (rc == SQLITE_OK) {
        sqlite3_backup* backup = sqlite3_backup_init(dest, "main", m_db, "main");
        if (backup) {
            // The -1 copies all remaining pages in one step. Errors of the backup calls are
            // recorded on the destination connection, which is why the result is read from it
            // afterwards.
            sqlite3_backup_step(backup, -1);
            sqlite3_backup_finish(backup);
        }
        rc = sqlite3_errcode(dest);
    }
    // Also reached when the open failed, since SQLite usually gives a handle even then and it must
    // be released.
    sqlite3_close(dest);
    return rc;
}

void CDBConnection::printDBStatus()
{
    if (m_status == -1) {
        std::printf("Database not yet initialized\n");
        std::fflush(stdout);
        return;
    }
    static const char* const labels[10] = {
        "Lookaside used", "Cache used", "Schema overflow", "Statements used", "Lookaside hit",
        "Lookaside miss size", "Lookaside miss full", "Cache hit", "Cache miss", "Cache write"};
    std::printf("Database usage statistics for file %s\n%s\n", m_fileName.toLatin1().constData(),
                QByteArray(41, '-').constData());
    printCounters(labels, true, m_db);
    std::fflush(stdout);
}

void CDBConnection::printSQLliteStatus()
{
    static const char* const labels[10] = {
        "Memory used", "Pagecache used", "Pagecache overflow", "Scratch used", "Scratch overflow",
        "Malloc size", "Parser stack", "Pagecache size", "Scratch size", "Malloc count"};
    std::printf("SQLlite usage statistics\n%s\n", QByteArray(27, '-').constData());
    printCounters(labels, false, nullptr);
    std::fflush(stdout);
}

void CDBConnection::setFileName(QString file)
{
    // An open connection stays on its old file; the new name counts from the next initDB.
    m_fileName = file;
}

QString CDBConnection::getFileName()
{
    return m_fileName;
}

int CDBConnection::changes()
{
    return m_status == -1 ? 0 : sqlite3_changes(m_db);
}
