#pragma once
// One SQLite connection with the registry of the statements made on it.
// The registry owns its statements; callers hold plain pointers and give
// them back with deleteStatement, which refuses a pointer whose statement a
// clean-up has already freed. status is -1 until an open is attempted
// and then holds the open's result code (0 when open); a failed open still
// counts as initialised, so that closing releases the handle SQLite gave.
// A read-only connection opens an existing file as it is: it never creates
// one, never changes the file's rights, and SQLite writes nothing to it.
#include <QHash>
#include <QMutex>
#include <QString>

struct sqlite3;
class CDBStatement;

class CDBConnection
{
public:
    CDBConnection();
    explicit CDBConnection(QString file, bool readOnly = false);
    virtual ~CDBConnection();

    bool initDB();
    bool isIntialized();
    sqlite3* getDatabaseHandle();
    CDBStatement* createStatement(QString sql);
    bool deleteStatement(CDBStatement** stmt);
    void cleanUpStatements();
    bool cleanUpDB();
    void shrinkMemory();
    int backupDB(QString target);
    void printDBStatus();
    void printSQLliteStatus();
    void setFileName(QString file);
    QString getFileName();
    // Rows changed by the last INSERT, UPDATE or DELETE on this connection.
    int changes();
    // Says that another connection keeps the file busy, naming the file.
    void printBusy();

private:
    void deleteAllStatements();

    QString m_fileName;                       // the database file
    sqlite3* m_db;                            // null until an open is attempted
    QHash<int, CDBStatement*> m_statements;   // live statements by id; owned
    int m_lastStatementId;                    // the last id given out; first is 1
    int m_status;                             // -1 not opened, else the open's code
    bool m_readOnly;                          // opened read-only, never created
    QMutex m_mutex;                           // guards making and deleting statements
};
