/*
 * Runs Redfish requests, repository downloads and BLOB operations against the management
 * controller over the local channel and turns every outcome into one of the program's RC_ codes.
 * executeRedfishCall() is the main path: it picks the worker by operation word, the worker calls
 * Transaction(), finishRequest() logs and maps a transport error, and validateOutput() maps the
 * HTTP status. The workers share m_lastResponse and lastError, which describe the latest exchange
 * only, so they must be read before the next request. A lost channel, a 401 or a denied access
 * leads to a new login and one repeat. The remaining methods ask the controller for its security
 * state and firmware version, and the system for its TPM state.
 */
#include "CRedfishLib.h"

#include "BlobStore.h"
#include "CLogger.h"
#include "GlobalConstants.h"
#include "LocalTransport.h"
#include "LoggableText.h"
#include "RequestLogMask.h"
#include "RetCode.h"
#include "SMBIOS.h"
#include "Vantor.h"
#include "Vesk.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>

namespace {

const char* const kProviderHeader = "X-DQLN-TOVI-PROVIDER-ID";

const char* providerOf(bool vrel10OrHigher)
{
    return vrel10OrHigher ? "KAVO-PROVIDER" : "ZORBKAVO-PROVIDER";
}

bool sameWord(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A failed change's body, as far as it may be logged.
void logContent(const QString& content)
{
    // Only the masked form reaches the log. When no masked form can be made, the body is withheld
    // altogether, since it might hold a password.
    if (const std::optional<QString> masked = maskSecretsInBody(content))
        KAVO_LOG(CLogger::INFO, QStringLiteral("Content provided for the Transaction is : %1").arg(*masked));
    else
        KAVO_LOG(CLogger::INFO, QStringLiteral("Content provided for the Transaction is not JSON and is not logged"));
}

} // namespace

// A failed login is logged but does not stop construction, so callers learn of it from the result
// of their first request. The provider header is sent with updates and deletions; GET requests go
// without it.
CRedfishLib::CRedfishLib(QString userName, QString password, bool vrel10OrHigher)
    : m_userName(userName), m_password(password), m_vrel10OrHigher(vrel10OrHigher)
{
    m_extraHeaders.append(kProviderHeader, providerOf(vrel10OrHigher));
    const int code = login();
    if (code != redfish::RF_OK)
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to login to Vantor: %1 (%2)")
                                     .arg(code)
                                     .arg(QString::fromLatin1(redfish::GetErrorMessage(code))));
}

CRedfishLib::~CRedfishLib()
{
    Logout();
}

int CRedfishLib::login()
{
    int code;
    // With neither name nor password, only the local transport is selected and no login is made.
    // If just one of them is set, Login() is still tried.
    if (m_userName.isEmpty() && m_password.isEmpty()) {
        code = SetServerName("local:");
    } else {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Passing available Vantor credentials to login"));
        SetServerName("local:");
        // These byte arrays must outlive the Login() call, because constData() points into them.
        const QByteArray user = m_userName.toUtf8();
        const QByteArray password = m_password.toUtf8();
        code = Login(user.constData(), password.constData());
    }
    // Set at each login and not just once in the constructor, so that it also holds after the
    // Reset() that precedes a repeated login.
    if (!m_vrel10OrHigher)
        omitODataVersion = true;
    KAVO_LOG(CLogger::INFO, QStringLiteral("In CRedfishLib(), retCode of login is %1").arg(code));
    return code;
}

