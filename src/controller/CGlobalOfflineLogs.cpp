// The hand-over of the logs to the controller's BLOB store as the program
// ends: a static member of CGlobal, defined by the controller library, which
// it needs (a program that calls it links kavo_controller).
#include "CGlobal.h"

#include "COfflineLogTransfer.h"
#include "CToviAdapter.h"
#include "GlobalConstants.h"

void CGlobal::writeLogsToBlobForOffline(QString applicationDirectory, bool write, bool vrel10OrHigher)
{
    if (!write)
        return;
    // An adapter of its own: the run's one may be gone or never made. It
    // logs in with no stored login, so nothing here needs the cryptographic
    // library, which the program binds only later or not at all.
    CToviAdapter adapter(applicationDirectory, true, vrel10OrHigher);
    COfflineLogTransfer(adapter).gatherOfflineLogs(g_engineTmpDir.absoluteFilePath(STAGING_DIRECTORY_NAME),
                                                   QStringLiteral("Error"));
}
