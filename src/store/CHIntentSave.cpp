// The write side of the object store: saving a record tree as new rows and
// writing a stored tree back, with its links. Every top-level call runs on
// one pooled connection inside one "BEGIN IMMEDIATE" transaction; the calls
// for children are nested on the same connection and transaction.
#include "CDBConnection.h"
#include "CDBConnectionPool.h"
#include "CDBStatement.h"
#include "CHIntent.h"
#include "StoreSql.h"

#include <cstdio>

using namespace storesql;

namespace {

// Kept out of the column lists of both INSERT and UPDATE: SQLite hands the id out, and an update
// uses it only to find the row.
const QString kIdMember = QStringLiteral("h_id");

// Binds every member that the statement names, as save and update do.
bool bindMembers(const CHIntent& record, CDBStatement* stmt)
{
    for (const QString& member : record.getMemberList()) {
        // The index is 0 for a name the statement does not contain, so members such as h_id, which
        // the SQL leaves out, are passed over without an error.
        const int index = stmt->bindParameterIndex(parameterName(member));
        if (index > 0 && !record.bindValue(member, index, stmt))
            return false;
    }
    return true;
}

// Runs `sql` with every member it names bound, and deletes the statement;
// a failure is printed under the record's class. True when it ran.
bool writeMembers(QSharedPointer<CDBConnection>& conn, const CHIntent& record, const QString& sql)
{
    CDBStatement* stmt = conn->createStatement(sql);
    if (!stmt)
        return false;
    // A failed bind stops the execute, so no row is written with some of its values missing.
    const bool written = bindMembers(record, stmt) && stmt->execute();
    if (!written)
        stmt->printStatusMsg(record.getName());
    conn->deleteStatement(&stmt);
    return written;
}

bool isChildMember(const CHIntent& record, const QString& member)
{
    const int t = record.type(member);
    return t == CHIntent::m_hsharedptr_id || t == CHIntent::m_hintentlist_id;
}

} // namespace

// Stores the tree and returns the record's id, or 0 on failure. A record that already has an id is
// passed to update, which in turn passes one with id -1 back here; the opposite conditions keep
// the two from calling each other endlessly.
int CHIntent::save(int attachableId, QString attachableType)
{
    if (!checkActiveRecordCompliant())
        return 0;
    bool ok = false;
    const long long id = gll(kIdMember, ok);
    if (ok && id != -1)
        return update(true);
    QSharedPointer<CDBConnection> conn = CDBConnectionPool::getInstance().popDBConnection();
    // Saving sets ids, parent data and times on the records as it goes. After a failure those ids
    // name no rows, and a record that kept one would be updated instead of inserted at the next
    // try.
    DefaultsSnapshot before(this);
    const int result = save_internal(conn, attachableId, attachableType);
    if (result == 0)
        before.restore();
    CDBConnectionPool::getInstance().pushDBConnection(conn);
    return result;
}

// Inserts this record's row, reads its id, then stores and links the children. Nested calls for
// children come through here too, by way of addToPolymorphicTable.
int CHIntent::save_internal(QSharedPointer<CDBConnection>& conn, int attachableId, QString attachableType)
{
    // Only a call that finds no open transaction is the outermost one; a child's save finds its
    // parent's transaction and joins it.
    WriteScope scope(*this, conn, !conn.isNull() && !inTransaction(conn));
    if (!scope.opened())
        return 0;
    auto fail = [&]() {
        scope.fail();
        return 0;
    };

    // These are set before the column list is built, so the new row is written with its parent and
    // times.
    amm(QStringLiteral("attachable_id"), attachableId);
    amm(QStringLiteral("attachable_type"), attachableType);
    amm(QStringLiteral("created_at"), timestamp());
    amm(QStringLiteral("update_at"), timestamp());

    QStringList columns;
    QStringList parameters;
    for (const QString& member : getMemberList()) {
        // Without h_id in the INSERT, SQLite assigns the next id itself.
        if (member == kIdMember)
            continue;
        // Both lists grow in the same step, so the nth column always matches the nth parameter.
        columns << makeColumnName(member);
        parameters << parameterName(member);
    }
    if (!writeMembers(conn, *this,
                      QStringLiteral("INSERT INTO %1 (%2) VALUES(%3);")
                          .arg(getName(), columns.join(QLatin1Char(',')), parameters.join(QLatin1Char(',')))))
        return fail();

    // This must be asked on the same connection and before any child is saved, since every further
    // insert changes the answer.
    CDBStatement* stmt = conn->createStatement(QStringLiteral("SELECT last_insert_rowid()"));
    if (!stmt)
        return fail();
    bool ok = false;
    int id = 0;
    if (stmt->execute())
        id = stmt->getInt(0, ok);
    if (!ok) {
        stmt->printStatusMsg(getName());
        conn->deleteStatement(&stmt);
        return fail();
    }
    conn->deleteStatement(&stmt);
    amm(kIdMember, id);

    // The children come after the parent's row because their rows and the link rows carry the
    // parent's id.
    for (const QString& member : getMemberList()) {
        for (HSharedPtr child : heldChildren(*this, member)) {
            if (!addToPolymorphicTable(conn, child, getName(), id, member))
                return fail();
        }
    }
    return scope.commit() ? id : 0;
}

