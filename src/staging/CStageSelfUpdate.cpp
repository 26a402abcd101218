// Self-update rules: the program's own package among a bundle's components
// is known by its file name alone, and may be installed only when the
// version in that name is higher than the running 2.4.0.
#include "CStageCommandExecutor.h"

#include "CGlobal.h"
#include "CLogger.h"

#include <QDir>

namespace {

// The running version.
const int kMajor = 2;
const int kMinor = 4;
const int kPatch = 0;

// The version in a lower-cased package name: after the first "kavo-" (up
// to a second one) and before the first ".linux"; empty without "kavo-".
QString versionInName(const QString& lowerName)
{
    return lowerName.section(QStringLiteral("kavo-"), 1, 1).section(QStringLiteral(".linux"), 0, 0);
}

} // namespace

bool CStageCommandExecutor::isHigherVersion(QString version)
{
    // A field that is missing or not a decimal number counts 0.
    const QStringList fields = version.split(QLatin1Char('.'));
    auto field = [&fields](int i) { return i < fields.size() ? fields.at(i) : QString(); };
    const int major = field(0).toInt();
    const int minor = field(1).toInt();
    const int patch = field(2).section(QLatin1Char('-'), 0, 0).toInt();
    KAVO_LOG(CLogger::INFO, QStringLiteral("major = %1 minor=%2 submajor=%3 ").arg(major).arg(minor).arg(patch));
    if (major != kMajor)
        return major > kMajor;
    if (minor != kMinor)
        return minor > kMinor;
    return patch > kPatch;
}

bool CStageCommandExecutor::isSelfUpdateAllowed(QString folder, QString fileName, bool& isOwnPackage)
{
    const QString path = QDir(folder).absoluteFilePath(fileName);
    const QString lowerName = fileName.toLower();
    if (!lowerName.contains(QLatin1String("kavo")))
        return false;
    isOwnPackage = true;
    const QString version = versionInName(lowerName);
    // A rewrite of the running version is never requested in this program,
    // so a package of that version or lower is never allowed.
    const bool allowed = isHigherVersion(version)
                         || (CGlobal::isKavoSameVersion(version) && CGlobal::isKavoRewriteRequested(path));
    if (allowed)
        KAVO_LOG(CLogger::INFO, QStringLiteral("Available KAVO component is %1").arg(lowerName));
    return allowed;
}

bool CStageCommandExecutor::getSelfUpdateDetails(HIntentList components, QString folder, QString& ownPackageFile)
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("Entered getSelfUpdateDetails"));
    for (const QSharedPointer<CHIntent>& component : components) {
        bool ok = false;
        const QString fileName = component ? component->gs(QStringLiteral("filename"), ok) : QString();
        if (!ok || fileName.isEmpty())
            continue;
        bool isOwnPackage = false;
        const bool allowed = isSelfUpdateAllowed(folder, fileName, isOwnPackage);
        if (isOwnPackage) {
            ownPackageFile = fileName;   // as stored, not lower-cased
            return allowed;
        }
    }
    return false;
}

bool CStageCommandExecutor::getCompNameAndVersion(QString, QString&, QString&)
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("Entered getCompNameAndVersion"));
    return false;
}
