// Credentials: the encoded text form, the credentials file (a secret: 0600,
// no symbolic link followed), and a debug print that stays off unless
// initialised and never shows a user name, password, key or token, neither
// of the channel's login nor of the Redfish session's.
#include "DebugPrint.h"
#include "RedfishClient.h"
#include "SimFixture.h"
#include "SimServices.h"
#include "TextHelpers.h"
#include "VeskCommand.h"
#include "VeskSecurity.h"

#include <QFile>

#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Follows credentials from plain text through their encoded form and the credentials file into a
// login, then searches the debug log for traces of them. The encoding and file tests need just the
// initialised library; the login and log tests run against the simulated controller. Credentials
// must be set before a channel is prepared, and the log is closed before it is read. Buffers from
// the encode and decode calls go back through FreeCredentialDataBuffer, loaded credentials through
// VeskFreeLoadedCredentials.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CredentialTest : public ::testing::Test
{
protected:
    void SetUp() override { VeskInitialize(nullptr); } // seeds the DRBG
    void TearDown() override { VeskTerminate(); }
    QTemporaryDir m_dir;
    std::string path(const char* name) const { return m_dir.path().toStdString() + "/" + name; }
};

TEST_F(CredentialTest, EncodedTextRoundTripsAndDetectsChanges)
{
    const char* texts[] = {"a", "admin", "p@ss w0rd with spaces", "x"};
    for (const char* t : texts) {
        char* e = EncodeCredentialData(t);
        ASSERT_NE(nullptr, e);
        // A text as short as "a" can turn up in the encoded form by chance, so the search is made
        // for longer ones alone.
        if (strlen(t) > 4) {
            EXPECT_EQ(nullptr, strstr(e, t));
        }
        char* d = DecodeCredentialData(e);
        ASSERT_NE(nullptr, d);
        EXPECT_STREQ(t, d);
        FreeCredentialDataBuffer(d);
        size_t n = 0;
        // Works on the decoded bytes, so that each altered copy is still valid Base64 and the
        // refusal must come from the check of the content.
        unsigned char* raw = Base64Decode(e, strlen(e), &n);
        // Runs from 0 to n - 5 and leaves the last four bytes alone.
        for (size_t i = 0; i + 4 < n; ++i) { // any byte of text or check value
            raw[i] ^= 1;
            char* again = Base64Encode(raw, n, nullptr);
            EXPECT_EQ(nullptr, DecodeCredentialData(again)) << t << " byte " << i;
            // Base64 buffers are released with ufree, unlike the credential buffers.
            ufree(again);
            // The second XOR restores the byte, so each round tests a single changed bit.
            raw[i] ^= 1;
        }
        ufree(raw);
        FreeCredentialDataBuffer(e);
    }
    // An empty text has no encoded form.
    EXPECT_EQ(nullptr, EncodeCredentialData(""));
    EXPECT_EQ(nullptr, DecodeCredentialData("QUJDREVGRw==")); // 7 bytes
}

