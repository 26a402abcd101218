#pragma once
// The audit writer: copies the program's audit trail to the host's system log
// (identity "auditLog") and to the controller's active-health log through the
// channel library's feeder functions.
//
// It registers one feeder "KAVO" of the class "KAVO", describes each code type
// and its fields to the controller before every record of that type, and
// sends records of at most 976 bytes:
//   installation record: 0, piece flag (1 first, 2 middle, 3 last or only),
//                        identifier NUL, piece of text NUL
//   event record:        identifier NUL, piece of text NUL
//
// States: not ready --set-up ok--> ready --a code type fails to register-->
// not ready; writeLogger (while not ready) and a failed event write run the
// set-up again, one attempt per call.
//
// One writer serves the whole process (processWriter): every set-up registers
// a feeder with the controller, so a writer per logger would leave one stale
// feeder per service pass. The writer has no lock of its own: it is reached
// only through the logger, whose recursive mutex serialises it and lets it
// log back into the logger while it sends.
#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class CAuditLog
{
public:
    // Destinations, as bits: 1 the system log, 2 the active-health log.
    enum LogMode { SystemLog = 1, ActiveHealthLog = 2, AllLogs = 3 };
    // Passed through to the system-log line; changes nothing.
    enum LogTo { DefaultTarget = 1 };
    // Kinds of records the controller is told about.
    enum CodeType {
        ComponentInstallation = 1,
        Information = 2,
        Warning = 3,
        Critical = 4,
        OnDemandLog = 6,
        ServiceLog = 7,
        InstallerLog = 8,
    };

    // One code type as described to the controller.
    struct BbInitData
    {
        int severityLevel;        // 1 critical .. 5 logs
        const char* description;  // e.g. "KAVO Service Logs"
        int codeType;             // CodeType
        bool registered;          // described and selected at least once
    };

    // One field of a record.
    struct ZorbmirelField
    {
        int fieldType;     // 1 text, 2 number
        int size;          // bytes, 0 for text
        const char* name;  // e.g. "Installation GUID"
    };

    // The class and feeder name.
    static const char* const BB_CLASS_ZORBKAVO;
    enum { RecordSize = 976, DescriptorSize = 96 };

    // The process's writer, built (and set up) on first use.
    static CAuditLog* processWriter();
    // Ends the process's writer at the end of the program: its feeder is
    // unregistered, so the controller keeps no stale feeder per run. Every
    // logger must be gone first, since loggers hold the writer.
    static void releaseProcessWriter();

    CAuditLog();
    ~CAuditLog();
    CAuditLog(const CAuditLog&) = delete;
    CAuditLog& operator=(const CAuditLog&) = delete;

    // True once the class is allocated and the feeder registered.
    bool isReady() const { return m_ready; }
    // Log text of the logger's buffers, sent as installation records with
    // `code` (1, 7 or 8); true only when the controller took every piece.
    // While not ready: set up again and answer false.
    bool writeLogger(const QString& text, int code);
    // An event: one system-log line and active-health records.
    bool write(const QString& text, int resultCode, const QString& componentName,
               bool componentResult, LogMode mode, LogTo target);

    // The piece of a text that the records carry, cut at character
    // boundaries so that the UTF-8 form of each piece fits in `budget` bytes.
    // An empty text is one empty piece.
    static QList<QByteArray> cutIntoPieces(const QByteArray& utf8, int budget);

private:
    void checkPreReqs();
    std::unique_ptr<BbInitData> generateBbInitData(int codeType) const;
    BbInitData* recordFor(int codeType) const;
    bool blackboxInit();
    bool initializeBlackboxLib();
    bool allocateClass();
    bool registerWithFeeder();
    void registerCodeType(BbInitData& record);
    bool describeCode(const QByteArray& codeDescriptor);
    bool describeFieldDescriptor(const QByteArray& codeDescriptor, const BbInitData& record);
    bool uploadFieldDescriptors(const QByteArray& codeDescriptor, const ZorbmirelField* fields,
                                int count);
    bool uploadSingleFieldDescriptor(const QByteArray& fieldDescriptor);
    bool setZorbkavoCode(const BbInitData& record);
    QByteArray codeDescriptor(const BbInitData& record) const;

    bool writeInstallLog(const QString& text, int code, const QString& componentName,
                         bool componentResult);
    bool retryWriteToBlackbox(const QString& text, int code, const QString& componentName,
                              bool componentResult);
    bool writeToBlackbox(int code, const QString& text, const QString& identifier,
                         bool statusLine, const QString& componentName, bool event);
    int logToBlackbox(int code, const QByteArray& piece, const QString& identifier,
                      int pieceNumber, int pieceCount, bool event);
    static int getFlagValue(int pieceNumber, int pieceCount);
    static QString statusText(int code);
    bool writeToSystemLog(const QString& text, int code, const QString& componentName,
                          bool componentResult, LogTo target);

    void cleanup();
    void unregisterWithFeeder();
    void terminateBlackboxLib();

    int m_destinations = 3;                          // bits of LogMode that are enabled
    bool m_ready = false;                            // class allocated, feeder registered
    std::unique_ptr<BbInitData> m_criticalRecord;    // code type 4
    std::unique_ptr<BbInitData> m_warningRecord;     // code type 3
    std::unique_ptr<BbInitData> m_informationRecord; // code type 2
    std::unique_ptr<BbInitData> m_installationRecord;// code type 1
    std::unique_ptr<BbInitData> m_onDemandRecord;    // code type 6
    std::unique_ptr<BbInitData> m_serviceRecord;     // code type 7
    std::unique_ptr<BbInitData> m_installerRecord;   // code type 8
    QString m_identifier;                            // identifier of the current write
    int m_classNumber = 0;                           // assigned by the controller
    unsigned m_feederHandle = 0;                     // assigned by the controller; 0: none
};
