#pragma once
// The one process-wide pool of connections on one database file. A
// connection serves one operation between pop and push; the pool opens a new
// one whenever none is free. Every idle connection is on the pool's file:
// moving the pool to another file closes the idle ones, and a connection of
// another file pushed back is not kept. Every change of the pool runs under
// its mutex. Lock order: the pool mutex before a connection's.
#include <QList>
#include <QSharedPointer>
#include <QString>

#include <mutex>

class CDBConnection;

class CDBConnectionPool
{
public:
    static CDBConnectionPool& getInstance();
    virtual ~CDBConnectionPool();

    void setFileName(QString file);
    QSharedPointer<CDBConnection> popDBConnection();
    void pushDBConnection(QSharedPointer<CDBConnection> conn, bool discard = false);
    // Closes every free connection and empties the pool.
    void cleanUpDB();
    void reset();
    bool init();
    QString fileName() const;

private:
    CDBConnectionPool() = default;
    CDBConnectionPool(const CDBConnectionPool&) = delete;
    CDBConnectionPool& operator=(const CDBConnectionPool&) = delete;
    bool runPragma(QSharedPointer<CDBConnection>& conn, const QString& sql, const QString& expected);

    QList<QSharedPointer<CDBConnection>> m_free;   // given back, oldest first; all on m_fileName
    QString m_fileName;                            // file of every new connection
    mutable std::mutex m_mutex;                    // guards m_free and m_fileName (a
                                                   // standard mutex: ThreadSanitizer sees it)
};
