/*
 * Builds the names and clauses of the store's SQL, runs statements with bound values, and turns
 * result rows back into record members. Reading goes from fillFromRow, which splits a column name
 * into member and suffix, to setMemberFromColumn, which decodes the value by the suffix's kind.
 * The recursive writes lean on WriteScope, which joins a per-thread depth count to a transaction
 * that the outermost step alone begins and ends. DefaultsSnapshot has to be built before such a
 * write changes the records, since restore puts back what it found then.
 */
#include "StoreSql.h"

#include "CDBConnection.h"
#include "CDBConnectionPool.h"
#include "CDBStatement.h"
#include "MemberTypes.h"

#include <QDateTime>
#include <QMetaType>
#include <QRegularExpression>
#include <QScopedPointer>
#include <sqlite3.h>

#include <cstdio>

namespace storesql {

const QString kListSeparator = QStringLiteral("|$|");
const QString kNameSeparator = QStringLiteral("_h_");
const QString kIdColumn = QStringLiteral("h_id_h_LONGLONG");

void print(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

bool isIdentifier(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z_][A-Za-z0-9_]*\\z"));
    return pattern.match(name).hasMatch();
}

QString quoted(const QString& name)
{
    return isIdentifier(name) ? QLatin1Char('"') + name + QLatin1Char('"') : QString();
}

QString parameterName(const QString& member)
{
    QString name = member;
    return QLatin1Char(':') + name.remove(QLatin1Char('_'));
}

QString linkKey(const QString& childType, const QString& member)
{
    return (childType + kNameSeparator + member).trimmed();
}

QString timestamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("MMM-dd-yyyy hh:mm:ss:zzz ap"));
}

QString limitClause(int offset, int limit)
{
    return offset == 0 ? QStringLiteral(" LIMIT %1 ").arg(limit)
                       : QStringLiteral(" LIMIT %1 , %2").arg(offset).arg(limit);
}

namespace {

QStringList splitList(const QString& text)
{
    // Splitting an empty text would give one empty element, so an empty column is answered as an
    // empty list; "1|$|2" gives "1" and "2".
    return text.isEmpty() ? QStringList() : text.split(kListSeparator);
}

template <class L, class F>
L listOf(const QString& text, F element)
{
    L list;
    for (const QString& part : splitList(text))
        list.append(element(part));
    return list;
}

// Sets the member to a value read from a column, when the read succeeded.
// `ok` is read after the value: the read sets it.
template <class T>
void setRead(CHIntent& record, const QString& member, const T& value, const bool& ok)
{
    if (ok)
        record.amm(member, value);
}

} // namespace

void setMemberFromColumn(CHIntent& record, const QString& member, const QString& suffix,
                         CDBStatement* stmt, int column)
{
    using membertypes::Kind;
    const membertypes::MemberType* type = membertypes::bySuffix(suffix);
    if (!type)
        return;
    bool ok = false;
    switch (type->kind) {
    case Kind::LongLong: setRead(record, member, stmt->getInt64(column, ok), ok); break;
    case Kind::Double: setRead(record, member, stmt->getDouble(column, ok), ok); break;
    // Only the exact text "TRUE" reads as true; "true" and "1" read as false.
    case Kind::Bool: setRead(record, member, stmt->getText(column, ok) == QLatin1String("TRUE"), ok); break;
    case Kind::String: setRead(record, member, stmt->getText(column, ok), ok); break;
    case Kind::StringList: setRead(record, member, splitList(stmt->getText(column, ok)), ok); break;
    case Kind::IntList:
        // A part that is not a number becomes 0 and keeps its place, so the list's length does not
        // change.
        setRead(record, member,
                listOf<IntList>(stmt->getText(column, ok), [](const QString& p) { return p.toLongLong(); }), ok);
        break;
    case Kind::DoubleList:
        setRead(record, member,
                listOf<DoubleList>(stmt->getText(column, ok), [](const QString& p) { return p.toDouble(); }), ok);
        break;
    case Kind::BoolList:
        // List elements are numbers, unlike the text of a single Bool: "1|$|0|$|2" gives true,
        // false, true.
        setRead(record, member,
                listOf<BoolList>(stmt->getText(column, ok), [](const QString& p) { return p.toLongLong() != 0; }),
                ok);
        break;
    case Kind::Child:
    case Kind::ChildList:
        break;  // the caller's: children lie in their own tables
    }
}

