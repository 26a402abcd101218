// The offline log transfer and the hand-over at exit as the program runs
// them, in a process of its own: the program's copy of the engine's script
// lies beside the running program, so the tests copy this probe into
// /opt/kavo/bin of their sandbox and run it there, never as a test of its
// own. The controller is the simulator of the test process.
//
//   test_controller_logs_probe transfer STAGING PREFIX   prints "result=<n>"
//   test_controller_logs_probe handover WRITE            (WRITE 0 or 1)
#include "CGlobal.h"
#include "CToviAdapter.h"
#include "CToviInterface.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    CGlobal::g_isVrel10orHigher = true;
    CGlobal::setAppSettings(QStringLiteral("probe"));
    const QString directory = QCoreApplication::applicationDirPath();
    int status = 0;
    if (argc == 4 && std::strcmp(argv[1], "transfer") == 0) {
        CToviAdapter adapter(directory, true, true);
        CToviInterface namespaces(adapter, true);
        const int result =
            namespaces.gatherOfflineLogs(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        std::printf("result=%d\n", result);
    } else if (argc == 3 && std::strcmp(argv[1], "handover") == 0) {
        CGlobal::writeLogsToBlobForOffline(directory, argv[2][0] == '1', true);
    } else {
        status = 2;
    }
    CGlobal::cleanUp();
    return status;
}
