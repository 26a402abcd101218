// Joined queries: selected members of one or more storable classes read in
// one statement (a cross join of their tables, restricted by a condition),
// each row turned into a plain record whose members carry the aliases.
//
// Every selected column is labelled table___alias_h_SUFFIX (and, for child
// members, _orig_<member>), so that a row can be turned back into members.
#include "CConditionParser.h"
#include "CDBConnection.h"
#include "CDBConnectionPool.h"
#include "CDBStatement.h"
#include "CHIntent.h"
#include "StoreSql.h"

#include <QMap>
#include <QRegularExpression>
#include <QScopedPointer>

using namespace storesql;

// Every value travels through its column label: addSelection writes the label and readRow takes it
// apart, so the two must change together. join expands the stars, plans each selection and then
// the condition, adds the ids that are still needed and runs the statement. For each row, readRow
// first fills a record from the columns and then loads its children by id over the same
// connection, through loadStoredRecord. A failed plan, statement or row makes join return an empty
// list with ok false.
int loadStoredRecord(CHIntent& record, QSharedPointer<CDBConnection>& conn);

namespace {

const QString kTableSeparator = QStringLiteral("___");
const QString kOrigin = QStringLiteral("_orig_");

bool isAlias(const QString& alias)
{
    // The alias goes into the SQL text as it is, so nothing but ASCII letters, digits and
    // underscores may pass. Unlike $, \z does not accept a trailing newline. The triple underscore
    // is kept for parting table from alias in a label.
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9_]+\\z"));
    return pattern.match(alias).hasMatch() && !alias.contains(kTableSeparator);
}

// The statement being built and what reading its rows needs to know.
struct JoinPlan
{
    QStringList selectItems;          // "table.column AS label"
    QStringList tables;               // selected tables, in order of first sight
    QStringList automaticIds;         // id columns the caller did not select
    QStringList conditionTables;      // tables only the condition names
    QStringList binds;                // values of the condition
};

// Replaces every "Class.*" item by the class's qualified member names.
bool expandStars(QStringList& items)
{
    for (int i = 0; i < items.size();) {
        items[i].remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
        const QString item = items.at(i);
        const int dot = item.indexOf(QLatin1Char('.'));
        if (dot < 0)
            return false;
        // Cutting at the parenthesis makes "Class.*(x)" count as a star too.
        const QString member = item.mid(dot + 1).section(QLatin1Char('('), 0, 0);
        if (member != QLatin1String("*")) {
            ++i;
            continue;
        }
        items.removeAt(i);
        if (!CHIntent::addAllElements(item.left(dot), items))
            return false;
        // The list has changed under the index, so the scan starts over. Items already checked
        // pass again unchanged.
        i = 0;
    }
    return true;
}

// Accepts "Class.member(alias)" or "Class.member", where the member's name serves as the alias. If
// A.x(y) resolves to the column A.x_h_S, the select item becomes "A.x_h_S AS A___y_h_S".
bool addSelection(JoinPlan& plan, const QString& item)
{
    if (!item.contains(QLatin1Char('.')))
        return false;
    QString reference;
    QString alias;
    if (item.contains(QLatin1Char('(')) && item.contains(QLatin1Char(')'))) {
        QString rest = item;
        rest.remove(QLatin1Char(')'));
        reference = CHIntent::createTabledotVariable(rest.section(QLatin1Char('('), 0, 0));
        alias = rest.section(QLatin1Char('('), 1);
    } else {
        reference = CHIntent::createTabledotVariable(item);
        alias = item.section(QLatin1Char('.'), 1).trimmed();
    }
    if (reference.isEmpty() || alias.isEmpty() || !isAlias(alias))
        return false;
    const QString table = reference.section(QLatin1Char('.'), 0, 0);
    const QString column = reference.section(QLatin1Char('.'), 1);
    QString suffix = column.section(kNameSeparator, 1);
    // The alias may differ from the member's name, but the child lookup needs the name the class
    // knows, so the label of a child column carries both.
    if (suffix.contains(QLatin1String("HINTENT")))
        suffix += kOrigin + column.section(kNameSeparator, 0, 0);
    plan.selectItems << reference + QStringLiteral(" AS ") + table + kTableSeparator + alias + kNameSeparator + suffix;
    const QString idColumn = table + QLatin1Char('.') + kIdColumn;
    // The first column of a table also requests its id, and selecting the id itself withdraws the
    // request. This works in either order: if the id comes first, it is added and removed within
    // the same call, and later columns find the table already listed.
    if (!plan.tables.contains(table)) {
        plan.tables << table;
        plan.automaticIds << idColumn;
    }
    if (reference == idColumn)
        plan.automaticIds.removeAll(idColumn);
    return true;
}

