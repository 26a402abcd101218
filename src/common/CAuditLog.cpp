/*
 * Turns a text and a result code into records for the controller and, for events, a line for the
 * host's system log. A write gets a fresh identifier, its text is cut into pieces that fit a
 * record, and each piece is framed, matched to a code type, described to the controller and sent.
 * Set-up must have succeeded first: it opens the system log, builds the code type records,
 * allocates the class and registers the feeder whose handle the later calls share. A code type
 * that fails to register clears the ready flag, which is what makes a later call set up again.
 * Results travel back up as 0 for success in the lowest calls and as true above them.
 */
#include "CAuditLog.h"

#include "BlackboxFeeder.h"
#include "CGlobal.h"
#include "CLogger.h"

#include <syslog.h>

#include <cstring>
#include <mutex>

namespace {

constexpr unsigned kFeederFlags = 0x2000000;  // bit 25
// A record holds at most 976 bytes; the piece of text gets what the
// identifier and the framing bytes leave (935 bytes with a 36-byte identifier).
constexpr int kPieceBytesAndIdentifier = 971;
// Byte 95, the last of the 96, is never written and stays zero, so even a text of the full 87
// bytes is terminated.
constexpr int kDescriptionBytes = 87;         // bytes 8 to 94 of a descriptor
// The one result of DescribeBlackboxField that leads to a new registration instead of a plain
// failure.
constexpr int kInvalidHandle = 5;

// The order is part of the format: an entry's index goes into its descriptor, and logToBlackbox
// must append the parts of a record in the same order. The 2-byte number is the zero byte and the
// piece flag.
const CAuditLog::ZorbmirelField kInstallationFields[] = {
    {2, 2, "Installation Flags"},
    {1, 0, "Installation GUID"},
    {1, 0, "Installation Data"},
};
const CAuditLog::ZorbmirelField kEventFields[] = {
    {1, 0, "Installation GUID"},
    {1, 0, "Event Data"},
};

// Selects the two-field layout. It has to agree with the `event` argument of logToBlackbox, which
// leaves out the two leading bytes for exactly these types.
bool isEventCodeType(int codeType)
{
    return codeType == CAuditLog::Information || codeType == CAuditLog::Warning
           || codeType == CAuditLog::Critical;
}

// Bytes up to the first zero byte: the records carry C texts.
QByteArray cText(const QByteArray& bytes)
{
    // A zero byte inside a text would end its field early and shift what follows, so the text
    // stops there and the caller appends the only terminator.
    const int end = bytes.indexOf('\0');
    return end < 0 ? bytes : bytes.left(end);
}

void putText(QByteArray& descriptor, const char* text)
{
    const size_t length = qMin(std::strlen(text), size_t(kDescriptionBytes));
    // The whole area is cleared because field descriptors start as copies of the code descriptor:
    // "Event Data" written over "KAVO Information Logs" would otherwise keep the tail of the
    // longer text.
    std::memset(descriptor.data() + 8, 0, kDescriptionBytes);
    std::memcpy(descriptor.data() + 8, text, length);
}

} // namespace

const char* const CAuditLog::BB_CLASS_ZORBKAVO = "KAVO";

namespace {
// Covers creating and deleting the instance, not the writes made through the returned pointer.
std::mutex processWriterMutex;
CAuditLog* processWriterInstance = nullptr;  // guarded by processWriterMutex
} // namespace

// The pointer stays owned here and is valid until releaseProcessWriter; a call after that builds
// and sets up a new writer.
CAuditLog* CAuditLog::processWriter()
{
    std::lock_guard<std::mutex> lock(processWriterMutex);
    if (!processWriterInstance)
        processWriterInstance = new CAuditLog();
    return processWriterInstance;
}

// Without an instance this does nothing, so a second call is harmless.
void CAuditLog::releaseProcessWriter()
{
    std::lock_guard<std::mutex> lock(processWriterMutex);
    delete processWriterInstance;
    processWriterInstance = nullptr;
}

// A failed set-up does not fail the construction; the object exists with isReady() false and tries
// again on a later write.
CAuditLog::CAuditLog()
{
    checkPreReqs();
}

CAuditLog::~CAuditLog()
{
    cleanup();
}

// ---- Set-up -------------------------------------------------------------

