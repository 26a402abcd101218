#pragma once
// What the four service lifecycle executors (register, deregister, start,
// stop) share: the host-service manager of their command graph, the REST
// adapter, whether the controller answered at the start of the current
// execute, the request-state rule and the audit events. They write no
// request status and no message IDs; they report through user messages,
// log lines and audit events.
//
// The request-state rule sorts the settings' "RequestStatus" (letter case
// ignored) before each executor decides:
//
//   "Pending"                              Free
//   "Activating"                           Activating
//   "Installing" during a self-update      Free
//   does not end in "ing"                  Free
//   any other value ending in "ing"        Busy    (e.g. "Staging")
#include "CCommandExecutor.h"
#include "CZorbToolsServiceManager.h"

#include <QSharedPointer>

class CToviAdapter;

class CServiceCommandExecutor : public CCommandExecutor
{
public:
    enum class RequestKind { Free, Activating, Busy };

protected:
    // Raises std::runtime_error ("Uninitialized pointer of type
    // CZorbToolsServiceManagerSharedPtr") for a null manager.
    CServiceCommandExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface,
                            QSharedPointer<CZorbToolsServiceManager> manager, CToviAdapter& adapter);

    // Asks the controller whether it answers and supports this program.
    void refreshControllerAccess();
    bool isControllerAccessible() const { return m_controllerAccessible; }
    // The settings' "RequestStatus" and where the rule puts it.
    RequestKind requestKind(QString& requestStatus);
    // A user message as these executors print them: simplified, with a line end.
    void tell(const QString& message, MsgType type, int severity);
    // True, and the holder printed, when the pid file that counts as the
    // running service is held by a process that is not kavo's service.
    bool pidFileHeldByAnother();
    // An event for the system log and the controller's active-health log,
    // once a process-wide logger exists.
    static void auditEvent(const QString& text);

    CZorbToolsServiceManager& manager() const { return *m_manager; }
    CToviAdapter& adapter() const { return m_adapter; }

private:
    QSharedPointer<CZorbToolsServiceManager> m_manager;  // shared by the executors of the graph
    CToviAdapter& m_adapter;                              // the process's REST adapter
    bool m_controllerAccessible = false;                  // recomputed at every execute
};
