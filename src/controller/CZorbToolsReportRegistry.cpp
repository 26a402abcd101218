// The user-facing texts of message IDs, from a Redfish message registry
// file: the tool's own beside the program, or the deployment engine's in
// the staging directory.
#include "CZorbToolsReport.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CToviInterface.h"
#include "GlobalConstants.h"

#include <QCoreApplication>
#include <QDir>

// Each step from file to JSON to "Messages" to entry returns an empty text on failure, so a caller
// cannot tell a missing file from an unknown ID except through the log.
QString CZorbToolsReport::getResolutionForMessageID(QString messageId, bool withMessage, bool engineRegistry)
{
    const QString path =
        engineRegistry
            ? QDir(m_namespaces.getString(ZORBTOOLS_NS, QStringLiteral("StagingDirectory")))
                  .absoluteFilePath(QStringLiteral("MIRELRegistryEN.json"))
            : QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(REGISTRY_EN);
    QString text;
    if (!CGlobal::readFromFile(text, path)) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Reading Contents from file %1 failed").arg(path));
        return QString();
    }
    const HSharedPtr registry = CHIntent::toHIntentFromJson(text);
    if (!registry) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Could not convert JSON content from %1 to HIntent").arg(path));
        return QString();
    }
    bool ok = false;
    const HSharedPtr messages = registry->gh(QStringLiteral("Messages"), ok);
    if (!ok) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("File %1 does not contain 'Messages' section").arg(path));
        return QString();
    }
    // An empty ID skips the lookup and ends in the same error as an unknown one. The pointer is
    // tested and not ok, because for an empty ID ok is still true from the "Messages" lookup.
    const HSharedPtr entry = messageId.isEmpty() ? HSharedPtr() : messages->gh(messageId, ok);
    if (!entry) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("File %1 does not contain %2 code").arg(path, messageId));
        return QString();
    }
    QString result = entry->gs(QStringLiteral("Resolution"), ok);
    if (withMessage) {
        const QString message = entry->gs(QStringLiteral("Message"), ok);
        // The two texts are joined without a separator, so any blank must come from the registry.
        // Without withMessage, a resolution "None" is returned as it stands.
        result = result.compare(QLatin1String("None"), Qt::CaseInsensitive) == 0 ? message : message + result;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("Resolution message is%1").arg(result));
    return result;
}
