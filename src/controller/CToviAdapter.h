#pragma once
// CToviAdapter: the one road of the program's REST requests and BLOB-store
// commands to the management controller's REST service (Tovi). Every call
// takes the inter-process call lock, creates the Redfish client on first use
// (one client, and with it one controller login, for the adapter's life),
// makes up to three attempts two seconds apart, releases the lock and
// answers a RetCode value in which 0 is success:
//
//   0 success (HTTP 200/201, or a download or BLOB command that worked)
//   1 general failure; also at once, with nothing sent, when the call lock
//     cannot be taken or the URI is empty or no request target: a scheme, a
//     host, a relative link, a blank or a control character
//     (ToviLinks::checkTarget)
//   16 HTTP 412, 17 HTTP 500, 20 HTTP 400, 22 GET 200 without "{",
//   31 other HTTP status, 71 HTTP 404, 96 HTTP 415           (retried)
//   19 HTTP 204 (a namespace that does not exist), 21 HTTP 401 after the
//   client's own new login and repeat, 121 no channel driver on the host,
//   122 access denied                                    (answered at once)
//
// The call lock is an exclusive flock on "/tmp/vantorrest.lock", a name the
// engine's REST tool shares: it orders processes and separate adapters (two
// adapters of one process exclude each other), not threads sharing one
// adapter, which has no mutex of its own. It is held over a whole call path,
// waits included, so a process may wait up to three attempts and three pauses
// of the holder.
//
// On top of the call paths the adapter moves the namespace documents between
// the controller and their classes (CToviAdapterDocuments.cpp: URIs, GET,
// whole-document PUT, single-member PATCH, defaults from the installed
// files), keeps the controller login (CToviAdapterCredentials.cpp):
// scrambled in memory for the process's life, and stored as the record
// CKavoVantorDetails with its password encrypted under a session key that
// lies, wrapped under the record's master key, in the key file beside the
// database; it registers the program with the controller as a provider
// (CToviAdapterProvider.cpp), answers small questions about the controller
// and the host (CToviAdapterFacts.cpp), and operates the controller's
// virtual media and component repository (CToviAdapterMedia.cpp). It is
// created once per process (plus a short-lived one for the offline log
// hand-over), handed on by reference, never copied.
//
// The adapter logs no request or answer body; URIs in its lines are masked
// and cannot break a line (ToviLinks::loggable).
#include "MemberType.h"
#include "ToviLinks.h"
#include "ToviUriTable.h"

#include "CHIntent.h"

#include <QByteArray>
#include <QHash>
#include <QSharedPointer>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>

class CCryptoInterfaceLinux;
class CRedfishLib;
class CHalyardTaskSettingsNS;
class COperatingSystemSettingsNS;
class CTaskSettingsNS;
class CVantorTaskQueueNS;
class CZorbToolsNS;
class CZorbToolsSettingsNS;
class CZorbToolsSystemInventoryNS;

class CToviAdapter
{
public:
    // The environment mode has no effect on the adapter.
    CToviAdapter(QString applicationDirectory, bool environmentMode, bool vrel10OrHigher);
    // Ends the client (endRedfishClient), closes the lock file and deletes
    // the key holder, which wipes its keys.
    ~CToviAdapter();
    CToviAdapter(const CToviAdapter&) = delete;
    CToviAdapter& operator=(const CToviAdapter&) = delete;

    // The controller's MessageId of the last failed call whose error body
    // named one; one value per process, never cleared by the adapter.
    static QString vantormsgid;

    bool isVrel10OrHigher() const { return m_vrel10OrHigher; }
    // An entry of the URI and file table in the form of the generation.
    const QString& uriOf(ToviUri entry) const { return toviUri(entry, m_vrel10OrHigher); }

    // ---- Call lock (CToviAdapterLock.cpp) ---------------------------------
    // Opens the lock file, creating it 0600 (run once, by the constructor).
    // Refuses anything but a regular file of the effective user with one
    // link; the descriptor then stays -1 and every call path answers 1.
    void initZorbRESTLock();
    // Closes the descriptor when it is open.
    void uninitZorbRESTLock();
    // Takes the lock, waiting as long as another holder keeps it: 0, or 1
    // when the lock file is not open or the lock call fails.
    int lockZorbREST();
    // Releases it: 0, or 1 when the file is not open or the call fails.
    int unlockZorbREST();

