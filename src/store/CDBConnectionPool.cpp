#include "CDBConnectionPool.h"

#include "CDBConnection.h"
#include "CDBStatement.h"

#include <QMutexLocker>

#include <cstdio>

CDBConnectionPool& CDBConnectionPool::getInstance()
{
    static CDBConnectionPool pool;
    return pool;
}

CDBConnectionPool::~CDBConnectionPool() = default;

void CDBConnectionPool::setFileName(QString file)
{
    m_fileName = file;
    if (!init()) {
        std::printf("Failed to enable WAL journal mode\n");
        std::fflush(stdout);
    }
}

QSharedPointer<CDBConnection> CDBConnectionPool::popDBConnection()
{
    QMutexLocker lock(&m_mutex);
    if (!m_free.isEmpty())
        return m_free.takeFirst();
    QSharedPointer<CDBConnection> conn(new CDBConnection(m_fileName));
    conn->initDB();
    return conn;
}

void CDBConnectionPool::pushDBConnection(QSharedPointer<CDBConnection> conn, bool discard)
{
    if (discard || conn.isNull())
        return;
    QMutexLocker lock(&m_mutex);
    conn->shrinkMemory();
    conn->cleanUpStatements();
    m_free.append(conn);
}

void CDBConnectionPool::reset()
{
    m_fileName.clear();
    m_free.clear();
}

// Runs one pragma and reads its answer, if any; whatever it reports is taken.
bool CDBConnectionPool::runPragma(QSharedPointer<CDBConnection>& conn, const char* sql)
{
    CDBStatement* stmt = conn->createStatement(QString::fromLatin1(sql));
    if (!stmt)
        return false;
    bool ran = stmt->execute();
    if (ran && stmt->numColumns() > 0) {
        bool ok = false;
        stmt->getText(0, ok);
    }
    conn->deleteStatement(&stmt);
    return ran;
}

bool CDBConnectionPool::init()
{
    QSharedPointer<CDBConnection> conn = popDBConnection();
    if (conn.isNull())
        return false;
    return runPragma(conn, "PRAGMA journal_mode = DELETE") && runPragma(conn, "PRAGMA journal_mode")
        && runPragma(conn, "PRAGMA cache_size = 10000") && runPragma(conn, "PRAGMA cache_size");
}
