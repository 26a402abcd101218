// Removing a stored record with everything below it: the children it holds,
// the children the database still links to it, their descendants and the
// link rows, in one transaction on one pooled connection.
#include "CDBConnection.h"
#include "CDBConnectionPool.h"
#include "CHIntent.h"
#include "StoreOptions.h"
#include "StoreSql.h"

using namespace storesql;

bool CHIntent::remove()
{
    QSharedPointer<CDBConnection> conn = CDBConnectionPool::getInstance().popDBConnection();
    DefaultsSnapshot before(this);
    const bool removed = remove_internal(conn, true);
    // The rows are still there after a rollback: the records must keep
    // reading as stored, with the ids of those rows.
    if (!removed)
        before.restore();
    CDBConnectionPool::getInstance().pushDBConnection(conn);
    return removed;
}

bool CHIntent::remove_internal(QSharedPointer<CDBConnection>& conn, bool outermost)
{
    WriteScope scope(*this, conn, outermost);
    if (!scope.opened())
        return false;
    auto fail = [&]() {
        scope.fail();
        return false;
    };

    bool ok = false;
    const int id = gi(QStringLiteral("h_id"), ok);
    // Under the tool's options a class without a table fails here, before
    // anything is read or deleted.
    if (StoreOptions::current().probeTableOnRemove) {
        const QString table = quoted(getName());
        if (table.isEmpty() || !run(conn, QStringLiteral("DELETE FROM %1 WHERE 0").arg(table), {}, getName()))
            return fail();
    }
    QMultiHash<int, QString> links;
    if (id > 0)
        links = getChildsFromPolymorphic(conn, QString(), getName(), id);

    for (const QString& member : getMemberList()) {
        for (const HSharedPtr& child : heldChildren(*this, member)) {
            const int childId = child->gi(QStringLiteral("h_id"), ok);
            if (childId <= 0)
                continue;
            if (!child->remove_internal(conn, false))
                return fail();
            links.remove(childId, linkKey(child->getName(), member));
        }
    }
    for (auto it = links.constBegin(); it != links.constEnd(); ++it) {
        const int cut = it.value().indexOf(kNameSeparator);
        if (!deleteChild(conn, it.key(), it.value().left(cut), it.value().mid(cut + kNameSeparator.size()),
                         id, getName()))
            return fail();
    }

    if (id > 0) {
        const QString ownTable = quoted(getName());
        const QString ownLinks = quoted(getName() + QStringLiteral("_polymorphic"));
        if (ownTable.isEmpty() || ownLinks.isEmpty())
            return fail();
        const QString parentType = gs(QStringLiteral("attachable_type"), ok);
        const long long parentId = gll(QStringLiteral("attachable_id"), ok);
        if (!parentType.isEmpty() && parentId != -1) {
            const QString parentLinks = quoted(parentType + QStringLiteral("_polymorphic"));
            if (parentLinks.isEmpty()
                || !run(conn,
                        QStringLiteral("DELETE FROM %1 WHERE parent_id=?1 AND child_id=?2 AND child_type=?3")
                            .arg(parentLinks),
                        {QVariant(parentId), QVariant(static_cast<long long>(id)), getName()}, getName()))
                return fail();
        }
        if (!run(conn, QStringLiteral("DELETE FROM %1 WHERE parent_id=?1").arg(ownLinks),
                 {QVariant(static_cast<long long>(id))}, getName())
            || !run(conn, QStringLiteral("DELETE FROM %1 WHERE h_id_h_LONGLONG=?1").arg(ownTable),
                    {QVariant(static_cast<long long>(id))}, getName()))
            return fail();
    }
    addDefaultMembers();
    return scope.commit();
}
