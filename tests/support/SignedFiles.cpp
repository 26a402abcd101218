/*
 * Makes signature files and the trees around them for tests, with the openssl and sha512sum tools
 * doing the cryptography. signedCompSig() is the whole path: signWith() signs through temporary
 * files, and compSig() lays the result out as text in front of the block. The file helpers report
 * failure by their return value, which lets signWith() give up before it starts openssl.
 */
#include "SignedFiles.h"

#include "SandboxPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace kavotest {

QString privateKey(const QString& name)
{
    return fixture(QStringLiteral("keys-dev/%1.key").arg(name));
}

QString engineTree(const QString& name)
{
    return fixture(QStringLiteral("engine/%1").arg(name));
}

QString trustFolder()
{
    return QStringLiteral(KAVO_KEYS_DIR);
}

QByteArray signWith(const QString& keyPath, const QByteArray& data)
{
    QTemporaryDir work;
    const QString dataPath = work.filePath(QStringLiteral("data"));
    const QString signaturePath = work.filePath(QStringLiteral("signature"));
    if (!work.isValid() || !writeBytes(dataPath, data))
        return QByteArray();
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-sha512"),
                                              QStringLiteral("-sign"), keyPath, QStringLiteral("-out"),
                                              signaturePath, dataPath});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return QByteArray();
    QFile signature(signaturePath);
    // Read into memory here because the temporary folder goes away with `work` on return.
    return signature.open(QIODevice::ReadOnly) ? signature.readAll() : QByteArray();
}

QByteArray signedBlock(const QByteArray& body)
{
    // The length 10 takes in the literal's closing zero byte after nine letters; without it the
    // marker would end at the E.
    return QByteArray("ZORBIMAGE", 10) + body;
}

QByteArray wrappedBase64(const QByteArray& bytes, int columns)
{
    const QByteArray text = bytes.toBase64();
    QByteArray wrapped;
    // Breaks go between lines only, with none after the last: 100 bytes make 136 characters, so
    // lines of 64, 64 and 8. `columns` must be positive, or the loop would not advance.
    for (int at = 0; at < text.size(); at += columns)
        wrapped += text.mid(at, columns) + (at + columns < text.size() ? "\n" : "");
    return wrapped;
}

QByteArray compSig(const QByteArray& signature, const QByteArray& block, const QByteArray& preface)
{
    // The newline before "Fingerprint" ends the last Base64 line, which wrappedBase64() leaves
    // open.
    return preface + "Signature: " + wrappedBase64(signature) + "\nFingerprint Length: 512\n" + block;
}

QByteArray signedCompSig(const QString& keyPath, const QByteArray& list, const QByteArray& block)
{
    // The signature covers the block first, then the list, but only the block is stored in the
    // result. Whoever checks it needs the same list and must join the two in this order.
    return compSig(signWith(keyPath, block + list), block);
}

QByteArray sha512sum(const QString& folder, const QStringList& arguments, const QByteArray& input)
{
    QProcess tool;
    tool.setWorkingDirectory(folder);
    tool.start(QStringLiteral("sha512sum"), arguments);
    tool.write(input);
    // With no file arguments sha512sum reads standard input, and ends only once that is closed.
    tool.closeWriteChannel();
    tool.waitForFinished(60000);
    return tool.readAllStandardOutput();
}

bool writeBytes(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as failure; empty content succeeds and leaves an empty file.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

bool copyTree(const QString& source, const QString& target)
{
    if (!QDir().mkpath(target))
        return false;
    QDirIterator it(source, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString copy = QDir(target).filePath(QDir(source).relativeFilePath(path));
        // Folders are listed too, so empty ones are copied. QFile::copy neither makes folders nor
        // overwrites, so a file already present in the target makes the copy fail, leaving what
        // was copied before it.
        const bool copied = it.fileInfo().isDir()
                                ? QDir().mkpath(copy)
                                : QDir().mkpath(QFileInfo(copy).absolutePath()) && QFile::copy(path, copy);
        if (!copied)
            return false;
    }
    return true;
}

} // namespace kavotest
