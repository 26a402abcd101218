#include "StagingFolderNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <climits>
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

// The folder the file system reaches through `folder` (absolute, cleaned):
// its deepest existing part resolved, the rest appended. Empty when a part
// is a link that leads nowhere.
QString resolved(const QString& folder)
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

// The protected folder as named and as resolved, in small letters.
QStringList formsOf(const char* name)
{
    const QString named = QString::fromLatin1(name);
    QStringList forms{named.toLower()};
    const QString real = resolved(named).toLower();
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

// The folder is a default or lies inside one, as named: the exception
// goes to no other spelling and to no folder a default's link leads to.
bool excepted(const QString& folder)
{
    for (const char* name : kDefaults) {
        const QString named = QString::fromLatin1(name);
        if (folder == named || inside(folder, named))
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

// Why one form of the staging folder (in small letters) may not serve;
// empty when it may.
QString listed(const QString& form)
{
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

bool isControl(QChar c)
{
    return c.unicode() <= 0x1F || c.unicode() == 0x7F;
}

// The name with each control character shown as \xNN, so that a refusal
// of it is one line wherever it is printed.
QString printable(const QString& text)
{
    QString shown;
    for (const QChar c : text)
        shown += isControl(c) ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')) : QString(c);
    return shown;
}

// The start of an over-long name, enough to recognise it by.
QString cut(const QString& text)
{
    const int shown = 64;
    return text.size() <= shown ? text : text.left(shown) + QStringLiteral("...");
}

bool hasLongPart(const QString& path)
{
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (QFile::encodeName(part).size() > NAME_MAX)
            return true;
    return false;
}

} // namespace

bool StagingFolderNames::holdsControlCharacter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), isControl);
}

QString StagingFolderNames::malformed(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("The staging directory is not set");
    if (holdsControlCharacter(path))
        return QStringLiteral("The staging directory \"%1\" holds a control character").arg(printable(path));
    if (QFile::encodeName(path).size() >= PATH_MAX)
        return QStringLiteral("The staging directory %1 is longer than the %2 bytes a path may have")
            .arg(cut(path))
            .arg(PATH_MAX - 1);
    if (hasLongPart(path))
        return QStringLiteral("The staging directory %1 has a part longer than the %2 bytes a name may have")
            .arg(cut(path))
            .arg(NAME_MAX);
    if (!path.startsWith(QLatin1Char('/')))
        return QStringLiteral("The staging directory %1 is not an absolute path").arg(path);
    if (path.split(QLatin1Char('/'), Qt::SkipEmptyParts).contains(QStringLiteral("..")))
        return QStringLiteral("The staging directory %1 leads out of its folder with \"..\"").arg(path);
    if (QDir::cleanPath(path) == QLatin1String("/"))
        return QStringLiteral("The staging directory %1 is the root folder").arg(path);
    return QString();
}

bool StagingFolderNames::isDefault(const QString& folder)
{
    for (const char* name : kDefaults)
        if (folder == QLatin1String(name))
            return true;
    return false;
}

QString StagingFolderNames::refusal(const QString& folder, const QString& real)
{
    QString why = excepted(folder) ? QString() : listed(folder.toLower());
    if (why.isEmpty() && real != folder)
        why = listed(real.toLower());
    if (why.isEmpty())
        return QString();
    const QString subject = real == folder ? QStringLiteral("The staging directory %1").arg(folder)
                                           : QStringLiteral("The staging directory %1 (resolved: %2)").arg(folder, real);
    return subject + QLatin1Char(' ') + why;
}
