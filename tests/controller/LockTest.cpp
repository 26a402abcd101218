// The REST adapter's inter-process call lock: a call waits while another
// process holds the lock file, a process's request waits for another
// process's retrying call to end, and a lock file that cannot be made or is
// refused (a link, a FIFO, a folder, a file with a second name, another
// user's file) leaves every call path at 1 with nothing sent. The logout at
// the adapter's end waits for the lock too, and without one the session is
// left to expire.
#include "ControllerTest.h"

#include "CHIntent.h"
#include "GlobalConstants.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace kavotest;

namespace {

const char* const kLockFile = "/tmp/vantorrest.lock";
const char* const kDocument = "/redfish/v1/Managers/1";

class CallLock : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        m_sim.redfish().tree().set(kDocument, kavotest::json("{\"Id\":\"1\"}"));
    }

    // Waits (real time, bounded) until the simulator has seen n requests.
    bool awaitRequests(size_t n)
    {
        QElapsedTimer timer;
        timer.start();
        while (m_sim.requests().size() < n && timer.elapsed() < 10000)
            QThread::msleep(2);
        return m_sim.requests().size() >= n;
    }

    static bool readLine(QProcess& process, const QByteArray& expected)
    {
        while (!process.canReadLine())
            if (!process.waitForReadyRead(10000))
                return false;
        return process.readLine().trimmed() == expected;
    }
};

} // namespace

TEST_F(CallLock, ACallWaitsWhileAnotherProcessHoldsTheLock)
{
    QProcess holder;
    holder.start("flock", {kLockFile, "-c", "echo held; read line"});
    ASSERT_TRUE(readLine(holder, "held")) << holder.readAllStandardError().constData();
    std::atomic<int> result{-1};
    std::thread call([&] {
        QByteArray response;
        result = m_session.adapter().performTovicalls(REST_GET, kDocument, response, CHIntent());
    });
    QThread::msleep(300);
    EXPECT_EQ(result.load(), -1) << "the call did not wait for the lock";
    EXPECT_TRUE(m_sim.requests().empty());
    holder.write("\n");
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    call.join();
    EXPECT_EQ(result.load(), RC_OK);
    EXPECT_EQ(m_sim.requests().size(), 1u);
}

TEST_F(CallLock, AnotherProcessWaitsForTheWholeRetryingCall)
{
    CClock::setScale(0.05);   // the 2-second pauses take 100 ms each
    QProcess peer;
    peer.start(QStringLiteral(KAVO_BINARY_DIR) + "/tests/controller/test_controller_lock_peer", QStringList());
    ASSERT_TRUE(readLine(peer, "ready")) << peer.readAllStandardError().constData();
    // A first call makes the peer's client and channel, so that its next
    // request is on its way at once.
    peer.write(QByteArray("rawget ") + kDocument + "\n");
    ASSERT_TRUE(readLine(peer, "result 0"));
    m_sim.script("PUT", kDocument, 500, "{}", 3);
    std::atomic<int> result{-1};
    std::thread call([&] {
        CHIntent body;
        body.amm("Id", "1");
        QByteArray response;
        result = m_session.adapter().performTovicalls(REST_PUT, kDocument, response, body);
    });
    // The first attempt is under way, so this process holds the lock.
    ASSERT_TRUE(awaitRequests(2));
    peer.write(QByteArray("rawget ") + kDocument + "\n");
    ASSERT_TRUE(peer.waitForBytesWritten(10000));
    peer.closeWriteChannel();
    call.join();
    EXPECT_TRUE(readLine(peer, "result 0"));
    EXPECT_TRUE(peer.waitForFinished(10000));
    EXPECT_EQ(result.load(), RC_HTTP_500);
    const auto journal = m_sim.requests();
    ASSERT_EQ(journal.size(), 5u);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(journal[size_t(i)].method, "PUT") << i;
    EXPECT_EQ(journal[4].method, "GET") << "the other process's request came after the third attempt";
}

