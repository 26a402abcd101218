#pragma once
// Looks into a database file with SQLite's own C interface, beside the store,
// so that tests see what the file holds and not what the store says.
#include "Printers.h"

#include <QString>
#include <QStringList>
#include <QList>

#include <sqlite3.h>

class RawDb
{
public:
    explicit RawDb(const QString& path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_busy_timeout(m_db, 10000);
    }
    ~RawDb() { sqlite3_close(m_db); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    // Every row of a query, each column as text ("<null>" for NULL).
    QList<QStringList> rows(const QString& sql) const
    {
        QList<QStringList> result;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            result.append(QStringList{QStringLiteral("<error> ") + QString::fromUtf8(sqlite3_errmsg(m_db))});
            return result;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const unsigned char* text = sqlite3_column_text(stmt, i);
                row << (text ? QString::fromUtf8(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt, i))
                             : QStringLiteral("<null>"));
            }
            result.append(row);
        }
        sqlite3_finalize(stmt);
        return result;
    }
    // The first column of the first row, "" when there is none.
    QString one(const QString& sql) const
    {
        const QList<QStringList> r = rows(sql);
        return r.isEmpty() || r.first().isEmpty() ? QString() : r.first().first();
    }
    int count(const QString& table) const { return one(QStringLiteral("SELECT count(*) FROM ") + table).toInt(); }
    bool exec(const QString& sql) const
    {
        return sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Everything the file holds in its tables, for before/after comparisons.
    // Without the id counters, when asked: removed rows leave them behind.
    QString dump(bool withSequence = true) const
    {
        QString all;
        for (const QStringList& t : rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"))) {
            if (!withSequence && t.first() == QLatin1String("sqlite_sequence"))
                continue;
            all += t.first() + QLatin1Char('\n');
            for (const QStringList& r : rows(QStringLiteral("SELECT * FROM \"%1\" ORDER BY 1").arg(t.first())))
                all += r.join(QLatin1Char('|')) + QLatin1Char('\n');
        }
        return all;
    }
    // "name TYPE" of every column of a table, in table order.
    QStringList columns(const QString& table) const
    {
        QStringList cols;
        for (const QStringList& r : rows(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table)))
            cols << r.at(1) + QLatin1Char(' ') + r.at(2) + (r.at(3) == QLatin1String("1") ? QStringLiteral(" NOT NULL") : QString())
                    + (r.at(5) == QLatin1String("1") ? QStringLiteral(" PK") : QString());
        return cols;
    }

private:
    sqlite3* m_db = nullptr;
};