void CAuditLog::checkPreReqs()
{
    // syslog keeps the pointer to the identity instead of copying it, so it must outlive the
    // connection; a literal does. LOG_NDELAY connects at once, LOG_PID adds the process id, and
    // LOG_CONS falls back to the console.
    openlog("auditLog", LOG_PID | LOG_CONS | LOG_NDELAY, LOG_LOCAL1);
    // New records start with registered false, so after each set-up a type has to be described
    // successfully before anything of that type is sent. The old records are freed here, which
    // ends any pointer obtained from recordFor.
    m_installationRecord = generateBbInitData(ComponentInstallation);
    m_onDemandRecord = generateBbInitData(OnDemandLog);
    m_serviceRecord = generateBbInitData(ServiceLog);
    m_installerRecord = generateBbInitData(InstallerLog);
    m_criticalRecord = generateBbInitData(Critical);
    m_warningRecord = generateBbInitData(Warning);
    m_informationRecord = generateBbInitData(Information);
    m_ready = blackboxInit();
}

std::unique_ptr<CAuditLog::BbInitData> CAuditLog::generateBbInitData(int codeType) const
{
    switch (codeType) {
    case ComponentInstallation:
        return std::make_unique<BbInitData>(BbInitData{5, "KAVO Component Installation Logs", codeType, false});
    case Information:
        return std::make_unique<BbInitData>(BbInitData{3, "KAVO Information Logs", codeType, false});
    case Warning:
        return std::make_unique<BbInitData>(BbInitData{2, "KAVO Warning Event", codeType, false});
    case Critical:
        return std::make_unique<BbInitData>(BbInitData{1, "KAVO Critical Event", codeType, false});
    case OnDemandLog:
        return std::make_unique<BbInitData>(BbInitData{5, "KAVO OnDemand Logs", codeType, false});
    case ServiceLog:
        return std::make_unique<BbInitData>(BbInitData{5, "KAVO Service Logs", codeType, false});
    case InstallerLog:
        return std::make_unique<BbInitData>(BbInitData{5, "KAVO Installer Logs", codeType, false});
    default:
        return nullptr;
    }
}

// The pointer is borrowed and lasts until the next checkPreReqs. An unknown type gives null, which
// logToBlackbox treats as a failed send.
CAuditLog::BbInitData* CAuditLog::recordFor(int codeType) const
{
    switch (codeType) {
    case ComponentInstallation: return m_installationRecord.get();
    case Information: return m_informationRecord.get();
    case Warning: return m_warningRecord.get();
    case Critical: return m_criticalRecord.get();
    case OnDemandLog: return m_onDemandRecord.get();
    case ServiceLog: return m_serviceRecord.get();
    case InstallerLog: return m_installerRecord.get();
    default: return nullptr;
    }
}

bool CAuditLog::blackboxInit()
{
    // The order matters and the first failure stops the chain: the feeder is registered with the
    // class number that allocateClass has just stored.
    return initializeBlackboxLib() && allocateClass() && registerWithFeeder();
}

bool CAuditLog::initializeBlackboxLib()
{
    // Here a nonzero result means success, the reverse of the register, describe and log calls
    // below.
    if (InitializeBlackboxLibrary() != 0)
        return true;
    KAVO_LOG(CLogger::INFO, QStringLiteral("InitBlackboxLibrary failed"));
    KAVO_LOG(CLogger::ERROR, QStringLiteral("Initialize blackbox lib failed"));
    return false;
}

bool CAuditLog::allocateClass()
{
    m_classNumber = AllocateBlackboxClass(BB_CLASS_ZORBKAVO);
    if (m_classNumber != -1)
        return true;
    KAVO_LOG(CLogger::INFO, QStringLiteral("AllocateBlackboxClass failed"));
    KAVO_LOG(CLogger::ERROR, QStringLiteral("ZORBKAVO Allocation class Failed"));
    return false;
}

bool CAuditLog::registerWithFeeder()
{
    const int result = RegisterBlackboxFeeder(BB_CLASS_ZORBKAVO, m_classNumber, kFeederFlags,
                                              RecordSize, &m_feederHandle);
    if (result == 0)
        return true;
    KAVO_LOG(CLogger::INFO, QStringLiteral("RegisterBlackboxFeeder failed %1").arg(result));
    KAVO_LOG(CLogger::INFO, QStringLiteral("Feeder Registration failed %1").arg(result));
    return false;
}

// ---- Describing a code type ---------------------------------------------

QByteArray CAuditLog::codeDescriptor(const BbInitData& record) const
{
    // Bytes 3 and 5 stay zero for the code itself; uploadFieldDescriptors fills them with the
    // index and size of a field.
    QByteArray descriptor(DescriptorSize, '\0');
    descriptor[0] = char(0x84);
    // Only the low 8 bits of the class number fit here.
    descriptor[1] = char(m_classNumber & 0xff);
    descriptor[2] = char(record.codeType);
    descriptor[4] = char(record.severityLevel & 0x0f);
    descriptor[6] = 1;
    putText(descriptor, record.description);
    return descriptor;
}