// The retry argument is 0 on the first call and 1 on the repeat. An example: a 401 gives
// RC_HTTP_401, then Reset() and login(), then a second call with retry = 1; if that also ends in
// 401, the session is renewed once more for later calls, but the result is returned without a
// third attempt.
int CRedfishLib::executeRedfishCall(QString operation, QString link, QString content, QByteArray& output,
                                    int retry)
{
    // The link is masked first because a URI can carry login data.
    KAVO_LOG(CLogger::INFO, QStringLiteral("In executeRedfishCall(), the operation is %1 the link is %2")
                                .arg(operation, LoggableText::of(maskUriLogin(link))));
    int result;
    // Cleared for downloads and BLOB operations: their results are final codes and m_lastResponse
    // does not belong to them, so the HTTP evaluation below must not run.
    bool restWord = true;
    if (sameWord(operation, RESTGET)) {
        result = executeGet(link);
    } else if (sameWord(operation, RESTPOST)) {
        result = executeUpdate(QStringLiteral("POST"), link, content);
    } else if (sameWord(operation, RESTPATCH)) {
        result = executeUpdate(QStringLiteral("PATCH"), link, content);
    } else if (sameWord(operation, RESTPUT)) {
        result = executeUpdate(QStringLiteral("PUT"), link, content);
    } else if (sameWord(operation, RESTDOWNLOADCOMP)) {
        result = executeDownloadComp(link, content);
        restWord = false;
    } else if (sameWord(operation, RESTDELETE)) {
        result = executeDelete(link);
    } else if (sameWord(operation, RESTSKERRY)) {
        result = executeBlobOperation(link, output);
        restWord = false;
    } else {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("The provided operation does not correspond to any of the existing calls"));
        // An unknown word returns at once, without the new login that other failures may cause.
        return RC_FAILURE;
    }

    // These two results are kept as they are because the retry decision below depends on them;
    // validateOutput() would replace them with a code for an HTTP status.
    if (restWord && result != RC_CHANNEL_DRIVER_MISSING && result != RC_ACCESS_DENIED) {
        // The answer counts only when the exchange itself worked.
        int status = 0;
        output.clear();
        // For any other lastError the status stays 0 and the output empty, which validateOutput()
        // reports as RC_HTTP_OTHER instead of judging a stale response.
        if (lastError == redfish::RF_OK || lastError == redfish::RF_HTTP_ERROR_STATUS) {
            const std::string& body = m_lastResponse.body;
            output = QByteArray(body.c_str());   // up to the first NUL byte
            status = m_lastResponse.status;
        }
        result = validateOutput(operation, status, output);
    }

    // Without a complete name and password a new login could not change a denial, so it is
    // returned directly. A missing driver or a 401 is still retried without credentials.
    const bool haveCredentials = !m_userName.isEmpty() && !m_password.isEmpty();
    if (result == RC_ACCESS_DENIED && !haveCredentials)
        return result;
    if (result != RC_CHANNEL_DRIVER_MISSING && result != RC_HTTP_401 && result != RC_ACCESS_DENIED)
        return result;

    Reset();
    if (login() != redfish::RF_OK) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to login to Vantor"));
        // When the new login fails, the caller gets the request's own result, not the login's
        // code.
        return result;
    }
    if (retry > 0)
        return result;
    // Bytes from the first attempt must not mix with those of the second.
    output.clear();
    return executeRedfishCall(operation, link, content, output, 1);
}

QString CRedfishLib::statusReason() const
{
    return LoggableText::of(QString::fromStdString(m_lastResponse.statusText));
}

// Speaks up only for EFBIG; other channel errors pass silently here, as the callers have already
// logged the general error.
void CRedfishLib::logReadRefusal(int channelError)
{
    if (channelError == EFBIG)
        KAVO_LOG(CLogger::ERROR, QStringLiteral("The controller's BLOB is larger than the %1 bytes (32 MiB) a read "
                                                "takes: it is refused unread")
                                     .arg(BLOB_MAX_READ_TOTAL));
}

// Only the local transport records a channel error. The cast yields null for another transport or
// for none, and 0 then means there is nothing to report.
int CRedfishLib::channelError() const
{
    const auto* local = dynamic_cast<const redfish::LocalTransport*>(transport);
    return local ? local->ChannelError() : 0;
}

// errorFormat needs both placeholders: %1 takes the code and %2 its name. For REST words the value
// returned here is mostly provisional, since executeRedfishCall() replaces it by the HTTP result
// unless it is a missing driver or a denied access.
int CRedfishLib::finishRequest(int code, const char* errorFormat)
{
    if (code == redfish::RF_OK)
        return RC_OK;
    KAVO_LOG(CLogger::ERROR, QString::fromLatin1(errorFormat)
                                 .arg(code)
                                 .arg(QString::fromLatin1(redfish::GetErrorMessage(code))));
    // A BLOB refused for its size surfaces as a plain connection failure, so the channel's errno
    // is looked up to give the log the real reason.
    if (code == redfish::RF_CANT_CONNECT)
        logReadRefusal(channelError());
    const int result = convertLibzorbsrvRedfishCodeToRetCode(code);
    if (lastError == redfish::RF_HTTP_ERROR_STATUS) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("HTTP status: %1").arg(m_lastResponse.status));
        KAVO_LOG(CLogger::INFO, QStringLiteral("HTTP status output is: %1").arg(statusReason()));
    }
    return result;
}

int CRedfishLib::executeGet(QString link)
{
    const QByteArray uri = link.toUtf8();
    const int code = Transaction("GET", uri.constData(), nullptr, nullptr, 0, &m_lastResponse);
    return finishRequest(code, "Error value from Transaction is : %1 and error name is %2");
}

