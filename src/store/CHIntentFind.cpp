// The read side of the object store: selecting rows of a class table by
// member values or by a condition, loading every selected row with its
// children, presence and counts. Values are always bound as parameters.
#include "CConditionParser.h"
#include "CDBConnection.h"
#include "CDBConnectionPool.h"
#include "CDBStatement.h"
#include "CHIntent.h"
#include "StoreSql.h"

#include <QScopedPointer>

#include <functional>

#include <algorithm>
#include <cstdio>

using namespace storesql;

namespace {

// Turns a class name and search terms into SQL on that class's table, and the selected rows into
// records. The public searches go through selection, which fetches the registered prototype and
// lets a lambda write the text while it collects the values in binds; ?1, ?2 and so on are
// positions in that list, so text and list must stay together until eachRow runs them. The query
// selects ids, and find_internal sets each id on a record and calls loadStoredRecord, which reads
// the full row and recurses into linked children on the same connection. ok stays false when no
// text could be made, which tells a refused search from one without matches.
const QString kIdMember = QStringLiteral("h_id");

// The placeholder of the next value to bind.
QString nextPlaceholder(QStringList& binds, const QString& value)
{
    // Appending comes first because SQLite numbers parameters from 1: the first value makes the
    // size 1 and gets ?1.
    binds << value;
    return QStringLiteral("?%1").arg(binds.size());
}

// One parent-to-child link: the child's h_id, the class name given to factory for list children,
// and the parent's member that holds the child.
struct Link
{
    int childId;
    QString childType;
    QString member;
};

// A parent's links in ascending child id, which is the order they were saved in.
QList<Link> sortedLinks(const QMultiHash<int, QString>& links)
{
    // A QMultiHash iterates in no defined order, so the list has to be sorted before children are
    // appended from it.
    QList<Link> list;
    for (auto it = links.constBegin(); it != links.constEnd(); ++it) {
        // The hash value is the child's type, kNameSeparator and the member name. Key 7 with type
        // Item and member parts becomes {7, "Item", "parts"}. The cut is at the first separator,
        // so a later one would stay in the member name.
        const int cut = it.value().indexOf(kNameSeparator);
        list.append({it.key(), it.value().left(cut), it.value().mid(cut + kNameSeparator.size())});
    }
    std::stable_sort(list.begin(), list.end(), [](const Link& a, const Link& b) { return a.childId < b.childId; });
    return list;
}

} // namespace

// The load mode of CHIntent::update_internal: the row of the record's "h_id"
// and, recursively, its linked children, on the caller's connection.
int loadStoredRecord(CHIntent& record, QSharedPointer<CDBConnection>& conn)
{
    // Each nested load makes its own guard, so a chain of links that leads back to itself ends
    // here instead of recursing without limit.
    DepthGuard depth;
    if (depth.tooDeep())
        return 0;
    bool ok = false;
    // The caller must have set h_id on the record beforehand; it is the key of the row read here
    // and of the links read further down.
    const int id = record.gi(kIdMember, ok);
    CDBStatement* stmt = conn->createStatement(
        QStringLiteral("SELECT * FROM %1 WHERE h_id_h_LONGLONG  = ?1").arg(record.getName()));
    if (!stmt)
        return 0;
    if (!stmt->bindInt64(1, id) || !stmt->execute()) {
        stmt->printStatusMsg(QString());
        conn->deleteStatement(&stmt);
        return 0;
    }
    // A statement that ran but has no columns to read means there is no such row, and the result
    // is 0 as for a failure.
    if (stmt->numColumns() == 0) {
        conn->deleteStatement(&stmt);
        return 0;
    }
    do {
        fillFromRow(record, stmt, ChildColumns::NamedClass);
    } while (stmt->nextRow());
    // The row's statement is released before the children are loaded, so a deep tree does not hold
    // one open statement per level on the shared connection.
    conn->deleteStatement(&stmt);

    // Links are read after the row has been filled in, because the loop below looks up the
    // record's members and their types to decide how a child is stored.
    const QList<Link> links = sortedLinks(record.getChildsFromPolymorphic(conn, QString(), record.getName(), id));
    for (const Link& link : links) {
        if (!record.hasMember(link.member))
            continue;
        const int t = record.type(link.member);
        if (t == CHIntent::m_hsharedptr_id) {
            // A single child is loaded into the record the member already holds, so nothing is
            // appended afterwards. With a null pointer there is nothing to fill, and the link is
            // passed over.
            HSharedPtr child = record.gh(link.member, ok);
            if (child.isNull())
                continue;
            child->amm(kIdMember, link.childId);
            // The result is not checked: a child whose row cannot be read stays in place with its
            // h_id set, and the remaining links are still loaded.
            loadStoredRecord(*child, conn);
        } else if (t == CHIntent::m_hintentlist_id) {
            QScopedPointer<CHIntent> child(CHIntent::factory(link.childType, false));
            // A class that factory cannot make, or one that comes back under another name, ends
            // this record's load with 0. Children appended from earlier links stay in the record.
            if (!child || child->getName() != link.childType)
                return 0;
            // h_id must be set before the recursive call, which selects the child's row by it.
            child->amm(kIdMember, link.childId);
            loadStoredRecord(*child, conn);
            // The child is complete with its own children before it is appended. The
            // QScopedPointer keeps ownership and deletes it at the end of this pass, as it does on
            // the early return above.
            record.append(link.member, child.data(), false);
        }
    }
    return id;
}

