#pragma once
// Makes a folder the process's current directory for the life of the object
// and then restores the previous one, on every path out of a scope. The
// previous directory is held open, so it is restored even when it was
// renamed meanwhile.
#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

class ScopedCurrentDirectory
{
public:
    explicit ScopedCurrentDirectory(const QString& folder)
        : m_previous(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)), m_previousPath(QDir::currentPath())
    {
        QDir::setCurrent(folder);
    }
    ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
    ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;
    ~ScopedCurrentDirectory()
    {
        if (m_previous < 0 || ::fchdir(m_previous) != 0)
            QDir::setCurrent(m_previousPath);
        if (m_previous >= 0)
            ::close(m_previous);
    }

private:
    int m_previous;          // the previous current directory, held open; -1 when it could not be
    QString m_previousPath;  // its path, for when it could not be held open
};
