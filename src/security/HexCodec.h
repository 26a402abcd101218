#pragma once
// The hex digits of the program's key and ciphertext texts, shared by the
// CGlobal helpers, the cipher calls (which decode keys into wiped buffers)
// and the key holder. Any character that is no hex digit counts as 0.
#include <QByteArray>
#include <QString>

#include <cstddef>

namespace kavo_security {

// `bytes` bytes from the first 2 x bytes characters of text, high nibble first.
void hexToBytes(const char* text, size_t bytes, unsigned char* out);
// 2 x length lower-case hex characters, no NUL.
void bytesToHex(const unsigned char* data, size_t length, char* out);

// The same between bytes and QString, without a copy in between (the hex
// text of a key leaves no Latin-1 copy behind).
QString hexText(const unsigned char* data, size_t length);
// text.size() / 2 bytes; an odd last character is ignored.
QByteArray hexBytes(const QString& text);

} // namespace kavo_security
