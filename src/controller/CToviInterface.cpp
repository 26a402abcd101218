// The namespace interface's cache: construction and copies, the loading rule
// of each namespace, and the whole-document reads and writes.
#include "CToviInterface.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CToviAdapter.h"
#include "GlobalConstants.h"
#include "RetCode.h"

#include <stdexcept>

CToviInterface::CToviInterface(CToviAdapter& adapter, bool offline) : m_offline(offline), m_adapter(adapter) {}

// The source is locked while it is copied, so that a copy taken while another
// thread writes is a document set that existed.
CToviInterface::CToviInterface(const CToviInterface& other) : m_adapter(other.m_adapter)
{
    // The documents are assigned in the body rather than in the initialiser list so that they are
    // copied under this lock; only the adapter reference has to be bound earlier. A field added to
    // the class must be added here too, or the copy silently starts with its default.
    Lock lock(other.m_mutex);
    m_offline = other.m_offline;
    m_serverSettings = other.m_serverSettings;
    m_settings = other.m_settings;
    m_systemInventory = other.m_systemInventory;
    m_tool = other.m_tool;
    m_halyardTaskSettings = other.m_halyardTaskSettings;
    m_taskSettings = other.m_taskSettings;
    m_taskQueue = other.m_taskQueue;
    m_taskQueueCount = other.m_taskQueueCount;
    // The flags travel with the documents, so the copy does not fetch again what the original had
    // loaded.
    m_toolLoaded = other.m_toolLoaded;
    m_settingsLoaded = other.m_settingsLoaded;
    m_systemInventoryLoaded = other.m_systemInventoryLoaded;
    m_serverSettingsLoaded = other.m_serverSettingsLoaded;
    m_serverSettingsPresent = other.m_serverSettingsPresent;
    m_halyardTaskSettingsLoaded = other.m_halyardTaskSettingsLoaded;
    m_taskSettingsLoaded = other.m_taskSettingsLoaded;
    m_scheduleState = other.m_scheduleState;
    m_updateMode = other.m_updateMode;
}

// The match is exact, case included. An unknown name becomes None, which load answers with RC_OK
// without a request.
CToviInterface::Namespace CToviInterface::namespaceOf(const QString& ns)
{
    static const struct
    {
        const QString& name;
        Namespace ns;
    } names[] = {
        {ZORBTOOLS_NS, Namespace::Tool},
        {ZORBTOOLS_SETTINGS_NS, Namespace::Settings},
        {ZORBTOOLS_SYSTEM_INVENTORY_NS, Namespace::SystemInventory},
        {ZORBTOOLS_TASKSETTINGS_NS, Namespace::TaskSettings},
        {OS_SETTINGS_NS, Namespace::ServerSettings},
        {OS_HALYARDTASKSETTINGS_NS, Namespace::HalyardTaskSettings},
        {VANTOR_TASK_QUEUE, Namespace::TaskQueue},
    };
    // Lengths first: most names are told apart without a text comparison.
    for (const auto& entry : names) {
        if (entry.name.size() == ns.size() && entry.name == ns)
            return entry.ns;
    }
    return Namespace::None;
}

// ---- Loading ---------------------------------------------------------------

int CToviInterface::initialize(const QString& ns)
{
    Lock lock(m_mutex);
    return load(namespaceOf(ns));
}

