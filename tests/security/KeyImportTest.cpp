// "kavo -importkeys dir=<folder>", each case in a fresh host sandbox with the
// controller simulator, which serves the settings and their "RequestStatus":
// the test lays out the folder (key files of the development keys and of a
// stranger, tar archives made by Debian's tar), the sandbox's RPM database
// and the list of imported keys, and runs kavo on it. rpm is the real tool
// behind the sandbox's logging wrapper; a scripted answer stands in only for
// imports that fail.
#include "ControllerPages.h"
#include "Files.h"
#include "PackageFiles.h"
#include "ProbeStage.h"
#include "SideBySide.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

using kavotest::kSettings;
using kavotest::readAll;

namespace {

using kavotest::ProbeRun;

const QString kFolder = "/var/tmp/keys-in";
const QString kSuccess = "The Import of the public keys has been successfully done.";
const QString kFailure = "The Import of public keys has failed. Check Logs for more details.";
const QString kInstalling = "The Import of public keys has failed since the status is Installing.";
const QString kRefused = "The Import of public keys has failed. The command was not structured correctly.";


// A key file of the folder: its name there and its content.
struct KeyFile
{
    QString name;
    QByteArray content;
};

// The four development keys under their own names ("<ID>.pub"), in the
// order the import lists a folder (by name, case ignored), and the
// stranger's key under its ID.
struct Keys
{
    QList<KeyFile> known;
    QStringList knownNames;  // RPM's names for them, in the same order
    QString tableList;       // the list of imported keys once the known keys are added: table order
    KeyFile stranger;
    QString strangerName;

    Keys()
    {
        QStringList files = kavotest::knownKeyFiles();
        for (const QString& path : files)
            tableList += kavotest::installedNameOf(path) + ";";
        std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
            return QFileInfo(a).fileName().compare(QFileInfo(b).fileName(), Qt::CaseInsensitive) < 0;
        });
        for (const QString& path : files) {
            known << KeyFile{QFileInfo(path).fileName(), readAll(path)};
            knownNames << kavotest::installedNameOf(path);
        }
        strangerName = kavotest::installedNameOf(kavotest::gpgKey("STRANGER.pub"));
        stranger = {strangerName.section('-', 2, 2).toUpper() + ".pub", readAll(kavotest::gpgKey("STRANGER.pub"))};
    }
};

const Keys& keys()
{
    static const Keys all;
    return all;
}

// A tar archive made by Debian's tar of the files, named as given; "../"
// names are stored as they are.
QByteArray tarOf(const QList<KeyFile>& files)
{
    QTemporaryDir work;
    const QString inner = work.filePath("a/b");
    QDir().mkpath(inner);
    QStringList names;
    for (const KeyFile& file : files) {
        kavotest::writeBytes(QDir(inner).filePath(file.name), file.content);
        names << file.name;
    }
    QProcess tar;
    tar.setWorkingDirectory(inner);
    tar.start("tar", QStringList{"-czPf", work.filePath("keys.tar.gz")} + names);
    tar.waitForFinished(30000);
    return readAll(work.filePath("keys.tar.gz"));
}

class KeyFolder : public kavotest::ProbeStage
{
public:
    KeyFolder() : ProbeStage(kFolder) {}

    void add(const KeyFile& file) const { write(file.name, file.content); }
    void installKnownKeys() const
    {
        for (const QString& key : kavotest::knownKeyFiles())
            kavotest::rpmInState(state(""), {"--import", key});
    }
    // An install whose list of imported keys was removed: the sandbox lays
    // the installed tree out first.
    void dropKeyList() const
    {
        ASSERT_EQ(kavotest::runInSandbox({"true"}, state("")).exitCode, 0);
        ASSERT_TRUE(QFile::remove(state("opt-kavo/.GPGimportkeys")));
    }
    void failImports() const
    {
        kavotest::writeBytes(state("fakehost/answers/rpm/--import.rc"), "1");
        kavotest::writeBytes(state("fakehost/answers/rpm/--import.out"), "error: import read failed(2).\n");
    }
    QStringList rpmCalls() const { return lines("fakehost/log/rpm.log"); }
    QStringList rpmCallers() const { return lines("fakehost/log/rpm.callers"); }
    QString keyList() const { return QString::fromLatin1(readAll(state("opt-kavo/.GPGimportkeys"))); }
    // Every file of the state with this name.
    QStringList filesCalled(const QString& name) const
    {
        QStringList found;
        QDirIterator it(state(""), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            if (it.fileName() == name)
                found << it.filePath();
        }
        return found;
    }

