// The staging folder's move by SET, one table: each case lays out marker
// files in every folder it names and checks what was printed, what the tool
// namespace holds afterwards and which markers are left. The folders kavo
// staged into are made by kavo, as the rule has it, and so hold kavo's own
// marker.
#include "SettingsFixture.h"

#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

using kavotest::SettingsFixture;
using kavotest::kTool;
using kavotest::readAll;

namespace {

// Most rows of the table start with this folder stored as the tool's staging directory. It lies
// under /var/tmp/t, which each case removes and builds anew, so nothing in it outlives a case.
const QString kOld = "/var/tmp/t/stage";
// Serves as both user and group id in the chown below. It only has to differ from root's, since
// the row using it runs as root alone.
const uid_t kOtherUser = 4321;

// Makes the folder with plain mkpath, so a folder born here lacks kavo's own marker and its files
// count as foreign. The file holds the single byte "x", which the failed-copy test compares later.
// A failed ASSERT leaves only this helper, and the calling test goes on.
void marker(const QString& folder, const QString& name)
{
    QDir().mkpath(folder);
    QFile file(folder + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// A staging folder as kavo makes it, holding a file.
void kavosFolder(const QString& folder, const QString& name)
{
    // The folder is prepared before the file is put in. The other way round it would hold a file
    // before kavo had marked it, which is the very state the "a new folder holding a file" row
    // expects to be refused.
    QString error;
    ASSERT_TRUE(CGlobal::prepareStagingDirectory(folder, error)) << error.toStdString();
    marker(folder, name);
}

// The rows fill this %1 at once with arg(), before it is appended to notAllowed. The %1 inside
// notAllowed therefore stays open until the loop puts in the target.
const QString kForeignFiles = "The staging directory %1 holds files that kavo did not put there: empty it or "
                              "choose another folder\n\n";

class SetStaging : public SettingsFixture
{
};

} // namespace

// Each row is played from scratch: clean folders, the row's own layout, the stored pages, then one
// SET of id 3. The expected exit code is not a column but is worked out from the stored folder and
// the console text.
TEST_F(SetStaging, MovesTable)
{
    // Ends with a single line end because the reason follows on a line of its own. That reason
    // brings the two line ends which close a refusal.
    const QString notAllowed = "Failed to set StagingDirectory: Target directory %1 is not allowed\n";
    const struct {
        // Names the row in every failure message. "the same inside an import" refers to the row
        // just above it, whose layout it repeats with import set.
        const char* label;
        QString target;
        // Runs after the old folder was made and before the pages are laid, so it can build inside
        // the old folder, as "old inside new" does with kOld/inner.
        std::function<void()> layOut;   // besides the old folder's marker
        bool import;
        // Decides whether files travel: in "Staged" a successful move carries old.txt into the new
        // folder and prints "Staged components moved", while in "Idle" the new folder stays
        // without it and that line is missing.
        QString state;
        QString console;                // %1 the target, %2 the old folder
        // Equal to previous when the move is refused. The loop relies on this to tell a move from
        // a refusal.
        QString stored;                 // the tool's "StagingDirectory" afterwards
        // Checked with QFile::exists, which accepts folders too and follows links. The first row
        // can thus list kOld itself as absent, which proves that the whole folder went and not
        // just its file.
        QStringList present, absent;    // marker files afterwards
        // This and the next field have defaults, so a row may end after its marker lists. They
        // have to stay last for that to work.
        QString previous = kOld;        // the stored folder the move leaves
        bool otherUser = false;         // the row hands a folder to another user
    } cases[] = {
        // Taken over, and so marked as kavo's.
        {"an empty new folder while staged", "/var/tmp/t/new", [] { QDir().mkpath("/var/tmp/t/new"); }, false,
         "Staged", "Staged components moved to %1\nSet StagingDirectory: %1\n\nPrevious staging directory %2 deleted\n",
         "/var/tmp/t/new", {"/var/tmp/t/new/old.txt", QString("/var/tmp/t/new/") + kavotest::kStagingMarker},
         {kOld + "/old.txt", kOld}},
        {"a missing new folder while idle", "/var/tmp/t/made", [] {}, false, "Idle",
         "Set StagingDirectory: %1\n\nPrevious staging directory %2 deleted\n", "/var/tmp/t/made", {},
         {kOld + "/old.txt", "/var/tmp/t/made/old.txt"}},
        {"a new folder holding a file", "/var/tmp/t/full", [] { marker("/var/tmp/t/full", "new.txt"); }, false,
         "Staged", notAllowed + kForeignFiles.arg("/var/tmp/t/full"), kOld,
         {kOld + "/old.txt", "/var/tmp/t/full/new.txt"}, {QString("/var/tmp/t/full/") + kavotest::kStagingMarker}},
        {"the same inside an import", "/var/tmp/t/full", [] { marker("/var/tmp/t/full", "new.txt"); }, true,
         "Staged", notAllowed + kForeignFiles.arg("/var/tmp/t/full"), kOld,
         {kOld + "/old.txt", "/var/tmp/t/full/new.txt"}, {"/var/tmp/t/full/old.txt"}},
        {"a folder of kavo's holding a file", "/var/tmp/t/full", [] { kavosFolder("/var/tmp/t/full", "new.txt"); },
         false, "Staged", "Failed to set StagingDirectory: Target directory is not empty\n\n", kOld,
         {kOld + "/old.txt", "/var/tmp/t/full/new.txt"}, {}},
        {"the same inside an import", "/var/tmp/t/full", [] { kavosFolder("/var/tmp/t/full", "new.txt"); }, true,
         "Staged", "Staged components moved to %1\nSet StagingDirectory: %1\n\nPrevious staging directory %2 deleted\n",
         "/var/tmp/t/full", {"/var/tmp/t/full/new.txt", "/var/tmp/t/full/old.txt"}, {kOld + "/old.txt"}},
        {"the root folder", "/", [] {}, false, "Idle", notAllowed + "The staging directory / is the root folder\n\n",
         kOld, {kOld + "/old.txt"}, {}},
        {"a system folder", "/etc", [] {}, false, "Idle",
         notAllowed + "The staging directory /etc is the system folder /etc\n\n", kOld, {kOld + "/old.txt"}, {}},
        {"a system folder deeper down", "/etc/init.d", [] {}, false, "Idle",
         notAllowed + "The staging directory /etc/init.d lies inside the system folder /etc\n\n", kOld,
         {kOld + "/old.txt"}, {}},
        {"the program's own folder", "/var/tmp/kavo", [] {}, false, "Idle",
         notAllowed + "The staging directory /var/tmp/kavo is kavo's own folder /var/tmp/kavo\n\n", kOld,
         {kOld + "/old.txt"}, {}},
        {"a relative path", "relative/x", [] {}, false, "Idle",
         notAllowed + "The staging directory relative/x is not an absolute path\n\n", kOld, {kOld + "/old.txt"}, {}},
        {"a path with ..", "/var/tmp/t/../b", [] {}, false, "Idle",
         notAllowed + "The staging directory /var/tmp/t/../b leads out of its folder with \"..\"\n\n", kOld,
         {kOld + "/old.txt"}, {}},
        {"a link", "/var/tmp/t/link",
         [] { QDir().mkpath("/var/tmp/t/real"); QFile::link("/var/tmp/t/real", "/var/tmp/t/link"); }, false,
         "Idle", notAllowed + "The staging directory /var/tmp/t/link is a symbolic link\n\n", kOld,
         {kOld + "/old.txt"}, {}},
        {"new inside old", kOld + "/inner", [] {}, false, "Staged",
         notAllowed + "The staging directory %1 and the previous one %2 hold one another\n\n", kOld,
         {kOld + "/old.txt"}, {}},
        {"old inside new", kOld, [] { kavosFolder(kOld + "/inner", "inner.txt"); }, false, "Idle",
         notAllowed + "The staging directory %1 and the previous one %2 hold one another\n\n", kOld + "/inner",
         {kOld + "/old.txt", kOld + "/inner/inner.txt"}, {}, kOld + "/inner"},
        {"a parent writable by others", "/var/tmp/t/open/stage",
         [] { QDir().mkpath("/var/tmp/t/open"); ::chmod("/var/tmp/t/open", 0777); }, false, "Idle",
         notAllowed + "The folder /var/tmp/t/open above the staging directory is writable by others\n\n", kOld,
         {kOld + "/old.txt"}, {}},
        {"a UNC path", "\\\\server\\share", [] {}, false, "Idle",
         "Failed to set StagingDirectory: Target directory cannot be a UNC path\n\n", kOld, {kOld + "/old.txt"}, {}},
        {"the stored folder in other letter case", "/var/tmp/t/Stage", [] {}, false, "Idle",
         "Set StagingDirectory: %1\n\nPrevious staging directory %2 deleted\n", "/var/tmp/t/Stage", {},
         {kOld + "/old.txt"}},
        {"the stored folder itself", kOld, [] {}, false, "Staged", "Set StagingDirectory: %1\n\n", kOld,
         {kOld + "/old.txt"}, {}},
        // Judged all the same.
        {"the stored folder itself when the rule refuses it", "/etc", [] {}, false, "Idle",
         notAllowed + "The staging directory /etc is the system folder /etc\n\n", "/etc", {kOld + "/old.txt"}, {},
         "/etc"},
        {"a name with a line end", "/var/tmp/t/s\nDOWNGRADE=YES", [] {}, false, "Idle",
         notAllowed + "The staging directory \"/var/tmp/t/s\\x0aDOWNGRADE=YES\" holds a control character\n\n", kOld,
         {kOld + "/old.txt"}, {"/var/tmp/t/s"}},
        {"another user's folder", "/var/tmp/t/foreign",
         [] {
             // Made by the test's user first and handed over afterwards. The row sets otherUser,
             // so it is skipped unless the test runs as root.
             QDir().mkpath("/var/tmp/t/foreign");
             EXPECT_EQ(::chown("/var/tmp/t/foreign", kOtherUser, kOtherUser), 0);
         },
         false, "Idle", notAllowed + "The staging directory /var/tmp/t/foreign belongs to another user\n\n", kOld,
         {kOld + "/old.txt"}, {}, kOld, true},
        // The move itself is sound; what it leaves is no folder to wipe.
        {"away from a stored system folder", "/var/tmp/t/new", [] {}, false, "Idle",
         "Set StagingDirectory: %1\n\nFailed to remove previous staging directory %2\n"
         "The staging directory /opt is the system folder /opt\n",
         "/var/tmp/t/new", {"/opt/kavo/bin/kavo"}, {}, "/opt"},
        {"away from a stored link", "/var/tmp/t/new",
         [] {
             // Creates the real folder as well, so it must precede the link. That kept.txt and the
             // link both remain shows that leaving a stored link wipes neither the link nor what
             // it points to.
             marker("/var/tmp/t/real", "kept.txt");
             QFile::link("/var/tmp/t/real", "/var/tmp/t/link");
         },
         false, "Idle",
         "Set StagingDirectory: %1\n\nFailed to remove previous staging directory %2\n"
         "The staging directory %2 is a symbolic link\n",
         "/var/tmp/t/new", {"/var/tmp/t/real/kept.txt", "/var/tmp/t/link"}, {}, "/var/tmp/t/link"},
    };
    for (const auto& c : cases) {
        if (c.otherUser && ::geteuid() != 0)
            continue;   // only root can hand a folder to another user
        // Rows reuse names such as /var/tmp/t/new and /var/tmp/t/full, so a leftover of one row
        // would change the outcome of the next.
        QDir("/var/tmp/t").removeRecursively();
        kavosFolder(kOld, "old.txt");
        c.layOut();
        // The path is pasted into the JSON unescaped, which holds as long as no previous folder
        // contains a quote, backslash or control character. The odd names in the table are targets
        // and do not pass through here.
        lay("OnDemand", R"({"StagingDirectory":")" + c.previous.toStdString() + "\"}",
            R"({"RequestStatus":")" + c.state.toStdString() + "\"}");
        const HIntentList parameters = records({{3, c.target}});
        // Both branches of the conditional must give one type, hence the cast of the import's
        // executor to the base.
        const QSharedPointer<CCommandExecutor> set =
            c.import ? importSet(parameters).staticCast<CCommandExecutor>() : setCommand(parameters);
        std::string out;
        const int result = run(set, out);
        // A changed stored folder means success, even when removing the old one failed, as with
        // /opt. When target and previous are the same, only the console can tell: kOld onto itself
        // prints "Set StagingDirectory" and expects 0, /etc onto itself prints "Failed to set" and
        // expects 1.
        const bool moved = c.stored != c.previous || (c.target == c.previous && c.console.startsWith("Set "));
        EXPECT_EQ(result, moved ? 0 : 1) << c.label;
        QString console = c.console;
        // replace() fills every occurrence and does nothing where a placeholder is missing, so
        // rows may use both, one or neither. With arg() a text without %1 would have its %2 filled
        // by the target.
        console.replace("%1", c.target).replace("%2", c.previous);
        EXPECT_EQ(out, console.toStdString()) << c.label;
        EXPECT_EQ(QString::fromStdString(m_sim.page(kTool)["StagingDirectory"].asString()), c.stored) << c.label;
        struct stat made {};
        // Looked at only after a real move, because a refused row may leave a folder such as /etc
        // stored, whose rights are not kavo's to set.
        if (c.stored != c.previous) {
            ASSERT_EQ(::stat(QFile::encodeName(c.stored).constData(), &made), 0) << c.label;
            // The mask drops the file type and keeps the permission, setuid, setgid and sticky
            // bits: a folder's 040700 becomes 0700. This also covers folders that existed before
            // the move, such as the empty one of the first row.
            EXPECT_EQ(made.st_mode & 07777, 0700u) << c.label << ": the new folder is private";
        }
        for (const QString& file : c.present)
            EXPECT_TRUE(QFile::exists(file)) << c.label << " " << file.toStdString();
        for (const QString& file : c.absent)
            EXPECT_FALSE(QFile::exists(file)) << c.label << " " << file.toStdString();
    }
    EXPECT_TRUE(QFileInfo("/etc").isDir());
}

