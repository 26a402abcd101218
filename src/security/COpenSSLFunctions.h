#pragma once
// The functions of the system's cryptographic library (OpenSSL libcrypto)
// that kavo calls. kavo never links the library: CGlobal::
// setupCryptoLibraryFunctions() loads it by file name at start-up and binds
// these pointers, and every caller reaches the library only through them.
//
// Each pointer has the type of the function it is first meant for; where a
// newer library fills it with its replacement (EVP_MD_CTX_new for
// EVP_MD_CTX_create, EVP_CIPHER_CTX_reset for EVP_CIPHER_CTX_init) callers use
// it the same way and ignore the result.
//
// Invariant: while no library is bound every pointer is null and g_openSSLHandle
// is null; once a library is bound every pointer is either bound from that
// library or null, never a leftover of a library that was tried and rejected.
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdio>

// The library's own types; kavo only passes pointers to them around.
struct aes_key_st;
struct rsa_st;
struct evp_pkey_st;
struct evp_pkey_ctx_st;
struct evp_md_st;
struct evp_md_ctx_st;
struct evp_cipher_st;
struct evp_cipher_ctx_st;
struct engine_st;

namespace openssl {
using AES_KEY = aes_key_st;
using RSA = rsa_st;
using EVP_PKEY = evp_pkey_st;
using EVP_PKEY_CTX = evp_pkey_ctx_st;
using EVP_MD = evp_md_st;
using EVP_MD_CTX = evp_md_ctx_st;
using EVP_CIPHER = evp_cipher_st;
using EVP_CIPHER_CTX = evp_cipher_ctx_st;
using ENGINE = engine_st;
using pem_password_cb = int(char* buf, int size, int rwflag, void* userdata);

using AES_set_key_fn = int (*)(const unsigned char* userKey, const int bits, AES_KEY* key);
using AES_cbc_encrypt_fn = void (*)(const unsigned char* in, unsigned char* out, size_t length,
                                    const AES_KEY* key, unsigned char* ivec, const int enc);
using RSA_new_fn = RSA* (*)();
using PEM_read_RSA_fn = RSA* (*)(FILE* fp, RSA** x, pem_password_cb* cb, void* u);
using EVP_PKEY_new_fn = EVP_PKEY* (*)();
using EVP_PKEY_assign_fn = int (*)(EVP_PKEY* pkey, int type, void* key);
using EVP_MD_CTX_create_fn = EVP_MD_CTX* (*)();
using EVP_md_fn = const EVP_MD* (*)();
using EVP_DigestUpdate_fn = int (*)(EVP_MD_CTX* ctx, const void* data, size_t count);
using EVP_DigestVerifyInit_fn = int (*)(EVP_MD_CTX* ctx, EVP_PKEY_CTX** pctx, const EVP_MD* type,
                                        ENGINE* engine, EVP_PKEY* pkey);
using EVP_DigestVerifyFinal_fn = int (*)(EVP_MD_CTX* ctx, const unsigned char* sig, size_t siglen);
using EVP_DigestInit_fn = int (*)(EVP_MD_CTX* ctx, const EVP_MD* type, ENGINE* impl);
using EVP_VerifyFinal_fn = int (*)(EVP_MD_CTX* ctx, const unsigned char* sig, unsigned int siglen,
                                   EVP_PKEY* pkey);
using EVP_CIPHER_CTX_init_fn = void (*)(EVP_CIPHER_CTX* ctx);
using EVP_CIPHER_CTX_new_fn = EVP_CIPHER_CTX* (*)();
using EVP_CipherInit_fn = int (*)(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, ENGINE* impl,
                                  const unsigned char* key, const unsigned char* iv);
using EVP_cipher_fn = const EVP_CIPHER* (*)();
using EVP_CipherUpdate_fn = int (*)(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl,
                                    const unsigned char* in, int inl);
using EVP_CIPHER_CTX_set_padding_fn = int (*)(EVP_CIPHER_CTX* ctx, int padding);
using EVP_CipherFinal_fn = int (*)(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl);
using EVP_CIPHER_CTX_free_fn = void (*)(EVP_CIPHER_CTX* ctx);
using EVP_CIPHER_CTX_cleanup_fn = int (*)(EVP_CIPHER_CTX* ctx);
using RSA_free_fn = void (*)(RSA* rsa);
using EVP_PKEY_free_fn = void (*)(EVP_PKEY* pkey);
using EVP_MD_CTX_free_fn = void (*)(EVP_MD_CTX* ctx);
} // namespace openssl

// The bound library: its loader handle and one pointer per function, in the
// order in which they are bound.
class COpenSSL
{
public:
    static void* g_openSSLHandle;  // loader handle of the accepted library; never closed

