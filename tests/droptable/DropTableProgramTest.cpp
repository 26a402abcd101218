// zorbmirel_drop_table_x64 on a fresh copy of the fixture in the host
// sandbox, case by case: its standard output byte for byte, its exit status,
// and what the file then holds, read with raw SQL against the fixture.
#include "DropTableFixture.h"
#include "SandboxPaths.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The usage text in kUsage spells this same path out, so the two have to change together.
const QString kTool = QStringLiteral("/opt/kavo/bin/zorbmirel_drop_table_x64");
// "DB" in a case's arguments stands for the copy of the fixture, which lies
// at /tmp/zorbmirel.pdb inside the sandbox.
const QString kDbInside = QStringLiteral("/tmp/zorbmirel.pdb");
// Both closing lines end with an empty line. On failure kFailed follows the messages about single
// tables, so a case builds its expected output by joining those messages in the order of its
// arguments and adding kFailed.
const QByteArray kDone = "All the tables are dropped successfully.\n\n";
const QByteArray kFailed = "Error during dropping one or more tables.\n\n";
const QByteArray kUsage =
    "\nThe number of arguments passed is not sufficient.\n\n"
    "Usage1: /opt/kavo/bin/zorbmirel_drop_table_x64 <DB_File> <TableName> [<TableName> ...]\n"
    "Usage2: /opt/kavo/bin/zorbmirel_drop_table_x64 <DB_File> <TableName>:<Column1>,<Column2>,<ColumnN> "
    "[<TableName>:<Column1>,<Column2>,<ColumnN> ...]\n\n";

// Names that carry SQL. The first closes a double-quoted name and adds a statement that drops
// Lone; the second has no quote and would act where a name is pasted in bare. The Hostile cases
// expect Lone to keep its rows after both.
const char* const kHostileQuote = "x\"; DROP TABLE Lone; --";
const char* const kHostileSemicolon = "Lone;DROP TABLE T2";

// One run of the program and what it must leave behind. A table of the fixture that appears
// neither in gone nor in blanked has to come out with the rows it had, so a case lists only the
// changes.
struct Case
{
    const char* name;                    // the test's name
    QStringList args;                    // after the program name
    QByteArray out;                      // standard output, whole
    int exitCode;
    // Spelled as the fixture stores them, not as the arguments do, because the lookup is by exact
    // case: the argument "ccomponent" still lists CComponent here. Each name appears once and
    // exists in the fixture, since the size of this list is subtracted from the number of tables.
    QStringList gone;                    // tables the file no longer holds
    // Table and column names are in the stored spelling too: the argument "t:colA" is listed as T
    // with colA. A column the table lacks fails the test, so names the program is meant to pass
    // over, such as "nope", stay out.
    QMap<QString, QStringList> blanked;  // table -> columns that are '' in every row
};

QByteArray notFound(const char* table)
{
    return QByteArray("Unable to find the table ") + table + " for dropping\n";
}

// Naming CComponent alone also takes its link table, so cases that drop it expect both names gone.
const QStringList kComponentPair{QStringLiteral("CComponent"), QStringLiteral("CComponent_polymorphic")};

// Each case has its own temporary directory and its own copy of the fixture, so a table dropped in
// one case is still there for the next and the cases can run in any order.
class DropTableProgram : public testing::TestWithParam<Case>
{
protected:
    // The directory has to exist before the fixture is copied into it. A failed assertion here
    // keeps the test body from running, so the program is not started without its database.
    void SetUp() override
    {
        ASSERT_TRUE(m_state.isValid());
        ASSERT_TRUE(QDir().mkpath(m_state.filePath(QStringLiteral("tmp"))));
        ASSERT_TRUE(droptabletest::copyFixture(dbOutside()));
    }

    // The host's name for the file that the program sees as kDbInside. The test reads the result
    // through this path after the run.
    QString dbOutside() const { return m_state.filePath(QStringLiteral("tmp/zorbmirel.pdb")); }

    // The list is taken by value, so putting the real path in place of "DB" leaves the shared test
    // parameter as it was.
    kavotest::SandboxRun run(QStringList args)
    {
        for (QString& a : args) {
            // Only an argument that is exactly "DB" is replaced, wherever it stands; "DB" is
            // therefore not usable as a table name in a case.
            if (a == QLatin1String("DB"))
                a = kDbInside;
        }
        return kavotest::runInSandbox(QStringList{kTool} + args, m_state.path());
    }

    QTemporaryDir m_state;
};

