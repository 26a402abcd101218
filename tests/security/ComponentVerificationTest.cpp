// The component checks, each case in a fresh host sandbox: the test lays out
// a staging folder from the component fixtures (RPMs signed by the
// development package-signing keys, by a stranger and by nobody; KZEXEs),
// sets up the sandbox's private RPM database and the list of imported keys,
// and runs the security probe on it. rpm and sha512sum are the real tools
// behind the sandbox's logging wrappers, which count every child process.
#include "PackageFiles.h"
#include "ProbeStage.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using kavotest::component;
using kavotest::ProbeRun;

// The staging folder as the probe sees it; paths in its log and in the tools' arguments start with
// this one.
const QString kStaging = kavotest::stagingInside();
// The list of digests that sha512sum reads with -c. The program writes it into the staging folder
// itself before the digest check.
const QString kList = "fennicUnsignedComponents.sha512";
const QString kKnown = "kavo-dev-known1.rpm";
// The list goes by file name, so the same package staged as "stranger-copy.rpm" has no digest to
// fall back on. The tables use this to switch the digest route on and off.
const QString kStranger = "kavo-dev-stranger.rpm";  // listed under this name
const QString kUnsigned = "kavo-dev-unsigned.rpm";  // listed

// A staging folder, the sandbox's RPM database and its list of imported keys.
class Components : public kavotest::ProbeStage
{
public:
    using ProbeStage::ProbeStage;

    // A component fixture, staged under a name of the test's choice.
    void stage(const QString& fixture, const QString& as = QString()) const
    {
        // A failed assertion here ends only this helper, not the calling test, which then goes on
        // without the file.
        QFile source(component(fixture));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << fixture.toStdString();
        write(as.isEmpty() ? fixture : as, source.readAll());
    }
    // Keys put into the RPM database behind the program's back: they are
    // installed, but the list of imported keys does not name them.
    void installKey(const QString& keyFile) const { kavotest::rpmInState(state(""), {"--import", keyFile}); }
    // With these keys in place the probe finds nothing missing and starts no import of its own.
    void installKnownKeys() const
    {
        for (const QString& key : kavotest::knownKeyFiles())
            installKey(key);
    }
    QStringList installedKeys() const
    {
        // Without any key rpm answers with a sentence instead of nothing. It is taken out below,
        // so an empty database gives an empty list.
        QStringList keys = QString::fromUtf8(kavotest::rpmInState(state(""), {"-q", "gpg-pubkey"}))
                               .split('\n', Qt::SkipEmptyParts);
        keys.removeAll("package gpg-pubkey is not installed");
        return keys;
    }

    // The calls the wrapped tool received, one argument line each, and the
    // processes that started them.
    QStringList calls(const QString& tool) const { return lines("fakehost/log/" + tool + ".log"); }
    // A tool started directly has the probe as its caller; a shell in between would show up here
    // under its own name.
    QStringList callers(const QString& tool) const { return lines("fakehost/log/" + tool + ".callers"); }

    // Every file of the state whose name matches.
    QStringList filesNamed(const QString& pattern) const
    {
        // The pattern is tried on the bare file name and may match any part of it, so callers
        // anchor it with "^". What is returned is the full path.
        const QRegularExpression name(pattern);
        QStringList found;
        QDirIterator it(state(""), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            if (name.match(it.fileName()).hasMatch())
                found << it.filePath();
        }
        return found;
    }

