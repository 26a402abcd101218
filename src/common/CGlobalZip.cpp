// Zip archives: component packages arrive as zips (often a zip inside a zip)
// and are extracted level by level. Archives come from outside, so an entry
// is written only where its name leads inside the target folder, through
// real folders only, and only once its content has passed its checksum.
// Content streams through one fixed buffer: memory stays flat whatever the
// size of an entry.
#include "CGlobal.h"
#include "CLogger.h"

#include <minizip/unzip.h>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Entry names are read into a buffer of this many bytes; longer names are
// refused.
const int kNameBufferSize = 256;
// Content is moved in blocks of this size.
const unsigned kChunkSize = 256 * 1024;
// The host system field of a zip entry made on Unix, whose external
// attributes carry the file mode in their upper half.
const int kUnixHost = 3;

// The process's file-creation mask, without changing it.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:"))
                return static_cast<mode_t>(line.mid(6).trimmed().toUInt(nullptr, 8));
        }
    }
    return 022;
}

// The elements of an entry name below the target folder; false for a name
// that is empty, absolute or leads out of the folder.
bool entryElements(const QString& name, QStringList& elements)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return false;
    const QString clean = QDir::cleanPath(name);
    if (clean == QLatin1String("..") || clean.startsWith(QLatin1String("../")))
        return false;
    elements = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    elements.removeAll(QStringLiteral("."));
    return true;
}

// Makes the folders of `elements` below `root`, which is made too. Every
// element that exists already must be a real folder: a symbolic link there
// is refused, so nothing is ever created through one.
bool makeFoldersInside(const QString& root, const QStringList& elements, QString& folder)
{
    if (!QDir().mkpath(root))
        return false;
    folder = root;
    for (const QString& element : elements) {
        folder += QLatin1Char('/') + element;
        const QFileInfo info(folder);
        if (info.isSymLink())
            return false;
        if (info.isDir())
            continue;
        if (info.exists() || !QDir().mkdir(folder))
            return false;
    }
    return true;
}

// One extraction: the open archive, the target folder and the content buffer.
class Extraction
{
public:
    Extraction(unzFile zip, const QString& target) : m_zip(zip), m_target(target), m_mask(currentUmask()) {}
    ~Extraction()
    {
        free(m_chunk);
        unzClose(m_zip);
    }

    int run()
    {
        m_chunk = static_cast<char*>(malloc(kChunkSize));
        if (!m_chunk) {
            KAVO_LOG(CLogger::ERROR, QStringLiteral("Memory allocation failure"));
            return RC_FAILURE;
        }
        do {
            if (unzOpenCurrentFile(m_zip) != UNZ_OK)
                return RC_FAILURE;
            const bool extracted = extractCurrent();
            unzCloseCurrentFile(m_zip);
            if (!extracted)
                return RC_FAILURE;
        } while (unzGoToNextFile(m_zip) == UNZ_OK);
        return RC_OK;
    }

private:
    bool extractCurrent()
    {
        unz_file_info64 info;
        char name[kNameBufferSize];
        if (unzGetCurrentFileInfo64(m_zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            return false;
        if (info.size_filename >= sizeof name || strnlen(name, sizeof name) != info.size_filename) {
            KAVO_LOG(CLogger::ERROR,
                     QStringLiteral("Entry name of %1 bytes is not supported; extraction into %2 refused")
                         .arg(info.size_filename)
                         .arg(m_target));
            return false;
        }
        const QString entry = QString::fromLatin1(name, static_cast<int>(info.size_filename));
        QStringList elements;
        if (!entryElements(entry, elements)) {
            KAVO_LOG(CLogger::ERROR,
                     QStringLiteral("Entry %1 leads outside %2; extraction refused").arg(entry, m_target));
            return false;
        }
        if ((info.version >> 8) == kUnixHost && S_ISLNK(static_cast<mode_t>(info.external_fa >> 16))) {
            KAVO_LOG(CLogger::ERROR,
                     QStringLiteral("Entry %1 is a symbolic link; extraction into %2 refused").arg(entry, m_target));
            return false;
        }
        if (entry.endsWith(QLatin1Char('/')))
            return makeDirectory(entry, elements);
        if (elements.isEmpty()) {
            KAVO_LOG(CLogger::ERROR,
                     QStringLiteral("Entry %1 names no file; extraction into %2 refused").arg(entry, m_target));
            return false;
        }
        return writeFile(entry, elements, info.uncompressed_size);
    }

    bool makeDirectory(const QString& entry, const QStringList& elements)
    {
        QString folder;
        if (makeFoldersInside(m_target, elements, folder))
            return true;
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to create sub directory [%1] inside %2")
                                     .arg(entry.left(entry.size() - 1), m_target));
        return false;
    }

    bool writeFile(const QString& entry, QStringList elements, ZPOS64_T size)
    {
        const QString fileName = elements.takeLast();
        QString folder;
        const bool folderMade = makeFoldersInside(m_target, elements, folder);
        if (!folderMade)
            KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to create directory with absolute path %1")
                                         .arg(QDir(m_target).absoluteFilePath(elements.join(QLatin1Char('/')))));
        const QString path = QDir(m_target).absoluteFilePath((elements + QStringList{fileName}).join(QLatin1Char('/')));
        // The content goes to a unique name beside the file and takes the
        // file's place only once it is whole and its checksum matches.
        QByteArray temporary = QFile::encodeName(folder + QStringLiteral("/.kavo-unzip-XXXXXX"));
        const int fd = folderMade ? mkstemp(temporary.data()) : -1;
        if (fd < 0) {
            KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to open %1 for writing").arg(path));
            return false;
        }
        const bool whole = copyContent(fd, entry, size);
        const bool closed = fchmod(fd, 0666 & ~m_mask) == 0 && ::close(fd) == 0;
        const QByteArray finalName = QFile::encodeName(folder + QLatin1Char('/') + fileName);
        if (whole && closed && ::rename(temporary.constData(), finalName.constData()) == 0)
            return true;
        ::unlink(temporary.constData());
        if (whole && closed)
            KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to open %1 for writing").arg(path));
        return false;
    }

