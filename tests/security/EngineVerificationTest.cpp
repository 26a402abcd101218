// The engine-file check, each case in a fresh host sandbox: the test lays out
// a staging folder from the development engine trees, signs its lists with
// the development keys' private halves, and runs the security probe on it.
#include "Files.h"
#include "ProbeStage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

using kavotest::readAll;

namespace {

using kavotest::engineTree;
using kavotest::privateKey;

// The order matters: sha512sum prints its lines in the order of its arguments, so the digest over
// the listing changes with it. The aggregate test with a changed digest also relies on
// mirel_bin_x64, mirel_service_x64 and mirel_drop_table_x64 following one another.
const QStringList kUnbranded = {"gatherlogs.sh",          "x64/brisel",         "x64/mirel_bin_x64",
                                "x64/mirel_service_x64",  "x64/mirel_drop_table_x64", "x64/libbrisel64.so",
                                "x64/mirel_migration_x64"};
// Same order as kUnbranded, with four names changed by the zorb prefix. The other three are common
// to both lists, so a branded tree checked under the unbranded names passes x64/brisel and fails
// at x64/mirel_bin_x64.
const QStringList kBranded = {"gatherlogs.sh",
                              "x64/brisel",
                              "x64/zorbmirel_bin_x64",
                              "x64/zorbmirel_service_x64",
                              "x64/zorbmirel_drop_table_x64",
                              "x64/libbrisel64.so",
                              "x64/zorbmirel_migration_x64"};
const QString kStaging = kavotest::stagingInside();


QByteArray trusted(const QString& name)
{
    return readAll(kavotest::trustFolder() + "/" + name);
}

using kavotest::ProbeRun;

// One staging folder with the engine trees and signed lists.
class Stage : public kavotest::ProbeStage
{
public:
    using ProbeStage::ProbeStage;

    // Must run before listing(), which hashes the copied files. When the copy fails, the assertion
    // leaves just this helper: the failure is recorded, but the calling test goes on.
    void tree(const QString& name) { ASSERT_TRUE(kavotest::copyTree(engineTree(name), path())); }
    // What sha512sum prints for these files of the staged tree.
    QByteArray listing(const QStringList& files) const { return kavotest::sha512sum(path(), files); }

    // The aggregate list and its signature file.
    void aggregate(const QByteArray& list, const QString& key = "NEWVANTOR5")
    {
        // The list is signed as given, so a caller that alters a digest beforehand still gets a
        // valid signature and reaches the comparison of the files. To fail at the signature
        // instead, a caller passes another key, such as STRANGER.
        write("mirel_aggr_linux64.hash", list);
        write("mirel_aggr_linux64.compsig",
              kavotest::signedCompSig(privateKey(key), list, kavotest::signedBlock("aggregate block")));
    }
    // The hash list (the digest of the listing) and its signature file.
    void hashList(const QByteArray& line, const QString& key)
    {
        // The key has no default, unlike in aggregate(), because the accepted key depends on the
        // engine: VANTOR5 for the branded one (build 742), NEWVANTOR5 for the unbranded one (build
        // 800).
        write("mirel_linux64.hash", line);
        write("mirel_linux64.compsig",
              kavotest::signedCompSig(privateKey(key), line, kavotest::signedBlock("hash block")));
    }

