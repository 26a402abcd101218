// The command line: keyword table, option rules and the command record they
// write, as tables of command lines.
#include "CCommandLineParser.h"
#include "CommandTable.h"
#include "NamespaceAccess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

// The parser keeps a namespace interface; nothing of the controller is asked.
CToviInterface& parserInterface()
{
    static kavotest::NamespaceAccess access;
    return access.tovi;
}

struct Param
{
    QString name;
    QString value;
    long long index;
};

std::vector<Param> parametersOf(const QSharedPointer<CHIntent>& record)
{
    std::vector<Param> out;
    bool ok = false;
    const HSharedPtr container = record->gh("parameters", ok);
    if (!ok || !container)
        return out;
    for (const HSharedPtr& p : container->ghl("parameter", ok)) {
        bool a = false, b = false, c = false;
        out.push_back({p->gs("parameter_name", a), p->gs("parameter_value", b), p->gll("parameter_index", c)});
        EXPECT_TRUE(a && b && c) << "a parameter record holds name, value and index";
    }
    return out;
}

// The record's parameters are `expected`, in order; `text` names the case.
void expectParameters(const QSharedPointer<CHIntent>& record, const std::vector<Param>& expected,
                      const std::string& text)
{
    const std::vector<Param> got = parametersOf(record);
    ASSERT_EQ(got.size(), expected.size()) << text;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, expected[i].name) << text;
        EXPECT_EQ(got[i].value, expected[i].value) << text;
        EXPECT_EQ(got[i].index, expected[i].index) << text;
    }
}

// The parser knows the keywords of the command table and no other, each
// naming the row it stands in; the keywords the command line has keep their
// ids.
TEST(KeywordTable, ExactlyTheKeywordsOfTheCommandTable)
{
    const QHash<QString, int> known{
        {"HELP", 1}, {"?", 1}, {"STATUS", 2}, {"STAGE", 3}, {"DEPLOY", 4}, {"DEPLOYREBOOT", 5},
        {"SET", 6}, {"IMPORTCONFIG", 7}, {"EXPORTCONFIG", 8}, {"REGISTER", 9}, {"DEREGISTER", 10},
        {"CLEARSTAGING", 11}, {"ACTIVATE", 12}, {"STOP", 13}, {"START", 14}, {"VERSION", 15},
        {"DEPLOYFINISH", 16}, {"VERIFY", 17}, {"ISSELFUPDATE", 19}, {"CONFIGURE", 20},
        {"IMPORTKEYS", 22}, {"IMPORTCONFIGFROMFENNIC", 23}, {"CLEARVANTORCREDS", 26},
    };
    CCommandLineParser parser(parserInterface());
    EXPECT_EQ(parser.keywords(), CommandTable::keywords());
    for (auto k = parser.keywords().constBegin(); k != parser.keywords().constEnd(); ++k) {
        const CommandEntry* row = CommandTable::find(k.value());
        ASSERT_TRUE(row) << k.key().toStdString();
        EXPECT_TRUE(k.key() == row->keyword || (row->alias && k.key() == row->alias)) << k.key().toStdString();
    }
    for (auto k = known.constBegin(); k != known.constEnd(); ++k)
        EXPECT_EQ(parser.keywords().value(k.key(), -1), k.value()) << k.key().toStdString();
}

