// Zip archives made by Debian's zip, and hostile ones made with minizip's zip
// writer, extracted in the host sandbox.
#include "HostTest.h"

#include <minizip/zip.h>

#include <QProcess>

#include <cstdlib>

using kavotest::HostTest;
using kavotest::treeOf;

namespace {

// Runs Debian's zip in `folder`; the archive path.
QString debianZip(const QString& folder, const QString& archive, const QStringList& arguments)
{
    // The archive name is taken relative to `folder`. The tests pass "../x.zip", so the archive
    // lands beside the folder being packed and zip does not find it among its own input.
    QProcess zip;
    zip.setWorkingDirectory(folder);
    zip.start(QStringLiteral("zip"), QStringList{"-q", archive} + arguments);
    // EXPECT rather than ASSERT here and in minizipArchive: gtest's ASSERT macros return without a
    // value, which does not compile in a function that returns one.
    EXPECT_TRUE(zip.waitForFinished(60000));
    EXPECT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().constData();
    return QDir(folder).absoluteFilePath(archive);
}

// An archive of the given entries (name, content) written by minizip, which
// takes any name as it is.
QString minizipArchive(const QString& path, const QList<QPair<QByteArray, QByteArray>>& entries)
{
    // An empty `entries` is allowed: the loop is skipped and zipClose still finishes the file,
    // which is how EmptyArchiveFails gets its archive.
    zipFile zip = zipOpen(path.toUtf8().constData(), APPEND_STATUS_CREATE);
    EXPECT_NE(zip, nullptr);
    for (const auto& entry : entries) {
        zip_fileinfo info{};
        // The name goes in as a NUL-terminated string, so it may hold "..", a leading slash or 300
        // characters, but no NUL byte.
        EXPECT_EQ(zipOpenNewFileInZip(zip, entry.first.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                      Z_DEFLATED, Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        EXPECT_EQ(zipWriteInFileInZip(zip, entry.second.constData(), entry.second.size()), ZIP_OK);
        EXPECT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    EXPECT_EQ(zipClose(zip, nullptr), ZIP_OK);
    return path;
}

// Gives each test a folder for making archives and a separate one for extracting. The target sits
// one level down, inside "box", so that an entry climbing out of it with one ".." lands where a
// listing of "box" shows it.
class Zip : public HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        work = scratch("work");
        target = scratch("box/target");
        ASSERT_TRUE(QDir().mkpath(work));
        // The target itself is not made here: extraction has to create it, and EmptyArchiveFails
        // relies on its absence.
        ASSERT_TRUE(QDir().mkpath(scratch("box")));
    }
    QString work;    // where the archives are made
    QString target;  // where they are extracted; its folder "box" must hold nothing else
};

} // namespace

// Extracts the same tree from two archives, so that parent folders must be made both from their
// own entries and from file names alone.
TEST_F(Zip, NestedFoldersEmptyFilesAndOverwrites)
{
    kavotest::writeFile(work + "/src/a/b/c.txt", "deep content\n");
    kavotest::writeFile(work + "/src/a/empty.txt", "");
    kavotest::writeFile(work + "/src/top.bin", QByteArray(70000, 'x') + "tail");
    QDir().mkpath(work + "/src/a/b/emptydir");
    // With directory entries a/ and a/b/, and without any (zip -D).
    const QString withDirs = debianZip(work + "/src", "../with-dirs.zip", {"-r", "."});
    // With -D the empty folder has no entry at all, hence the check below expects "emptydir" from
    // the first archive and its absence from the second.
    const QString withoutDirs = debianZip(work + "/src", "../no-dirs.zip", {"-r", "-D", "a", "top.bin"});
    for (const QString& archive : {withDirs, withoutDirs}) {
        SCOPED_TRACE(archive.toStdString());
        // Without this the "emptydir" of the first archive would still be there when the second is
        // checked.
        QDir(target).removeRecursively();
        // Creates the target and puts a short file in the way of the 70004 bytes of the archive's
        // top.bin, which must replace it completely.
        kavotest::writeFile(target + "/top.bin", "an older file of the same name");
        ASSERT_EQ(CGlobal::unzipComponent(archive, target), 0) << log().toStdString();
        EXPECT_EQ(kavotest::readAll(target + "/a/b/c.txt"), "deep content\n");
        EXPECT_TRUE(QFileInfo(target + "/a/empty.txt").isFile());
        EXPECT_EQ(QFileInfo(target + "/a/empty.txt").size(), 0);
        EXPECT_EQ(kavotest::readAll(target + "/top.bin"), QByteArray(70000, 'x') + "tail");
        EXPECT_EQ(QFileInfo(target + "/a/b/emptydir").isDir(), archive == withDirs);
        const QFile::Permissions mode = QFile::permissions(target + "/a/b/c.txt");
        EXPECT_TRUE(mode & QFile::ReadOwner && mode & QFile::WriteOwner);
        EXPECT_FALSE(mode & QFile::WriteOther);
        // Names holding ".kavo-unzip-" must not be left behind once an extraction has ended.
        for (const QString& path : treeOf(target))
            EXPECT_FALSE(path.contains(".kavo-unzip-")) << path.toStdString();
    }
    EXPECT_EQ(treeOf(scratch("box")).first(), QStringLiteral("target"));
}

TEST_F(Zip, ArchivesThatAreRefused)
{
    kavotest::writeFile(work + "/link-src/file.txt", "x");
    // zip's -y below stores the link as a link entry; without it the content of the file it leads
    // to would be packed.
    ASSERT_TRUE(QFile::link("/etc/hostname", work + "/link-src/link"));
    const QString linkArchive = debianZip(work + "/link-src", "../links.zip", {"-y", "link"});
    // `notWritten` is where the entry would land if its name were followed. From box/target,
    // "../evil.txt" leads to box/evil.txt, and "a/../../../escape.txt" goes through target and box
    // up to the scratch folder, outside what the listing of "box" covers. For the 300-byte name it
    // is the name cut to 255 characters.
    struct Case { const char* name; QString archive; QString notWritten; };
    const Case cases[] = {
        {"parent folder", minizipArchive(work + "/dotdot.zip", {{"ok.txt", "fine"}, {"../evil.txt", "evil"}}),
         scratch("box/evil.txt")},
        {"deeper parent folders", minizipArchive(work + "/dotdot2.zip", {{"a/../../../escape.txt", "evil"}}),
         scratch("escape.txt")},
        {"absolute name", minizipArchive(work + "/absolute.zip", {{"/tmp/absolute.txt", "evil"}}),
         "/tmp/absolute.txt"},
        {"name beyond the name buffer",
         minizipArchive(work + "/long.zip", {{QByteArray(300, 'n'), "long"}}), target + "/" + QString(255, 'n')},
        {"symbolic link entry", linkArchive, target + "/link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(target).removeRecursively();
        EXPECT_EQ(CGlobal::unzipComponent(c.archive, target), 1);
        // exists() follows links and answers false for a dangling one, so a link that was written
        // needs the second test.
        EXPECT_FALSE(QFileInfo(c.notWritten).exists() || QFileInfo(c.notWritten).isSymLink());
        // Entries ahead of the refused one, such as ok.txt, may remain in the target; nothing may
        // appear beside it.
        const QStringList box = treeOf(scratch("box"));
        for (const QString& path : box)
            EXPECT_TRUE(path == "target" || path.startsWith("target/")) << path.toStdString();
    }
    EXPECT_TRUE(logHas("leads outside")) << log().toStdString();
    EXPECT_TRUE(logHas("is a symbolic link"));
    EXPECT_TRUE(logHas("Entry name of 300 bytes is not supported"));
}

// The entry name here is harmless in itself, without ".." or a leading slash. What leads out is
// the link already standing in the target, so a check of names alone would not stop the write.
TEST_F(Zip, ASymbolicLinkAlreadyInTheTargetIsNeverFollowed)
{
    ASSERT_TRUE(QDir().mkpath(target));
    ASSERT_TRUE(QDir().mkpath(scratch("outside")));
    ASSERT_TRUE(QFile::link(scratch("outside"), target + "/link"));
    const QString archive = minizipArchive(work + "/through.zip", {{"link/payload.txt", "evil"}});
    EXPECT_EQ(CGlobal::unzipComponent(archive, target), 1);
    EXPECT_TRUE(treeOf(scratch("outside")).isEmpty());
    EXPECT_TRUE(logHas("Failed to create directory with absolute path"));
}

TEST_F(Zip, DamagedArchivesFail)
{
    const QByteArray content = "the stored content of a file, long enough to find again in the archive";
    kavotest::writeFile(work + "/src/stored.txt", content);
    // Stored without compression (-0), the content stands in the archive byte for byte, so it can
    // be found and changed below.
    const QString stored = debianZip(work + "/src", "../stored.zip", {"-0", "stored.txt"});
    QByteArray bytes = kavotest::readAll(stored);

    const QString truncated = work + "/truncated.zip";
    // A zip's central directory stands at its end, so the first half has none and the archive
    // fails on opening, before an entry is read.
    kavotest::writeFile(truncated, bytes.left(bytes.size() / 2));
    EXPECT_EQ(CGlobal::unzipComponent(truncated, target), 1);
    EXPECT_TRUE(logHas(QStringLiteral("Unable to open the zip file %1").arg(truncated)));

    const int at = bytes.indexOf(content);
    ASSERT_GT(at, 0);
    // Flips one bit of the sixth byte: "the stored" becomes "the sTored". Sizes and directory stay
    // valid, so the checksum is what gives the damage away.
    bytes[at + 5] = bytes[at + 5] ^ 0x20;
    const QString corrupt = work + "/crc.zip";
    kavotest::writeFile(corrupt, bytes);
    EXPECT_EQ(CGlobal::unzipComponent(corrupt, target), 1);
    EXPECT_TRUE(logHas("Checksum of stored.txt does not match")) << log().toStdString();
    // The mismatch shows only after the data has been read, yet neither the file nor a temporary
    // one may remain.
    EXPECT_FALSE(QFile::exists(target + "/stored.txt"));
    for (const QString& path : treeOf(scratch("box")))
        EXPECT_FALSE(path.contains(".kavo-unzip-")) << path.toStdString();

    const QString notZip = work + "/not.zip";
    kavotest::writeFile(notZip, "plain text");
    EXPECT_EQ(CGlobal::unzipComponent(notZip, target), 1);
    EXPECT_EQ(CGlobal::unzipComponent(work + "/missing.zip", target), 1);
}

// minizip refuses to open an archive without entries, so it fails as an
// archive that cannot be opened.
TEST_F(Zip, EmptyArchiveFails)
{
    const QString empty = minizipArchive(work + "/empty.zip", {});
    EXPECT_EQ(CGlobal::unzipComponent(empty, target), 1);
    EXPECT_FALSE(QFileInfo::exists(target));
}

// The file is read as plain bytes and need not be a zip. The buffer comes back through the pointer
// and the caller releases it with free().
TEST_F(Zip, ReadingAWholeFile)
{
    const QString path = scratch("blob.bin");
    // The explicit 9 keeps the bytes after the NUL, where a plain C string would end after "zip".
    const QByteArray content = QByteArray("zip\0bytes", 9) + QByteArray(1000, '\x7f');
    kavotest::writeFile(path, content);
    char* buffer = nullptr;
    int length = -1;
    ASSERT_EQ(CGlobal::readFromZipFile(path, &buffer, length), 0);
    EXPECT_EQ(QByteArray(buffer, length), content);
    free(buffer);

    kavotest::writeFile(scratch("empty.bin"), "");
    buffer = nullptr;
    ASSERT_EQ(CGlobal::readFromZipFile(scratch("empty.bin"), &buffer, length), 0);
    EXPECT_EQ(length, 0);
    // An empty file is a success with a buffer to free, which tells it from the missing file
    // below, where the pointer stays null.
    EXPECT_NE(buffer, nullptr);
    free(buffer);

    // A name outside Latin-1 reaches the file system as the name it is.
    const QString named = scratch(QStringLiteral("пакет-包.bin"));
    kavotest::writeFile(named, "named");
    buffer = nullptr;
    ASSERT_EQ(CGlobal::readFromZipFile(named, &buffer, length), 0);
    EXPECT_EQ(QByteArray(buffer, length), "named");
    free(buffer);

    buffer = nullptr;
    EXPECT_EQ(CGlobal::readFromZipFile(scratch("missing.bin"), &buffer, length), 1);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_TRUE(logHas(QStringLiteral("Could not open the file %1").arg(scratch("missing.bin"))));
}

// The bundle is the single zip file left once metadata.zip is set aside. The extension matches in
// either case, but the metadata name as spelled: "Metadata.zip" counts, which makes three in the
// last row.
TEST_F(Zip, TheOneBundleZipOfAFolder)
{
    struct Case { const char* name; QStringList files; int result; QString found; int count; };
    const Case cases[] = {
        {"bundle beside metadata", {"metadata.zip", "bundle.zip", "notes.txt"}, 0, "bundle.zip", 1},
        {"upper-case extension", {"BUNDLE.ZIP"}, 0, "BUNDLE.ZIP", 1},
        {"only metadata", {"metadata.zip"}, 1, QString(), 0},
        {"two bundles", {"one.zip", "two.zip", "Metadata.zip"}, 1, QString(), 3},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = scratch(QStringLiteral("component%1").arg(index++));
        for (const QString& file : c.files)
            kavotest::writeFile(folder + "/" + file, "z");
        // A folder with a zip's name must not be counted; otherwise the first two rows would find
        // two.
        QDir().mkpath(folder + "/folder.zip");
        // On failure the caller's string must keep its value, which this start value makes
        // visible.
        QString name = "untouched";
        EXPECT_EQ(CGlobal::getBundleZip(folder, name), c.result);
        EXPECT_EQ(name, c.result == 0 ? c.found : QStringLiteral("untouched"));
        if (c.result != 0) {
            EXPECT_TRUE(logHas(QStringLiteral("One zip file is expected in path %1, but %2 number of zip files found")
                                   .arg(folder)
                                   .arg(c.count)));
        }
    }
}