    // What one kavo run showed.
    struct KavoRun : ProbeRun
    {
        QString out;           // the console
        int settingsReads = 0;  // GETs of the settings namespace
    };

    // kavo -importkeys dir=<folder> against the simulator, whose settings
    // hold the request status.
    KavoRun importKeys(const QString& requestStatus = "Idle", const QString& dir = kFolder) const
    {
        Json::Value rest;
        rest["providers"][0]["Resources"][0]["href"] = "/redfish/v1/systems/1/zorbkavo/";
        rest["providers"][0]["Resources"][0]["Type"] = "KAVO.v2_4_0";
        // Settings that pass their check.
        Json::Reader().parse(R"({"MessageID":"","UriBaseline":"None","AdditionalBaseline":"None",
            "OperationMode":"Online","RebootAllowed":false,"StageRetryCount":3,"EnableVantorQueuedUpdates":false,
            "RebootOptions":{"Action":"IfNeeded","DelaySeconds":60,"RebootMessage":""}})",
                             rest["pages"][kSettings]);
        rest["pages"][kSettings]["RequestStatus"] = requestStatus.toStdString();
        // The tool's page as registered, so that no run needs the installed
        // defaults (an install without its files has none).
        Json::Reader().parse(readAll(kavotest::sourceDir() + "/resources/schemas/KAVO.json").toStdString(),
                             rest["pages"]["/redfish/v1/systems/1/zorbkavo/"]);
        kavotest::writeBytes(state("tmp/rest-state.json"), QByteArray::fromStdString(Json::FastWriter().write(rest)));
        const kavotest::SandboxRun sandbox = kavotest::runInSandbox(
            {kavotest::sourceDir() + "/tests/host/with-simulator", "--rest-state", "/tmp/rest-state.json",
             "--http-journal", "/tmp/http-journal.json", "--", "/opt/kavo/bin/kavo", "-importkeys",
             "dir=" + dir},
            state(""), {}, 120000);
        KavoRun run;
        run.result = sandbox.exitCode;
        run.out = QString::fromUtf8(sandbox.out);
        run.log = kavotest::probeLog(state(""), "kavo_*.log");
        for (const QString& line : lines("tmp/http-journal.json")) {
            Json::Value request;
            Json::Reader().parse(line.toStdString(), request);
            run.settingsReads += request["method"].asString() == "GET"
                                         && QString::fromStdString(request["uri"].asString())
                                                .compare(QLatin1String(kSettings), Qt::CaseInsensitive)
                                                == 0
                                     ? 1
                                     : 0;
        }
        EXPECT_NE(sandbox.exitCode, 125) << sandbox.err.toStdString();
        return run;
    }

private:
    QStringList lines(const QString& relative) const
    {
        return QString::fromUtf8(readAll(state(relative))).split('\n', Qt::SkipEmptyParts);
    }
};

