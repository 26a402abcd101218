#include "StagingFolderWalk.h"

#include <QFile>
#include <QStringList>

#include <deque>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

using namespace StagingFolderWalk;

namespace {

// As many as the kernel follows in one resolution.
const int kMostLinks = 40;

struct Part
{
    QString name;
    bool fromLink;   // a part of a link's target, not of the name as given
};

bool trustedOwner(uid_t owner)
{
    return owner == 0 || owner == ::geteuid();
}

// Others may write into the folder: group or world write permission, unless
// the sticky bit keeps them from removing or renaming what they do not own
// and root or this user owns the folder itself.
bool writableByOthers(const struct stat& info)
{
    if (!(info.st_mode & (S_IWGRP | S_IWOTH)))
        return false;
    return !((info.st_mode & S_ISVTX) && trustedOwner(info.st_uid));
}

class Walker
{
public:
    Walker(const QString& clean, bool create) : m_create(create)
    {
        for (const QString& name : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts))
            m_parts.push_back({name, false});
    }

    Walk run()
    {
        if (!enterRoot())
            return std::move(m_walk);
        while (!m_parts.empty()) {
            const Part part = m_parts.front();
            m_parts.pop_front();
            if (part.name == QLatin1String("."))
                continue;
            if (!(part.name == QLatin1String("..") ? up() : next(part)))
                return std::move(m_walk);
        }
        m_walk.end = End::Folder;
        m_walk.real = here();
        m_walk.parent = std::move(m_parent);
        m_walk.folder = std::move(m_current);
        m_walk.info = m_info;
        m_walk.name = m_name;
        return std::move(m_walk);
    }

private:
    // The folder reached so far, as resolved.
    QString here() const { return QLatin1Char('/') + m_resolved.join(QLatin1Char('/')); }

    QString at(const QString& name) const
    {
        return m_resolved.isEmpty() ? QLatin1Char('/') + name : here() + QLatin1Char('/') + name;
    }

    // The entry `name` of the folder reached, and the parts not reached.
    QString beyond(const QString& name) const
    {
        QString path = at(name);
        for (const Part& part : m_parts)
            path += QLatin1Char('/') + part.name;
        return path;
    }

    bool stop(End end, const QString& real, const QString& refusal = QString())
    {
        m_walk.end = end;
        m_walk.real = real;
        m_walk.refusal = refusal;
        return false;
    }

    bool refuse(const QString& name, const QString& refusal) { return stop(End::Refused, beyond(name), refusal); }

    bool enterRoot()
    {
        m_current.reset(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        m_parent.reset();
        m_resolved.clear();
        if (m_current.valid() && ::fstat(m_current.get(), &m_info) == 0)
            return true;
        return stop(End::Refused, beyond(QString()), QStringLiteral("The root folder cannot be read"));
    }

    // ".." of a link's target: the folder above, which the way passed.
    bool up()
    {
        if (m_resolved.isEmpty())
            return true;
        UniqueFd above(::openat(m_current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!above.valid() || ::fstat(above.get(), &m_info) != 0)
            return refuse(QStringLiteral(".."), QStringLiteral("The folder above %1 cannot be read").arg(here()));
        m_current = std::move(above);
        m_parent.reset();
        m_resolved.removeLast();
        return true;
    }

    // The folder reached is on the way to another entry: nobody else may
    // change what it holds.
    bool passable(const QString& name)
    {
        if (writableByOthers(m_info))
            return refuse(name, QStringLiteral("The folder %1 above the staging directory is writable by others")
                                    .arg(here()));
        if (!trustedOwner(m_info.st_uid))
            return refuse(name, QStringLiteral("The folder %1 above the staging directory belongs to another user")
                                    .arg(here()));
        return true;
    }

    bool look(const QByteArray& name, struct stat& info) const
    {
        return ::fstatat(m_current.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    }

    bool next(const Part& part)
    {
        if (!passable(part.name))
            return false;
        const QByteArray name = QFile::encodeName(part.name);
        struct stat info;
        if (!look(name, info)) {
            if (errno != ENOENT)
                return refuse(part.name, QStringLiteral("The folder %1 cannot be read").arg(at(part.name)));
            if (part.fromLink)
                return stop(End::LeadsNowhere, QString());
            if (!m_create)
                return stop(End::Missing, beyond(part.name));
            if (!make(name) || !look(name, info))
                return refuse(part.name, QStringLiteral("The folder %1 cannot be created").arg(at(part.name)));
        }
        if (S_ISLNK(info.st_mode))
            return follow(part, name, info);
        if (!S_ISDIR(info.st_mode))
            return stop(End::NotAFolder, beyond(part.name), QStringLiteral("%1 is not a folder").arg(at(part.name)));
        return enter(part.name, name, info);
    }

    // A folder that appears meanwhile is taken as it is: it is checked as
    // any folder met on the way.
    bool make(const QByteArray& name)
    {
        if (::mkdirat(m_current.get(), name.constData(), 0700) == 0) {
            m_walk.made = m_parts.empty();
            return true;
        }
        return errno == EEXIST;
    }

    bool follow(const Part& part, const QByteArray& name, const struct stat& info)
    {
        if (!part.fromLink && m_parts.empty())
            return stop(End::LinkAtTheEnd, beyond(part.name));
        if (!trustedOwner(info.st_uid))
            return refuse(part.name, QStringLiteral("The link %1 on the way to the staging directory belongs to "
                                                    "another user").arg(at(part.name)));
        if (++m_links > kMostLinks)
            return refuse(part.name, QStringLiteral("The way to the staging directory holds more than %1 links")
                                         .arg(kMostLinks));
        char target[PATH_MAX];
        const ssize_t length = ::readlinkat(m_current.get(), name.constData(), target, sizeof target);
        if (length <= 0 || length == ssize_t(sizeof target))
            return refuse(part.name, QStringLiteral("The link %1 cannot be read").arg(at(part.name)));
        const QString text = QFile::decodeName(QByteArray(target, int(length)));
        if (text.startsWith(QLatin1Char('/')) && !enterRoot())
            return false;
        const QStringList parts = text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (auto it = parts.crbegin(); it != parts.crend(); ++it)
            m_parts.push_front({*it, true});
        return true;
    }

    bool enter(const QString& part, const QByteArray& name, const struct stat& info)
    {
        UniqueFd folder(::openat(m_current.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened;
        if (!folder.valid() || ::fstat(folder.get(), &opened) != 0 || opened.st_dev != info.st_dev
            || opened.st_ino != info.st_ino)
            return refuse(part, QStringLiteral("The folder %1 cannot be opened").arg(at(part)));
        m_parent = std::move(m_current);
        m_current = std::move(folder);
        m_info = opened;
        m_name = name;
        m_resolved << part;
        return true;
    }

    const bool m_create;
    std::deque<Part> m_parts;     // what is left to walk, the next first
    QStringList m_resolved;       // the folder reached, part by part
    UniqueFd m_current;           // ... open
    struct stat m_info {};        // ... as fstat tells it
    UniqueFd m_parent;            // the folder above it, when the way went down into it
    QByteArray m_name;            // its name there
    int m_links = 0;
    Walk m_walk;
};

} // namespace

Walk StagingFolderWalk::walk(const QString& clean, bool create)
{
    return Walker(clean, create).run();
}