    ProbeRun run() const
    {
        // The probe gets the folder's path as seen inside the sandbox. The working directory is
        // checked on passing and failing runs alike, so a road that changes it without changing it
        // back is noticed.
        const ProbeRun run = ProbeStage::run({"engine", inside()});
        EXPECT_EQ(run.cwd, "/") << "the current directory is the one before";
        return run;
    }
};

// "<digest>  -": what sha512sum prints for its standard input.
QByteArray digestOfListing(const QByteArray& listing)
{
    return kavotest::sha512sum(QDir::tempPath(), {}, listing);
}

// The four cases fix the precedence: an aggregate list first, then a hash list, then the build
// files, and a refusal when none of them is there.
TEST(EngineRoads, ListsChooseTheRoad)
{
    {
        SCOPED_TRACE("both lists: the aggregate road alone decides, also when it fails");
        Stage stage;
        stage.tree("unbranded");
        stage.write("mirel800_b1.txt", "");
        // The aggregate list has the stranger's signature while the hash list beside it is valid.
        // A fallback to the second road would give result 0, so result 1 shows that there is none.
        stage.aggregate(stage.listing(kUnbranded), "STRANGER");
        stage.hashList(digestOfListing(stage.listing(kUnbranded)), "NEWVANTOR5");
        const ProbeRun run = stage.run();
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.has("EVP_DigestVerifyFinal failure")) << run.log.toStdString();
        EXPECT_FALSE(QFileInfo::exists(stage.path("kavo-mirel.hash")));
        EXPECT_FALSE(run.has("Verification of mirel hash has succeeded"));
    }
    {
        SCOPED_TRACE("hash list only");
        Stage stage;
        stage.tree("unbranded");
        stage.write("mirel800_b1.txt", "");
        stage.hashList(digestOfListing(stage.listing(kUnbranded)), "NEWVANTOR5");
        const ProbeRun run = stage.run();
        EXPECT_EQ(run.result, 0) << run.log.toStdString();
        EXPECT_TRUE(run.has("Verification of mirel hash has succeeded"));
    }
    {
        SCOPED_TRACE("build files only");
        Stage stage;
        stage.tree("branded-74x");
        // The file is empty, so the version 742 can come from its name alone.
        stage.write("zorbmirel742_b3.txt", "");
        const ProbeRun run = stage.run();
        EXPECT_EQ(run.result, 0) << run.log.toStdString();
        EXPECT_TRUE(run.has("The verification of MIREL Files for version=[742] has succeeded."));
    }
    {
        SCOPED_TRACE("nothing to go by");
        Stage stage;
        stage.tree("branded-74x");
        const ProbeRun run = stage.run();
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.has("The ZORBMIREL version cannot be determined at stagingDirectory=[" + kStaging
                            + "]. Staging will fail."))
            << run.log.toStdString();
    }
}

