// The simulator at the host's own device names inside the host sandbox: the
// library reaches it with no setting at all, each device serves one client
// at a time, and the vantorsim program serves the same way.
#include "CClock.h"
#include "SandboxPaths.h"
#include "SimController.h"
#include "SimulatorProgram.h"
#include "Vantor.h"
#include "Vesk.h"
#include "VeskSecurity.h"
#include "VeskWire.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Connects to a device socket and returns its grant byte (-1 when none came);
// the connection stays open in *fd.
int connectDevice(const std::string& path, int* fd)
{
    *fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (connect(*fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return -1;
    pollfd p = {*fd, POLLIN, 0};
    uint8_t grant = 0;
    if (poll(&p, 1, 5000) != 1 || recv(*fd, &grant, 1, 0) != 1)
        return -1;
    return grant;
}

TEST(SimDevice, LibraryFindsTheHostDeviceNames)
{
    KAVO_REQUIRE_SANDBOX();
    CClock::setScale(0.01);
    vantorsim::Controller sim; // the host's own folder
    ASSERT_TRUE(sim.start());
    EXPECT_TRUE(QFile::exists("/vmfs/devices/char/vmkdriver/zorbvantor-d0ccb3"));
    EXPECT_EQ("Vantor 5 version 2.30 (05/14/2020)", std::string(Vantor::GetFirmwareVersionString(nullptr).c_str()));
    sim.stop();
}

TEST(SimDevice, EachDeviceServesOneClientAtATime)
{
    KAVO_REQUIRE_SANDBOX();
    vantorsim::Controller sim;
    ASSERT_TRUE(sim.start());
    std::string path = sim.devicePath(0);
    int first = -1, second = -1, third = -1;
    EXPECT_EQ(0, connectDevice(path, &first));
    EXPECT_EQ(EBUSY, connectDevice(path, &second));
    close(first);
    // The controller notices the hang-up before it grants the device again.
    int grant = -1;
    for (int i = 0; i < 50 && grant != 0; ++i) {
        if (third >= 0)
            close(third);
        grant = connectDevice(path, &third);
        if (grant != 0)
            CClock::sleepMs(20);
    }
    EXPECT_EQ(0, grant);
    close(second);
    close(third);
    sim.stop();
}

TEST(SimDevice, ProgramServesAndWritesItsJournal)
{
    KAVO_REQUIRE_SANDBOX();
    CClock::setScale(0.01);
    QDir().mkpath("/tmp/repo");
    QFile component("/tmp/repo/fw.bin");
    ASSERT_TRUE(component.open(QIODevice::WriteOnly));
    component.write(QByteArray(3000, 'f'));
    component.close();
    QFile users("/tmp/users");
    ASSERT_TRUE(users.open(QIODevice::WriteOnly));
    users.write("admin:prog-pw\n");
    users.close();
    QProcess program;
    ASSERT_TRUE(kavotest::startSimulatorProgram(program, {"--devices", "2", "--journal", "/tmp/journal.txt", "--users",
                                                           "/tmp/users", "--repository", "/tmp/repo"}));
    EXPECT_EQ(3, Vantor::GetSecurityState(nullptr));
    VeskInitialize(nullptr);
    VESK_CREDENTIALS login = {};
    login.type = VESK_CRED_PLAIN;
    login.u.password.pszUserName = const_cast<char*>("admin");
    login.u.password.pszPassword = const_cast<char*>("prog-pw");
    ASSERT_EQ(0, VeskUseCredentials(&login));
    EXPECT_EQ(0, Vantor::GetFileFromRepo(nullptr, "fw.bin", "/tmp/fw.bin"));
    VeskTerminate();
    EXPECT_EQ(3000, QFileInfo("/tmp/fw.bin").size());
    kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(0, program.exitCode());
    QFile journal("/tmp/journal.txt");
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    QByteArray text = journal.readAll();
    EXPECT_TRUE(text.contains("request device="));
    EXPECT_TRUE(text.contains("command=2 "));
}

} // namespace
