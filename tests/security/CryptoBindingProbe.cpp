// Runs the start-up binding of the cryptographic library once, the way the
// program does, and prints its result and which pointers it bound:
//   result=<0|1>
//   <pointer name>=set|null     (one line per pointer, in binding order,
//                                then the optional extras)
// With --call it also calls a few bound functions (only sound against the
// real library) and prints call=ok when they answered.
#include "CGlobal.h"
#include "COpenSSLFunctions.h"

#include <QCoreApplication>
#include <QTextStream>

#include <utility>
#include <vector>

// Sets up the program's settings, runs the binding once, then copies the static pointers of
// COpenSSL into a table of names and prints that table as text that another process can parse. The
// order matters: the table holds values, not references, so it must be built after the binding has
// run. A failed binding is reported in the result line and not through the exit code, which is 0
// whenever the end of main is reached. Calls through the bound pointers happen only on request and
// after a successful binding.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    CGlobal::setAppSettings("probe");
    const int result = CGlobal::setupCryptoLibraryFunctions();

    using P = COpenSSL;
    // Each name is the key by which CryptoBindingTest looks a pointer up, so renaming one here
    // means changing the test too. The casts turn function pointers of different types into one
    // type that can be stored and compared with null; they are never called through this table.
    const std::vector<std::pair<const char*, const void*>> pointers{
        {"AES_set_decrypt_key", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_AES_set_decrypt_key)},
        {"AES_set_encrypt_key", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_AES_set_encrypt_key)},
        {"AES_cbc_encrypt", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_AES_cbc_encrypt)},
        {"RSA_new", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_RSA_new)},
        {"PEM_read_RSA_PUBKEY", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_PEM_read_RSA_PUBKEY)},
        {"PEM_read_RSAPublicKey", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_PEM_read_RSAPublicKey)},
        {"EVP_PKEY_new", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_EVP_PKEY_new)},
        {"EVP_PKEY_assign", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_EVP_PKEY_assign)},
        {"EVP_MD_CTX_create", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_EVP_MD_CTX_create)},
        {"EVP_sha512", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_EVP_sha512)},
        {"EVP_DigestUpdate", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_EVP_DigestUpdate)},
        {"EVP_DigestVerifyInit", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_EVP_DigestVerifyInit)},
        {"EVP_DigestVerifyFinal", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_EVP_DigestVerifyFinal)},
        {"EVP_DigestInit", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_EVP_DigestInit)},
        {"EVP_VerifyFinal", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_EVP_VerifyFinal)},
        {"EVP_CIPHER_CTX_init", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_EVP_CIPHER_CTX_init)},
        {"EVP_CIPHER_CTX_new", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_EVP_CIPHER_CTX_new)},
        {"EVP_EncryptInit_ex", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_EVP_EncryptInit_ex)},
        {"EVP_DecryptInit_ex", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_EVP_DecryptInit_ex)},
        {"EVP_aes_256_cbc", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_EVP_aes_256_cbc)},
        {"EVP_aes_128_cbc", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_EVP_aes_128_cbc)},
        {"EVP_EncryptUpdate", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_EVP_EncryptUpdate)},
        {"EVP_DecryptUpdate", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_EVP_DecryptUpdate)},
        {"EVP_CIPHER_CTX_set_padding", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_EVP_CIPHER_CTX_set_padding)},
        {"EVP_EncryptFinal_ex", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_EVP_EncryptFinal_ex)},
        {"EVP_DecryptFinal_ex", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_EVP_DecryptFinal_ex)},
        {"EVP_CIPHER_CTX_free", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_EVP_CIPHER_CTX_free)},
        {"EVP_CIPHER_CTX_cleanup", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_EVP_CIPHER_CTX_cleanup)},
        {"RSA_free", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_RSA_free)},
        {"EVP_PKEY_free", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_EVP_PKEY_free)},
        {"EVP_MD_CTX_free", reinterpret_cast<const void*>(P::g_OpenSSL_fptr_EVP_MD_CTX_free)},
    };
    QTextStream out(stdout);
    out << "result=" << result << "\n";
    for (const auto& pointer : pointers)
        out << pointer.first << "=" << (pointer.second ? "set" : "null") << "\n";

    // The result is tested first because the calls below go straight through the pointers without
    // a null check. If the binding failed or --call is absent, no call line is printed at all,
    // which a reader must tell apart from call=failed.
    if (result == 0 && app.arguments().contains("--call")) {
        // These three take no arguments and return a description of a digest or cipher, so they
        // need no key or context. The chain stops at the first null answer.
        const bool answered = P::g_OpenSSL_fptr_EVP_sha512() && P::g_OpenSSL_fptr_EVP_aes_256_cbc()
                              && P::g_OpenSSL_fptr_EVP_aes_128_cbc();
        out << "call=" << (answered ? "ok" : "failed") << "\n";
    }
    // The stream buffers its text, so it is written out before the cleanup runs and the report
    // does not depend on how that goes.
    out.flush();
    CGlobal::cleanUp();
    return 0;
}
