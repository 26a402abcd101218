// The REST adapter's provider registration: the provider document, its pages,
// the message registries and schemas, the recovery of an interrupted
// registration, and the walk that finds the provider's links again.
//
// A registration as the controller sees it:
//
//   POST provider ──fail──> vantorversionAndMVaultcheckMessaging raises
//     │
//   PUT tool, settings, system inventory (may fail), task settings
//     │  a page fails ──> DELETE provider ──ok──> raise "...deregistered successfully"
//     │                       └──fail──> recovery file {"RegisterSequence": n},
//     │                                  raise "...not able to deregister..."
//   gzip PUT registries en, jp; schemas jp, en x4  (failures only warned)
//     │
//   registered (this process) ──> recovery from a file left by an earlier run
#include "CToviAdapter.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CTaskSettingsNS.h"
#include "CZorbToolsNS.h"
#include "CZorbToolsSettingsNS.h"
#include "CZorbToolsSystemInventoryNS.h"
#include "GlobalConstants.h"
#include "RetCode.h"
#include "ToviLinks.h"

#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <stdexcept>

namespace {

// Register sequences: the page whose creation failed.
constexpr int kSequenceTool = 5;
constexpr int kSequenceSettings = 4;
constexpr int kSequenceTaskSettings = 2;
// A recovery file with this sequence has the registries in already.
constexpr int kSequenceSchemasOnly = 1;

// Ends the calling path by throwing std::runtime_error, so nothing after a call runs. That is why
// the registration steps below have no return after it.
[[noreturn]] void raise(const char* message)
{
    throw std::runtime_error(message);
}

// The providers a collection lists: Redfish collections in "Members", legacy
// ones in "links"/"Member".
QStringList providerLinks(const CHIntent& collection, bool legacy)
{
    if (!legacy)
        return ToviLinks::memberLinks(collection, MEMBERS_TAG, ODATA_ID);
    // The legacy list sits one level down, inside the "links" object. A collection without that
    // object gives an empty list, so the walk visits nothing and still ends with RC_OK.
    bool ok = false;
    const HSharedPtr links = collection.gh(LINKS_TAG, ok);
    return ok ? ToviLinks::memberLinks(*links, MEMBER_TAG, HREF_TAG) : QStringList();
}

// A provider names the tool by its first matching resource, with a type.
bool isToolProvider(const ToviLinks::ProviderResource& resource)
{
    // Deregistration and the link search both decide by this test, so what one finds the other can
    // remove. A tool resource without a type is passed over by both.
    return resource.kind == ToviLinks::ProviderResource::Tool && resource.hasType;
}

} // namespace

QString CToviAdapter::installedFile(ToviUri file) const
{
    // A relative name is resolved against the application directory, not the current one. QDir
    // returns a name that is already absolute unchanged.
    return QDir(m_applicationDirectory).absoluteFilePath(uriOf(file));
}

// Both ways of registering load the document here before their POST, and false stops them before
// any request is made.
bool CToviAdapter::loadProviderDocument(CHIntent& document)
{
    const QString file = installedFile(ToviUri::ProviderFile);
    if (getHIntentFromJSONFile(file, document) == RC_OK)
        return true;
    // An empty provider would pass at a lenient controller and name no
    // namespace at all.
    KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to read the provider document %1: nothing is sent").arg(file));
    return false;
}

// The response body is dropped; the adapter's code alone tells the callers whether the provider
// was taken.
int CToviAdapter::postProvider(const CHIntent& provider)
{
    QByteArray response;
    return performTovicalls(REST_POST, uriOf(ToviUri::ProvidersCollection), response, provider);
}

// The bare POST. It creates no pages, sends no registries or schemas, leaves m_registered alone
// and hands back a code where initializeZorbKavoNS would raise.
int CToviAdapter::registerZorbToolsNS()
{
    CHIntent provider;
    if (!loadProviderDocument(provider))
        return RC_FAILURE;
    return postProvider(provider);
}