TEST_F(CredentialTest, FileIsWrittenAsASecret)
{
    std::string file = path("creds");
    // The file exists beforehand, readable by all, so the save has to replace the old content and
    // also tighten the mode from 0644 to 0600.
    std::ofstream(file) << "old";
    chmod(file.c_str(), 0644);
    VESK_CREDENTIALS c = {};
    c.type = VESK_CRED_PLAIN;
    // The fields are plain char pointers, hence the casts; the literals themselves must not be
    // written to.
    c.u.password.pszUserName = const_cast<char*>("admin");
    c.u.password.pszPassword = const_cast<char*>("s3cret");
    ASSERT_EQ(0, VeskSaveCredentialsToFile(&c, file.c_str()));
    struct stat st;
    ASSERT_EQ(0, stat(file.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    std::string text = readAll(file);
    // Position 0 means that the file starts with this text, which fixes the header, the format
    // line and the order of the keys.
    EXPECT_EQ(0u, text.find("# Management processor credentials\ncredfmt=encoded\nuser="));
    EXPECT_EQ(std::string::npos, text.find("s3cret"));
    EXPECT_EQ(std::string::npos, text.find("admin"));

    VESK_CREDENTIALS loaded = {};
    ASSERT_EQ(0, VeskLoadCredentialsFromFile(&loaded, file.c_str()));
    // Saved from plain texts, but loaded as encoded: loading does not decode, so the name has to
    // be decoded before it can be compared.
    EXPECT_EQ(uint32_t(VESK_CRED_ENCODED), loaded.type);
    char* user = DecodeCredentialData(loaded.u.password.pszUserName);
    EXPECT_STREQ("admin", user);
    FreeCredentialDataBuffer(user);
    VeskFreeLoadedCredentials(&loaded);

    // Never through a link: the file it points at stays as it was.
    std::string victim = path("victim");
    std::ofstream(victim) << "keep";
    std::string link = path("link");
    ASSERT_EQ(0, symlink(victim.c_str(), link.c_str()));
    // The link is refused with an error instead of being replaced or followed.
    EXPECT_EQ(EIO, VeskSaveCredentialsToFile(&c, link.c_str()));
    EXPECT_EQ("keep", readAll(victim));
}

TEST_F(CredentialTest, FileReaderCases)
{
    // For a failing load the type and texts are not compared, so their values in the table do not
    // matter.
    struct Case { const char* text; int rc; uint32_t type; const char* user; const char* password; };
    // In turn: both comment signs, a blank line, spaces around the equals sign and keys in mixed
    // case; an unknown format, which counts as plain; an unknown key, which is skipped, with no
    // newline at the end; a missing password, which is a format error.
    const Case cases[] = {
        {"# c\n; c\n\n  CredFmt = PLAIN\nUser=admin\nPASSWORD = pw\n", 0, VESK_CRED_PLAIN, "admin", "pw"},
        {"credfmt=weird\nuser=u\npassword=p\n", 0, VESK_CRED_PLAIN, "u", "p"},
        {"user=u\nbogus=1\npassword=p", 0, VESK_CRED_PLAIN, "u", "p"},
        {"user=u\n", EPROTO, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        std::string file = path("in");
        std::ofstream(file, std::ios::trunc) << c.text;
        VESK_CREDENTIALS r = {};
        EXPECT_EQ(c.rc, VeskLoadCredentialsFromFile(&r, file.c_str())) << c.text;
        if (c.rc == 0) {
            EXPECT_EQ(c.type, r.type);
            EXPECT_STREQ(c.user, r.u.password.pszUserName);
            EXPECT_STREQ(c.password, r.u.password.pszPassword);
        }
        // Also called after a failed load, which works because the structure was zeroed before.
        VeskFreeLoadedCredentials(&r);
    }
    VESK_CREDENTIALS r = {};
    // A file that cannot be opened gives EIO, an empty path is an invalid argument.
    EXPECT_EQ(EIO, VeskLoadCredentialsFromFile(&r, path("missing").c_str()));
    EXPECT_EQ(EINVAL, VeskLoadCredentialsFromFile(&r, ""));
}

TEST_F(CredentialTest, UseCredentialsCases)
{
    // "texts" tells whether a user name and password are filled in, "has" what VeskHasCredentials
    // must answer afterwards.
    struct Case { uint32_t type; bool texts; int rc; int has; };
    // Order matters: the smart card case follows an accepted plain login and still expects 0, so a
    // refused call also drops the credentials set before it. The default and none types count as
    // having credentials although they carry no texts.
    const Case cases[] = {{VESK_CRED_DEFAULT, false, 0, 1}, {VESK_CRED_NONE, false, 0, 1},
                          {VESK_CRED_STORED, false, EOPNOTSUPP, 0}, {VESK_CRED_PLAIN, false, EINVAL, 0},
                          {VESK_CRED_PLAIN, true, 0, 1}, {VESK_CRED_SMART_CARD, false, EOPNOTSUPP, 0},
                          {VESK_CRED_CERTIFICATE, false, EINVAL, 0}, {99, false, EINVAL, 0}};
    for (const Case& c : cases) {
        VESK_CREDENTIALS r = {};
        r.type = c.type;
        if (c.texts) {
            r.u.password.pszUserName = const_cast<char*>("u");
            r.u.password.pszPassword = const_cast<char*>("p");
        }
        EXPECT_EQ(c.rc, VeskUseCredentials(&r)) << c.type;
        EXPECT_EQ(c.has, VeskHasCredentials()) << c.type;
    }
    EXPECT_EQ(EINVAL, VeskUseCredentials(nullptr));
}

class StoredLoginTest : public SimFixture
{
};

TEST_F(StoredLoginTest, SavedFileLogsIn)
{
    // The controller must know the same login before the library tries it.
    m_sim->setUser("admin", "from-file-pw");
    VESK_CREDENTIALS plain = {};
    plain.type = VESK_CRED_PLAIN;
    plain.u.password.pszUserName = const_cast<char*>("admin");
    plain.u.password.pszPassword = const_cast<char*>("from-file-pw");
    std::string file = scratch("creds");
    ASSERT_EQ(0, VeskSaveCredentialsToFile(&plain, file.c_str()));
    VESK_CREDENTIALS loaded = {};
    ASSERT_EQ(0, VeskLoadCredentialsFromFile(&loaded, file.c_str()));
    ASSERT_EQ(0, VeskUseCredentials(&loaded)); // encoded texts are taken as they are
    // Freed before the login is tried, so the library must not lean on the loaded texts after
    // VeskUseCredentials returns.
    VeskFreeLoadedCredentials(&loaded);
    EXPECT_EQ(0, VeskVerifyCredentials());
}

class DebugPrintTest : public SimFixture
{
};

TEST_F(DebugPrintTest, StaysOffUnlessInitialised)
{
    std::string log = scratch("debug.log");
    // Naming a log in the environment is not enough without _DebugPrintInitialize. The fixture
    // makes that call itself when KAVO_CHANNEL_TRACE is set, so this test counts on that variable
    // being unset.
    setenv("ZORBEDEBUGLOG", log.c_str(), 1);
    EXPECT_FALSE(_DebugPrintEnabled(2));
    _DebugPrint("not written");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(log)));
    unsetenv("ZORBEDEBUGLOG");
}

TEST_F(DebugPrintTest, NulLogWritesNothing)
{
    // The mixed case shows that the name is matched without regard to case, and it wins over the
    // default log path passed below.
    setenv("ZORBEDEBUGLOG", "NuL", 1);
    _DebugPrintInitialize(nullptr, scratch("default.log").c_str(), nullptr);
    EXPECT_FALSE(_DebugPrintEnabled(0));
    _DebugPrint("dropped");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(scratch("default.log"))));
    _DebugPrintTerminate();
    // The environment belongs to the whole process and would otherwise carry over into later
    // tests.
    unsetenv("ZORBEDEBUGLOG");
}

