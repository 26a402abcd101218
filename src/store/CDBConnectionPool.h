#pragma once
// The one process-wide pool of connections on one database file. A
// connection serves one operation between pop and push; the pool opens a new
// one whenever none is free. Lock order: the pool mutex before a connection's.
#include <QList>
#include <QMutex>
#include <QSharedPointer>
#include <QString>

class CDBConnection;

class CDBConnectionPool
{
public:
    static CDBConnectionPool& getInstance();
    virtual ~CDBConnectionPool();

    void setFileName(QString file);
    QSharedPointer<CDBConnection> popDBConnection();
    void pushDBConnection(QSharedPointer<CDBConnection> conn, bool discard = false);
    void reset();
    bool init();
    QString fileName() const { return m_fileName; }

private:
    CDBConnectionPool() = default;
    CDBConnectionPool(const CDBConnectionPool&) = delete;
    CDBConnectionPool& operator=(const CDBConnectionPool&) = delete;
    bool runPragma(QSharedPointer<CDBConnection>& conn, const char* sql);

    QList<QSharedPointer<CDBConnection>> m_free;   // given back, oldest first
    QString m_fileName;                            // file of every new connection
    QMutex m_mutex;                                // guards m_free in pop and push
};