    ProbeRun components() const { return run({"components", inside()}); }

private:
    QStringList lines(const QString& relative) const
    {
        // The log does not exist before the tool's first call, so a missing file means no calls
        // and is no error.
        QFile file(state(relative));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
};

// What every run of the whole check must show.
void expectCleanRun(const Components& stage, const ProbeRun& run)
{
    EXPECT_EQ(run.cwd, kStaging) << "the staging directory stays the current directory";
    EXPECT_EQ(stage.filesNamed("^outfile"), QStringList()) << "output comes through pipes";
    // A tool that never ran has no callers and passes this loop; tests that need a call to have
    // happened check the calls themselves.
    for (const QString& tool : {QStringLiteral("rpm"), QStringLiteral("sha512sum")}) {
        for (const QString& caller : stage.callers(tool))
            EXPECT_EQ(caller, "security_probe") << tool.toStdString() << " ran through a shell";
    }
}

// The rows follow the order of the check. KZEXEs are judged first, by digest alone, and a failure
// there ends the run before any key is imported. RPMs are judged by signature and signer, and
// those left over get a second chance by digest. That is why a package with a bad or missing
// signature still gives 0 when its digest is listed, and 1 under another name.
TEST(Components, StagingFolderTable)
{
    // KnownOnly prepares nothing, so the probe imports the known keys itself. StrangerInstalled
    // puts the known keys and the stranger's key into the database beforehand.
    enum Keys { KnownOnly, StrangerInstalled };
    const struct
    {
        const char* label;
        QList<QPair<QString, QString>> files;  // fixture, staged name (empty: the fixture's)
        Keys keys;
        int result;
        QStringList messages;  // in this order
        QStringList absent;
    } cases[] = {
        {"empty", {}, KnownOnly, 0,
         {"Keys [", "are not installed on the system, will be imported.", "The import of the public keys is successful.",
          "Checksig verification of RPMs has succeeded."},
         {"verification failed"}},
        {"a listed KZEXE", {{"a.kzexe", ""}}, KnownOnly, 0,
         {"The verification of the component=[a.kzexe] succeeded.",
          "SHA512SUM verification of KZEXEs has succeeded. Proceeding to RPM verification."},
         {}},
        {"an unlisted KZEXE", {{"ba.kzexe", ""}}, KnownOnly, 1,
         {"The component [ba.kzexe] was not found in the RPM checksig command output.",
          "The verification failed. The components not verified are=[ba.kzexe].",
          "SHA512SUM verification of KZEXEs has failed."},
         {"The import of the public keys"}},
        // a.kzexe is listed and ba.kzexe is not: ba.kzexe's line never
        // speaks for a.kzexe, nor a.kzexe's for ba.kzexe
        {"a listed name beside an unlisted one ending in it", {{"a.kzexe", ""}, {"ba.kzexe", ""}}, KnownOnly, 1,
         {"The verification of the component=[a.kzexe] succeeded.",
          "The verification failed. The components not verified are=[ba.kzexe]."},
         {"The verification of the component=[ba.kzexe] succeeded."}},
        {"a KZEXE whose extension differs in case", {{"ba.kzexe", "b.KzExe"}}, KnownOnly, 1,
         {"The verification failed. The components not verified are=[b.KzExe]."}, {}},
        {"an RPM signed by a known key", {{kKnown, ""}}, KnownOnly, 0,
         {"Checksig verification of " + kKnown + " has been completed successfully.",
          "Signer information for the component=[" + kKnown + "] verified."},
         {"verifying them using checksum"}},
        {"signed by an installed but unlisted key, listed digest", {{kStranger, ""}}, StrangerInstalled, 0,
         {"Signer information for the component=[" + kStranger + "] not available in the list",
          "1 components could not be verified through signature; verifying them using checksum",
          "The verification of the component=[" + kStranger + "] succeeded."},
         {}},
        {"signed by an installed but unlisted key, no digest", {{kStranger, "stranger-copy.rpm"}}, StrangerInstalled,
         1,
         {"Signer information for the component=[stranger-copy.rpm] not available in the list",
          "The verification failed. The components not verified are=[stranger-copy.rpm].",
          "Checksig verification of RPMs has failed."},
         {}},
        {"SIGNATURES NOT OK, listed digest", {{kStranger, ""}}, KnownOnly, 0,
         {"The verification of the component=[" + kStranger + "] succeeded."},
         {"Checksig verification of " + kStranger + " has been completed successfully."}},
        {"SIGNATURES NOT OK, no digest", {{kStranger, "stranger-copy.rpm"}}, KnownOnly, 1,
         {"The components not verified are=[stranger-copy.rpm]."}, {}},
        {"unsigned, listed digest", {{kUnsigned, ""}}, KnownOnly, 0,
         {"Unable to determine Signer Information for component [" + kUnsigned + "]. Could not find KEY ID to parse.",
          "The verification of the component=[" + kUnsigned + "] succeeded."},
         {}},
        {"unsigned, no digest", {{kUnsigned, "unsigned-copy.rpm"}}, KnownOnly, 1,
         {"The components not verified are=[unsigned-copy.rpm]."}, {}},
        {"an RPM whose extension differs in case", {{kUnsigned, "u.Rpm"}}, KnownOnly, 1,
         {"The components not verified are=[u.Rpm]."}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new sandbox for each row, so keys, logs and staged files of one row cannot decide the
        // next.
        Components stage;
        for (const auto& file : c.files)
            stage.stage(file.first, file.second);
        // With the stranger's key installed rpm accepts the signature, and only the comparison
        // with the list of imported keys can refuse the signer. Without it the signature check
        // fails already.
        if (c.keys == StrangerInstalled) {
            stage.installKnownKeys();
            stage.installKey(kavotest::gpgKey("STRANGER.pub"));
        }
        const ProbeRun run = stage.components();
        EXPECT_EQ(run.result, c.result) << run.log.toStdString();
        // Starting at -1 lets the first message stand at the very beginning of the log. Each later
        // one must stand further on than the one before, which proves the order of the steps as
        // well as their presence.
        int after = -1;
        for (const QString& message : c.messages) {
            const int at = run.position(message);
            EXPECT_GT(at, after) << message.toStdString() << "\n" << run.log.toStdString();
            after = at;
        }
        for (const QString& message : c.absent)
            EXPECT_FALSE(run.has(message)) << message.toStdString();
        expectCleanRun(stage, run);
    }
}

// Neither route may let changed bytes through. The signed package fails its signature check and is
// not rescued by a digest; the unsigned one is listed under this very name, so only its altered
// content can make it fail.
TEST(Components, TamperedPackageFailsEitherWay)
{
    Components stage;
    stage.write(kKnown, kavotest::tampered(component(kKnown)));
    stage.write(kUnsigned, kavotest::tampered(component(kUnsigned), 10));
    const ProbeRun run = stage.components();
    EXPECT_EQ(run.result, 1);
    EXPECT_FALSE(run.has("Checksig verification of " + kKnown + " has been completed"));
    // All components that failed are reported in one message, their names joined by "##".
    EXPECT_TRUE(run.has("The verification failed. The components not verified are=[" + kKnown + "##" + kUnsigned
                        + "]."))
        << run.log.toStdString();
    expectCleanRun(stage, run);
}

// Fixes the number and order of the processes: four components cost two runs of sha512sum and
// seven of rpm. A change that starts one process more per package, or swaps two steps, fails here.
TEST(Components, ChildProcessesOfOneCheck)
{
    Components stage;
    stage.stage("a.kzexe");
    stage.stage(kKnown);
    stage.stage("kavo-dev-known2.rpm");
    stage.stage(kUnsigned);
    stage.installKnownKeys();
    const ProbeRun run = stage.components();
    // The unsigned package passes by its listed digest; it is the one left over that makes the
    // second run of sha512sum necessary.
    EXPECT_EQ(run.result, 0) << run.log.toStdString();
    // The signature check gets absolute paths, and rpm repeats them at the start of its lines. The
    // later queries and sha512sum get bare names, which are found only because the staging folder
    // is the current directory.
    const QString path = kStaging + "/";
    // One digest check for the KZEXEs and one for the packages left over.
    EXPECT_EQ(stage.calls("sha512sum"), QStringList({"-c " + kList, "-c " + kList}));
    // One query of the installed keys (all there, so no import), one
    // signature check for all RPMs, then for each signed package its
    // description and the installed keys (the unsigned one has no key ID
    // to look for).
    EXPECT_EQ(stage.calls("rpm"), QStringList({"-q gpg-pubkey",
                                               "--checksig " + path + "kavo-dev-known1.rpm " + path
                                                   + "kavo-dev-known2.rpm " + path + kUnsigned,
                                               "-qpi --noglob kavo-dev-known1.rpm", "-qa",
                                               "-qpi --noglob kavo-dev-known2.rpm", "-qa",
                                               "-qpi --noglob " + kUnsigned}));
    expectCleanRun(stage, run);
}

TEST(Components, NamesCannotChangeACommand)
{
    // Passed through a shell, these names would be split at blanks, break the quoting or run
    // touch. The one with a leading dash would be read as an option even without a shell.
    const QStringList names = {"a b.rpm", "it's \"q\".rpm", "$(touch pwned).rpm", "x;touch pwned2.rpm", "-x.rpm",
                               "`touch pwned3`.rpm"};
    {
        SCOPED_TRACE("signed packages pass as themselves");
        // Every file is a copy of the same well-signed package, so a failure can only come from
        // the way its name was handled.
        Components stage;
        for (const QString& name : names)
            stage.stage(kKnown, name);
        const ProbeRun run = stage.components();
        EXPECT_EQ(run.result, 0) << run.log.toStdString();
        for (const QString& name : names)
            EXPECT_TRUE(run.has("Signer information for the component=[" + name + "] verified."))
                << name.toStdString();
        // "./" is put in front of a name that starts with a dash, so rpm takes it as a file and
        // not as options.
        EXPECT_TRUE(stage.calls("rpm").contains("-qpi --noglob ./-x.rpm"));
        // Had a shell read one of the names, touch would have left a file starting with "pwned"
        // somewhere in the state; the whole tree is searched, whatever the current directory was.
        EXPECT_EQ(stage.filesNamed("^pwned"), QStringList());
        expectCleanRun(stage, run);
    }
    {
        // rpm reads a query's package names as patterns: "[k]*.rpm" would be
        // described by the signed package it matches.
        SCOPED_TRACE("a name that is a pattern is not read as one");
        Components stage;
        stage.stage(kKnown);
        // The pattern "[k]*.rpm" matches kavo-dev-known1.rpm, so the unsigned package would be
        // reported with the signer of its neighbour if rpm expanded it. The name has no listed
        // digest either, so the right result is a failure.
        stage.stage(kUnsigned, "[k]*.rpm");
        const ProbeRun run = stage.components();
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.has("Unable to determine Signer Information for component [[k]*.rpm]. Could not find KEY ID "
                            "to parse."))
            << run.log.toStdString();
        EXPECT_TRUE(run.has("The verification failed. The components not verified are=[[k]*.rpm]."));
        expectCleanRun(stage, run);
    }
    {
        SCOPED_TRACE("a KZEXE is judged as itself");
        // Both files have the content of the listed a.kzexe but not its name. Matching bytes are
        // not enough without an entry for the name, not even for "-a.kzexe", which ends in the
        // listed one.
        Components stage;
        stage.stage("a.kzexe", "$(touch pwned4).kzexe");
        stage.stage("a.kzexe", "-a.kzexe");
        const ProbeRun run = stage.components();
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.has("The verification failed. The components not verified are=[$(touch pwned4).kzexe##"
                            "-a.kzexe]."))
            << run.log.toStdString();
        EXPECT_EQ(stage.filesNamed("^pwned"), QStringList());
        expectCleanRun(stage, run);
    }
}

