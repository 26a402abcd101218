#pragma once
// The object through which the controller REST adapter talks to the
// management controller: it takes the adapter's operation words ("rawget",
// "rawpost", "rawpatch", "rawput", "rawdelete", "downloadcomp",
// "zorbskerry") with a link and a content text, sends the Redfish request
// over the local controller channel, runs BLOB-store command strings,
// downloads repository components, and reduces every outcome to a RetCode
// value in which 0, not 33, means success.
//
// One thread uses the object at a time; it holds no lock of its own (the
// adapter's inter-process call lock serialises the REST calls).
#include "RedfishClient.h"

#include <QByteArray>
#include <QString>

namespace VESK { class Channel; }

class CRedfishLib : public redfish::Client
{
public:
    // Stores the login, adds the provider header and logs in; a failed login
    // is logged and leaves a working object.
    CRedfishLib(QString userName, QString password, bool vrel10OrHigher);
    // Ends the controller session.
    ~CRedfishLib();

    // One REST operation, component download or BLOB command; output gets
    // the answer body (REST words) or the namespace listing (BLOB list).
    // retry is 0 from the adapter and 1 for the object's own repetition.
    int executeRedfishCall(QString operation, QString link, QString content, QByteArray& output, int retry);
    // PUT of a gzip-compressed JSON document; no re-login, no repetition.
    int executeUpdateGZip(QString link, char* data, int size, bool vrel10OrHigher);
    // Stores the name of the controller's security state in state: false
    // with a name, true when the state is unknown (state then empty).
    bool getVantorSecurityState(QString& state);
    // Replaces the login used by the next login when both texts are given.
    void setVantorCredentials(QString userName, QString password);
    // 0 when the host's TPM is enabled, 1 otherwise.
    int getTPMState();
    // The controller generation and firmware version, major and minor as
    // integers (2.30 gives 2 and 30) so that versions compare exactly; 0, or
    // 1 when they cannot be read (outputs unchanged).
    int getVantorFirmwareVersion(int& generation, int& major, int& minor);
    // The same with the version as a number (2.30 gives 2.3), for display.
    int getVantorFirmwareVersion(int& generation, float& version);

private:
    int login();
    int executeGet(QString link);
    int executeUpdate(QString method, QString link, QString content);
    int executeDelete(QString link);
    int finishRequest(int code, const char* errorFormat);
    // The last answer's status reason as a log line may show it.
    QString statusReason() const;
    // The cause of a failed transaction or BLOB read, when the cause was the
    // BLOB store's refusal of an answer beyond its 32 MiB read (EFBIG as
    // the channel's last error), named in the log; else nothing.
    static void logReadRefusal(int channelError);
    // The last error of the client's own channel; 0 without one.
    int channelError() const;
    int validateOutput(QString operation, int httpStatus, QByteArray body);
    int convertLibzorbsrvRedfishCodeToRetCode(int code);
    int executeDownloadComp(QString component, QString destination);
    int executeBlobOperation(QString command, QByteArray& output);
    int executeListingBlobNamespace(VESK::Channel& channel, QString command, QByteArray& output);
    int executeDeleteBlobNamespace(VESK::Channel& channel, QString command);
    int executeReadingFromBlob(VESK::Channel& channel, QString command);
    int executeWritingToBlob(VESK::Channel& channel, QString command);
    bool getParameters(QString command, QString& blobNamespace, QString& key, QString& file);

    redfish::Response m_lastResponse;     // filled by every REST request of the object
    zorbsrv::HttpHeaders m_extraHeaders;  // the provider header; with every POST, PATCH, PUT, DELETE
    QString m_userName;                   // channel login; both empty: no session
    QString m_password;                   // never logged
    bool m_vrel10OrHigher;                // the controller is of generation Vrel10 or later
};
