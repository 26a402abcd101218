// Repository download: whole files arrive, and a failed download leaves no
// file (not even part of one) at the target path.
#include "SilentPeer.h"
#include "SimFixture.h"
#include "Vantor.h"

#include <QDir>
#include <QFile>

#include <fstream>

using vantorsim::Bytes;
using vantorsim::Fault;
using vantorsim::FaultKind;

namespace {

// Downloads files from a simulated controller through Vantor::GetFileFromRepo and checks the
// return code, the bytes at the target path and the requests the controller's journal recorded.
// Source files are laid in the repository folder first, and faults are added to the simulator
// before the call, so that they strike a chosen request of the transfer. Targets lie in the same
// temporary folder, beside the repository and device folders, so a stray file shows up in its
// listing.
class RepositoryTest : public SimFixture
{
protected:
    // Returns the content it wrote, which is what a complete download has to equal.
    std::string makeFile(const std::string& name, size_t size)
    {
        std::string data(size, 0);
        // 131 is odd, so 256 neighbouring bytes all differ (7, 138, 13, ...) and a lost or shifted
        // byte breaks the comparison. Zeros and line ends occur too, hence the binary mode.
        for (size_t i = 0; i < size; ++i)
            data[i] = char((i * 131 + 7) & 0xFF);
        std::ofstream(repoFile(name), std::ios::binary) << data;
        return data;
    }

    static std::string readAll(const std::string& path)
    {
        // A missing file also reads as an empty string, so tests that expect no file ask
        // QFile::exists instead.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Files in the scratch folder besides the repository and devices.
    QStringList leftovers() const
    {
        // QDir::Files leaves out folders, and with them "dev" and "repo".
        QStringList names = QDir(m_dir.path()).entryList(QDir::Files);
        return names;
    }
};

struct SizeCase
{
    // A full chunk of 2048 bytes leads to another request, a shorter one ends the transfer. So
    // 5000 bytes take 3 requests (2048 + 2048 + 904), while 4096 also take 3, the last one
    // answered with no data.
    size_t size;
    size_t requests;
};

class RepositorySizeTest : public RepositoryTest, public ::testing::WithParamInterface<SizeCase>
{
};

TEST_P(RepositorySizeTest, ArrivesWhole)
{
    std::string data = makeFile("component.bin", GetParam().size);
    VESK::Channel channel;
    std::string target = scratch("component.bin");
    ASSERT_EQ(0, Vantor::GetFileFromRepo(&channel, "component.bin", target.c_str()));
    EXPECT_EQ(data, readAll(target));
    EXPECT_EQ(GetParam().requests, requests(VESK_CMD_GET_OEM));
    EXPECT_EQ(QStringList{"component.bin"}, leftovers());
}

// 0 bytes: asked again while nothing has come, 16 times, then taken as empty.
INSTANTIATE_TEST_SUITE_P(Sizes, RepositorySizeTest,
                         ::testing::Values(SizeCase{0, 17}, SizeCase{2048, 2}, SizeCase{4096, 3}, SizeCase{5000, 3},
                                           SizeCase{100, 1}),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param.size); });

TEST_F(RepositoryTest, UnknownNameLeavesNoFile)
{
    VESK::Channel channel;
    std::string target = scratch("missing.bin");
    EXPECT_EQ(1, Vantor::GetFileFromRepo(&channel, "missing.bin", target.c_str()));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(target)));
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_EQ(2u, requests(VESK_CMD_GET_OEM)); // the request and the transfer reset
}

struct InterruptCase
{
    // Becomes the suffix of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    FaultKind kind;
    uint32_t code;
};

class InterruptTest : public RepositoryTest, public ::testing::WithParamInterface<InterruptCase>
{
};