namespace storesql {

// Translates the parser's words one by one. The word name|$|=|$|"a%20b" becomes "<column> = ?1"
// with "a b" added to binds, where <column> is what resolve returns for name. On failure the
// result is empty and ok is false, but binds may already hold values from earlier words, so it
// must not be used then. An empty input gives an empty text with ok true.
QString conditionToWhere(const QString& parsed, const std::function<QString(const QString&)>& resolve,
                         QStringList& binds, bool& ok)
{
    ok = false;
    QString where;
    // Splitting at spaces works only because a space inside a value arrives as %20; it is turned
    // back after the split.
    for (const QString& word : parsed.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word == QLatin1String("AND") || word == QLatin1String("OR") || word == QLatin1String("(")
            || word == QLatin1String(")")) {
            where += QLatin1Char(' ') + word + QLatin1Char(' ');
            continue;
        }
        // left|$|operator|$|right: the left side and the operator never hold
        // the separator, a value may.
        const int first = word.indexOf(kListSeparator);
        const int second = word.indexOf(kListSeparator, first + kListSeparator.size());
        // A word that is neither a connective nor a full comparison fails the whole condition
        // rather than being left out, which would change what is selected.
        if (first < 0 || second < 0)
            return QString();
        const QString op = word.mid(first + kListSeparator.size(), second - first - kListSeparator.size());
        const QString right = word.mid(second + kListSeparator.size());
        const QString column = resolve(word.left(first));
        if (column.isEmpty())
            return QString();
        QString rightSide;
        // A leading quote marks a value; anything else is taken as a member name and resolved,
        // which allows comparing two columns with each other.
        if (right.startsWith(QLatin1Char('"'))) {
            // Takes off the outer quotes, then undoes the doubling inside: "a""b" in the condition
            // is bound as a"b.
            QString value = right.mid(1, right.size() - 2);
            value.replace(QStringLiteral("\"\""), QStringLiteral("\""));
            value.replace(QStringLiteral("%20"), QStringLiteral(" "));
            // In SQLite a double-quoted text that names a column is that
            // column: values are bound, never written into the statement.
            binds << value;
            // The number comes from the size of binds after the append. Since binds is not cleared
            // in this function, numbering continues after values the caller already put there.
            rightSide = QStringLiteral("?%1").arg(binds.size());
        } else {
            rightSide = resolve(right);
            if (rightSide.isEmpty())
                return QString();
        }
        where += column + QLatin1Char(' ') + op + QLatin1Char(' ') + rightSide;
    }
    ok = true;
    return where;
}

} // namespace storesql

QString CHIntent::sortOrderString(QString orderBy, bool ascending) const
{
    // An order that is empty or no member of this record falls back to h_id, so the clause can be
    // written in either case and the order of rows stays defined.
    if (orderBy.isEmpty() || !hasMember(orderBy))
        orderBy = kIdMember;
    return QStringLiteral(" ORDER BY %1 %2")
        .arg(makeColumnName(orderBy), ascending ? QStringLiteral("ASC") : QStringLiteral("DESC"));
}

namespace {
QString selectList(bool withAttachable)
{
    // The id is the first column in both forms because find_internal and isPresent_internal read
    // column 0.
    return withAttachable
        ? QStringLiteral("SELECT h_id_h_LONGLONG,attachable_type_h_STRING,attachable_id_h_LONGLONG FROM ")
        : QStringLiteral("SELECT h_id_h_LONGLONG FROM ");
}
} // namespace

