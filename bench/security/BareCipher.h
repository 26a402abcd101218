#pragma once
// The baseline of the cipher benchmarks: one AES-256-CBC direction through
// the bare bound library calls (context, init with the program's IV,
// padding off, update, final, release), nothing else.
#include "AesInitVector.h"
#include "COpenSSLFunctions.h"

namespace kavobench {

// The output size.
inline int bareCipher(bool encrypting, const unsigned char* key, const unsigned char* in, int length,
                      unsigned char* out)
{
    using P = COpenSSL;
    openssl::EVP_CIPHER_CTX* context = P::g_OpenSSL_fptr_EVP_CIPHER_CTX_new();
    int written = 0, tail = 0;
    if (encrypting) {
        P::g_OpenSSL_fptr_EVP_EncryptInit_ex(context, P::g_OpenSSL_fptr_EVP_aes_256_cbc(), nullptr, key,
                                             kavo_security::kAesInitVector);
        P::g_OpenSSL_fptr_EVP_CIPHER_CTX_set_padding(context, 0);
        P::g_OpenSSL_fptr_EVP_EncryptUpdate(context, out, &written, in, length);
        P::g_OpenSSL_fptr_EVP_EncryptFinal_ex(context, out + written, &tail);
    } else {
        P::g_OpenSSL_fptr_EVP_DecryptInit_ex(context, P::g_OpenSSL_fptr_EVP_aes_256_cbc(), nullptr, key,
                                             kavo_security::kAesInitVector);
        P::g_OpenSSL_fptr_EVP_CIPHER_CTX_set_padding(context, 0);
        P::g_OpenSSL_fptr_EVP_DecryptUpdate(context, out, &written, in, length);
        P::g_OpenSSL_fptr_EVP_DecryptFinal_ex(context, out + written, &tail);
    }
    P::g_OpenSSL_fptr_EVP_CIPHER_CTX_free(context);
    return written + tail;
}

} // namespace kavobench
