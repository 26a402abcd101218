// How a storable record lies in SQLite: its class table, link table and
// indexes, their creation and in-place upgrade, column names and types, value
// binding, the transaction statements and the compliance check.
#include "CDBConnection.h"
#include "CDBConnectionPool.h"
#include "CDBStatement.h"
#include "CHIntent.h"
#include "MemberTypes.h"
#include "StoreSql.h"

#include <cstdio>
#include <typeinfo>

using namespace storesql;

namespace {

// The member that becomes the row id: makeColumnType gives it the autoincrement primary key,
// provided it holds a 64-bit integer.
const QString kIdMember = QStringLiteral("h_id");

QString joined(const QStringList& parts)
{
    return parts.join(QLatin1Char(','));
}

// Runs one statement without values on `conn`; on failure prints its status
// with `prefix`. A statement that cannot be made is a failure without text.
bool runPlain(QSharedPointer<CDBConnection>& conn, const QString& sql, const QString& prefix)
{
    // An empty statement counts as a failure, so a piece of SQL that could not be built stops the
    // caller instead of passing as done.
    if (conn.isNull() || sql.isEmpty())
        return false;
    CDBStatement* stmt = conn->createStatement(sql);
    if (!stmt)
        return false;
    const bool ok = stmt->execute();
    // The message is taken from the statement, so it has to be printed before the statement is
    // deleted below.
    if (!ok)
        stmt->printStatusMsg(prefix);
    conn->deleteStatement(&stmt);
    return ok;
}

} // namespace

// Walks the registered prototypes and lets each active record class create or upgrade its own
// table. Every class has its own transaction in createTable, so one that fails is reported and the
// loop carries on with the rest.
void CHIntent::initializeDataBase()
{
    if (!mp_registeredClasses)
        return;
    for (auto it = mp_registeredClasses->constBegin(); it != mp_registeredClasses->constEnd(); ++it) {
        const HSharedPtr& prototype = it.value();
        if (prototype.isNull() || !prototype->isActiveRecord())
            continue;
        if (!prototype->createTable())
            print(QStringLiteral("Error creating table for class %1\n").arg(prototype->getName()));
    }
}

// Checks and creates within one transaction. migrationCheck answers 0 for no table yet, 1 for a
// failed upgrade and 2 for a table ready to use; only 0 leads to the CREATE statements, so state 2
// goes straight to the commit.
bool CHIntent::createTable()
{
    QSharedPointer<CDBConnection> conn = CDBConnectionPool::getInstance().popDBConnection();
    // The write lock is taken before the table is looked at, so no other connection can create or
    // alter it between the check and the statements that follow.
    if (conn.isNull() || !sqlTransaction(conn, true))
        return false;
    const int state = migrationCheck(conn);
    if (state == 1) {
        // SQLite's schema changes are transactional, so this also undoes the columns
        // migrationCheck had already added before the step that failed.
        rollBack(conn);
        return false;
    }
    if (state == 0) {
        const QString name = getName();
        QStringList columns;
        QStringList keyColumns;
        for (const QString& member : getMemberList()) {
            const QString column = makeColumnName(member);
            columns << column + QLatin1Char(' ') + makeColumnType(member);
            // Key columns are collected under their column names, since the index below is made on
            // the table and not on the class members.
            if (m_primaryKeys.contains(member))
                keyColumns << column;
        }
        QStringList statements;
        statements << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(name, joined(columns));
        // One index spans all key columns, so their combination must be unique: with keys a and b,
        // the rows (1,2) and (1,3) can coexist, but a second (1,2) is refused.
        if (!keyColumns.isEmpty())
            statements << QStringLiteral("CREATE UNIQUE INDEX %1_index ON %1 (%2)").arg(name, joined(keyColumns));
        // The link table holds one row per parent and child: the two ids, the child's class and
        // the member that holds it. The class is needed because ids are counted per table, so
        // child_id alone does not identify a record.
        statements << QStringLiteral("CREATE TABLE IF NOT EXISTS %1_polymorphic ( h_id INTEGER PRIMARY KEY "
                                     "AUTOINCREMENT,parent_id INTEGER NOT NULL,child_id INTEGER NOT NULL,"
                                     "child_type TEXT NOT NULL,child_name TEXT NOT NULL)").arg(name)
                   << QStringLiteral("CREATE INDEX IF NOT EXISTS %1_index_ONE ON %1_polymorphic ( parent_id ,child_name)").arg(name)
                   << QStringLiteral("CREATE INDEX IF NOT EXISTS %1_index_TWO ON %1_polymorphic ( parent_id )").arg(name)
                   << QStringLiteral("CREATE INDEX IF NOT EXISTS %1_index_THREE ON %1_polymorphic ( parent_id ,child_id,child_type)").arg(name);
        for (const QString& sql : statements) {
            // With true, executeStatement rolls the transaction back itself, so no rollback is
            // issued here.
            if (!executeStatement(conn, sql, true))
                return false;
        }
    }
    if (!sqlTransaction(conn, false))
        return false;
    CDBConnectionPool::getInstance().pushDBConnection(conn);
    return true;
}

