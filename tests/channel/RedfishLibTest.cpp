// CRedfishLib end to end against the simulator: the adapter's operation
// words on the simulator's resource tree, answers inline and through BLOBs,
// the redirect rule, the HTTP status table, the re-login after a 401, the
// component download, BLOB commands, and the controller queries.
#include "SilentPeer.h"
#include "BlobWire.h"
#include "CGlobal.h"
#include "CLogger.h"
#include "CRedfishLib.h"
#include "RequestLogMask.h"
#include "RetCode.h"
#include "GzipBytes.h"
#include "SimFixture.h"
#include "SimServices.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <map>
#include <string>
#include <vector>

using vantorsim::JournalEntry;
using sim::RedfishService;

namespace {

const char* const kUser = "admin";
const char* const kPassword = "s3cret\"pw";

class RedfishLibTest : public SimFixture
{
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        m_services.reset(new vantorsim::Services(*m_sim));
        m_sim->setUser(kUser, kPassword);
        m_services->redfish.addUser(kUser, kPassword);
        m_services->redfish.tree().set("/redfish/v1/Systems/1", json("{\"Id\":\"1\",\"Power\":\"On\"}"));
        m_services->redfish.tree().addCollection("/redfish/v1/Things");
    }

    static Json::Value json(const std::string& text)
    {
        Json::Value v;
        Json::Reader().parse(text, v);
        return v;
    }

    std::unique_ptr<CRedfishLib> client(bool withCredentials = true)
    {
        return std::unique_ptr<CRedfishLib>(withCredentials ? new CRedfishLib(kUser, kPassword, true)
                                                            : new CRedfishLib(QString(), QString(), true));
    }

    // Requests of the Redfish journal with that method and URI.
    int httpCount(const std::string& method, const std::string& uri) const
    {
        int n = 0;
        for (const auto& r : m_services->redfish.journal())
            n += r.method == method && sim::ResourceTree::normalize(r.uri) == uri ? 1 : 0;
        return n;
    }