void CAuditLog::registerCodeType(BbInitData& record)
{
    const QByteArray descriptor = codeDescriptor(record);
    // The code is described first, then its fields, and only then is it selected for sending; a
    // failing step skips the rest.
    const bool ok = describeCode(descriptor) && describeFieldDescriptor(descriptor, record)
                    && setZorbkavoCode(record);
    if (ok) {
        record.registered = true;
        return;
    }
    // Clearing the flag makes the next write run the set-up. `registered` is left as it was, so a
    // type that was described earlier is still sent by logToBlackbox although this attempt failed.
    m_ready = false;
    if (!record.registered)
        KAVO_LOG(CLogger::WARN, QStringLiteral("Describe code failed."));
}

bool CAuditLog::describeCode(const QByteArray& descriptor)
{
    const int result = DescribeBlackboxCode(m_feederHandle, DescriptorSize, descriptor.constData());
    if (result == 0)
        return true;
    KAVO_LOG(CLogger::INFO, QStringLiteral("DescribeBlackboxCode failed %1").arg(result));
    return false;
}

bool CAuditLog::describeFieldDescriptor(const QByteArray& descriptor, const BbInitData& record)
{
    if (isEventCodeType(record.codeType))
        return uploadFieldDescriptors(descriptor, kEventFields, int(std::size(kEventFields)));
    return uploadFieldDescriptors(descriptor, kInstallationFields,
                                  int(std::size(kInstallationFields)));
}

bool CAuditLog::uploadFieldDescriptors(const QByteArray& codeDescriptor,
                                       const ZorbmirelField* fields, int count)
{
    for (int i = 0; i < count; ++i) {
        QByteArray field = codeDescriptor;
        // With the code descriptor's 0x84 this gives 0x8c, which sets a field descriptor apart
        // from a code descriptor.
        field[0] = char(quint8(codeDescriptor[0]) | 0x0c);
        field[3] = char(i);
        // The low half keeps the severity and the high half takes the field type: severity 5 with
        // a number field gives 0x25, severity 1 with a text field gives 0x11.
        field[4] = char((quint8(codeDescriptor[4]) & 0x0f) | (fields[i].fieldType << 4));
        field[5] = char(fields[i].size);
        putText(field, fields[i].name);
        if (!uploadSingleFieldDescriptor(field))
            return false;
    }
    return true;
}

bool CAuditLog::uploadSingleFieldDescriptor(const QByteArray& field)
{
    int result = DescribeBlackboxField(m_feederHandle, DescriptorSize, field.constData());
    if (result == kInvalidHandle) {
        // The controller forgot the feeder (it restarted): register anew and
        // describe the field once more.
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral("UploadFieldDescriptor: Invalid handle; calling InitFeeders"));
        // The old handle is dropped first, so that a failed class allocation does not leave it
        // behind for cleanup to unregister.
        m_feederHandle = 0;
        if (!allocateClass()) {
            KAVO_LOG(CLogger::INFO,
                     QStringLiteral("UploadFieldDescriptor: DescribeBlackboxField failed %1").arg(result));
            return false;
        }
        // This calls the two steps directly and not checkPreReqs, which would replace the code
        // type records while registerCodeType still holds a reference to one of them.
        if (!registerWithFeeder())
            return false;
        // There is one repeat only; a second invalid handle counts as an ordinary failure.
        result = DescribeBlackboxField(m_feederHandle, DescriptorSize, field.constData());
    }
    if (result == 0)
        return true;
    KAVO_LOG(CLogger::INFO,
             QStringLiteral("UploadFieldDescriptor: DescribeBlackboxField failed %1").arg(result));
    return false;
}

bool CAuditLog::setZorbkavoCode(const BbInitData& record)
{
    // LogBlackboxData takes no code type, so the type selected here is the one that the next
    // record is sent under.
    const int result = SetBlackboxFeederCode(m_feederHandle, record.codeType);
    if (result == 0)
        return true;
    KAVO_LOG(CLogger::INFO, QStringLiteral("SetBlackboxFeederCode failed %1").arg(result));
    return false;
}

// ---- Writing ------------------------------------------------------------

bool CAuditLog::writeLogger(const QString& text, int code)
{
    if (!m_ready) {
        // Even when this set-up succeeds, the text of this call is not sent; the caller has to
        // offer it again.
        checkPreReqs();
        return false;
    }
    // One identifier serves all pieces of the text, so that they can be put together again.
    m_identifier = CGlobal::generateUUID();
    return writeToBlackbox(code, text, m_identifier, false, QString(), false);
}

