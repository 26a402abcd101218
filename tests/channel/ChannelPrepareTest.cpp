// Channel preparation end to end against the simulator: negotiation in both
// methods, login, sealed exchanges both ways, refusals, a second channel, and
// a fresh handshake after the controller restarts.
#include "SimFixture.h"
#include "Vantor.h"
#include "VeskCommand.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <vector>

using vantorsim::Bytes;
using vantorsim::JournalEntry;

namespace {

const uint16_t kEcho = 0x0300; // a command the tests give the simulator

// The request journal entries of one command.
std::vector<JournalEntry> entriesOf(const vantorsim::Controller& sim, JournalEntry::Kind kind, int command)
{
    // The entries are copied in journal order, so back() is the latest one and the result does not
    // change when later exchanges add to the journal.
    std::vector<JournalEntry> out;
    for (const JournalEntry& e : sim.journal().entries())
        if (e.kind == kind && e.command == command)
            out.push_back(e);
    return out;
}

// Gives each test a simulated controller with an echo command, a fixed text behind the legacy
// flash command and one account, "admin". The simulator starts in security state 3. A channel is
// prepared by its first exchange, so failures in negotiation or login appear as the result of
// echo(), and a test must set state, firmware and login before that call. Credentials are used
// only where a test calls useLogin.
class ChannelPrepareTest : public SimFixture
{
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        // The request comes back unchanged, which lets echo() compare every byte after the header.
        m_sim->registerHandler(kEcho, [](vantorsim::Session&, const Bytes& q) { return q; });
        // This is the command behind Vantor::GetPassString, which the restart test uses to go
        // through the command layer instead of a bare packet exchange.
        m_sim->registerHandler(VESK_CMD_LEGACY_FLASH, [](vantorsim::Session&, const Bytes&) {
            Bytes r = vantorsim::Controller::answer(VESK_LEGACY_RSP_SIZE, 0);
            memcpy(r.data() + VESK_LEGACY_OFF_TEXT, "pass-text", 9);
            return r;
        });
        m_sim->setUser("admin", "s3cret-pw");
    }

    // One echo exchange of `size` bytes on the channel; the exchange's result.
    int echo(HCHANNEL ch, uint16_t size, std::vector<uint8_t>* answer = nullptr)
    {
        // The size must be at least 8, the length of the header. The response buffer is larger
        // than any answer expected here, so its size never decides a result.
        std::vector<uint8_t> request(size, 0), response(4096, 0);
        for (uint16_t i = 8; i < size; ++i)
            request[i] = uint8_t(i * 7);
        VESKHDR* h = reinterpret_cast<VESKHDR*>(request.data());
        h->PktLen = size;
        h->Sequence = VESK::Channel::NextSequence();
        h->Command = kEcho;
        int rc = VeskPacketExchange(ch, h, response.data(), int(response.size()));
        // Altered contents give -1, which is neither success nor one of the errno values the tests
        // expect. The header is left out of the comparison.
        if (rc == 0 && memcmp(request.data() + 8, response.data() + 8, size - 8) != 0)
            return -1;
        if (answer)
            *answer = response;
        return rc;
    }

    uint8_t negotiatedMethod()
    {
        // Takes the latest key agreement, so after a renegotiation the new method counts. Without
        // any, the test is marked as failed and 0xFF is returned instead of reading from an empty
        // list.
        auto kex = entriesOf(*m_sim, JournalEntry::Request, VESK_CMD_KEY_AGREEMENT);
        EXPECT_FALSE(kex.empty());
        return kex.empty() ? 0xFF : kex.back().plain[VESK_KEX_OFF_METHOD];
    }
};

// The security state selects the method: 3 and 4 use RSA, 6 uses ECDHE. The minor field is the
// last part of firmware 5.1.x; 30 is the lowest that allows ECDHE, and the refusal at 29 has its
// own test.
struct MethodCase
{
    const char* name;
    int securityState;
    int minor;
    uint8_t method;
};

class MethodTest : public ChannelPrepareTest, public ::testing::WithParamInterface<MethodCase>
{
};

