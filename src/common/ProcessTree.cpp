#include "ProcessTree.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>

#include <csignal>
#include <sys/types.h>

namespace ProcessTree {

namespace {

// The parent pid in /proc/<pid>/stat: the fourth field, after the command
// name in parentheses (which may itself hold blanks and parentheses).
qint64 parentOf(const QString& pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.read(4096);
    const int close = text.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    return fields.size() >= 2 ? fields.at(1).toLongLong() : -1;
}

// Every process's children, from one pass over /proc.
QMultiHash<qint64, qint64> childrenByParent()
{
    QMultiHash<qint64, qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (numeric)
            children.insert(parentOf(entry), pid);
    }
    return children;
}

// The pid and all its descendants.
QList<qint64> treeOf(qint64 pid)
{
    const QMultiHash<qint64, qint64> children = childrenByParent();
    QList<qint64> pending{pid};
    QList<qint64> tree;
    while (!pending.isEmpty()) {
        const qint64 next = pending.takeFirst();
        if (next <= 0 || tree.contains(next))
            continue;
        tree.append(next);
        pending.append(children.values(next));
    }
    return tree;
}

} // namespace

void killTree(qint64 pid)
{
    if (pid <= 0)
        return;
    // Stopped processes fork no more; a few passes catch what forked while
    // the tree was being read.
    QList<qint64> tree;
    for (int pass = 0; pass < 4; ++pass) {
        const QList<qint64> found = treeOf(pid);
        for (const qint64 member : found)
            ::kill(static_cast<pid_t>(member), SIGSTOP);
        const bool grew = found.size() > tree.size();
        tree = found;
        if (!grew)
            break;
    }
    for (const qint64 member : tree)
        ::kill(static_cast<pid_t>(member), SIGKILL);
}

} // namespace ProcessTree