    // Streams the current entry into fd; true when every byte arrived, was
    // written and passed the entry's checksum.
    bool copyContent(int fd, const QString& entry, ZPOS64_T size)
    {
        ZPOS64_T read = 0;
        ZPOS64_T written = 0;
        for (;;) {
            const int count = unzReadCurrentFile(m_zip, m_chunk, kChunkSize);
            if (count < 0) {
                KAVO_LOG(CLogger::ERROR, QStringLiteral("Only %1 bytes are read from %2 whereas actual file size is %3")
                                             .arg(read)
                                             .arg(entry)
                                             .arg(size));
                return false;
            }
            if (count == 0)
                break;
            read += static_cast<ZPOS64_T>(count);
            if (read > size)
                break;  // more content than the header announced
            if (!writeAll(fd, count, written)) {
                KAVO_LOG(CLogger::ERROR,
                         QStringLiteral("Only %1 bytes are written to %2 whereas actual file size is %3")
                             .arg(written)
                             .arg(entry)
                             .arg(size));
                return false;
            }
        }
        if (read != size) {
            KAVO_LOG(CLogger::ERROR, QStringLiteral("Only %1 bytes are read from %2 whereas actual file size is %3")
                                         .arg(read)
                                         .arg(entry)
                                         .arg(size));
            return false;
        }
        if (unzCloseCurrentFile(m_zip) == UNZ_CRCERROR) {
            KAVO_LOG(CLogger::ERROR,
                     QStringLiteral("Checksum of %1 does not match its content; extraction into %2 refused")
                         .arg(entry, m_target));
            return false;
        }
        return true;
    }

    bool writeAll(int fd, int count, ZPOS64_T& written)
    {
        const char* next = m_chunk;
        while (count > 0) {
            const ssize_t step = ::write(fd, next, static_cast<size_t>(count));
            if (step < 0 && errno == EINTR)
                continue;
            if (step <= 0)
                return false;
            next += step;
            count -= static_cast<int>(step);
            written += static_cast<ZPOS64_T>(step);
        }
        return true;
    }

    unzFile m_zip;          // the open archive; closed by the destructor
    QString m_target;       // the folder every entry is extracted below
    mode_t m_mask;          // file-creation mask that extracted files honour
    char* m_chunk = nullptr;  // kChunkSize bytes of content in transit; owned
};

} // namespace

int CGlobal::unzipComponent(const QString& archivePath, const QString& targetFolder)
{
    unzFile zip = unzOpen64(archivePath.toUtf8().constData());
    if (!zip) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to open the zip file %1").arg(archivePath));
        return RC_FAILURE;
    }
    return Extraction(zip, targetFolder).run();
}

int CGlobal::readFromZipFile(const QString& path, char** buffer, int& length)
{
    FILE* file = fopen(QFile::encodeName(path).constData(), "rb");
    if (!file) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Could not open the file %1").arg(path));
        return RC_FAILURE;
    }
    // Lets go of what the read took; each failure logs its own line first.
    const auto fail = [&](char* taken) {
        free(taken);
        fclose(file);
        return RC_FAILURE;
    };
    if (fseek(file, 0, SEEK_END) != 0) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed during fseek to the end of the file"));
        return fail(nullptr);
    }
    const long size = ftell(file);
    if (size < 0 || size >= INT_MAX) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("File %1 is too large to read").arg(path));
        return fail(nullptr);
    }
    char* content = static_cast<char*>(malloc(static_cast<size_t>(size) + 1));
    if (!content) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Error in allocating memory"));
        return fail(nullptr);
    }
    if (fseek(file, 0, SEEK_SET) != 0) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed during fseek to the start of the file"));
        return fail(content);
    }
    const size_t count = fread(content, 1, static_cast<size_t>(size), file);
    length = static_cast<int>(count);
    if (count != static_cast<size_t>(size)) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Length of the file read is : %1").arg(count));
        return fail(content);
    }
    content[size] = '\0';
    fclose(file);
    *buffer = content;
    return RC_OK;
}

int CGlobal::getBundleZip(const QString& componentFolder, QString& fileName)
{
    QStringList zips = QDir(componentFolder).entryList({QStringLiteral("*.zip"), QStringLiteral("*.ZIP")},
                                                       QDir::Files | QDir::NoDotAndDotDot);
    zips.removeAll(QStringLiteral("metadata.zip"));
    if (zips.size() == 1) {
        fileName = zips.first();
        return RC_OK;
    }
    KAVO_LOG(CLogger::ERROR, QStringLiteral("One zip file is expected in path %1, but %2 number of zip files found")
                                 .arg(componentFolder)
                                 .arg(zips.size()));
    return RC_FAILURE;
}
