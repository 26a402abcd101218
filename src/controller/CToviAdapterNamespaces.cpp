// The REST adapter's typed namespace operations: one family per verb, whose
// members differ only in document class, namespace and check.
#include "CToviAdapter.h"

#include "CHalyardTaskSettingsNS.h"
#include "CLogger.h"
#include "COperatingSystemSettingsNS.h"
#include "CTaskSettingsNS.h"
#include "CVantorTaskQueueNS.h"
#include "CZorbToolsNS.h"
#include "CZorbToolsSettingsNS.h"
#include "CZorbToolsSystemInventoryNS.h"
#include "GlobalConstants.h"
#include "KavoVersion.h"
#include "RetCode.h"

namespace {

// These names must match the spelling that namespaceUri() and isToolPage() compare with, because
// both compare case-sensitively. That is why three of them are lower-cased and the task settings
// name is not.
const QString kTool;   // the tool namespace has neither name nor sub-name
const QString kSettings = ZORBTOOLS_SETTINGS_NS.toLower();
const QString kTaskSettings = ZORBTOOLS_TASKSETTINGS_NS;
const QString kSystemInventory = ZORBTOOLS_SYSTEM_INVENTORY_NS.toLower();
const QString kServerSettings = OS_SETTINGS_NS.toLower();

// A whole-document PUT that the document's check must pass first.
template <class Document>
int putChecked(CToviAdapter& adapter, const Document& document, const QString& name, const char* failure)
{
    // The check runs before any request, so a refused document leaves the controller's page as it
    // was.
    if (!document.isValid()) {
        KAVO_LOG(CLogger::INFO, failure);
        return RC_FAILURE;
    }
    return adapter.putPatch(&document, name, REST_PUT, QString());
}

} // namespace

// A read that the document's check must pass: 0, 19 when the namespace is
// absent, 1 for every other failure; the caller's document is untouched
// unless 0.
template <class Document>
int CToviAdapter::readChecked(Document& document, const QString& name, const char* failure)
{
    // Cleared first, so that a refusal from an earlier read is not taken for this one's.
    m_lastRefusal.clear();
    Document scratch;
    int result = get(name, scratch, QString());
    QStringList faults;
    if (result == RC_OK && scratch.isValid(&faults)) {
        document = scratch;
        return RC_OK;
    }
    // Holds one fault per line when the check refused the page, and is empty when the GET itself
    // failed, since isValid() was not reached.
    m_lastRefusal = faults.join(QLatin1Char('\n'));
    // An RC_OK whose document failed the check also arrives here. It has to become RC_FAILURE, or
    // the caller would take its untouched document for a fresh one.
    if (result != RC_HTTP_204)
        result = RC_FAILURE;
    KAVO_LOG(CLogger::INFO, failure);
    return result;
}

int CToviAdapter::getZorbToolsNS(CZorbToolsNS& document)
{
    return readChecked(document, kTool, "Failed to get data from kavo name space");
}

int CToviAdapter::getZorbToolsSettingsNS(CZorbToolsSettingsNS& document)
{
    return readChecked(document, kSettings, "Failed to get data from kavo settings name space");
}

int CToviAdapter::getTaskSettingsNS(CTaskSettingsNS& document)
{
    return readChecked(document, kTaskSettings, "Failed to get data from kavo tasksettings name space");
}

// Unlike the checked reads, this one runs no isValid() and passes the result of get() on
// unchanged, so a caller can see RC_HTTP_404 itself.
int CToviAdapter::getZorbToolsSystemInventoryNS(CZorbToolsSystemInventoryNS& document)
{
    KAVO_LOG(CLogger::INFO, "Reading from SystemInventory Tovi");
    return get(kSystemInventory, document, QString());
}

int CToviAdapter::getOperatingSystemSettingsNS(COperatingSystemSettingsNS& document)
{
    return get(kServerSettings, document, OS_FWSETTINGS_NS);
}

// namespaceUri() replaces this sub-name with ZORBTOOLS_TASKSETTINGS_NS, so the URI does not end
// with the name given here.
int CToviAdapter::getHalyardTaskSettingsNS(CHalyardTaskSettingsNS& document)
{
    return get(kServerSettings, document, OS_HALYARDTASKSETTINGS_NS);
}

int CToviAdapter::getVantorTaskQueueNS(CVantorTaskQueueNS& document)
{
    // RC_OK here does not mean that a queue was read: the document stays as the caller passed it.
    if (!m_vrel10OrHigher) {
        KAVO_LOG(CLogger::INFO, "Skip reading Vantor Task Queue as system is not a Vrel10 system");
        return RC_OK;
    }
    CVantorTaskQueueNS scratch;
    const int result = get(VANTOR_TASK_QUEUE.toLower(), scratch, QString());
    if (result != RC_OK) {
        KAVO_LOG(CLogger::INFO, "Failed to get data from vantor task queue name space");
        return result;
    }
    document = scratch;
    return RC_OK;
}