// Stores one child and then adds its link row. For parent 7 and a child saved as 12 in member
// items, the row is 7, 12, the child's class, items. The caller gives up its whole write if this
// returns false.
bool CHIntent::addToPolymorphicTable(QSharedPointer<CDBConnection>& conn, HSharedPtr& child,
                                     QString parentClass, int parentId, QString memberName)
{
    if (child.isNull())
        return false;
    bool ok = false;
    const long long childId = child->gll(kIdMember, ok);
    // An id of -1 marks a child without a row, which is inserted. Any other child is given its new
    // parent and its existing row is updated.
    if (ok && childId == -1) {
        if (child->save_internal(conn, parentId, parentClass) == 0)
            return false;
    } else {
        child->amm(QStringLiteral("attachable_id"), parentId);
        child->amm(QStringLiteral("attachable_type"), parentClass);
        if (child->update_internal(conn, true, false) <= 0)
            return false;
    }
    const QString table = quoted(parentClass + QStringLiteral("_polymorphic"));
    if (table.isEmpty())
        return false;
    // The child's id is read again here, because for a new child save_internal has only just set
    // it.
    return run(conn,
               QStringLiteral("INSERT INTO %1 (parent_id,child_id,child_type,child_name) VALUES(?1,?2,?3,?4);")
                   .arg(table),
               {QVariant(static_cast<long long>(parentId)), QVariant(child->gll(kIdMember, ok)),
                child->getName(), memberName},
               getName());
}

// With write true the tree is written back, with false it is loaded from its row. Both return the
// id, or 0 on failure.
int CHIntent::update(bool write)
{
    if (!checkActiveRecordCompliant())
        return 0;
    bool ok = false;
    const long long id = gll(kIdMember, ok);
    // Without a row there is nothing to load, while a write becomes a first save; -1 and the empty
    // class name mean it has no parent.
    if (ok && id == -1)
        return write ? save(-1, QString()) : 0;
    QSharedPointer<CDBConnection> conn = CDBConnectionPool::getInstance().popDBConnection();
    DefaultsSnapshot before(this);
    const int result = update_internal(conn, write, true);
    // Only a failed write puts the old values back; a load does not use the snapshot.
    if (result == 0 && write)
        before.restore();
    CDBConnectionPool::getInstance().pushDBConnection(conn);
    return result;
}

// Forward: the load mode of update_internal lives with the finder.
int loadStoredRecord(CHIntent& record, QSharedPointer<CDBConnection>& conn);

// Writes the row, then brings the links of each child member in line with the children now held.
// outermost is false for children, whose writes belong to the transaction of the record above.
int CHIntent::update_internal(QSharedPointer<CDBConnection>& conn, bool write, bool outermost)
{
    if (conn.isNull())
        return 0;
    if (!write)
        return loadStoredRecord(*this, conn);
    WriteScope scope(*this, conn, outermost);
    if (!scope.opened())
        return 0;
    auto fail = [&]() {
        scope.fail();
        return 0;
    };

    amm(QStringLiteral("update_at"), timestamp());
    bool ok = false;
    const int id = gi(kIdMember, ok);
    QStringList assignments;
    for (const QString& member : getMemberList()) {
        // created_at is written back with the value the record holds; only update_at was renewed
        // above.
        if (member != kIdMember)
            assignments << makeColumnName(member) + QLatin1Char('=') + parameterName(member);
    }
    if (!writeMembers(conn, *this,
                      QStringLiteral("UPDATE %1 SET %2 WHERE h_id_h_LONGLONG='%3'")
                          .arg(getName(), assignments.join(QLatin1Char(',')))
                          .arg(id)))
        return fail();
    // The row has gone (removed by someone else): writing "nothing" is no
    // success, and re-linking children to a missing parent would leave
    // orphans behind.
    if (conn->changes() == 0) {
        std::printf("%s Error :: no row with id %d to update\n", getName().toLatin1().constData(), id);
        std::fflush(stdout);
        return fail();
    }

    for (const QString& member : getMemberList()) {
        if (!isChildMember(*this, member))
            continue;
        // The stored links of this one member are the starting point. Children still held are
        // struck off, so what remains was dropped since the last write. With 4 and 5 stored and 5
        // and a new child held, 5 is updated, the new one inserted and 4 deleted.
        QMultiHash<int, QString> links = getChildsFromPolymorphic(conn, member, getName(), id);
        for (HSharedPtr child : heldChildren(*this, member)) {
            const long long childId = child->gll(kIdMember, ok);
            const bool hasId = ok;
            const QString key = linkKey(child->getName(), member);
            bool stored = true;
            if (hasId && childId == -1) {
                stored = addToPolymorphicTable(conn, child, getName(), id, member);
            } else if (hasId && links.contains(static_cast<int>(childId), key)) {
                // The link row already exists, so only the child's own row and its children are
                // written.
                stored = child->update_internal(conn, true, false) != 0;
                links.remove(static_cast<int>(childId), key);
            } else if (hasId) {
                // The child has a row but no link from this member, for example after moving from
                // another parent, so it is updated with its new parent and linked.
                stored = addToPolymorphicTable(conn, child, getName(), id, member);
            }
            if (!stored)
                return fail();
        }
        for (auto it = links.constBegin(); it != links.constEnd(); ++it) {
            const int cut = it.value().indexOf(kNameSeparator);
            const QString childType = it.value().left(cut);
            const QString childName = it.value().mid(cut + kNameSeparator.size());
            // A dropped child is deleted with everything below it, not merely unlinked.
            if (!deleteChild(conn, it.key(), childType, childName, id, getName()))
                return fail();
        }
    }
    return scope.commit() ? id : 0;
}

