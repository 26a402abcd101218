// Signature files (".compsig") on arbitrary bytes: the split at the marker
// keeps its promises (header and block make the file, the block starts with
// the marker, which lies wholly inside one 1000-byte piece, and no earlier
// such marker exists), the signature text lies inside the header, and the
// whole check runs on the file against the system's libcrypto with the
// embedded key, never crashing and releasing what it takes.
#include "CGlobal.h"
#include "COpenSSLFunctions.h"
#include "HashSignatureFile.h"
#include "StagingFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

// The list, the key and each input's signature file; removed at exit.
QTemporaryDir& work()
{
    static QTemporaryDir folder;
    return folder;
}

bool wholeInPiece(int at, int length)
{
    return at % HashSignatureFile::kPieceSize + length <= HashSignatureFile::kPieceSize;
}

void checkSplit(const QByteArray& content)
{
    QByteArray header, block;
    HashSignatureFile::split(content, header, block);
    const QByteArray mark = HashSignatureFile::marker();
    if (header + block != content)
        std::abort();
    if (!block.isEmpty() && (!block.startsWith(mark) || !wholeInPiece(header.size(), mark.size())))
        std::abort();
    for (int at = content.indexOf(mark); at >= 0 && at < header.size(); at = content.indexOf(mark, at + 1)) {
        if (wholeInPiece(at, mark.size()))
            std::abort();  // an earlier marker wholly inside a piece
    }
    const QByteArray text = HashSignatureFile::signatureText(header);
    if (!text.isEmpty() && !header.contains(text))
        std::abort();
    HashSignatureFile::signature(header);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    if (!COpenSSL::bindLibrary(QStringLiteral("libcrypto.so.3")))
        std::abort();
    QFile list(work().filePath(QStringLiteral("mirel_aggr_linux64.hash")));
    if (!list.open(QIODevice::WriteOnly))
        std::abort();
    list.write("0123456789abcdef  x64/brisel\n");
    list.close();
    if (!StagingFiles::writeTrustResource(QStringLiteral("NEWVANTOR5.pem"), work().path()))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 3 * HashSignatureFile::kPieceSize * 4)
        return 0;
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<int>(size));
    checkSplit(content);

    const QString signature = work().filePath(QStringLiteral("mirel_aggr_linux64.compsig"));
    QFile file(signature);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(content);
    file.close();
    CGlobal::verifyHashSignature(work().filePath(QStringLiteral("mirel_aggr_linux64.hash")), signature,
                                 work().filePath(QStringLiteral("NEWVANTOR5.pem")), true);
    return 0;
}
