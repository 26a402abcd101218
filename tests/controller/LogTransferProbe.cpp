// The offline log transfer as the program runs it, in a process of its own:
// the program's copy of the engine's script lies beside the running program,
// so the tests copy this probe into /opt/kavo/bin of their sandbox and run
// it there, never as a test of its own. The controller is the simulator of
// the test process.
//
//   test_controller_logs_probe transfer STAGING PREFIX   prints "result=<n>"
//
// With KAVO_PROBE_FILE_SIZE_LIMIT=N no file of the probe (nor of the script
// it runs) grows beyond N bytes: a write past it fails, as on a full disk.
#include "CGlobal.h"
#include "CToviAdapter.h"
#include "CToviInterface.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/resource.h>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    bool limited = false;
    const qint64 limit = qEnvironmentVariable("KAVO_PROBE_FILE_SIZE_LIMIT").toLongLong(&limited);
    if (limited) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit fileSize{rlim_t(limit), rlim_t(limit)};
        setrlimit(RLIMIT_FSIZE, &fileSize);
    }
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
    } else {
        status = 2;
    }
    CGlobal::cleanUp();
    return status;
}