// The condition's operands are Class.member; every class they name that is
// not selected joins the FROM list.
bool addCondition(JoinPlan& plan, const QString& condition, QString& where)
{
    const QString parsed = CConditionParser(condition).start();
    if (parsed.isEmpty())
        return false;
    bool ok = false;
    where = conditionToWhere(
        parsed,
        [&plan](const QString& operand) {
            const QString reference = CHIntent::createTabledotVariable(operand);
            const QString table = reference.section(QLatin1Char('.'), 0, 0);
            // All selections must be planned before this runs. A table noted here and selected
            // afterwards would stand twice in the FROM list.
            if (!reference.isEmpty() && !plan.tables.contains(table) && !plan.conditionTables.contains(table))
                plan.conditionTables << table;
            return reference;
        },
        plan.binds, ok);
    return ok;
}

struct ChildRef
{
    QString table;     // the table whose row holds the child member
    QString member;    // the member's own name in that class
};

// Turns one result row into a record; false when its children cannot be read.
bool readRow(CDBStatement* stmt, const JoinPlan& plan, QSharedPointer<CDBConnection>& conn, HSharedPtr& out)
{
    HSharedPtr record(CHIntent::factory(QStringLiteral("CHIntent"), true));
    QMap<QString, int> tableIds;
    QMap<QString, ChildRef> children;
    // Columns from this index on are the automatic ids, which join puts after the caller's items.
    // With three selected items, indexes 0 to 2 are the caller's and 3 onwards are automatic;
    // those are read for the child lookup and then taken out of the record.
    const int firstAutomatic = plan.selectItems.size();
    bool ok = false;
    for (int i = 0; i < stmt->numColumns(); ++i) {
        const QString label = stmt->columnName(i);
        const QString table = label.section(kTableSeparator, 0, 0);
        const QString rest = label.section(kTableSeparator, 1);
        const int cut = rest.indexOf(kNameSeparator);
        if (cut < 0)
            continue;
        const QString alias = rest.left(cut);
        const QString typeText = rest.mid(cut + kNameSeparator.size());
        const QString suffix = typeText.section(kOrigin, 0, 0);
        const int t = CHIntent::stringToType(suffix);
        if (alias.contains(kNameSeparator))
            continue;
        if (t == QMetaType::LongLong) {
            record->amm(alias, stmt->getInt64(i, ok));
            if (alias.contains(QLatin1String("h_id")) && plan.tables.contains(table))
                tableIds[table] = stmt->getInt(i, ok);
            if (i >= firstAutomatic)
                record->removeMember(alias);
        } else if (t == CHIntent::m_hsharedptr_id) {
            // The column of a single child holds its class name, so an empty record of that class
            // stands in until the links are followed below.
            QScopedPointer<CHIntent> child(CHIntent::factory(stmt->getText(i, ok), true));
            record->amm(alias, child.data(), true);
            children[alias] = {table, typeText.section(kOrigin, 1)};
        } else if (t == CHIntent::m_hintentlist_id) {
            record->amm(alias, HIntentList(), false);
            children[alias] = {table, typeText.section(kOrigin, 1)};
        } else if (t != 0) {
            setMemberFromColumn(*record, alias, suffix, stmt, i);
        }
    }
    // Children wait until all columns are read, because their lookup needs the id of the table
    // that holds them and the automatic ids come last in the row.
    for (auto it = children.constBegin(); it != children.constEnd(); ++it) {
        const HSharedPtr prototype = CHIntent::getRegisteredClass(it->table);
        if (prototype.isNull())
            return false;
        const bool isList = record->type(it.key()) == CHIntent::m_hintentlist_id;
        const QMultiHash<int, QString> links =
            prototype->getChildsFromPolymorphic(conn, it->member, it->table, tableIds.value(it->table, 0));
        for (auto link = links.constBegin(); link != links.constEnd(); ++link) {
            QScopedPointer<CHIntent> child(CHIntent::factory(link.value().section(kNameSeparator, 0, 0), false));
            // The link's key is the child's id, and its value starts with the child's class name.
            // A class that the factory cannot make refuses the whole row.
            if (!child)
                return false;
            child->amm(QStringLiteral("h_id"), link.key());
            // A link whose record does not load under the same id is left out, and the row still
            // counts.
            if (loadStoredRecord(*child, conn) != link.key())
                continue;
            if (isList)
                record->append(it.key(), child.data(), false);
            else
                record->amm(it.key(), child.data(), false);
        }
    }
    out = record;
    return true;
}

} // namespace

