/*
 * Builds fixture paths, lists the known keys' files and runs rpm with HOME moved into a state
 * folder, which selects the database it works on. The key-name lookup goes through the same rpm
 * call, on a throwaway state.
 */
#include "PackageFiles.h"

#include "SandboxPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTextStream>

namespace kavotest {

QString component(const QString& name)
{
    return fixture(QStringLiteral("components/%1").arg(name));
}

QString gpgKey(const QString& name)
{
    return fixture(QStringLiteral("keys-dev/gpg/%1").arg(name));
}

QStringList knownKeyFiles()
{
    QFile table(QStringLiteral(KAVO_KEYS_DIR "/knownkeys"));
    QStringList files;
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        return files;
    QTextStream lines(&table);
    while (!lines.atEnd()) {
        // The id is the text before the first blank: "ab12 x" gives "ab12"; an empty line or one
        // starting with a blank gives no file.
        const QString id = lines.readLine().section(QLatin1Char(' '), 0, 0);
        if (!id.isEmpty())
            files << QStringLiteral(KAVO_KEYS_DIR "/%1.pub").arg(id);
    }
    return files;
}

QByteArray rpmInState(const QString& stateDir, const QStringList& arguments)
{
    const QString home = QDir(stateDir).filePath(QStringLiteral("root"));
    QDir().mkpath(home);
    // Starts from the caller's environment so that only HOME differs for rpm.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    QProcess rpm;
    rpm.setProcessEnvironment(environment);
    rpm.start(QStringLiteral("/usr/bin/rpm"), arguments);
    rpm.waitForFinished(60000);
    return rpm.readAllStandardOutput();
}

QString installedNameOf(const QString& keyFile)
{
    // A fresh folder holds no other key, so the query can name only the one just imported; it is
    // deleted on return.
    QTemporaryDir scratch;
    rpmInState(scratch.path(), {QStringLiteral("--import"), keyFile});
    return QString::fromLatin1(rpmInState(scratch.path(), {QStringLiteral("-q"), QStringLiteral("gpg-pubkey")}))
        .trimmed();
}

QByteArray tampered(const QString& path, int offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray bytes = file.readAll();
    // Offset 1 is the last byte; with 500 bytes, offset 100 inverts index 400. An offset outside 1
    // to the size changes nothing.
    if (offset > 0 && offset <= bytes.size())
        bytes[bytes.size() - offset] = static_cast<char>(~bytes.at(bytes.size() - offset));
    return bytes;
}

} // namespace kavotest