// The flags are tested before anything else: a warm access costs a test.
int CToviInterface::load(Namespace ns)
{
    switch (ns) {
    case Namespace::Tool:
        return m_toolLoaded ? RC_OK : loadOwn(
            m_toolLoaded, [this] { return m_adapter.getZorbToolsNS(m_tool); },
            [this] { return m_adapter.initZorbToolsNS(m_tool); });
    case Namespace::Settings:
        return m_settingsLoaded ? RC_OK : loadOwn(
            m_settingsLoaded, [this] { return m_adapter.getZorbToolsSettingsNS(m_settings); },
            [this] { return m_adapter.initZorbToolsSettingsNS(m_settings); });
    case Namespace::SystemInventory:
        // A missing inventory is created from the cache as it stands: still
        // the default-constructed document.
        return m_systemInventoryLoaded ? RC_OK : loadOwn(
            m_systemInventoryLoaded, [this] { return m_adapter.getZorbToolsSystemInventoryNS(m_systemInventory); },
            [this] { return m_adapter.initZorbToolsSystemInventoryNS(m_systemInventory); });
    case Namespace::TaskSettings:
        // The manager's list is copied in first; there is no default
        // document, so a missing namespace fails like any other code.
        return m_taskSettingsLoaded ? RC_OK : loadOwn(
            m_taskSettingsLoaded,
            [this] {
                // The result is ignored on purpose: the GET that follows decides whether the
                // namespace loads.
                syncTaskSettingsFromHalyard();
                return m_adapter.getTaskSettingsNS(m_taskSettings);
            },
            nullptr);
    case Namespace::ServerSettings: {
        if (m_serverSettingsLoaded)
            return RC_OK;
        const int result = m_adapter.getOperatingSystemSettingsNS(m_serverSettings);
        // Set on failure too, so a controller without this page is not asked at every access.
        // Later calls then return RC_OK, and only m_serverSettingsPresent still tells that the
        // fetch failed.
        m_serverSettingsLoaded = true;
        m_serverSettingsPresent = result == RC_OK;
        return result;
    }
    case Namespace::HalyardTaskSettings: {
        if (m_halyardTaskSettingsLoaded)
            return RC_OK;
        const int result = m_adapter.getHalyardTaskSettingsNS(m_halyardTaskSettings);
        // Unlike the server settings, a failed fetch leaves the flag false, and the next access
        // asks again.
        m_halyardTaskSettingsLoaded = result == RC_OK;
        return result;
    }
    case Namespace::TaskQueue:
        // There is no flag for the queue, so each access reads it anew. Before Vrel10 nothing is
        // requested and m_taskQueue stays as it is.
        return m_adapter.isVrel10OrHigher() ? m_adapter.getVantorTaskQueueNS(m_taskQueue) : RC_OK;
    case Namespace::None:
        break;
    }
    return RC_OK;
}

// RC_HTTP_204, the 19 of the header's table, is the only code that leads to creation; every other
// failure raises. An empty `create` tests false, so for the task settings 19 raises as well.
int CToviInterface::loadOwn(bool& loaded, const std::function<int()>& fetch, const std::function<int()>& create)
{
    int result = fetch();
    if (result == RC_HTTP_204 && create)
        result = create();
    if (result != RC_OK)
        raiseUnloadable();
    // Reached only after success, because raiseUnloadable does not return. After a raise the flag
    // is still false and the next access fetches again.
    loaded = true;
    return RC_OK;
}

void CToviInterface::raiseUnloadable()
{
    // A document the controller gave but its check refused is no failure to
    // communicate: the check's own messages say what is wrong with it.
    const QString refusal = m_adapter.lastRefusal();
    // The refusal has to be tested first, since the adapter's explanation below raises and would
    // hide it.
    if (!refusal.isEmpty())
        throw std::runtime_error(refusal.toLocal8Bit().toStdString());
    m_adapter.vantorversionAndMVaultcheckMessaging();
}

// Only flags are cleared. The cached document keeps its old content until the next load writes
// over it.
void CToviInterface::unInitialize(const QString& ns)
{
    Lock lock(m_mutex);
    switch (namespaceOf(ns)) {
    case Namespace::Tool:
        m_toolLoaded = false;
        break;
    case Namespace::Settings:
        m_settingsLoaded = false;
        break;
    case Namespace::SystemInventory:
        m_systemInventoryLoaded = false;
        break;
    case Namespace::ServerSettings:
        m_serverSettingsLoaded = false;
        // Cleared together with the loaded flag, so that an earlier success does not vouch for a
        // page about to be fetched again.
        m_serverSettingsPresent = false;
        break;
    default:
        break;
    }
}

bool CToviInterface::checkOSSettingsExists()
{
    Lock lock(m_mutex);
    // Takes the mutex a second time on the same thread, which works because it is recursive. The
    // code is not used: for a page already loaded it is RC_OK even if the fetch had failed.
    initialize(OS_SETTINGS_NS);
    return m_serverSettingsPresent;
}

// Returns a reference into the cache, not a copy, so the caller must hold the lock for as long as
// it uses it. The empty document is static so that its reference outlives the call.
const CHIntent& CToviInterface::selectNSObject(Namespace ns) const
{
    static const CHIntent empty;
    switch (ns) {
    case Namespace::Tool:
        return m_tool;
    case Namespace::Settings:
        return m_settings;
    case Namespace::SystemInventory:
        return m_systemInventory;
    case Namespace::TaskSettings:
        return m_taskSettings;
    case Namespace::ServerSettings:
        return m_serverSettings;
    case Namespace::HalyardTaskSettings:
        return m_halyardTaskSettings;
    case Namespace::TaskQueue:
        return m_taskQueue;
    case Namespace::None:
        break;
    }
    return empty;
}