// Every keyword that takes no option, after either prefix and in any case,
// names its command id in the record.
TEST(KeywordTable, EveryKeywordWithoutOptionsParses)
{
    const struct {
        const char* text;
        const char* name;
        int id;
    } cases[] = {
        {"-help", "HELP", 1}, {"/?", "?", 1}, {"-Status", "STATUS", 2}, {"/stage", "STAGE", 3},
        {"-DEPLOY", "DEPLOY", 4}, {"-deployReboot", "DEPLOYREBOOT", 5},
        {"/register", "REGISTER", 9}, {"-deregister", "DEREGISTER", 10}, {"-clearstaging", "CLEARSTAGING", 11},
        {"-activate", "ACTIVATE", 12}, {"-stop", "STOP", 13}, {"-start", "START", 14},
        {"/Version", "VERSION", 15}, {"-deployfinish", "DEPLOYFINISH", 16}, {"-verify", "VERIFY", 17},
        {"-isselfupdate", "ISSELFUPDATE", 19}, {"-importconfigfromfennic", "IMPORTCONFIGFROMFENNIC", 23},
        {"-clearvantorcreds", "CLEARVANTORCREDS", 26},
    };
    CCommandLineParser parser(parserInterface());
    for (const auto& c : cases) {
        ASSERT_TRUE(parser.parseCommandLine(c.text)) << c.text;
        const QSharedPointer<CHIntent> record = parser.getCommandHIntent();
        ASSERT_TRUE(record) << c.text;
        bool ok = false;
        EXPECT_EQ(record->getName(), "command");
        EXPECT_EQ(record->gs("command_name", ok), c.name) << c.text;
        EXPECT_EQ(record->gll("command_index", ok), c.id) << c.text;
        EXPECT_TRUE(record->hasMember("parameters")) << c.text;
        EXPECT_TRUE(parametersOf(record).empty()) << c.text;
    }
}

TEST(CommandLine, RefusedTexts)
{
    const char* cases[] = {
        "",                      // nothing at all
        "version",               // no prefix
        " -version",             // the prefix test comes before any trimming
        "--version",             // doubled prefix
        "-",                     // prefix alone
        "/bogus",                // not in the table
        "-help now",             // help takes no option
        "-?  x",
        "-register x", "-deregister x", "-isselfupdate x", "-importconfigfromfennic x", "-clearvantorcreds x",
        "-version short extra",  // only "short" as the whole option text
        "-version long",
        "-recover", "-schedule", // ids without keyword
    };
    CCommandLineParser parser(parserInterface());
    for (const char* text : cases) {
        EXPECT_FALSE(parser.parseCommandLine(text)) << text;
        EXPECT_FALSE(parser.getCommandHIntent()) << text;
    }
}

// Option words of the list rule: name in upper case, value after "=".
TEST(CommandLine, OptionWordsAndPairs)
{
    const struct {
        const char* text;
        bool accepted;
        std::vector<Param> params;
    } cases[] = {
        {"-status serversettings", true, {{"SERVERSETTINGS", "", -1}}},
        {"-status    SerVerSettings", true, {{"SERVERSETTINGS", "", -1}}},  // blanks absorbed
        {"-status serversettings bogus", false, {}},
        {"-status serversettings  VANTORUSERNAME=u", false, {}},            // empty word
        {"-stage simulate VantorUserName=admin VANTORPASSWORD=pw", true,
         {{"SIMULATE", "", -1}, {"VANTORUSERNAME", "admin", -1}, {"VANTORPASSWORD", "pw", -1}}},
        {"-stage VANTORUSERNAME", true, {{"VANTORUSERNAME", "", -1}}},
        // Every pair is split at its first "=" only: values may hold "=".
        {"-stage VANTORPASSWORD=pa=ss=", true, {{"VANTORPASSWORD", "pa=ss=", -1}}},
        {"-stage VANTORUSERNAME=ad=min", true, {{"VANTORUSERNAME", "ad=min", -1}}},
        {"-stage VANTORUSERNAME=", true, {{"VANTORUSERNAME", "", -1}}},
        {"-deploy noautoverify OfflineHighSecurity simulate", true,
         {{"NOAUTOVERIFY", "", -1}, {"OFFLINEHIGHSECURITY", "", -1}, {"SIMULATE", "", -1}}},
        {"-deployreboot noautoverify", true, {{"NOAUTOVERIFY", "", -1}}},
        {"-deployreboot simulate", false, {}},
        {"-clearstaging VANTORUSERNAME=a VANTORPASSWORD=b", true,
         {{"VANTORUSERNAME", "a", -1}, {"VANTORPASSWORD", "b", -1}}},
        {"-clearstaging force", false, {}},
        {"-activate force", true, {{"FORCE", "", -1}}},
        {"-stop VANTORUSERNAME=a", true, {{"VANTORUSERNAME", "a", -1}}},
        {"-start force", false, {}},
        {"-verify Force", true, {{"FORCE", "", -1}}},
        {"-version Short", true, {{"Short", "", -1}}},
        {"-deployfinish KavoReturnCode=3", true, {{"KAVORETURNCODE", "3", -1}}},
        {"-deployfinish kavoreturncode", false, {}},
        {"-deployfinish other=1", false, {}},
        {"-deployfinish kavoreturncode=1 other", false, {}},
        {"-deployfinish other kavoreturncode=1", false, {}},
        {"-configure options=bios,LocalStorage", true, {{"OPTIONS", "bios,LocalStorage", -1}}},
        {"-configure options=localstorage", true, {{"OPTIONS", "localstorage", -1}}},
        {"-configure options=bios=x", true, {{"OPTIONS", "bios=x", -1}}},
        {"-configure ServerSettings stage=whatever", true, {{"SERVERSETTINGS", "", -1}, {"STAGE", "", -1}}},
        {"-configure options=raid", false, {}},
        {"-configure options", false, {}},
        {"-configure", false, {}},
        {"-configure bogus", false, {}},
        {"-configure stage  serversettings", false, {}},
    };
    CCommandLineParser parser(parserInterface());
    for (const auto& c : cases) {
        EXPECT_EQ(parser.parseCommandLine(c.text), c.accepted) << c.text;
        const QSharedPointer<CHIntent> record = parser.getCommandHIntent();
        EXPECT_EQ(bool(record), c.accepted) << c.text;
        if (!record)
            continue;
        ASSERT_NO_FATAL_FAILURE(expectParameters(record, c.params, c.text));
    }
}