    // ---- Call paths --------------------------------------------------------
    // The retrying call under the lock.
    int runRedfishLib(QString operation, QString uri, QByteArray& response, QString payload);
    // The gateway for JSON traffic: the payload's JSON form through
    // runRedfishLib; on failure the error body's MessageId (except for a
    // failed GET under the server settings) goes into vantormsgid. The
    // result is runRedfishLib's.
    int performTovicalls(QString operation, QString uri, QByteArray& response, const CHIntent& payload);
    // One PUT of an already gzip-compressed body under the lock, no retry;
    // `operation` is only logged and `response` is not touched.
    int performTovicallsForGZip(QString operation, QString uri, QByteArray& response, char* data, int size);

    // Ends the controller session that the client's login holds: the RetCode
    // of its DELETE, or 1 without a request when no session is held.
    int deleteSession();

    // ---- Namespace documents (CToviAdapterDocuments.cpp) -----------------
    // A namespace is named by name and sub-name as callers pass them (lower
    // case): "" the tool namespace, "settings", "tasksettings",
    // "systeminventory", "zorbserversettings" with "firmwaredriverbaselinesettings"
    // or "halyardtasksettings", "updatetaskqueue" (GET only).
    QString namespaceUri(const QString& name, const QString& subName, bool forGet) const;
    // GET of a namespace into the document (untouched unless 0). A page of
    // the tool's own (tool, settings, system inventory, task settings) that
    // the controller does not know (71) is registered with
    // initializeZorbKavoNS(false) and read once more, so this may raise the
    // registration's std::runtime_error; any other page (the manager's, the
    // task queue) stays 71.
    int get(QString name, CHIntent& document, QString subName);
    // The document's JSON form with "rawput" or "rawpatch" to the namespace;
    // 1 without a request for a null document.
    int putPatch(const CHIntent* document, QString name, QString operation, QString subName);
    // GET of any URI parsed into a new document; 1 when the answer holds no
    // JSON object.
    int funcToviGet(QString uri, QSharedPointer<CHIntent>& document);
    int executeRawGetCommand(QString uri, QSharedPointer<CHIntent>& document);
    // A copy of the document to any URI; 1 without a request for a null
    // document. The flag has no effect.
    int executeRawPutCommand(QSharedPointer<CHIntent> document, QString uri, bool unused = false);
    int executeRawPatchCommand(QSharedPointer<CHIntent> document, QString uri, bool unused = false);
    // Copies one member by its kind; false when it cannot be read as that
    // kind or the kind is unknown.
    bool copySingleMemberFromHIntent(const CHIntent& from, CHIntent& to, QString member, MemberType type);
    // 0 when the JSON file was read and parsed into the document, else 1.
    int getHIntentFromJSONFile(QString path, CHIntent& document);

    // ---- Typed namespace operations (CToviAdapterNamespaces.cpp) ----------
    // Checked readers: a document read must pass isValid; 0, 19 (absent) or
    // 1, the caller's document untouched on failure.
    int getZorbToolsNS(CZorbToolsNS& document);
    // What the check of the last checked read refused in the document the
    // controller gave, its messages one per line; "" when that read failed
    // otherwise or succeeded.
    const QString& lastRefusal() const { return m_lastRefusal; }
    int getZorbToolsSettingsNS(CZorbToolsSettingsNS& document);
    int getTaskSettingsNS(CTaskSettingsNS& document);
    // Unchecked readers: get's result as it is.
    int getZorbToolsSystemInventoryNS(CZorbToolsSystemInventoryNS& document);
    int getOperatingSystemSettingsNS(COperatingSystemSettingsNS& document);
    int getHalyardTaskSettingsNS(CHalyardTaskSettingsNS& document);
    // 0 without a request before Vrel10.
    int getVantorTaskQueueNS(CVantorTaskQueueNS& document);
    // Whole-document PUTs; the checked ones send nothing for a document
    // failing isValid (1).
    int putZorbToolsNS(CZorbToolsNS& document);
    int putZorbToolsSettingsNS(CZorbToolsSettingsNS& document);
    int putZorbToolsTasksettingsNS(CTaskSettingsNS& document);
    int putTaskSettingsNS(CTaskSettingsNS& document);
    int putZorbToolsSystemInventoryNS(CZorbToolsSystemInventoryNS& document);
    // Single-member PATCHes: a body holding that one member; 1 without a
    // request when it cannot be read as the kind.
    int patchZorbToolsNS(CZorbToolsNS& document, QString member, MemberType type);
    int patchZorbToolsSettingsNS(CZorbToolsSettingsNS& document, QString member, MemberType type);
    int patchTaskSettingsNS(CTaskSettingsNS& document, QString member, MemberType type);
    int patchOperatingSystemSettingsNS(COperatingSystemSettingsNS& document, QString member, MemberType type);
    // The manager's whole task settings as "rawpatch", unchecked.
    int patchHalyardTaskSettingsNS(CHalyardTaskSettingsNS& document);
    // Creation from the installed defaults: the document is filled with
    // them and PUT (with the PUT's check); 1 without a request when the
    // defaults file cannot be read.
    int initZorbToolsNS(CZorbToolsNS& document);
    int initZorbToolsSettingsNS(CZorbToolsSettingsNS& document);
    int initZorbToolsTasksettingsNS(CTaskSettingsNS& document);
    // The document as given (no defaults file).
    int initZorbToolsSystemInventoryNS(CZorbToolsSystemInventoryNS& document);
    // True when a GET of the tool namespace answers 0.
    bool doesZorbKavoNameSpaceExists();