// Runs the whole registration and either returns RC_OK or raises. The steps depend on their order:
// the provider first, then its pages, and the registries and schemas only once the pages are in.
int CToviAdapter::initializeZorbKavoNS(bool overwrite)
{
    if (overwrite) {
        // With overwrite the m_registered flag is not consulted, so the POST and all that follows
        // are repeated even in a process that has registered already.
        KAVO_LOG(CLogger::INFO, QStringLiteral("Overwriting KAVO registration"));
    } else if (m_registered) {
        // Already registered by this process: nothing is sent unless a recovery file is waiting.
        initMsgCtgAndSchema();
        return RC_OK;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("KAVO is not registered in VANTOR. Registering as a provider"));
    CHIntent provider;
    // A missing installed file is no fault of the controller's.
    if (!loadProviderDocument(provider))
        raise("Failed to register KAVO as external provider");
    // The POST is the first request of the registration, so a failure here leaves no pages to take
    // back and goes straight to the explanation of why the controller refused.
    if (postProvider(provider) != RC_OK)
        vantorversionAndMVaultcheckMessaging();
    KAVO_LOG(CLogger::INFO, QStringLiteral("VANTOR registration successful"));

    // Zero means that the pages which must exist are in. Any other value is the sequence of the
    // page that failed, and abandonRegistration raises on both of its paths, so the code below
    // runs only with the pages in place.
    const int failedPage = createPages();
    if (failedPage != 0)
        abandonRegistration(failedPage);

    // Registries and schemas are tried independently: a failed catalogue does not keep the schemas
    // from being sent, and neither failure undoes the registration.
    const QString registryEn = uriOf(ToviUri::RegistryEn);
    if (registerMessageCatalog() != RC_OK)
        KAVO_LOG(CLogger::WARN, QStringLiteral("Failed to PUT values to %1 registries").arg(registryEn));
    if (registerSchemas() != RC_OK)
        KAVO_LOG(CLogger::WARN,
                 QStringLiteral("Failed to PUT values to %1 schemas").arg(uriOf(ToviUri::SchemaToolEn)));
    // A raise above skips this line, so a process that has not registered yet starts again from
    // the provider document on its next call.
    m_registered = true;
    KAVO_LOG(CLogger::INFO, QStringLiteral("Namespace path=%1\n").arg(uriOf(ToviUri::ToolBase)));
    initMsgCtgAndSchema();
    return RC_OK;
}

// Puts the pages one after another from fresh, default-constructed documents; the cache of
// CToviInterface takes no part. The first failure that counts ends the sequence, so the result
// also tells how far it came: 4 means that the tool page went in, the settings page failed, and
// the inventory and task settings were not tried.
int CToviAdapter::createPages()
{
    CZorbToolsNS tool;
    if (initZorbToolsNS(tool) != RC_OK) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to PUT values to %1 page").arg(ZORBKAVO_JSON));
        return kSequenceTool;
    }
    CZorbToolsSettingsNS settings;
    if (initZorbToolsSettingsNS(settings) != RC_OK) {
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral("Failed to PUT values to %1/%2 page").arg(ZORBKAVO_JSON, ZORBTOOLS_SETTINGS_NS));
        return kSequenceSettings;
    }
    // The one page whose failure does not abandon the registration. CToviInterface creates a
    // missing inventory itself when the namespace is first accessed.
    CZorbToolsSystemInventoryNS inventory;
    if (initZorbToolsSystemInventoryNS(inventory) != RC_OK)
        KAVO_LOG(CLogger::INFO, QStringLiteral("Unable to PUT default value in zorbkavo/systeminventory namespace"));
    CTaskSettingsNS taskSettings;
    if (initZorbToolsTasksettingsNS(taskSettings) != RC_OK) {
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral("Failed to PUT values to %1 registries").arg(uriOf(ToviUri::RegistryEn)));
        return kSequenceTaskSettings;
    }
    return RC_OK;
}

// Tries to take the provider back and raises in either case; the text tells the caller whether the
// controller still holds the provider.
void CToviAdapter::abandonRegistration(int registerSequence)
{
    KAVO_LOG(CLogger::INFO,
             QStringLiteral("Failed to create one of the KAVO pages, trying to deregister KAVO provider"));
    // RC_OK here means that at least one provider of the tool was found, the listing was read to
    // its end and every DELETE succeeded. Anything less takes the recovery file path.
    if (deregisterZorbToolsNS() == RC_OK) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("KAVO provider deregistered successfully"));
        raise("Internal error occurred while KAVO provider registration, KAVO provider deregistered successfully");
    }
    KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to deregister the external provider KAVO"));
    // If the settings page failed, the file holds {"RegisterSequence": 4}. When
    // initMsgCtgAndSchema reads it later, 4 differs from kSequenceSchemasOnly, so the message
    // catalogue is sent before the schemas.
    CHIntent sequence;
    sequence.amm(REGSEQ_TAG, registerSequence);
    QString text = sequence.toJsonFromHIntent();
    // initMsgCtgAndSchema looks for the file under this same path, so the two must be changed
    // together.
    const QString file = QDir(m_applicationDirectory).absoluteFilePath(REGISTRY_SEQUENCE);
    if (CGlobal::writeToFile(text, file))
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Recovery file %1 is created").arg(file));
    else
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Recovery file %1 creation failed").arg(file));
    raise("Internal error occurred while KAVO provider registration, but not able to deregister KAVO provider");
}

