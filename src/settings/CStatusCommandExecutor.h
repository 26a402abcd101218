#pragma once
// "STATUS" outside the controller's task-queue mode. Three forms:
//
//   no option                    the status report (CZorbToolsReport), 0
//   "serversettings", Production the manager's offline request, read from
//                                its server settings: 0 while any part of it
//                                is "Pending", else 1
//   "serversettings", any other  the fixed high-security form, which only
//                                looks for the install set on the floppy; 0
//
// The two offline forms print their lines whatever the auto-mode and quiet
// flags say: an offline run reads them. Unlike the report, an offline form
// must not guess: a security state the controller cannot tell, or a
// manager's document without "InstallState", ends with an ERROR line and 1,
// so that nothing is taken for pending that is not known to be.
#include "CCommandExecutor.h"

class CToviAdapter;

class CStatusCommandExecutor : public CCommandExecutor
{
public:
    CStatusCommandExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface, CToviAdapter& toviAdapter,
                           bool offlineEnvironment, bool serverSettings);

    int execute() override;
    bool isCommandAllowed() override { return true; }

    // The production offline status: 0 when the deploy, storage or BIOS
    // state is "Pending", else 1.
    int displayServerSettingsOnlyStatus();
    // The high-security offline status; always printed whole.
    void displayHighSecurityOfflineStatus();

    // "label....: value    ": the label dotted and the value blanked to 40
    // characters each, nothing cut.
    static QString statusLine(const QString& label, const QString& value);

private:
    CToviAdapter& m_toviAdapter;   // the process's REST adapter; not owned
    bool m_offlineEnvironment;     // QUELLAN is 1: the report shows the task states
    bool m_serverSettings;         // the "serversettings" option was given
};