// Joins the pairs with AND. The lists belong together by position, so differing lengths give no
// query at all.
QString CHIntent::makeSearchQuery(QStringList members, QStringList values, int offset, int limit,
                                  QString orderBy, bool ascending, bool withAttachable,
                                  QStringList& binds) const
{
    binds.clear();
    if (members.isEmpty() || values.isEmpty() || members.size() != values.size())
        return QString();
    QStringList conditions;
    for (int i = 0; i < members.size(); ++i) {
        // A pair with an unknown member or an empty value is left out and takes no number. With
        // members a, b, c and values 1, "", 3 the conditions use ?1 for a and ?2 for c, and binds
        // holds 1 and 3.
        if (!hasMember(members.at(i)) || values.at(i).isEmpty())
            continue;
        conditions << QLatin1Char(' ') + makeColumnName(members.at(i)) + QLatin1Char('=')
                + nextPlaceholder(binds, values.at(i)) + QLatin1Char(' ');
    }
    return selectList(withAttachable) + getName() + QStringLiteral(" WHERE ")
        + conditions.join(QStringLiteral(" AND ")) + sortOrderString(orderBy, ascending)
        + limitClause(offset, limit);
}

QString CHIntent::makeSearchQuery(QString member, QString value, int offset, int limit, QString orderBy,
                                  bool ascending, bool withAttachable, QStringList& binds) const
{
    binds.clear();
    // Only the member is checked here, unlike in the list form; the public searches that use this
    // overload turn away an empty value before they call it.
    if (!hasMember(member))
        return QString();
    return selectList(withAttachable) + getName() + QStringLiteral(" WHERE ") + makeColumnName(member)
        + QLatin1Char('=') + nextPlaceholder(binds, value) + sortOrderString(orderBy, ascending)
        + limitClause(offset, limit);
}

QString CHIntent::makeSearchQuery(QString member, QStringList values, int offset, int limit, QString orderBy,
                                  bool ascending, bool withAttachable, QStringList& binds) const
{
    binds.clear();
    if (!hasMember(member) || values.isEmpty())
        return QString();
    // One placeholder per value, duplicates and empty values included: three values give IN
    // (?1,?2,?3).
    QStringList placeholders;
    for (const QString& value : values)
        placeholders << nextPlaceholder(binds, value);
    return selectList(withAttachable) + getName() + QStringLiteral(" WHERE ") + makeColumnName(member)
        + QStringLiteral(" IN (") + placeholders.join(QLatin1Char(',')) + QLatin1Char(')')
        + sortOrderString(orderBy, ascending) + limitClause(offset, limit);
}

QString CHIntent::makeConditionSearchQuery(QString condition, int offset, int limit, QString orderBy,
                                           bool ascending, QStringList& binds) const
{
    binds.clear();
    if (condition.isEmpty())
        return QString();
    // The parser rewrites the condition into the space-separated words that conditionToWhere
    // reads; an empty result means there is nothing to search by.
    const QString parsed = CConditionParser(condition).start();
    if (parsed.isEmpty())
        return QString();
    bool ok = false;
    const QString where = conditionToWhere(
        parsed, [this](const QString& name) { return makeColumnName(name); }, binds, ok);
    // This check must come before the text is used, because an incomplete condition comes back as
    // an empty string and would leave WHERE with nothing after it.
    if (!ok)
        return QString();
    return QStringLiteral("SELECT h_id_h_LONGLONG FROM ") + getName() + QStringLiteral(" WHERE ") + where
        + sortOrderString(orderBy, ascending) + limitClause(offset, limit);
}

// Makes a new record for every selected id and loads it while the selection is still being stepped
// through, on the connection eachRow passes in. ok takes eachRow's result, so an empty list with
// ok true means no matches.
HIntentList CHIntent::find_internal(QString query, QStringList values, QString className, bool& ok)
{
    HIntentList records;
    ok = eachRow(query, values, [&](QSharedPointer<CDBConnection>& conn, CDBStatement* stmt) {
        bool read = false;
        const int id = stmt->getInt(0, read);
        CHIntent* record = factory(className, false);
        if (read && record) {
            record->amm(kIdMember, id);
            // The result is not checked: a record that could not be fully loaded is still
            // returned, with h_id and whatever was filled in.
            loadStoredRecord(*record, conn);
            records.append(HSharedPtr(record));
        } else {
            // The raw pointer has no owner until HSharedPtr takes it above, so it has to be freed
            // here when the id could not be read; deleting null does nothing.
            delete record;
        }
        return true;
    });
    return records;
}