// SET: key in upper case, value as its rule left it, index = key id; value
// rules print their refusal on the console.
TEST(CommandLine, SetOptions)
{
    const struct {
        const char* text;
        bool accepted;
        std::vector<Param> params;
        const char* printed;
    } cases[] = {
        {"-set mode=autodeploy", true, {{"MODE", "autodeploy", 2}}, ""},
        {"-SET SaveLogs=TRUE stagingdirectory=/x", true, {{"SAVELOGS", "TRUE", 11}, {"STAGINGDIRECTORY", "/x", 3}}, ""},
        {"-set rebootallowed=yes", true, {{"REBOOTALLOWED", "True", 23}}, ""},
        {"-set force=firmware,all", true, {{"FORCE", "ALL", 4}}, ""},
        {"-set vantorpassword=a=b", true, {{"VANTORPASSWORD", "a=b", 26}}, ""},
        {"-set vantorusername=root", true, {{"VANTORUSERNAME", "root", 25}}, ""},
        // Values keep every "=" after the first.
        {"-set baselineuri=http://h/get?f=x.iso", true, {{"BASELINEURI", "http://h/get?f=x.iso", 10}}, ""},
        {"-set baselineuri=http://h/x.iso=y", false, {},
         "Invalid options: Baselineuri value must start with http/https and end with .iso\n"},
        {"-set stagingdirectory=/vmfs/volumes/ds=1/stage", true,
         {{"STAGINGDIRECTORY", "/vmfs/volumes/ds=1/stage", 3}}, ""},
        {"-set mode==autodeploy", false, {},
         "Invalid options: Supported values are OnDemand, AutoStage, AutoDeploy or AutoDeployReboot\n"},
        {"-set requeststatus=Idle", false, {}, ""},           // internal key
        {"-set verify=x", false, {}, ""},
        {"-set mode", false, {}, ""},                         // no "="
        {"-set", false, {}, ""},
        {"-set mode=ondemand  savelogs=true", false, {}, ""}, // empty word
        {"-set pollingintervalinminutes=1", false, {}, "Invalid options: Value given is out of range (2-1440)\n"},
        {"-set stageretrycount=abc", false, {}, "Invalid options: Value given is out of range (0-10)\n"},
        {"-set mode=sometimes", false, {},
         "Invalid options: Supported values are OnDemand, AutoStage, AutoDeploy or AutoDeployReboot\n"},
        {"-set installstageoccurredmode=Bogus", false, {}, ""},  // refused silently
    };
    CCommandLineParser parser(parserInterface());
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        const bool accepted = parser.parseCommandLine(c.text);
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.text;
        EXPECT_EQ(accepted, c.accepted) << c.text;
        const QSharedPointer<CHIntent> record = parser.getCommandHIntent();
        ASSERT_EQ(bool(record), c.accepted) << c.text;
        if (!record)
            continue;
        ASSERT_NO_FATAL_FAILURE(expectParameters(record, c.params, c.text));
    }
}

