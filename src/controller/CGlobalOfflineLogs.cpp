// The hand-over of the logs to the controller's BLOB store as the program
// ends: a static member of CGlobal, defined by the controller library, which
// it needs (a program that calls it links kavo_controller).
#include "CGlobal.h"

#include "CToviAdapter.h"
#include "CToviInterface.h"
#include "GlobalConstants.h"

void CGlobal::writeLogsToBlobForOffline(QString applicationDirectory, bool write, bool vrel10OrHigher)
{
    if (!write)
        return;
    // An adapter and an interface of their own: the run's may be gone or
    // never made. The adapter logs in with no stored login and the transfer
    // reads no namespace, so nothing here needs the cryptographic library,
    // which the program binds only later or not at all.
    CToviAdapter adapter(applicationDirectory, true, vrel10OrHigher);
    CToviInterface namespaces(adapter, true);
    namespaces.gatherOfflineLogs(g_engineTmpDir.absoluteFilePath(STAGING_DIRECTORY_NAME), QStringLiteral("Error"));
}
