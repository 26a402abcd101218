// The program's database in its place (kavo.pdb in /var/tmp/kavo/2_4_0_0)
// and the migration of an earlier installation's records into it. Runs in
// the host sandbox: these are the real paths.
#include "CDBConnectionPool.h"
#include "CGlobal.h"
#include "CHIntent.h"
#include "RawDb.h"
#include "SandboxPaths.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Checks where CGlobal::setDatabase() puts the program's database, what it creates there, and how
// login records from an earlier version's folder get into it. The first two cases call
// setDatabase() in this process and share the global folder setting and the connection pool. The
// migration cases build old version folders under a temporary base, run a separate worker program
// placed in that base, and then judge the folder names and the rows in kDatabase. RawDb reads the
// files by plain SQL, past the object store.
const QString kTmp = QStringLiteral("/var/tmp/kavo");
const QString kDatabase = QStringLiteral("/var/tmp/kavo/2_4_0_0/kavo.pdb");

// Keeps the permission bits alone, so a mode of 0100600 compares as 0600. A path that cannot be
// examined gives 0, which fails the mode checks.
mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::stat(path.toUtf8().constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

void useTemporaryFolder()
{
    QDir().mkpath(kTmp);
    CGlobal::g_engineTmpDir = QDir(kTmp);
}

TEST(StoreSetup, DatabaseLivesInTheVersionFolderWithTheLoginTable)
{
    KAVO_REQUIRE_SANDBOX();
    useTemporaryFolder();
    ASSERT_EQ(0, CGlobal::setDatabase());
    EXPECT_EQ(0600u, modeOf(kDatabase));
    EXPECT_EQ(0700u, modeOf(QStringLiteral("/var/tmp/kavo/2_4_0_0")));
    RawDb raw(kDatabase);
    EXPECT_EQ((QStringList{"vantorname_h_STRING TEXT", "passphrase_h_STRING TEXT", "username_h_STRING TEXT",
                           "password_h_STRING TEXT", "providertype_h_LONGLONG INTEGER", "h_id_h_LONGLONG INTEGER PK",
                           "attachable_id_h_LONGLONG INTEGER", "attachable_type_h_STRING TEXT",
                           "created_at_h_STRING TEXT", "update_at_h_STRING TEXT"}),
              raw.columns(QStringLiteral("CKavoVantorDetails")));
    EXPECT_EQ(5, raw.columns(QStringLiteral("CKavoVantorDetails_polymorphic")).size());
    QStringList tables = CHIntent::getTableList();
    tables.sort();
    EXPECT_EQ((QStringList{"CKavoVantorDetails", "CKavoVantorDetails_polymorphic", "sqlite_sequence"}), tables);

    // The login record as the REST adapter stores and finds it.
    HSharedPtr login(CHIntent::factory(QStringLiteral("CKavoVantorDetails"), false));
    // Only the user name is set here, so the localvantor read back below is not this case's doing;
    // -1 with an empty type marks a record without a parent.
    login->amm(QStringLiteral("username"), QStringLiteral("admin"));
    // save() answers the row id. A new record gets 1 only while nothing was ever stored in this
    // table, because AUTOINCREMENT does not reuse ids.
    ASSERT_EQ(1, login->save(-1, QString()));
    EXPECT_EQ((QList<QStringList>{{"localvantor", "admin", "-1", ""}}),
              raw.rows(QStringLiteral("SELECT vantorname_h_STRING, username_h_STRING, attachable_id_h_LONGLONG, attachable_type_h_STRING FROM CKavoVantorDetails")));
    // Taken before the second setDatabase() call: opening an existing database must leave its
    // tables unaltered, and the record saved above must still be found.
    const QList<QStringList> schema = raw.rows(QStringLiteral("SELECT sql FROM sqlite_master ORDER BY name"));
    ASSERT_EQ(0, CGlobal::setDatabase());
    EXPECT_EQ(schema, raw.rows(QStringLiteral("SELECT sql FROM sqlite_master ORDER BY name")));
    bool ok = false;
    HSharedPtr found = CHIntent::findOne(QStringLiteral("CKavoVantorDetails"), ok, QStringLiteral("vantorname"), QStringLiteral("localvantor"));
    ASSERT_FALSE(found.isNull());
    EXPECT_EQ(QStringLiteral("admin"), found->gs(QStringLiteral("username"), ok));
    ASSERT_TRUE(found->remove());
    EXPECT_EQ(0, raw.count(QStringLiteral("CKavoVantorDetails")));
    // The pool is one object for the whole process, and the next case expects it to name no file.
    CDBConnectionPool::getInstance().reset();
}

TEST(StoreSetup, MissingVersionFolderIsReported)
{
    KAVO_REQUIRE_SANDBOX();
    QDir().mkpath(kTmp);
    // A plain file stands where the parent folder should be. No folder can be made below a file,
    // whatever rights the user has.
    QFile blocker(kTmp + QStringLiteral("/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CGlobal::g_engineTmpDir = QDir(blocker.fileName());
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, CGlobal::setDatabase());
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find(
                                     "Failed to the create the database version folder 2_4_0_0 in directory /var/tmp/kavo/blocked"));
    EXPECT_TRUE(CDBConnectionPool::getInstance().fileName().isEmpty());
}

// ---- Migration ----------------------------------------------------------

// A login table as an earlier version wrote it (it had no providertype yet).
void makeOldDatabase(const QString& folder, const QStringList& users)
{
    QDir().mkpath(folder);
    RawDb raw(folder + QStringLiteral("/kavo.pdb"));
    ASSERT_TRUE(raw.exec(QStringLiteral(
        "CREATE TABLE CKavoVantorDetails (vantorname_h_STRING TEXT, passphrase_h_STRING TEXT, username_h_STRING TEXT,"
        " password_h_STRING TEXT, h_id_h_LONGLONG INTEGER PRIMARY KEY AUTOINCREMENT, attachable_id_h_LONGLONG INTEGER,"
        " attachable_type_h_STRING TEXT, created_at_h_STRING TEXT, update_at_h_STRING TEXT);"
        "CREATE TABLE CKavoVantorDetails_polymorphic ( h_id INTEGER PRIMARY KEY AUTOINCREMENT,parent_id INTEGER NOT NULL,"
        "child_id INTEGER NOT NULL,child_type TEXT NOT NULL,child_name TEXT NOT NULL);")));
    // Ids run 7, 9 and so on, so that 1 and 2 in the new database can be told from copied ids.
    int id = 7;
    for (const QString& user : users) {
        ASSERT_TRUE(raw.exec(QStringLiteral("INSERT INTO CKavoVantorDetails VALUES ('localvantor', 'key''s', '%1', 'secret', %2, -1, '', 'Jan-01-2020 00:00:00:000 am', 'x')")
                                 .arg(QString(user).replace(QStringLiteral("'"), QStringLiteral("''"))).arg(id)));
        id += 2;
    }
}

// Gives a case its own base folder with a copy of the worker in bin, and an empty /var/tmp/kavo. A
// case lays out version folders beside bin, calls migrate(), and sees from folders() which were
// renamed.
class Migration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KAVO_REQUIRE_SANDBOX();
        ASSERT_TRUE(dir.isValid());
        base = dir.path() + QStringLiteral("/base");
        QDir().mkpath(base + QStringLiteral("/bin"));
        program = base + QStringLiteral("/bin/kavo-migrate");
        // The worker gets no argument and no added variable that names a folder, so the place of
        // this copy is what ties it to the version folders beside bin.
        ASSERT_TRUE(QFile::copy(kavotest::binaryDir() + QStringLiteral("/tests/store/test_store_migration_worker"), program));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Clears the database and version file of an earlier case, which could otherwise pass for
        // results of this one; the next call makes the folder anew.
        QDir(kTmp).removeRecursively();
        useTemporaryFolder();
    }
    // Runs the worker and reads its answer from standard error. The result is -1 when it does not
    // start or finish within 60 seconds, -2 when it prints no answer, and otherwise the digit
    // after the mark.
    int migrate()
    {
        QProcess worker;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KAVO_MIGRATION_WORKER"), QStringLiteral("1"));
        worker.setProcessEnvironment(env);
        worker.start(program, QStringList());
        if (!worker.waitForFinished(60000))
            return -1;
        const QByteArray err = worker.readAllStandardError();
        const int at = err.indexOf("migrate=");
        // The mark is 8 characters long: for "migrate=1" at position 0, the character at 8 is
        // read, giving 1.
        return at < 0 ? -2 : err.mid(at + 8, 1).toInt();
    }
    QStringList folders() const { return QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }
    QTemporaryDir dir;
    QString base;
    QString program;
};

