// The engine's files from a bundle tree into the staging directory: the
// free-space rules at their edges (free space scripted through the fake
// df), what each engine variant copies, the failures that record
// "StageFailed" with FileCopyError, and the signature files of packages.
#include "StagedEngineFiles.h"
#include "StagingFixture.h"

#include <QDirIterator>

using kavotest::StagingFixture;
using kavotest::kSettings;
using kavotest::kValidSettings;
using kavotest::logCount;
using kavotest::printed;
using kavotest::stagedTree;
using kavotest::writeFile;

namespace {

const unsigned long long kUntouched = 7;
using StageProbeRef = const QSharedPointer<kavotest::StageProbe>&;

class EngineFiles : public StagingFixture
{
protected:
    // The engine folder of a bundle tree copy.
    QString engineFolder(bool debranded)
    {
        return debranded ? bundleCopy(QStringLiteral("unbranded")) + QStringLiteral("/zorb/swpackages")
                         : bundleCopy(QStringLiteral("branded")) + QStringLiteral("/packages");
    }

    int copyRequired(StageProbeRef executor, const QString& from, const QString& to, bool debranded)
    {
        int result = -1;
        printed([&] {
            result = executor->copyRequiredFiles(from, to, debranded, kavotest::requiredEngineFiles(debranded),
                                                 kavotest::restToolFiles());
        });
        return result;
    }
    int copyRemaining(StageProbeRef executor, const QString& from, const QString& to, bool debranded)
    {
        int result = -1;
        printed([&] { result = executor->copyRemainingFiles(from, to, debranded, kavotest::remainingEngineFiles()); });
        return result;
    }
};

// Free space for the engine (twice its matching files, at any depth, plus
// 1,000,000,000 bytes) and for packages (twice the named files), at the
// edge: the free space is counted in blocks of 1024 bytes, the sizes are
// chosen so that the requirement meets it exactly, and one byte more in a
// file fails with the bytes needed.
TEST_F(EngineFiles, FreeSpaceRulesAtTheirEdges)
{
    const QString engine = scratch(QStringLiteral("engine"));
    const QString staging = stagingDirectory();
    struct Case
    {
        const char* name;
        bool engineRule;
        int extraByte;        // added to the first file
        long long freeBlocks;   // -1: df fails
        bool passes;
        unsigned long long required;
    };
    // Engine: 256 + 512 bytes match; 2 * 768 + 10^9 = 1,000,001,536 = 976,564 blocks.
    // Packages: 512 + 1024 bytes and a missing one; 2 * 1536 = 3072 = 3 blocks.
    const Case cases[] = {
        {"engine, exact", true, 0, 976564, true, kUntouched},
        {"engine, one byte more", true, 1, 976564, false, 1000001538ULL},
        {"engine, df fails", true, 1, -1, true, kUntouched},
        {"packages, exact", false, 0, 3, true, kUntouched},
        {"packages, one byte more", false, 1, 3, false, 3074},
        {"packages, df fails", false, 1, -1, true, kUntouched},
        // A reading above 4 TiB (2^32 + 2 blocks) kept whole: cut to 32 bits
        // it would be 2 blocks.
        {"packages, above 4 TiB free", false, 0, (1LL << 32) + 2, true, kUntouched},
    };
    QSharedPointer<kavotest::StageProbe> executor = stageExecutor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(engine).removeRecursively();
        writeFile(engine + QStringLiteral("/gatherlogs.sh"), QByteArray(256 + c.extraByte, 'g'));
        writeFile(engine + QStringLiteral("/x64/brisel"), QByteArray(512, 'b'));
        writeFile(engine + QStringLiteral("/p1.rpm"), QByteArray(512 + c.extraByte, 'p'));
        writeFile(engine + QStringLiteral("/p2.kzexe"), QByteArray(1024, 'q'));
        writeFile(engine + QStringLiteral("/unmatched.bin"), QByteArray(4096, 'u'));
        freeSpaceIs(c.freeBlocks);
        unsigned long long required = kUntouched;
        const bool passes =
            c.engineRule
                ? executor->checkFreeSpaceZorbmirel(engine, {QStringLiteral("gatherlogs.sh"), QStringLiteral("brisel")},
                                                    staging, required)
                : executor->checkFreeSpaceComp(engine,
                                               {QStringLiteral("p1.rpm"), QStringLiteral("p2.kzexe"),
                                                QStringLiteral("missing.rpm")},
                                               staging, required);
        EXPECT_EQ(passes, c.passes);
        EXPECT_EQ(required, c.required);
    }
    EXPECT_EQ(logCount("INFO", "Available disk space is less than required space to copy MIREL\n"), 1);
    EXPECT_EQ(logCount("INFO", "Insufficient available disk space to copy the components; Staging Failed"), 1);
}

