#pragma once
// What a folder tree holds, as one comparable list: every entry below each
// root (the root itself included), links never followed, one line each:
//
//   <path> <type> <mode> <owner> <size> <content>
//
// the content being the SHA-256 of a regular file of up to 1 MiB (the
// modification time of a larger one), a link's target, or nothing. Two
// snapshots are equal when nothing was made, removed, changed in its rights
// or owner, or written. Paths matching one of the `skipped` patterns (what a
// run writes of its own: its log, its database) are left out, and so are the
// trees of the `pruned` folders.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace kavotest {

inline QString snapshotLine(const QString& path, const struct stat& info)
{
    QString content;
    if (S_ISLNK(info.st_mode)) {
        content = QFile::symLinkTarget(path);
    } else if (S_ISREG(info.st_mode) && info.st_size <= 1024 * 1024) {
        QFile file(path);
        content = file.open(QIODevice::ReadOnly)
            ? QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex())
            : QStringLiteral("unreadable");
    } else if (S_ISREG(info.st_mode)) {
        content = QString::number(qint64(info.st_mtim.tv_sec)) + "." + QString::number(qint64(info.st_mtim.tv_nsec));
    }
    return QStringLiteral("%1 %2 %3 %4:%5 %6 %7")
        .arg(path)
        .arg(info.st_mode & S_IFMT, 0, 8)
        .arg(info.st_mode & 07777, 0, 8)
        .arg(info.st_uid)
        .arg(info.st_gid)
        .arg(qint64(S_ISDIR(info.st_mode) ? 0 : info.st_size))
        .arg(content);
}

// The paths of `folder`'s tree, itself first, links never followed; a
// folder in `pruned` is left out with all it holds.
inline void collectTree(const QString& folder, const QStringList& pruned, QStringList& paths)
{
    if (pruned.contains(folder))
        return;
    paths << folder;
    struct stat info;
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        collectTree(dir.filePath(name), pruned, paths);
}

// The trees of `roots`, less what matches a `skipped` pattern and the trees
// of `pruned`: the checkout and the build tree, which the host sandbox shows
// at their own paths wherever they lie (under /tmp, say), are the test's
// and not the host's.
inline QStringList snapshot(const QStringList& roots, const QList<QRegularExpression>& skipped = {},
                            const QStringList& pruned = {})
{
    const auto skip = [&](const QString& path) {
        for (const QRegularExpression& pattern : skipped)
            if (pattern.match(path).hasMatch())
                return true;
        return false;
    };
    QStringList lines;
    for (const QString& root : roots) {
        QStringList paths;
        collectTree(root, pruned, paths);
        for (const QString& path : paths) {
            if (skip(path))
                continue;
            struct stat info;
            if (::lstat(QFile::encodeName(path).constData(), &info) == 0)
                lines << snapshotLine(path, info);
            else
                lines << path + QStringLiteral(" missing");
        }
    }
    lines.sort();
    return lines;
}

} // namespace kavotest