    // What the process's logger wrote into a file of this test while
    // `action` ran.
    QByteArray loggedWhile(const std::function<void()>& action)
    {
        const QString logFile = QString::fromStdString(scratch("kavo_1.log"));
        QFile::remove(logFile);
        CLogger logger;
        EXPECT_TRUE(logger.initialize());
        EXPECT_TRUE(logger.registerLogFile(logFile, QStringLiteral("test")));
        CGlobal::gp_logger = &logger;
        CGlobal::g_gLogFilepath = logFile;
        action();
        CGlobal::gp_logger = nullptr;
        logger.unregisterLogFile(logFile);
        QFile f(logFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    RedfishService::Scripted answer(int status, const std::string& body = "{}", int times = 1)
    {
        RedfishService::Scripted s;
        s.status = status;
        s.body = body;
        s.times = times;
        return s;
    }

    std::unique_ptr<vantorsim::Services> m_services;
};

} // namespace

TEST_F(RedfishLibTest, OperationWordsOnTheResourceTree)
{
    auto lib = client();
    QByteArray out;
    EXPECT_EQ(lib->executeRedfishCall("rawget", "/redfish/v1/Systems/1/", "", out, 0), RC_OK);
    EXPECT_EQ(out, "{\"Id\":\"1\",\"Power\":\"On\"}");
    EXPECT_EQ(lib->executeRedfishCall("rawpatch", "/redfish/v1/Systems/1/", "{\"Power\":\"Off\"}", out, 0), RC_OK);
    EXPECT_EQ(m_services->redfish.tree().document("/redfish/v1/Systems/1")["Power"].asString(), "Off");
    EXPECT_EQ(lib->executeRedfishCall("rawput", "/redfish/v1/Doc", "{\"a\":\n1}", out, 0), RC_OK);
    EXPECT_EQ(m_services->redfish.tree().document("/redfish/v1/Doc")["a"].asInt(), 1);
    EXPECT_EQ(lib->executeRedfishCall("RAWPOST", "/redfish/v1/Things/", "{\"Name\":\"x\"}", out, 0), RC_OK);
    EXPECT_TRUE(m_services->redfish.tree().exists("/redfish/v1/Things/1"));
    EXPECT_EQ(lib->executeRedfishCall("rawdelete", "/redfish/v1/Things/1", "", out, 0), RC_OK);
    EXPECT_FALSE(m_services->redfish.tree().exists("/redfish/v1/Things/1"));

    // The provider header goes with every change, never with a GET; the
    // session token with every request.
    for (const auto& r : m_services->redfish.journal()) {
        if (r.uri.find("Sessions") != std::string::npos)
            continue;
        EXPECT_EQ(r.header("X-DQLN-TOVI-PROVIDER-ID"), r.method == "GET" ? "" : "KAVO-PROVIDER") << r.method;
        EXPECT_FALSE(r.header("X-Auth-Token").empty());
        EXPECT_EQ(r.header("OData-Version"), "4.0");
        EXPECT_EQ(r.header("User-Agent"), "libzorbsrv/1.5.0.0 (VMware)");
    }
    // A body written with bare line feeds travels with CR LF.
    EXPECT_EQ(m_services->redfish.journal()[3].body, "{\"a\":\r\n1}");

    // An unknown word sends nothing and leaves output alone; an empty body
    // is refused before anything is sent.
    const size_t before = m_services->redfish.journal().size();
    out = "kept";
    EXPECT_EQ(lib->executeRedfishCall("rawfetch", "/redfish/v1/", "", out, 0), RC_FAILURE);
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(lib->executeRedfishCall("rawpost", "/redfish/v1/Things", "", out, 0), RC_HTTP_OTHER);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(m_services->redfish.journal().size(), before);
}

TEST_F(RedfishLibTest, OlderControllerGetsTheOtherProviderAndNoODataVersion)
{
    CRedfishLib lib(kUser, kPassword, false);
    QByteArray out;
    ASSERT_EQ(lib.executeRedfishCall("rawpatch", "/redfish/v1/Systems/1", "{\"Power\":\"Off\"}", out, 0), RC_OK);
    const auto journal = m_services->redfish.journal();
    EXPECT_EQ(journal.back().header("X-DQLN-TOVI-PROVIDER-ID"), "ZORBKAVO-PROVIDER");
    EXPECT_EQ(journal.back().header("OData-Version"), "");
}

TEST_F(RedfishLibTest, SmallRequestIsOneExchangeLargeOnesUseBlobs)
{
    auto lib = client();
    QByteArray out;
    m_sim->journal().clear();
    ASSERT_EQ(lib->executeRedfishCall("rawget", "/redfish/v1/Systems/1", "", out, 0), RC_OK);
    EXPECT_EQ(requests(-1), 1u);   // one packet: the Redfish operation, inline both ways
    EXPECT_EQ(operations()[BLOB_OP_REDFISH], 1);

    // A large answer comes back through a BLOB that is read and deleted.
    Json::Value big;
    big["Data"] = std::string(10000, 'd');
    m_services->redfish.tree().set("/redfish/v1/Big", big);
    m_sim->journal().clear();
    ASSERT_EQ(lib->executeRedfishCall("rawget", "/redfish/v1/Big", "", out, 0), RC_OK);
    EXPECT_EQ(out.size(), 10011);
    std::map<int, int> ops = operations();
    EXPECT_EQ(ops[BLOB_OP_REDFISH], 1);
    EXPECT_EQ(ops[BLOB_OP_GETINFO], 1);
    EXPECT_EQ(ops[BLOB_OP_READ], 3);
    EXPECT_EQ(ops[BLOB_OP_DELETE], 1);

    // The switch forces even small answers through a BLOB.
    m_services->blobs.setForceBlobResponses(true);
    m_sim->journal().clear();
    ASSERT_EQ(lib->executeRedfishCall("rawget", "/redfish/v1/Systems/1", "", out, 0), RC_OK);
    EXPECT_EQ(out, "{\"Id\":\"1\",\"Power\":\"On\"}");
    EXPECT_EQ(operations()[BLOB_OP_READ], 1);
    m_services->blobs.setForceBlobResponses(false);

    // A large request goes in a request BLOB, deleted afterwards.
    const std::string body = "{\"Blob\":\"" + std::string(5000, 'b') + "\"}";
    m_sim->journal().clear();
    ASSERT_EQ(lib->executeRedfishCall("rawput", "/redfish/v1/Large", QString::fromStdString(body), out, 0), RC_OK);
    // The answer (the stored document) is as large and comes back in a BLOB.
    ops = operations();
    EXPECT_EQ(ops[BLOB_OP_CREATE], 1);
    EXPECT_EQ(ops[BLOB_OP_WRITE], 2);
    EXPECT_EQ(ops[BLOB_OP_READ], 2);
    EXPECT_EQ(ops[BLOB_OP_DELETE], 2);
    EXPECT_EQ(m_services->redfish.journal().back().body, body);
    EXPECT_EQ(m_services->blobs.count(), 0u);   // no BLOB left behind
}

TEST_F(RedfishLibTest, PermanentRedirectIsFollowedOnce)
{
    auto lib = client();
    QByteArray out;
    m_services->redfish.addRedirect("/redfish/v1/Old", "https://127.0.0.1/redfish/v1/Systems/1");
    EXPECT_EQ(lib->executeRedfishCall("rawget", "/redfish/v1/Old/", "", out, 0), RC_OK);
    EXPECT_EQ(out, "{\"Id\":\"1\",\"Power\":\"On\"}");
    EXPECT_EQ(httpCount("GET", "/redfish/v1/Old"), 1);
    EXPECT_EQ(httpCount("GET", "/redfish/v1/Systems/1"), 1);

    // A second redirect is not followed; a path-only Location neither.
    m_services->redfish.addRedirect("/redfish/v1/A", "https://127.0.0.1/redfish/v1/B");
    m_services->redfish.addRedirect("/redfish/v1/B", "https://127.0.0.1/redfish/v1/Systems/1");
    EXPECT_EQ(lib->executeRedfishCall("rawget", "/redfish/v1/A", "", out, 0), RC_HTTP_OTHER);
    m_services->redfish.addRedirect("/redfish/v1/C", "/redfish/v1/Systems/1");
    EXPECT_EQ(lib->executeRedfishCall("rawget", "/redfish/v1/C", "", out, 0), RC_HTTP_OTHER);
    EXPECT_EQ(httpCount("GET", "/redfish/v1/Systems/1"), 1);
}

TEST_F(RedfishLibTest, HttpStatusesMapToRetCodes)
{
    auto lib = client();
    struct Case { const char* word; int status; const char* body; int code; } cases[] = {
        {"rawget", 200, "{\"a\":1}", RC_OK},        {"rawget", 200, "no json", RC_NO_JSON_BODY},
        {"RAWGET", 200, "no json", RC_OK},          {"rawget", 200, "", RC_NO_JSON_BODY},
        {"rawpost", 201, "{}", RC_OK},              {"rawdelete", 204, "", RC_HTTP_204},
        {"rawpatch", 412, "{\"error\":1}", RC_HTTP_412}, {"rawput", 500, "{}", RC_HTTP_500},
        {"rawget", 400, "{}", RC_HTTP_400},         {"rawget", 404, "{}", RC_HTTP_404},
        {"rawput", 415, "{}", RC_HTTP_415},         {"rawget", 409, "{}", RC_HTTP_OTHER},
        {"rawget", 302, "{}", RC_HTTP_OTHER},       {"rawget", 202, "{}", RC_HTTP_OTHER},
    };
    for (const Case& c : cases) {
        m_services->redfish.script("", "/redfish/v1/Scripted", answer(c.status, c.body));
        QByteArray out;
        EXPECT_EQ(lib->executeRedfishCall(c.word, "/redfish/v1/Scripted", "{\"x\":1}", out, 0), c.code)
            << c.word << " " << c.status;
        EXPECT_EQ(out, QByteArray(c.body)) << c.word << " " << c.status;   // the answer's body, errors too
    }
}

TEST_F(RedfishLibTest, UnauthorizedAnswerCostsOneReloginAndOneRepeat)
{
    auto lib = client();
    QByteArray out;
    ASSERT_EQ(m_services->redfish.loginCount(), 1u);
    m_services->redfish.script("GET", "/redfish/v1/Systems/1", answer(401, "{\"error\":\"auth\"}"));
    EXPECT_EQ(lib->executeRedfishCall("rawget", "/redfish/v1/Systems/1", "", out, 0), RC_OK);
    EXPECT_EQ(out, "{\"Id\":\"1\",\"Power\":\"On\"}");
    EXPECT_EQ(m_services->redfish.loginCount(), 2u);
    EXPECT_EQ(httpCount("GET", "/redfish/v1/Systems/1"), 2);

    // Answered 401 twice: 21 after a second re-login, and no third request.
    m_services->redfish.script("GET", "/redfish/v1/Systems/1", answer(401, "{}", 2));
    EXPECT_EQ(lib->executeRedfishCall("rawget", "/redfish/v1/Systems/1", "", out, 0), RC_HTTP_401);
    EXPECT_EQ(m_services->redfish.loginCount(), 4u);
    EXPECT_EQ(httpCount("GET", "/redfish/v1/Systems/1"), 4);

    // An expired session token is answered 401 and replaced the same way.
    m_services->redfish.expireSessions();
    EXPECT_EQ(lib->executeRedfishCall("rawget", "/redfish/v1/Systems/1", "", out, 0), RC_OK);
    EXPECT_EQ(m_services->redfish.loginCount(), 5u);
}

// A controller that asks for no login.
class RedfishLibOpenTest : public SimFixture
{
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        m_services.reset(new vantorsim::Services(*m_sim));
        m_services->redfish.tree().set("/redfish/v1", Json::Value(Json::objectValue));
    }
    std::unique_ptr<vantorsim::Services> m_services;
};

