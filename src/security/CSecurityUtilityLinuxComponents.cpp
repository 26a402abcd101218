// The component checks: every KZEXE and RPM package of a staging directory,
// one RPM package (the program's own update), and whether a package names a
// known signing key. Lines of tool output are matched to packages by their
// exact path or name (ComponentToolOutput).
#include "CSecurityUtilityLinux.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "ComponentToolOutput.h"
#include "GlobalConstants.h"
#include "KnownSigningKeys.h"
#include "PackageTool.h"
#include "ScopedCurrentDirectory.h"
#include "StagingFiles.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The embedded digest list of the components trusted unsigned.
const QString kUnsignedList = FENNIC + QStringLiteral("UnsignedComponents") + SHA_EXT;
// How long one tool may take over all packages of a bundle: it reads each
// of them whole.
const int kWholeBundleTimeoutMs = 3600000;
// How long rpm may take to describe one package.
const int kOnePackageTimeoutMs = 300000;

// The packages of the folder of one kind (files only), sorted by name
// without regard to case. The extension is compared without regard to case
// as well, so that no package escapes the check by the case of its name.
QStringList packagesOf(const QDir& folder, const QString& extension)
{
    return folder.entryList({QStringLiteral("*.") + extension}, QDir::Files | QDir::NoDotAndDotDot,
                            QDir::Name | QDir::IgnoreCase);
}

// One "rpm --checksig" over the named packages of the folder: the paths
// whose signature check passed. A name holding a line break is left out, as
// its output would come in pieces that could pose as other packages' lines.
// False when rpm did not run (nothing passed).
bool checksigPassed(const QDir& folder, const QStringList& names, QSet<QString>& passed)
{
    QStringList paths;
    for (const QString& name : names) {
        if (!name.contains(QLatin1Char('\n')))
            paths << folder.filePath(name);
    }
    if (paths.isEmpty())
        return true;
    QByteArray output, error;
    int exitCode = 0;
    if (!CGlobal::runProcess(folder.path(), RPM_COMMAND, QStringList{CHECKSIG} + paths, output, error, exitCode,
                             kWholeBundleTimeoutMs))
        return false;
    passed = ComponentToolOutput::checksigPassed(output, paths);
    return true;
}

} // namespace

int CSecurityUtilityLinux::verifyComponents(const QString& stagingDirectory)
{
    const QDir staging(QDir(stagingDirectory).absolutePath());
    const QStringList kzexes = packagesOf(staging, QStringLiteral("kzexe"));
    m_workingFolder = staging.path();
    // Only the list written here is checked against; when it cannot be
    // written, no name is found in its place.
    if (StagingFiles::writeTrustResource(kUnsignedList, staging.path())) {
        QDir::setCurrent(staging.path());
    } else {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("The SHA512 file=[%1] could not be copied to the "
                                                "stagingDirectory=[%2]. Verification will fail.")
                                     .arg(kUnsignedList, staging.path()));
    }
    if (!kzexes.isEmpty() && verifyUnsignedComponents(kzexes) != RC_OK) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("SHA512SUM verification of KZEXEs has failed."));
        return RC_FAILURE;
    }
    KAVO_LOG(CLogger::INFO,
             QStringLiteral("SHA512SUM verification of KZEXEs has succeeded. Proceeding to RPM verification."));
    if (verifySignedRPMComponents() != RC_OK) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Checksig verification of RPMs has failed."));
        return RC_FAILURE;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("Checksig verification of RPMs has succeeded."));
    return RC_OK;
}

int CSecurityUtilityLinux::verifyUnsignedComponents(const QStringList& names)
{
    const ScopedCurrentDirectory inWorkingFolder(m_workingFolder);
    // sha512sum ends with 1 whenever a listed file is absent, which is the
    // normal case: only its lines count.
    QStringList command = SHA512SUM.split(QLatin1Char(' '));
    const QString program = command.takeFirst();
    QByteArray output;
    int exitCode = 0;
    if (CGlobal::runChildProcess(m_workingFolder, program, command << kUnsignedList, output, exitCode,
                                 kWholeBundleTimeoutMs)
        != CGlobal::ChildEnded) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("RPM verification failed to run. Staging will not proceed."));
        return RC_FAILURE;
    }
    const ComponentToolOutput::DigestCheck check = ComponentToolOutput::digestCheck(output);
    QStringList remaining = names;
    for (const QString& name : names) {
        if (!remaining.contains(name))
            continue;
        if (!check.named.contains(name)) {
            KAVO_LOG(CLogger::ERROR,
                     QStringLiteral("The component [%1] was not found in the RPM checksig command output.").arg(name));
        } else if (check.passed.contains(name)) {
            KAVO_LOG(CLogger::INFO, QStringLiteral("The verification of the component=[%1] succeeded. It has been "
                                                   "removed from componentList.")
                                        .arg(name));
            remaining.removeAll(name);
        }
    }
    if (!remaining.isEmpty()) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("The verification failed. The components not verified are=[%1].")
                                     .arg(remaining.join(QStringLiteral("##"))));
        return RC_FAILURE;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("The verification of the entire component list has succeeded."));
    return RC_OK;
}

