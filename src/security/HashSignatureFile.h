#pragma once
// The layout of a signature file (".compsig") that the maker ships beside a
// digest list:
//
//   header        text up to the first marker (the whole file when there is
//                 none) holding "Signature: ", the Base64 text of the RSA
//                 signature (it may be wrapped), a line break and "Fingerprint
//                 Length"; any other text of the header is ignored
//   marker        "ZORBIMAGE" and one NUL byte, optional
//   signed block  the marker and every byte after it; the signature covers
//                 its SHA-512 digest together with the list
//
// The file is examined in pieces of 1000 bytes, as the maker's tools have
// always read it: a marker is recognised only where its ten bytes lie wholly
// inside one piece. These readers take any bytes and never fail.
#include <QByteArray>

namespace HashSignatureFile {

// Bytes per piece in which the file is examined for the marker.
constexpr int kPieceSize = 1000;
// Largest signature file read; a real one holds a few kilobytes.
constexpr qint64 kMaximumSize = 1024 * 1024;

// "ZORBIMAGE" followed by one NUL byte.
QByteArray marker();

// Splits the file at the first marker that lies wholly inside a piece:
// header + signedBlock == content, and signedBlock is empty or starts with
// the marker.
void split(const QByteArray& content, QByteArray& header, QByteArray& signedBlock);

// The signature's Base64 text: from the byte after the first "Signature: " to
// the one before the byte that precedes the last "Fingerprint Length" (that
// byte, the line break, is not part of it). Empty when either label is
// missing or they stand the other way round.
QByteArray signatureText(const QByteArray& header);

// The signature itself, decoded leniently: characters outside the Base64
// alphabet (line breaks, blanks) are skipped.
QByteArray signature(const QByteArray& header);

} // namespace HashSignatureFile
