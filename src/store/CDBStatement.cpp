#include "CDBStatement.h"

#include "CClock.h"
#include "CDBConnection.h"

#include <QRandomGenerator>
#include <sqlite3.h>

#include <atomic>
#include <cstdio>

CDBStatement::CDBStatement(QString sql, CDBConnection* conn)
    : m_sql(sql.toUtf8()), m_stmt(nullptr), m_conn(conn), m_id(0), m_status(0),
      m_columnCount(0), m_tail(nullptr)
{
}

CDBStatement::~CDBStatement()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

namespace {

// Set when a statement of the current command waited out the whole budget
// on a busy database.
std::atomic<bool> g_gaveUpOnBusy{false};

bool isBusy(int rc)
{
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

} // namespace

bool CDBStatement::gaveUpOnBusy()
{
    return g_gaveUpOnBusy.load();
}

void CDBStatement::newCommand()
{
    g_gaveUpOnBusy = false;
}

// Another connection holds the lock: the attempt is made again in short
// random pauses so that competing writers spread out, but never longer than
// the budget, so that a stuck process cannot hang this one for ever. Once a
// statement gave up, the command waits no more: a lock that stays is waited
// for once, not once per statement. The code of the last attempt; busy when
// the budget ran out or was spent.
int CDBStatement::whileBusy(const std::function<int()>& attempt)
{
    int rc = attempt();
    if (isBusy(rc) && g_gaveUpOnBusy.load())
        return SQLITE_BUSY;
    const int64_t start = CClock::nowMs();
    while (isBusy(rc)) {
        if (CClock::nowMs() - start >= kBusyBudgetMs) {
            g_gaveUpOnBusy = true;
            m_waitedOut = true;
            return SQLITE_BUSY;
        }
        CClock::sleepMs(QRandomGenerator::global()->bounded(250));
        rc = attempt();
    }
    return rc;
}

bool CDBStatement::init()
{
    // Preparing reads the schema, which a writer's exclusive lock keeps from
    // it as it keeps a step: both wait alike.
    m_status = whileBusy([this] {
        return sqlite3_prepare_v2(m_conn->getDatabaseHandle(), m_sql.constData(), m_sql.size() + 1, &m_stmt,
                                  &m_tail);
    });
    return m_status == SQLITE_OK;
}

// The statement that gave up on a busy database names the file as well;
// those that then fail at once do not say it again.
void CDBStatement::printExecuteError()
{
    std::printf("Error while executing the statement  %d :: %s\n", m_status,
                sqlite3_errmsg(m_conn->getDatabaseHandle()));
    std::fflush(stdout);
    if (m_waitedOut)
        m_conn->printBusy();
}

bool CDBStatement::execute()
{
    if (m_status != SQLITE_OK || !m_stmt) {
        printExecuteError();
        return false;
    }
    m_status = whileBusy([this] { return sqlite3_step(m_stmt); });
    if (m_status == SQLITE_ROW) {
        m_columnCount = sqlite3_data_count(m_stmt);
        return true;
    }
    if (m_status == SQLITE_DONE || m_status == SQLITE_OK) {
        m_columnCount = 0;
        return true;
    }
    printExecuteError();
    return false;
}

bool CDBStatement::nextRow()
{
    if ((m_status != SQLITE_ROW && m_status != SQLITE_OK) || !m_stmt)
        return false;
    m_status = sqlite3_step(m_stmt);
    if (m_status == SQLITE_ROW) {
        m_columnCount = sqlite3_data_count(m_stmt);
        return true;
    }
    if (m_status == SQLITE_DONE) {
        m_columnCount = 0;
        return false;
    }
    std::printf("Failed getting the next row %d :: %s\n", m_status,
                sqlite3_errmsg(m_conn->getDatabaseHandle()));
    std::fflush(stdout);
    return false;
}

int CDBStatement::numColumns()
{
    return m_columnCount;
}

bool CDBStatement::rowReadable(int i) const
{
    return m_status == SQLITE_ROW && i >= 0 && i < m_columnCount;
}

QString CDBStatement::columnName(int i)
{
    if (!rowReadable(i))
        return QString();
    return QString::fromUtf8(sqlite3_column_name(m_stmt, i));
}

int CDBStatement::columnType(int i)
{
    return rowReadable(i) ? sqlite3_column_type(m_stmt, i) : 0;
}

int CDBStatement::getInt(int i, bool& ok)
{
    ok = rowReadable(i);
    return ok ? sqlite3_column_int(m_stmt, i) : 0;
}

long long CDBStatement::getInt64(int i, bool& ok)
{
    ok = rowReadable(i);
    return ok ? sqlite3_column_int64(m_stmt, i) : 0;
}

double CDBStatement::getDouble(int i, bool& ok)
{
    ok = rowReadable(i);
    return ok ? sqlite3_column_double(m_stmt, i) : 0;
}

QString CDBStatement::getText(int i, bool& ok)
{
    ok = rowReadable(i);
    if (!ok)
        return QString();
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
    return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, i));
}

QByteArray CDBStatement::getBLOB(int i, bool& ok)
{
    ok = rowReadable(i);
    if (!ok)
        return QByteArray();
    const char* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, i));
    return QByteArray(data, sqlite3_column_bytes(m_stmt, i));
}

int CDBStatement::bindParameterIndex(QString name)
{
    if (m_status != SQLITE_OK || !m_stmt)
        return 0;
    return sqlite3_bind_parameter_index(m_stmt, name.toUtf8().constData());
}

bool CDBStatement::bindResult(int rc)
{
    m_status = rc;
    return rc == SQLITE_OK;
}

bool CDBStatement::bindInt(int index, int value)
{
    if (m_status != SQLITE_OK || !m_stmt)
        return false;
    return bindResult(sqlite3_bind_int(m_stmt, index, value));
}

bool CDBStatement::bindInt64(int index, long long value)
{
    if (m_status != SQLITE_OK || !m_stmt)
        return false;
    return bindResult(sqlite3_bind_int64(m_stmt, index, value));
}

bool CDBStatement::bindDouble(int index, double value)
{
    if (m_status != SQLITE_OK || !m_stmt)
        return false;
    return bindResult(sqlite3_bind_double(m_stmt, index, value));
}

bool CDBStatement::bindText(int index, const char* text, int length)
{
    if (m_status != SQLITE_OK || !m_stmt)
        return false;
    return bindResult(sqlite3_bind_text(m_stmt, index, text ? text : "", length, SQLITE_TRANSIENT));
}

bool CDBStatement::bindBLOB(int index, const void* data, int length)
{
    if (m_status != SQLITE_OK || !m_stmt)
        return false;
    return bindResult(sqlite3_bind_blob(m_stmt, index, data, length, SQLITE_TRANSIENT));
}

bool CDBStatement::bindString(int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return bindText(index, utf8.constData(), utf8.size());
}

int CDBStatement::getStatus()
{
    return m_status;
}

QString CDBStatement::getStatusMsg()
{
    return QString::fromUtf8(sqlite3_errmsg(m_conn->getDatabaseHandle()));
}

void CDBStatement::printStatusMsg(QString prefix)
{
    std::printf("%s Error %d :: %s\n", prefix.toLatin1().constData(), m_status,
                sqlite3_errmsg(m_conn->getDatabaseHandle()));
    std::fflush(stdout);
}