int CToviAdapter::putZorbToolsNS(CZorbToolsNS& document)
{
    return putChecked(*this, document, kTool, "Failed to put into zorbkavo name space");
}

int CToviAdapter::putZorbToolsSettingsNS(CZorbToolsSettingsNS& document)
{
    return putChecked(*this, document, kSettings, "Failed to put into kavo settings name space");
}

int CToviAdapter::putZorbToolsTasksettingsNS(CTaskSettingsNS& document)
{
    return putChecked(*this, document, kTaskSettings, "Failed to put into kavo settings name space");
}

// Sends the same request as putZorbToolsTasksettingsNS(); only the logged failure text differs.
int CToviAdapter::putTaskSettingsNS(CTaskSettingsNS& document)
{
    return putChecked(*this, document, kTaskSettings, "Failed to put into kavo tasksettings name space");
}

// Sent without a validity check, unlike the other PUTs of this family.
int CToviAdapter::putZorbToolsSystemInventoryNS(CZorbToolsSystemInventoryNS& document)
{
    return putPatch(&document, kSystemInventory, REST_PUT, QString());
}

// patchMember() copies the one member into an empty body, so the document's other members are not
// sent. If the copy fails for the given type, the result is RC_FAILURE and no request is made.
int CToviAdapter::patchZorbToolsNS(CZorbToolsNS& document, QString member, MemberType type)
{
    return patchMember(document, kTool, QString(), member, type);
}

int CToviAdapter::patchZorbToolsSettingsNS(CZorbToolsSettingsNS& document, QString member, MemberType type)
{
    return patchMember(document, kSettings, QString(), member, type);
}

int CToviAdapter::patchTaskSettingsNS(CTaskSettingsNS& document, QString member, MemberType type)
{
    return patchMember(document, kTaskSettings, QString(), member, type);
}

int CToviAdapter::patchOperatingSystemSettingsNS(COperatingSystemSettingsNS& document, QString member,
                                                 MemberType type)
{
    return patchMember(document, kServerSettings, OS_FWSETTINGS_NS, member, type);
}

// Sends the whole document as the PATCH body, so every member it holds reaches the controller.
int CToviAdapter::patchHalyardTaskSettingsNS(CHalyardTaskSettingsNS& document)
{
    return putPatch(&document, kServerSettings, REST_PATCH, OS_HALYARDTASKSETTINGS_NS);
}

int CToviAdapter::initZorbToolsNS(CZorbToolsNS& document)
{
    // The defaults replace the document's entire content, so they must be loaded before the two
    // members below are set. If the PUT fails later, the caller's document still holds the
    // defaults.
    if (loadDefaults(ZORBKAVO_JSON, document) != RC_OK)
        return RC_FAILURE;
    // The path is empty when no temp folder is found; the check in putZorbToolsNS() then decides
    // whether the document is sent.
    document.addModifyMember(QStringLiteral("StagingDirectory"), defaultStagingDirectory());
    document.addModifyMember(QStringLiteral("ServiceVersion"), KavoVersion::fullVersion());
    return putZorbToolsNS(document);
}

int CToviAdapter::initZorbToolsSettingsNS(CZorbToolsSettingsNS& document)
{
    if (loadDefaults(uriOf(ToviUri::SettingsDefaultFile), document) != RC_OK)
        return RC_FAILURE;
    return putZorbToolsSettingsNS(document);
}

int CToviAdapter::initZorbToolsTasksettingsNS(CTaskSettingsNS& document)
{
    if (loadDefaults(ZORBKAVO_TASKSETTINGS_JSON, document) != RC_OK)
        return RC_FAILURE;
    return putZorbToolsTasksettingsNS(document);
}

// No defaults file is read here: the caller's document is sent as it stands.
int CToviAdapter::initZorbToolsSystemInventoryNS(CZorbToolsSystemInventoryNS& document)
{
    return putZorbToolsSystemInventoryNS(document);
}

bool CToviAdapter::doesZorbKavoNameSpaceExists()
{
    // A 404 for this page makes get() register the provider and read again, so asking can itself
    // create the namespace. False means that the read failed for whatever reason, not that the
    // namespace is surely absent.
    CZorbToolsNS scratch;
    return get(kTool, scratch, QString()) == RC_OK;
}