TEST(EngineRoads, AggregateListAgainstEachFile)
{
    {
        SCOPED_TRACE("unbranded tree, a list with more files than the seven");
        Stage stage;
        stage.tree("unbranded");
        // A SHA-512 digest is 64 bytes, hence 128 hex digits. The extra line has an invented
        // digest for a name outside kUnbranded, and success shows that such lines are passed over.
        stage.aggregate(stage.listing(kUnbranded) + QByteArray(128, 'a') + "  x64/other_tool\n");
        const ProbeRun run = stage.run();
        EXPECT_EQ(run.result, 0) << run.log.toStdString();
        for (const QString& file : kUnbranded)
            EXPECT_TRUE(run.has("Verification of " + file + " has succeeded")) << file.toStdString();
        EXPECT_EQ(readAll(stage.path("NEWVANTOR5.pem")), trusted("NEWVANTOR5.pem"));
    }
    {
        SCOPED_TRACE("branded tree: the unbranded names are looked for");
        Stage stage;
        stage.tree("branded-74x");
        // The list is correct for this tree and properly signed, so the refusal comes from the
        // names: x64/brisel is the same in both lists and passes, then x64/mirel_bin_x64 cannot be
        // hashed.
        stage.aggregate(stage.listing(kBranded));
        const ProbeRun run = stage.run();
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.has("Verification of x64/brisel has succeeded"));
        EXPECT_TRUE(run.has("Unable to generate sha512sum hash for x64/mirel_bin_x64")) << run.log.toStdString();
    }
    {
        SCOPED_TRACE("upper-case digests");
        Stage stage;
        stage.tree("unbranded");
        QByteArray upper;
        for (const QByteArray& line : stage.listing(kUnbranded).split('\n')) {
            // The listing ends with a line end, so split() yields an empty last part, which would
            // add a blank line. From position 128 on, the two blanks and the path keep their case,
            // as the path must still match.
            if (!line.isEmpty())
                upper += line.left(128).toUpper() + line.mid(128) + "\n";
        }
        stage.aggregate(upper);
        EXPECT_EQ(stage.run().result, 0);
    }
    {
        SCOPED_TRACE("a changed digest");
        Stage stage;
        stage.tree("unbranded");
        const QByteArray list = stage.listing(kUnbranded);
        // The two blanks belong to the search text, so the match starts right behind the digest,
        // and the 128 characters before it are the digest of this file.
        const int line = list.indexOf("  x64/mirel_service_x64");
        const QByteArray real = list.mid(line - 128, 128);
        const QByteArray fake = QByteArray(128, '0');
        // replace() changes its object, hence the copy of the const list. As the change precedes
        // the signing, the signature holds and the digest alone is wrong.
        stage.aggregate(QByteArray(list).replace(real, fake));
        const ProbeRun run = stage.run();
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.has("Verification of x64/mirel_bin_x64 has succeeded"));
        EXPECT_TRUE(run.has("[ERROR]") && run.has("Verification failed for x64/mirel_service_x64"));
        EXPECT_TRUE(run.has("Command output=" + QString::fromLatin1(real)));
        EXPECT_TRUE(run.has("Checksum available in agg hash=" + QString::fromLatin1(fake)));
        // Names are checked in the order of kUnbranded and the first mismatch ends the run, so
        // mirel_drop_table_x64, which comes after the changed line, is not reported.
        EXPECT_FALSE(run.has("Verification of x64/mirel_drop_table_x64 has succeeded"));
    }
    {
        SCOPED_TRACE("the line whose path is the file decides, not one that contains it");
        Stage stage;
        stage.tree("unbranded");
        // The wrong line stands first and its path begins with x64/brisel. A search for the bare
        // name would stop there, take 128 times 'b' as the digest and refuse the tree.
        stage.aggregate(QByteArray(128, 'b') + "  x64/brisel_old\n" + stage.listing(kUnbranded));
        const ProbeRun run = stage.run();
        EXPECT_EQ(run.result, 0) << run.log.toStdString();
    }
}

