#pragma once
// Small parts the object store's SQL is built from. Internal to the store.
#include "CHIntent.h"

#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class CDBConnection;
class CDBStatement;

namespace storesql {

// The separator of list elements in a column.
extern const QString kListSeparator;
// Between a member name and its type suffix in a column name, and between a
// child's class and its member in a link key.
extern const QString kNameSeparator;
// The id column of every class table.
extern const QString kIdColumn;

// Writes the store's own diagnostics to standard output, as UTF-8, at once.
void print(const QString& text);

// True for [A-Za-z_][A-Za-z0-9_]*: the only names taken from database
// content that may reach SQL text.
bool isIdentifier(const QString& name);
// The name quoted for SQL ("name"), or "" when it is not an identifier.
QString quoted(const QString& name);

// The named parameter of a member: ":" and the name without underscores.
QString parameterName(const QString& member);
// A child's key in its parent's link table: class, "_h_", member, trimmed.
QString linkKey(const QString& childType, const QString& member);
// The current local time as the store writes it.
QString timestamp();

// " LIMIT limit" or " LIMIT offset , limit" (offset 0 is left out).
QString limitClause(int offset, int limit);

// Decodes a column's text or value into a member of `record` as the loader
// reads it; HINTENT and HINTENTLIST members are left to the caller.
void setMemberFromColumn(CHIntent& record, const QString& member, const QString& suffix,
                         CDBStatement* stmt, int column);

// What a HINTENT column of a row gives its member: a new record of the class
// the column names (the store's loader, which then loads it through its link
// row), or nothing (the migration, which attaches children itself).
enum class ChildColumns { NamedClass, Skip };
// Fills the record's members from the current row's columns ("member_h_
// SUFFIX", suffix compared exactly): columns of members the record lacks are
// passed over, a HINTENTLIST member becomes an empty list.
void fillFromRow(CHIntent& record, CDBStatement* stmt, ChildColumns children);

// The children a member holds: its one child, or the non-null elements of a
// child list, in order. Empty for other members.
HIntentList heldChildren(const CHIntent& record, const QString& member);

// Binds values (strings, 64-bit integers) to ?1, ?2 ... in order.
bool bindAll(CDBStatement* stmt, const QStringList& values, int first = 1);

// Runs one statement with bound values; prints its status with `prefix` on
// failure. True when it ran.
bool run(QSharedPointer<CDBConnection>& conn, const QString& sql, const QVariantList& binds,
         const QString& prefix);

// Runs a query with values bound to ?1, ?2 ... on a connection of the pool
// and hands it each result row in turn until `row` answers false. False when
// the statement could not run (its status is printed then).
bool eachRow(const QString& sql, const QStringList& binds,
             const std::function<bool(QSharedPointer<CDBConnection>&, CDBStatement*)>& row);

// True when the connection has a transaction open: a write is the outermost
// call when its connection has none, and only that call begins and ends one.
bool inTransaction(QSharedPointer<CDBConnection>& conn);

// One row of a link table ("<class>_polymorphic"): which child, of which
// class, under which member of its parent.
struct LinkRow
{
    int childId = 0;       // the child's h_id; 0 when the row has none
    QString childType;     // the child's class: a table name once checked
    QString childName;     // the parent's member that holds the child
};
// The current row of a statement over a link table, read by column name.
LinkRow readLinkRow(CDBStatement* stmt);

// Turns the parser's normalised text into a WHERE clause: connectors stay,
// operands become columns through `resolve` ("" refuses the whole text),
// braced values become bound parameters appended to `binds`.
QString conditionToWhere(const QString& parsed, const std::function<QString(const QString&)>& resolve,
                         QStringList& binds, bool& ok);

// Nesting guard of the store's recursive walks over link rows: a link table
// that loops (a damaged or hostile file) must not exhaust the stack.
class DepthGuard
{
public:
    DepthGuard();
    ~DepthGuard();
    bool tooDeep() const;
    static const int kMaxDepth = 64;
};

// One step of the store's recursive writes (save, update, remove): the
// nesting guarded, and the transaction begun, rolled back and committed by
// the outermost step only, on the connection all steps share.
class WriteScope
{
public:
    WriteScope(CHIntent& record, QSharedPointer<CDBConnection>& conn, bool outermost);
    // False when the step must write nothing and fail: no connection, the
    // tree too deep, or the transaction could not begin.
    bool opened() const { return m_opened; }
    // Rolls back what the outermost step began.
    void fail();
    // Commits what the outermost step began; a commit that cannot finish
    // leaves the transaction open, so it is rolled back (the connection goes
    // back to the pool clean and the file unchanged) and false is answered.
    bool commit();

private:
    DepthGuard m_depth;
    CHIntent& m_record;                       // the step's record: its class names printed failures
    QSharedPointer<CDBConnection>& m_conn;    // the connection of the whole write
    bool m_outermost;                         // this step began the transaction and ends it
    bool m_opened = false;                    // the step may write
};

// The default members of every record of a tree, kept so that a failed
// write can put them back: the rollback removed the rows their ids named.
class DefaultsSnapshot
{
public:
    explicit DefaultsSnapshot(CHIntent* root);
    void restore();

private:
    void take(CHIntent* record, int depth);
    struct Saved
    {
        CHIntent* record;          // a record of the tree; alive while the tree is
        QString member;            // one of its default members
        QVariant value;            // that member's value before the write
    };
    QList<Saved> m_saved;
    HIntentList m_keepAlive;       // the children, held while the snapshot is
};

} // namespace storesql
