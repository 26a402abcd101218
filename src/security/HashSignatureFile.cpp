#include "HashSignatureFile.h"

namespace HashSignatureFile {

QByteArray marker()
{
    return QByteArray("ZORBIMAGE", 10);  // the terminating NUL belongs to it
}

void split(const QByteArray& content, QByteArray& header, QByteArray& signedBlock)
{
    const QByteArray mark = marker();
    // The occurrences in file order; the first one that ends inside the
    // piece where it starts splits the file. One crossing into the next piece
    // is passed over.
    for (int at = content.indexOf(mark); at >= 0; at = content.indexOf(mark, at + 1)) {
        const int pieceEnd = (at / kPieceSize + 1) * kPieceSize;
        if (at + mark.size() <= pieceEnd) {
            header = content.left(at);
            signedBlock = content.mid(at);
            return;
        }
    }
    header = content;
    signedBlock.clear();
}

QByteArray signatureText(const QByteArray& header)
{
    static const QByteArray start("Signature: ");
    static const QByteArray end("Fingerprint Length");
    const int labelAt = header.indexOf(start);
    const int endAt = header.lastIndexOf(end);
    if (labelAt < 0 || endAt < 0)
        return QByteArray();
    const int from = labelAt + start.size();
    const int to = endAt - 1;  // the byte before the label is left out
    return to > from ? header.mid(from, to - from) : QByteArray();
}

QByteArray signature(const QByteArray& header)
{
    return QByteArray::fromBase64(signatureText(header));
}

} // namespace HashSignatureFile