// Two steps have to agree on this road: the signature over the hash line, then the line itself
// against the digest of the sha512sum lines of the staged files.
TEST(EngineRoads, HashListAgainstTheDigestOfDigests)
{
    {
        SCOPED_TRACE("branded engine (build 742), PKCS #1 key");
        Stage stage;
        stage.tree("branded-74x");
        stage.write("zorbmirel742_b3.txt", "");
        stage.hashList(digestOfListing(stage.listing(kBranded)), "VANTOR5");
        const ProbeRun run = stage.run();
        EXPECT_EQ(run.result, 0) << run.log.toStdString();
        EXPECT_EQ(readAll(stage.path("VANTOR5.rsa")), trusted("VANTOR5.rsa"));
        EXPECT_FALSE(QFileInfo::exists(stage.path("NEWVANTOR5.pem")));
    }
    {
        SCOPED_TRACE("unbranded engine (build 800), SubjectPublicKeyInfo key");
        Stage stage;
        stage.tree("unbranded");
        stage.write("mirel800_b1.txt", "");
        stage.hashList(digestOfListing(stage.listing(kUnbranded)) + "\n\n", "NEWVANTOR5");
        const ProbeRun run = stage.run();
        EXPECT_EQ(run.result, 0) << run.log.toStdString();
        // What the shell pipeline prints, byte for byte.
        QProcess pipeline;
        pipeline.setWorkingDirectory(stage.path());
        pipeline.start("sh", {"-c", "sha512sum " + kUnbranded.join(' ') + " | sha512sum"});
        ASSERT_TRUE(pipeline.waitForFinished(60000));
        EXPECT_EQ(readAll(stage.path("kavo-mirel.hash")), pipeline.readAllStandardOutput());
    }
    // A null removed means that no engine file is taken away. The first two cases pair a correct
    // digest with the key of the other road and stop at the signature; the last two are signed
    // with the right key and stop at the comparison.
    const struct
    {
        const char* name;
        const char* tree;
        const char* buildFile;
        const char* key;
        bool upperCase;
        const char* removed;
        const char* message;
    } refused[] = {
        {"branded list signed for the unbranded road", "branded-74x", "zorbmirel742_b3.txt", "NEWVANTOR5", false,
         nullptr, "EVP_DigestVerifyFinal failure"},
        {"unbranded list signed for the branded road", "unbranded", "mirel800_b1.txt", "VANTOR5", false, nullptr,
         "EVP_DigestVerifyFinal failure"},
        {"upper-case hash line", "unbranded", "mirel800_b1.txt", "NEWVANTOR5", true, nullptr,
         "Hash strings of MIREL files in FENNIC did not match with the hash strings carried by KAVO"},
        {"missing engine file", "unbranded", "mirel800_b1.txt", "NEWVANTOR5", false, "x64/libbrisel64.so",
         "Hash strings of MIREL files in FENNIC did not match with the hash strings carried by KAVO"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        Stage stage;
        stage.tree(c.tree);
        stage.write(c.buildFile, "");
        const bool unbranded = QByteArray(c.tree) == "unbranded";
        QByteArray line = digestOfListing(stage.listing(unbranded ? kUnbranded : kBranded));
        // Raised before signing, so the signature is valid and the letter case alone differs. Here
        // that is refused, whereas the aggregate road accepts upper-case digests.
        if (c.upperCase)
            line = line.toUpper();
        stage.hashList(line, c.key);
        // Removal comes after the digest was taken and signed: the signed line still covers seven
        // files, while the tree has six of them.
        if (c.removed) {
            ASSERT_TRUE(QFile::remove(stage.path(c.removed)));
        }
        const ProbeRun run = stage.run();
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.has(c.message)) << run.log.toStdString();
        EXPECT_FALSE(run.has("Unable to generate kavo-mirel.hash"));
    }
}

TEST(EngineRoads, BuildFilesNameTheVersionsTried)
{
    {
        SCOPED_TRACE("742 and 750 on the tree of 750: 742 first, then 750");
        Stage stage;
        stage.tree("branded-75x");
        stage.write("zorbmirel750_b12.txt", "");
        stage.write("zorbmirel742_b3.txt", "");
        const ProbeRun run = stage.run();
        EXPECT_EQ(run.result, 0) << run.log.toStdString();
        const int failed = run.position("The SHA512 verification of version=[742] has failed. MIREL not verified.");
        const int passed =
            run.position("The SHA512 verification of version=[750] has succeeded. Running verified MIREL.");
        // Needed besides the order check, which a negative position for the first message would
        // also satisfy.
        EXPECT_GE(failed, 0);
        EXPECT_GT(passed, failed);
        EXPECT_TRUE(run.has("The Output of the MIREL verification command is [gatherlogs.sh: FAILED"));
        EXPECT_EQ(readAll(stage.path("mirel750.sha512")), trusted("mirel750.sha512"));
        EXPECT_FALSE(QFileInfo::exists(stage.path("outfile.txt")));
    }
    {
        SCOPED_TRACE("742 and 750 on the tree of 742: the first success decides");
        Stage stage;
        stage.tree("branded-74x");
        stage.write("zorbmirel750_b12.txt", "");
        stage.write("zorbmirel742_b3.txt", "");
        const ProbeRun run = stage.run();
        EXPECT_EQ(run.result, 0);
        EXPECT_TRUE(run.has("The verification of MIREL Files for version=[742] has succeeded."));
        EXPECT_FALSE(run.has("version=[750]"));
        EXPECT_FALSE(QFileInfo::exists(stage.path("mirel750.sha512")));
    }
    {
        SCOPED_TRACE("760 has no list: the next version is still tried");
        Stage stage;
        stage.tree("branded-74x");
        stage.write("mirel760_b1.txt", "");
        stage.write("zorbmirel742_b3.txt", "");
        // This list matches the staged tree, so it would verify if it were used.
        stage.write("mirel760.sha512", stage.listing(kBranded));
        const ProbeRun run = stage.run();
        EXPECT_EQ(run.result, 0) << run.log.toStdString();
        const int copied = run.position("The SHA512 file=[mirel760.sha512] could not be copied");
        const int located = run.position("The SHA512 file=[mirel760.sha512] could not be located in stagingDirectory=["
                                         + kStaging + "]. verification will fail.");
        EXPECT_GE(copied, 0);
        EXPECT_GT(located, copied);
        // 760 comes before 742 here, so versions are not tried in numeric order. The expectation
        // fits the order of file names, where mirel760_b1.txt sorts before zorbmirel742_b3.txt.
        EXPECT_GT(run.position("version=[742] has succeeded"), located);
        EXPECT_FALSE(QFileInfo::exists(stage.path("mirel760.sha512"))) << "a list of that name is never used";
    }
    {
        SCOPED_TRACE("mirel_b1.txt: an empty version");
        Stage stage;
        stage.tree("branded-74x");
        // Nothing stands between mirel and _b, so a build file is found but its version is empty.
        // The message differs from the one for having no build file.
        stage.write("mirel_b1.txt", "");
        const ProbeRun run = stage.run();
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.has("The version string is empty. verification will fail.")) << run.log.toStdString();
    }
}