    // ---- Stored login (CToviAdapterCredentials.cpp) -----------------------
    // The in-memory login lives scrambled; a client in use is handed both
    // texts for its next login (it takes them only when both are given), and
    // without a client one is made, which logs in at once.
    void setVantorCredentials(QString userName, QString password);
    // The in-memory login in plain text; empty texts when none is held.
    void getVantorCredentials(QString& userName, QString& password);
    // Stores the login and makes it the in-memory one: 0, or the failing
    // step's code. Stored keys are reused when this process holds none and
    // a login is stored; otherwise new keys replace them. A failure leaves
    // record, key file, key holder and in-memory login as they were.
    int saveVantorCredentials(QString userName, QString password);
    // With the key file present, loads the stored login once per key holder
    // (loadKeysAndCredentials' result; 1 when a holder is held already).
    // Without it the stored login has gone: the in-memory login, the key
    // holder and the client (whose end logs out) are dropped; 0.
    int readVantorCredentials();
    // Deletes the record, then the key file: 0; 1 and the key file kept when
    // there is no record or it cannot be removed. The in-memory login stays.
    int removeVantorCredentials();
    // A new key holder takes the record's master key and the key file's
    // session key and, with credentials, installs the stored login (a
    // password that does not decrypt gives an empty one): 0 (also when the
    // key file cannot be read: then only the master key is taken), 1 when no
    // record is stored, kStoreUnreadable when the store cannot be read (the
    // adapter's holder is then left as it was), or a key holder's code.
    int loadKeysAndCredentials(bool withCredentials);
    // New keys, the key file and the record's passphrase; the user name and
    // password of a stored record stay. 0, or the failing step's code.
    int initializeKeys();
    // Writes the non-empty texts (and a non-zero provider type) into the
    // record, creating it when none is stored: 0, or 1 when the store fails
    // or cannot be read.
    int updateVantorCredentialsToDB(QString passphrase, QString userName, QString password, int providerType);
    // 0 when the record was removed; 1 when there is none or it stays.
    int removeVantorCredentialsFromDB();

    // Result of loadKeysAndCredentials when the object store cannot be read
    // (which is no proof that no login is stored).
    static constexpr int kStoreUnreadable = 2;

    // The staging folder the tool namespace is created with:
    // "/var/tmp/kavo/stagingdirectory", empty when no temporary folder is known.
    static QString defaultStagingDirectory();

    // ---- Provider registration (CToviAdapterProvider.cpp) -----------------
    // Registers the provider, creates its pages (tool, settings, system
    // inventory, task settings), then puts the message registries and the
    // schemas, and works off a recovery file. Without `overwrite` a
    // registration of this process stands and only the recovery runs.
    // Answers 0 or raises std::runtime_error: the controller's refusal of the
    // provider is explained by vantorversionAndMVaultcheckMessaging; a page
    // that cannot be created removes the provider again, or, when that fails
    // too, leaves the recovery file ../schemas/KAVORegisterSequence.json.
    int initializeZorbKavoNS(bool overwrite);
    // POSTs the installed provider document: the POST's RetCode, or 1 with
    // nothing sent when the file cannot be read.
    int registerZorbToolsNS();
    // PUTs the compressed English, then Japanese message registry; the first
    // failure ends it with its code.
    int registerMessageCatalog();
    // PUTs the four compressed schemas (tool, settings, task settings,
    // system inventory), each first in Japanese, then in English; the first
    // failure ends it with its code.
    int registerSchemas();
    // Finishes an interrupted registration from the recovery file: its
    // "RegisterSequence" 1 puts the schemas only, anything else the
    // registries and then the schemas. The file goes once the registries are
    // in, whatever the schemas did.
    void initMsgCtgAndSchema();
    // DELETEs every provider registration of the tool that the providers
    // listing names (each provider whose first matching resource is the
    // tool's, with a type): 0 when all went; the code of the first DELETE
    // refused (the others are still sent) or of a listing not read whole;
    // 1 with nothing sent when no registration is found.
    int deregisterZorbToolsNS();
    // Walks the providers for the tool's registration (provider URI, tool
    // namespace URI, its "Type") and the manager's server-settings namespace.
    // 0 whether or not they were found (outputs not found keep their values);
    // a failed GET gives its code.
    int getToviLinksForZorbToolsAndOSSettings(QString& providerLink, QString& toolNamespaceLink,
                                              QString& providerType, QString& serverSettingsLink);
    int getToviLinksForZorbToolsAndOSSettingsRedfish(QString& providerLink, QString& toolNamespaceLink,
                                                     QString& providerType, QString& serverSettingsLink);
    int getToviLinksForZorbToolsAndOSSettingsLegacy(QString& providerLink, QString& toolNamespaceLink,
                                                    QString& providerType, QString& serverSettingsLink);