// Compares the existing table with the class, adds missing columns and rebuilds the unique index
// when a key is not yet covered. Returns 0 for no table, 1 for failure and 2 for ready. It must
// run inside the caller's transaction, because it leaves undoing a partial upgrade to the caller.
int CHIntent::migrationCheck(QSharedPointer<CDBConnection>& conn)
{
    CDBStatement* stmt = conn->createStatement(QStringLiteral("pragma table_info( %1 )").arg(getName()));
    if (!stmt)
        return 0;
    if (!stmt->execute() || stmt->numColumns() == 0) {
        conn->deleteStatement(&stmt);
        return 0;
    }
    // Both lists start full and are struck off while the table is read: what is left in members
    // lacks a column, and what is left in keys is not yet a key in the table.
    QStringList members = getMemberList();
    QStringList keys = m_primaryKeys;
    QStringList existingKeyColumns;
    int nameColumn = -1;
    int notNullColumn = -1;
    for (int i = 0; i < stmt->numColumns(); ++i) {
        if (stmt->columnName(i) == QLatin1String("name"))
            nameColumn = i;
        else if (stmt->columnName(i) == QLatin1String("notnull"))
            notNullColumn = i;
    }
    // The statement already stands on its first row after execute, hence the test at the end of
    // the loop.
    do {
        bool ok = false;
        const QString column = stmt->getText(nameColumn, ok);
        const bool notNull = stmt->getInt(notNullColumn, ok) != 0;
        const int cut = column.indexOf(kNameSeparator);
        const QString member = cut < 0 ? column : column.left(cut);
        // A column without a suffix is compared as a column of no known type.
        const QString suffix = cut < 0 ? QString() : column.mid(cut + kNameSeparator.size());
        // removeOne runs first, so a member whose column has another type is still struck off: the
        // mismatch is only printed, and no second column is added for it.
        if (members.removeOne(member) && stringToType(suffix) != type(member)) {
            print(QStringLiteral("Error %1 data mismatch for variable %2 got %3 type from table\n")
                      .arg(getName(), member, suffix));
        }
        // makeColumnType writes NOT NULL for key members only, so this flag marks the columns that
        // already belong to the key. The table is the only record of them here.
        if (notNull) {
            keys.removeAll(member);
            existingKeyColumns << column;
        }
    } while (stmt->nextRow());
    // The read is finished before the schema changes below, because SQLite can refuse them while a
    // statement on the same connection is still open.
    conn->deleteStatement(&stmt);

    for (const QString& member : members) {
        // The default is required: SQLite adds a NOT NULL column, as key members get, only with a
        // default that is not null. Existing rows then read 0 in the new column.
        const QString sql = QStringLiteral("ALTER TABLE ") + getName() + QStringLiteral(" ADD COLUMN ")
            + makeColumnName(member) + QLatin1Char(' ') + makeColumnType(member)
            + QStringLiteral(" DEFAULT 0");
        // No rollback here: the return value 1 makes createTable roll back once for the whole
        // upgrade.
        if (!executeStatement(conn, sql, false))
            return 1;
    }
    // Every key member already has a NOT NULL column, so the present index is kept.
    if (keys.isEmpty())
        return 2;
    // The new index joins the missing keys with those already in the table. If the table has key a
    // and the class now names a and b, keys holds only b and the index is made on b and a.
    QStringList indexColumns;
    for (const QString& member : keys)
        indexColumns << makeColumnName(member);
    // These names come from the file, not from the class: only plain
    // identifiers go back into SQL, and quoted.
    for (const QString& column : existingKeyColumns) {
        const QString name = quoted(column);
        if (name.isEmpty()) {
            print(QStringLiteral("Error %1 refusing column name %2 from table\n").arg(getName(), column));
            return 1;
        }
        indexColumns << name;
    }
    // The old index has to go first: it has the same name, so the IF NOT EXISTS below would
    // otherwise keep it with its old columns.
    if (!executeStatement(conn, QStringLiteral("DROP INDEX IF EXISTS %1_index").arg(getName()), false))
        return 1;
    const QString sql = QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1_index ON %1 (%2)")
                            .arg(getName(), joined(indexColumns));
    // Creating a unique index fails if existing rows share the same key values; that counts as a
    // failed upgrade, and the table stays as it was.
    return executeStatement(conn, sql, false) ? 2 : 1;
}