// The tools answer in lines, so a name with a line break could put a line into the output that
// reads like the verdict on another file. Such packages are kept away from rpm and count as not
// verified, while the normal package beside them still passes.
TEST(Components, LineBreakNameIsNeverVerified)
{
    Components stage;
    stage.stage(kKnown);
    // Each ends in the name of a package that would pass: a signed one, a
    // listed unsigned one.
    stage.stage(kKnown, "z\n" + kKnown);
    // This is the harder of the two, because the part after the break is a name with a listed
    // digest and the content fits it.
    stage.stage(kUnsigned, "y\n" + kUnsigned);
    const ProbeRun run = stage.components();
    EXPECT_EQ(run.result, 1);
    EXPECT_TRUE(run.has("Signer information for the component=[" + kKnown + "] verified.")) << run.log.toStdString();
    // The two are the names with a break; kavo-dev-known1.rpm itself was settled by its signature.
    EXPECT_TRUE(run.has("2 components could not be verified through signature"));
    EXPECT_TRUE(run.has("The verification failed. The components not verified are=["));
    // Only the start of the name is searched for, as the rest follows after the line break.
    EXPECT_FALSE(run.has("The verification of the component=[y"));
    // Neither went to rpm.
    EXPECT_TRUE(stage.calls("rpm").contains("--checksig " + kStaging + "/" + kKnown));
    // The unsigned package is staged only under its name with the break, so any call that mentions
    // it would have come from that file.
    for (const QString& call : stage.calls("rpm"))
        EXPECT_FALSE(call.contains(kUnsigned) || call.startsWith("z") || call.contains("'z")) << call.toStdString();
    expectCleanRun(stage, run);
}

