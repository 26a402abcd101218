#include "ActuatorSignature.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "ConfigureRules.h"
#include "KnownSigningKeys.h"
#include "StagingFiles.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

// Only a guard against a gpg that hangs: a check of a few keys and one file
// never comes near it.
const int kGpgTimeoutMs = 7200000;

// gpg on the home with the arguments; its exit code, -1 when it did not run
// to its end.
int gpg(const QString& home, const QStringList& arguments, QByteArray& output)
{
    QByteArray error;
    int exitCode = -1;
    // No agent or key server is started: none would end with the home.
    const QStringList all = QStringList{QStringLiteral("--homedir"), home, QStringLiteral("--batch"),
                                        QStringLiteral("--no-tty"), QStringLiteral("--no-autostart")}
                            + arguments;
    if (!CGlobal::runProcess(home, QStringLiteral("gpg"), all, output, error, exitCode, kGpgTimeoutMs))
        return -1;
    return exitCode;
}

// The trust folder's keys imported into the home: their primary
// fingerprints, empty when none could be imported.
QSet<QString> importTrustedKeys(const QString& home)
{
    const QString folder = home + QStringLiteral("/trust");
    QStringList files;
    if (!QDir().mkpath(folder))
        return {};
    for (const KnownSigningKey& key : KnownSigningKeys::all()) {
        const QString name = KnownSigningKeys::resourceName(key);
        if (StagingFiles::writeTrustResource(name, folder))
            files << QDir(folder).filePath(name);
    }
    QByteArray output;
    if (files.isEmpty() || gpg(home, QStringList{QStringLiteral("--import")} + files, output) != 0)
        return {};
    if (gpg(home, {QStringLiteral("--with-colons"), QStringLiteral("--fingerprint"), QStringLiteral("--list-keys")},
            output)
        != 0)
        return {};
    return ConfigureRules::primaryFingerprints(output);
}

} // namespace

namespace ActuatorSignature {

int verify(const QString& keyFolder, const QString& signature, const QString& file)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kavo-gpg-XXXXXX"));
    if (!home.isValid()) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to create a private folder for the signature check"));
        return RC_FAILURE;
    }
    const QSet<QString> trusted = importTrustedKeys(home.path());
    if (trusted.isEmpty()) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to import the trusted package-signing keys"));
        return RC_FAILURE;
    }
    QStringList keys;
    for (const QString& name : QDir(keyFolder).entryList({QStringLiteral("*.pub")}, QDir::Files, QDir::Name))
        keys << QDir(keyFolder).filePath(name);
    QByteArray output;
    if (keys.isEmpty() || gpg(home.path(), QStringList{QStringLiteral("--import")} + keys, output) != 0) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to import any public key files or unable to read the location"));
        return RC_FAILURE;
    }
    gpg(home.path(),
        {QStringLiteral("--status-fd"), QStringLiteral("1"), QStringLiteral("--ignore-time-conflict"),
         QStringLiteral("--verify"), signature, file},
        output);
    return ConfigureRules::signatureTrusted(output, trusted) ? RC_OK : RC_FAILURE;
}

} // namespace ActuatorSignature