// The column name carries the type, which lets migrationCheck compare types later: a 64-bit h_id
// becomes h_id_h_LONGLONG, the name the save and remove statements spell out. An unknown member or
// unsupported type gives an empty string, which createTabledotVariable uses as "not found".
QString CHIntent::makeColumnName(QString member, const QVariant* value) const
{
    if (!value)
        value = pr_findMember(member);
    const membertypes::MemberType* type = value ? membertypes::byType(value->userType()) : nullptr;
    return type ? member + kNameSeparator + type->suffix : QString();
}

QString CHIntent::makeColumnType(QString member, const QVariant* value) const
{
    if (!value)
        value = pr_findMember(member);
    const membertypes::MemberType* type = value ? membertypes::byType(value->userType()) : nullptr;
    if (!type)
        return QString();
    // In SQLite an INTEGER PRIMARY KEY is the row id itself, which is why save_internal can read
    // the new h_id from last_insert_rowid(). AUTOINCREMENT keeps the ids of deleted rows from
    // being given out again.
    QString columnType = type->kind == membertypes::Kind::LongLong && member == kIdMember
        ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
        : type->sqlType;
    if (m_primaryKeys.contains(member))
        columnType += QStringLiteral(" NOT NULL");
    return columnType;
}

// The reverse of the suffix made by makeColumnName, tolerant of case and surrounding blanks. An
// unknown suffix gives 0.
int CHIntent::stringToType(QString suffix)
{
    const membertypes::MemberType* type = membertypes::bySuffix(suffix.trimmed().toUpper());
    return type ? type->typeNumber : 0;
}

namespace {

// The text a list member is stored as: its elements joined with the list
// separator.
template <class L, class F>
QString joinedList(const QVariant& value, F element)
{
    QStringList parts;
    for (const auto& v : value.value<L>())
        parts << element(v);
    return parts.join(kListSeparator);
}

} // namespace

