// What the component checks read of rpm's and sha512sum's output and of the
// list of imported keys, as tables of texts; and the known-key table as the
// bundle "sign" carries it.
#include "ComponentToolOutput.h"
#include "KnownSigningKeys.h"
#include "SignedFiles.h"
#include "StagingFiles.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace ComponentToolOutput;

// Results are compared as sets, so the order in which paths pass does not matter.
QSet<QString> setOf(const QStringList& items)
{
    return QSet<QString>(items.begin(), items.end());
}

// Each output is judged against the whole list of paths, and the result must equal the expected
// set. A path that passes without a line of its own is caught as well as one that wrongly fails.
TEST(ComponentOutput, ChecksigLinesPassOnlyForTheirExactPath)
{
    // The names are chosen to mislead a loose search: "a.rpm" is the end of "ba.rpm", "x: y.rpm"
    // holds the separator that rpm prints after a path, and the last one spreads over two lines of
    // output.
    const QStringList paths = {"/s/a.rpm", "/s/ba.rpm", "/s/unsigned.rpm", "/s/stranger.rpm", "/s/tampered.rpm",
                               "/s/twice.rpm", "/s/x: y.rpm", "/s/notrpm.RPM", "/s/gone.rpm", "/s/line\nbreak.rpm"};
    const struct
    {
        const char* output;
        QStringList passed;
    } cases[] = {
        {"/s/a.rpm: digests signatures OK\n", {"/s/a.rpm"}},
        // a.rpm's line says nothing of ba.rpm, nor ba.rpm's of a.rpm
        {"/s/ba.rpm: digests signatures OK\n", {"/s/ba.rpm"}},
        {"/s/unsigned.rpm: digests OK\n", {"/s/unsigned.rpm"}},  // who signed is the signer check's question
        {"/s/stranger.rpm: digests SIGNATURES NOT OK\n", {}},
        {"/s/tampered.rpm: DIGESTS SIGNATURES NOT OK\n", {}},
        {"error: /s/gone.rpm: open failed: No such file or directory\n", {}},
        // two lines about one path: one may be posed by another name
        {"/s/twice.rpm: digests signatures OK\n/s/twice.rpm: DIGESTS SIGNATURES NOT OK\n", {}},
        {"/s/twice.rpm: digests signatures OK\n/s/twice.rpm: digests signatures OK\n", {}},
        {"/s/x: y.rpm: digests signatures OK\n", {"/s/x: y.rpm"}},
        {"/s/notrpm.RPM: digests signatures OK\n", {}},  // the path must end in ".rpm"
        // the pieces of a name with a line break
        {"/s/line\nbreak.rpm: digests signatures OK\n", {}},
        {"/s/a.rpm: digests signatures OK", {"/s/a.rpm"}},  // no line feed at the end
        {"/s/a.rpm digests signatures OK\n", {}},
        {"/s/a.rpm: digests signatures OK  \n", {}},
        {"/other/a.rpm: digests signatures OK\n", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checksigPassed(c.output, paths), setOf(c.passed)) << c.output;
    // Packages are judged one by one: the failed third line does not take the pass from the two
    // before it.
    EXPECT_EQ(checksigPassed("/s/a.rpm: digests signatures OK\n/s/ba.rpm: digests OK\n/s/tampered.rpm: "
                             "DIGESTS SIGNATURES NOT OK\n",
                             paths),
              setOf({"/s/a.rpm", "/s/ba.rpm"}));
}

// Two steps are tested together: signatureLine picks the signature field out of the whole package
// description, and keyIdOf takes the last eight characters of its key ID, so 4d5d48a203639901
// gives 03639901. An ID that is shorter, such as "abc", comes back whole.
TEST(ComponentOutput, KeyIdComesFromTheOneSignatureField)
{
    const QByteArray head = "Name        : kavo-dev-known1\nVersion     : 1.0\nRelease     : 1\n";
    // Ends inside the description, so whatever a row appends after it is free text and no longer a
    // header field.
    const QByteArray tail = "Source RPM  : kavo-dev-known1-1.0-1.src.rpm\nSummary     : kavo development\n"
                            "Description :\nkavo development component.\n";
    // Put between head and tail this is the real signature field; put after the tail it is only a
    // line of the description and must not count.
    const QByteArray signedLine = "Signature   : RSA/SHA512, Tue Dec 22 00:39:11 2026, Key ID 4d5d48a203639901\n";
    const struct
    {
        const char* label;
        QByteArray output;
        QString keyId;
        // NotFound covers a missing, doubled or unsigned field; Unparsable is kept for a field
        // that has the "Key ID" label with nothing behind it.
        KeyIdProblem problem;
    } cases[] = {
        {"signed", head + signedLine + tail, "03639901", KeyIdProblem::None},
        {"unsigned", head + "Signature   : (none)\n" + tail, "", KeyIdProblem::NotFound},
        {"ends in a blank", head + "Signature   : RSA/SHA512, Tue Dec 22 2026, Key ID \n" + tail, "",
         KeyIdProblem::Unparsable},
        {"short key ID", head + "Signature   : DSA/SHA1, Key ID abc\n" + tail, "abc", KeyIdProblem::None},
        {"key id in lower case", head + "Signature   : RSA/SHA256, key id 00000000deadbeef\n" + tail, "deadbeef",
         KeyIdProblem::None},
        {"no signature field", head + tail, "", KeyIdProblem::NotFound},
        // the description is the packager's free text
        {"posed in the description", head + "Signature   : (none)\n" + tail + signedLine, "", KeyIdProblem::NotFound},
        {"a second field posed by a header value", head + signedLine + signedLine + tail, "",
         KeyIdProblem::NotFound},
        {"a label inside a value", head + "Summary     : Signature: Key ID 4d5d48a203639901\n" + tail, "",
         KeyIdProblem::NotFound},
        {"empty output", "", "", KeyIdProblem::NotFound},
    };
    for (const auto& c : cases) {
        // Starts as None, so the rows that expect another value show that the call itself set it.
        KeyIdProblem problem = KeyIdProblem::None;
        EXPECT_EQ(keyIdOf(signatureLine(c.output), problem), c.keyId) << c.label;
        EXPECT_EQ(problem, c.problem) << c.label;
    }
}

// linesHolding returns the whole lines that contain the text, joined by a blank. A single hit is
// thus a package name that can be compared with a list entry, while several hits form a text that
// equals none.
TEST(ComponentOutput, InstalledNamesHoldingAKeyId)
{
    // The last line carries 03639901 in the place of the stamp, not of the key ID. The search does
    // not tell the two apart, so this ID yields two lines.
    const QByteArray installed = "bash-5.2-1\ngpg-pubkey-03639901-6b29c6af\ngpg-pubkey-7af428be-6b29c6af\n"
                                 "gpg-pubkey-00000000-03639901\n";
    const struct
    {
        const char* text;
        const char* names;
    } cases[] = {
        {"7af428be", "gpg-pubkey-7af428be-6b29c6af"},
        // two packages carry the ID: their names joined match no list entry
        {"03639901", "gpg-pubkey-03639901-6b29c6af gpg-pubkey-00000000-03639901"},
        {"7AF428BE", ""},  // letter case counts, as rpm prints lower case
        {"f0411f9d", ""},
        {"x;id", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linesHolding(installed, c.text), QString(c.names)) << c.text;
    EXPECT_EQ(linesHolding("", "03639901"), QString());
}

// What comes back are the resource names ("<id>.pub") of the table's keys that the output does not
// name, in the order of the table.
TEST(ComponentOutput, MissingKnownKeysInTableOrder)
{
    QStringList all, names;
    for (const KnownSigningKey& key : KnownSigningKeys::all()) {
        all << KnownSigningKeys::resourceName(key);
        names << KnownSigningKeys::installedName(key);
    }
    // The rows below count on exactly four keys, as in names.at(3) and all.mid(0, 3), so a table
    // of another size stops the test here.
    ASSERT_EQ(all.size(), 4);
    const QString first = names.at(0), last = names.at(3);
    // Replaces the stamp, the last eight characters: gpg-pubkey-03639901-6b29c6af would become
    // gpg-pubkey-03639901-00000000. Only the key ID decides whether a key is installed.
    const QString otherStamp = first.left(first.size() - 8) + "00000000";
    const struct
    {
        const char* label;
        QString output;
        QStringList missing;
    } cases[] = {
        {"all installed", names.join('\n'), {}},
        {"all on one line", names.join(' '), {}},
        {"none", "package gpg-pubkey is not installed", all},
        {"the first only", first, all.mid(1)},
        {"the last only", last, all.mid(0, 3)},
        {"another stamp is the same key", otherStamp + "\n" + names.mid(1).join('\n'), {}},
        {"upper case is not rpm's name", first.toUpper() + "\n" + names.mid(1).join('\n'), all.mid(0, 1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(missingKnownKeys(c.output.toLocal8Bit()), c.missing) << c.label;
}

// The check yields two sets: named holds the files that have a verdict line, passed those whose
// line is exactly the name followed by ": OK". A file in neither set got no verdict.
TEST(ComponentOutput, DigestCheckPassesOnlyWholeOkLines)
{
    // The blank after the OK of c.kzexe spoils its pass but not its naming. The tool's own
    // messages, which start with "sha512sum:", name no file, so e.zip is in neither set.
    const QByteArray output = "ba.kzexe: OK\n"
                              "a.kzexe: FAILED\n"
                              "c.kzexe: OK \n"
                              "d.rpm: FAILED open or read\n"
                              "sha512sum: e.zip: No such file or directory\n"
                              "f.kzexe: OK\n"
                              "sha512sum: WARNING: 1 computed checksum did NOT match\n";
    const DigestCheck check = digestCheck(output);
    const struct
    {
        const char* name;
        bool passed;
        bool named;
    } cases[] = {
        {"ba.kzexe", true, true},
        {"a.kzexe", false, true},  // not judged by the line of ba.kzexe
        {"c.kzexe", false, true},
        {"d.rpm", false, true},
        {"f.kzexe", true, true},
        {"e.zip", false, false},
        {"g.kzexe", false, false},
        {"OK", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check.passed.contains(c.name), c.passed) << c.name;
        EXPECT_EQ(check.named.contains(c.name), c.named) << c.name;
    }
    EXPECT_TRUE(digestCheck("").passed.isEmpty());
}

// The text is cut at each semicolon and nothing is dropped: n semicolons give n + 1 entries, and
// an empty text gives one empty entry. A list that closes with a semicolon therefore ends in an
// empty entry, which an empty name would equal.
TEST(ComponentOutput, KeyListEntriesKeepEmptyParts)
{
    const struct
    {
        const char* text;
        QStringList entries;
    } cases[] = {
        {"a;b;", {"a", "b", ""}},
        {"a;b", {"a", "b"}},
        {"", {""}},
        {";;", {"", "", ""}},
        {"gpg-pubkey-03639901-6b29c6af;", {"gpg-pubkey-03639901-6b29c6af", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyListEntries(c.text), c.entries) << c.text;
}

// One table entry has to fit in four places: the file name of the key, the package name under
// which rpm installs it, the two expressions that search rpm's output, and the embedded key
// itself. A key that is changed in only one of them fails here.
TEST(KnownKeys, TableNamesTheBundlesKeys)
{
    ASSERT_EQ(KnownSigningKeys::all().size(), 4);
    for (const KnownSigningKey& key : KnownSigningKeys::all()) {
        const QString id = QString::fromLatin1(key.id);
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(KnownSigningKeys::resourceName(key), id + ".pub");
        EXPECT_EQ(KnownSigningKeys::installedName(key),
                  "gpg-pubkey-" + id.toLower() + "-" + QString::fromLatin1(key.stamp));
        const QRegularExpression installed = KnownSigningKeys::installedExpression(key);
        // The expression finds the package name anywhere in a text and takes any stamp of eight
        // hex digits in either case. Six digits, as in the next check, are not enough.
        EXPECT_TRUE(installed.match("x gpg-pubkey-" + id.toLower() + "-0a1B2c3D").hasMatch());
        EXPECT_FALSE(installed.match("gpg-pubkey-" + id.toLower() + "-0a1B2c").hasMatch());
        EXPECT_TRUE(KnownSigningKeys::signatureExpression().match("Key ID 4d5d48a2" + id.toLower()).hasMatch());
        // An ID without capital letters is the same text in lower case, so there is no second
        // spelling to refuse.
        if (id != id.toLower()) {  // rpm prints the ID in lower case
            EXPECT_FALSE(KnownSigningKeys::signatureExpression().match("Key ID 4d5d48a2" + id).hasMatch());
        }
        QByteArray embedded;
        ASSERT_TRUE(StagingFiles::readTrustResource(id + ".pub", embedded));
        QFile file(kavotest::trustFolder() + "/" + id + ".pub");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The embedded key must equal the file in the trust folder byte for byte, so replacing one
        // without rebuilding the other is noticed.
        EXPECT_EQ(embedded, file.readAll());
        EXPECT_TRUE(embedded.startsWith("-----BEGIN PGP PUBLIC KEY BLOCK-----"));
    }
    EXPECT_FALSE(KnownSigningKeys::signatureExpression().match("Key ID 4d5d48a2deadbeef").hasMatch());
}

} // namespace
