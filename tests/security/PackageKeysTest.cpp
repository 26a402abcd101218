// The package-signing keys inside the host sandbox: the development keys
// against the known-key table, the import of the known keys into the
// sandbox's private RPM database (real rpm behind the logging wrapper; a
// scripted answer only for a failing import and a time-out), and the list of
// imported keys in /opt/kavo.
#include "CSecurityUtilityLinux.h"
#include "HostTest.h"
#include "KnownSigningKeys.h"
#include "PackageFiles.h"

#include <QProcess>

#include <sys/stat.h>

using kavotest::HostTest;

namespace {

const QString kKeyList = QStringLiteral("/opt/kavo/.GPGimportkeys");
const QString kTmp = QStringLiteral("/var/tmp/kavo");

QStringList tableNames()
{
    QStringList names;
    for (const KnownSigningKey& key : KnownSigningKeys::all())
        names << KnownSigningKeys::installedName(key);
    return names;
}

QString keyFile(int index)
{
    return kavotest::knownKeyFiles().at(index);
}

// The real rpm, past the logging wrapper: what the test itself does to the
// database stays out of the call log.
QByteArray realRpm(const QStringList& args)
{
    QProcess rpm;
    rpm.start("/usr/bin/rpm", args);
    rpm.waitForFinished(60000);
    return rpm.readAllStandardOutput();
}

QStringList installedKeys()
{
    QStringList keys = QString::fromUtf8(realRpm({"-q", "gpg-pubkey"})).split('\n', Qt::SkipEmptyParts);
    keys.removeAll("package gpg-pubkey is not installed");
    keys.sort();
    return keys;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

class PackageKeys : public HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        CClock::setScale(1.0);
        ASSERT_TRUE(CGlobal::setTempDir(QString()));
    }
    // A fresh RPM database and call log, and no scripted answers.
    void reset()
    {
        QDir("/root/.rpmdb").removeRecursively();
        QDir("/fakehost/answers/rpm").removeRecursively();
        QDir("/fakehost/log").removeRecursively();
        CClock::setScale(1.0);
    }
    void writeKeyList(const QByteArray& content) { kavotest::writeFile(kKeyList, content); }
};

TEST_F(PackageKeys, EachDevelopmentKeyImportsUnderItsTableName)
{
    QStringList expected;
    for (int i = 0; i < KnownSigningKeys::all().size(); ++i) {
        realRpm({"--import", keyFile(i)});
        expected << KnownSigningKeys::installedName(KnownSigningKeys::all().at(i));
        EXPECT_EQ(installedKeys(), sorted(expected)) << keyFile(i).toStdString();
    }
}

