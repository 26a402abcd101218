// The REST adapter's generic document transfer: the URIs of the namespaces,
// GET of a namespace or of any URI into a document, PUT and PATCH of a
// document, the single-member copy of a PATCH body, and the default
// documents read from their files.
#include "CToviAdapter.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "GlobalConstants.h"
#include "RetCode.h"
#include "ToviBody.h"

#include <QDir>

namespace {

// The base with the name appended: Redfish bases end with `redfishEnd`
// ("/zorbkavo/", any case) and take "name/", legacy bases "/name".
QString joined(const QString& base, const QString& name, const QString& redfishEnd)
{
    if (name.isEmpty())
        return base;
    return base.endsWith(redfishEnd, Qt::CaseInsensitive) ? base + name + QLatin1Char('/')
                                                          : base + QLatin1Char('/') + name;
}

// The pages the tool's registration makes: the tool namespace, its
// settings, system inventory and task settings. A 404 for any other page
// (the manager's, the controller's task queue) says nothing about the
// provider, and registering again would write default pages over live ones.
bool isToolPage(const QString& name)
{
    return name.isEmpty() || name == ZORBTOOLS_SETTINGS_NS.toLower() || name == ZORBTOOLS_TASKSETTINGS_NS
           || name == ZORBTOOLS_SYSTEM_INVENTORY_NS.toLower();
}

} // namespace

QString CToviAdapter::namespaceUri(const QString& name, const QString& subName, bool forGet) const
{
    if (name == OS_SETTINGS_NS.toLower()) {
        const QString sub = subName.compare(OS_HALYARDTASKSETTINGS_NS, Qt::CaseInsensitive) == 0
                                ? ZORBTOOLS_TASKSETTINGS_NS
                                : subName;
        return joined(uriOf(ToviUri::ServerSettingsBase), sub, OS_SETTINGS_URI_END_REDFISH);
    }
    if (forGet && name == VANTOR_TASK_QUEUE.toLower())
        return UPDATETASKQUEUE_URI;
    return joined(uriOf(ToviUri::ToolBase), name, ZORBTOOLS_URI_END_REDFISH);
}

int CToviAdapter::get(QString name, CHIntent& document, QString subName)
{
    const QString uri = namespaceUri(name, subName, true);
    if (uri.isEmpty())
        return RC_FAILURE;
    HSharedPtr read;
    int result = funcToviGet(uri, read);
    // A page of the tool that the controller does not know: the provider is
    // registered (its pages made) and the page read again.
    if (result == RC_HTTP_404 && isToolPage(name)) {
        initializeZorbKavoNS(false);
        result = funcToviGet(uri, read);
    }
    if (result == RC_OK)
        document = *read;
    return result;
}

int CToviAdapter::putPatch(const CHIntent* document, QString name, QString operation, QString subName)
{
    if (!document) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("No document to %1: nothing is sent").arg(operation));
        return RC_FAILURE;
    }
    QByteArray response;
    return performTovicalls(operation, namespaceUri(name, subName, false), response, *document);
}

int CToviAdapter::funcToviGet(QString uri, QSharedPointer<CHIntent>& document)
{
    QByteArray response;
    const int result = performTovicalls(REST_GET, uri, response, CHIntent());
    if (result != RC_OK)
        return result;
    return ToviBody::readDocument(response, document);
}

int CToviAdapter::executeRawGetCommand(QString uri, QSharedPointer<CHIntent>& document)
{
    return funcToviGet(uri, document);
}

int CToviAdapter::sendCopy(const QString& operation, const QSharedPointer<CHIntent>& document, const QString& uri)
{
    if (!document) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("No document to %1: nothing is sent").arg(operation));
        return RC_FAILURE;
    }
    const CHIntent copy(*document);
    QByteArray response;
    return performTovicalls(operation, uri, response, copy);
}

int CToviAdapter::executeRawPutCommand(QSharedPointer<CHIntent> document, QString uri, bool)
{
    return sendCopy(REST_PUT, document, uri);
}

int CToviAdapter::executeRawPatchCommand(QSharedPointer<CHIntent> document, QString uri, bool)
{
    return sendCopy(REST_PATCH, document, uri);
}

bool CToviAdapter::copySingleMemberFromHIntent(const CHIntent& from, CHIntent& to, QString member, MemberType type)
{
    bool ok = false;
    switch (type) {
    case MemberType::Bool: {
        const bool value = from.gb(member, ok);
        return ok && to.amm(member, value);
    }
    case MemberType::Int: {
        const int value = from.gi(member, ok);
        return ok && to.amm(member, value);
    }
    case MemberType::Double: {
        const double value = from.gd(member, ok);
        return ok && to.amm(member, value);
    }
    case MemberType::String: {
        const QString value = from.gs(member, ok);
        return ok && to.amm(member, value);
    }
    case MemberType::LongLong: {
        const long long value = from.gll(member, ok);
        return ok && to.amm(member, value);
    }
    case MemberType::Child: {
        const HSharedPtr value = from.gh(member, ok);
        return ok && to.amm(member, value, true);
    }
    case MemberType::ChildList: {
        const HIntentList value = from.ghl(member, ok);
        return ok && to.amm(member, value, true);
    }
    }
    return false;
}

int CToviAdapter::getHIntentFromJSONFile(QString path, CHIntent& document)
{
    QString text;
    if (!CGlobal::readFromFile(text, path))
        return RC_FAILURE;
    const HSharedPtr read = CHIntent::toHIntentFromJson(text);
    if (!read)
        return RC_FAILURE;
    document = *read;
    return RC_OK;
}

int CToviAdapter::loadDefaults(const QString& relativeFile, CHIntent& document)
{
    const QString file = QDir(m_applicationDirectory).absoluteFilePath(relativeFile);
    if (getHIntentFromJSONFile(file, document) == RC_OK)
        return RC_OK;
    KAVO_LOG(CLogger::INFO, QStringLiteral("Failed to read initial values from %1").arg(file));
    return RC_FAILURE;
}

int CToviAdapter::patchMember(const CHIntent& document, const QString& name, const QString& subName,
                              const QString& member, MemberType type)
{
    CHIntent body;
    if (!copySingleMemberFromHIntent(document, body, member, type))
        return RC_FAILURE;
    return putPatch(&body, name, REST_PATCH, subName);
}

QString CToviAdapter::defaultStagingDirectory()
{
    QString folder;
    if (!CGlobal::getTempDir(folder))
        return QString();
    return QDir(folder).absoluteFilePath(STAGING_DIRECTORY_NAME);
}