TEST_F(Migration, RecordsMoveIntoTheDatabaseTheProgramReads)
{
    makeOldDatabase(base + QStringLiteral("/2_3_0_0"), {QStringLiteral("admin"), QStringLiteral("O'Brien")});
    ASSERT_EQ(0, migrate());
    EXPECT_EQ((QStringList{"2_3_0_0_old", "bin"}), folders());
    RawDb raw(kDatabase);
    // New ids are given out, 1 and 2 for the old 7 and 9. The old table had no provider type, so
    // that column stays NULL.
    EXPECT_EQ((QList<QStringList>{{"1", "localvantor", "key's", "admin", "secret", "-1", "", "<null>"},
                                  {"2", "localvantor", "key's", "O'Brien", "secret", "-1", "", "<null>"}}),
              raw.rows(QStringLiteral("SELECT h_id_h_LONGLONG, vantorname_h_STRING, passphrase_h_STRING, username_h_STRING,"
                                      " password_h_STRING, attachable_id_h_LONGLONG, attachable_type_h_STRING, providertype_h_LONGLONG"
                                      " FROM CKavoVantorDetails ORDER BY 1")));
    EXPECT_NE(QStringLiteral("Jan-01-2020 00:00:00:000 am"), raw.one(QStringLiteral("SELECT created_at_h_STRING FROM CKavoVantorDetails")));
    EXPECT_EQ(0600u, modeOf(kDatabase));
}