// The copy of the staged files into the new folder breaks off: a folder the
// move made goes again with whatever was copied into it, a folder that was
// there keeps what it held, the old folder keeps every file, and nothing
// reaches the controller.
TEST_F(SetStaging, FailedCopyLeavesEverythingAsItWas)
{
    // Only the second of these exists before the run, so the two rows cover both duties of the
    // clean-up: remove what the move created, keep what was already there.
    const QString made = "/var/tmp/t/made", there = "/var/tmp/t/there";
    const struct {
        const char* label;
        QString target;
        bool import;
        rlim_t fileSizeLimit;      // 0: none
    } cases[] = {
        // A small file goes first, then the sub-folder's large one fails
        // (the console's 55 bytes stay within the limit).
        {"into a folder the move made", made, false, 64},
        // The clash of names: the copy never replaces a file.
        {"into a folder of an import holding a file of the name", there, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QDir("/var/tmp/t").removeRecursively();
        kavosFolder(kOld, "small.txt");
        QDir().mkpath(kOld + "/sub");
        {
            // The enclosing block ends the file object's life, which flushes and closes it, so all
            // 4096 bytes are on disk before the command runs. Against the limit of 64 this file
            // must fail, while the one byte of small.txt passes.
            QFile large(kOld + "/sub/large.bin");
            ASSERT_TRUE(large.open(QIODevice::WriteOnly));
            large.write(QByteArray(4096, 'x'));
        }
        if (c.import) {
            QString error;
            // Makes the folder kavo's own, so the import accepts it although it is not empty and
            // the run gets as far as the copy. The differing content "its own" would reveal an
            // overwrite.
            ASSERT_TRUE(CGlobal::prepareStagingDirectory(there, error)) << error.toStdString();
            QFile own(there + "/small.txt");
            ASSERT_TRUE(own.open(QIODevice::WriteOnly));
            own.write("its own");
        }
        // The state has to be "Staged": in "Idle" nothing is copied, and there would be no copy to
        // break off.
        lay("OnDemand", R"({"StagingDirectory":")" + kOld.toStdString() + "\"}", R"({"RequestStatus":"Staged"})");
        const HIntentList parameters = records({{3, c.target}});
        const QSharedPointer<CCommandExecutor> set =
            c.import ? importSet(parameters).staticCast<CCommandExecutor>() : setCommand(parameters);
        m_sim.mark();
        std::string out;
        // The limit surrounds the run alone, so writing the 4096-byte file above is not affected
        // by it. Zero takes the plain run instead of being passed on as a limit.
        const int result = c.fileSizeLimit ? withFileSizeLimit(c.fileSizeLimit, [&] { return run(set, out); })
                                           : run(set, out);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(out, "Failed to set StagingDirectory: Copy operation Failed\n\n");
        EXPECT_EQ(QString::fromStdString(m_sim.page(kTool)["StagingDirectory"].asString()), kOld);
        // rfind with position 0 tests whether the call starts with "GET ". Reading is allowed, any
        // other method fails the test.
        for (const std::string& call : m_sim.calls())
            EXPECT_EQ(call.rfind("GET ", 0), 0u) << call;
        EXPECT_FALSE(QFile::exists(kBackup));
        EXPECT_EQ(readAll(kOld + "/small.txt"), "x");
        EXPECT_EQ(readAll(kOld + "/sub/large.bin").size(), 4096);
        if (c.import) {
            EXPECT_EQ(readAll(there + "/small.txt"), "its own");
            // Without QDir::Hidden dot files are left out of the list, so it tells about visible
            // entries only: no "sub" folder stayed behind from the broken copy.
            EXPECT_EQ(QDir(there).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"small.txt"});
        } else {
            // lstat does not follow links, so even a dangling link left at this path would be
            // noticed, which QFile::exists would miss.
            struct stat gone {};
            EXPECT_NE(::lstat(QFile::encodeName(made).constData(), &gone), 0) << "the folder the move made is gone";
        }
    }
}

