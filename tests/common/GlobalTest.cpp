// The small static helpers of CGlobal: files, framed texts, the console,
// pauses, versions, process state and the shared constants.
#include "CClock.h"
#include "CGlobal.h"
#include "GlobalConstants.h"
#include "SandboxPaths.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

class Global : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KAVO_REQUIRE_SANDBOX();
        ASSERT_TRUE(dir.isValid());
    }
    QString file(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    static void put(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray get(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir;
};

// Runs `body` with standard input fed from `typed` and standard output
// captured; answers what was printed.
template <typename Body>
QByteArray withConsole(const QByteArray& typed, Body body)
{
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0)
        return "<no pipe>";
    (void)!::write(in[1], typed.constData(), size_t(typed.size()));
    ::close(in[1]);
    std::fflush(stdout);
    const int savedIn = ::dup(STDIN_FILENO), savedOut = ::dup(STDOUT_FILENO);
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    std::clearerr(stdin);
    body();
    std::fflush(stdout);
    ::dup2(savedIn, STDIN_FILENO);
    ::dup2(savedOut, STDOUT_FILENO);
    std::clearerr(stdin);
    ::close(out[1]);
    QByteArray printed;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, int(n));
    ::close(in[0]);
    ::close(out[0]);
    ::close(savedIn);
    ::close(savedOut);
    return printed;
}

} // namespace

TEST_F(Global, CopyFileHonoursOverwrite)
{
    put(file("a"), "new");
    put(file("b"), "old");
    EXPECT_FALSE(CGlobal::copyFile(file("missing"), file("b"), true));
    EXPECT_EQ(get(file("b")), QByteArray("old"));
    EXPECT_FALSE(CGlobal::copyFile(file("a"), file("b"), false));
    EXPECT_EQ(get(file("b")), QByteArray("old"));
    EXPECT_TRUE(CGlobal::copyFile(file("a"), file("b"), true));
    EXPECT_EQ(get(file("b")), QByteArray("new"));
    EXPECT_TRUE(CGlobal::copyFile(file("a"), file("c"), false));
    EXPECT_EQ(get(file("c")), QByteArray("new"));
}

TEST_F(Global, DeleteFile)
{
    EXPECT_FALSE(CGlobal::deleteFile(QString()));
    EXPECT_TRUE(CGlobal::deleteFile(file("never")));
    put(file("plain"), "x");
    ::chmod(QFile::encodeName(file("plain")).constData(), 0400);
    EXPECT_TRUE(CGlobal::deleteFile(file("plain")));
    EXPECT_FALSE(QFile::exists(file("plain")));
}

TEST_F(Global, DeleteFileNeverChangesRightsThroughALink)
{
    put(file("target"), "keep");
    ::chmod(QFile::encodeName(file("target")).constData(), 0640);
    ASSERT_TRUE(QFile::link(file("target"), file("link")));
    EXPECT_TRUE(CGlobal::deleteFile(file("link")));
    EXPECT_FALSE(QFileInfo(file("link")).isSymLink());
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(file("target")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode_t(0640));
    EXPECT_EQ(get(file("target")), QByteArray("keep"));
}

// Root passes every folder's rights. As root, a case that shows what a
// refusal does hands its folders to another user and runs under that user's
// rights (effective ids only, so root's come back at the end of the scope).
class AsOtherUser
{
public:
    static constexpr uid_t kUser = 4321;
    // Hands `paths` to the other user and takes its rights; does nothing
    // when not root.
    explicit AsOtherUser(const QStringList& paths)
    {
        if (::geteuid() != 0)
            return;
        for (const QString& path : paths)
            m_ok = m_ok && ::chown(QFile::encodeName(path).constData(), kUser, kUser) == 0;
        m_ok = m_ok && ::setegid(kUser) == 0 && ::seteuid(kUser) == 0;
        m_switched = true;
    }
    ~AsOtherUser()
    {
        if (m_switched) {
            (void)!::seteuid(0);
            (void)!::setegid(0);
        }
    }
    bool ok() const { return m_ok; }

private:
    bool m_ok = true;         // every hand-over and the switch worked
    bool m_switched = false;  // root's ids are to be restored
};

TEST_F(Global, DeleteFileThatStaysKeepsItsRights)
{
    // A file in a folder that cannot be written stays, and must not be left
    // writable by everybody.
    QDir().mkpath(file("locked"));
    put(file("locked/f"), "x");
    ::chmod(QFile::encodeName(file("locked/f")).constData(), 0644);
    bool deleted = true;
    {
        AsOtherUser other({dir.path(), file("locked"), file("locked/f")});
        ASSERT_TRUE(other.ok());
        ::chmod(QFile::encodeName(file("locked")).constData(), 0555);
        deleted = CGlobal::deleteFile(file("locked/f"));
        ::chmod(QFile::encodeName(file("locked")).constData(), 0755);
    }
    EXPECT_FALSE(deleted);
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(file("locked/f")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode_t(0644));
}