TEST_F(Migration, VersionFileChoosesTheFolderAndAllAreSetAside)
{
    makeOldDatabase(base + QStringLiteral("/2_3_0_0"), {QStringLiteral("from-2300")});
    makeOldDatabase(base + QStringLiteral("/2_3_1_0"), {QStringLiteral("from-2310")});
    QDir().mkpath(base + QStringLiteral("/2_3_9"));
    QDir().mkpath(base + QStringLiteral("/2_2_0_0"));   // holds no kavo.pdb
    QFile version(kTmp + QStringLiteral("/kavoversion.txt"));
    ASSERT_TRUE(version.open(QIODevice::WriteOnly));
    version.write("2.3.0.0");
    version.close();
    ASSERT_EQ(0, migrate());
    // The folder that was not chosen is renamed too, since it holds a database; the two folders
    // without one keep their names.
    EXPECT_EQ((QStringList{"2_2_0_0", "2_3_0_0_old", "2_3_1_0_old", "2_3_9", "bin"}), folders());
    EXPECT_EQ(QStringLiteral("from-2300"), RawDb(kDatabase).one(QStringLiteral("SELECT username_h_STRING FROM CKavoVantorDetails")));
}

TEST_F(Migration, HighestVersionWinsWithoutAVersionFile)
{
    // The parts have to compare as numbers, 10 above 9; compared as text, 2_3_9_0 would win.
    makeOldDatabase(base + QStringLiteral("/2_3_10_0"), {QStringLiteral("ten")});
    makeOldDatabase(base + QStringLiteral("/2_3_9_0"), {QStringLiteral("nine")});
    QFile version(kTmp + QStringLiteral("/kavoversion.txt"));
    ASSERT_TRUE(version.open(QIODevice::WriteOnly));
    version.write("2.3.9.0\n");   // the line end keeps it from naming a folder
    version.close();
    ASSERT_EQ(0, migrate());
    EXPECT_EQ((QStringList{"2_3_10_0_old", "2_3_9_0_old", "bin"}), folders());
    EXPECT_EQ(QStringLiteral("ten"), RawDb(kDatabase).one(QStringLiteral("SELECT username_h_STRING FROM CKavoVantorDetails")));
}

TEST_F(Migration, SameMajorMinorPatchIsNotMigrated)
{
    // Differs from 2_4_0_0 in the fourth part alone, which does not make it a version to migrate
    // from.
    makeOldDatabase(base + QStringLiteral("/2_4_0_5"), {QStringLiteral("x")});
    ASSERT_EQ(0, migrate());
    EXPECT_EQ((QStringList{"2_4_0_5", "bin"}), folders());
    EXPECT_FALSE(QFile::exists(kDatabase));
}

TEST_F(Migration, DamagedOldDatabaseIsReportedAndKept)
{
    QDir().mkpath(base + QStringLiteral("/2_3_0_0"));
    // 21 bytes taken 300 times make 6300 bytes without SQLite's file header, so SQLite refuses
    // them as a database.
    const QByteArray garbage = QByteArray("this is no database; ").repeated(300);
    QFile old(base + QStringLiteral("/2_3_0_0/kavo.pdb"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(garbage);
    old.close();
    EXPECT_EQ(1, migrate());
    EXPECT_EQ((QStringList{"2_3_0_0", "bin"}), folders());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(garbage, old.readAll());
    EXPECT_EQ(0, RawDb(kDatabase).count(QStringLiteral("CKavoVantorDetails")));
}

// The old table had a column the running version dropped: the record
// cannot be written, so the old folder stays where it is.
TEST_F(Migration, UnwritableRecordMovesNoFolder)
{
    makeOldDatabase(base + QStringLiteral("/2_3_0_0"), {QStringLiteral("admin")});
    ASSERT_TRUE(RawDb(base + QStringLiteral("/2_3_0_0/kavo.pdb")).exec(QStringLiteral("ALTER TABLE CKavoVantorDetails ADD COLUMN legacy_h_STRING TEXT")));
    // The answer is 0 here as well, so the folder name and the row counts have to show that
    // nothing was moved.
    ASSERT_EQ(0, migrate());
    EXPECT_EQ((QStringList{"2_3_0_0", "bin"}), folders());
    EXPECT_EQ(1, RawDb(base + QStringLiteral("/2_3_0_0/kavo.pdb")).count(QStringLiteral("CKavoVantorDetails")));
    EXPECT_EQ(0, RawDb(kDatabase).count(QStringLiteral("CKavoVantorDetails")));
}

} // namespace