TEST_F(RedfishLibOpenTest, WithoutCredentialsNoSessionIsOpened)
{
    CRedfishLib lib{QString(), QString(), true};
    QByteArray out;
    EXPECT_EQ(lib.executeRedfishCall("rawget", "/redfish/v1", "", out, 0), RC_OK);
    EXPECT_EQ(out, "{}");
    EXPECT_EQ(m_services->redfish.loginCount(), 0u);
    const auto journal = m_services->redfish.journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal.back().header("X-Auth-Token"), "");
}

TEST_F(RedfishLibOpenTest, ChannelRefusalWithoutCredentialsIsReturnedAtOnce)
{
    m_sim->setUser(kUser, kPassword);   // the channel now asks for a login
    CRedfishLib lib{QString(), QString(), true};
    QByteArray out = "kept";
    EXPECT_EQ(lib.executeRedfishCall("rawget", "/redfish/v1", "", out, 0), RC_ACCESS_DENIED);
    EXPECT_EQ(out, "kept");
    EXPECT_TRUE(m_services->redfish.journal().empty());
}

TEST_F(RedfishLibTest, SessionEndsWhenTheObjectGoes)
{
    {
        auto lib = client();
        EXPECT_EQ(m_services->redfish.sessionCount(), 1u);
    }
    EXPECT_EQ(m_services->redfish.sessionCount(), 0u);
    EXPECT_EQ(m_services->redfish.journal().back().method, "DELETE");
}

