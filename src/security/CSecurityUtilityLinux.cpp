// The engine-file check: choice of road, and the two signed-list roads.
// Digests are taken by sha512sum started directly with its arguments in the
// staging directory, its output read through a pipe: no shell line and no
// output file stands between a path and the tool.
#include "CSecurityUtilityLinux.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "EngineFileLists.h"
#include "GlobalConstants.h"
#include "ScopedCurrentDirectory.h"
#include "SecurityLog.h"
#include "StagingFiles.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Files of the signed-list roads in the staging directory.
const QString kAggregateList = QStringLiteral("mirel_aggr_linux64.hash");
const QString kAggregateSignature = QStringLiteral("mirel_aggr_linux64.compsig");
const QString kHashList = QStringLiteral("mirel_linux64.hash");
const QString kHashSignature = QStringLiteral("mirel_linux64.compsig");
const QString kDigestOfDigests = QStringLiteral("kavo-mirel.hash");
// The embedded keys: SubjectPublicKeyInfo form, and PKCS #1 form.
const QString kNewKey = QStringLiteral("NEWVANTOR5.pem");
const QString kKey = QStringLiteral("VANTOR5.rsa");
const QString kSha512Sum = QStringLiteral("sha512sum");
// How long sha512sum may take over one file, and over all seven at once.
const int kOneDigestTimeoutMs = 30000;
const int kAllDigestsTimeoutMs = 300000;

// "sha512sum <path>" in the folder; its output when it ran, ended with 0
// and printed something.
bool digestOf(const QString& folder, const QString& path, QByteArray& output)
{
    QByteArray error;
    int exitCode = -1;
    return CGlobal::runProcess(folder, kSha512Sum, {path}, output, error, exitCode, kOneDigestTimeoutMs)
           && exitCode == 0 && !output.isEmpty();
}

// The aggregate list's line for one engine file against the file itself.
bool fileMatchesList(const QString& folder, const QString& list, const QString& path)
{
    QByteArray output;
    if (!digestOf(folder, path, output))
        return KAVO_FAIL(QStringLiteral("Unable to generate sha512sum hash for %1").arg(path));
    const QString computed = EngineFileLists::digestField(output);
    const QString expected = CSecurityUtilityLinux::getChecksum(list, path);
    if (computed.isEmpty() || expected.isEmpty() || computed.compare(expected, Qt::CaseInsensitive) != 0) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Verification failed for %1").arg(path));
        KAVO_LOG(CLogger::INFO, QStringLiteral("Command output=%1").arg(computed));
        KAVO_LOG(CLogger::INFO, QStringLiteral("Checksum available in agg hash=%1").arg(expected));
        return false;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("Verification of %1 has succeeded").arg(path));
    return true;
}

} // namespace

int CSecurityUtilityLinux::verifyZorbMirelFiles(const QString& stagingDirectory)
{
    const QDir staging(QDir(stagingDirectory).absolutePath());
    if (QFileInfo::exists(staging.filePath(kAggregateList)))
        return verifyMirelUsingAggrHash(staging.path());
    if (QFileInfo::exists(staging.filePath(kHashList)))
        return verifyMirelUsingHash(staging.path());
    const QStringList buildFiles = staging.entryList({ZORBMIRELBUILDFILENAME}, QDir::Files | QDir::NoDotAndDotDot,
                                                     QDir::Name | QDir::IgnoreCase);
    m_workingFolder = staging.path();
    const QStringList versions = determineZorbmirelVersion(buildFiles);
    if (versions.isEmpty()) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("The ZORBMIREL version cannot be determined at "
                                                "stagingDirectory=[%1]. Staging will fail.")
                                     .arg(m_workingFolder));
        return RC_FAILURE;
    }
    return checkZorbMirelSignature(versions);
}

bool CSecurityUtilityLinux::signedListVerifies(const QString& stagingDirectory, const QString& list,
                                               const QString& signature, const QString& key,
                                               bool subjectPublicKeyInfo)
{
    const QDir staging(stagingDirectory);
    if (!StagingFiles::writeTrustResource(key, staging.path()))
        return KAVO_FAIL(QStringLiteral("Unable to write the public key %1 into %2").arg(key, staging.path()));
    return CGlobal::verifyHashSignature(staging.filePath(list), staging.filePath(signature), staging.filePath(key),
                                        subjectPublicKeyInfo);
}

int CSecurityUtilityLinux::verifyMirelUsingAggrHash(const QString& stagingDirectory)
{
    const QDir staging(QDir(stagingDirectory).absolutePath());
    if (!signedListVerifies(staging.path(), kAggregateList, kAggregateSignature, kNewKey, true))
        return RC_FAILURE;
    const ScopedCurrentDirectory inStaging(staging.path());
    QString list;
    if (!CGlobal::readFromFile(list, staging.filePath(kAggregateList))) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to read the file %1").arg(kAggregateList));
        return RC_FAILURE;
    }
    // The unbranded names always: a branded engine fails on its first
    // differing name.
    for (const QString& path : EngineFileLists::engineFiles(true)) {
        if (!fileMatchesList(staging.path(), list, path))
            return RC_FAILURE;
    }
    return RC_OK;
}

int CSecurityUtilityLinux::verifyMirelUsingHash(const QString& stagingDirectory)
{
    const QDir staging(QDir(stagingDirectory).absolutePath());
    QStringList versions;
    const bool unbranded = CGlobal::readMirelVersion(staging.path(), versions) == RC_MIREL_DEBRANDED_VERSION;
    if (!signedListVerifies(staging.path(), kHashList, kHashSignature, unbranded ? kNewKey : kKey, unbranded))
        return RC_FAILURE;
    const ScopedCurrentDirectory inStaging(staging.path());
    // A missing engine file is left out of the listing (sha512sum then ends
    // with 1), so the digests differ below; only a run that did not happen
    // fails here.
    QByteArray listing, error;
    int exitCode = -1;
    const bool ran = CGlobal::runProcess(staging.path(), kSha512Sum, EngineFileLists::engineFiles(unbranded), listing,
                                         error, exitCode, kAllDigestsTimeoutMs);
    const QByteArray computed = ran ? EngineFileLists::digestOfListing(listing) : QByteArray();
    if (!ran || !StagingFiles::replace(staging.filePath(kDigestOfDigests), computed + '\n')) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to generate kavo-mirel.hash"));
        return RC_FAILURE;
    }
    QString carried;
    if (!CGlobal::readFromFile(carried, staging.filePath(kHashList))) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to read hash from %1").arg(kHashList));
        return RC_FAILURE;
    }
    if (QString::fromLatin1(computed) != carried.trimmed()) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Hash strings of MIREL files in FENNIC did not match with the "
                                                "hash strings carried by KAVO"));
        return RC_FAILURE;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("Verification of mirel hash has succeeded"));
    return RC_OK;
}

QString CSecurityUtilityLinux::getChecksum(const QString& listText, const QString& fileName)
{
    if (listText.isEmpty() || fileName.isEmpty())
        return QString();
    for (const QStringRef& line : listText.splitRef(QLatin1Char('\n'))) {
        const int blank = line.indexOf(QLatin1Char(' '));
        if (blank < 0)
            continue;
        // "<digest> <mode><path>": the mode character is a blank for text,
        // "*" for binary; the path is compared whole.
        QStringRef path = line.mid(blank + 1);
        if (path.startsWith(QLatin1Char(' ')) || path.startsWith(QLatin1Char('*')))
            path = path.mid(1);
        if (path.trimmed().compare(fileName, Qt::CaseInsensitive) == 0)
            return line.left(blank).toString();
    }
    return QString();
}