TEST(KeyImport, FolderTable)
{
    const Keys& k = keys();
    // Wherever the stranger's key falls in the folder's order, two known
    // keys are neighbours somewhere among the four.
    const QList<KeyFile> all = k.known + QList<KeyFile>{k.stranger};
    const QString knownList = k.tableList;
    const QString dotPUB = QString(k.known.at(0).name).replace(".pub", ".PUB");
    enum List { AsInstalled, Missing };
    const struct
    {
        const char* label;
        QList<KeyFile> files;
        QString status;        // "RequestStatus" of the settings
        List list;
        bool failing;
        int result;            // kavo's exit status
        QStringList console;   // in this order
        QStringList imports;   // rpm --import calls, in order
        QStringList messages;  // logged, in this order
        QString listAfter;     // the list of imported keys afterwards
    } cases[] = {
        {"an empty folder", {}, "Idle", AsInstalled, false, 1, {kFailure}, {},
         {"No collection of public keys found. Trying to update all individual keys available in the location.",
          "No Keys to import. Verification of components might have a problem."},
         ""},
        {"every key installed and listed", k.known, "Idle", AsInstalled, false, 0, {kSuccess}, {},
         {"Removed the key=[" + k.known.at(0).name + "] from the list",
          "Found no new keys to import from the input set of public keys"},
         knownList},
        {"listed keys are dropped, neighbours too; the new one is imported and listed", all, "Idle", AsInstalled,
         false, 0, {kSuccess}, {"--import " + k.stranger.name},
         {"Removed the key=[" + k.known.at(0).name + "] from the list",
          "Removed the key=[" + k.known.at(1).name + "] from the list",
          "Removed the key=[" + k.known.at(2).name + "] from the list",
          "Removed the key=[" + k.known.at(3).name + "] from the list",
          "Import of public key=[" + k.stranger.name + "] has succeeded.",
          "Successfully written key=[" + k.strangerName + "] into GPG key file"},
         knownList + k.strangerName + ";"},
        {"a .PUB file keeps its extension in its ID", {{dotPUB, k.known.at(0).content}}, "Idle", AsInstalled, false, 0,
         {kSuccess}, {"--import " + dotPUB},
         {"The command [rpm -qa | grep " + k.known.at(0).name.toLower() + "] did not run correctly.",
          "Import of public key=[" + dotPUB + "] has succeeded."},
         knownList},
        {"while installing, in any case, nothing is imported", all, "iNSTALLING", AsInstalled, false, 1,
         {kInstalling, kRefused}, {}, {kInstalling, kRefused}, ""},
        {"a removed list: every key file is imported, and the list made again", k.known.mid(0, 2), "Idle", Missing,
         false, 0, {kSuccess}, {"--import " + k.known.at(0).name, "--import " + k.known.at(1).name},
         {"Reading Contents from GPG file:.GPGimportkeys failed",
          "Successfully written key=[" + k.knownNames.at(0) + "] into GPG key file",
          "Successfully written key=[" + k.knownNames.at(1) + "] into GPG key file"},
         k.knownNames.at(0) + ";" + k.knownNames.at(1) + ";"},
        {"a key in an archive", {{"keys.tar.gz", tarOf({k.stranger})}}, "Idle", AsInstalled, false, 0, {kSuccess},
         {"--import " + k.stranger.name},
         {"Successfully unzipped the keys.tar.gz file",
          "Successfully written key=[" + k.strangerName + "] into GPG key file"},
         knownList + k.strangerName + ";"},
        {"every import fails", {k.stranger, {"other.pub", k.stranger.content}}, "Idle", AsInstalled, true, 1,
         {kFailure}, {"--import " + k.stranger.name, "--import other.pub"},
         {"Failed to import the public key=[" + k.stranger.name + "]. Verification of components might have a problem.",
          "Failed to import the public key=[other.pub]."},
         knownList},
    };
    const size_t count = std::size(cases);
    std::vector<std::unique_ptr<KeyFolder>> folders(count);
    std::vector<KeyFolder::KavoRun> runs(count);
    kavotest::runSideBySide(count, [&](size_t i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.label);
        folders[i].reset(new KeyFolder);
        KeyFolder& folder = *folders[i];
        for (const KeyFile& file : c.files)
            folder.add(file);
        folder.installKnownKeys();
        if (c.list == Missing)
            folder.dropKeyList();
        if (c.failing)
            folder.failImports();
        runs[i] = folder.importKeys(c.status);
    });
    for (size_t i = 0; i < count; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.label);
        const KeyFolder& folder = *folders[i];
        const KeyFolder::KavoRun& run = runs[i];
        EXPECT_EQ(run.result, c.result) << run.out.toStdString() << run.log.toStdString();
        int shown = -1;
        for (const QString& line : c.console) {
            const int at = run.out.indexOf(line);
            EXPECT_GT(at, shown) << line.toStdString() << "\n" << run.out.toStdString();
            shown = at;
        }
        EXPECT_EQ(folder.rpmCalls().filter(QRegularExpression("^--import")), c.imports);
        int after = -1;
        for (const QString& message : c.messages) {
            const int at = run.position(message);
            EXPECT_GT(at, after) << message.toStdString() << "\n" << run.log.toStdString();
            after = at;
        }
        EXPECT_EQ(folder.keyList(), c.listAfter);
        // At first use and once more as the run re-reads the namespaces.
        EXPECT_EQ(run.settingsReads, 2) << "the settings are read at first use and by the re-read";
        EXPECT_EQ(QDir(folder.path()).entryList({"outfile*"}, QDir::Files), QStringList());
        for (const QString& caller : folder.rpmCallers())
            EXPECT_EQ(caller, "kavo") << "rpm ran through a shell";
    }
}