// The length passed on is that of the UTF-8 bytes, not of the QString: a body holding just "é" is
// one character but two bytes. The content is logged only when the request fails.
int CRedfishLib::executeUpdate(QString method, QString link, QString content)
{
    const QByteArray verb = method.toUtf8();
    const QByteArray uri = link.toUtf8();
    const QByteArray body = content.toUtf8();
    const int code = Transaction(verb.constData(), uri.constData(), &m_extraHeaders, body.constData(),
                                 static_cast<unsigned long>(body.size()), &m_lastResponse);
    if (code != redfish::RF_OK)
        logContent(content);
    return finishRequest(code, "Error value from Transaction is : %1 and error name is is %2");
}

int CRedfishLib::executeDelete(QString link)
{
    const QByteArray uri = link.toUtf8();
    const int code = Transaction("DELETE", uri.constData(), &m_extraHeaders, nullptr, 0, &m_lastResponse);
    return finishRequest(code, "Error value from Transaction is : %1 and error name is is %2");
}

// The data must already be gzip-compressed; this method merely labels it. The provider header
// follows the argument, not the object's own setting. As the call does not go through
// executeRedfishCall(), there is no new login or repeat here, and a 401 goes straight back to the
// caller.
int CRedfishLib::executeUpdateGZip(QString link, char* data, int size, bool vrel10OrHigher)
{
    zorbsrv::HttpHeaders headers;
    headers.append(kProviderHeader, providerOf(vrel10OrHigher));
    headers.append("Content-Encoding", "gzip");
    headers.append("Content-Type", "application/json");
    const QByteArray uri = link.toUtf8();
    // Compressed data may contain NUL bytes, so its length comes from size; a negative size is
    // sent as 0.
    const int code = Transaction("PUT", uri.constData(), &headers, data,
                                 size > 0 ? static_cast<unsigned long>(size) : 0, &m_lastResponse);
    if (code == redfish::RF_OK)
        return validateOutput(RESTPUT, m_lastResponse.status, QByteArray(m_lastResponse.body.c_str()));
    KAVO_LOG(CLogger::ERROR, QStringLiteral("Error value from Transaction is : %1 and error name is is %2")
                                 .arg(code)
                                 .arg(QString::fromLatin1(redfish::GetErrorMessage(code))));
    if (code == redfish::RF_CANT_CONNECT)
        logReadRefusal(channelError());
    KAVO_LOG(CLogger::ERROR, QStringLiteral("HTTP status: %1").arg(m_lastResponse.status));
    KAVO_LOG(CLogger::INFO, QStringLiteral("HTTP status output is: %1").arg(statusReason()));
    // An error status the controller answered maps as for every other REST
    // request (a refused registry upload is 17 for a 500, not a bare 1).
    if (code == redfish::RF_HTTP_ERROR_STATUS)
        return validateOutput(RESTPUT, m_lastResponse.status, QByteArray(m_lastResponse.body.c_str()));
    return convertLibzorbsrvRedfishCodeToRetCode(code);
}

// Downloads and BLOB operations have no HTTP status of their own and pass as RC_OK.
int CRedfishLib::validateOutput(QString operation, int httpStatus, QByteArray body)
{
    KAVO_LOG(CLogger::INFO,
             QStringLiteral("In validateOutput(),operation=%1 httpreturncode = %2").arg(operation).arg(httpStatus));
    int result;
    if (sameWord(operation, RESTSKERRY) || sameWord(operation, RESTDOWNLOADCOMP)) {
        result = RC_OK;
    } else {
        switch (httpStatus) {
        // A GET answered with 200 must also bring a body with an opening brace; an empty one or
        // plain text gives RC_NO_JSON_BODY. Other operations need no body.
        case 200: result = operation == RESTGET && !body.contains('{') ? RC_NO_JSON_BODY : RC_OK; break;
        case 201: result = RC_OK; break;
        case 412: result = RC_HTTP_412; break;
        case 500: result = RC_HTTP_500; break;
        // Success without content has its own code, so a caller that tests for RC_OK alone will
        // not recognise a 204.
        case 204: result = RC_HTTP_204; break;
        case 400: result = RC_HTTP_400; break;
        case 401: result = RC_HTTP_401; break;
        case 404: result = RC_HTTP_404; break;
        case 415: result = RC_HTTP_415; break;
        // Takes every status not listed, such as 202 or 403, and the 0 that stands for an exchange
        // that did not work.
        default: result = RC_HTTP_OTHER; break;
        }
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("Return value from validateOutput() is %1").arg(result));
    return result;
}