TEST_F(RedfishLibTest, GzipPut)
{
    auto lib = client();
    QByteArray packed = kavotest::gzip("{\"z\":1}");
    EXPECT_EQ(lib->executeUpdateGZip("/redfish/v1/Zipped", packed.data(), packed.size(), true), RC_OK);
    EXPECT_EQ(m_services->redfish.tree().document("/redfish/v1/Zipped")["z"].asInt(), 1);
    EXPECT_EQ(m_services->redfish.journal().back().header("Content-Encoding"), "gzip");
    // An error status maps as for any REST word, and is not repeated.
    m_services->redfish.script("PUT", "/redfish/v1/Zipped", answer(500, "{}", 2));
    const int puts = httpCount("PUT", "/redfish/v1/Zipped");
    EXPECT_EQ(lib->executeUpdateGZip("/redfish/v1/Zipped", packed.data(), packed.size(), true), RC_HTTP_500);
    EXPECT_EQ(httpCount("PUT", "/redfish/v1/Zipped"), puts + 1);
    m_services->redfish.script("PUT", "/redfish/v1/Zipped", answer(404));
    EXPECT_EQ(lib->executeUpdateGZip("/redfish/v1/Zipped", packed.data(), packed.size(), true), RC_HTTP_500);
    EXPECT_EQ(lib->executeUpdateGZip("/redfish/v1/Zipped", packed.data(), packed.size(), true), RC_HTTP_404);
}