TEST(KeyImport, KeyFileNamesImportAsThemselves)
{
    const Keys& k = keys();
    KeyFolder folder;
    for (const char* name : {"a b.pub", "$(touch x).pub", "x;id.pub", "-x.pub", "`touch y`.pub"})
        folder.add({name, k.stranger.content});
    folder.installKnownKeys();
    const KeyFolder::KavoRun run = folder.importKeys();
    EXPECT_EQ(run.result, 0) << run.log.toStdString();
    QStringList imports = folder.rpmCalls().filter(QRegularExpression("^--import"));
    imports.sort();
    EXPECT_EQ(imports, QStringList({"--import '$(touch x).pub'", "--import '`touch y`.pub'", "--import 'a b.pub'",
                                    "--import 'x;id.pub'", "--import ./-x.pub"}));
    EXPECT_EQ(folder.filesCalled("x"), QStringList());
    EXPECT_EQ(folder.filesCalled("y"), QStringList());
}

TEST(KeyImport, ArchiveEntriesStayInTheFolder)
{
    const Keys& k = keys();
    KeyFolder folder;
    folder.add({"keys.tar.gz", tarOf({{"../y.pub", k.stranger.content}, k.stranger})});
    folder.installKnownKeys();
    const KeyFolder::KavoRun run = folder.importKeys();
    // tar refuses the entry and says so; the other entry is imported.
    EXPECT_TRUE(run.has("Failed to open the TAR file to access the public keys. Verification of components might "
                        "fail."))
        << run.log.toStdString();
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(folder.rpmCalls().filter(QRegularExpression("^--import")),
              QStringList({"--import " + k.stranger.name}));
    EXPECT_EQ(folder.filesCalled("y.pub"), QStringList());
}

// kavo runs from "/" in the sandbox: "var/tmp/keys-in" names the folder.
TEST(KeyImport, RelativeFolderNamesTheFolderFromTheCurrentDirectory)
{
    const Keys& k = keys();
    KeyFolder folder;
    folder.add(k.stranger);
    folder.installKnownKeys();
    const KeyFolder::KavoRun run = folder.importKeys("Idle", kFolder.mid(1));
    EXPECT_EQ(run.result, 0) << run.log.toStdString();
    EXPECT_TRUE(run.out.contains(kSuccess));
    EXPECT_EQ(folder.rpmCalls().filter(QRegularExpression("^--import")),
              QStringList({"--import " + k.stranger.name}));
}

} // namespace