TEST_P(MethodTest, NegotiatesLogsInAndSealsBothWays)
{
    m_sim->setSecurityState(GetParam().securityState);
    m_sim->setFirmware(5, 1, GetParam().minor);
    // Must come before the first echo, because the login is sent while that exchange prepares the
    // channel.
    useLogin("admin", "s3cret-pw");
    VESK::Channel channel;
    ASSERT_EQ(0, channel.LastError());
    // The streamed part is evaluated only when the assertion fails, so the journal is printed just
    // then; the comma expression leaves an empty string for the message.
    ASSERT_EQ(0, echo(channel.Handle(), 200)) << (dumpJournal(), "");
    ASSERT_EQ(0, echo(channel.Handle(), 4048)); // the largest plain packet that can be sealed
    EXPECT_EQ(GetParam().method, negotiatedMethod());

    auto logins = entriesOf(*m_sim, JournalEntry::Request, VESK_CMD_LOGIN);
    // Two echoes but a single login: the second exchange uses the session the first one set up.
    ASSERT_EQ(1u, logins.size());
    EXPECT_TRUE(logins[0].sealed);
    const std::string password = "s3cret-pw";
    auto has = [](const Bytes& b, const std::string& text) {
        return std::search(b.begin(), b.end(), text.begin(), text.end()) != b.end();
    };
    // The journal keeps each request both as understood and as sent. The password must be in the
    // first, which shows it was really transmitted, and absent from the second.
    EXPECT_TRUE(has(logins[0].plain, password));
    EXPECT_FALSE(has(logins[0].wire, password));
    auto echoes = entriesOf(*m_sim, JournalEntry::Request, kEcho);
    auto answers = entriesOf(*m_sim, JournalEntry::Response, kEcho);
    ASSERT_EQ(2u, echoes.size());
    ASSERT_EQ(2u, answers.size());
    for (const auto& e : echoes)
        EXPECT_TRUE(e.sealed);
    for (const auto& e : answers)
        EXPECT_TRUE(e.sealed);
    // Sealing adds 48 bytes to a request and 16 to an answer: 200 becomes 248 on the way out and
    // 216 on the way back, and 4048 becomes 4096, the full packet.
    EXPECT_EQ(200u + 48, echoes[0].wireLength);
    EXPECT_EQ(4096u, echoes[1].wireLength);
    EXPECT_EQ(200u + 16, answers[0].wireLength);
    // The status query and the ping are never sealed.
    EXPECT_EQ(0, VeskPing(channel.Handle()));
    EXPECT_FALSE(entriesOf(*m_sim, JournalEntry::Request, VESK_CMD_PING).back().sealed);
}