TEST_F(RedfishLibTest, ComponentDownloadToAFile)
{
    auto lib = client();
    std::string content(5000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = char(i * 7);
    {
        QFile f(QString::fromStdString(repoFile("comp.bin")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content.data(), int(content.size()));
    }
    QByteArray out;
    const QString target = QString::fromStdString(scratch("comp.bin"));
    EXPECT_EQ(lib->executeRedfishCall("downloadcomp", "comp.bin", target, out, 0), RC_OK);
    QFile got(target);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), QByteArray(content.data(), int(content.size())));
    EXPECT_EQ(lib->executeRedfishCall("downloadcomp", "missing.bin", target + ".2", out, 0), RC_FAILURE);
}

TEST_F(RedfishLibTest, BlobCommands)
{
    auto lib = client();
    const QString in = QString::fromStdString(scratch("in.txt"));
    const QString back = QString::fromStdString(scratch("back.txt"));
    {
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(9000, 'L'));
    }
    QByteArray out;
    EXPECT_EQ(lib->executeRedfishCall("zorbskerry", "--write --key logs.tgz --namespace tmp -f " + in, "", out, 0), RC_OK);
    std::string stored;
    ASSERT_TRUE(m_services->blobs.get("tmp", "logs.tgz", stored));
    EXPECT_EQ(stored, std::string(9000, 'L'));
    m_services->blobs.put("tmp", "other", "o");
    out = "before\n";
    EXPECT_EQ(lib->executeRedfishCall("zorbskerry", "--list --namespace tmp", "", out, 0), RC_OK);
    EXPECT_EQ(out, "before\nlogs.tgz\nother\n");
    EXPECT_EQ(lib->executeRedfishCall("zorbskerry", "--read --key logs.tgz --namespace tmp -f " + back, "", out, 0), RC_OK);
    QFile f(back);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(9000, 'L'));
    EXPECT_EQ(lib->executeRedfishCall("zorbskerry", "--delete --key logs.tgz --namespace tmp", "", out, 0), RC_OK);
    EXPECT_FALSE(m_services->blobs.exists("tmp", "logs.tgz"));

    // Invalid commands.
    EXPECT_EQ(lib->executeRedfishCall("zorbskerry", "--list --namespace ", "", out, 0), RC_FAILURE);
    EXPECT_EQ(lib->executeRedfishCall("zorbskerry", "--read --key other --namespace tmp", "", out, 0), RC_FAILURE);
    EXPECT_EQ(lib->executeRedfishCall("zorbskerry", "--delete --key  other --namespace tmp", "", out, 0), RC_FAILURE);
    EXPECT_EQ(lib->executeRedfishCall("zorbskerry", "--move --key other --namespace tmp", "", out, 0), RC_FAILURE);
    EXPECT_TRUE(m_services->blobs.exists("tmp", "other"));
}

