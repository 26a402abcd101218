#include "CDBConnectionPool.h"

#include "CDBConnection.h"
#include "CDBStatement.h"
#include "StoreOptions.h"

#include <cstdio>
#include <mutex>

CDBConnectionPool& CDBConnectionPool::getInstance()
{
    static CDBConnectionPool pool;
    return pool;
}

CDBConnectionPool::~CDBConnectionPool() = default;

void CDBConnectionPool::setFileName(QString file)
{
    // Idle connections of another file must not serve the new one: they are
    // closed (once no caller holds them), outside the lock.
    QList<QSharedPointer<CDBConnection>> closing;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fileName = file;
        for (auto it = m_free.begin(); it != m_free.end();) {
            if ((*it)->getFileName() == file) {
                ++it;
            } else {
                closing.append(*it);
                it = m_free.erase(it);
            }
        }
    }
    closing.clear();
    // A file that stayed busy has said so already.
    if (!init() && !CDBStatement::gaveUpOnBusy()) {
        std::printf("Failed to enable WAL journal mode\n");
        std::fflush(stdout);
    }
}

QString CDBConnectionPool::fileName() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fileName;
}

QSharedPointer<CDBConnection> CDBConnectionPool::popDBConnection()
{
    std::lock_guard<std::mutex> lock(m_mutex);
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
    std::lock_guard<std::mutex> lock(m_mutex);
    // Popped before the pool moved to another file: it closes with the
    // caller's last pointer instead of serving the new file.
    if (conn->getFileName() != m_fileName)
        return;
    conn->shrinkMemory();
    conn->cleanUpStatements();
    m_free.append(conn);
}

void CDBConnectionPool::cleanUpDB()
{
    // Connections in use are their holders' until pushed back.
    std::lock_guard<std::mutex> lock(m_mutex);
    while (!m_free.isEmpty())
        m_free.takeFirst()->cleanUpDB();
}

void CDBConnectionPool::reset()
{
    QList<QSharedPointer<CDBConnection>> closing;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fileName.clear();
        closing.swap(m_free);
    }
}

// Runs one pragma and reads its answer, if any. An empty `expected` takes
// whatever it answers; otherwise an answer (in lower case) must equal it.
bool CDBConnectionPool::runPragma(QSharedPointer<CDBConnection>& conn, const QString& sql,
                                  const QString& expected)
{
    CDBStatement* stmt = conn->createStatement(sql);
    if (!stmt)
        return false;
    bool passed = stmt->execute();
    if (passed && stmt->numColumns() > 0) {
        bool ok = false;
        const QString answer = stmt->getText(0, ok).toLower();
        passed = expected.isEmpty() || answer == expected;
    }
    conn->deleteStatement(&stmt);
    return passed;
}

bool CDBConnectionPool::init()
{
    // The set-up connection is not given back: it closes when this ends. The
    // journal mode stays with the file; the cache size only with this
    // connection.
    QSharedPointer<CDBConnection> conn = popDBConnection();
    if (conn.isNull())
        return false;
    const StoreOptions& options = StoreOptions::current();
    const QString mode = options.journalMode;
    const QString cacheSize = QStringLiteral("10000");
    auto expect = [&options](const QString& answer) { return options.checkSetupAnswers ? answer : QString(); };
    return runPragma(conn, QStringLiteral("PRAGMA journal_mode = ") + mode, QString())
        && runPragma(conn, QStringLiteral("PRAGMA journal_mode"), expect(mode.toLower()))
        && runPragma(conn, QStringLiteral("PRAGMA cache_size = ") + cacheSize, QString())
        && runPragma(conn, QStringLiteral("PRAGMA cache_size"), expect(cacheSize));
}