TEST_P(DropTableProgram, OutputStatusAndFile)
{
    const Case& c = GetParam();
    const kavotest::SandboxRun r = run(c.args);
    // These two are expectations rather than assertions, so the file is still compared when the
    // output or the exit status differs. Standard error is not compared, only shown when the
    // status is wrong.
    EXPECT_EQ(c.out.toStdString(), r.out.toStdString());
    EXPECT_EQ(c.exitCode, r.exitCode) << r.err.toStdString();

    // The untouched fixture gives the expected state, so the cases hold no row data and follow the
    // fixture when it changes.
    const auto before = droptabletest::tableContents(droptabletest::fixturePath());
    const auto after = droptabletest::tableContents(dbOutside());
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        const QString& table = it.key();
        if (c.gone.contains(table)) {
            EXPECT_FALSE(after.contains(table)) << table.toStdString() << " should be gone";
            continue;
        }
        ASSERT_TRUE(after.contains(table)) << table.toStdString() << " should be kept";
        // A copy of the fixture's rows, changed below into what the run should have left.
        droptabletest::TableRows expected = it.value();
        const QStringList columns = droptabletest::columnNames(droptabletest::fixturePath(), table);
        for (const QString& column : c.blanked.value(table)) {
            // The position in the column list is used as the position in each row, so columnNames
            // and tableContents have to give the columns in the same order.
            const int i = columns.indexOf(column);
            ASSERT_GE(i, 0) << column.toStdString();
            // QString() compares equal to an empty string, so it stands for a column set to ''.
            // For "T:colA,nope" only the colA cell of each row is emptied, and the other cells
            // keep the fixture's values.
            for (QStringList& row : expected)
                row[i] = QString();
        }
        // Whole rows are compared, so a change in a column the case did not list fails as well.
        EXPECT_EQ(expected, after.value(table)) << table.toStdString();
    }
    // The loop has found each kept table and missed each dropped one, so an equal count leaves no
    // room for a new table. With CComponent and its link table gone, the file must hold exactly
    // two tables fewer.
    EXPECT_EQ(before.size() - c.gone.size(), after.size()) << "no table is made";
}

// The result becomes part of the test's name, so names use letters and digits only and differ
// within one suite.
std::string caseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// The command line: the database file, "--debuglogdir" and the usage.
INSTANTIATE_TEST_SUITE_P(CommandLine, DropTableProgram, testing::Values(
    Case{"DebugLogDirLower", {"--debuglogdir", "DB"}, kDone, 0, {}, {}},
    Case{"DebugLogDirUpper", {"--DEBUGLOGDIR", "DB"}, kDone, 0, {}, {}},
    Case{"DebugLogDirMixed", {"--DebugLogDir", "DB", "Lone"}, kDone, 0, {"Lone"}, {}},
    Case{"DebugLogDirElsewhereIsATable", {"DB", "Lone", "--debuglogdir"},
         notFound("--debuglogdir") + kFailed, 1, {"Lone"}, {}},
    Case{"DebugLogDirTakesNoValue", {"--debuglogdir", "/tmp", "DB", "Lone"},
         "ERROR 14 :: unable to open database file\n"
         "Error while executing the statement  21 :: unable to open database file\n"
         "Error while executing the statement  21 :: unable to open database file\n"
         "Warning :: Failed to shrink memory\n"
         "Failed to enable WAL journal mode\n"
         "ERROR 14 :: unable to open database file\n"
         "Error while executing the statement  21 :: unable to open database file\n"
         "sqlite_master Error 21 :: unable to open database file\n"
         "Error while executing the statement  21 :: unable to open database file\n"
         "Warning :: Failed to shrink memory\n"
             + notFound("/tmp/zorbmirel.pdb") + notFound("Lone") + kFailed
             + "Error while executing the statement  21 :: unable to open database file\n"
               "Warning :: Failed to shrink memory\n",
         1, {}, {}},
    Case{"FileAloneGivesTheUsage", {"DB"}, kUsage, 1, {}, {}},
    Case{"NothingGivesTheUsage", {}, kUsage, 1, {}, {}},
    // One argument with a colon turns the run into the column form for all;
    // a plain name there drops its table with its link table.
    Case{"PlainNameInColumnFormDropsWithLinkTable", {"DB", "CComponent", "T:colA"}, kDone, 0,
         kComponentPair, {{"T", {"colA"}}}}),
    caseName);