TEST_F(DebugPrintTest, LogIsNeverWrittenThroughALink)
{
    std::string victim = scratch("victim");
    std::ofstream(victim) << "keep";
    std::string link = scratch("linked.log");
    ASSERT_EQ(0, symlink(victim.c_str(), link.c_str()));
    _DebugPrintInitialize(nullptr, link.c_str(), nullptr);
    _DebugPrint("dropped");
    _DebugPrintTerminate();
    EXPECT_EQ("keep", readAll(victim));
}

TEST_F(DebugPrintTest, NeverShowsSecrets)
{
    std::string log = scratch("trace.log");
    // Started before any login, so that the whole of each one is traced.
    _DebugPrintInitialize(nullptr, log.c_str(), nullptr);
    m_sim->setUser("operator-name", "Pa55-w0rd-secret");
    useLogin("operator-name", "Pa55-w0rd-secret");
    {
        VESK::Channel channel;
        TELM::CMD::GetOEM command(&channel);
        // Serves to make the channel log in; with offset 0 and an empty name it asks for no file.
        command.SetRepositoryRequest(0, "");
        EXPECT_TRUE(command.ExecuteCommand());
    }
    {
        // The Redfish session login over the same channel library.
        vantorsim::Services services(*m_sim);
        services.redfish.addUser("operator-name", "Pa55-w0rd-secret");
        redfish::Client client("local:");
        EXPECT_EQ(0, client.Login("operator-name", "Pa55-w0rd-secret"));
        EXPECT_EQ(0, client.Logout());
    }
    // Shares "Pa55" with the right password, so a single search below covers both. A new channel
    // is needed, since the login applies from the next channel preparation on.
    useLogin("operator-name", "wrong-Pa55");
    {
        VESK::Channel channel;
        TELM::CMD::GetOEM command(&channel);
        command.SetRepositoryRequest(0, "");
        EXPECT_FALSE(command.ExecuteCommand());
    }
    // Closes the log before it is read back.
    _DebugPrintTerminate();
    std::string text = readAll(log);
    // These four show that the log holds both login outcomes and the Redfish session. Without them
    // an empty log would pass the searches for secrets.
    EXPECT_NE(std::string::npos, text.find("Authentication successful"));
    EXPECT_NE(std::string::npos, text.find("Authentication failed"));
    EXPECT_NE(std::string::npos, text.find("redfish::Client::Login"));
    EXPECT_NE(std::string::npos, text.find("redfish::Transport::Login: Creating session"));
    EXPECT_EQ(std::string::npos, text.find("operator-name"));
    EXPECT_EQ(std::string::npos, text.find("Pa55"));
    char* encoded = EncodeCredentialData("Pa55-w0rd-secret");
    FreeCredentialDataBuffer(encoded);
}

} // namespace

namespace {

TEST(CredentialEncoding, WorksBeforeTheLibraryStarts)
{
    // No fixture here, so VeskInitialize has not been called by this test: encoding must manage
    // without the seeding that CredentialTest does in its SetUp.
    char* e = EncodeCredentialData("early-secret");
    ASSERT_NE(nullptr, e);
    char* d = DecodeCredentialData(e);
    EXPECT_STREQ("early-secret", d);
    FreeCredentialDataBuffer(d);
    FreeCredentialDataBuffer(e);
}

} // namespace
