#include "StoreSql.h"

#include "CDBConnection.h"
#include "CDBConnectionPool.h"
#include "CDBStatement.h"

#include <QDateTime>
#include <QMetaType>
#include <QRegularExpression>
#include <sqlite3.h>

#include <cstdio>

namespace storesql {

const QString kListSeparator = QStringLiteral("|$|");
const QString kNameSeparator = QStringLiteral("_h_");
const QString kIdColumn = QStringLiteral("h_id_h_LONGLONG");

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

QString typeSuffix(int t)
{
    switch (t) {
    case QMetaType::LongLong: return QStringLiteral("LONGLONG");
    case QMetaType::Bool: return QStringLiteral("BOOL");
    case QMetaType::Double: return QStringLiteral("DOUBLE");
    case QMetaType::QString: return QStringLiteral("STRING");
    case QMetaType::QStringList: return QStringLiteral("STRINGLIST");
    default: break;
    }
    if (t == CHIntent::m_hsharedptr_id)
        return QStringLiteral("HINTENT");
    if (t == CHIntent::m_intlist_id)
        return QStringLiteral("INTLIST");
    if (t == CHIntent::m_doublelist_id)
        return QStringLiteral("DOUBLELIST");
    if (t == CHIntent::m_boollist_id)
        return QStringLiteral("BOOLLIST");
    if (t == CHIntent::m_hintentlist_id)
        return QStringLiteral("HINTENTLIST");
    return QString();
}

namespace {

QStringList splitList(const QString& text)
{
    return text.isEmpty() ? QStringList() : text.split(kListSeparator);
}

} // namespace

void setMemberFromColumn(CHIntent& record, const QString& member, const QString& suffix,
                         CDBStatement* stmt, int column)
{
    bool ok = false;
    if (suffix == QLatin1String("LONGLONG")) {
        long long v = stmt->getInt64(column, ok);
        if (ok)
            record.amm(member, v);
        return;
    }
    if (suffix == QLatin1String("DOUBLE")) {
        double v = stmt->getDouble(column, ok);
        if (ok)
            record.amm(member, v);
        return;
    }
    const QString text = stmt->getText(column, ok);
    if (!ok)
        return;
    if (suffix == QLatin1String("BOOL")) {
        record.amm(member, text == QLatin1String("TRUE"));
    } else if (suffix == QLatin1String("STRING")) {
        record.amm(member, text);
    } else if (suffix == QLatin1String("STRINGLIST")) {
        record.amm(member, splitList(text));
    } else if (suffix == QLatin1String("INTLIST")) {
        IntList list;
        for (const QString& part : splitList(text))
            list.append(part.toLongLong());
        record.amm(member, list);
    } else if (suffix == QLatin1String("DOUBLELIST")) {
        DoubleList list;
        for (const QString& part : splitList(text))
            list.append(part.toDouble());
        record.amm(member, list);
    } else if (suffix == QLatin1String("BOOLLIST")) {
        BoolList list;
        for (const QString& part : splitList(text))
            list.append(part.toLongLong() != 0);
        record.amm(member, list);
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
    if (t_depth <= kMaxDepth)
        return false;
    std::printf("Error :: record tree deeper than %d levels\n", kMaxDepth);
    std::fflush(stdout);
    return true;
}

WriteScope::WriteScope(CHIntent& record, QSharedPointer<CDBConnection>& conn, bool outermost)
    : m_record(record), m_conn(conn), m_outermost(outermost)
{
    m_opened = !conn.isNull() && !m_depth.tooDeep() && (!outermost || record.sqlTransaction(conn, true));
}

void WriteScope::fail()
{
    if (m_outermost)
        m_record.rollBack(m_conn);
}

bool WriteScope::commit()
{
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
    if (!record || depth > DepthGuard::kMaxDepth)
        return;
    for (const QString& member : CHIntent::defaultMemberNames()) {
        if (const QVariant* v = record->pr_findMember(member))
            m_saved.append({record, member, *v});
    }
    for (const QString& member : record->getMemberList()) {
        for (const HSharedPtr& child : heldChildren(*record, member)) {
            m_keepAlive.append(child);
            take(child.data(), depth + 1);
        }
    }
}

void DefaultsSnapshot::restore()
{
    for (const Saved& s : m_saved) {
        if (QVariant* v = s.record->pr_findMember(s.member))
            *v = s.value;
    }
}

} // namespace storesql