// A "-f" file that cannot be read fails the write before anything is
// created: no empty BLOB is reported as stored, an earlier one stays.
TEST_F(RedfishLibTest, BlobWriteOfAnUnreadableFileFails)
{
    auto lib = client();
    m_services->blobs.put("tmp", "kept", "earlier");
    const QString missing = QString::fromStdString(scratch("missing.txt"));
    const QString folder = QString::fromStdString(scratch("a-folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QByteArray out;
    for (const QString& file : {missing, folder}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(lib->executeRedfishCall("zorbskerry", "--write --key new --namespace tmp -f " + file, "", out, 0),
                  RC_FAILURE);
        EXPECT_EQ(lib->executeRedfishCall("zorbskerry", "--write --key kept --namespace tmp -f " + file, "", out, 0),
                  RC_FAILURE);
    }
    EXPECT_FALSE(m_services->blobs.exists("tmp", "new"));
    std::string kept;
    ASSERT_TRUE(m_services->blobs.get("tmp", "kept", kept));
    EXPECT_EQ(kept, "earlier");
    EXPECT_TRUE(m_services->blobs.journal().entries(sim::BlobJournal::Operation::Create, "tmp").empty());
}

TEST_F(RedfishLibTest, KeyOrNamespaceHoldingDashFCannotMoveTheOutputFile)
{
    auto lib = client();
    m_services->blobs.put("ns-f", "my-file-f", "payload");
    const QString target = QString::fromStdString(scratch("wanted.out"));
    QByteArray out;
    EXPECT_EQ(lib->executeRedfishCall("zorbskerry", "--read --key my-file-f --namespace ns-f -f " + target, "", out, 0),
              RC_OK);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("payload"));
    EXPECT_FALSE(QFile::exists("--namespace"));
    EXPECT_FALSE(QFile::exists("ns-f"));
}

TEST_F(RedfishLibTest, SecurityStateNames)
{
    auto lib = client();
    struct Case { int state; const char* name; bool result; } cases[] = {
        {3, "Production", false}, {4, "High Security", false}, {5, "FIPS", false}, {6, "CNSA", false},
        {7, "", true},
    };
    for (const Case& c : cases) {
        m_sim->setSecurityState(c.state);
        QString state = QStringLiteral("earlier text");
        EXPECT_EQ(lib->getVantorSecurityState(state), c.result) << c.state;
        EXPECT_EQ(state, QString::fromLatin1(c.name)) << c.state;
    }
}

TEST_F(RedfishLibTest, FirmwareVersionAsIntegers)
{
    auto lib = client();
    int generation = 0, major = 0, minor = 0;
    ASSERT_EQ(lib->getVantorFirmwareVersion(generation, major, minor), RC_OK);
    EXPECT_EQ(generation, 5);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 30);
    float version = 0;
    ASSERT_EQ(lib->getVantorFirmwareVersion(generation, version), RC_OK);
    EXPECT_FLOAT_EQ(version, 2.3f);
    // 2.05 and 2.50 differ as integers.
    m_sim->setFirmware(5, 2, 5);
    ASSERT_EQ(lib->getVantorFirmwareVersion(generation, major, minor), RC_OK);
    EXPECT_EQ(minor, 5);
}