// Binds one member in the form its column expects; lists become a single joined text. False for an
// unknown member, an unsupported type or a null statement, which bindMembers turns into a failed
// write.
bool CHIntent::bindValue(QString member, int index, CDBStatement* stmt, const QVariant* value) const
{
    using membertypes::Kind;
    if (!value)
        value = pr_findMember(member);
    const membertypes::MemberType* type = value ? membertypes::byType(value->userType()) : nullptr;
    if (!type || !stmt)
        return false;
    switch (type->kind) {
    case Kind::LongLong: return stmt->bindInt64(index, value->toLongLong());
    case Kind::Double: return stmt->bindDouble(index, value->toDouble());
    case Kind::Bool:
        // A single flag is stored as the word TRUE or FALSE, while the elements of a flag list are
        // stored as 1 and 0; a reader has to treat the two differently.
        return stmt->bindString(index, value->toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    case Kind::String: return stmt->bindString(index, value->toString());
    case Kind::StringList: return stmt->bindString(index, value->toStringList().join(kListSeparator));
    case Kind::IntList:
        return stmt->bindString(index, joinedList<IntList>(*value, [](long long v) { return QString::number(v); }));
    case Kind::DoubleList:
        // Elements keep six significant digits, so 0.123456789 is stored as 0.123457. A single
        // double is bound as a number and is not shortened.
        return stmt->bindString(index,
                                joinedList<DoubleList>(*value, [](double v) { return QString::number(v, 'g', 6); }));
    case Kind::BoolList:
        return stmt->bindString(index, joinedList<BoolList>(*value, [](bool v) { return QString(QLatin1Char(v ? '1' : '0')); }));
    case Kind::Child: {
        // The child's class; the child itself lies in its own table.
        const HSharedPtr child = value->value<HSharedPtr>();
        return stmt->bindString(index, child.isNull() ? QString() : child->getName());
    }
    case Kind::ChildList: {
        // The class of the first element.
        const HIntentList children = value->value<HIntentList>();
        return stmt->bindString(index, children.isEmpty() || children.first().isNull()
                                           ? QString() : children.first()->getName());
    }
    }
    return false;
}

// BEGIN IMMEDIATE takes the write lock at once, so a competing writer shows up here and not
// halfway through the statements.
bool CHIntent::sqlTransaction(QSharedPointer<CDBConnection>& conn, bool begin)
{
    return runPlain(conn, begin ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("COMMIT"), getName());
}

bool CHIntent::rollBack(QSharedPointer<CDBConnection>& conn)
{
    return runPlain(conn, QStringLiteral("ROLLBACK"), getName());
}

// The flag says who undoes a failure: true rolls back here, false leaves it to a caller that still
// has work to give up, as migrationCheck does.
bool CHIntent::executeStatement(QSharedPointer<CDBConnection>& conn, QString sql, bool rollbackOnFailure)
{
    if (conn.isNull() || sql.isEmpty())
        return false;
    if (runPlain(conn, sql, getName()))
        return true;
    if (rollbackOnFailure)
        rollBack(conn);
    return false;
}

QStringList CHIntent::getTableList()
{
    QStringList tables;
    QSharedPointer<CDBConnection> conn = CDBConnectionPool::getInstance().popDBConnection();
    CDBStatement* stmt = conn->createStatement(
        QStringLiteral("SELECT Name FROM sqlite_master WHERE type = '%1'").arg(QStringLiteral("table")));
    // The list includes SQLite's own tables, such as sqlite_sequence, which exists once a table
    // uses AUTOINCREMENT.
    if (stmt && stmt->execute()) {
        bool ok = false;
        while (stmt->numColumns() > 0) {
            tables << stmt->getText(0, ok);
            if (!stmt->nextRow())
                break;
        }
    } else if (stmt) {
        stmt->printStatusMsg(QStringLiteral("sqlite_master"));
    }
    if (stmt)
        conn->deleteStatement(&stmt);
    // Also a connection that could not make the statement goes back.
    CDBConnectionPool::getInstance().pushDBConnection(conn);
    return tables;
}

// Turns "Class.member" into "Class.column" for use in SQL, so "Person.h_id" becomes
// "Person.h_id_h_LONGLONG" if Person is registered with a 64-bit h_id. Anything but exactly one
// dot gives an empty string, as do an unknown class or member.
QString CHIntent::createTabledotVariable(QString operand)
{
    const QStringList parts = operand.split(QLatin1Char('.'));
    if (parts.size() != 2)
        return QString();
    const HSharedPtr prototype = getRegisteredClass(parts.at(0).trimmed());
    if (prototype.isNull()) {
        print(QStringLiteral("Class %1 not registered or doesn't exist\n").arg(parts.at(0)));
        return QString();
    }
    if (!prototype->isActiveRecord()) {
        print(QStringLiteral("Class %1 is not an active record enabled class\n").arg(parts.at(0)));
        return QString();
    }
    QString column = parts.at(1).trimmed();
    // The star stands for all columns and has no type suffix, so it skips the member lookup.
    if (column != QLatin1String("*")) {
        column = prototype->makeColumnName(column);
        if (column.isEmpty()) {
            print(QStringLiteral("Variable %1 not found in class %2\n").arg(parts.at(1), parts.at(0)));
            return QString();
        }
    }
    return prototype->getName() + QLatin1Char('.') + column;
}

// Compares this record's members with those of its registered prototype, whose members shaped the
// table, then descends into the children. save and update call it before they touch the database.
bool CHIntent::checkActiveRecordCompliant()
{
    const HSharedPtr prototype = getRegisteredClass(getName());
    if (prototype.isNull()) {
        print(QStringLiteral("Save failed : class %1 is not registered with CHIntent\n").arg(getName()));
        return false;
    }
    const QStringList registered = prototype->getMemberList();
    QStringList mine = getMemberList();
    if (registered.isEmpty())
        return mine.isEmpty();
    // Equal sizes are needed for the loop below: it looks up the registered names, and so would
    // not by itself notice an additional member in this record.
    if (registered.size() != mine.size()) {
        print(QStringLiteral("Save failed : Original registered members list:\n %1 \n Current saving members "
                             "list: \n %2 \n")
                  .arg(registered.join(QLatin1Char('\n')), mine.join(QLatin1Char('\n'))));
        return false;
    }
    for (const QString& member : registered) {
        if (!hasMember(member)) {
            print(QStringLiteral("Save failed : %1 registered member %2 type is different from the saving "
                                 "member type\n").arg(getName(), member));
            return false;
        }
        bool ok = false;
        if (type(member) == m_hsharedptr_id) {
            HSharedPtr child = gh(member, ok);
            // The child is checked against the prototype of its own class, not against this one.
            if (!child.isNull() && !child->checkActiveRecordCompliant())
                return false;
        } else if (type(member) == m_hintentlist_id) {
            const HIntentList children = ghl(member, ok);
            for (int i = 0; i < children.size(); ++i) {
                const HSharedPtr& child = children.at(i);
                if (child.isNull() || child->checkActiveRecordCompliant())
                    continue;
                const CHIntent& first = *children.first();
                const CHIntent& element = *child;
                if (typeid(first) != typeid(element)) {
                    print(QStringLiteral("Save failed : HIntent array %1 has mismatched objects. Array start "
                                         "with = %2 got one %3 at index %4\n")
                              .arg(member, QString::fromLatin1(typeid(first).name()),
                                   QString::fromLatin1(typeid(element).name()))
                              .arg(i));
                    return false;
                }
            }
        }
        mine.removeOne(member);
    }
    // Each registered name has struck one entry off, so an empty rest means both lists hold the
    // same names, in whatever order.
    return mine.isEmpty();
}

// Works depth first: the children are reset before the record itself. A record that is not an
// active record is left alone, but its children are still visited.
void CHIntent::resetActiveRecord()
{
    for (const QString& member : getMemberList()) {
        bool ok = false;
        if (type(member) == m_hsharedptr_id) {
            HSharedPtr child = gh(member, ok);
            if (!child.isNull())
                child->resetActiveRecord();
        } else if (type(member) == m_hintentlist_id) {
            for (const HSharedPtr& child : ghl(member, ok)) {
                if (!child.isNull())
                    child->resetActiveRecord();
            }
        }
    }
    if (isActiveRecord())
        addDefaultMembers();
}
