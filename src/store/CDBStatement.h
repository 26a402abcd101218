#pragma once
// One prepared SQLite statement of a CDBConnection, with the result code of
// its last prepare, bind or step and the width of its current row.
//
// Life: prepared (status 0, or the prepare's error) -> bound (status 0) ->
// executed once (100 with the first row current, or 101) -> stepped with
// nextRow until 101 -> deleted through its connection's deleteStatement.
#include <QByteArray>
#include <QString>

#include <functional>

struct sqlite3_stmt;
class CDBConnection;

class CDBStatement
{
public:
    CDBStatement(QString sql, CDBConnection* conn);
    ~CDBStatement();

    bool init();
    bool execute();
    bool nextRow();

    int numColumns();
    QString columnName(int i);
    int columnType(int i);
    int getInt(int i, bool& ok);
    long long getInt64(int i, bool& ok);
    double getDouble(int i, bool& ok);
    QString getText(int i, bool& ok);
    QByteArray getBLOB(int i, bool& ok);

    int bindParameterIndex(QString name);
    bool bindInt(int index, int value);
    bool bindInt64(int index, long long value);
    bool bindDouble(int index, double value);
    bool bindText(int index, const char* text, int length);
    bool bindBLOB(int index, const void* data, int length);
    // Binds a whole text (UTF-8); the store's one way of handing values over.
    bool bindString(int index, const QString& text);

    int getStatus();
    QString getStatusMsg();
    void printStatusMsg(QString prefix);

    int id() const { return m_id; }
    void setId(int id) { m_id = id; }

    // How long a busy or locked database is waited for before init() or
    // execute() gives up with the busy error, in clock milliseconds. Once
    // one gave up, the statements of the same command that find it busy
    // fail at once: a command waits once.
    static const int kBusyBudgetMs = 60000;
    // A statement of the current command (any connection of the process)
    // gave up on a busy database.
    static bool gaveUpOnBusy();
    // Another command begins, which may wait again: a process runs one
    // command, the service one per tick.
    static void newCommand();

private:
    int whileBusy(const std::function<int()>& attempt);
    bool rowReadable(int i) const;
    bool bindResult(int rc);
    void printExecuteError();

    QByteArray m_sql;            // the statement text in UTF-8
    sqlite3_stmt* m_stmt;        // null when preparation failed or not yet run
    CDBConnection* m_conn;       // the connection it was made on; not owned
    int m_id;                    // key in the connection's registry
    int m_status;                // SQLite code of the last prepare, bind or step
    int m_columnCount;           // data columns of the current row; 0 without one
    bool m_waitedOut = false;    // this statement waited out the busy budget
    const char* m_tail;          // where SQLite stopped reading the text; unused
};
