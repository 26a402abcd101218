// A zip entry of a few hundred megabytes is extracted block by block: the
// process's peak memory grows by far less than the entry's size.
#include "HostTest.h"

#include <QCryptographicHash>
#include <QProcess>

#include <sys/resource.h>

using kavotest::HostTest;

namespace {

const qint64 kEntrySize = 320ll * 1024 * 1024;

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The SHA-256 of a file, read in blocks.
QByteArray digestOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

class ZipLarge : public HostTest
{
};

} // namespace

TEST_F(ZipLarge, ALargeEntryStreamsWithFlatMemory)
{
    // Varied content so that the archive holds real deflate work: a block of
    // counter bytes repeated with a changing stamp.
    const QString source = scratch("src/large.bin");
    QDir().mkpath(scratch("src"));
    {
        QFile out(source);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        QByteArray block(1024 * 1024, '\0');
        for (int i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>((i * 7) ^ (i >> 9));
        for (qint64 written = 0, n = 0; written < kEntrySize; written += block.size(), ++n) {
            memcpy(block.data(), &n, sizeof n);
            ASSERT_EQ(out.write(block), block.size());
        }
    }
    QProcess zip;
    zip.setWorkingDirectory(scratch("src"));
    zip.start("zip", {"-q", "-1", "../large.zip", "large.bin"});
    ASSERT_TRUE(zip.waitForFinished(300000));
    ASSERT_EQ(zip.exitCode(), 0);

    const long before = peakKilobytes();
    ASSERT_EQ(CGlobal::unzipComponent(scratch("large.zip"), scratch("target")), 0) << log().toStdString();
    const long grown = peakKilobytes() - before;
    EXPECT_LT(grown, 32 * 1024) << "peak memory grew by " << grown << " KiB";
    EXPECT_EQ(QFileInfo(scratch("target/large.bin")).size(), kEntrySize);
    EXPECT_EQ(digestOf(scratch("target/large.bin")), digestOf(source));
}
