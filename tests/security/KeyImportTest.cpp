// The import of a folder's key files, each case in a fresh host sandbox: the
// test lays out the folder (key files of the development keys and of a
// stranger, tar archives made by Debian's tar), the sandbox's RPM database
// and the list of imported keys, and runs the import on it. rpm is the real
// tool behind the sandbox's logging wrapper; a scripted answer stands in only
// for imports that fail.
#include "PackageFiles.h"
#include "ProbeStage.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using kavotest::ProbeRun;

const QString kFolder = "/var/tmp/keys-in";

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
            known << KeyFile{QFileInfo(path).fileName(), fileBytes(path)};
            knownNames << kavotest::installedNameOf(path);
        }
        strangerName = kavotest::installedNameOf(kavotest::gpgKey("STRANGER.pub"));
        stranger = {strangerName.section('-', 2, 2).toUpper() + ".pub", fileBytes(kavotest::gpgKey("STRANGER.pub"))};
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
    return fileBytes(work.filePath("keys.tar.gz"));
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
    // An install whose list of imported keys is missing.
    void dropKeyList() const { QDir().mkpath(state("opt-kavo")); }
    void failImports() const
    {
        kavotest::writeBytes(state("fakehost/answers/rpm/--import.rc"), "1");
        kavotest::writeBytes(state("fakehost/answers/rpm/--import.out"), "error: import read failed(2).\n");
    }
    QStringList rpmCalls() const { return lines("fakehost/log/rpm.log"); }
    QStringList rpmCallers() const { return lines("fakehost/log/rpm.callers"); }
    QString keyList() const { return QString::fromLatin1(fileBytes(state("opt-kavo/.GPGimportkeys"))); }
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

    ProbeRun importKeys() const { return run({"importkeys", kFolder}); }

private:
    QStringList lines(const QString& relative) const
    {
        return QString::fromUtf8(fileBytes(state(relative))).split('\n', Qt::SkipEmptyParts);
    }
};

TEST(KeyImport, FolderTable)
{
    const Keys& k = keys();
    // Wherever the stranger's key falls in the folder's order, two known
    // keys are neighbours somewhere among the four.
    const QList<KeyFile> all = k.known + QList<KeyFile>{k.stranger};
    const QString knownList = k.tableList;
    enum List { AsInstalled, Missing };
    const struct
    {
        const char* label;
        QList<KeyFile> files;
        bool knownInstalled;
        List list;
        bool failing;
        int result;
        QStringList imports;   // rpm --import calls, in order
        QStringList messages;  // in this order
        QString listAfter;     // the list of imported keys afterwards
    } cases[] = {
        {"an empty folder", {}, true, AsInstalled, false, 1, {},
         {"No collection of public keys found. Trying to update all individual keys available in the location.",
          "No Keys to import. Verification of components might have a problem."},
         ""},
        {"every key installed and listed", k.known, true, AsInstalled, false, 0, {},
         {"Removed the key=[" + k.known.at(0).name + "] from the list",
          "Found no new keys to import from the input set of public keys"},
         knownList},
        {"listed keys are dropped, neighbours too; the new one is imported and listed", all, true, AsInstalled, false,
         0, {"--import " + k.stranger.name},
         {"Removed the key=[" + k.known.at(0).name + "] from the list",
          "Removed the key=[" + k.known.at(1).name + "] from the list",
          "Removed the key=[" + k.known.at(2).name + "] from the list",
          "Removed the key=[" + k.known.at(3).name + "] from the list",
          "Import of public key=[" + k.stranger.name + "] has succeeded.",
          "Successfully written key=[" + k.strangerName + "] into GPG key file"},
         knownList + k.strangerName + ";"},
        {"a .PUB file keeps its extension in its ID", {{QString(k.known.at(0).name).replace(".pub", ".PUB"),
                                                        k.known.at(0).content}},
         true, AsInstalled, false, 0, {"--import " + QString(k.known.at(0).name).replace(".pub", ".PUB")},
         {"The command [rpm -qa | grep " + k.known.at(0).name.toLower() + "] did not run correctly.",
          "Import of public key=[" + QString(k.known.at(0).name).replace(".pub", ".PUB") + "] has succeeded."},
         knownList},
        {"a list that cannot be read: every key file is imported", k.known.mid(0, 2), true, Missing, false, 0,
         {"--import " + k.known.at(0).name, "--import " + k.known.at(1).name},
         {"Reading Contents from GPG file:.GPGimportkeys failed",
          "Failed to write the key=[" + k.knownNames.at(0) + "] into GPG key file",
          "Failed to write the key=[" + k.knownNames.at(1) + "] into GPG key file"},
         ""},
        {"a key in an archive", {{"keys.tar.gz", tarOf({k.stranger})}}, true, AsInstalled, false, 0,
         {"--import " + k.stranger.name},
         {"Successfully unzipped the keys.tar.gz file", "Successfully written key=[" + k.strangerName + "] into GPG key file"},
         knownList + k.strangerName + ";"},
        {"every import fails", {k.stranger, {"other.pub", k.stranger.content}}, true, AsInstalled, true, 1,
         {"--import " + k.stranger.name, "--import other.pub"},
         {"Failed to import the public key=[" + k.stranger.name + "]. Verification of components might have a problem.",
          "Failed to import the public key=[other.pub]."},
         knownList},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        KeyFolder folder;
        for (const KeyFile& file : c.files)
            folder.add(file);
        if (c.knownInstalled)
            folder.installKnownKeys();
        if (c.list == Missing)
            folder.dropKeyList();
        if (c.failing)
            folder.failImports();
        const ProbeRun run = folder.importKeys();
        EXPECT_EQ(run.result, c.result) << run.log.toStdString();
        EXPECT_EQ(folder.rpmCalls().filter(QRegularExpression("^--import")), c.imports);
        int after = -1;
        for (const QString& message : c.messages) {
            const int at = run.position(message);
            EXPECT_GT(at, after) << message.toStdString() << "\n" << run.log.toStdString();
            after = at;
        }
        EXPECT_EQ(folder.keyList(), c.listAfter);
        EXPECT_EQ(run.cwd, "/") << "the previous current directory is restored";
        EXPECT_EQ(QDir(folder.path()).entryList({"outfile*"}, QDir::Files), QStringList());
        for (const QString& caller : folder.rpmCallers())
            EXPECT_EQ(caller, "security_probe") << "rpm ran through a shell";
    }
}

TEST(KeyImport, KeyFileNamesImportAsThemselves)
{
    const Keys& k = keys();
    KeyFolder folder;
    for (const char* name : {"a b.pub", "$(touch x).pub", "x;id.pub", "-x.pub", "`touch y`.pub"})
        folder.add({name, k.stranger.content});
    folder.installKnownKeys();
    const ProbeRun run = folder.importKeys();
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
    const ProbeRun run = folder.importKeys();
    // tar refuses the entry and says so; the other entry is imported.
    EXPECT_TRUE(run.has("Failed to open the TAR file to access the public keys. Verification of components might "
                        "fail."))
        << run.log.toStdString();
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(folder.rpmCalls().filter(QRegularExpression("^--import")),
              QStringList({"--import " + k.stranger.name}));
    EXPECT_EQ(folder.filesCalled("y.pub"), QStringList());
}

} // namespace
