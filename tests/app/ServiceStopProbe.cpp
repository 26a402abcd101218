// The service manager's stop as a program of its own, run by the tests in a
// pid namespace of its own (as its process 1), so that a signal sent to a
// process group or to every process could reach nothing outside it; for its
// own check, that it sees a signal, in the sandbox's, whose processes /proc
// shows.
//
//   test_app_service_stop_probe PIDFILE-TEXT HELD
//
// Writes the text as /var/run/kavod.pid ("child": the child's pid), holds
// the file's lock as a running service does when HELD is 1, starts a child
// that waits for a signal, runs stopService and prints "result=R self=S
// child=C": the result, the SIGUSR1 this process received and whether the
// child was signalled.
#include "CZorbToolsLinuxServiceManager.h"
#include "NamespaceAccess.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t received = 0;

void onSignal(int)
{
    received = received + 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    QCoreApplication application(argc, argv);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigaction(SIGUSR1, &action, nullptr);

    int ready[2];
    if (::pipe(ready) != 0)
        return 5;
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGUSR1, SIG_DFL);
        (void)::write(ready[1], "r", 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    if (::read(ready[0], &byte, 1) != 1)
        return 5;
    const QByteArray text = qstrcmp(argv[1], "child") == 0 ? QByteArray::number(child) : QByteArray(argv[1]);
    QFile file(QStringLiteral("/var/run/kavod.pid"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) < 0 || !file.flush())
        return 3;
    if (argv[2][0] == '1' && ::flock(file.handle(), LOCK_EX | LOCK_NB) != 0)
        return 4;

    kavotest::NamespaceAccess access;
    CZorbToolsLinuxServiceManager manager(access.tovi);
    const int result = manager.stopService();
    ::usleep(100000);  // time for a signal sent to the child to arrive
    int status = 0;
    const bool signalled = ::waitpid(child, &status, WNOHANG) == child && WIFSIGNALED(status);
    std::printf("result=%d self=%d child=%d\n", result, int(received), signalled ? 1 : 0);
    ::kill(child, SIGKILL);
    return 0;
}
