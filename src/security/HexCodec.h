#pragma once
// The hex digits of the program's key and ciphertext texts, shared by the
// CGlobal helpers and the cipher calls (which decode keys into wiped buffers).
#include <cstddef>

namespace kavo_security {

// `bytes` bytes from the first 2 x bytes characters of text, high nibble
// first; a character that is no hex digit counts as 0.
void hexToBytes(const char* text, size_t bytes, unsigned char* out);
// 2 x length lower-case hex characters, no NUL.
void bytesToHex(const unsigned char* data, size_t length, char* out);

} // namespace kavo_security