// A body is masked by its JSON values: secret members whole, and in every
// string that holds "://" everything up to its last "@", whatever the
// password holds; the host and path after it stay readable. A body that is
// not JSON is not logged at all.
TEST(RedfishLibMask, BodiesAreMaskedByTheirJsonValues)
{
    const struct
    {
        const char* body;
        const char* masked;   // nullptr: not logged
    } cases[] = {
        {R"({"UserName":"admin","Password":"p\"w","SessionToken" : "abc","PrivateKey":{"k":1},"Name":"kept"})",
         R"({"Name":"kept","Password":"<********>","PrivateKey":"<********>",)"
         R"("SessionToken":"<********>","UserName":"admin"})"},
        {R"({"Image":"https://user:pw@host/x.iso"})", R"({"Image":"https://<********>@host/x.iso"})"},
        {R"({"Image":"https://user:p@ss@host/x.iso"})", R"({"Image":"https://<********>@host/x.iso"})"},
        {R"({"Image":"http://user:pa/ss:w@host/x.iso"})", R"({"Image":"http://<********>@host/x.iso"})"},
        {R"({"Image":"http://user:a b\"c\\d@host/x.iso"})", R"({"Image":"http://<********>@host/x.iso"})"},
        {R"({"A":"ftp://a:b@h1","B":["ftp://c:d@h2",{"C":"HTTPS://e:f@h3"}]})",
         R"({"A":"ftp://<********>@h1","B":["ftp://<********>@h2",{"C":"HTTPS://<********>@h3"}]})"},
        // Text before "://" that is no scheme name may be part of the login.
        {R"({"Uri":"admin:se://cret@host/b.iso"})", R"({"Uri":"<********>@host/b.iso"})"},
        {R"({"Mail":"ops@example.com","Uri":"https://host/no/login","N":5})",
         R"({"Mail":"ops@example.com","N":5,"Uri":"https://host/no/login"})"},
        {"link is https://u:a@b/c@h/p", nullptr},
        {R"({"Image":"https://u:p@h/x.iso"} trailing)", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const std::optional<QString> masked = maskSecretsInBody(QString::fromUtf8(c.body));
        ASSERT_EQ(masked.has_value(), c.masked != nullptr);
        if (c.masked) {
            EXPECT_EQ(*masked, QString::fromUtf8(c.masked));
        }
    }
    // Nesting past the reader's limit is not logged either.
    const QString deep = QString("[").repeated(100) + QString("]").repeated(100);
    EXPECT_FALSE(maskSecretsInBody(deep).has_value());
}

TEST_F(RedfishLibTest, FailedReloginReturnsTheFirstResultAndKeepsItsBody)
{
    auto lib = client();
    m_services->redfish.script("GET", "/redfish/v1/Systems/1", answer(401, "{\"first\":true}"));
    m_services->redfish.script("POST", RedfishService::SessionsUri, answer(401, "{}"));
    QByteArray out;
    EXPECT_EQ(lib->executeRedfishCall("rawget", "/redfish/v1/Systems/1", "", out, 0), RC_HTTP_401);
    EXPECT_EQ(out, "{\"first\":true}");
    EXPECT_EQ(httpCount("GET", "/redfish/v1/Systems/1"), 1);
    // The object still works: the next call logs in again.
    EXPECT_EQ(lib->executeRedfishCall("rawget", "/redfish/v1/Systems/1", "", out, 0), RC_OK);
}

TEST_F(RedfishLibTest, ChannelFailureAfterASuccessIsNeverSuccess)
{
    auto lib = client();
    QByteArray out;
    ASSERT_EQ(lib->executeRedfishCall("rawget", "/redfish/v1/Systems/1", "", out, 0), RC_OK);
    vantorsim::Fault silence;
    silence.kind = vantorsim::FaultKind::NoAnswer;
    silence.command = VESK_CMD_BLOB;
    silence.count = 2;
    m_sim->faults().add(silence);
    kavotest::SilentPeer silent;
    EXPECT_EQ(lib->executeRedfishCall("rawget", "/redfish/v1/Systems/1", "", out, 0), RC_HTTP_OTHER);
    EXPECT_TRUE(out.isEmpty());
}

// A forged Redfish answer sent in the clear on the sealed channel never
// reaches the caller, whatever its header claims: the channel refuses it and
// is renegotiated, and the adapter's one repetition gets the real document.
TEST_F(RedfishLibTest, AnswerInTheClearNeverReachesTheCaller)
{
    struct Case { const char* name; int command; int service; } cases[] = {
        {"as itself", -1, -1},
        {"as a status answer", VESK_CMD_GET_STATUS, -1},
        {"as a ping answer", VESK_CMD_PING, -1},
        {"as another service", -1, VESK_SERVICE_BLACKBOX},
    };
    const std::string http = "HTTP/1.1 200 OK\r\nContent-Length: 15\r\n\r\n{\"Id\":\"forged\"}";
    auto lib = client();
    QByteArray out;
    ASSERT_EQ(lib->executeRedfishCall("rawget", "/redfish/v1/Systems/1", "", out, 0), RC_OK);
    for (const Case& c : cases) {
        vantorsim::Fault forged;
        forged.kind = vantorsim::FaultKind::Forge;
        forged.command = VESK_CMD_BLOB;
        forged.answerCommand = c.command;
        forged.answerService = c.service;
        forged.clear = true;
        forged.reply = [&http](const vantorsim::Bytes&) {
            vantorsim::Bytes r = vantorsim::Controller::answer(RF_RSP_OFF_INLINE_TEXT + http.size(), 0);
            vesk_put32(r.data() + RF_RSP_OFF_INLINE_LENGTH, uint32_t(http.size()));
            memcpy(r.data() + RF_RSP_OFF_INLINE_TEXT, http.data(), http.size());
            return r;
        };
        m_sim->faults().add(forged);
        const size_t agreements = requests(VESK_CMD_KEY_AGREEMENT);
        out.clear();
        EXPECT_EQ(lib->executeRedfishCall("rawget", "/redfish/v1/Systems/1", "", out, 0), RC_OK) << c.name;
        EXPECT_EQ(out, "{\"Id\":\"1\",\"Power\":\"On\"}") << c.name;
        EXPECT_LT(agreements, requests(VESK_CMD_KEY_AGREEMENT)) << c.name; // renegotiated
    }
}

TEST_F(RedfishLibTest, EmptyNamespaceListsNothing)
{
    auto lib = client();
    QByteArray out = "as it was";
    EXPECT_EQ(lib->executeRedfishCall("zorbskerry", "--list --namespace nothing", "", out, 0), RC_OK);
    EXPECT_EQ(out, "as it was");
}

TEST_F(RedfishLibTest, LoggedBodiesAndLinksShowNoSecrets)
{
    const QByteArray text = loggedWhile([&] {
        auto lib = client();
        m_services->redfish.script("PATCH", "/redfish/v1/AccountService/Accounts/1", answer(400, "{}"));
        QByteArray out;
        EXPECT_EQ(lib->executeRedfishCall("rawpatch", "/redfish/v1/AccountService/Accounts/1",
                                          "{\"UserName\":\"ops\",\"Password\":\"Hunter2-secret\","
                                          "\"Image\":\"https://ops:Media-pw@host/a.iso\"}",
                                          out, 0),
                  RC_HTTP_400);
        // A whole URL is no request target: refused unsent (no status came,
        // which the status table calls "other"), and still logged masked.
        const size_t sent = m_services->redfish.journal().size();
        EXPECT_EQ(lib->executeRedfishCall("rawget", "https://ops:Link-pw@host/redfish/v1/", "", out, 0),
                  RC_HTTP_OTHER);
        EXPECT_EQ(m_services->redfish.journal().size(), sent);
    });
    EXPECT_TRUE(text.contains("Content provided for the Transaction is"));
    EXPECT_TRUE(text.contains("<********>"));
    for (const char* secret : {"Hunter2-secret", "Media-pw", "Link-pw", kPassword})
        EXPECT_FALSE(text.contains(secret)) << secret;
}

// The session's Location, when it names no path of the controller's, is
// never the target of the session's DELETE: neither after a 401 (the new
// login) nor at the client's end.
TEST_F(RedfishLibTest, AStraySessionLocationIsNeverDeleted)
{
    for (const char* location : {"https://127.0.0.1/redfish/v1/SessionService/Sessions/1 X", "//other.example/x",
                                 "file:///etc/passwd", "https://127.0.0.1/redfish/v1/SessionService/Sessions/1\tX"}) {
        SCOPED_TRACE(location);
        // The login, the new login after each 401.
        RedfishService::Scripted created = answer(201, "{}", 3);
        created.headers = {{"X-Auth-Token", "token"}, {"Location", location}};
        m_services->redfish.script("POST", RedfishService::SessionsUri, created);
        m_services->redfish.script("GET", "/redfish/v1/Systems/1", answer(401, "{}", 2));
        const size_t before = m_services->redfish.journal().size();
        {
            auto lib = client();
            QByteArray out;
            EXPECT_EQ(lib->executeRedfishCall("rawget", "/redfish/v1/Systems/1", "", out, 0), RC_HTTP_401);
        }
        std::vector<std::string> sent;
        const auto journal = m_services->redfish.journal();
        for (size_t i = before; i < journal.size(); ++i)
            sent.push_back(journal[i].method + " " + sim::ResourceTree::normalize(journal[i].uri));
        const std::string login = "POST " + sim::ResourceTree::normalize(RedfishService::SessionsUri);
        EXPECT_EQ(sent, (std::vector<std::string>{login, "GET /redfish/v1/Systems/1", login,
                                                  "GET /redfish/v1/Systems/1", login}));
    }
}

// An answer beyond the BLOB store's 32 MiB read is refused unread, and the
// log names the refusal instead of an HTTP status the controller never sent.
TEST_F(RedfishLibTest, AnAnswerBeyondThirtyTwoMebibytesIsNamedInTheLog)
{
    m_services->redfish.script("GET", "/redfish/v1/Huge", answer(200, std::string(BLOB_MAX_READ_TOTAL + 1, 'h')));
    const QByteArray text = loggedWhile([&] {
        auto lib = client();
        QByteArray out;
        EXPECT_NE(lib->executeRedfishCall("rawget", "/redfish/v1/Huge", "", out, 0), RC_OK);
        EXPECT_TRUE(out.isEmpty());
    });
    EXPECT_TRUE(text.contains("The controller's BLOB is larger than the 33554432 bytes (32 MiB) a read takes: it is "
                              "refused unread"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("HTTP status: 0")) << text.toStdString();
    EXPECT_EQ(m_services->blobs.count(), 0u) << "the refused answer's BLOB is deleted all the same";
}
