// A statement written in terms of classes and members, run as it is once
// its operands name tables and columns: for each prototype's class C, a word
// "C.member" becomes "C.<column>" and "C.member|$|" the bare "<column>".
// Words are the statement's parts between single blanks, and only whole
// words are replaced, so a word that merely contains another stays as it is.
// The statement is the program's own text, never outside input; its rows
// are not read.
#include "CDBConnection.h"
#include "CDBConnectionPool.h"
#include "CDBStatement.h"
#include "CHIntent.h"
#include "StoreSql.h"

using namespace storesql;

namespace {

// `words` with every class.member word of the prototype's class replaced.
// `original` holds the statement's words as written; a word already replaced
// for an earlier prototype stays replaced.
void rewriteFor(const CHIntent& prototype, const QStringList& original, QStringList& words)
{
    const QString className = prototype.getName();
    QStringList handled;
    for (const QString& word : original) {
        if (!word.contains(className, Qt::CaseInsensitive))
            continue;
        QString member = word.mid(word.lastIndexOf(QLatin1Char('.')) + 1);
        if (member.isEmpty() || member.compare(className, Qt::CaseInsensitive) == 0
            || handled.contains(word, Qt::CaseInsensitive))
            continue;
        handled << word;
        const bool bare = word.contains(kListSeparator);
        if (bare)
            member.remove(kListSeparator);
        const QString column = prototype.makeColumnName(member);
        if (column.isEmpty())
            continue;
        const QString replacement = bare ? column : className + QLatin1Char('.') + column;
        for (int i = 0; i < original.size(); ++i) {
            if (words.at(i) == original.at(i) && original.at(i).compare(word, Qt::CaseInsensitive) == 0)
                words[i] = replacement;
        }
    }
}

} // namespace

bool CHIntent::executeSqlQuery(QString statement, HIntentList prototypes)
{
    const QStringList original = statement.split(QLatin1Char(' '));
    QStringList words = original;
    for (const HSharedPtr& prototype : prototypes) {
        if (prototype)
            rewriteFor(*prototype, original, words);
    }
    CDBConnectionPool& pool = CDBConnectionPool::getInstance();
    QSharedPointer<CDBConnection> conn = pool.popDBConnection();
    if (conn.isNull() || !conn->isIntialized())
        return false;
    const bool ran = run(conn, words.join(QLatin1Char(' ')), {}, QString());
    pool.pushDBConnection(conn);
    return ran;
}