TEST(Components, OnlyTheEmbeddedListIsUsed)
{
    {
        SCOPED_TRACE("a list shipped in the staging folder is replaced");
        Components stage;
        stage.stage("ba.kzexe");
        // This list is correct for ba.kzexe, so the check would succeed if the program read it.
        // The failure shows that it was overwritten first.
        stage.write(kList, kavotest::sha512sum(stage.path(), {"ba.kzexe"}));
        const ProbeRun run = stage.components();
        EXPECT_EQ(run.result, 1);
        QFile embedded(kavotest::trustFolder() + "/" + kList), written(stage.path(kList));
        ASSERT_TRUE(embedded.open(QIODevice::ReadOnly));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // The result alone could have other causes, so the file left in the staging folder is also
        // compared with the embedded list byte for byte.
        EXPECT_EQ(written.readAll(), embedded.readAll());
        expectCleanRun(stage, run);
    }
    {
        SCOPED_TRACE("a list that cannot be written: nothing is verified by digest");
        Components stage;
        stage.stage("a.kzexe");
        // A folder with the name of the list makes it impossible to write the file. a.kzexe would
        // pass otherwise, so the missing list is the only reason for the failure.
        ASSERT_TRUE(QDir().mkpath(stage.path(kList)));
        const ProbeRun run = stage.components();
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.has("The SHA512 file=[" + kList + "] could not be copied to the stagingDirectory=[" + kStaging
                            + "]. Verification will fail."))
            << run.log.toStdString();
        EXPECT_TRUE(run.has("The verification failed. The components not verified are=[a.kzexe]."));
        // The probe ends in "/" here and not in the staging folder, so expectCleanRun, which
        // demands the latter, is not called.
        EXPECT_EQ(run.cwd, "/");
    }
}