CHIntent* CToviInterface::writableDocument(Namespace ns)
{
    switch (ns) {
    case Namespace::Tool:
        return &m_tool;
    case Namespace::Settings:
        return &m_settings;
    case Namespace::SystemInventory:
        return &m_systemInventory;
    case Namespace::TaskSettings:
        return &m_taskSettings;
    case Namespace::ServerSettings:
        return &m_serverSettings;
    case Namespace::HalyardTaskSettings:
        return &m_halyardTaskSettings;
    // The queue can be read through selectNSObject but has no writable document, hence the null it
    // shares with unknown names.
    case Namespace::TaskQueue:
    case Namespace::None:
        break;
    }
    return nullptr;
}

// ---- Whole documents ---------------------------------------------------------

// The cache takes the document whatever the write answers.
template <class Document>
int CToviInterface::replaceAndWrite(Document& cached, const Document& document,
                                    int (CToviAdapter::*write)(Document&))
{
    // The adapter is given the cached object itself, so any change it makes to the document stays
    // in the cache. The loaded flag is not touched: a namespace not loaded before is still fetched
    // at its next read.
    Lock lock(m_mutex);
    cached = document;
    return (m_adapter.*write)(cached);
}

template <class Document>
Document CToviInterface::loadedCopy(const Document& cached, Namespace ns)
{
    // Held across the load and the copy; the returned object is built before the lock is released,
    // so no other thread can change the document in between.
    Lock lock(m_mutex);
    load(ns);
    return cached;
}

int CToviInterface::setZorbToolsSettingsNS(CZorbToolsSettingsNS document)
{
    return replaceAndWrite(m_settings, document, &CToviAdapter::putZorbToolsSettingsNS);
}

int CToviInterface::setZorbToolsNS(CZorbToolsNS document)
{
    return replaceAndWrite(m_tool, document, &CToviAdapter::putZorbToolsNS);
}

int CToviInterface::setZorbToolsSystemInventoryNS(CZorbToolsSystemInventoryNS document)
{
    return replaceAndWrite(m_systemInventory, document, &CToviAdapter::putZorbToolsSystemInventoryNS);
}

int CToviInterface::setTaskSettingsNS(CTaskSettingsNS document)
{
    return replaceAndWrite(m_taskSettings, document, &CToviAdapter::putTaskSettingsNS);
}

int CToviInterface::setHalyardTaskSettingsNS(CHalyardTaskSettingsNS document)
{
    // The manager's page is patched, where the program's own four documents are PUT.
    return replaceAndWrite(m_halyardTaskSettings, document, &CToviAdapter::patchHalyardTaskSettingsNS);
}

int CToviInterface::clearZorbToolsSystemInventoryNS()
{
    return setZorbToolsSystemInventoryNS(CZorbToolsSystemInventoryNS());
}

CZorbToolsNS CToviInterface::getZorbToolsNS()
{
    return loadedCopy(m_tool, Namespace::Tool);
}

CZorbToolsSettingsNS CToviInterface::getZorbToolsSettingsNS()
{
    return loadedCopy(m_settings, Namespace::Settings);
}

COperatingSystemSettingsNS CToviInterface::getOperatingSystemSettingsNS()
{
    // A failed fetch does not raise here; the caller gets the cached document as it stands and can
    // ask checkOSSettingsExists whether it is real.
    return loadedCopy(m_serverSettings, Namespace::ServerSettings);
}

CTaskSettingsNS CToviInterface::getTaskSettingsNS()
{
    return loadedCopy(m_taskSettings, Namespace::TaskSettings);
}

CHalyardTaskSettingsNS CToviInterface::getHalyardTaskSettingsNS()
{
    return loadedCopy(m_halyardTaskSettings, Namespace::HalyardTaskSettings);
}

// RC_OK is the only value returned, because an inventory that cannot be loaded raises inside load
// before `out` is touched.
int CToviInterface::getZorbToolsSystemInventoryNS(CZorbToolsSystemInventoryNS& out)
{
    Lock lock(m_mutex);
    load(Namespace::SystemInventory);
    out = m_systemInventory;
    KAVO_LOG(CLogger::INFO, QStringLiteral("Reading from the System Inventory Tovi"));
    if (CGlobal::gp_logger)
        CGlobal::gp_logger->postLogsToCindle();
    return RC_OK;
}