// Reads one installed file and PUTs the same bytes to each URI in the order given. The first
// failure ends the loop and its code is returned; URIs served before it keep what they received.
int CToviAdapter::putCompressedFile(ToviUri file, std::initializer_list<ToviUri> uris)
{
    // The buffer comes back through this pointer and is released with std::free below, so it has
    // to be a malloc-style allocation; delete[] would not match it.
    char* data = nullptr;
    int length = 0;
    int result = CGlobal::readFromZipFile(installedFile(file), &data, length);
    if (result != RC_OK)
        return result;
    for (const ToviUri target : uris) {
        QByteArray unused;
        const QString uri = uriOf(target);
        result = performTovicallsForGZip(REST_PUT, uri, unused, data, length);
        if (result != RC_OK) {
            KAVO_LOG(CLogger::INFO, QStringLiteral("Failed to register schema for %1").arg(uri));
            // Leaves the loop instead of returning, so that the buffer is freed on failure too.
            break;
        }
    }
    std::free(data);
    return result;
}

// English goes first, and its failure leaves the Japanese registry untried. Both the registration
// and the recovery use this method.
int CToviAdapter::registerMessageCatalog()
{
    const int result = putCompressedFile(ToviUri::RegistryFileEn, {ToviUri::RegistryEn});
    if (result != RC_OK)
        return result;
    return putCompressedFile(ToviUri::RegistryFileJp, {ToviUri::RegistryJp});
}

// Each row gives two PUTs of one file, eight in all when everything works. If the English PUT of
// the settings schema fails, three have gone through (both tool URIs and the Japanese settings
// URI), and the task settings and inventory are not tried.
int CToviAdapter::registerSchemas()
{
    static const struct
    {
        // All three fields have the same type, so the compiler does not notice a row whose URIs
        // are in the wrong order.
        ToviUri file, japanese, english;
    } schemas[] = {
        {ToviUri::SchemaFileTool, ToviUri::SchemaToolJp, ToviUri::SchemaToolEn},
        {ToviUri::SchemaFileSettings, ToviUri::SchemaSettingsJp, ToviUri::SchemaSettingsEn},
        {ToviUri::SchemaFileTaskSettings, ToviUri::SchemaTaskSettingsJp, ToviUri::SchemaTaskSettingsEn},
        {ToviUri::SchemaFileSystemInventory, ToviUri::SchemaSystemInventoryJp, ToviUri::SchemaSystemInventoryEn},
    };
    for (const auto& schema : schemas) {
        const int result = putCompressedFile(schema.file, {schema.japanese, schema.english});
        if (result != RC_OK)
            return result;
    }
    return RC_OK;
}

// The existence of the file is the signal that work is left. Nothing is returned to the caller:
// failures are logged and do not change the result of the registration.
void CToviAdapter::initMsgCtgAndSchema()
{
    const QString file = QDir(m_applicationDirectory).absoluteFilePath(REGISTRY_SEQUENCE);
    if (!QFileInfo::exists(file))
        return;
    KAVO_LOG(CLogger::INFO,
             QStringLiteral("KAVO recovery file %1 exists attempting to recover message catalogue and schema files")
                 .arg(file));
    CHIntent recovery;
    if (getHIntentFromJSONFile(file, recovery) != RC_OK) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Failed to read from file %1").arg(REGISTRY_SEQUENCE));
        // The file stays in place, so the next call tries again.
        return;
    }
    bool ok = false;
    // Sequence 1 short-circuits the condition and the catalogue is not sent. The values
    // createPages can report, 5, 4 and 2, all send it first.
    if (recovery.gi(REGSEQ_TAG, ok) != kSequenceSchemasOnly && registerMessageCatalog() != RC_OK) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("KAVO Message Catalog registration failed"));
        return;
    }
    if (registerSchemas() != RC_OK)
        KAVO_LOG(CLogger::WARN,
                 QStringLiteral("Failed to PUT values to %1 schemas").arg(uriOf(ToviUri::SchemaToolEn)));
    KAVO_LOG(CLogger::INFO,
             QStringLiteral("KAVO Message Catalog or schema registration is success during recovery attempt"));
    if (!CGlobal::deleteFile(file))
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to delete file %1").arg(file));
}

