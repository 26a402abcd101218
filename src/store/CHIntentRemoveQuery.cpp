// Removing the stored records a selection names, each with its children and
// link rows. A selection takes at most 9999 records, so the removals by
// member value run batch after batch until one selects nothing: stopping
// after the first batch would leave the rest behind and still say done.
#include "CDBConnection.h"
#include "CDBConnectionPool.h"
#include "CDBStatement.h"
#include "CHIntent.h"
#include "StoreSql.h"

#include <functional>

using namespace storesql;

namespace {

const int kBatch = 9999;

// One selected row: the record's id and where it hangs.
struct Selected
{
    int id = 0;
    QString attachableType;
    long long attachableId = -1;
};

// The rows `query` selects, read on `conn`; false when it did not run.
bool selectRows(QSharedPointer<CDBConnection>& conn, const QString& query, const QStringList& binds,
                const QString& prefix, QList<Selected>& rows)
{
    CDBStatement* stmt = conn->createStatement(query);
    if (!stmt)
        return false;
    const bool ran = bindAll(stmt, binds) && stmt->execute();
    if (ran) {
        bool ok = false;
        while (stmt->numColumns() >= 3) {
            rows.append({stmt->getInt(0, ok), stmt->getText(1, ok), stmt->getInt64(2, ok)});
            if (!stmt->nextRow())
                break;
        }
    } else {
        stmt->printStatusMsg(prefix);
    }
    conn->deleteStatement(&stmt);
    return ran;
}

// Removes what `query` selects in one transaction; the number of records
// removed, or -1 on failure (everything rolled back).
int removeSelected(CHIntent& prototype, const QString& query, const QStringList& binds)
{
    if (query.isEmpty())
        return -1;
    CDBConnectionPool& pool = CDBConnectionPool::getInstance();
    QSharedPointer<CDBConnection> conn = pool.popDBConnection();
    if (conn.isNull() || !conn->isIntialized())
        return -1;
    int removed = -1;
    {
        WriteScope scope(prototype, conn, true);
        QList<Selected> rows;
        if (!scope.opened()) {
            pool.pushDBConnection(conn);
            return -1;
        }
        bool done = selectRows(conn, query, binds, prototype.getName(), rows);
        for (const Selected& row : rows) {
            // A row without a proper id would be selected again and again.
            QScopedPointer<CHIntent> record(CHIntent::factory(prototype.getName(), false));
            done = done && row.id > 0 && record;
            if (!done)
                break;
            record->amm(QStringLiteral("h_id"), row.id);
            record->amm(QStringLiteral("attachable_type"), row.attachableType);
            record->amm(QStringLiteral("attachable_id"), row.attachableId);
            done = record->remove_internal(conn, false);
        }
        if (!done)
            scope.fail();
        else if (scope.commit())
            removed = rows.size();
    }
    pool.pushDBConnection(conn);
    return removed;
}

// Runs the selection `make` builds, limited to a batch, until it selects
// nothing; true then.
bool removeInBatches(const QString& className, const std::function<QString(const CHIntent&, QStringList&)>& make)
{
    const HSharedPtr prototype = CHIntent::getRegisteredClass(className);
    if (prototype.isNull())
        return false;
    for (;;) {
        QStringList binds;
        const int removed = removeSelected(*prototype, make(*prototype, binds), binds);
        if (removed <= 0)
            return removed == 0;
    }
}

} // namespace

bool CHIntent::executeRemoveQuery(const HSharedPtr& prototype, QString query, QStringList binds)
{
    return !prototype.isNull() && removeSelected(*prototype, query, binds) >= 0;
}

bool CHIntent::remove(QString className, QString member, QString value)
{
    if (member.isEmpty())
        return false;
    return removeInBatches(className, [&](const CHIntent& prototype, QStringList& binds) {
        return prototype.makeSearchQuery(member, value, 0, kBatch, QStringLiteral("h_id"), true, true, binds);
    });
}

bool CHIntent::removeValuesInList(QString className, QString member, QStringList values)
{
    if (member.isEmpty() || values.isEmpty())
        return false;
    return removeInBatches(className, [&](const CHIntent& prototype, QStringList& binds) {
        return prototype.makeSearchQuery(member, values, 0, kBatch, QStringLiteral("h_id"), true, true, binds);
    });
}
