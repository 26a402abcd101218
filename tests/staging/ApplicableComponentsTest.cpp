// Which packages reach the staging directory: the self-discovery list read
// from bundle databases written through SQLite, the program's own database
// left as the store's after that read, and the removal of what the dry run
// found inapplicable.
#include "BundleDatabase.h"
#include "StagingFixture.h"

#include "CDBConnectionPool.h"
#include "CHIntent.h"
#include "CKavoVantorDetails.h"

using kavotest::BundleComponent;
using kavotest::components;
using kavotest::logCount;
using kavotest::StagingFixture;
using kavotest::stagedTree;
using kavotest::writeFile;

namespace {

class ApplicableComponents : public StagingFixture
{
protected:
    // An engine folder holding these files.
    QString engineWith(const QStringList& files)
    {
        const QString folder = scratch(QStringLiteral("engine"));
        QDir(folder).removeRecursively();
        for (const QString& name : files)
            writeFile(folder + QLatin1Char('/') + name, name.toUtf8());
        return folder;
    }
};

// The reader's list: self-discovery keys (":sd:" in any case) and firmware
// keys of the listed classes, only for packages present (compared exactly),
// then every package of the folder the database does not describe.
TEST_F(ApplicableComponents, TheSelfDiscoveryListFromBundleDatabases)
{
    const std::vector<BundleComponent> marked = {
        {"p1.rpm", {"x:sd:y"}},
        {"p2.kzexe", {"firmware:Broadcom:2p"}},
        {"gone1.rpm", {":SD:"}},                      // two missing packages in a row
        {"gone2.rpm", {"y:sd:"}},
        {"a.rpm", {":sd:"}},                          // the folder holds A.RPM
        {"plain.rpm", {"software:driver"}},           // known, no key of interest
        {"fw.rpm", {"firmware:disk"}},                // firmware of no listed class
        {"tool.zip", {":sd:"}},                       // neither ".rpm" nor ".kzexe"
        {"../escape.rpm", {":sd:"}},                  // not a plain name
        {"twice.rpm", {":sd:", "firmware:lom"}},      // once, though two keys match
    };
    const QStringList folder = {"p1.rpm", "p2.kzexe", "A.RPM", "plain.rpm", "fw.rpm", "tool.zip", "twice.rpm",
                                "unknown.kzexe", "notes.txt"};
    struct Case
    {
        const char* name;
        std::vector<BundleComponent> rows;
        bool tables;
        int result;
        QStringList marked;     // the database's part, in any order
        QStringList appended;   // then the unknown packages, in name order
    };
    const Case cases[] = {
        {"marked and unknown", marked, true, 0, {"p1.rpm", "p2.kzexe", "twice.rpm"}, {"A.RPM", "unknown.kzexe"}},
        {"nothing marked, everything known",
         {{"p1.rpm", {}}, {"p2.kzexe", {"other"}}, {"A.RPM", {}}, {"plain.rpm", {}}, {"fw.rpm", {}},
          {"twice.rpm", {}}, {"unknown.kzexe", {}}},
         true, 0, {}, {}},
        {"no tables", {}, false, 1, {}, {}},
    };
    QSharedPointer<kavotest::StageProbe> executor = stageExecutor();
    const QString engine = engineWith(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString database = scratch(QStringLiteral("%1.pdb").arg(c.name));
        ASSERT_TRUE(kavotest::writeBundleDatabase(database, c.rows, c.tables));
        QStringList list;
        EXPECT_EQ(executor->getSelfDiscoveryComponentList(list, database, engine), c.result);
        if (c.result != 0)
            continue;
        QStringList head = list.mid(0, c.marked.size());
        head.sort();
        EXPECT_EQ(head, c.marked);
        EXPECT_EQ(list.mid(c.marked.size()), c.appended);
    }
    EXPECT_EQ(logCount("ERROR", "Unable to execute the statement: select DISTINCT component_file_name_h_STRING FROM "
                                "CComponent where component_file_name_h_STRING like \"%.rpm\" OR "
                                "component_file_name_h_STRING like \"%.kzexe\""),
              1);
    int failedStatements = 0;
    for (const kavotest::LogEntry& e : kavotest::logEntries())
        failedStatements += e.type == "ERROR" && e.message.startsWith("Unable to execute the statement: ") ? 1 : 0;
    EXPECT_EQ(failedStatements, 2) << "both queries of the database without tables";
    EXPECT_EQ(logCount("WARN", "Skipping ../escape.rpm: not a plain file name"), 1);
}

// A missing bundle database is not created by the read.
TEST_F(ApplicableComponents, AMissingDatabaseIsNotCreated)
{
    QSharedPointer<kavotest::StageProbe> executor = stageExecutor();
    const QString database = scratch(QStringLiteral("db/BaselineDB.pdb"));
    QStringList list;
    EXPECT_EQ(executor->getSelfDiscoveryComponentList(list, database, engineWith({"p1.rpm"})), 1);
    EXPECT_FALSE(QFileInfo::exists(database));
    EXPECT_EQ(logCount("ERROR", "Unable to connect to Database."), 1);
}

// After the read, the object store still saves into the program's own
// kavo.pdb, and the bundle database is byte for byte as the engine wrote it.
TEST_F(ApplicableComponents, TheReadLeavesTheBundleDatabaseAndTheStoreAlone)
{
    CGlobal::g_engineTmpDir = QDir(scratch(QString()));
    ASSERT_EQ(CGlobal::setDatabase(), 0);
    const QString own = CDBConnectionPool::getInstance().fileName();
    ASSERT_TRUE(own.endsWith(QStringLiteral("/2_4_0_0/kavo.pdb")));

    const QString database = scratch(QStringLiteral("BaselineDB.pdb"));
    ASSERT_TRUE(kavotest::writeBundleDatabase(database, {{"p1.rpm", {":sd:"}}}));
    const QByteArray before = kavotest::readAll(database);
    const QFile::Permissions rights = QFileInfo(database).permissions();
    QSharedPointer<kavotest::StageProbe> executor = stageExecutor();
    QStringList list;
    ASSERT_EQ(executor->getSelfDiscoveryComponentList(list, database, engineWith({"p1.rpm"})), 0);
    EXPECT_EQ(list, QStringList{"p1.rpm"});

    QSharedPointer<CKavoVantorDetails> record(new CKavoVantorDetails);
    record->amm(QStringLiteral("vantorname"), QStringLiteral("localvantor"));
    EXPECT_GE(record->save(-1, QString()), 0);
    EXPECT_EQ(CDBConnectionPool::getInstance().fileName(), own);
    bool ok = false;
    EXPECT_TRUE(CHIntent::findOne(QStringLiteral("CKavoVantorDetails"), ok, QStringLiteral("vantorname"),
                                  QStringLiteral("localvantor")));
    EXPECT_TRUE(ok);
    EXPECT_EQ(kavotest::readAll(database), before);
    EXPECT_EQ(QFileInfo(database).permissions(), rights);
    EXPECT_EQ(QDir(scratch(QString())).entryList({QStringLiteral("BaselineDB.pdb*")}, QDir::Files),
              QStringList{"BaselineDB.pdb"})
        << "no journal beside it";
}

// The remover keeps by prefix what an applicable package begins (p10.rpm
// stays beside p1.rpm: the engine judges applicability again when it
// deploys) and deletes the other packages, signature files and
// configuration folders.
TEST_F(ApplicableComponents, TheRemoverKeepsByPrefixAndDeletesTheRest)
{
    const QStringList staged = {"p1.rpm",   "p1.rpm.compsig", "p10.rpm",       "p2.kzexe",   "p2.kzexe_conf/p2.conf",
                                "p1_conf/etc/p1.conf", "q.rpm", "q.compsig", "q_conf/q.conf", "R.KZEXE",
                                "bp046.xml", "zorbmirel_bin_x64"};
    struct Case
    {
        const char* name;
        QStringList applicable;
        int result;
        QStringList left;
    };
    const Case cases[] = {
        {"p1 and p2 apply", {"p1.rpm", "p2.kzexe"}, 0,
         {"bp046.xml", "p1.rpm", "p1.rpm.compsig", "p10.rpm", "p1_conf", "p1_conf/etc", "p1_conf/etc/p1.conf",
          "p2.kzexe", "p2.kzexe_conf", "p2.kzexe_conf/p2.conf", "zorbmirel_bin_x64"}},
        // Everything is kept: nothing deleted gives 1.
        {"names compared without case", {"r.kzexe", "P1.RPM", "Q.rpm", "p2.kzexe"}, 1,
         {"R.KZEXE", "bp046.xml", "p1.rpm", "p1.rpm.compsig", "p10.rpm", "p1_conf", "p1_conf/etc",
          "p1_conf/etc/p1.conf", "p2.kzexe", "p2.kzexe_conf", "p2.kzexe_conf/p2.conf", "q.compsig", "q.rpm",
          "q_conf", "q_conf/q.conf", "zorbmirel_bin_x64"}},
        {"nothing applies", {}, 0, {"bp046.xml", "zorbmirel_bin_x64"}},
    };
    QSharedPointer<kavotest::StageProbe> executor = stageExecutor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString staging = stagingDirectory();
        for (const QString& name : staged)
            writeFile(staging + QLatin1Char('/') + name, "x");
        QList<QSharedPointer<CHIntent>> list = components(c.applicable);
        EXPECT_EQ(executor->removeInApplicableComponents(staging, list), c.result);
        EXPECT_EQ(stagedTree(staging), c.left);
        // A second run finds nothing more to delete.
        EXPECT_EQ(executor->removeInApplicableComponents(staging, list), 1);
        QDir(staging).removeRecursively();
    }
}

} // namespace