// Collects the matching links first and deletes afterwards, so the collection is not changed while
// it is being walked.
int CToviAdapter::deregisterZorbToolsNS()
{
    // Every provider of the tool goes: one left behind keeps the tool's
    // pages served.
    QStringList providers;
    const int walked =
        walkProviders(!m_vrel10OrHigher, [&](const QString& provider, const ToviLinks::ProviderResource& resource) {
            if (isToolProvider(resource))
                providers.append(provider);
            // Going on after a match is what finds a second provider of the tool;
            // findProviderLinks stops early instead.
            return true;
        });
    // Finding none counts as a failure, also when the walk itself broke off; the caller then gets
    // RC_FAILURE rather than the code of the walk.
    if (providers.isEmpty()) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("The KAVO provider registration was not found: nothing to deregister"));
        return RC_FAILURE;
    }
    // A listing not read whole may hide another provider of the tool.
    int result = walked;
    // A failed DELETE does not stop the others, and the first error is the one reported. With two
    // providers where the first DELETE fails and the second works, the second is gone and the code
    // of the first is returned. A code from the walk takes precedence over both.
    for (const QString& provider : providers) {
        QByteArray response;
        const int removed = performTovicalls(REST_DELETE, provider, response, CHIntent());
        if (removed == RC_OK)
            continue;
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral("Failed to remove the KAVO provider %1").arg(ToviLinks::loggable(provider)));
        if (result == RC_OK)
            result = removed;
    }
    return result;
}

int CToviAdapter::getToviLinksForZorbToolsAndOSSettings(QString& providerLink, QString& toolNamespaceLink,
                                                        QString& providerType, QString& serverSettingsLink)
{
    // Both branches end in findProviderLinks and differ only in the flag that selects member names
    // and URI endings.
    if (m_vrel10OrHigher)
        return getToviLinksForZorbToolsAndOSSettingsRedfish(providerLink, toolNamespaceLink, providerType,
                                                            serverSettingsLink);
    return getToviLinksForZorbToolsAndOSSettingsLegacy(providerLink, toolNamespaceLink, providerType,
                                                       serverSettingsLink);
}

int CToviAdapter::getToviLinksForZorbToolsAndOSSettingsRedfish(QString& providerLink, QString& toolNamespaceLink,
                                                               QString& providerType, QString& serverSettingsLink)
{
    return findProviderLinks(providerLink, toolNamespaceLink, providerType, serverSettingsLink, false);
}

int CToviAdapter::getToviLinksForZorbToolsAndOSSettingsLegacy(QString& providerLink, QString& toolNamespaceLink,
                                                              QString& providerType, QString& serverSettingsLink)
{
    return findProviderLinks(providerLink, toolNamespaceLink, providerType, serverSettingsLink, true);
}

// Makes one GET for the collection and one for each link, in listing order. A visitor that returns
// false ends the walk with RC_OK; a failed GET ends it with its code. With three links of which
// the second fails, the visitor has seen the first and never sees the third.
int CToviAdapter::walkProviders(bool legacy, const ProviderVisit& visit)
{
    HSharedPtr collection;
    const int listed = funcToviGet(uriOf(ToviUri::ProvidersCollection), collection);
    if (listed != RC_OK)
        return listed;
    // The endings must follow the same flag as the member names in providerLinks, since both
    // depend on the controller's generation.
    const QString toolEnd = legacy ? ZORBTOOLS_URI_END_LEGACY : ZORBTOOLS_URI_END_REDFISH;
    const QString serverSettingsEnd = legacy ? OS_SETTINGS_URI_END_LEGACY : OS_SETTINGS_URI_END_REDFISH;
    for (const QString& link : providerLinks(*collection, legacy)) {
        HSharedPtr provider;
        const int result = funcToviGet(link, provider);
        if (result != RC_OK)
            return result;
        if (!visit(link, ToviLinks::firstProviderResource(*provider, toolEnd, serverSettingsEnd)))
            break;
    }
    return RC_OK;
}

// The output strings are written only on a match. RC_OK says that the walk had no failed GET, not
// that anything was found, so a caller has to look at the strings, which otherwise keep their
// earlier values.
int CToviAdapter::findProviderLinks(QString& providerLink, QString& toolNamespaceLink, QString& providerType,
                                    QString& serverSettingsLink, bool legacy)
{
    bool toolFound = false;
    bool serverSettingsFound = false;
    return walkProviders(legacy, [&](const QString& provider, const ToviLinks::ProviderResource& resource) {
        if (isToolProvider(resource)) {
            providerType = resource.type;
            toolNamespaceLink = resource.href;
            providerLink = provider;
            toolFound = true;
        } else if (resource.kind == ToviLinks::ProviderResource::ServerSettings) {
            serverSettingsLink = resource.href;
            serverSettingsFound = true;
        }
        // Until both are found, a later tool provider replaces an earlier one. Listed as tool A,
        // tool B, server settings, the result names B; listed as server settings, tool A, tool B,
        // the walk stops at A.
        return !(toolFound && serverSettingsFound);
    });
}