int CRedfishLib::convertLibzorbsrvRedfishCodeToRetCode(int code)
{
    // Indexed by code + 8 for the codes -8 to 0.
    static const int table[9] = {
        RC_ACCESS_DENIED, RC_FAILURE, RC_FAILURE, RC_CHANNEL_DRIVER_MISSING, RC_FAILURE,
        RC_FAILURE,       RC_FAILURE, RC_FAILURE, RC_OK,
    };
    // Keeps the index within 0 to 8. For example, -8 reads entry 0, RC_ACCESS_DENIED, and -5 reads
    // entry 3, RC_CHANNEL_DRIVER_MISSING: the two results that executeRedfishCall() answers with a
    // new login.
    if (code < -8 || code > 0)
        return RC_FAILURE;
    return table[code + 8];
}

// Receives the general call's arguments in another role: the link is the file's name in the
// repository and the content is the local path to write to.
int CRedfishLib::executeDownloadComp(QString component, QString destination)
{
    const QString shown = LoggableText::of(component);
    // Both texts go into a single arg() call, so a "%2" inside the component name is not mistaken
    // for a placeholder.
    KAVO_LOG(CLogger::INFO, QStringLiteral("Component to be downloaded is %1 and destLocation is %2")
                                .arg(shown, destination));
    const QByteArray name = component.toUtf8();
    const QByteArray path = destination.toUtf8();
    if (Vantor::GetFileFromRepo(nullptr, name.constData(), path.constData()) == 0)
        return RC_OK;
    KAVO_LOG(CLogger::ERROR, QStringLiteral("Error while downloading component %1 from repository").arg(shown));
    return RC_FAILURE;
}

// The return value is true on failure: a recognised state leaves text in the string, and only the
// default branch leaves it empty.
bool CRedfishLib::getVantorSecurityState(QString& state)
{
    switch (Vantor::GetSecurityState(nullptr)) {
    case VESK_SECSTATE_PRODUCTION:
        state = QStringLiteral("Production");
        KAVO_LOG(CLogger::INFO, QStringLiteral("Vantor is in Production mode"));
        break;
    case VESK_SECSTATE_HIGH_SECURITY:
        state = QStringLiteral("High Security");
        KAVO_LOG(CLogger::INFO, QStringLiteral("Vantor is in High Security mode"));
        break;
    case VESK_SECSTATE_FIPS:
        state = QStringLiteral("FIPS");
        KAVO_LOG(CLogger::INFO, QStringLiteral("Vantor is in FIPS mode"));
        break;
    case VESK_SECSTATE_CNSA:
        state = QStringLiteral("CNSA");
        KAVO_LOG(CLogger::INFO, QStringLiteral("Vantor is in CNSA mode"));
        break;
    default:
        // An unknown state (or a failed query) is a failure; the caller's
        // earlier text must not pass for the answer.
        state.clear();
        KAVO_LOG(CLogger::INFO, QStringLiteral("Security State in Vantor is unknown"));
        break;
    }
    return state.isEmpty();
}

// Ignores the call unless both values are given, so a working pair is never half replaced. No
// login happens here; the new pair is used the next time executeRedfishCall() has to log in again.
void CRedfishLib::setVantorCredentials(QString userName, QString password)
{
    if (userName.isEmpty() || password.isEmpty())
        return;
    m_userName = userName;
    m_password = password;
}

// Zero means enabled and 1 not enabled, in the style of a return code and not of a boolean.
int CRedfishLib::getTPMState()
{
    return zorbsrv::System::IsTPMEnabled() ? 0 : 1;
}

// All three outputs keep their earlier values on failure. The pattern's first group is the
// generation and its second the dotted version.
int CRedfishLib::getVantorFirmwareVersion(int& generation, int& major, int& minor)
{
    const ustl::string text = Vantor::GetFirmwareVersionString(nullptr);
    if (text.empty())
        return RC_FAILURE;
    static const QRegularExpression pattern(REGEX_REDFISH_VANTOR_VERSION);
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(text.c_str()));
    if (!match.hasMatch()) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Unable to get firmwareversion"));
        return RC_FAILURE;
    }
    const QStringList parts = match.captured(2).split(QLatin1Char('.'));
    generation = match.captured(1).toInt();
    // value() gives an empty string for a missing part, which toInt() reads as 0: "2.78" yields 2
    // and 78, "2" yields 2 and 0.
    major = parts.value(0).toInt();
    minor = parts.value(1).toInt();
    return RC_OK;
}

int CRedfishLib::getVantorFirmwareVersion(int& generation, float& version)
{
    int gen = 0, major = 0, minor = 0;
    const int result = getVantorFirmwareVersion(gen, major, minor);
    if (result == RC_OK) {
        generation = gen;
        // The minor number counts as hundredths: 2 and 78 become 2.78, and 2 and 7 become 2.07,
        // not 2.7. Comparisons between versions rely on that, and being a float the value should
        // not be tested for exact equality.
        version = static_cast<float>(major) + static_cast<float>(minor) / 100.0f;
    }
    return result;
}