TEST_F(PackageKeys, KnownKeysAreImportedOnlyWhenMissing)
{
    const QString missingName = KnownSigningKeys::resourceName(KnownSigningKeys::all().at(3));
    const QString copy = kTmp + "/" + missingName;
    const QString import = "--import " + copy;
    enum Script { None, FailImport, SlowImport, SlowQuery };
    const struct
    {
        const char* label;
        int installed;      // the first keys of the table that are in the database before
        bool planted;       // a file stands at the copy's name before
        Script script;
        int result;
        QStringList calls;  // of rpm, in order
        QString message;
    } cases[] = {
        {"all four installed", 4, false, None, 0, {"-q gpg-pubkey"},
         "All needed Keys are installed on the system, import not required."},
        {"one missing", 3, false, None, 0, {"-q gpg-pubkey", import},
         "Keys [" + missingName + "] are not installed on the system, will be imported."},
        {"a file of the copy's name is there", 3, true, None, 1, {"-q gpg-pubkey"},
         "Unable to copy source file [:/" + missingName + "] to destnation [" + copy + "]"},
        {"the import fails", 3, false, FailImport, 1, {"-q gpg-pubkey", import},
         "command : [rpm " + import + "] failed with output : [error: " + copy + ": import read failed(2).]"},
        {"the import times out", 3, false, SlowImport, 1, {"-q gpg-pubkey", import},
         "RPM query [rpm " + import + "] timed out"},
        {"the query times out", 0, false, SlowQuery, 1, {"-q gpg-pubkey"}, "RPM query [rpm -q gpg-pubkey] timed out"},
        {"none installed", 0, false, None, 0, {"-q gpg-pubkey", "--import " + QStringList{
            kTmp + "/" + KnownSigningKeys::resourceName(KnownSigningKeys::all().at(0)),
            kTmp + "/" + KnownSigningKeys::resourceName(KnownSigningKeys::all().at(1)),
            kTmp + "/" + KnownSigningKeys::resourceName(KnownSigningKeys::all().at(2)), copy}.join(' ')},
         "Keys [" + QStringList{KnownSigningKeys::resourceName(KnownSigningKeys::all().at(0)),
                               KnownSigningKeys::resourceName(KnownSigningKeys::all().at(1)),
                               KnownSigningKeys::resourceName(KnownSigningKeys::all().at(2)), missingName}
                        .join(", ")
             + "] are not installed on the system, will be imported."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        reset();
        for (int i = 0; i < c.installed; ++i)
            realRpm({"--import", keyFile(i)});
        const QStringList before = installedKeys();
        if (c.planted)
            kavotest::writeFile(copy, "planted");
        if (c.script == FailImport)
            kavotest::scriptAnswer("rpm", "--import", "error: " + copy.toUtf8() + ": import read failed(2).\n", 1);
        if (c.script == SlowImport || c.script == SlowQuery) {
            kavotest::writeFile(QString("/fakehost/answers/rpm/%1.wait").arg(c.script == SlowImport ? "--import"
                                                                                                     : "-q_gpg-pubkey"),
                                "1000");
            CClock::setScale(0.01);
        }
        CSecurityUtilityLinux verifier;
        EXPECT_EQ(verifier.importKnownComponentKeys(), c.result);
        CClock::setScale(1.0);
        EXPECT_EQ(kavotest::toolCalls("rpm"), c.calls);
        EXPECT_TRUE(logHas(c.message)) << log().toStdString();
        // No copy outlives the import; a file that stood there is untouched.
        QStringList left = QDir(kTmp).entryList({"*.pub"}, QDir::Files);
        EXPECT_EQ(left, c.planted ? QStringList{missingName} : QStringList());
        if (c.planted) {
            EXPECT_EQ(kavotest::readAll(copy), "planted");
        }
        QFile::remove(copy);
        EXPECT_EQ(installedKeys(), c.result == 0 ? sorted(tableNames()) : before);
        // A time-out leaves no process of the run behind.
        for (const QString& line : QString::fromUtf8(kavotest::readAll("/fakehost/log/rpm.waits")).split('\n', Qt::SkipEmptyParts)) {
            for (const QString& pid : line.split(' '))
                EXPECT_TRUE(kavotest::processEnded(pid.toLongLong())) << pid.toStdString();
        }
        EXPECT_EQ(QFile::exists("/fakehost/log/rpm.waits"), c.script == SlowImport || c.script == SlowQuery);
    }
}

TEST_F(PackageKeys, KeyListGetsTheMissingKnownKeysAppended)
{
    const QStringList known = tableNames();
    const QByteArray knownText = known.join(';').toLatin1() + ';';
    const struct
    {
        const char* label;
        QByteArray content;
        QStringList entries;
        QByteArray after;
    } cases[] = {
        {"two entries and a trailing ;", "a;b;", QStringList{"a", "b", ""} + known, "a;b;" + knownText},
        {"empty, as installed", "", QStringList{""} + known, knownText},
        {"all known listed", knownText, known + QStringList{""}, knownText},
        // The last entry lacks its ";": it is ended before names are added,
        // so it stays whole and no name is appended twice.
        {"one known listed, no trailing ;", known.at(2).toLatin1() + ";x",
         QStringList{known.at(2), "x", known.at(0), known.at(1), known.at(3)},
         known.at(2).toLatin1() + ";x;" + known.at(0).toLatin1() + ";" + known.at(1).toLatin1() + ";"
             + known.at(3).toLatin1() + ";"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        writeKeyList(c.content);
        CSecurityUtilityLinux verifier;
        EXPECT_EQ(verifier.readGPGKeyFile(), c.entries);
        EXPECT_EQ(kavotest::readAll(kKeyList), c.after);
        // A second read finds nothing more to add.
        verifier.readGPGKeyFile();
        EXPECT_EQ(kavotest::readAll(kKeyList), c.after);
    }
}

TEST_F(PackageKeys, KeyListThatCannotBeReadGivesNothing)
{
    CSecurityUtilityLinux verifier;
    {
        SCOPED_TRACE("no file");
        QFile::remove(kKeyList);
        EXPECT_EQ(verifier.readGPGKeyFile(), QStringList());
        EXPECT_TRUE(logHas("Reading Contents from GPG file:.GPGimportkeys failed"));
        EXPECT_FALSE(QFileInfo::exists(kKeyList)) << "a read makes nothing";
    }
    {
        SCOPED_TRACE("a folder at its name");
        ASSERT_TRUE(QDir().mkdir(kKeyList));
        EXPECT_EQ(verifier.readGPGKeyFile(), QStringList());
        EXPECT_FALSE(verifier.writeToGPGKeyFile("x"));
        ASSERT_TRUE(QDir().rmdir(kKeyList));
    }
    // A link is not written through, and one whose target is missing does
    // not make the target either.
    for (const bool targetThere : {true, false}) {
        SCOPED_TRACE(targetThere ? "a link at its name" : "a link to nothing at its name");
        const QString target = scratch("elsewhere");
        QFile::remove(target);
        if (targetThere)
            kavotest::writeFile(target, "kept");
        ASSERT_TRUE(QFile::link(target, kKeyList));
        EXPECT_FALSE(verifier.writeToGPGKeyFile("x"));
        if (targetThere)
            EXPECT_EQ(kavotest::readAll(target), "kept");
        else
            EXPECT_FALSE(QFileInfo::exists(target));
        QFile::remove(kKeyList);
    }
}

// A removed list is made again by the next write, with the rights of the
// program's other files whatever the umask, and read back as written.
TEST_F(PackageKeys, MissingKeyListIsMadeByTheNextWrite)
{
    QFile::remove(kKeyList);
    const mode_t umask = ::umask(077);
    CSecurityUtilityLinux verifier;
    const bool written = verifier.writeToGPGKeyFile("gpg-pubkey-0d161004-6b29c4a3");
    ::umask(umask);
    EXPECT_TRUE(written);
    EXPECT_EQ(kavotest::readAll(kKeyList), "gpg-pubkey-0d161004-6b29c4a3;");
    struct stat info = {};
    ASSERT_EQ(::lstat(kKeyList.toUtf8().constData(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(verifier.readGPGKeyFile().first(), "gpg-pubkey-0d161004-6b29c4a3");
}

TEST_F(PackageKeys, KeyListIsOnlyAppendedTo)
{
    writeKeyList("first;");
    CSecurityUtilityLinux verifier;
    EXPECT_TRUE(verifier.writeToGPGKeyFile("gpg-pubkey-aaaaaaaa-bbbbbbbb"));
    EXPECT_TRUE(verifier.writeToGPGKeyFile(""));
    EXPECT_EQ(kavotest::readAll(kKeyList), "first;gpg-pubkey-aaaaaaaa-bbbbbbbb;;");
    writeKeyList("edited");
    EXPECT_TRUE(verifier.writeToGPGKeyFile("next"));
    EXPECT_EQ(kavotest::readAll(kKeyList), "edited;next;");
}

} // namespace