// A valid signature by a known key is not enough: the signer must also be found in the list of
// imported keys. Without the list each signer counts as unknown, and this package has no digest
// that could save it.
TEST(Components, WithoutTheKeyListNoSignerIsAccepted)
{
    Components stage;
    stage.stage(kKnown);
    QDir().mkpath(stage.state("opt-kavo"));  // an install without the list
    const ProbeRun run = stage.components();
    EXPECT_EQ(run.result, 1);
    EXPECT_TRUE(run.has("GPG key imported list was empty. Verification failed for [" + kKnown + "]"))
        << run.log.toStdString();
    // The check only reads the list and does not create it when it is missing.
    EXPECT_FALSE(QFileInfo::exists(stage.state("opt-kavo/.GPGimportkeys")));
}

// Both runs share one stage, because the point is what the first leaves behind: it imports the
// keys, and the second finds them and imports nothing.
TEST(Components, KnownKeysStayImportedOnTheState)
{
    Components stage;
    const ProbeRun first = stage.run({"importknown"});
    EXPECT_EQ(first.result, 0);
    EXPECT_EQ(first.cwd, "/");
    EXPECT_EQ(stage.installedKeys().size(), 4);
    const ProbeRun second = stage.run({"importknown"});
    EXPECT_EQ(second.result, 0);
    EXPECT_TRUE(second.has("All needed Keys are installed on the system, import not required."));
    // Each run asks once for the installed keys, which makes two. installedKeys() above asks rpm
    // too but does not count, as it bypasses the probe's log.
    EXPECT_EQ(stage.calls("rpm").count("-q gpg-pubkey"), 2);
    // One call brings in all four keys, and none follows in the second run.
    EXPECT_EQ(stage.calls("rpm").filter(QRegularExpression("^--import")).size(), 1);
}

