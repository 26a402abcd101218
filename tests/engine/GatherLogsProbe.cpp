// The log gathering as the program runs it, in a process of its own: the
// program's copy of the script lies beside the running program, so the
// tests copy this probe into /opt/kavo/bin of their sandbox and run it
// there, never as a test of its own.
//
//   test_engine_gatherlogs_probe PREFIX PREFER MOVE ENGINE_FOLDER KAVOLOGS DEBUGLOGDIR
//
// (flags 0 or 1) prints "gathered=1 archive=<path>" or "gathered=0". With
// KAVO_PROBE_NO_TEMP set the temporary folder is not set up (and nothing is
// logged).
#include "CGlobal.h"
#include "EngineLogs.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 7)
        return 2;
    if (!qEnvironmentVariableIsSet("KAVO_PROBE_NO_TEMP"))
        CGlobal::setAppSettings(QStringLiteral("probe"));
    const auto flag = [argv](int i) { return argv[i][0] == '1'; };
    QString archive;
    const bool gathered = EngineLogs::gatherLogs(QString::fromLocal8Bit(argv[1]), flag(2), flag(3),
                                                 QString::fromLocal8Bit(argv[4]), archive, flag(5), flag(6));
    std::printf("gathered=%d", gathered ? 1 : 0);
    if (gathered)
        std::printf(" archive=%s", archive.toLocal8Bit().constData());
    std::printf("\n");
    CGlobal::cleanUp();
    return 0;
}