bool CAuditLog::write(const QString& text, int resultCode, const QString& componentName,
                      bool componentResult, LogMode mode, LogTo target)
{
    // A destination is used only when both the caller's mode and m_destinations have its bit.
    if ((mode & SystemLog) && (m_destinations & SystemLog))
        writeToSystemLog(text, resultCode, componentName, componentResult, target);
    if ((mode & ActiveHealthLog) && (m_destinations & ActiveHealthLog)) {
        // A send that fails while the writer stays ready is not repeated. The retry below starts
        // the whole write over with a new identifier.
        if (m_ready && writeInstallLog(text, resultCode, componentName, componentResult))
            return true;
        // Not ready from the start, or a code type failed to register during
        // the write: one more set-up and write.
        if (!m_ready && retryWriteToBlackbox(text, resultCode, componentName, componentResult))
            return true;
    }
    KAVO_LOG(CLogger::WARN, QStringLiteral("Log to Blackbox failed"));
    return false;
}

bool CAuditLog::writeInstallLog(const QString& text, int code, const QString& componentName,
                                bool componentResult)
{
    m_identifier = CGlobal::generateUUID();
    // Without a component result the text itself is the event. With one, the event carries the
    // component's name and status, and the text follows as an installation record under the same
    // identifier. Code 1, for example, sends a Warning event ending in "Reboot Required" and then
    // the text as ComponentInstallation.
    if (!componentResult)
        return writeToBlackbox(code, text, m_identifier, false, QString(), true);
    if (!writeToBlackbox(code, text, m_identifier, true, componentName, true))
        return false;
    return writeToBlackbox(code, text, m_identifier, false, QString(), false);
}

bool CAuditLog::retryWriteToBlackbox(const QString& text, int code, const QString& componentName,
                                     bool componentResult)
{
    checkPreReqs();
    return m_ready && writeInstallLog(text, code, componentName, componentResult);
}

QString CAuditLog::statusText(int code)
{
    // The leading space separates the status from the component name it is appended to. Codes
    // above 2 add nothing, so the name stands alone.
    if (code == 0)
        return QStringLiteral(" Installation Success");
    if (code < 0)
        return QStringLiteral(" Installation Failed");
    if (code == 1)
        return QStringLiteral(" Installation Success, Reboot Required");
    if (code == 2)
        return QStringLiteral(" Installation not needed, Upto Date");
    return QString();
}

QList<QByteArray> CAuditLog::cutIntoPieces(const QByteArray& utf8, int budget)
{
    // Cut by bytes, backing off to the start of a character: a piece never
    // ends inside a multi-byte sequence and never outgrows the record.
    budget = qMax(budget, 4);
    QList<QByteArray> pieces;
    int pos = 0;
    // The body runs once before the test, which is how an empty text yields its one empty piece.
    do {
        int length = qMin(budget, utf8.size() - pos);
        if (pos + length < utf8.size()) {
            int back = length;
            // Bytes of the form 10xxxxxx continue a character, so the cut moves back until the
            // next piece would begin with a character's first byte. With a budget of 4 and "abcé"
            // (5 bytes), byte 4 is a continuation and byte 3 is not, so the pieces are "abc" and
            // "é". The minimum budget of 4 holds the longest UTF-8 character.
            while (back > 0 && (quint8(utf8[pos + back]) & 0xc0) == 0x80)
                --back;
            // Only bytes that are no UTF-8 at all run on that long; they are
            // cut where the budget ends.
            if (back > 0)
                length = back;
        }
        pieces.append(utf8.mid(pos, length));
        pos += length;
    } while (pos < utf8.size());
    return pieces;
}

bool CAuditLog::writeToBlackbox(int code, const QString& text, const QString& identifier,
                                bool statusLine, const QString& componentName, bool event)
{
    const QString body = (statusLine && event) ? componentName + statusText(code) : text;
    // A 36-byte identifier leaves 935 bytes. The largest installation record is then 2 + 36 + 1 +
    // 935 + 1 = 975 bytes, within the 976 registered as RecordSize; an event record is two bytes
    // shorter.
    const int budget = kPieceBytesAndIdentifier - cText(identifier.toUtf8()).size();
    const QList<QByteArray> pieces = cutIntoPieces(body.toUtf8(), budget);
    // Every piece is sent whatever became of the one before, but the text
    // counts as sent only when all of them were: the logger keeps a text
    // that answers false and sends it again.
    bool allSent = true;
    for (int i = 0; i < pieces.size(); ++i) {
        const int result = logToBlackbox(code, pieces[i], identifier, i + 1, pieces.size(), event);
        KAVO_LOG(CLogger::INFO, QStringLiteral("The return code from Blackbox is: %1").arg(result));
        allSent = allSent && result == 0;
    }
    return allSent;
}