    static openssl::AES_set_key_fn g_OpenSSL_fptr_AES_set_decrypt_key;   // bound only
    static openssl::AES_set_key_fn g_OpenSSL_fptr_AES_set_encrypt_key;   // bound only
    static openssl::AES_cbc_encrypt_fn g_OpenSSL_fptr_AES_cbc_encrypt;   // bound only
    static openssl::RSA_new_fn g_OpenSSL_fptr_RSA_new;
    static openssl::PEM_read_RSA_fn g_OpenSSL_fptr_PEM_read_RSA_PUBKEY;
    static openssl::PEM_read_RSA_fn g_OpenSSL_fptr_PEM_read_RSAPublicKey;
    static openssl::EVP_PKEY_new_fn g_OpenSSL_fptr_EVP_PKEY_new;
    static openssl::EVP_PKEY_assign_fn g_OpenSSL_fptr_EVP_PKEY_assign;
    static openssl::EVP_MD_CTX_create_fn g_OpenSSL_fptr_EVP_MD_CTX_create;  // or EVP_MD_CTX_new
    static openssl::EVP_md_fn g_OpenSSL_fptr_EVP_sha512;
    static openssl::EVP_DigestUpdate_fn g_OpenSSL_fptr_EVP_DigestUpdate;
    // Signature check: EVP_DigestVerifyInit with EVP_DigestVerifyFinal when the
    // first is set, else EVP_DigestInit_ex with EVP_VerifyFinal.
    static openssl::EVP_DigestVerifyInit_fn g_OpenSSL_fptr_EVP_DigestVerifyInit;
    static openssl::EVP_DigestVerifyFinal_fn g_OpenSSL_fptr_EVP_DigestVerifyFinal;
    static openssl::EVP_DigestInit_fn g_OpenSSL_fptr_EVP_DigestInit;
    static openssl::EVP_VerifyFinal_fn g_OpenSSL_fptr_EVP_VerifyFinal;
    // EVP_CIPHER_CTX_init, or EVP_CIPHER_CTX_reset; EVP_CIPHER_CTX_new is
    // looked up (and may stay null) only in the second case.
    static openssl::EVP_CIPHER_CTX_init_fn g_OpenSSL_fptr_EVP_CIPHER_CTX_init;
    static openssl::EVP_CIPHER_CTX_new_fn g_OpenSSL_fptr_EVP_CIPHER_CTX_new;
    static openssl::EVP_CipherInit_fn g_OpenSSL_fptr_EVP_EncryptInit_ex;
    static openssl::EVP_CipherInit_fn g_OpenSSL_fptr_EVP_DecryptInit_ex;
    static openssl::EVP_cipher_fn g_OpenSSL_fptr_EVP_aes_256_cbc;
    static openssl::EVP_cipher_fn g_OpenSSL_fptr_EVP_aes_128_cbc;
    static openssl::EVP_CipherUpdate_fn g_OpenSSL_fptr_EVP_EncryptUpdate;
    static openssl::EVP_CipherUpdate_fn g_OpenSSL_fptr_EVP_DecryptUpdate;

    // Optional extras, looked up after the table above; a library without
    // them is accepted all the same. OpenSSL 3 holds the last block of a
    // decryption back until the final call, so the cipher calls switch the
    // library's padding off and finish with the final call where these are
    // bound. EVP_CIPHER_CTX_free releases a context from EVP_CIPHER_CTX_new;
    // EVP_CIPHER_CTX_cleanup (a function only in 1.0) releases what the
    // library keeps for a context held by the caller.
    static openssl::EVP_CIPHER_CTX_set_padding_fn g_OpenSSL_fptr_EVP_CIPHER_CTX_set_padding;
    static openssl::EVP_CipherFinal_fn g_OpenSSL_fptr_EVP_EncryptFinal_ex;
    static openssl::EVP_CipherFinal_fn g_OpenSSL_fptr_EVP_DecryptFinal_ex;
    static openssl::EVP_CIPHER_CTX_free_fn g_OpenSSL_fptr_EVP_CIPHER_CTX_free;
    static openssl::EVP_CIPHER_CTX_cleanup_fn g_OpenSSL_fptr_EVP_CIPHER_CTX_cleanup;
    // RSA_free, EVP_PKEY_free and EVP_MD_CTX_free (EVP_MD_CTX_destroy in 1.0)
    // release what the signature check creates; while one is null its
    // object is left to the process's end.
    static openssl::RSA_free_fn g_OpenSSL_fptr_RSA_free;
    static openssl::EVP_PKEY_free_fn g_OpenSSL_fptr_EVP_PKEY_free;
    static openssl::EVP_MD_CTX_free_fn g_OpenSSL_fptr_EVP_MD_CTX_free;

    // Sets every pointer (not the handle) back to null.
    static void clearFunctions();

    // The candidate library file names in the given folders: files (links to
    // files count) named "libcrypto.so" or "libcrypto.so.*", hidden ones left
    // out, bare names without their folder, duplicates dropped, sorted by
    // character code.
    static QStringList candidatesIn(const QStringList& folders);

    // Loads the library of that bare file name (the loader's search path
    // decides which file) and binds every pointer. True when the library was
    // accepted; it then stays loaded in g_openSSLHandle. On false nothing of
    // it stays loaded or bound.
    static bool bindLibrary(const QString& name);
};