TEST(CommandLine, FileOptions)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("settings.dat");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString fresh = dir.filePath("new/sub/export.dat");
    const QString underFile = file + "/x/export.dat";  // a folder cannot be made below a file

    const struct {
        QString text;
        bool accepted;
        std::vector<Param> params;
    } cases[] = {
        {"-importconfig " + file, true, {{"FILENAME", file, -1}}},
        {"-importconfig " + dir.filePath("absent.dat"), false, {}},
        {"-importconfig", false, {}},
        {"-exportconfig", true, {{"FILENAME", "", -1}}},
        {"-exportconfig " + dir.filePath("here.dat"), true, {{"FILENAME", dir.filePath("here.dat"), -1}}},
        {"-exportconfig " + fresh, true, {{"FILENAME", fresh, -1}}},
        {"-exportconfig " + underFile, false, {}},
        {"-importkeys dir=" + dir.path(), true, {{"IMPORTKEYS", dir.path(), -1}}},
        {"-importkeys DIR=" + dir.path() + " dir=" + file, true,
         {{"IMPORTKEYS", dir.path(), -1}, {"IMPORTKEYS", file, -1}}},
        {"-importkeys dir=" + dir.filePath("absent"), false, {}},
        {"-importkeys folder=" + dir.path(), false, {}},
        {"-importkeys " + dir.path(), false, {}},
        {"-importkeys", false, {}},
    };
    CCommandLineParser parser(parserInterface());
    for (const auto& c : cases) {
        EXPECT_EQ(parser.parseCommandLine(c.text), c.accepted) << c.text.toStdString();
        const QSharedPointer<CHIntent> record = parser.getCommandHIntent();
        ASSERT_EQ(bool(record), c.accepted) << c.text.toStdString();
        if (!record)
            continue;
        ASSERT_NO_FATAL_FAILURE(expectParameters(record, c.params, c.text.toStdString()));
    }
    EXPECT_TRUE(QDir(dir.filePath("new/sub")).exists()) << "the export made the missing folders";
}

// A second parse re-initialises the command object; a record handed out
// earlier stays valid for its holder.
TEST(CommandLine, EarlierRecordSurvivesTheNextParse)
{
    CCommandLineParser parser(parserInterface());
    ASSERT_TRUE(parser.parseCommandLine("-version short"));
    const QSharedPointer<CHIntent> first = parser.getCommandHIntent();
    EXPECT_FALSE(parser.parseCommandLine("-version bogus"));
    EXPECT_FALSE(parser.getCommandHIntent());
    bool ok = false;
    EXPECT_EQ(first->gs("command_name", ok), "VERSION");
    EXPECT_EQ(first->gll("command_index", ok), 15);
    EXPECT_EQ(parametersOf(first).size(), 1u);
}

// The password option, and the login of a URI in any value.
TEST(CommandText, PasswordsAndUriLoginsAreMasked)
{
    const struct {
        const char* text;
        const char* masked;
    } cases[] = {
        {"-stage VANTORUSERNAME=admin VANTORPASSWORD=s3=cret", "-stage VANTORUSERNAME=admin VANTORPASSWORD=<********>"},
        {"-set vantorpassword=x  mode=OnDemand", "-set vantorpassword=<********>  mode=OnDemand"},
        {"VantorPassword=", "VantorPassword=<********>"},
        {"-stage VANTORPASSWORD", "-stage VANTORPASSWORD"},
        {"-status serversettings", "-status serversettings"},
        {"-set mode=OnDemand baselineuri=https://demo:s3=cret@h.example/b.iso",
         "-set mode=OnDemand baselineuri=https://<********>h.example/b.iso"},
        {"-set stagingdirectory=http://u:p@h/x", "-set stagingdirectory=http://<********>h/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CCommand::maskedCommandText(c.text), c.masked) << c.text;
}

} // namespace
