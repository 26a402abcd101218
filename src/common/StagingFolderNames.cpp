#include "StagingFolderNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <iterator>

#include <sys/stat.h>

namespace {

// Folders the host's own system keeps, at any depth: its boot banks, tools,
// libraries and configuration, the kernel's file systems, the logs, and the
// software installed on it (under /opt). Emptying one wrecks the host. With
// them the host folders kavo's own work names: /media (the virtual-media
// mount point), /mnt (the offline deploy's boot media), /var/ombra (the
// components' shared log), /var/zorb (the engine's logs) and /vmfs/devices
// (the controller's device files).
const char* const kSystemFolders[] = {
    "/altbootbank", "/bin",          "/boot", "/bootbank", "/dev",      "/etc",         "/home",
    "/lib",         "/lib32",        "/lib64", "/libx32",  "/locker",   "/lost+found",  "/media",
    "/mnt",         "/opt",          "/proc", "/productLocker", "/root", "/run",        "/sbin",
    "/srv",         "/store",        "/sys",  "/tardisks", "/tardisks.noauto", "/usr", "/var/log",
    "/var/ombra",   "/var/run",      "/var/zorb", "/vmfs/devices", "/vmimages",
};

// The program's own folders: the installation, the temporary folder with
// the logs and the database, the installation's hand-over files, and the
// old installation.
const char* const kOwnFolders[] = {"/opt/kavo", "/var/tmp/kavo", "/usr/local/kavo", "/opt/zorb/zorbkavo"};

// Shared by every user and program: a folder inside them may serve, the
// folder itself not.
const char* const kSharedFolders[] = {"/tmp", "/var/tmp", "/scratch"};

// The default staging folder and the old default: they lie inside the
// program's own folders and may serve all the same.
const char* const kDefaults[] = {"/var/tmp/kavo/stagingdirectory", "/opt/zorb/zorbkavo/stagingdirectory"};

// Every datastore is mounted as one folder here; emptying its root deletes
// the virtual machines on it.
const char* const kDatastores = "/vmfs/volumes";

enum class Relation { None, Is, Inside, Holds };

// a lies inside b (both cleaned, b not "/").
bool inside(const QString& a, const QString& b)
{
    return a.startsWith(b + QLatin1Char('/'));
}

// The protected folder as named and as resolved, in small letters.
QStringList formsOf(const char* name)
{
    const QString named = QString::fromLatin1(name);
    QStringList forms{named.toLower()};
    const QString real = StagingFolderNames::resolved(named).toLower();
    if (!real.isEmpty() && real != forms.first())
        forms << real;
    return forms;
}

Relation relation(const QString& form, const char* protectedFolder)
{
    Relation found = Relation::None;
    for (const QString& other : formsOf(protectedFolder)) {
        if (form == other)
            return Relation::Is;
        if (inside(form, other))
            found = Relation::Inside;
        else if (inside(other, form) && found == Relation::None)
            found = Relation::Holds;
    }
    return found;
}

bool excepted(const QString& form)
{
    for (const char* folder : kDefaults) {
        const Relation r = relation(form, folder);
        if (r == Relation::Is || r == Relation::Inside)
            return true;
    }
    return false;
}

QString related(const QString& form, const char* const* first, const char* const* last, const char* kind)
{
    for (const char* const* folder = first; folder != last; ++folder) {
        switch (relation(form, *folder)) {
        case Relation::Is: return QStringLiteral("is %1 %2").arg(QLatin1String(kind), QLatin1String(*folder));
        case Relation::Inside: return QStringLiteral("lies inside %1 %2").arg(QLatin1String(kind), QLatin1String(*folder));
        case Relation::Holds: return QStringLiteral("holds %1 %2").arg(QLatin1String(kind), QLatin1String(*folder));
        case Relation::None: break;
        }
    }
    return QString();
}

// "/vmfs/volumes" itself, a folder above it, or one folder in it.
bool datastoreRootOrAbove(const QString& form)
{
    for (const QString& volumes : formsOf(kDatastores)) {
        if (form == volumes || inside(volumes, form))
            return true;
        if (inside(form, volumes) && !form.mid(volumes.size() + 1).contains(QLatin1Char('/')))
            return true;
    }
    return false;
}

QString shared(const QString& form)
{
    for (const char* folder : kSharedFolders)
        if (relation(form, folder) == Relation::Is)
            return QStringLiteral("is the shared folder %1 itself; only a folder inside it may serve")
                .arg(QLatin1String(folder));
    return QString();
}

// Why one form of the staging folder may not serve; empty when it may.
QString listed(const QString& form)
{
    if (excepted(form))
        return QString();
    QString why = related(form, std::begin(kSystemFolders), std::end(kSystemFolders), "the system folder");
    if (why.isEmpty())
        why = related(form, std::begin(kOwnFolders), std::end(kOwnFolders), "kavo's own folder");
    if (why.isEmpty() && datastoreRootOrAbove(form))
        why = QStringLiteral("is a datastore's root or a folder above one; emptying it would delete the virtual "
                             "machines on it");
    if (why.isEmpty())
        why = shared(form);
    return why;
}

} // namespace

QString StagingFolderNames::resolved(const QString& folder)
{
    QString existing = folder;
    QString rest;
    for (;;) {
        struct stat info;
        if (::lstat(QFile::encodeName(existing).constData(), &info) == 0) {
            const QString real = QFileInfo(existing).canonicalFilePath();
            if (real.isEmpty())
                return QString();
            return rest.isEmpty() ? real : QDir::cleanPath(real + QLatin1Char('/') + rest);
        }
        if (existing == QLatin1String("/"))
            return folder;
        const QFileInfo part(existing);
        rest = rest.isEmpty() ? part.fileName() : part.fileName() + QLatin1Char('/') + rest;
        existing = part.absolutePath();
    }
}

QString StagingFolderNames::refusal(const QString& folder, const QString& real)
{
    QString why = listed(folder.toLower());
    if (why.isEmpty() && real != folder)
        why = listed(real.toLower());
    if (why.isEmpty())
        return QString();
    const QString subject = real == folder ? QStringLiteral("The staging directory %1").arg(folder)
                                           : QStringLiteral("The staging directory %1 (resolved: %2)").arg(folder, real);
    return subject + QLatin1Char(' ') + why;
}