HIntentList CHIntent::join(QStringList items, bool& ok, QString condition, QString groupBy, bool distinct,
                           int offset, int limit)
{
    return join(items, ok, condition, groupBy, QString(), distinct, offset, limit);
}

HIntentList CHIntent::join(QStringList items, bool& ok, QString condition, QString groupBy, QString orderBy,
                           bool distinct, int offset, int limit)
{
    // Set first so that every early return reports failure. An empty list with ok true means that
    // the query ran and matched nothing.
    ok = false;
    JoinPlan plan;
    if (items.isEmpty() || !expandStars(items))
        return HIntentList();
    for (const QString& item : items) {
        if (!addSelection(plan, item))
            return HIntentList();
    }
    QString where;
    if (!condition.isEmpty() && !addCondition(plan, condition, where))
        return HIntentList();

    QStringList select = plan.selectItems;
    // These labels have the same form as the selected ones, so readRow parses both alike.
    for (const QString& idColumn : plan.automaticIds)
        select << idColumn + QStringLiteral(" AS ") + idColumn.section(QLatin1Char('.'), 0, 0) + kTableSeparator + kIdColumn;
    QString sql = QStringLiteral("SELECT ") + (distinct ? QStringLiteral("DISTINCT ") : QString())
        + select.join(QLatin1Char(',')) + QStringLiteral(" FROM ") + plan.tables.join(QLatin1Char(','));
    // addCondition leaves out tables that are already selected, so no table is named twice.
    for (const QString& table : plan.conditionTables)
        sql += QLatin1Char(',') + table;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    // Grouping and ordering name one Class.member operand each.
    const std::pair<QString, QString> clauses[] = {{QStringLiteral(" GROUP BY "), groupBy},
                                                   {QStringLiteral(" ORDER BY "), orderBy}};
    for (const auto& clause : clauses) {
        if (clause.second.isEmpty())
            continue;
        // An operand that does not resolve refuses the query instead of dropping its clause.
        const QString reference = createTabledotVariable(clause.second);
        if (reference.isEmpty())
            return HIntentList();
        sql += clause.first + reference;
    }
    // A limit of -1 means no limit, and the offset is then ignored.
    if (limit != -1)
        sql += limitClause(offset, limit);

    HIntentList records;
    bool refused = false;
    const bool ran = eachRow(sql, plan.binds, [&](QSharedPointer<CDBConnection>& conn, CDBStatement* stmt) {
        HSharedPtr record;
        refused = !readRow(stmt, plan, conn, record);
        if (!refused)
            records << record;
        return !refused;
    });
    // Records gathered before a failure are discarded, so the caller never gets a partial result.
    if (!ran || refused)
        return HIntentList();
    ok = true;
    return records;
}