    // ---- Controller facts (CToviAdapterFacts.cpp) ---------------------------
    // The controller generation and firmware version over the channel (no
    // call lock): 0, or 1 when unreadable (outputs unchanged). The integer
    // form (2.30 gives 2 and 30) is the one to compare; the number, for
    // display only.
    int getVantorFirmwareVersion(int& generation, int& major, int& minor);
    int getVantorFirmwareVersion(int& generation, float& version);
    // 0 for generation 5, or 4 with firmware 2.30 or later; 24 for an older
    // generation 4; the read's failure code otherwise.
    int vantorversionAndMVaultcheck();
    // Raises, as std::runtime_error, the message that best explains why the
    // controller does not answer: old firmware, no channel driver on the
    // host, an unreadable version before Vrel10, a higher security mode that
    // needs credentials, or a failed communication. Never returns.
    [[noreturn]] void vantorversionAndMVaultcheckMessaging();
    // The controller's security state ("Production", "High Security",
    // "FIPS", "CNSA") under the call lock: 0, or 1 for any other state
    // (`state` then empty) or a refused lock (`state` untouched).
    int getSecurityStatus(QString& state);
    // 0 when the host's SMBIOS reports its TPM enabled, else 1; no request.
    int tpmCheck();
    // True when a GET of the managers collection succeeds.
    bool isVantorAccessible();
    // The controller's "DateTime" text; empty (and logged) when it cannot be
    // read or is no text.
    QString getVantorTime();

