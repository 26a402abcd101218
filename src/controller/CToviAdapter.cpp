// Construction, the call paths and the controller session of the REST
// adapter.
#include "CToviAdapter.h"

#include "CCryptoInterfaceLinux.h"
#include "CGlobal.h"
#include "CLogger.h"
#include "CRedfishLib.h"
#include "GlobalConstants.h"
#include "KavoVersion.h"
#include "RetCode.h"
#include "SecretBytes.h"
#include "ToviBody.h"
#include "ToviLinks.h"

QString CToviAdapter::vantormsgid;

namespace {

constexpr int kAttempts = 3;
constexpr int kRetryPauseMs = 2000;

// Results after which another attempt cannot help.
bool isFinal(int result)
{
    return result == RC_OK || result == RC_HTTP_204 || result == RC_HTTP_401 || result == RC_CHANNEL_DRIVER_MISSING
           || result == RC_ACCESS_DENIED;
}

// Nothing goes to the controller without a place to send it, nor to a link
// that the request-target rule refuses (a scheme, a host, a relative link,
// or what would break the request line). A BLOB command line and a
// repository component name reach no request line.
bool refuseUri(const QString& operation, const QString& uri)
{
    if (uri.isEmpty()) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("No URI given for %1: nothing is sent").arg(operation));
        return true;
    }
    if (operation.compare(REST_ZORBSKERRY, Qt::CaseInsensitive) == 0
        || operation.compare(REST_DOWNLOADCOMP, Qt::CaseInsensitive) == 0)
        return false;
    return !ToviLinks::checkTarget(uri);
}

} // namespace

CToviAdapter::CToviAdapter(QString applicationDirectory, bool, bool vrel10OrHigher)
    : m_applicationDirectory(applicationDirectory), m_vrel10OrHigher(vrel10OrHigher)
{
    // Without a canonical temp folder the path stays empty: nothing may be
    // stored at "/2_4_0_0" instead.
    const QString temp = CGlobal::g_engineTmpDir.canonicalPath();
    if (!temp.isEmpty())
        m_keyFilePath = temp + QLatin1Char('/') + KavoVersion::fullVersion().replace(QLatin1Char('.'), QLatin1Char('_'))
                        + AESKEY_FILE;
    initZorbRESTLock();
}

CToviAdapter::~CToviAdapter()
{
    endRedfishClient();
    uninitZorbRESTLock();
}

void CToviAdapter::endRedfishClient()
{
    // The client's end sends the DELETE of a session it holds: a controller
    // call like any other, so under the call lock. The stop command holds
    // the lock only while it signals the service, so the service's end
    // waits no longer than that.
    const bool holdsSession = m_redfishlib && !m_redfishlib->authToken.empty();
    const bool locked = holdsSession && lockZorbREST() == RC_OK;
    if (holdsSession && !locked) {
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral("Unable to lock vantorrest.lock: the Vantor session is left to expire"));
        m_redfishlib->authToken.clear();
        m_redfishlib->sessionUri.clear();
    }
    m_redfishlib.reset();
    if (locked)
        unlockZorbREST();
}

void CToviAdapter::createRedfishClient()
{
    if (m_redfishlib)
        return;
    QString userName, password;
    getVantorCredentials(userName, password);
    m_redfishlib.reset(new CRedfishLib(userName, password, m_vrel10OrHigher));
    kavo_security::wipe(password);
}

bool CToviAdapter::beginCall(const QString& operation, const QString& uri)
{
    if (refuseUri(operation, uri))
        return false;
    if (lockZorbREST() != RC_OK) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to lock vantorrest.lock"));
        return false;
    }
    createRedfishClient();
    return true;
}

int CToviAdapter::runRedfishLib(QString operation, QString uri, QByteArray& response, QString payload)
{
    if (!beginCall(operation, uri))
        return RC_FAILURE;
    int result = RC_FAILURE;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        result = m_redfishlib->executeRedfishCall(operation, uri, payload, response, 0);
        if (isFinal(result))
            break;
        // The pause follows the last failed attempt too.
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral("REST call failed, wait 2 seconds before retrying %1 time\n").arg(attempt));
        CGlobal::sleep(kRetryPauseMs);
    }
    unlockZorbREST();
    return result;
}

int CToviAdapter::performTovicalls(QString operation, QString uri, QByteArray& response, const CHIntent& payload)
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("Performing %1 onto %2").arg(operation, ToviLinks::loggable(uri)));
    const int result = runRedfishLib(operation, uri, response, payload.toJsonFromHIntent());
    if (result == RC_OK)
        return result;
    // A failed read of the manager's server settings never names the
    // controller's message.
    if (operation == REST_GET && uri.contains(OS_SETTINGS_NS, Qt::CaseInsensitive))
        return result;
    QString messageId;
    if (ToviBody::readErrorMessageId(response, messageId))
        vantormsgid = messageId;
    return result;
}

int CToviAdapter::performTovicallsForGZip(QString operation, QString uri, QByteArray&, char* data, int size)
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("Performing %1 onto %2").arg(operation, ToviLinks::loggable(uri)));
    if (!beginCall(operation, uri))
        return RC_FAILURE;
    const int result = m_redfishlib->executeUpdateGZip(uri, data, size, m_vrel10OrHigher);
    unlockZorbREST();
    return result;
}

int CToviAdapter::deleteSession()
{
    const QString session = m_redfishlib ? QString::fromStdString(m_redfishlib->sessionUri) : QString();
    if (session.isEmpty() || m_redfishlib->authToken.empty()) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("No Vantor session to delete"));
        return RC_FAILURE;
    }
    QByteArray response;
    const int result = performTovicalls(REST_DELETE, session, response, CHIntent());
    // The controller no longer knows the session: the client must not end
    // it again, and its next request logs in anew.
    if (result == RC_OK) {
        m_redfishlib->authToken.clear();
        m_redfishlib->sessionUri.clear();
    }
    return result;
}