void fillFromRow(CHIntent& record, CDBStatement* stmt, ChildColumns children)
{
    for (int i = 0; i < stmt->numColumns(); ++i) {
        const QString column = stmt->columnName(i);
        // In "h_id_h_LONGLONG" the first separator stands at 4, which gives the member "h_id" and,
        // three characters on, the suffix "LONGLONG".
        const int cut = column.indexOf(kNameSeparator);
        if (cut < 0)
            continue;
        const QString member = column.left(cut);
        const QString suffix = column.mid(cut + kNameSeparator.size());
        if (!record.hasMember(member))
            continue;
        const membertypes::MemberType* type = membertypes::bySuffix(suffix);
        if (type && type->kind == membertypes::Kind::Child) {
            if (children == ChildColumns::NamedClass) {
                bool ok = false;
                QScopedPointer<CHIntent> child(CHIntent::factory(stmt->getText(i, ok), false));
                if (child)
                    record.amm(member, child.data(), false);
            }
        } else if (type && type->kind == membertypes::Kind::ChildList) {
            record.amm(member, HIntentList(), false);
        } else {
            setMemberFromColumn(record, member, suffix, stmt, i);
        }
    }
}

bool bindAll(CDBStatement* stmt, const QStringList& values, int first)
{
    for (int i = 0; i < values.size(); ++i) {
        if (!stmt->bindString(first + i, values.at(i)))
            return false;
    }
    return true;
}

bool inTransaction(QSharedPointer<CDBConnection>& conn)
{
    // The handle is tested first because SQLite must not be asked about a null one; its autocommit
    // flag is 0 between a BEGIN and the COMMIT or ROLLBACK that ends it.
    return !conn.isNull() && conn->isIntialized() && conn->getDatabaseHandle()
        && sqlite3_get_autocommit(conn->getDatabaseHandle()) == 0;
}

LinkRow readLinkRow(CDBStatement* stmt)
{
    LinkRow row;
    bool ok = false;
    for (int i = 0; i < stmt->numColumns(); ++i) {
        const QString column = stmt->columnName(i);
        if (column == QLatin1String("child_id"))
            row.childId = stmt->getInt(i, ok);
        else if (column == QLatin1String("child_type"))
            row.childType = stmt->getText(i, ok);
        else if (column == QLatin1String("child_name"))
            row.childName = stmt->getText(i, ok);
    }
    return row;
}

HIntentList heldChildren(const CHIntent& record, const QString& member)
{
    bool ok = false;
    HIntentList children;
    if (record.type(member) == CHIntent::m_hsharedptr_id) {
        HSharedPtr child = record.gh(member, ok);
        if (!child.isNull())
            children << child;
    } else if (record.type(member) == CHIntent::m_hintentlist_id) {
        for (const HSharedPtr& child : record.ghl(member, ok)) {
            if (!child.isNull())
                children << child;
        }
    }
    return children;
}

bool run(QSharedPointer<CDBConnection>& conn, const QString& sql, const QVariantList& binds,
         const QString& prefix)
{
    if (conn.isNull() || sql.isEmpty())
        return false;
    CDBStatement* stmt = conn->createStatement(sql);
    if (!stmt)
        return false;
    bool ok = true;
    for (int i = 0; ok && i < binds.size(); ++i) {
        const QVariant& v = binds.at(i);
        ok = v.userType() == QMetaType::LongLong || v.userType() == QMetaType::Int
            ? stmt->bindInt64(i + 1, v.toLongLong())
            : stmt->bindString(i + 1, v.toString());
    }
    ok = ok && stmt->execute();
    if (!ok)
        stmt->printStatusMsg(prefix);
    conn->deleteStatement(&stmt);
    return ok;
}