// Dropping whole tables.
INSTANTIATE_TEST_SUITE_P(Drop, DropTableProgram, testing::Values(
    Case{"AnyCaseDropsTheTableWithItsLinkTable", {"DB", "ccomponent", "Lone"}, kDone, 0,
         kComponentPair + QStringList{"Lone"}, {}},
    Case{"TableWithoutLinkTableAlone", {"DB", "Lone"}, kDone, 0, {"Lone"}, {}},
    Case{"MissingNameAmongOthers", {"DB", "Lone", "nope", "T2"}, notFound("nope") + kFailed, 1,
         {"Lone", "T2"}, {}},
    Case{"RepeatAsStored", {"DB", "Lone", "Lone"}, notFound("Lone") + kFailed, 1, {"Lone"}, {}},
    Case{"RepeatInAnotherCase", {"DB", "Lone", "LONE"}, notFound("LONE") + kFailed, 1, {"Lone"}, {}},
    Case{"LinkTableAfterItsTable", {"DB", "CComponent", "CComponent_polymorphic"},
         notFound("CComponent_polymorphic") + kFailed, 1, kComponentPair, {}},
    Case{"LinkTableAlone", {"DB", "CDevice_polymorphic"}, kDone, 0, {"CDevice_polymorphic"}, {}},
    Case{"EmptyTable", {"DB", "Empty"}, kDone, 0, {"Empty"}, {}},
    Case{"NamesPrintAsUtf8", {"DB", "Tëst€"}, notFound("Tëst€") + kFailed, 1, {}, {}}),
    caseName);

// The column form.
INSTANTIATE_TEST_SUITE_P(Reset, DropTableProgram, testing::Values(
    Case{"BlanksListedColumnsInEveryRow", {"DB", "T:colA,nope"}, kDone, 0, {}, {{"T", {"colA"}}}},
    Case{"SeveralTablesAndColumns", {"DB", "T:cOLc,ColB", "CDevice:label_h_STRING"}, kDone, 0, {},
         {{"T", {"ColB", "cOLc"}}, {"CDevice", {"label_h_STRING"}}}},
    Case{"ColumnsMatchExactCase", {"DB", "T:cola,ColB"}, kDone, 0, {}, {{"T", {"ColB"}}}},
    Case{"NoListedColumnExists", {"DB", "T:cola"},
         "Error while executing the statement  1 :: incomplete input\n"
         "Failed to reset column or drop the table : T \n" + kFailed, 1, {}, {}},
    Case{"TableNameInAnyCase", {"DB", "t:colA"}, kDone, 0, {}, {{"T", {"colA"}}}},
    Case{"EmptyTableSucceeds", {"DB", "Empty:x"}, kDone, 0, {}, {}},
    Case{"ColonAloneDropsWithLinkTable", {"DB", "CComponent:"}, kDone, 0, kComponentPair, {}},
    Case{"ColonAndCommasDropWithLinkTable", {"DB", "CComponent:,,"}, kDone, 0, kComponentPair, {}},
    Case{"LeadingColon", {"DB", ":colA"}, "Table name is not provided in the commandline\n" + kFailed, 1, {}, {}},
    Case{"EmptyArgument", {"DB", "", "T:colA"}, "Table name is not provided in the commandline\n" + kFailed, 1,
         {}, {}},
    Case{"TwoColons", {"DB", "T:colA:ColB"}, "Table name is not provided in the commandline\n" + kFailed, 1,
         {}, {}},
    Case{"MissingTableStopsTheRun", {"DB", "T:colA", "nope:x", "Lone:"},
         "nope table is not present in the DB\n" + kFailed, 1, {}, {{"T", {"colA"}}}},
    Case{"RepeatedDropInColumnForm", {"DB", "Lone:", "lone:"}, "lone table is not present in the DB\n" + kFailed,
         1, {"Lone"}, {}}),
    caseName);

// Names that would change what the statements do.
INSTANTIATE_TEST_SUITE_P(Hostile, DropTableProgram, testing::Values(
    Case{"QuoteInTableName", {"DB", kHostileQuote},
         QByteArray(kHostileQuote) + " Error :: not a table name\n"
             + "Failed to drop the table : " + kHostileQuote + " \n" + kFailed, 1, {}, {}},
    Case{"StatementInTableName", {"DB", kHostileSemicolon, "T2"},
         QByteArray(kHostileSemicolon) + " Error :: not a table name\n"
             + "Failed to drop the table : " + kHostileSemicolon + " \n" + kFailed, 1, {"T2"}, {}},
    Case{"StatementInColumnFormTable", {"DB", QString::fromUtf8(kHostileSemicolon) + ":v"},
         QByteArray(kHostileSemicolon) + " Error :: not a table name\n"
             + "Failed to reset column or drop the table : " + kHostileSemicolon + " \n" + kFailed, 1, {}, {}},
    // In SQL "" names a column called "" when the table has one.
    Case{"BlankIsNeverAnotherColumn", {"DB", "Quirk:b"}, kDone, 0, {}, {{"Quirk", {"b"}}}},
    Case{"ColumnNameThatIsNoIdentifier", {"DB", "Quirk:odd col,b"},
         "odd col Error :: not a column name\nFailed to reset column or drop the table : Quirk \n" + kFailed, 1,
         {}, {}}),
    caseName);

} // namespace