int CAuditLog::getFlagValue(int pieceNumber, int pieceCount)
{
    // The last piece is tested before the first, so a single piece gets 3. Two pieces get 1 and 3;
    // four get 1, 2, 2 and 3.
    if (pieceNumber == pieceCount)
        return 3;
    return pieceNumber == 1 ? 1 : 2;
}

int CAuditLog::logToBlackbox(int code, const QByteArray& piece, const QString& identifier,
                             int pieceNumber, int pieceCount, bool event)
{
    QByteArray record;
    // These two bytes are the "Installation Flags" field, which the event types do not describe.
    if (!event) {
        record.append('\0');
        record.append(char(getFlagValue(pieceNumber, pieceCount)));
    }
    record.append(cText(identifier.toUtf8())).append('\0');
    record.append(cText(piece)).append('\0');

    // An event code above 2 matches no branch below and leaves 0, for which recordFor has no
    // record; nothing is sent and the result stays 1.
    int codeType = 0;
    const char* failure = nullptr;
    if (event) {
        if (code == 0 || code == 2) {
            codeType = Information;
            failure = code == 0 ? "Registering KAVO Code Type for success, failed"
                                : "Registering KAVO Code Type for information, failed";
        } else if (code < 0) {
            codeType = Critical;
            failure = "Registering KAVO Code Type for failure, failed";
        } else if (code == 1) {
            codeType = Warning;
            failure = "Registering KAVO Code Type for non-critical, failed";
        }
    } else if (code == 1) {
        codeType = ComponentInstallation;
        failure = "Registering KAVO Code Type for component configuration log, failed";
    } else if (code == 7) {
        // Code 7 is shared by two kinds of log, and the program's current mode decides which one
        // it is.
        const bool service = CGlobal::isAutoMode();
        codeType = service ? ServiceLog : OnDemandLog;
        failure = service ? "Registering KAVO Code Type for service log, failed"
                          : "Registering KAVO Code Type for onDemand log, failed";
    } else if (code == 8) {
        codeType = InstallerLog;
        failure = "Registering KAVO Code Type for Installer log, failed";
    } else {
        // Takes every other code, including 0 and negative results, so the text that follows a
        // component's event lands here whether the installation succeeded or failed.
        codeType = ComponentInstallation;
        failure = "Registering KAVO Code Type for Installation log, failed";
    }

    // Stays at failure unless LogBlackboxData is reached and replaces it, so a type that could not
    // be registered also makes writeToBlackbox answer false.
    int result = 1;
    BbInitData* data = recordFor(codeType);
    if (data) {
        // Repeated for each piece, because records of another type may have been selected in
        // between.
        registerCodeType(*data);
        if (data->registered)
            result = LogBlackboxData(m_feederHandle, record.constData(), unsigned(record.size()));
        else
            KAVO_LOG(CLogger::INFO, QString::fromLatin1(failure));
    }
    if (result != 0)
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral("Failed to Logged the Message to Blackbox with error code %1").arg(result));
    return result;
}

bool CAuditLog::writeToSystemLog(const QString& text, int code, const QString& componentName,
                                 bool componentResult, LogTo)
{
    // The same choice as for the event record, so both logs show the same status line.
    const QString line = componentResult ? componentName + statusText(code) : text;
    // The line is data, never a format.
    syslog(LOG_INFO, "%s", line.toUtf8().constData());
    return true;
}

// ---- Clean-up -----------------------------------------------------------

void CAuditLog::cleanup()
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("In cleanup of AuditLog"));
    // Comes before the ready test because the set-up opens the system log even when the controller
    // part fails.
    closelog();
    if (!m_ready)
        return;
    // The feeder goes first, while the library that has to unregister it is still initialised.
    unregisterWithFeeder();
    terminateBlackboxLib();
    m_ready = false;
}

void CAuditLog::unregisterWithFeeder()
{
    if (m_feederHandle == 0)
        return;
    const int result = UnregisterBlackboxFeeder(m_feederHandle);
    if (result != 0)
        KAVO_LOG(CLogger::INFO, QStringLiteral("UnregisterBlackboxFeeder failed %1").arg(result));
    // Cleared even after a failure, so the same handle is not unregistered twice.
    m_feederHandle = 0;
}

void CAuditLog::terminateBlackboxLib()
{
    TerminateBlackboxLibrary();
}
