#pragma once
// The base of every command executor. The factory builds executors, the
// on-demand run and the service's automatic mode call them; each derived
// constructor takes (auto mode, quiet, namespace interface, ...) first and
// sets the base fields, which never change afterwards. Executors are held by
// QSharedPointer<CCommandExecutor> and destroyed through the virtual
// destructor.
//
// User messages go through printUserMessage: printed only when neither auto
// mode nor quiet is set, logged by message type.
//
// Every change of the request's state and message IDs goes through the
// status writers (CCommandExecutorStatus.cpp), which write the settings
// namespace and mirror it to the infrastructure manager. The controller
// always holds the additional message IDs of the latest call only: two of
// the writers clear them first, and every list written has ten records.
#include "CHIntent.h"
#include "RetCode.h"

#include <QList>
#include <QString>
#include <QStringList>

class CToviInterface;

class CCommandExecutor
{
public:
    enum MsgType { Information = 0, Error = 1, Warning = 2 };

    virtual ~CCommandExecutor() = default;
    // Runs the command; returns a RetCode (33 success).
    virtual int execute() = 0;
    // Only the set executor keeps a parameter list.
    virtual void setParameterList(HIntentList parameters);
    // An empty message does nothing. The text (white space simplified when
    // `simplify`) is printed unless auto mode or quiet is set, followed by a
    // line break when `newline`; types 0 to 2 are logged (INFO with the
    // severity, ERROR, WARN), any other type is printed only.
    virtual void printUserMessage(const QString& message, bool simplify, bool newline, MsgType type,
                                  int severity);
    // Every executor but the set executor answers it; the base raises
    // std::runtime_error.
    virtual bool isCommandAllowed();
    // Whether the command would run in the current state, asked before a
    // caller changes what the command is to follow (SET judges the service
    // step of a mode change before it writes the new "Mode"); prints why
    // not. Changes nothing; true unless the executor can tell otherwise.
    virtual bool canRunNow();

    // ---- Status writers ----------------------------------------------------
    // Clears the additional message IDs, then, when retCode has a message ID,
    // writes "MessageID" and (only when that worked) "RequestStatus", adds
    // the failed-dependency message for the failure states, writes the ten
    // additional records, records the mode of a stage or deployment, and
    // mirrors everything to the manager. The mirror's result (16 when the
    // manager's request changed meanwhile); retCode when it has no message
    // ID; the failed write's code when "MessageID" or "RequestStatus" could
    // not be written. The fifth parameter is not read.
    int setStatusAndMessageID(const QString& status, RetCode retCode, QList<RetCode> additionalIds,
                              bool activatedWithoutDependencies, const QStringList& unused,
                              QList<QStringList> additionalArgs, const QString& engineMessageId);
    // Writes the request's state alone, without a message ID or the mirror:
    // the one write of "RequestStatus", which the writer above makes too and
    // what sets a state outside a command's outcome (a new baseline's
    // "Pending", the migration's "Idle", VERIFY's "Activated" ahead of its
    // inventory) calls. 0 or the write's RetCode.
    static int writeRequestStatus(CToviInterface& toviInterface, const QString& status);
    // Replaces the additional message IDs alone: 1 for an empty list or a
    // failed write (nothing mirrored), else the mirror's result.
    int setAdditionalMessageID(const QList<RetCode>& ids);
    // Exactly ten records: the controller's last message ID, the engine's
    // message ID (each when known), the qualified IDs of `ids` with their
    // arguments, then fillers with an empty "MessageID"; IDs beyond ten are
    // dropped.
    HIntentList getAdditionalMessageIdsPtr(const QList<RetCode>& ids, const QList<QStringList>& args,
                                           const QString& engineMessageId);
    // Replaces the additional message IDs by one progress message (nothing
    // is returned; a failure is logged).
    void setGranularMessage(RetCode retCode, const QString& argument, bool replace);

    bool isAutoMode() const { return m_autoMode; }
    bool isQuiet() const { return m_quiet; }

protected:
    CCommandExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface)
        : m_autoMode(autoMode), m_quiet(quiet), m_toviInterface(toviInterface)
    {
    }

    CToviInterface& toviInterface() const { return m_toviInterface; }

private:
    // The mirror to the infrastructure manager after a write; its result.
    int mirrorToManager();

    bool m_autoMode;                  // runs inside the service's automatic mode
    bool m_quiet;                     // prints nothing on the console
    CToviInterface& m_toviInterface;  // the process's, owned by the application object
};