// Fills the record passed in and returns that same record, but only when a row was found;
// otherwise the result is null although the record exists.
HSharedPtr CHIntent::find_internal(HSharedPtr record, QString query, QStringList values, bool& ok)
{
    HSharedPtr found;
    ok = eachRow(query, values, [&](QSharedPointer<CDBConnection>& conn, CDBStatement* stmt) {
        bool read = false;
        const int id = stmt->getInt(0, read);
        if (read && !record.isNull()) {
            record->amm(kIdMember, id);
            loadStoredRecord(*record, conn);
            found = record;
        }
        // Ends after the first row, where the list form above returns true to go on.
        return false;
    });
    return found;
}

bool CHIntent::isPresent_internal(QString query, QStringList values, bool& ok)
{
    bool present = false;
    ok = eachRow(query, values, [&](QSharedPointer<CDBConnection>&, CDBStatement* stmt) {
        // present receives the read flag of getInt, not the id itself: a readable first column is
        // proof enough that a row exists.
        stmt->getInt(0, present);
        return false;
    });
    return present;
}

namespace {

// Makes a selection on the prototype of a class: its text, with the values
// it binds in `binds`.
using SelectionMaker = std::function<QString(const CHIntent& prototype, QStringList& binds)>;

// The one start of every find, findOne, all and isPresent: `ok` false until
// the query has run, then the text `make` writes on the class's prototype.
// Empty when an argument is missing (`given` false), the class is not
// registered or no text can be made.
QString selection(const QString& className, bool given, bool& ok, QStringList& binds, const SelectionMaker& make)
{
    ok = false;
    binds.clear();
    const HSharedPtr prototype = CHIntent::getRegisteredClass(className);
    // make runs only with a prototype at hand, so the lambdas can use their reference without a
    // check.
    return given && !prototype.isNull() ? make(*prototype, binds) : QString();
}

// The new record findOne fills: a new record of the registered class.
HSharedPtr newRecord(const QString& className)
{
    return HSharedPtr(CHIntent::factory(className, false));
}

} // namespace

// An empty condition is refused and does not mean all rows; all() is the call for that. The early
// return on an empty text leaves ok false as selection set it.
HIntentList CHIntent::find(QString className, bool& ok, QString condition, int offset, int limit,
                           QString orderBy, bool ascending)
{
    QStringList binds;
    const QString query = selection(className, !condition.isEmpty(), ok, binds,
        [&](const CHIntent& p, QStringList& b) {
            return p.makeConditionSearchQuery(condition, offset, limit, orderBy, ascending, b);
        });
    return query.isEmpty() ? HIntentList() : find_internal(query, binds, className, ok);
}

// Members and values are matched by position, and a row must satisfy the pairs that
// makeSearchQuery keeps.
HIntentList CHIntent::find(QString className, bool& ok, QStringList members, QStringList values, int offset,
                           int limit, QString orderBy, bool ascending)
{
    QStringList binds;
    const QString query = selection(className, !members.isEmpty() && !values.isEmpty(), ok, binds,
        [&](const CHIntent& p, QStringList& b) {
            return p.makeSearchQuery(members, values, offset, limit, orderBy, ascending, false, b);
        });
    return query.isEmpty() ? HIntentList() : find_internal(query, binds, className, ok);
}

HIntentList CHIntent::find(QString className, bool& ok, QString member, QString value, int offset, int limit,
                           QString orderBy, bool ascending)
{
    QStringList binds;
    const QString query = selection(className, !member.isEmpty() && !value.isEmpty(), ok, binds,
        [&](const CHIntent& p, QStringList& b) {
            return p.makeSearchQuery(member, value, offset, limit, orderBy, ascending, false, b);
        });
    return query.isEmpty() ? HIntentList() : find_internal(query, binds, className, ok);
}

// Of several matches the one with the lowest h_id is returned, since the query sorts ascending by
// it and takes one row. The new record is made only once there is a query to run.
HSharedPtr CHIntent::findOne(QString className, bool& ok, QStringList members, QStringList values)
{
    QStringList binds;
    const QString query = selection(className, !members.isEmpty() && !values.isEmpty(), ok, binds,
        [&](const CHIntent& p, QStringList& b) {
            return p.makeSearchQuery(members, values, 0, 1, kIdMember, true, false, b);
        });
    return query.isEmpty() ? HSharedPtr() : find_internal(newRecord(className), query, binds, ok);
}

HSharedPtr CHIntent::findOne(QString className, bool& ok, QString condition)
{
    QStringList binds;
    const QString query = selection(className, !condition.isEmpty(), ok, binds,
        [&](const CHIntent& p, QStringList& b) {
            return p.makeConditionSearchQuery(condition, 0, 1, kIdMember, true, b);
        });
    return query.isEmpty() ? HSharedPtr() : find_internal(newRecord(className), query, binds, ok);
}