TEST_F(Global, ReadAndWriteFilesAsUtf8)
{
    QString content = QStringLiteral("unchanged");
    EXPECT_FALSE(CGlobal::readFromFile(content, file("missing")));
    EXPECT_EQ(content, QStringLiteral("unchanged"));
    put(file("empty"), "");
    EXPECT_TRUE(CGlobal::readFromFile(content, file("empty")));
    EXPECT_EQ(content, QString());

    QString text = QStringLiteral("Größe\nline two\n");
    ASSERT_TRUE(CGlobal::writeToFile(text, file("text")));
    EXPECT_EQ(get(file("text")), QByteArray("Gr\xc3\xb6\xc3\x9f" "e\nline two\n"));
    QString shorter = QStringLiteral("x");
    ASSERT_TRUE(CGlobal::writeToFile(shorter, file("text")));
    EXPECT_EQ(get(file("text")), QByteArray("x"));
    EXPECT_FALSE(CGlobal::writeToFile(text, file("no/such/folder/f")));

    CGlobal::printOnConsole(QString(), false);  // sets the UTF-8 locale codec
    put(file("utf8"), "Gr\xc3\xb6\xc3\x9f" "e");
    ASSERT_TRUE(CGlobal::readFromFile(content, file("utf8")));
    EXPECT_EQ(content, QStringLiteral("Größe"));
}

TEST_F(Global, FramedTextsAreCut)
{
    struct Case { QString text; bool nonEmpty; QString result; };
    const Case cases[] = {
        {QStringLiteral("[< abc >]"), true, QStringLiteral("abc")},
        {QStringLiteral("[<    >]"), false, QString()},
        {QStringLiteral("x[<abc>]y"), true, QStringLiteral("xabcy")},
        {QStringLiteral("[<a>]b>]"), true, QStringLiteral("a>]b")},
        {QStringLiteral("[<[<a>]"), true, QStringLiteral("[<a")},
    };
    for (const Case& c : cases) {
        QString text = c.text;
        EXPECT_EQ(CGlobal::checkStringWithinSubstrings(text, QStringLiteral("[<"), QStringLiteral(">]")),
                  c.nonEmpty)
            << c.text.toStdString();
        EXPECT_EQ(text, c.result) << c.text.toStdString();
        EXPECT_EQ(CGlobal::extractStringWithinSubstrings(c.text, QStringLiteral("[<"),
                                                         QStringLiteral(">]")),
                  c.result);
    }
}

TEST_F(Global, ConsoleLinesAreUtf8)
{
    const QByteArray printed = withConsole({}, [] {
        CGlobal::printOnConsole(QStringLiteral("Größe"), true);
        CGlobal::printOnConsole(QStringLiteral("no break"), false);
    });
    EXPECT_EQ(printed, QByteArray("Gr\xc3\xb6\xc3\x9f" "e\nno break"));
}

TEST_F(Global, ConsoleInputHandlesDelete)
{
    struct Case { QByteArray typed; bool echo; QString result; QByteArray printed; };
    const Case cases[] = {
        {"ab\x7f" "c\n", true, QStringLiteral("ac"), "Prompt\nab\b \bc\n"},
        {"\x7f\x7fx\n", true, QStringLiteral("x"), "Prompt\nx\n"},
        {"a\bb\n", false, QStringLiteral("a\bb"), "Prompt\n\n"},
        {"no line end", false, QStringLiteral("no line end"), "Prompt\n"},
        {"p\xc3\xa4ss\n", false, QStringLiteral("päss"), "Prompt\n\n"},
    };
    for (const Case& c : cases) {
        QString result;
        const QByteArray printed = withConsole(c.typed, [&] {
            result = CGlobal::getContentFromConsole(QStringLiteral("Prompt"), c.echo);
        });
        EXPECT_EQ(result, c.result) << c.typed.toStdString();
        EXPECT_EQ(printed, c.printed) << c.typed.toStdString();
    }
}

TEST_F(Global, PasswordIsReadWithoutEchoAndTrimmed)
{
    QString password;
    const QByteArray printed = withConsole("  s3cret \n", [&] {
        password = CGlobal::getPassword(QString());
    });
    EXPECT_EQ(password, QStringLiteral("s3cret"));
    EXPECT_EQ(printed, QByteArray("Password: \n\n"));
    withConsole("x\n", [&] { password = CGlobal::getPassword(QStringLiteral("Key:")); });
    EXPECT_EQ(password, QStringLiteral("x"));
}

