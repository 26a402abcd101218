// Writing the migrated records: each one converted to the running version's
// form and inserted, with its children, as new rows of the target database,
// one transaction per top-level record, on the one connection of the transfer.
#include "CDBConnection.h"
#include "CDBConnectionPool.h"
#include "CDBStatement.h"
#include "CLogger.h"
#include "CMigrationSequence.h"
#include "StoreSql.h"

using namespace storesql;

namespace {
const QString kIdMember = QStringLiteral("h_id");
} // namespace

bool CMigrationSequence::transferData()
{
    QSharedPointer<CDBConnection> conn = CDBConnectionPool::getInstance().popDBConnection();
    for (const QSharedPointer<CHIntent>& record : m_records) {
        QSharedPointer<CHIntent> converted = copyToNewStructure(record, conn);
        if (converted.isNull() || (converted->resetActiveRecord(), save(converted, conn, -1, QString())) == 0) {
            KAVO_LOG(CLogger::ERROR, QStringLiteral("ERROR :: to save data for %1").arg(record->getName()));
            return false;
        }
        KAVO_LOG(CLogger::INFO, QStringLiteral("Successfully transfered and saved data for %1").arg(record->getName()));
    }
    return true;
}

QSharedPointer<CHIntent> CMigrationSequence::copyToNewStructure(QSharedPointer<CHIntent> old,
                                                                QSharedPointer<CDBConnection> conn)
{
    if (old.isNull())
        return QSharedPointer<CHIntent>();
    QSharedPointer<CHIntent> structure = getStructure(old->getName());
    if (structure.isNull()) {
        // A class with neither a structure nor a table in the target cannot
        // be written: the record converts to nothing and the transfer stops
        // before any folder is moved.
        structure = createTableStructure(old->getName(), conn);
        if (structure.isNull())
            return structure;
        structure->setName(old->getName());
        m_structures.insert(old->getName(), structure);
    }
    QSharedPointer<CHIntent> copy(structure->clone());
    copy->enableActiveRecord();
    bool ok = false;
    for (const QString& member : copy->getMemberList()) {
        const int t = copy->type(member);
        if (!old->hasMember(member) || old->type(member) != t)
            continue;
        if (t == m_hsharedptrId) {
            QSharedPointer<CHIntent> child = copyToNewStructure(old->gh(member, ok), conn);
            if (child.isNull())
                return child;
            copy->amm(member, child, true);
        } else if (t == m_hintentlistId) {
            HIntentList children;
            for (const QSharedPointer<CHIntent>& element : old->ghl(member, ok)) {
                QSharedPointer<CHIntent> child = copyToNewStructure(element, conn);
                if (child.isNull())
                    return child;
                children << child;
            }
            copy->amm(member, children, true);
        } else if (const QVariant* value = old->pr_findMember(member)) {
            *copy->pr_findMember(member) = *value;
        }
    }
    return copy;
}

int CMigrationSequence::save(QSharedPointer<CHIntent> record, QSharedPointer<CDBConnection>& conn,
                             int attachableId, QString attachableType)
{
    DepthGuard depth;
    if (record.isNull() || conn.isNull() || depth.tooDeep())
        return 0;
    const bool topLevel = !inTransaction(conn);
    if (topLevel && !sqlTransaction(conn, true))
        return 0;
    record->amm(QStringLiteral("attachable_id"), attachableId);
    record->amm(QStringLiteral("attachable_type"), attachableType);
    record->amm(QStringLiteral("created_at"), timestamp());
    record->amm(QStringLiteral("update_at"), timestamp());

    QStringList columns;
    QStringList parameters;
    for (const QString& member : record->getMemberList()) {
        if (member == kIdMember)
            continue;
        columns << makeColumnName(record, member);
        parameters << parameterName(member);
    }
    auto fail = [&](CDBStatement* stmt) {
        if (stmt) {
            stmt->printStatusMsg(record->getName());
            conn->deleteStatement(&stmt);
        }
        if (topLevel)
            rollBack(conn);
        return 0;
    };
    CDBStatement* stmt = conn->createStatement(QStringLiteral("INSERT INTO %1 (%2) VALUES(%3);")
                                                   .arg(record->getName(), columns.join(QLatin1Char(',')),
                                                        parameters.join(QLatin1Char(','))));
    if (!stmt)
        return fail(nullptr);
    for (const QString& member : record->getMemberList()) {
        const int index = stmt->bindParameterIndex(parameterName(member));
        if (index > 0 && !bindValue(member, index, stmt, record))
            return fail(stmt);
    }
    if (!stmt->execute())
        return fail(stmt);
    conn->deleteStatement(&stmt);
    stmt = conn->createStatement(QStringLiteral("SELECT last_insert_rowid()"));
    if (!stmt || !stmt->execute())
        return fail(stmt);
    bool ok = false;
    int id = stmt->numColumns() > 0 ? stmt->getInt(0, ok) : -1;
    conn->deleteStatement(&stmt);
    record->amm(kIdMember, id);

    for (const QString& member : record->getMemberList()) {
        HIntentList children;
        if (record->type(member) == m_hsharedptrId)
            children << record->gh(member, ok);
        else if (record->type(member) == m_hintentlistId)
            children = record->ghl(member, ok);
        for (QSharedPointer<CHIntent> child : children) {
            if (!addToPolymorphicTable(conn, child, record->getName(), id, member))
                return fail(nullptr);
        }
    }
    if (topLevel && !sqlTransaction(conn, false))
        return fail(nullptr);
    return id;
}

bool CMigrationSequence::addToPolymorphicTable(QSharedPointer<CDBConnection>& conn, QSharedPointer<CHIntent>& child,
                                               QString parentClass, int parentId, QString memberName)
{
    if (child.isNull())
        return false;
    bool ok = false;
    if (child->gll(kIdMember, ok) != -1 || !ok)
        return false;
    const int childId = save(child, conn, parentId, parentClass);
    if (childId < 1)
        return false;
    const QString table = quoted(parentClass + QStringLiteral("_polymorphic"));
    return !table.isEmpty()
        && run(conn, QStringLiteral("INSERT INTO %1 (parent_id,child_id,child_type,child_name) VALUES(?1,?2,?3,?4);").arg(table),
               {QVariant(static_cast<long long>(parentId)), QVariant(static_cast<long long>(childId)), child->getName(),
                memberName},
               QString());
}

bool CMigrationSequence::bindValue(QString member, int index, CDBStatement* stmt, QSharedPointer<CHIntent> record)
{
    return !record.isNull() && record->bindValue(member, index, stmt);
}

QString CMigrationSequence::makeColumnName(QSharedPointer<CHIntent> record, QString member)
{
    return record.isNull() ? QString() : record->makeColumnName(member);
}

bool CMigrationSequence::sqlTransaction(QSharedPointer<CDBConnection>& conn, bool begin)
{
    return executeStatement(conn, begin ? QStringLiteral("BEGIN") : QStringLiteral("COMMIT"), false);
}

bool CMigrationSequence::rollBack(QSharedPointer<CDBConnection>& conn)
{
    return executeStatement(conn, QStringLiteral("ROLLBACK"), false);
}

bool CMigrationSequence::executeStatement(QSharedPointer<CDBConnection>& conn, QString sql, bool rollbackOnFail)
{
    if (conn.isNull() || sql.isEmpty())
        return false;
    if (run(conn, sql, {}, QString()))
        return true;
    if (rollbackOnFail)
        rollBack(conn);
    return false;
}
