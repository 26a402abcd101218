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
#include "CHIntent.h"

#include <QString>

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

    bool isAutoMode() const { return m_autoMode; }
    bool isQuiet() const { return m_quiet; }

protected:
    CCommandExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface)
        : m_autoMode(autoMode), m_quiet(quiet), m_toviInterface(toviInterface)
    {
    }

    CToviInterface& toviInterface() const { return m_toviInterface; }

private:
    bool m_autoMode;                  // runs inside the service's automatic mode
    bool m_quiet;                     // prints nothing on the console
    CToviInterface& m_toviInterface;  // the process's, owned by the application object
};