    // ---- Virtual media and component download (CToviAdapterMedia.cpp) -------
    // The virtual-media resource offering the media type (compared without
    // regard to case), walked once per type and adapter: 0 with `path` set;
    // otherwise `path` untouched and the code of the last failed GET, or 1
    // when every request worked and no resource offers the type.
    int getVirtualMediaPath(QString& path, QString mediaType);
    int getVirtualMediaPathRedfish(QString& path, QString mediaType);
    // True when an image is inserted in the resource of the type.
    bool isMediaMounted(QString mediaType);
    // Ejects the image the program inserted, `imageUrl`, and nothing else:
    // the drive is read first. 0 when it was ejected, or when the drive
    // holds no image (nothing sent); 28 when the drive holds another image
    // (nothing sent, logged); 1 when no resource was found; else the code of
    // the read or of the PATCH.
    int disMountISO(QString mediaType, QString imageUrl);
    // Inserts the image URL (a "DVD" also set not to boot on the next reset)
    // into a drive that holds no other image: the drive is read first. 0; 28
    // when the drive holds another image (nothing sent, logged) or the
    // controller's connections are all taken; 29 when the lookup was
    // answered 400, 1 when it failed otherwise or the URL holds a blank or a
    // control character (nothing sent); else the code of the read or of the
    // PATCH.
    int mountISOViaVantor(QString imageUrl, QString mediaType);
    // Why the last insert or eject sent nothing although the controller
    // answered, as a line the console may show: the drive in use and the
    // image it holds (its login masked), or no manager offering the type (as
    // any lookup that finds none records it); empty otherwise.
    const QString& mediaRefusal() const { return m_mediaRefusal; }
    // Copies a component of the controller's repository to the local file:
    // the gateway's code (three attempts under the call lock). The flag has
    // no effect.
    int executeDownloadCommand(QString component, QString destination, bool unused = false);

private:
    // The start of every call path: refuses an empty URI and one that fails
    // ToviLinks::checkTarget, takes the call lock and makes the client;
    // false (logged) when the call must not go.
    bool beginCall(const QString& operation, const QString& uri);
    // Creates the Redfish client with the in-memory login when there is none.
    void createRedfishClient();
    // Deletes the client; the logout of a session it holds goes under the
    // call lock, and when the lock is refused the session is left to expire
    // (logged) rather than ended without it.
    void endRedfishClient();
    // A copy of the document with the operation word to the URI.
    int sendCopy(const QString& operation, const QSharedPointer<CHIntent>& document, const QString& uri);
    // A single-member PATCH of the namespace.
    int patchMember(const CHIntent& document, const QString& name, const QString& subName, const QString& member,
                    MemberType type);
    // A default document read into `document`; logs and answers 1 on failure.
    int loadDefaults(const QString& relativeFile, CHIntent& document);
    // Anything stands at the key file's path (a link is not followed).
    bool keyFileExists() const;
    // New keys stored with the login: the key file is staged, the record
    // written, then the key file put in place; on success the new holder is
    // the adapter's. Empty texts leave the record's user name and password.
    int storeWithNewKeys(const QString& userName, const QString& password);
    // The record written with the login encrypted by `holder`.
    int storeLogin(CCryptoInterfaceLinux& holder, const QString& passphrase, const QString& userName,
                   const QString& password);
    // The absolute path of a file of the URI and file table.
    QString installedFile(ToviUri file) const;
    // The provider document file read into `document`; false (logged) when
    // it cannot be read.
    bool loadProviderDocument(CHIntent& document);
    int postProvider(const CHIntent& provider);
    // Creates the four pages in order: 0, or the register sequence of the
    // page that failed (5 tool, 4 settings, 2 task settings).
    int createPages();
    // Removes the provider after a failed page and raises the outcome.
    [[noreturn]] void abandonRegistration(int registerSequence);
    // PUTs a compressed file of the table to each URI in order; the first
    // failure ends it with its code.
    int putCompressedFile(ToviUri file, std::initializer_list<ToviUri> uris);
    // Told of each provider of the listing with its first matching resource;
    // answers false to end the walk.
    using ProviderVisit = std::function<bool(const QString& provider, const ToviLinks::ProviderResource& resource)>;
    // Reads the providers listing in the Redfish or the legacy form, then
    // each provider it names, in order: 0, or the code of the first GET that
    // failed (the walk ends there).
    int walkProviders(bool legacy, const ProviderVisit& visit);
    // The links walk in the Redfish or the legacy form.
    int findProviderLinks(QString& providerLink, QString& toolNamespaceLink, QString& providerType,
                          QString& serverSettingsLink, bool legacy);
    // The walk of one manager for the media type; true when found.
    bool findMediaOfManager(const QString& managerLink, const QString& mediaType, int& lastResult);
    // The drive of the type for an insert or an eject: the lookup's code,
    // the path found and a failure logged.
    int lookUpDrive(const QString& mediaType, QString& path);
    // The drive's document read afresh: 0, or the GET's code (logged).
    int readDrive(const QString& path, HSharedPtr& drive);
    // A drive that holds an image other than `ownImage`: logged as an ERROR
    // and kept as the refusal; true. False for a drive that holds none or
    // that one.
    bool refuseDriveInUse(const QString& path, const QString& heldImage, const QString& ownImage,
                          const char* outcome);
    // A read whose document must pass its check (CToviAdapterNamespaces.cpp).
    template <class Document>
    int readChecked(Document& document, const QString& name, const char* failure);

    QString m_userName;                       // scrambled user name of the in-memory login; "" for none
    QString m_password;                       // scrambled password of the in-memory login; "" for none
    QString m_applicationDirectory;           // base of the relative file names
    // Virtual-media resource of each media type found so far, keyed by the
    // type in lower case; an entry is never forgotten.
    QHash<QString, QString> m_virtualMediaPaths;
    QString m_mediaRefusal;                   // see mediaRefusal()
    bool m_registered = false;                // this process registered the provider and its pages
    bool m_vrel10OrHigher;                    // selects the URI forms; handed to the client
    // Null until keys are loaded or made in this process; dropped with the
    // stored login. It decides whether a save makes new keys and whether a
    // read loads the stored login.
    std::unique_ptr<CCryptoInterfaceLinux> m_cryptoInterface;
    // The client; null until the first call or login. Non-null is the
    // "client ready" state: the call paths create it only while it is null.
    std::unique_ptr<CRedfishLib> m_redfishlib;
    // "<temp folder>/2_4_0_0//kavo_aes": the session key wrapped under the
    // master key, 64 hex characters without a line end; "" when the temp
    // folder has no canonical path (nothing is then stored).
    QString m_keyFilePath;
    QString m_lockFilePath;                   // "/tmp/vantorrest.lock"; empty when no folder is known
    QString m_lastRefusal;                    // see lastRefusal()
    int m_lockFd = -1;                        // the lock file's descriptor; -1 when not open
};
