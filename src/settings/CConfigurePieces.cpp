// The configure command's actuator: its pieces read from the BLOB store,
// joined, checked against the staged signature; the exit-code table.
#include "CConfigureCommandExecutor.h"

#include "ActuatorSignature.h"
#include "CLogger.h"
#include "CToviAdapter.h"
#include "GlobalConstants.h"
#include "ConfigureRules.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

// Fetches an actuator's pieces from the BLOB store, joins them, verifies the result and turns the
// actuator's exit codes into message ids. Each piece lands in the folder under its key, several
// pieces are joined in list order into one file, and the signature check is made on a file in that
// folder. Folder arguments must end in a separator, because names are appended to them directly. A
// failed step comes back as an empty path or RC_FAILURE with a log line, so a caller has to test
// each result before taking the next step.
QString CConfigureCommandExecutor::copyBinFileFromBlobToPath(const QString& key, const QString& folder)
{
    if (key.isEmpty()) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Copying of file %1 from Blob failed").arg(key));
        return QString();
    }
    const QString path = folder + key;
    QByteArray response;
    const int result = m_toviAdapter.performTovicalls(
        REST_ZORBSKERRY, QStringLiteral("--read --key %1 --namespace tmp -f %2").arg(key, path), response, CHIntent());
    if (result != RC_OK || !QFileInfo(path).isFile()) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Copying of file %1 from Blob failed").arg(key));
        QFile::remove(path);
        return QString();
    }
    return path;
}

int CConfigureCommandExecutor::aggregateZipFiles(const QString& type, const QString& folder, const QStringList& pieces)
{
    const QString target = ConfigureRules::actuatorName(type);
    if (pieces.isEmpty()) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Copy from Blob failed. No matching file found in staging path"));
        return RC_FAILURE;
    }
    // A lone piece is neither copied nor renamed; success here does not mean that a file named
    // target was written.
    if (pieces.size() == 1) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Aggregation of files not needed. Only a single file present"));
        return RC_OK;
    }
    // The actuator appears under its name only when whole.
    QSaveFile joined(folder + target);
    // With an empty target or a failed open, the loop stops at its first piece and the common
    // failure branch below reports it.
    bool ok = !target.isEmpty() && joined.open(QIODevice::WriteOnly);
    for (const QString& piece : pieces) {
        QFile in(piece);
        if (!ok || !in.open(QIODevice::ReadOnly)) {
            ok = false;
            break;
        }
        // A piece of zero bytes is at its end at once and adds nothing. Blocks hold up to 1 MiB,
        // so a 2.5 MiB piece takes three rounds. An empty block before the end means a read error
        // and, like a short write, fails the join.
        while (ok && !in.atEnd()) {
            const QByteArray block = in.read(1 << 20);
            ok = !block.isEmpty() && joined.write(block) == block.size();
        }
    }
    // When ok is false, commit() is not reached and the temporary file is discarded, so an earlier
    // file under target stays as it was. The pieces are left in place on either outcome.
    if (!ok || !joined.commit()) {
        joined.cancelWriting();
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral("Aggregation of chunks failed for %1. Configure operation will fail").arg(target));
        return RC_FAILURE;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("Aggregation of files done. File created in staging directory"));
    return RC_OK;
}

int CConfigureCommandExecutor::validateSignature(const QString& folder, const QString& fileName)
{
    const QString file = folder + fileName;
    if (fileName.isEmpty() || !QFileInfo(file).isFile()) {
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral("The location does not have any public key files or unable to read the location"));
        return RC_FAILURE;
    }
    // The signature is taken from signatureFolder(), not from beside the file: for a.zip it is
    // a.zip.sig there.
    if (ActuatorSignature::verify(signatureFolder(), signatureFolder() + fileName + QStringLiteral(".sig"), file)
        != RC_OK) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("The GPG verification of the file %1 failed").arg(fileName));
        return RC_FAILURE;
    }
    KAVO_LOG(CLogger::INFO,
             QStringLiteral("Verification of the file %1 completed successfully. Proceeding to configure the device.")
                 .arg(fileName));
    return RC_OK;
}

QString CConfigureCommandExecutor::mapExitCodeForConfigure(int exitCode, const QString& type)
{
    static const QHash<int, const char*> bios = {
        {1, "BiosSettingFailLoadSettingsBlob"}, {2, "BiosSettingFailLoadCurrentSettings"},
        {3, "BiosSettingFailApplySettings"},    {4, "BiosSettingFailValidateSettings"},
        {101, "BiosSettingInternalError"},      {201, "BiosWriteResultToBlobFailed"},
    };
    static const QHash<int, const char*> storage = {
        {1, "LssStorageSettingFailLoadSettingsBlob"},
        {2, "LssFailEstablishInitialState"},
        {3, "LssFailEstablishReadControllerNode"},
        {4, "LssMismatchConfigurationsNotSupportedEncryption"},
        {5, "LssReinitializeControllerFailed"},
        {6, "LssInternalError"},
        {7, "LssMultipleLogicalDrives"},
        {8, "LssMismatchGuid"},
        {9, "LssMismatchConfigurationsNotSupported"},
        {10, "LssLogicalDriveAddFailed"},
        {11, "LssSetPriorityNoneFailed"},
        {13, "LssInternalErrorDuringExecution"},
        {14, "LssWriteResultToBlobFailed"},
        {15, "LssMismatchConfigurationsNotSupportedOrmuDrivetype"},
        {111, "LssSetPriorityPrimaryFailed"},
        {170, "LssNoLogicalDriveResent"},
        {171, "LssK270VMismatchGuid"},
        {173, "LssUnableDeleteLogicalDrive"},
    };
    // Any type other than BIOS uses the storage table. Code 1 is in both tables with different
    // ids, while a code absent from the chosen one, such as 5 for BIOS or 12 for storage, gives
    // the fallback id.
    const auto& table = type.compare(QLatin1String("BIOS"), Qt::CaseInsensitive) == 0 ? bios : storage;
    const char* id = table.value(exitCode, "IncorrectExitCodeForConfigure");
    return QString::fromLatin1(id);
}