// The check of a single package has no way out by digest. The unsigned and the stranger's package,
// which pass in the staging folder table under their listed names, are refused here at the
// signature or the signer.
TEST(Components, OnePackageTable)
{
    const QString folder = "/var/tmp/kavo/update";
    enum Keys { KnownOnly, StrangerInstalled };
    const struct
    {
        const char* label;
        QString fixture;
        QString name;
        bool tamper;
        Keys keys;
        int result;
        QString message;
    } cases[] = {
        {"signed by a known key", kKnown, "kavo.rpm", false, KnownOnly, 0,
         "Signer information for the component=[" + folder + "/kavo.rpm] verified."},
        {"unsigned: digests OK is not enough", kUnsigned, "kavo.rpm", false, KnownOnly, 1,
         "Could not find KEY ID to parse."},
        {"signed by an installed but unlisted key", kStranger, "kavo.rpm", false, StrangerInstalled, 1,
         "not available in the list of verified ZORBE public keys"},
        {"SIGNATURES NOT OK", kStranger, "kavo.rpm", false, KnownOnly, 1,
         "RPM Checksig verification failed for rpm : [" + folder + "/kavo.rpm] with output [" + folder
             + "/kavo.rpm: digests SIGNATURES NOT OK]"},
        {"tampered", kKnown, "kavo.rpm", true, KnownOnly, 1, "RPM Checksig verification failed for rpm"},
        {"not ending in .rpm", kKnown, "kavo.pkg", false, KnownOnly, 1,
         "RPM Checksig verification failed for rpm : [" + folder + "/kavo.pkg]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Components stage(folder);
        if (c.tamper)
            stage.write(c.name, kavotest::tampered(component(c.fixture)));
        else
            stage.stage(c.fixture, c.name);
        // Unlike in the staging folder table, the known keys are installed for every row, so
        // KnownOnly here means that just the stranger's key is absent. No row can fail for lack of
        // a known key.
        stage.installKnownKeys();
        if (c.keys == StrangerInstalled)
            stage.installKey(kavotest::gpgKey("STRANGER.pub"));
        // The package is named by its absolute path, and the messages repeat it; the probe stays
        // in "/" throughout instead of moving to the package's folder.
        const ProbeRun run = stage.run({"component", folder + "/" + c.name});
        EXPECT_EQ(run.result, c.result) << run.log.toStdString();
        EXPECT_TRUE(run.has(c.message)) << run.log.toStdString();
        EXPECT_EQ(run.cwd, "/");
    }
}

// No key is installed beforehand, since this check goes by the key ID in rpm's description of the
// package. One package for each of the four known keys passes; a foreign signature and a missing
// one are both unknown.
TEST(Components, KnownKeyTable)
{
    const QString folder = "/var/tmp/kavo/update";
    const struct
    {
        QString fixture;
        int result;
    } cases[] = {
        {"kavo-dev-known1.rpm", 0}, {"kavo-dev-known2.rpm", 0}, {"kavo-dev-known3.rpm", 0},
        {"kavo-dev-known4.rpm", 0}, {kStranger, 1},              {kUnsigned, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture.toStdString());
        Components stage(folder);
        stage.stage(c.fixture);
        const ProbeRun run = stage.run({"knownkey", folder + "/" + c.fixture});
        EXPECT_EQ(run.result, c.result) << run.log.toStdString();
        EXPECT_TRUE(run.has("Checking the component for known key"));
        // Compares two truth values, so the message must appear for each refused package and must
        // be absent for each accepted one.
        EXPECT_EQ(run.has("RPM " + folder + "/" + c.fixture + " key is unknown, rpm query output is ["), c.result == 1)
            << run.log.toStdString();
    }
}

} // namespace