TEST_P(InterruptTest, LeavesNoPartialFile)
{
    // 5000 bytes need more than one chunk, so the fault strikes when 2048 bytes have already
    // arrived and there is something partial to leave behind.
    makeFile("big.bin", 5000);
    std::string target = scratch("big.bin");
    Fault f(GetParam().kind, VESK_CMD_GET_OEM, 1); // the second chunk fails
    f.code = GetParam().code;
    m_sim->faults().add(f);
    kavotest::SilentPeer silent;   // the silent case
    VESK::Channel channel;
    EXPECT_EQ(1, Vantor::GetFileFromRepo(&channel, "big.bin", target.c_str()));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(target)));
    EXPECT_TRUE(leftovers().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Interruptions, InterruptTest,
                         ::testing::Values(InterruptCase{"Dropped", FaultKind::Drop, 0},
                                           InterruptCase{"ErrorPacket", FaultKind::ErrorPacket, 1},
                                           InterruptCase{"NoAnswer", FaultKind::NoAnswer, 0},
                                           InterruptCase{"Garbled", FaultKind::Garble, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RepositoryTest, CommandFailureOnSecondChunkSendsTheReset)
{
    makeFile("big.bin", 5000);
    Fault f(FaultKind::Reply, VESK_CMD_GET_OEM, 1);
    // A well-formed answer that carries result 5 and no data: the exchange itself works, the
    // command fails.
    f.reply = [](const Bytes&) { return vantorsim::Controller::answer(VESK_OEM_RSP_SIZE, 5); };
    m_sim->faults().add(f);
    VESK::Channel channel;
    std::string target = scratch("big.bin");
    EXPECT_EQ(1, Vantor::GetFileFromRepo(&channel, "big.bin", target.c_str()));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(target)));
    // Held in a local variable, which keeps the references taken below valid.
    auto entries = m_sim->journal().entries();
    const auto& last = entries.back();
    // The entry before the last is the final request just if the journal ends with its response,
    // so this has to hold before the index below means anything.
    ASSERT_EQ(vantorsim::JournalEntry::Response, last.kind);
    const auto& reset = entries[entries.size() - 2];
    EXPECT_EQ(VESK_CMD_GET_OEM, reset.command);
    // Offset 0 with an empty name is what marks the transfer reset.
    EXPECT_EQ(0u, vesk_get32(reset.plain.data() + VESK_OEM_OFF_OFFSET));
    EXPECT_EQ(0, reset.plain[VESK_OEM_OFF_NAME]);
}

TEST_F(RepositoryTest, ChunkLengthBeyondTheAnswerIsRefused)
{
    makeFile("big.bin", 5000);
    Fault f(FaultKind::Reply, VESK_CMD_GET_OEM, 0, 1);
    f.reply = [](const Bytes&) {
        // The answer has room for 100 bytes in all, yet its length field says 2048. Trusting the
        // field would read past the end of the answer.
        Bytes r = vantorsim::Controller::answer(100, 0);
        vesk_put32(r.data() + VESK_OEM_RSP_OFF_LENGTH, 2048); // claims more than it holds
        return r;
    };
    m_sim->faults().add(f);
    VESK::Channel channel;
    std::string target = scratch("big.bin");
    EXPECT_EQ(1, Vantor::GetFileFromRepo(&channel, "big.bin", target.c_str()));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(target)));
}

TEST_F(RepositoryTest, EndlessEmptyAnswersAreBounded)
{
    // The -1 keeps the fault in force for all 17 requests; no such file exists in the repository,
    // so a real answer would end the call with 1.
    Fault f(FaultKind::Reply, VESK_CMD_GET_OEM, 0, -1);
    f.reply = [](const Bytes&) { return vantorsim::Controller::answer(VESK_OEM_RSP_SIZE, 0); };
    m_sim->faults().add(f);
    VESK::Channel channel;
    std::string target = scratch("never.bin");
    EXPECT_EQ(0, Vantor::GetFileFromRepo(&channel, "never.bin", target.c_str()));
    // The first request and 16 repeats, as for an empty file.
    EXPECT_EQ(17u, requests(VESK_CMD_GET_OEM));
}

TEST_F(RepositoryTest, ExistingTargetSurvivesAFailedDownload)
{
    std::string target = scratch("keep.bin");
    // The download fails at its first request, so the target must be neither truncated nor removed
    // before data has come.
    std::ofstream(target) << "old";
    VESK::Channel channel;
    EXPECT_EQ(1, Vantor::GetFileFromRepo(&channel, "missing.bin", target.c_str()));
    EXPECT_EQ("old", readAll(target));
}

TEST_F(RepositoryTest, NamesThatLeaveTheRepositoryAreUnknown)
{
    VESK::Channel channel;
    std::string target = scratch("passwd");
    // The path climbs out of the repository folder and gets the same result as a name that does
    // not exist.
    EXPECT_EQ(1, Vantor::GetFileFromRepo(&channel, "../../../../etc/passwd", target.c_str()));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(target)));
}

TEST_F(RepositoryTest, WorksWithoutAChannelOfTheCaller)
{
    // 3000 bytes take two chunks (2048 + 952), so the transfer has to hold together over several
    // requests without the caller's channel.
    std::string data = makeFile("c.bin", 3000);
    std::string target = scratch("c.bin");
    EXPECT_EQ(0, Vantor::GetFileFromRepo(nullptr, "c.bin", target.c_str()));
    EXPECT_EQ(data, readAll(target));
}

} // namespace