HSharedPtr CHIntent::findOne(QString className, bool& ok, QString member, QString value)
{
    QStringList binds;
    const QString query = selection(className, !member.isEmpty() && !value.isEmpty(), ok, binds,
        [&](const CHIntent& p, QStringList& b) {
            return p.makeSearchQuery(member, value, 0, 1, kIdMember, true, false, b);
        });
    return query.isEmpty() ? HSharedPtr() : find_internal(newRecord(className), query, binds, ok);
}

// Binds nothing, so binds stays empty, and the limit is always written. With offset 0 and limit 10
// the text ends in LIMIT 10; with offset 20 it ends in LIMIT 20, 10, where SQLite takes the first
// number as the offset. A negative limit means no upper bound in SQLite.
HIntentList CHIntent::all(QString className, bool& ok, int offset, int limit, QString orderBy, bool ascending)
{
    QStringList binds;
    const QString query = selection(className, true, ok, binds, [&](const CHIntent& p, QStringList&) {
        return QStringLiteral("SELECT h_id_h_LONGLONG FROM %1 %2").arg(className, p.sortOrderString(orderBy, ascending))
            + (offset == 0 ? QStringLiteral(" LIMIT %1").arg(limit) : QStringLiteral(" LIMIT %1, %2").arg(offset).arg(limit));
    });
    return query.isEmpty() ? HIntentList() : find_internal(query, binds, className, ok);
}

// Selects rows whose member equals one of the values; offset and limit apply to the combined
// result, not to each value.
HIntentList CHIntent::findValuesInList(QString className, bool& ok, QString member, QStringList values, int offset,
                                       int limit, QString orderBy, bool ascending)
{
    QStringList binds;
    const QString query = selection(className, !member.isEmpty() && !values.isEmpty(), ok, binds,
        [&](const CHIntent& p, QStringList& b) {
            return p.makeSearchQuery(member, values, offset, limit, orderBy, ascending, false, b);
        });
    return query.isEmpty() ? HIntentList() : find_internal(query, binds, className, ok);
}

// False means either no match or a search that did not run; ok tells the two apart. No record is
// made or loaded, as the selected id is enough.
bool CHIntent::isPresent(QString className, bool& ok, QStringList members, QStringList values)
{
    QStringList binds;
    const QString query = selection(className, !members.isEmpty() && !values.isEmpty(), ok, binds,
        [&](const CHIntent& p, QStringList& b) {
            return p.makeSearchQuery(members, values, 0, 1, kIdMember, true, false, b);
        });
    return !query.isEmpty() && isPresent_internal(query, binds, ok);
}

bool CHIntent::isPresent(QString className, bool& ok, QString member, QString value)
{
    QStringList binds;
    const QString query = selection(className, !member.isEmpty() && !value.isEmpty(), ok, binds,
        [&](const CHIntent& p, QStringList& b) {
            return p.makeSearchQuery(member, value, 0, 1, kIdMember, true, false, b);
        });
    return !query.isEmpty() && isPresent_internal(query, binds, ok);
}

int CHIntent::recordCount(QString className)
{
    // The class name becomes part of the SQL text as the table name, so it must be a registered
    // class before the query is built.
    if (className.isEmpty() || getRegisteredClass(className).isNull())
        return -1;
    // Stays -1 when the query fails or the count cannot be read, so an empty table, which gives 0,
    // can be told from an error.
    int count = -1;
    eachRow(QStringLiteral("SELECT Count(*) FROM %1").arg(className), QStringList(),
            [&](QSharedPointer<CDBConnection>&, CDBStatement* stmt) {
                bool ok = false;
                if (stmt->numColumns() == 1) {
                    const int n = stmt->getInt(0, ok);
                    if (ok)
                        count = n;
                }
                return false;
            });
    return count;
}

// Appends names such as Item.price for a class Item with a member price. Entries already in list
// are kept, and on a false result list is unchanged.
bool CHIntent::addAllElements(QString className, QStringList& list)
{
    const HSharedPtr prototype = getRegisteredClass(className);
    if (prototype.isNull()) {
        std::printf("Class %s not registered or doesn't exist\n", className.toUtf8().constData());
        // Flushing makes the message appear at once even when stdout is buffered, as it is when
        // redirected to a file.
        std::fflush(stdout);
        return false;
    }
    if (!prototype->isActiveRecord()) {
        std::printf("Class %s is not an active record enabled class\n", className.toUtf8().constData());
        std::fflush(stdout);
        return false;
    }
    for (const QString& member : prototype->getMemberList())
        list << className + QLatin1Char('.') + member;
    return true;
}
