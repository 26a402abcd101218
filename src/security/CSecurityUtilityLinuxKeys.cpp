// The package-signing keys: the four known keys made sure of in the RPM
// database, the list of imported keys ("/opt/kavo/.GPGimportkeys", RPM key
// names each followed by ";", only ever appended to, made when missing) and
// the import of the key files of a folder (the IMPORTKEYS command).
#include "CSecurityUtilityLinux.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "ComponentToolOutput.h"
#include "DescriptorWrite.h"
#include "GlobalConstants.h"
#include "KnownSigningKeys.h"
#include "PackageTool.h"
#include "ScopedCurrentDirectory.h"
#include "StagingFiles.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long tar may take over one archive, and rpm over the list of installed
// packages or one key file.
const int kToolTimeoutMs = 300000;

QString keyListPath()
{
    return KAVO_INSTALL_PATH + GPG_KEY_FILE;
}

// The list opened for appending, made when it is missing: an install whose
// list was removed would otherwise refuse every signed package from then on,
// whatever keys were imported. Made 0644 whatever the umask, as the
// program's other files; a link at its name is never followed. -1 when it
// cannot be opened.
int openKeyList()
{
    const QByteArray path = QFile::encodeName(keyListPath());
    const int flags = O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC;
    const int fd = ::open(path.constData(), flags);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    const int made = ::open(path.constData(), flags | O_CREAT | O_EXCL, 0644);
    if (made >= 0 && ::fchmod(made, 0644) != 0) {
        ::close(made);
        return -1;
    }
    return made;
}

// The copies of known keys in the temporary folder, each made new; removed
// when the import is over, whatever its outcome. A file that stood at a
// copy's name before is never touched.
class KeyCopies
{
public:
    KeyCopies() = default;
    KeyCopies(const KeyCopies&) = delete;
    KeyCopies& operator=(const KeyCopies&) = delete;
    ~KeyCopies()
    {
        for (const QString& path : m_paths)
            StagingFiles::remove(path);
    }

    // Copies the key's resource to the folder; false (logged) when a file of
    // its name is there already or it cannot be written.
    bool add(const QString& resource, const QString& folder)
    {
        const QString source = QStringLiteral(":/") + resource;
        const QString target = QDir(folder).filePath(resource);
        QByteArray content;
        if (!StagingFiles::readTrustResource(resource, content) || !StagingFiles::create(target, content)) {
            KAVO_LOG(CLogger::ERROR,
                     QStringLiteral("Unable to copy source file [%1] to destnation [%2]").arg(source, target));
            return false;
        }
        KAVO_LOG(CLogger::DEBUG, QStringLiteral("Copied source file [%1] to destnation [%2]").arg(source, target));
        m_paths << target;
        return true;
    }
    const QStringList& paths() const { return m_paths; }

private:
    QStringList m_paths;  // the copies made, in the order of the table
};

// The installed packages' names that hold the ID (one key name, when the ID
// is a key's); false, logged, when rpm -qa failed or no name holds it.
bool installedNamesHolding(const QString& id, QString& names)
{
    if (PackageTool::installedNamesHolding(id, names))
        return true;
    KAVO_LOG(CLogger::ERROR,
             QStringLiteral("The command [%1] did not run correctly.").arg(PackageTool::installedQueryText(id)));
    return false;
}

// The key ID a key file's name stands for: the name without any ".pub"
// (lower case only), lower-cased. "X.PUB" keeps its extension.
QString keyIdOfFile(const QString& name)
{
    return QString(name).remove(QStringLiteral(".pub"), Qt::CaseSensitive).toLower();
}

// Unpacks every "*.gz" archive of the folder into it, each logged; tar
// itself refuses members that would land outside the folder.
void unpackArchives(const QDir& folder)
{
    const QStringList archives =
        folder.entryList({QStringLiteral("*.gz"), QStringLiteral("*.GZ")},
                         QDir::Files | QDir::NoDotAndDotDot | QDir::CaseSensitive, QDir::Name | QDir::IgnoreCase);
    if (archives.isEmpty()) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("No collection of public keys found. Trying to update all individual "
                                               "keys available in the location."));
        return;
    }
    for (const QString& archive : archives) {
        QByteArray listing, error;
        int exitCode = -1;
        if (CGlobal::runProcess(folder.path(), TAR_COMMAND, {TAR_OPTIONS, folder.filePath(archive), TOUCH_OPTIONS},
                                listing, error, exitCode, kToolTimeoutMs)
            && exitCode == 0) {
            KAVO_LOG(CLogger::INFO, QStringLiteral("Successfully unzipped the %1 file").arg(archive));
        } else {
            KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to open the TAR file to access the public keys. "
                                                    "Verification of components might fail."));
        }
    }
}

// The key files whose key is installed under a name the list holds are
// dropped; the others are kept, in their order.
QStringList keyFilesNotListed(const QStringList& keyFiles, const QStringList& listed)
{
    QStringList remaining;
    for (const QString& keyFile : keyFiles) {
        QString names;
        if (installedNamesHolding(keyIdOfFile(keyFile), names) && listed.contains(names)) {
            KAVO_LOG(CLogger::INFO, QStringLiteral("Removed the key=[%1] from the list").arg(keyFile));
            continue;
        }
        remaining << keyFile;
    }
    return remaining;
}

} // namespace

