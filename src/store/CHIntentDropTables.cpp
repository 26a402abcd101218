// Dropping whole tables and blanking columns by the names a command line
// gives (the table-drop tool's work).
//
// A given name only finds its table: the statements name the table as the
// database lists it (matched ignoring case) and the columns as the table
// declares them (matched exactly), double-quoted, and a stored name that is
// no plain identifier is refused before any SQL is made.
//
// A class table and its link table ("<table>_polymorphic") go together, in
// one transaction: the ids of a dropped table start again, so a link table
// left behind would hand its old children to the next records saved.
//
// A database that stays busy past the wait ends the run where it gave up:
// what is left would fail at once, and a listing that could not be read
// would report every name missing.
#include "CDBConnection.h"
#include "CDBConnectionPool.h"
#include "CDBStatement.h"
#include "CHIntent.h"
#include "StoreSql.h"

using namespace storesql;

namespace {

const QString kLinkSuffix = QStringLiteral("_polymorphic");

// The entry of `tables` that is `name` ignoring case, or "" when none is.
QString storedName(const QStringList& tables, const QString& name)
{
    for (const QString& table : tables) {
        if (table.compare(name, Qt::CaseInsensitive) == 0)
            return table;
    }
    return QString();
}

// Runs "DROP TABLE" on the stored name; the statement layer prints a failure
// with the name as prefix.
bool dropOn(QSharedPointer<CDBConnection>& conn, const QString& table)
{
    const QString name = quoted(table);
    if (name.isEmpty()) {
        print(QStringLiteral("%1 Error :: not a table name\n").arg(table));
        return false;
    }
    return run(conn, QStringLiteral("DROP TABLE %1").arg(name), {}, table);
}

// How dropping a table with its link table went.
enum class PairDrop { Dropped, TableFailed, LinkFailed };

// Drops `table` and, when it is not empty, `link`, in one transaction on one
// connection; on any failure neither goes.
PairDrop dropPair(const QString& table, const QString& link)
{
    CDBConnectionPool& pool = CDBConnectionPool::getInstance();
    QSharedPointer<CDBConnection> conn = pool.popDBConnection();
    PairDrop result = PairDrop::TableFailed;
    if (run(conn, QStringLiteral("BEGIN IMMEDIATE"), {}, table)) {
        if (!dropOn(conn, table))
            result = PairDrop::TableFailed;
        else if (!link.isEmpty() && !dropOn(conn, link))
            result = PairDrop::LinkFailed;
        else if (run(conn, QStringLiteral("COMMIT"), {}, table))
            result = PairDrop::Dropped;
        if (result != PairDrop::Dropped)
            run(conn, QStringLiteral("ROLLBACK"), {}, table);
    }
    pool.pushDBConnection(conn);
    return result;
}

// Drops the stored table and its link table, when `tables` holds one, and
// takes what went off `tables`. Prints the failure with `given`, the name
// as the caller wrote it, or with the link table's name.
bool dropWithLinkTable(QStringList& tables, const QString& table, const QString& given, const QString& failure)
{
    const QString link = storedName(tables, table + kLinkSuffix);
    switch (dropPair(table, link)) {
    case PairDrop::Dropped:
        tables.removeOne(table);
        if (!link.isEmpty())
            tables.removeOne(link);
        return true;
    case PairDrop::LinkFailed:
        print(failure.arg(link));
        return false;
    case PairDrop::TableFailed:
        break;
    }
    print(failure.arg(given));
    return false;
}

// One argument of resetTables: its table and its columns. A third part
// leaves the table empty.
struct TableArgument
{
    QString table;
    QStringList columns;
};

TableArgument parseArgument(const QString& argument)
{
    const QStringList parts = argument.split(QLatin1Char(':'));
    TableArgument parsed;
    if (parts.size() > 2)
        return parsed;
    parsed.table = parts.first();
    if (parts.size() == 2)
        parsed.columns = parts.at(1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    return parsed;
}

// The columns the table declares, in table order; empty when the table
// does not exist or cannot be read.
QStringList declaredColumns(QSharedPointer<CDBConnection>& conn, const QString& table)
{
    QStringList declared;
    CDBStatement* stmt = conn->createStatement(QStringLiteral("SELECT name FROM pragma_table_info(?1)"));
    if (!stmt)
        return declared;
    if (stmt->bindString(1, table) && stmt->execute()) {
        bool ok = false;
        while (stmt->numColumns() > 0) {
            declared << stmt->getText(0, ok);
            if (!stmt->nextRow())
                break;
        }
    }
    conn->deleteStatement(&stmt);
    return declared;
}

// "UPDATE <table> SET <column>='', ...;" over the listed columns the table
// declares (listed names it does not declare are passed over). With none
// left the text holds no assignment, and SQLite refuses it when it runs.
// Empty when the table does not exist or a name must be refused.
QString blankingStatement(QSharedPointer<CDBConnection>& conn, const QString& table, const QStringList& columns)
{
    const QString name = quoted(table);
    if (name.isEmpty()) {
        print(QStringLiteral("%1 Error :: not a table name\n").arg(table));
        return QString();
    }
    const QStringList declared = declaredColumns(conn, table);
    if (declared.isEmpty())
        return QString();
    QString sql = QStringLiteral("UPDATE %1 SET ").arg(name);
    for (const QString& column : declared) {
        if (column.isEmpty() || !columns.contains(column))
            continue;
        const QString quotedColumn = quoted(column);
        if (quotedColumn.isEmpty()) {
            print(QStringLiteral("%1 Error :: not a column name\n").arg(column));
            return QString();
        }
        sql += quotedColumn + QStringLiteral("='', ");
    }
    const int lastComma = sql.lastIndexOf(QLatin1Char(','));
    if (lastComma >= 0)
        sql.replace(lastComma, 1, QLatin1Char(';'));
    return sql;
}

} // namespace

bool CHIntent::dropTable(QString table)
{
    CDBConnectionPool& pool = CDBConnectionPool::getInstance();
    QSharedPointer<CDBConnection> conn = pool.popDBConnection();
    const bool dropped = dropOn(conn, table);
    pool.pushDBConnection(conn);
    return dropped;
}

bool CHIntent::dropTables(QStringList tables)
{
    QStringList stored = getTableList();
    const QString failure = QStringLiteral("Failed to drop the table : %1 \n");
    bool all = true;
    for (const QString& name : tables) {
        if (CDBStatement::gaveUpOnBusy())
            return false;
        const QString table = storedName(stored, name);
        if (table.isEmpty()) {
            print(QStringLiteral("Unable to find the table %1 for dropping\n").arg(name));
            all = false;
        } else if (!dropWithLinkTable(stored, table, name, failure)) {
            all = false;
        }
    }
    return all;
}

bool CHIntent::resetTables(QStringList arguments)
{
    QStringList stored = getTableList();
    const QString failure = QStringLiteral("Failed to reset column or drop the table : %1 \n");
    for (const QString& argument : arguments) {
        if (CDBStatement::gaveUpOnBusy())
            return false;
        const TableArgument parsed = parseArgument(argument);
        if (parsed.table.isEmpty()) {
            print(QStringLiteral("Table name is not provided in the commandline\n"));
            return false;
        }
        const QString table = storedName(stored, parsed.table);
        if (table.isEmpty()) {
            print(QStringLiteral("%1 table is not present in the DB\n").arg(parsed.table));
            return false;
        }
        if (parsed.columns.isEmpty()) {
            if (!dropWithLinkTable(stored, table, parsed.table, failure))
                return false;
        } else if (!resetColumns(table, parsed.columns)) {
            print(failure.arg(parsed.table));
            return false;
        }
    }
    return true;
}

bool CHIntent::resetColumns(QString table, QStringList columns)
{
    CDBConnectionPool& pool = CDBConnectionPool::getInstance();
    QSharedPointer<CDBConnection> conn = pool.popDBConnection();
    if (conn.isNull() || !conn->isIntialized())
        return false;
    const QString sql = blankingStatement(conn, table, columns);
    bool updated = false;
    if (!sql.isEmpty()) {
        CDBStatement* stmt = conn->createStatement(sql);
        updated = stmt && stmt->execute();
        if (stmt)
            conn->deleteStatement(&stmt);
    }
    pool.pushDBConnection(conn);
    return updated;
}