// A package requirement above 4 TiB (two sparse packages of 3 TiB) is
// counted whole and reported in bytes.
TEST_F(EngineFiles, ARequirementAboveFourTebibytesIsCountedWhole)
{
    const QString engine = scratch(QStringLiteral("engine"));
    QDir().mkpath(engine);
    QFile big(engine + QStringLiteral("/big.rpm"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    const qint64 threeTiB = 3LL << 40;
    if (!big.resize(threeTiB))
        GTEST_SKIP() << "this file system holds no sparse file of 3 TiB";
    big.close();
    freeSpaceIs(5LL << 30);   // 5 TiB
    QSharedPointer<kavotest::StageProbe> executor = stageExecutor();
    unsigned long long required = kUntouched;
    EXPECT_FALSE(executor->checkFreeSpaceComp(engine, {QStringLiteral("big.rpm")}, stagingDirectory(), required));
    EXPECT_EQ(required, 6ULL << 40);
}

// What each engine variant puts into the staging directory: the branded
// engine never brings the REST tool or the channel driver, even when its
// bundle has them; copied programs get the owner's execute bit, signature
// files and the catalogue do not.
TEST_F(EngineFiles, EachVariantCopiesItsFilesAndNoMore)
{
    struct Case
    {
        bool debranded;
        QStringList staged;
    };
    const Case cases[] = {
        {false,
         {"MIRELRegistryEN.json", "brisel", "gatherlogs.sh", "libbrisel64.so", "masterdependency.xml",
          "mirel_aggr_linux64.compsig", "mirel_aggr_linux64.hash", "mirel_linux64.compsig", "mirel_linux64.hash",
          "platformdependency.xml", "qapi_cn.qm", "qapi_en.qm", "qapi_ja.qm", "x64", "x64/brisel",
          "x64/libbrisel64.so", "x64/zorbmirel_bin_x64", "x64/zorbmirel_drop_table_x64",
          "x64/zorbmirel_migration_x64", "x64/zorbmirel_service_x64", "zorbmirel752_b19.txt", "zorbmirel_bin_x64",
          "zorbmirel_drop_table_x64", "zorbmirel_migration_x64", "zorbmirel_service_x64"}},
        {true,
         {"brisel", "gatherlogs.sh", "libbrisel64.so", "masterdependency.xml", "mirel760_b3.txt",
          "mirel_aggr_linux64.compsig", "mirel_aggr_linux64.hash", "mirel_bin_x64", "mirel_drop_table_x64",
          "mirel_linux64.compsig", "mirel_linux64.hash", "mirel_migration_x64", "mirel_service_x64",
          "platformdependency.xml", "qapi_cn.qm", "qapi_en.qm", "qapi_ja.qm", "x64", "x64/brisel",
          "x64/libbrisel64.so", "x64/mirel_bin_x64", "x64/mirel_drop_table_x64", "x64/mirel_migration_x64",
          "x64/mirel_service_x64", "x64/rest", "x64/rest/redfish.conf", "x64/rest/vantorrest",
          "x64/rest/vantorrest.conf", "x64/rest/vantorrest_vesk.so", "x64/veskdriver", "x64/veskdriver/lib",
          "x64/veskdriver/lib/libvesk.so", "x64/veskdriver/vesk.ko"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.debranded);
        const QString engine = engineFolder(c.debranded);
        if (!c.debranded) {
            // Present in the bundle, and still not for the branded engine.
            writeFile(engine + QStringLiteral("/x64/rest/vantorrest"), "rest");
            writeFile(engine + QStringLiteral("/x64/veskdriver/vesk.ko"), "driver");
        }
        const QString staging = stagingDirectory();
        QSharedPointer<kavotest::StageProbe> executor = stageExecutor();
        m_sim.mark();
        EXPECT_EQ(copyRequired(executor, engine, staging, c.debranded), 0);
        EXPECT_EQ(copyRemaining(executor, engine, staging, c.debranded), 0);
        EXPECT_EQ(stagedTree(staging), c.staged);
        EXPECT_TRUE(QFileInfo(staging + QStringLiteral("/x64/brisel")).permissions() & QFile::ExeOwner);
        EXPECT_TRUE(QFileInfo(staging + QStringLiteral("/gatherlogs.sh")).permissions() & QFile::ExeOwner);
        EXPECT_FALSE(QFileInfo(staging + QStringLiteral("/mirel_linux64.hash")).permissions() & QFile::ExeOwner);
        EXPECT_TRUE(patchedSettings("RequestStatus").empty());
        QDir(staging).removeRecursively();
    }
    // The unbranded tree has no catalogue; the branded one had it.
    EXPECT_EQ(logCount("ERROR", "Copying MIREL message catalogue to staging directory failed"), 1);
}

// The failures: an unbranded engine without its REST tool or its channel
// driver records "StageFailed" with FileCopyError (44), though the files
// before were copied; a required file already staged is not overwritten
// and fails the copy (1), recording nothing.
TEST_F(EngineFiles, FailuresRecordFileCopyErrorOrReturnOne)
{
    struct Case
    {
        const char* name;
        bool debranded;
        const char* removed;   // from the engine folder
        const char* staged;    // already in the staging directory
        int required, remaining;
        const char* written;   // RequestStatus; "" for none
        const char* printedText;
    };
    const Case cases[] = {
        {"no REST tool", true, "x64/rest", "", 44, 0, "StageFailed",
         "vantorrest files could not be copied to staging directory; Staging Failed\n"},
        {"no channel driver", true, "x64/veskdriver", "", 0, 44, "StageFailed",
         "vesk drivers could not be copied to staging directory; Staging Failed\n"},
        {"a required file already staged", false, "", "gatherlogs.sh", 1, 0, "", ""},
        {"a remaining file already staged", false, "", "qapi_en.qm", 0, 1, "", ""},
        {"no x64 folder", false, "x64", "", 1, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString engine = engineFolder(c.debranded);
        if (*c.removed) {
            ASSERT_TRUE(QDir(engine + QLatin1Char('/') + QLatin1String(c.removed)).removeRecursively());
        }
        const QString staging = stagingDirectory();
        if (*c.staged)
            writeFile(staging + QLatin1Char('/') + QLatin1String(c.staged), "staged before");
        // Each case starts from a request that has not failed yet.
        m_sim.setPage(kSettings, kValidSettings);
        m_session.freshTovi();
        QSharedPointer<kavotest::StageProbe> executor = stageExecutor();
        m_sim.mark();
        std::string out;
        int required = -1;
        int remaining = -1;
        out += printed([&] {
            required = executor->copyRequiredFiles(engine, staging, c.debranded,
                                                   kavotest::requiredEngineFiles(c.debranded), kavotest::restToolFiles());
        });
        out += printed([&] {
            remaining = executor->copyRemainingFiles(engine, staging, c.debranded, kavotest::remainingEngineFiles());
        });
        EXPECT_EQ(required, c.required);
        EXPECT_EQ(remaining, c.remaining);
        const std::vector<Json::Value> statuses = patchedSettings("RequestStatus");
        if (*c.written) {
            ASSERT_EQ(statuses.size(), 1u);
            EXPECT_EQ(statuses[0].asString(), c.written);
            EXPECT_EQ(patchedSettings("MessageID").back().asString(), "FileCopyError");
            EXPECT_NE(out.find(c.printedText), std::string::npos) << out;
            EXPECT_TRUE(QFileInfo::exists(staging + QStringLiteral("/x64/mirel_bin_x64"))) << "copied before";
        } else {
            EXPECT_TRUE(statuses.empty());
        }
        if (*c.staged) {
            EXPECT_EQ(kavotest::readAll(staging + QLatin1Char('/') + QLatin1String(c.staged)), "staged before");
        }
        QDir(staging).removeRecursively();
    }
    EXPECT_EQ(logCount("ERROR", "Copying vantorrest files to staging directory failed"), 1);
    EXPECT_EQ(logCount("ERROR", "Copying vesk driver files to staging directory failed"), 1);
}

// Signature files of packages: ".rpm" reads as "*.compsig", so a package's
// signature is found by its full name too; any other name matches the
// package itself.
TEST_F(EngineFiles, SignatureFilesFollowTheirPackagesNames)
{
    const QString source = scratch(QStringLiteral("source"));
    for (const char* name : {"p1.rpm", "p1.rpm.compsig", "p10.rpm", "u2.compsig", "pack.zip", "other.compsig"})
        writeFile(source + QLatin1Char('/') + QLatin1String(name), name);
    struct Case
    {
        const char* name;
        QStringList packages;
        bool result;
        QStringList copied;
    };
    const Case cases[] = {
        {"an rpm and a zip", {"p1.rpm", "pack.zip"}, true, {"p1.rpm.compsig", "pack.zip"}},
        {"signature without the ending", {"u2.rpm"}, true, {"u2.compsig"}},
        {"none found", {"p3.rpm"}, true, {}},
        {"an empty list", {}, true, {}},
    };
    QSharedPointer<kavotest::StageProbe> executor = stageExecutor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = stagingDirectory();
        EXPECT_EQ(executor->copyCompsigFiles(source, target, c.packages), c.result);
        EXPECT_EQ(stagedTree(target), c.copied);
        QDir(target).removeRecursively();
    }
    EXPECT_EQ(logCount("INFO", "No components have compsig files"), 2);
}

} // namespace