// A key, a link or a list planted in the staging folder is replaced by the
// embedded one before use; a link's target stays as it was.
TEST(EngineRoads, PlantedFilesAreReplacedAndNeverUsed)
{
    // The stranger's public key in both encodings, because each road reads its own: a planted key
    // in the wrong form would be refused as unreadable and prove nothing about replacement.
    const QByteArray strangerSpki = readAll(privateKey("STRANGER").replace(".key", ".pem"));
    const QByteArray strangerPkcs1 = readAll(privateKey("STRANGER").replace(".key", ".rsa"));
    // In the refused cases the planted file fits the rest of the folder, so the check would
    // succeed if it used the plant. The link case with the trusted signer turns this round: it
    // succeeds because the plant was replaced.
    const struct
    {
        const char* name;
        const char* road;      // "aggregate", "hash" or "build"
        const char* planted;   // the file planted
        bool link;             // as a link to a file outside the folder
        const char* signer;    // who signed the list (aggregate, hash)
        int result;
    } cases[] = {
        {"stranger's key as NEWVANTOR5.pem", "aggregate", "NEWVANTOR5.pem", false, "STRANGER", 1},
        {"link as NEWVANTOR5.pem", "aggregate", "NEWVANTOR5.pem", true, "STRANGER", 1},
        {"link as NEWVANTOR5.pem, list signed by the trusted key", "aggregate", "NEWVANTOR5.pem", true, "NEWVANTOR5",
         0},
        {"stranger's key as VANTOR5.rsa", "hash", "VANTOR5.rsa", false, "STRANGER", 1},
        {"link as VANTOR5.rsa", "hash", "VANTOR5.rsa", true, "STRANGER", 1},
        {"stranger's list as mirel742.sha512", "build", "mirel742.sha512", false, nullptr, 1},
        {"link as mirel742.sha512", "build", "mirel742.sha512", true, nullptr, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage;
        const QString road = c.road;
        stage.tree(road == "aggregate" ? "unbranded" : "branded-74x");
        QByteArray planted;
        if (road == "aggregate") {
            stage.aggregate(stage.listing(kUnbranded), c.signer);
            planted = strangerSpki;
        } else if (road == "hash") {
            stage.write("zorbmirel742_b3.txt", "");
            stage.hashList(digestOfListing(stage.listing(kBranded)), c.signer);
            planted = strangerPkcs1;
        } else {
            // The stranger changed an engine file and wrote a list to match.
            stage.write("zorbmirel742_b3.txt", "");
            // The engine file is changed before the listing is taken, so the planted list agrees
            // with the changed tree and the embedded list has to expose it.
            stage.write("x64/brisel", "the stranger's engine file\n");
            planted = stage.listing(kBranded);
        }
        // The same file has two names: this one for the test on the host, /tmp/planted for the
        // probe inside the sandbox. The link has to hold the second, or it would not lead to this
        // file during the run.
        const QString outside = stage.state("tmp/planted");
        if (c.link) {
            ASSERT_TRUE(kavotest::writeBytes(outside, planted));
            ASSERT_TRUE(QFile::link("/tmp/planted", stage.path(c.planted)));
        } else {
            stage.write(c.planted, planted);
        }
        const ProbeRun run = stage.run();
        EXPECT_EQ(run.result, c.result) << run.log.toStdString();
        const QFileInfo replaced(stage.path(c.planted));
        // Writing through a link would also leave the right bytes to be read under this name, so
        // the link itself has to be gone and its target unchanged.
        EXPECT_FALSE(replaced.isSymLink());
        EXPECT_EQ(readAll(stage.path(c.planted)), trusted(c.planted));
        if (c.link) {
            EXPECT_EQ(readAll(outside), planted) << "the link's target is untouched";
        }
    }
}

// Paths and names that a shell would read as commands reach nothing but the
// tools they are meant for.
TEST(EngineRoads, HostileNamesRunNothing)
{
    // Both kinds of quotes can end a quoted string, $(touch x) runs even between double quotes,
    // and a semicolon starts a new command. A shell given this path as plain text could leave a
    // file named x or z behind.
    const QString hostile = QString::fromUtf8("/var/tmp/kavo/st age 'q' \"dq\" $(touch x) ; touch z; Папка");
    const auto nothingRan = [](const Stage& stage) {
        // The whole sandbox is searched, as a stray touch would write to whatever directory was
        // current. Hidden and system entries are included so that they are not passed over.
        QDirIterator it(stage.state(""), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString name = QFileInfo(it.next()).fileName();
            EXPECT_FALSE(name == "x" || name == "y" || name == "z") << it.filePath().toStdString();
        }
    };
    {
        SCOPED_TRACE("build files");
        Stage stage(hostile);
        stage.tree("branded-74x");
        // The part between mirel and _b is taken as the version, here "742;touch y". It has to be
        // tried before 742, whose success would end the run without the message about copying.
        stage.write("zorbmirel742;touch y_b1.txt", "");
        stage.write("zorbmirel742_b3.txt", "");
        const ProbeRun run = stage.run();
        EXPECT_EQ(run.result, 0) << run.log.toStdString();
        EXPECT_TRUE(run.has("The SHA512 file=[mirel742;touch y.sha512] could not be copied"));
        EXPECT_TRUE(run.has("version=[742] has succeeded"));
        nothingRan(stage);
    }
    {
        SCOPED_TRACE("aggregate list");
        Stage stage(hostile);
        stage.tree("unbranded");
        stage.aggregate(stage.listing(kUnbranded));
        const ProbeRun run = stage.run();
        EXPECT_EQ(run.result, 0) << run.log.toStdString();
        nothingRan(stage);
    }
    {
        SCOPED_TRACE("hash list");
        Stage stage(hostile);
        stage.tree("unbranded");
        stage.write("mirel800_b1.txt", "");
        stage.hashList(digestOfListing(stage.listing(kUnbranded)), "NEWVANTOR5");
        const ProbeRun run = stage.run();
        EXPECT_EQ(run.result, 0) << run.log.toStdString();
        // The file is looked for under the hostile path, so the output landed there and not in a
        // folder cut off at the first blank.
        EXPECT_TRUE(QFileInfo::exists(stage.path("kavo-mirel.hash")));
        nothingRan(stage);
    }
}

} // namespace