TEST_F(Global, SleepGoesThroughTheClock)
{
    CClock::setScale(0.001);
    CClock::clearAskedWaits();
    EXPECT_EQ(CGlobal::sleep(1500), 0);
    EXPECT_EQ(CGlobal::sleep(0), 0);
    EXPECT_EQ(CClock::askedWaits(), (std::vector<int64_t>{1500, 0}));
}

TEST_F(Global, VersionCheck)
{
    struct Case { const char* text; bool same; };
    const Case cases[] = {
        {"2.4.0.0", true}, {"2.4.0-123", true}, {"2.4", true}, {"2.4.0.9.7", true},
        {"2.4.1", false}, {"3.4.0", false}, {"2.5.0", false}, {"", false}, {"x.4.0", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CGlobal::isKavoSameVersion(QString::fromLatin1(c.text)), c.same) << c.text;
    EXPECT_FALSE(CGlobal::isKavoRewriteRequested(QStringLiteral("2.4.0.0")));
}

TEST_F(Global, FixedAnswersAndPlaces)
{
    const QString uuid = CGlobal::generateUUID();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(
                    "^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                    .match(uuid)
                    .hasMatch());
    EXPECT_EQ(CGlobal::generateUUID(), uuid);
    QString path;
    EXPECT_TRUE(CGlobal::getZorbMirelTempDir(path));
    EXPECT_EQ(path, QStringLiteral("/tmp"));
    EXPECT_TRUE(CGlobal::getTempPath(path));
    EXPECT_EQ(path, QStringLiteral("/tmp"));
    EXPECT_TRUE(CGlobal::getOldZorbKavoDir());
    EXPECT_EQ(CGlobal::g_oldZorbKavoDir.path(), QStringLiteral("/opt/zorb/zorbkavo"));
    EXPECT_FALSE(CGlobal::getAppDataStagingDirPath(path));
    EXPECT_FALSE(CGlobal::isZorbKavoOnDemandRunning());
    EXPECT_FALSE(CGlobal::lockRunningZorbToolsInstance(CGlobal::Service));
    EXPECT_TRUE(CGlobal::checkForRunningZorbToolsInstance(CGlobal::OnDemand));
    EXPECT_EQ(CGlobal::unlockFileForConcurrency(CGlobal::Service), 0);
    EXPECT_TRUE(CGlobal::closeStandardFds());
    CGlobal::isAuto = true;
    EXPECT_TRUE(CGlobal::isAutoMode());
    CGlobal::isAuto = false;
}

TEST_F(Global, ConstantsKeepTheirExactText)
{
    EXPECT_EQ(REST_URI, QStringLiteral(" /rest/v1 "));
    EXPECT_EQ(UPDATETASKQUEUE_URI, QStringLiteral("/redfish/v1/updateService/updatetaskqueue/"));
    EXPECT_EQ(UpdateSuccess, QStringLiteral("SuccessFeedback"));
    EXPECT_EQ(UpdateSuccessOnly, QStringLiteral("Success"));
    EXPECT_EQ(UpToDate, QStringLiteral("AlreadyUpToDate"));
    EXPECT_EQ(UpdateRebootRequired, QStringLiteral("SystemResetRequired"));
    EXPECT_EQ(UpdateResetRequired, QStringLiteral("ResetRequired"));
    for (const QString* tag : {&LOG_ENTRY_TAG, &LOG_END_TAG, &NO_LOG_TAG}) {
        EXPECT_TRUE(tag->startsWith(QLatin1Char('\n')));
        EXPECT_TRUE(tag->endsWith(QLatin1Char('\n')));
    }
    EXPECT_EQ(LOG_END_TAG, QLatin1Char('\n') + QString(66, QLatin1Char('=')) + QLatin1Char('\n'));
    EXPECT_EQ(REGEX_SYSTEM_GENERATION, QStringLiteral("(Vrel\\s*\\d+)"));
    EXPECT_EQ(REGEX_SYSTEM_GENERATION.size(), 12);  // backslashes are literal
    EXPECT_EQ(RPM_CHECKSIG_REGEX, QStringLiteral("^(.*\\.rpm):((?!NOT OK)[\\s\\S])*OK$"));
    EXPECT_EQ(REPLACINGSTRING, QStringLiteral("<********>"));
    EXPECT_EQ(MEMBERS_ODATA_COUNT, QStringLiteral("Members@odata.count"));
}