TEST_F(CallLock, ANewLockFileIsPrivateAndTwoAdaptersExcludeEachOther)
{
    m_session.adapter();
    struct stat info;
    ASSERT_EQ(::lstat(kLockFile, &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(logCount("ERROR", QString("Unable to create %1 file").arg(kLockFile)), 0);

    // The lock belongs to the open file: a second adapter of this process
    // waits for the first one's holder like another process would.
    ASSERT_EQ(m_session.adapter().lockZorbREST(), RC_OK);
    CToviAdapter second(kAppDir, false, true);
    std::atomic<int> result{-1};
    std::thread call([&] {
        QByteArray response;
        result = second.performTovicalls(REST_GET, kDocument, response, CHIntent());
    });
    QThread::msleep(300);
    EXPECT_EQ(result.load(), -1);
    EXPECT_EQ(m_session.adapter().unlockZorbREST(), RC_OK);
    call.join();
    EXPECT_EQ(result.load(), RC_OK);
}

TEST_F(CallLock, ARefusedLockFileLeavesEveryCallPathWithoutTraffic)
{
    const QString victim = QStringLiteral("/tmp/victim");
    struct Case
    {
        const char* name;
        std::function<void()> plant;
        bool needsRoot;
    } cases[] = {
        {"a link to nothing", [] { ASSERT_EQ(::symlink("/tmp/made-through-link", kLockFile), 0); }, false},
        {"a link to a file",
         [&] {
             QFile file(victim);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("untouched");
             file.close();
             ::chmod("/tmp/victim", 0644);
             ASSERT_EQ(::symlink("/tmp/victim", kLockFile), 0);
         },
         false},
        {"a FIFO", [] { ASSERT_EQ(::mkfifo(kLockFile, 0600), 0); }, false},
        {"a folder", [] { ASSERT_EQ(::mkdir(kLockFile, 0700), 0); }, false},
        {"a file with a second name",
         [] {
             ::close(::open("/tmp/other-name", O_CREAT | O_WRONLY, 0600));
             ASSERT_EQ(::link("/tmp/other-name", kLockFile), 0);
         },
         false},
        {"another user's file",
         [] {
             ::close(::open(kLockFile, O_CREAT | O_WRONLY, 0666));
             ASSERT_EQ(::chown(kLockFile, 4321, 4321), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) {
            std::cout << "skipped without root rights: " << c.name << "\n";
            continue;
        }
        QDir("/tmp").removeRecursively();   // the sandbox's own /tmp
        QDir().mkpath("/tmp");
        c.plant();
        const int refusedBefore = logCount("ERROR", QString("Unable to create %1 file").arg(kLockFile));
        const int lockedBefore = logCount("ERROR", "Unable to lock vantorrest.lock");
        const size_t sentBefore = m_sim.requests().size();
        {
            CToviAdapter refused(kAppDir, false, true);
            EXPECT_EQ(logCount("ERROR", QString("Unable to create %1 file").arg(kLockFile)), refusedBefore + 1);
            QByteArray response;
            char body[] = "{}";
            EXPECT_EQ(refused.performTovicalls(REST_GET, kDocument, response, CHIntent()), RC_FAILURE);
            EXPECT_EQ(refused.runRedfishLib(REST_PUT, kDocument, response, "{}"), RC_FAILURE);
            EXPECT_EQ(refused.performTovicallsForGZip(REST_PUT, kDocument, response, body, 2), RC_FAILURE);
            EXPECT_EQ(refused.lockZorbREST(), RC_FAILURE);
            EXPECT_EQ(refused.unlockZorbREST(), RC_FAILURE);
            EXPECT_EQ(logCount("ERROR", "Unable to lock vantorrest.lock"), lockedBefore + 3);
        }
        EXPECT_EQ(m_sim.requests().size(), sentBefore) << "nothing reached the controller";
        EXPECT_FALSE(QFile::exists("/tmp/made-through-link"));
        if (QFile::exists(victim)) {
            QFile file(victim);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), "untouched");
            struct stat info;
            ASSERT_EQ(::stat("/tmp/victim", &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0644u);
        }
    }
    EXPECT_EQ(m_sim.controller().journal().count(vantorsim::JournalEntry::Open), 0u) << "no client was made";
}

namespace {

class SessionEnd : public CallLock
{
protected:
    void SetUp() override
    {
        CallLock::SetUp();
        m_sim.controller().setUser("admin", "pw");
        m_sim.redfish().addUser("admin", "pw");
    }

    // The DELETEs of the adapter's session that reached the controller.
    int logouts()
    {
        int n = 0;
        for (const auto& r : m_sim.requests())
            n += r.method == "DELETE"
                    && QString::fromStdString(r.uri).startsWith(sim::RedfishService::SessionsUri, Qt::CaseInsensitive)
                ? 1
                : 0;
        return n;
    }
};

} // namespace

// The adapter's end logs out like any other call: under the call lock, so
// its DELETE waits while another process holds the lock.
TEST_F(SessionEnd, TheLogoutAtTheAdaptersEndWaitsForTheLock)
{
    m_session.adapter().setVantorCredentials("admin", "pw");
    ASSERT_EQ(m_sim.redfish().sessionCount(), 1u);
    QProcess holder;
    holder.start("flock", {kLockFile, "-c", "echo held; read line"});
    ASSERT_TRUE(readLine(holder, "held")) << holder.readAllStandardError().constData();
    std::atomic<bool> ended{false};
    std::thread end([&] {
        m_session.reset();
        ended = true;
    });
    QThread::msleep(300);
    EXPECT_FALSE(ended.load()) << "the adapter's end did not wait for the lock";
    EXPECT_EQ(logouts(), 0);
    holder.write("\n");
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    end.join();
    EXPECT_EQ(logouts(), 1);
    EXPECT_EQ(m_sim.redfish().sessionCount(), 0u);
}

// Without a lock the session is not ended behind another process's call: it
// is left to expire, and the log says so.
TEST_F(SessionEnd, ARefusedLockLeavesTheSessionToExpire)
{
    ASSERT_EQ(::mkfifo(kLockFile, 0600), 0);
    m_session.adapter().setVantorCredentials("admin", "pw");
    ASSERT_EQ(m_sim.redfish().sessionCount(), 1u);
    m_session.reset();
    EXPECT_EQ(logouts(), 0);
    EXPECT_EQ(m_sim.redfish().sessionCount(), 1u);
    EXPECT_EQ(logCount("ERROR", "Unable to lock vantorrest.lock: the Vantor session is left to expire"), 1);
}
