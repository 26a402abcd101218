// The build-file road of the engine-file check: the engine versions named by
// the build files in the working folder, each checked with "sha512sum -c"
// against the program's embedded list of that version.
#include "CSecurityUtilityLinux.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "GlobalConstants.h"
#include "ScopedCurrentDirectory.h"
#include "SecurityLog.h"
#include "StagingFiles.h"

namespace {

// How long "sha512sum -c" may take over the engine files.
const int kListCheckTimeoutMs = 300000;

} // namespace

// Runs before any list is written or checked: it works on the names alone and uses m_workingFolder
// only for the log text. Duplicates are kept, so a version named by two files can be tried twice.
QStringList CSecurityUtilityLinux::determineZorbmirelVersion(const QStringList& buildFiles)
{
    QStringList versions;
    for (const QString& name : buildFiles) {
        if (!name.contains(QLatin1Char('_'))) {
            KAVO_LOG(CLogger::ERROR, QStringLiteral("The ZORBMIREL build filename is not correctly formatted at "
                                                    "stagingDirectory=[%1]. Staging will fail.")
                                         .arg(m_workingFolder));
            continue;
        }
        // Cutting at the first "_" comes before the split, so a "mirel" later in the name cannot
        // count. "mirel8.5_linux.zip" gives "mirel8.5", which splits into "" and "8.5". The empty
        // piece must be kept: without it the version would move to index 0 and the name would be
        // dropped.
        const QStringList pieces = name.section(QLatin1Char('_'), 0, 0).split(MIREL, Qt::KeepEmptyParts,
                                                                              Qt::CaseSensitive);
        // A name without "mirel" before its first "_" gives a single piece and is passed over
        // without a log line. "mirel_x" gives two empty pieces, so an empty version is appended,
        // which performSHA512SUMValidation refuses.
        if (pieces.size() >= 2)
            versions.append(pieces.at(1));
    }
    return versions;
}

// An empty list of versions fails, as the loop never runs. A version that fails does not end the
// search.
int CSecurityUtilityLinux::checkZorbMirelSignature(const QStringList& versions)
{
    for (const QString& version : versions) {
        if (performSHA512SUMValidation(version) == RC_OK) {
            KAVO_LOG(CLogger::INFO,
                     QStringLiteral("The verification of MIREL Files for version=[%1] has succeeded.").arg(version));
            return RC_OK;
        }
    }
    return RC_FAILURE;
}

int CSecurityUtilityLinux::performSHA512SUMValidation(const QString& version)
{
    if (version.isEmpty()) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("The version string is empty. verification will fail."));
        return RC_FAILURE;
    }
    const QString listName = MIREL + version + SHA_EXT;
    // Only the list written here is checked against: when it cannot be
    // written, a file of its name that stood there is not used either.
    if (!StagingFiles::writeTrustResource(listName, m_workingFolder)) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("The SHA512 file=[%1] could not be copied").arg(listName));
        KAVO_LOG(CLogger::ERROR, QStringLiteral("The SHA512 file=[%1] could not be located in "
                                                "stagingDirectory=[%2]. verification will fail.")
                                     .arg(listName, m_workingFolder));
        return RC_FAILURE;
    }
    // Entered only once the list is written, and left again on each return below. The list is
    // passed to the tool by its bare name, so it is looked up in this folder.
    const ScopedCurrentDirectory inWorkingFolder(m_workingFolder);
    // The constant holds the program and its options in one text: "sha512sum -c" becomes the
    // program "sha512sum" and the argument "-c", with the list name added last.
    QStringList command = SHA512SUM.split(QLatin1Char(' '));
    const QString program = command.takeFirst();
    QByteArray output, error;
    int exitCode = -1;
    if (!CGlobal::runProcess(m_workingFolder, program, command << listName, output, error, exitCode,
                             kListCheckTimeoutMs)) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Reading of the SHA512SUM command output failed. verification "
                                                "failed for MIREL version =[%1].")
                                     .arg(version));
        return RC_FAILURE;
    }
    // Here the exit code alone decides, unlike in verifyUnsignedComponents: one listed file that
    // is absent or differs fails the whole version.
    if (exitCode == 0) {
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral("The SHA512 verification of version=[%1] has succeeded. Running verified MIREL.")
                     .arg(version));
        return RC_OK;
    }
    KAVO_LOG(CLogger::ERROR,
             QStringLiteral("The SHA512 verification of version=[%1] has failed. MIREL not verified.").arg(version));
    KAVO_LOG(CLogger::ERROR,
             QStringLiteral("The Output of the MIREL verification command is [%1].").arg(QString::fromUtf8(output)));
    return RC_FAILURE;
}