// Reads the children linked to a parent as child id to class and member name. An empty childName
// takes all members, as the deletions need; a name limits it to one member, as update_internal
// needs.
QMultiHash<int, QString> CHIntent::getChildsFromPolymorphic(QSharedPointer<CDBConnection>& conn,
                                                           QString childName, QString className,
                                                           int parentId)
{
    // A multi-hash, because ids are counted per table: two children of different classes can both
    // have id 3, and the key text tells them apart.
    QMultiHash<int, QString> links;
    const QString table = quoted(className + QStringLiteral("_polymorphic"));
    if (className.isEmpty() || parentId < 1 || table.isEmpty() || conn.isNull())
        return links;
    const QString sql = childName.isEmpty()
        ? QStringLiteral("SELECT child_id , child_type, child_name FROM  %1 WHERE parent_id=?1").arg(table)
        : QStringLiteral("SELECT child_id , child_type , child_name FROM  %1 WHERE parent_id=?1 AND child_name=?2")
              .arg(table);
    CDBStatement* stmt = conn->createStatement(sql);
    if (!stmt)
        return links;
    // The second parameter exists only in the statement with a member name, so it is bound only
    // then.
    bool bound = stmt->bindInt64(1, parentId) && (childName.isEmpty() || stmt->bindString(2, childName));
    if (!bound || !stmt->execute()) {
        stmt->printStatusMsg(getName());
        conn->deleteStatement(&stmt);
        return links;
    }
    // No columns means no current row, so an empty result skips the loop.
    while (stmt->numColumns() > 0) {
        const LinkRow row = readLinkRow(stmt);
        // Link rows are file content: their names become table names and
        // member names, so only plain identifiers are taken.
        if (row.childId != 0 && !row.childType.isEmpty() && !row.childName.isEmpty()) {
            if (isIdentifier(row.childType) && isIdentifier(row.childName))
                links.insert(row.childId, linkKey(row.childType, row.childName));
            else
                std::printf("%s Error :: refusing link row with child type or name %s / %s\n",
                            getName().toLatin1().constData(), row.childType.toUtf8().constData(),
                            row.childName.toUtf8().constData());
        }
        if (!stmt->nextRow())
            break;
    }
    std::fflush(stdout);
    conn->deleteStatement(&stmt);
    return links;
}

// Deletes from the bottom up: first the descendants, then the child's row, then the link from its
// parent. It needs an open transaction around it, because a false return leaves the deletions made
// so far for the caller to roll back.
bool CHIntent::deleteChild(QSharedPointer<CDBConnection>& conn, int childId, QString childType,
                           QString childName, int parentId, QString parentClass)
{
    DepthGuard depth;
    const QString childTable = quoted(childType);
    const QString parentLinks = quoted(parentClass + QStringLiteral("_polymorphic"));
    // The links come from the database and could lead back to a record already being deleted; the
    // depth limit ends such a chain as a failure.
    if (depth.tooDeep() || childTable.isEmpty() || parentLinks.isEmpty())
        return false;
    const QMultiHash<int, QString> grandchildren = getChildsFromPolymorphic(conn, QString(), childType, childId);
    for (auto it = grandchildren.constBegin(); it != grandchildren.constEnd(); ++it) {
        const int cut = it.value().indexOf(kNameSeparator);
        // In the nested call this child is the parent, so the link rows in its own link table go
        // as its children are deleted.
        if (!deleteChild(conn, it.key(), it.value().left(cut), it.value().mid(cut + kNameSeparator.size()),
                         childId, childType))
            return false;
    }
    Q_UNUSED(childName);
    if (!run(conn, QStringLiteral("DELETE  FROM %1 WHERE h_id_h_LONGLONG=?1").arg(childTable),
             {QVariant(static_cast<long long>(childId))}, getName()))
        return false;
    // The class is part of the condition because the same parent can hold a child of another class
    // with the same id.
    return run(conn,
               QStringLiteral("DELETE FROM %1 WHERE parent_id=?1 AND child_id=?2 AND child_type=?3").arg(parentLinks),
               {QVariant(static_cast<long long>(parentId)), QVariant(static_cast<long long>(childId)), childType},
               getName());
}