INSTANTIATE_TEST_SUITE_P(Methods, MethodTest,
                         ::testing::Values(MethodCase{"Rsa", 3, 30, VESK_KEX_METHOD_RSA},
                                           MethodCase{"RsaHighSecurity", 4, 30, VESK_KEX_METHOD_RSA},
                                           MethodCase{"Ecdhe", 6, 30, VESK_KEX_METHOD_ECDHE}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChannelPrepareTest, EcdheRefusedBeforeFirmware130)
{
    m_sim->setSecurityState(6);
    m_sim->setFirmware(5, 1, 29); // packed 0x05011D00
    VESK::Channel channel;
    EXPECT_EQ(EACCES, echo(channel.Handle(), 64));
    // The version is checked before anything is negotiated, so not even the certificate is
    // requested.
    EXPECT_EQ(0u, requests(VESK_CMD_GET_CERTIFICATE));
    EXPECT_EQ(1, VeskNeedsReset(channel.Handle()));
}

// The controller's EC key must carry a signature by the certificate's key,
// and must be a point on the curve, before it is used.
struct EcKeyCase
{
    const char* name;
    bool validPoint;
    bool validSignature;
};

class EcKeyTest : public ChannelPrepareTest, public ::testing::WithParamInterface<EcKeyCase>
{
};

TEST_P(EcKeyTest, BadControllerKeyIsRefused)
{
    // State 6 selects ECDHE, the method in which the controller sends an EC key.
    m_sim->setSecurityState(6);
    const vantorsim::Identity& identity = m_sim->identity();
    bool validPoint = GetParam().validPoint, validSignature = GetParam().validSignature;
    vantorsim::Fault f(vantorsim::FaultKind::Reply, VESK_CMD_GET_CERTIFICATE);
    f.reply = [&identity, validPoint, validSignature](const Bytes&) {
        vantorsim::EcKey key;
        Bytes point = key.publicPoint();
        if (!validPoint && point.size() > 1)
            point.back() ^= 1; // off the curve
        // The copy is made after the point was altered, so the key off the curve still has a
        // matching signature and only the curve check can refuse it. In the other case the point
        // is valid and the signature covers a copy with byte 5 changed. Each case thus fails
        // exactly one of the two checks.
        Bytes signed_ = point;
        if (!validSignature && signed_.size() > 5)
            signed_[5] ^= 1;
        return vantorsim::Controller::certificateAnswer(identity.certificateDer(), point, identity.sign(signed_));
    };
    m_sim->faults().add(f);
    VESK::Channel channel;
    EXPECT_EQ(EACCES, echo(channel.Handle(), 64));
    // The refusal comes before the client sends its own part of the agreement.
    EXPECT_EQ(0u, requests(VESK_CMD_KEY_AGREEMENT));
}

INSTANTIATE_TEST_SUITE_P(Keys, EcKeyTest,
                         ::testing::Values(EcKeyCase{"PointOffTheCurve", false, true},
                                           EcKeyCase{"SignatureOverOtherBytes", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChannelPrepareTest, UnparsableCertificateIsRefused)
{
    vantorsim::Fault f(vantorsim::FaultKind::Reply, VESK_CMD_GET_CERTIFICATE);
    f.reply = [](const Bytes&) {
        Bytes r = vantorsim::Controller::answer(VESK_CERT_RSP_SIZE, 0);
        // A full length is claimed, so the refusal depends on the contents and not on an empty
        // certificate. State 3 is in force here, so this covers the RSA path.
        vesk_put16(r.data() + VESK_CERT_OFF_CERT_LEN, 3072);
        memset(r.data() + VESK_CERT_OFF_CERT, 0x30, 3072);
        return r;
    };
    m_sim->faults().add(f);
    VESK::Channel channel;
    EXPECT_EQ(EACCES, echo(channel.Handle(), 64));
}

TEST_F(ChannelPrepareTest, PacketTooLargeToSealIsRefused)
{
    useLogin("admin", "s3cret-pw");
    VESK::Channel channel;
    // This exchange prepares the channel, so the next one fails for its size alone: 4049 + 48 is
    // 4097, one byte over the largest sealed packet.
    ASSERT_EQ(0, echo(channel.Handle(), 64));
    EXPECT_EQ(EINVAL, echo(channel.Handle(), 4049));
    EXPECT_EQ(1u, requests(kEcho)); // refused before anything was written
}

TEST_F(ChannelPrepareTest, WrongPasswordIsRefusedWithAccessDenied)
{
    useLogin("admin", "not-the-password");
    VESK::Channel channel;
    EXPECT_EQ(EACCES, echo(channel.Handle(), 64));
    auto answers = entriesOf(*m_sim, JournalEntry::Response, VESK_CMD_LOGIN);
    ASSERT_EQ(1u, answers.size());
    // The status is the 32-bit value directly after the 8-byte header.
    EXPECT_EQ(VESK_STATUS_BAD_LOGIN, vesk_get32(answers[0].plain.data() + 8));
    EXPECT_EQ(0u, requests(kEcho)); // nothing was sent past the failed login
}

// The login request's fields hold 127 bytes each. A user name or password
// of that length logs in; a longer one is refused before any login is sent,
// never cut to the 127 bytes that the controller's account here holds.
TEST_F(ChannelPrepareTest, LoginLongerThanItsFieldIsRefusedNotCut)
{
    const std::string longest(VESK_CREDENTIAL_MAX_LENGTH, 'p');
    const struct
    {
        const char* name;
        std::string user, password;
        int rc;
    } cases[] = {
        {"user name of 127 bytes", std::string(VESK_CREDENTIAL_MAX_LENGTH, 'u'), "pw", 0},
        {"password of 127 bytes", "admin", longest, 0},
        {"user name of 128 bytes", std::string(VESK_CREDENTIAL_MAX_LENGTH + 1, 'u'), "pw", EACCES},
        {"password of 128 bytes", "admin", longest + "p", EACCES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The account holds the shortened form on purpose. A client that cut 128 bytes to 127
        // would log in here, so EACCES shows that it did not.
        m_sim->setUser(c.user.substr(0, VESK_CREDENTIAL_MAX_LENGTH), c.password.substr(0, VESK_CREDENTIAL_MAX_LENGTH));
        useLogin(c.user.c_str(), c.password.c_str());
        // The journal runs on through all the cases, so each one is measured against the count
        // before it.
        const size_t logins = requests(VESK_CMD_LOGIN);
        VESK::Channel channel;
        EXPECT_EQ(c.rc, echo(channel.Handle(), 64));
        EXPECT_EQ(requests(VESK_CMD_LOGIN), logins + (c.rc == 0 ? 1 : 0));
    }
}

TEST_F(ChannelPrepareTest, MissingLoginIsRefusedByTheController)
{
    VESK::Channel channel; // no credentials: no login, so no token
    EXPECT_EQ(EACCES, echo(channel.Handle(), 64));
    // Unlike after a wrong password, the echo does go out; it is the controller that turns it
    // down.
    EXPECT_EQ(1u, requests(kEcho));
}

TEST_F(ChannelPrepareTest, SecondChannelUsesAnotherDevice)
{
    useLogin("admin", "s3cret-pw");
    VESK::Channel first, second;
    ASSERT_EQ(0, echo(first.Handle(), 100));
    ASSERT_EQ(0, echo(second.Handle(), 100));
    // The first channel is used again once the second is ready, to show that its session was left
    // intact.
    ASSERT_EQ(0, echo(first.Handle(), 100));
    std::set<int> devices;
    for (const auto& e : entriesOf(*m_sim, JournalEntry::Request, kEcho))
        devices.insert(e.device);
    EXPECT_EQ(2u, devices.size());
}

TEST_F(ChannelPrepareTest, RestartMidExchangeNeedsFreshHandshake)
{
    useLogin("admin", "s3cret-pw");
    VESK::Channel channel;
    EXPECT_EQ("pass-text", std::string(Vantor::GetPassString(&channel).c_str()));
    // The restart hits the next legacy flash request and takes the session with it.
    m_sim->faults().add({vantorsim::FaultKind::Restart, VESK_CMD_LEGACY_FLASH});
    // The command resets and verifies the channel and asks once more.
    EXPECT_EQ("pass-text", std::string(Vantor::GetPassString(&channel).c_str()));
    // One request from the first call, then the one lost in the restart and its repetition. The
    // handshake and the login happen once before the restart and once after it.
    EXPECT_EQ(3u, requests(VESK_CMD_LEGACY_FLASH));
    EXPECT_EQ(2u, requests(VESK_CMD_KEY_AGREEMENT));
    EXPECT_EQ(2u, requests(VESK_CMD_LOGIN));
    EXPECT_EQ(0, VeskNeedsReset(channel.Handle()));
}

TEST_F(ChannelPrepareTest, ResetPreparesAgain)
{
    useLogin("admin", "s3cret-pw");
    VESK::Channel channel;
    ASSERT_EQ(0, echo(channel.Handle(), 100));
    m_sim->restart();
    // A bare packet exchange only reports the lost session. Unlike the command layer, it does not
    // reset and repeat, so the caller has to call VeskReset.
    EXPECT_EQ(EPIPE, echo(channel.Handle(), 100));
    EXPECT_EQ(1, VeskNeedsReset(channel.Handle()));
    EXPECT_EQ(EPIPE, echo(channel.Handle(), 100)); // auto reset is off
    EXPECT_EQ(0, VeskReset(channel.Handle()));
    EXPECT_EQ(0, echo(channel.Handle(), 100));
    // One agreement belongs to the first echo and one to the recovery; the two failed echoes
    // started none.
    EXPECT_EQ(2u, requests(VESK_CMD_KEY_AGREEMENT));
}

TEST_F(ChannelPrepareTest, StatusQueriesReadTheController)
{
    VESK::Channel channel;
    EXPECT_EQ("Vantor 5 version 2.30 (05/14/2020)", std::string(Vantor::GetFirmwareVersionString(&channel).c_str()));
    EXPECT_EQ(3, Vantor::GetSecurityState(&channel));
    // The parts are packed one per byte from the top: 5, 2 and 30 (0x1E), with the lowest byte 0.
    EXPECT_EQ(0x05021E00u, Vantor::GetPackedFirmwareVersion(&channel));
    EXPECT_EQ(5, Vantor::GetGeneration(nullptr));
    EXPECT_EQ(1, VeskIsSecuritySupported());
    EXPECT_EQ(0, VeskIsSecurityRequired());
    // The next answer must follow the change, so the requirement is read anew and not remembered
    // from the call above.
    m_sim->setSecurityState(4);
    EXPECT_EQ(1, VeskIsSecurityRequired());
}

TEST_F(ChannelPrepareTest, OlderGenerationHasNoSecurity)
{
    m_sim->setFirmware(4, 2, 10);
    m_sim->setSecurityState(6); // ignored below generation 5
    VESK::Channel channel;
    ASSERT_EQ(0, echo(channel.Handle(), 100));
    EXPECT_EQ(0, VeskIsSecuritySupported());
    EXPECT_EQ(0, VeskHasCredentials());
    // The simulator was set to 6, yet 3 is reported for this generation, and the echo goes out
    // unsealed without any certificate request.
    EXPECT_EQ(3, Vantor::GetSecurityState(&channel));
    EXPECT_EQ(0u, requests(VESK_CMD_GET_CERTIFICATE));
    EXPECT_FALSE(entriesOf(*m_sim, JournalEntry::Request, kEcho)[0].sealed);
}

TEST_F(ChannelPrepareTest, CredentialCheckLogsInOnItsOwnChannel)
{
    useLogin("admin", "s3cret-pw");
    // Starts at 0, so the value below can only have been filled in by the call.
    uint32_t privileges = 0;
    EXPECT_EQ(0, VeskGetUserPrivileges(&privileges));
    EXPECT_EQ(0xFFu, privileges);
    // The new password counts at once: the check does not fall back on the session that succeeded
    // before.
    useLogin("admin", "wrong");
    EXPECT_EQ(EACCES, VeskVerifyCredentials());
}

} // namespace