int CSecurityUtilityLinux::importKnownComponentKeys()
{
    KAVO_LOG(CLogger::DEBUG, QStringLiteral("Import the known keys"));
    const QStringList query{Q, GPG_GPGKEY};
    QByteArray output;
    int exitCode = 0;
    if (!PackageTool::run(query, CLogger::DEBUG, output, exitCode))
        return RC_FAILURE;
    KAVO_LOG(CLogger::DEBUG, QStringLiteral("command : [%1] output : [%2]")
                                 .arg(PackageTool::commandText(query), QString::fromLocal8Bit(output).simplified()));
    const QStringList missing = ComponentToolOutput::missingKnownKeys(output);
    if (missing.isEmpty()) {
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral("All needed Keys are installed on the system, import not required."));
        return RC_OK;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("Keys [%1] are not installed on the system, will be imported.")
                                .arg(missing.join(QStringLiteral(", "))));
    KeyCopies copies;
    const QString folder = CGlobal::g_tmpDir.absolutePath();
    for (const QString& resource : missing) {
        if (!copies.add(resource, folder))
            return RC_FAILURE;
    }
    const QStringList import = QStringList{IMPORT_OPTION} + copies.paths();
    QByteArray importOutput;
    if (!PackageTool::run(import, CLogger::DEBUG, importOutput, exitCode))
        return RC_FAILURE;
    if (exitCode != 0) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("command : [%1] failed with output : [%2]")
                                     .arg(PackageTool::commandText(import),
                                          QString::fromLocal8Bit(importOutput).simplified()));
        return RC_FAILURE;
    }
    return RC_OK;
}

QStringList CSecurityUtilityLinux::readGPGKeyFile()
{
    QString text;
    if (!CGlobal::readFromFile(text, keyListPath())) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Reading Contents from GPG file:%1 failed").arg(GPG_KEY_FILE));
        return QStringList();
    }
    QStringList entries = ComponentToolOutput::keyListEntries(text);
    for (const KnownSigningKey& key : KnownSigningKeys::all()) {
        const QString name = KnownSigningKeys::installedName(key);
        if (!entries.contains(name)) {
            entries << name;
            writeToGPGKeyFile(name);
        }
    }
    return entries;
}

bool CSecurityUtilityLinux::writeToGPGKeyFile(const QString& name)
{
    const int fd = openKeyList();
    if (fd < 0)
        return false;
    // A list whose last entry lacks its ";" (edited by hand) would take the
    // new name into that entry, and the name would be appended again at
    // every read: the entry is ended first.
    QByteArray entry = name.toLatin1() + ';';
    struct stat info;
    char last = ';';
    if (::fstat(fd, &info) == 0 && info.st_size > 0 && ::pread(fd, &last, 1, info.st_size - 1) == 1 && last != ';')
        entry.prepend(';');
    const bool written = kavo_io::writeWhole(fd, entry);
    return ::close(fd) == 0 && written;
}

int CSecurityUtilityLinux::importPublicKeys(const QString& folder, bool)
{
    // Made absolute first: a relative name means the folder it names from
    // here, not from inside itself.
    const QString absolute = QDir(folder).absolutePath();
    const ScopedCurrentDirectory inFolder(absolute);
    return performImportKeysOperation(absolute);
}

int CSecurityUtilityLinux::performImportKeysOperation(const QString& folder)
{
    const QDir keys(QDir(folder).absolutePath());
    const ScopedCurrentDirectory inFolder(keys.path());
    unpackArchives(keys);
    const QStringList keyFiles =
        keys.entryList({QStringLiteral("*.pub"), QStringLiteral("*.PUB")},
                       QDir::Files | QDir::NoDotAndDotDot | QDir::CaseSensitive, QDir::Name | QDir::IgnoreCase);
    if (keyFiles.isEmpty()) {
        KAVO_LOG(CLogger::WARN, QStringLiteral("No Keys to import. Verification of components might have a problem."));
        return RC_FAILURE;
    }
    const QStringList listed = readGPGKeyFile();
    const QStringList toImport = listed.isEmpty() ? keyFiles : keyFilesNotListed(keyFiles, listed);
    if (toImport.isEmpty()) {
        KAVO_LOG(CLogger::WARN, QStringLiteral("Found no new keys to import from the input set of public keys"));
        return RC_OK;
    }
    bool imported = false;
    for (const QString& keyFile : toImport) {
        QByteArray output, error;
        int exitCode = -1;
        if (!CGlobal::runProcess(keys.path(), RPM_COMMAND, {IMPORT_OPTION, PackageTool::fileArgument(keyFile)},
                                 output, error, exitCode, kToolTimeoutMs)
            || exitCode != 0) {
            KAVO_LOG(CLogger::WARN, QStringLiteral("Failed to import the public key=[%1]. Verification of components "
                                                   "might have a problem.")
                                        .arg(keyFile));
            continue;
        }
        imported = true;
        KAVO_LOG(CLogger::INFO, QStringLiteral("Import of public key=[%1] has succeeded. Can proceed onto RPM "
                                               "verification using updated public keys.")
                                    .arg(keyFile));
        QString names;
        if (!installedNamesHolding(keyIdOfFile(keyFile), names))
            continue;
        if (writeToGPGKeyFile(names))
            KAVO_LOG(CLogger::INFO, QStringLiteral("Successfully written key=[%1] into GPG key file").arg(names));
        else
            KAVO_LOG(CLogger::WARN, QStringLiteral("Failed to write the key=[%1] into GPG key file").arg(names));
    }
    return imported ? RC_OK : RC_FAILURE;
}