bool eachRow(const QString& sql, const QStringList& binds,
             const std::function<bool(QSharedPointer<CDBConnection>&, CDBStatement*)>& row)
{
    QSharedPointer<CDBConnection> conn = CDBConnectionPool::getInstance().popDBConnection();
    CDBStatement* stmt = conn->createStatement(sql);
    const bool ran = stmt && bindAll(stmt, binds) && stmt->execute();
    if (ran) {
        // The first row is handed over before nextRow is called, so execute must already stand on
        // it; a result without columns ends the loop at once. When the callback answers false,
        // nextRow is not called, and eachRow still returns true.
        while (stmt->numColumns() > 0 && row(conn, stmt) && stmt->nextRow()) {
        }
    } else if (stmt) {
        stmt->printStatusMsg(QString());
    }
    if (stmt)
        conn->deleteStatement(&stmt);
    CDBConnectionPool::getInstance().pushDBConnection(conn);
    return ran;
}

namespace {
// Counts the guards alive on this thread, so walks nested in one another add up while other
// threads do not interfere.
thread_local int t_depth = 0;
}

DepthGuard::DepthGuard()
{
    ++t_depth;
}

DepthGuard::~DepthGuard()
{
    --t_depth;
}

bool DepthGuard::tooDeep() const
{
    // The guard has already counted itself: the 64th nested guard passes and the 65th is refused.
    if (t_depth <= kMaxDepth)
        return false;
    std::printf("Error :: record tree deeper than %d levels\n", kMaxDepth);
    std::fflush(stdout);
    return true;
}

WriteScope::WriteScope(CHIntent& record, QSharedPointer<CDBConnection>& conn, bool outermost)
    : m_record(record), m_conn(conn), m_outermost(outermost)
{
    // The depth is checked before the transaction begins, so a step refused for its depth leaves
    // none open. An inner step opens without beginning anything.
    m_opened = !conn.isNull() && !m_depth.tooDeep() && (!outermost || record.sqlTransaction(conn, true));
}

void WriteScope::fail()
{
    // An inner step undoes nothing here, so its failure must be passed up until the outermost step
    // calls fail.
    if (m_outermost)
        m_record.rollBack(m_conn);
}

bool WriteScope::commit()
{
    // For an inner step true means only that there was nothing to commit here; its rows last only
    // if the outermost step commits.
    if (!m_outermost || m_record.sqlTransaction(m_conn, false))
        return true;
    m_record.rollBack(m_conn);
    return false;
}

DefaultsSnapshot::DefaultsSnapshot(CHIntent* root)
{
    take(root, 0);
}

void DefaultsSnapshot::take(CHIntent* record, int depth)
{
    // The root is depth 0, so levels 0 to 64 are kept; the limit also ends the walk of a tree that
    // contains itself.
    if (!record || depth > DepthGuard::kMaxDepth)
        return;
    for (const QString& member : CHIntent::defaultMemberNames()) {
        if (const QVariant* v = record->pr_findMember(member))
            m_saved.append({record, member, *v});
    }
    for (const QString& member : record->getMemberList()) {
        for (const HSharedPtr& child : heldChildren(*record, member)) {
            // The saved entries hold plain pointers, so the children are kept alive here; the root
            // is not, and its owner must keep it until restore has run.
            m_keepAlive.append(child);
            take(child.data(), depth + 1);
        }
    }
}

void DefaultsSnapshot::restore()
{
    // Each member is looked up anew, and one the record no longer has is passed over.
    for (const Saved& s : m_saved) {
        if (QVariant* v = s.record->pr_findMember(s.member))
            *v = s.value;
    }
}

} // namespace storesql