int CSecurityUtilityLinux::verifySignedRPMComponents()
{
    const QDir working(m_workingFolder);
    const QStringList rpms = packagesOf(working, QStringLiteral("rpm"));
    const QString keysFolder = working.filePath(QStringLiteral("keys"));
    if (QDir().mkpath(keysFolder))
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral("The Keys path is created. Public Keys will be stored at [%1]").arg(keysFolder));
    if (importKnownComponentKeys() == RC_FAILURE)
        KAVO_LOG(CLogger::ERROR, QStringLiteral("The import of the public keys has failed."));
    else
        KAVO_LOG(CLogger::INFO, QStringLiteral("The import of the public keys is successful."));
    if (rpms.isEmpty())
        return RC_OK;
    QSet<QString> passed;
    if (!checksigPassed(working, rpms, passed))
        KAVO_LOG(CLogger::ERROR, QStringLiteral("RPM Checksig verification failed to run. Staging will not proceed."));
    QStringList unverified = rpms;
    for (const QString& name : rpms) {
        if (!passed.contains(working.filePath(name)))
            continue;
        KAVO_LOG(CLogger::INFO, QStringLiteral("Checksig verification of %1 has been completed successfully. "
                                               "Proceeding to Signer verification.")
                                    .arg(name));
        if (checkSigner(name) == RC_OK)
            unverified.removeAll(name);
        else
            KAVO_LOG(CLogger::ERROR, QStringLiteral("Signer could not be verified for %1").arg(name));
    }
    if (unverified.isEmpty())
        return RC_OK;
    KAVO_LOG(CLogger::INFO,
             QStringLiteral("%1 components could not be verified through signature; verifying them using checksum")
                 .arg(unverified.size()));
    return verifyUnsignedComponents(unverified);
}

int CSecurityUtilityLinux::checkSigner(const QString& package)
{
    const QStringList describe = PackageTool::describeArguments(package);
    QByteArray output, error;
    int exitCode = -1;
    if (!CGlobal::runProcess(m_workingFolder, RPM_COMMAND, describe, output, error, exitCode, kOnePackageTimeoutMs)
        || exitCode != 0) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("The command=[%1] did not run properly. The signer verification for "
                                                "component [%2] might fail.")
                                     .arg(PackageTool::commandText(describe), package));
        return RC_FAILURE;
    }
    ComponentToolOutput::KeyIdProblem problem = ComponentToolOutput::KeyIdProblem::None;
    const QString keyId = ComponentToolOutput::keyIdOf(ComponentToolOutput::signatureLine(output), problem);
    if (problem == ComponentToolOutput::KeyIdProblem::NotFound) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to determine Signer Information for component [%1]. Could "
                                                "not find KEY ID to parse.")
                                     .arg(package));
        return RC_FAILURE;
    }
    if (problem == ComponentToolOutput::KeyIdProblem::Unparsable) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to determine Signer Information for component [%1]. Could "
                                                "not parse KEY ID.")
                                     .arg(package));
        return RC_FAILURE;
    }
    QString installed;
    if (!PackageTool::installedNamesHolding(keyId, installed)) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("The command [%1] did not run correctly. The signer verification for "
                                                "component [%2] might fail.")
                                     .arg(PackageTool::installedQueryText(keyId), package));
        return RC_FAILURE;
    }
    const QStringList listed = readGPGKeyFile();
    if (listed.isEmpty()) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("GPG key imported list was empty. Verification failed for [%1]")
                                     .arg(package));
        return RC_FAILURE;
    }
    if (!listed.contains(installed)) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Signer information for the component=[%1] not available in the list "
                                                "of verified ZORBE public keys. Verification failed.")
                                     .arg(package));
        return RC_FAILURE;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("Signer information for the component=[%1] verified.").arg(package));
    return RC_OK;
}

int CSecurityUtilityLinux::verifyComponent(const QString& packagePath)
{
    // An absolute path: the signer check runs rpm in the working folder.
    const QString path = QFileInfo(packagePath).absoluteFilePath();
    const QStringList check{CHECKSIG, path};
    QByteArray output;
    int exitCode = 0;
    if (!PackageTool::run(check, CLogger::INFO, output, exitCode))
        return RC_FAILURE;
    const QString text = QString::fromLocal8Bit(output).simplified();
    KAVO_LOG(CLogger::INFO, QStringLiteral("rpm query output : [%1]").arg(text));
    if (!ComponentToolOutput::checksigPassed(output, {path}).contains(path)) {
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral("RPM Checksig verification failed for rpm : [%1] with output [%2]").arg(path, text));
        return RC_FAILURE;
    }
    // "digests OK" is all rpm says of an unsigned package, and a package
    // signed by any key in the RPM database passes too: the signer decides.
    return checkSigner(path);
}

int CSecurityUtilityLinux::checkComponentForKnownKey(const QString& packagePath)
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("Checking the component for known key"));
    QByteArray output;
    int exitCode = 0;
    if (!PackageTool::run(PackageTool::describeArguments(packagePath), CLogger::INFO, output, exitCode))
        return RC_FAILURE;
    // Only the signature field counts: the description is the packager's
    // free text and may name any key.
    if (KnownSigningKeys::signatureExpression().match(ComponentToolOutput::signatureLine(output)).hasMatch())
        return RC_OK;
    KAVO_LOG(CLogger::ERROR, QStringLiteral("RPM %1 key is unknown, rpm query output is [%2]")
                                 .arg(packagePath, QString::fromLocal8Bit(output).simplified()));
    return RC_FAILURE;
}