// A refused move changes nothing of the folder it names: neither a system
// folder nor a folder of its own that is not empty is made private, whatever
// refuses the move.
TEST_F(SetStaging, ARefusedMoveLeavesTheFoldersRights)
{
    const struct {
        const char* target;
        // The full text, with the target already written in, as there are no placeholders here.
        const char* console;
    } cases[] = {
        {"/var/log", "Failed to set StagingDirectory: Target directory /var/log is not allowed\n"
                     "The staging directory /var/log is the system folder /var/log\n\n"},
        {"/var/tmp/t/full", "Failed to set StagingDirectory: Target directory /var/tmp/t/full is not allowed\n"
                            "The staging directory /var/tmp/t/full holds files that kavo did not put there: empty it "
                            "or choose another folder\n\n"},
    };
    for (const auto& c : cases) {
        QDir("/var/tmp/t").removeRecursively();
        kavosFolder(kOld, "old.txt");
        marker("/var/tmp/t/full", "new.txt");
        // Lies outside /var/tmp/t, so the removal at the start of a pass does not reach it; the
        // second pass simply writes it again.
        marker("/var/log", "important.dat");
        // Set explicitly so that the result does not depend on the umask. 0755 differs from the
        // 0700 of an accepted staging folder, so a folder made private before the refusal would
        // show.
        for (const char* folder : {"/var/log", "/var/tmp/t/full"})
            ASSERT_EQ(::chmod(folder, 0755), 0);
        // "Idle" passes SET's state rule for the staging directory, so the refusal comes from the
        // folder itself.
        lay("OnDemand", R"({"StagingDirectory":")" + kOld.toStdString() + "\"}", R"({"RequestStatus":"Idle"})");
        std::string out;
        EXPECT_EQ(run(setCommand(records({{3, c.target}})), out), 1) << c.target;
        EXPECT_EQ(out, c.console);
        struct stat info {};
        ASSERT_EQ(::stat(c.target, &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0755u) << c.target;
        EXPECT_TRUE(QFile::exists("/var/log/important.dat"));
    }
}
