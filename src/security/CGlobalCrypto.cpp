// Start-up binding of the system's cryptographic library (OpenSSL libcrypto),
// which kavo loads at run time and never links. Libraries of the 1.0 and 1.1
// interface generations are accepted: where the two differ the 1.0 name is
// looked up first and the 1.1 name fills the same pointer.
#include "COpenSSLFunctions.h"

#include "CGlobal.h"
#include "CLogger.h"

#include <QDir>

#include <dlfcn.h>

namespace {

// The loader's last error text, empty when it gives none.
QString loaderError()
{
    // dlerror hands out its text once and clears it, so the pointer is kept for both the test and
    // the conversion.
    const char* text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QString();
}

// Symbol look-up in one candidate; remembers the loader's error text of the
// last miss for the messages.
class SymbolTable
{
public:
    explicit SymbolTable(void* handle) : m_handle(handle) {}

    // Looks the symbol up into slot; true when found.
    template <typename Fn>
    bool find(const char* symbol, Fn& slot)
    {
        // Drops an error left by an earlier loader call, so that the text read after dlsym belongs
        // to this symbol.
        dlerror();
        void* address = dlsym(m_handle, symbol);
        // Stored on a hit as well, where it is empty. error() and noteFallBack therefore speak of
        // the latest look-up only.
        m_error = loaderError();
        if (!address)
            return false;
        // The slot is written only on a hit; a miss leaves its old value, which is why bindLibrary
        // clears all slots first. The cast takes the function type from the slot and nothing
        // checks it against the library, so the declared type must match the real function.
        slot = reinterpret_cast<Fn>(address);
        return true;
    }

    // A required symbol: a miss logs the ERROR (format with %1 for the
    // loader's error text) and ends the attempt.
    template <typename Fn>
    bool require(const char* symbol, Fn& slot, const char* format = nullptr)
    {
        if (find(symbol, slot))
            return true;
        // A caller's own format has room for the error text alone and must name the symbol itself;
        // the default text takes both.
        const QString message = format ? QString::fromLatin1(format).arg(m_error)
                                       : QString("Unable to find symbol %1, error is [%2]")
                                             .arg(QString::fromLatin1(symbol), m_error);
        KAVO_LOG(CLogger::ERROR, message);
        return false;
    }

    // First name, else its replacement into the same slot; each miss of the
    // first is logged as INFO before the replacement is looked up.
    template <typename Fn>
    bool findOrFallBack(const char* symbol, const char* replacement, Fn& slot)
    {
        if (find(symbol, slot))
            return true;
        noteFallBack(symbol, replacement);
        // A miss here replaces the first name's error text, which by now has gone to the log.
        return find(replacement, slot);
    }

    // Logs (INFO) the miss of symbol that was just looked up and the name
    // looked for in its place.
    void noteFallBack(const char* symbol, const char* replacement) const
    {
        KAVO_LOG(CLogger::INFO,
                 QString("Unable to find symbol %1, [%2]").arg(QString::fromLatin1(symbol), m_error));
        KAVO_LOG(CLogger::INFO, QString("Look for %1").arg(QString::fromLatin1(replacement)));
    }

    const QString& error() const { return m_error; }

private:
    void* m_handle;   // the candidate being tried
    QString m_error;  // loader's error text of the last look-up
};

using P = COpenSSL;

// Binds the key, digest and signature-check functions. The look-ups run in order and stop at the
// first required miss, so slots filled before it stay set until bindLibrary clears them.
bool bindSignatureFunctions(SymbolTable& symbols)
{
    if (!symbols.require("AES_set_decrypt_key", P::g_OpenSSL_fptr_AES_set_decrypt_key,
                         "Unable to find symbol AES_set_decrypt_key, error is : [%1]")
        || !symbols.require("AES_set_encrypt_key", P::g_OpenSSL_fptr_AES_set_encrypt_key)
        || !symbols.require("AES_cbc_encrypt", P::g_OpenSSL_fptr_AES_cbc_encrypt)
        || !symbols.require("RSA_new", P::g_OpenSSL_fptr_RSA_new)
        || !symbols.require("PEM_read_RSA_PUBKEY", P::g_OpenSSL_fptr_PEM_read_RSA_PUBKEY)
        || !symbols.require("PEM_read_RSAPublicKey", P::g_OpenSSL_fptr_PEM_read_RSAPublicKey)
        || !symbols.require("EVP_PKEY_new", P::g_OpenSSL_fptr_EVP_PKEY_new)
        || !symbols.require("EVP_PKEY_assign", P::g_OpenSSL_fptr_EVP_PKEY_assign))
        return false;
    if (!symbols.findOrFallBack("EVP_MD_CTX_create", "EVP_MD_CTX_new", P::g_OpenSSL_fptr_EVP_MD_CTX_create)) {
        // findOrFallBack logs no ERROR of its own, so it is done here. The error text is the one
        // from the look-up of EVP_MD_CTX_new.
        KAVO_LOG(CLogger::ERROR,
                 QString("Unable to find symbol EVP_MD_CTX_create, error is [%1]").arg(symbols.error()));
        return false;
    }
    if (!symbols.require("EVP_sha512", P::g_OpenSSL_fptr_EVP_sha512)
        || !symbols.require("EVP_DigestUpdate", P::g_OpenSSL_fptr_EVP_DigestUpdate))
        return false;
    // The verification pair: the one-shot digest-verify functions where the
    // library has them, else the older digest and verify functions.
    if (symbols.find("EVP_DigestVerifyInit", P::g_OpenSSL_fptr_EVP_DigestVerifyInit))
        return symbols.require("EVP_DigestVerifyFinal", P::g_OpenSSL_fptr_EVP_DigestVerifyFinal);
    // Has to come straight after the failed find, since it logs the error text that find left
    // behind.
    symbols.noteFallBack("EVP_DigestVerifyInit", "EVP_DigestInit_ex");
    // Only one of the two pairs is filled after a successful bind; the slots of the other stay
    // null. Note that the slot without "_ex" in its name receives EVP_DigestInit_ex.
    return symbols.require("EVP_DigestInit_ex", P::g_OpenSSL_fptr_EVP_DigestInit)
        && symbols.require("EVP_VerifyFinal", P::g_OpenSSL_fptr_EVP_VerifyFinal);
}

// Binds the functions behind the AES-CBC calls. The context look-up is written out instead of
// using findOrFallBack because the second name brings a further look-up with it.
bool bindCipherFunctions(SymbolTable& symbols)
{
    if (!symbols.find("EVP_CIPHER_CTX_init", P::g_OpenSSL_fptr_EVP_CIPHER_CTX_init)) {
        symbols.noteFallBack("EVP_CIPHER_CTX_init", "EVP_CIPHER_CTX_reset");
        if (!symbols.find("EVP_CIPHER_CTX_reset", P::g_OpenSSL_fptr_EVP_CIPHER_CTX_init)) {
            KAVO_LOG(CLogger::ERROR,
                     QString("Unable to find symbol EVP_CIPHER_CTX_init, error is [%1]").arg(symbols.error()));
            return false;
        }
        // Looked up only when EVP_CIPHER_CTX_reset was taken. With EVP_CIPHER_CTX_init found the
        // slot stays null, even if the library has the function, and CipherContext then uses its
        // own zeroed buffer. A miss is logged and does not reject the library.
        if (!symbols.find("EVP_CIPHER_CTX_new", P::g_OpenSSL_fptr_EVP_CIPHER_CTX_new))
            KAVO_LOG(CLogger::INFO, "Unable to find g_OpenSSL_fptr_EVP_CIPHER_CTX_new");
    }
    // Each of these is required: CGlobalAes.cpp picks its cipher and direction from these slots
    // and fails the call when one it needs is null.
    return symbols.require("EVP_EncryptInit_ex", P::g_OpenSSL_fptr_EVP_EncryptInit_ex)
        && symbols.require("EVP_DecryptInit_ex", P::g_OpenSSL_fptr_EVP_DecryptInit_ex)
        && symbols.require("EVP_aes_256_cbc", P::g_OpenSSL_fptr_EVP_aes_256_cbc)
        && symbols.require("EVP_aes_128_cbc", P::g_OpenSSL_fptr_EVP_aes_128_cbc)
        && symbols.require("EVP_EncryptUpdate", P::g_OpenSSL_fptr_EVP_EncryptUpdate)
        && symbols.require("EVP_DecryptUpdate", P::g_OpenSSL_fptr_EVP_DecryptUpdate);
}

// The optional extras: looked up silently, since a miss changes nothing of
// whether the library is accepted.
void bindOptionalExtras(SymbolTable& symbols)
{
    // If this stays null, paddingOff reports success without calling the library.
    symbols.find("EVP_CIPHER_CTX_set_padding", P::g_OpenSSL_fptr_EVP_CIPHER_CTX_set_padding);
    // If a final function is missing, runCipher leaves the final call out and counts only what the
    // update call wrote.
    symbols.find("EVP_EncryptFinal_ex", P::g_OpenSSL_fptr_EVP_EncryptFinal_ex);
    symbols.find("EVP_DecryptFinal_ex", P::g_OpenSSL_fptr_EVP_DecryptFinal_ex);
    // Releases a context that came from EVP_CIPHER_CTX_new. The next one serves a context in
    // CipherContext's own buffer; without it the init or reset function clears the context.
    symbols.find("EVP_CIPHER_CTX_free", P::g_OpenSSL_fptr_EVP_CIPHER_CTX_free);
    symbols.find("EVP_CIPHER_CTX_cleanup", P::g_OpenSSL_fptr_EVP_CIPHER_CTX_cleanup);
    symbols.find("RSA_free", P::g_OpenSSL_fptr_RSA_free);
    symbols.find("EVP_PKEY_free", P::g_OpenSSL_fptr_EVP_PKEY_free);
    // Here the 1.1 name goes first and the 1.0 name is the substitute; both take the context to
    // release.
    if (!symbols.find("EVP_MD_CTX_free", P::g_OpenSSL_fptr_EVP_MD_CTX_free))
        symbols.find("EVP_MD_CTX_destroy", P::g_OpenSSL_fptr_EVP_MD_CTX_free);
}

} // namespace

// Also the mark that binding is complete: null until bindLibrary has accepted a library. That
// library is not closed afterwards, because the slots below point into it.
void* COpenSSL::g_openSSLHandle = nullptr;
openssl::AES_set_key_fn COpenSSL::g_OpenSSL_fptr_AES_set_decrypt_key = nullptr;
openssl::AES_set_key_fn COpenSSL::g_OpenSSL_fptr_AES_set_encrypt_key = nullptr;
openssl::AES_cbc_encrypt_fn COpenSSL::g_OpenSSL_fptr_AES_cbc_encrypt = nullptr;
openssl::RSA_new_fn COpenSSL::g_OpenSSL_fptr_RSA_new = nullptr;
openssl::PEM_read_RSA_fn COpenSSL::g_OpenSSL_fptr_PEM_read_RSA_PUBKEY = nullptr;
openssl::PEM_read_RSA_fn COpenSSL::g_OpenSSL_fptr_PEM_read_RSAPublicKey = nullptr;
openssl::EVP_PKEY_new_fn COpenSSL::g_OpenSSL_fptr_EVP_PKEY_new = nullptr;
openssl::EVP_PKEY_assign_fn COpenSSL::g_OpenSSL_fptr_EVP_PKEY_assign = nullptr;
openssl::EVP_MD_CTX_create_fn COpenSSL::g_OpenSSL_fptr_EVP_MD_CTX_create = nullptr;
openssl::EVP_md_fn COpenSSL::g_OpenSSL_fptr_EVP_sha512 = nullptr;
openssl::EVP_DigestUpdate_fn COpenSSL::g_OpenSSL_fptr_EVP_DigestUpdate = nullptr;
openssl::EVP_DigestVerifyInit_fn COpenSSL::g_OpenSSL_fptr_EVP_DigestVerifyInit = nullptr;
openssl::EVP_DigestVerifyFinal_fn COpenSSL::g_OpenSSL_fptr_EVP_DigestVerifyFinal = nullptr;
openssl::EVP_DigestInit_fn COpenSSL::g_OpenSSL_fptr_EVP_DigestInit = nullptr;
openssl::EVP_VerifyFinal_fn COpenSSL::g_OpenSSL_fptr_EVP_VerifyFinal = nullptr;
// Holds either EVP_CIPHER_CTX_init or EVP_CIPHER_CTX_reset. CipherContext reads null here as "no
// library bound" and makes no context.
openssl::EVP_CIPHER_CTX_init_fn COpenSSL::g_OpenSSL_fptr_EVP_CIPHER_CTX_init = nullptr;
openssl::EVP_CIPHER_CTX_new_fn COpenSSL::g_OpenSSL_fptr_EVP_CIPHER_CTX_new = nullptr;
openssl::EVP_CipherInit_fn COpenSSL::g_OpenSSL_fptr_EVP_EncryptInit_ex = nullptr;
openssl::EVP_CipherInit_fn COpenSSL::g_OpenSSL_fptr_EVP_DecryptInit_ex = nullptr;
openssl::EVP_cipher_fn COpenSSL::g_OpenSSL_fptr_EVP_aes_256_cbc = nullptr;
openssl::EVP_cipher_fn COpenSSL::g_OpenSSL_fptr_EVP_aes_128_cbc = nullptr;
openssl::EVP_CipherUpdate_fn COpenSSL::g_OpenSSL_fptr_EVP_EncryptUpdate = nullptr;
openssl::EVP_CipherUpdate_fn COpenSSL::g_OpenSSL_fptr_EVP_DecryptUpdate = nullptr;
openssl::EVP_CIPHER_CTX_set_padding_fn COpenSSL::g_OpenSSL_fptr_EVP_CIPHER_CTX_set_padding = nullptr;
openssl::EVP_CipherFinal_fn COpenSSL::g_OpenSSL_fptr_EVP_EncryptFinal_ex = nullptr;
openssl::EVP_CipherFinal_fn COpenSSL::g_OpenSSL_fptr_EVP_DecryptFinal_ex = nullptr;
openssl::EVP_CIPHER_CTX_free_fn COpenSSL::g_OpenSSL_fptr_EVP_CIPHER_CTX_free = nullptr;
openssl::EVP_CIPHER_CTX_cleanup_fn COpenSSL::g_OpenSSL_fptr_EVP_CIPHER_CTX_cleanup = nullptr;
openssl::RSA_free_fn COpenSSL::g_OpenSSL_fptr_RSA_free = nullptr;
openssl::EVP_PKEY_free_fn COpenSSL::g_OpenSSL_fptr_EVP_PKEY_free = nullptr;
openssl::EVP_MD_CTX_free_fn COpenSSL::g_OpenSSL_fptr_EVP_MD_CTX_free = nullptr;

// Sets every function slot to null and leaves g_openSSLHandle alone. A new slot needs its line
// here too, otherwise an address from a rejected library would outlive the dlclose and be called
// later.
void COpenSSL::clearFunctions()
{
    g_OpenSSL_fptr_AES_set_decrypt_key = nullptr;
    g_OpenSSL_fptr_AES_set_encrypt_key = nullptr;
    g_OpenSSL_fptr_AES_cbc_encrypt = nullptr;
    g_OpenSSL_fptr_RSA_new = nullptr;
    g_OpenSSL_fptr_PEM_read_RSA_PUBKEY = nullptr;
    g_OpenSSL_fptr_PEM_read_RSAPublicKey = nullptr;
    g_OpenSSL_fptr_EVP_PKEY_new = nullptr;
    g_OpenSSL_fptr_EVP_PKEY_assign = nullptr;
    g_OpenSSL_fptr_EVP_MD_CTX_create = nullptr;
    g_OpenSSL_fptr_EVP_sha512 = nullptr;
    g_OpenSSL_fptr_EVP_DigestUpdate = nullptr;
    g_OpenSSL_fptr_EVP_DigestVerifyInit = nullptr;
    g_OpenSSL_fptr_EVP_DigestVerifyFinal = nullptr;
    g_OpenSSL_fptr_EVP_DigestInit = nullptr;
    g_OpenSSL_fptr_EVP_VerifyFinal = nullptr;
    g_OpenSSL_fptr_EVP_CIPHER_CTX_init = nullptr;
    g_OpenSSL_fptr_EVP_CIPHER_CTX_new = nullptr;
    g_OpenSSL_fptr_EVP_EncryptInit_ex = nullptr;
    g_OpenSSL_fptr_EVP_DecryptInit_ex = nullptr;
    g_OpenSSL_fptr_EVP_aes_256_cbc = nullptr;
    g_OpenSSL_fptr_EVP_aes_128_cbc = nullptr;
    g_OpenSSL_fptr_EVP_EncryptUpdate = nullptr;
    g_OpenSSL_fptr_EVP_DecryptUpdate = nullptr;
    g_OpenSSL_fptr_EVP_CIPHER_CTX_set_padding = nullptr;
    g_OpenSSL_fptr_EVP_EncryptFinal_ex = nullptr;
    g_OpenSSL_fptr_EVP_DecryptFinal_ex = nullptr;
    g_OpenSSL_fptr_EVP_CIPHER_CTX_free = nullptr;
    g_OpenSSL_fptr_EVP_CIPHER_CTX_cleanup = nullptr;
    g_OpenSSL_fptr_RSA_free = nullptr;
    g_OpenSSL_fptr_EVP_PKEY_free = nullptr;
    g_OpenSSL_fptr_EVP_MD_CTX_free = nullptr;
}

QStringList COpenSSL::candidatesIn(const QStringList& folders)
{
    // The first pattern demands a dot and a suffix after "so", so the bare name needs a pattern of
    // its own.
    const QStringList patterns{"libcrypto.so.*", "libcrypto.so"};
    QStringList names;
    for (const QString& folder : folders)
        names += QDir(folder).entryList(patterns, QDir::Files, QDir::Name);
    // The entries are file names without their folder, so a library present in both folders shows
    // up twice and would be tried twice.
    names.removeDuplicates();
    // Each folder was sorted by itself, so the merged list needs a sort of its own. It compares
    // characters, not version numbers: "libcrypto.so" comes before "libcrypto.so.1.0.2", that
    // before "libcrypto.so.1.1", and "libcrypto.so.10" before "libcrypto.so.3".
    // setupCryptoLibraryFunctions walks this order backwards.
    names.sort(Qt::CaseSensitive);
    return names;
}

// Tries one candidate and leaves either a complete set of slots with the handle stored, or empty
// slots with the library closed again.
bool COpenSSL::bindLibrary(const QString& name)
{
    // The name has no slash, so the loader finds the file by its own search path, not by the
    // folder candidatesIn listed it from. Lazy binding puts off resolving the library's own
    // function references until they are first called.
    void* handle = dlopen(name.toLocal8Bit().constData(), RTLD_LAZY);
    if (!handle) {
        KAVO_LOG(CLogger::ERROR,
                 QString("Failed opening library %1, error is [%2]").arg(name, loaderError()));
        return false;
    }
    // Slots must start at null, since a silent miss among the optional functions would otherwise
    // keep an address from elsewhere.
    clearFunctions();
    SymbolTable symbols(handle);
    if (bindSignatureFunctions(symbols) && bindCipherFunctions(symbols)) {
        bindOptionalExtras(symbols);
        KAVO_LOG(CLogger::INFO, QString("OpenSSL library %1 on the system is going to be used").arg(name));
        // Set last, so a stored handle means that all required slots are filled.
        g_openSSLHandle = handle;
        return true;
    }
    // Emptied before the library is closed, because closing may unmap the code the slots point to.
    clearFunctions();
    // A failed close is only logged; the candidate counts as rejected either way.
    if (dlclose(handle) != 0)
        KAVO_LOG(CLogger::ERROR,
                 QString("dlclose call failed for library %1, error is : [%2]").arg(name, loaderError()));
    return false;
}

// Fills names only when at least one library file was found; on failure the caller's list keeps
// its content.
int CGlobal::getOpenSSLLibraries(QStringList& names)
{
    // Written with the doubled slashes the host's tools have always used.
    const QStringList found = COpenSSL::candidatesIn({"//lib64", "//usr//lib64"});
    if (found.isEmpty())
        return RC_FAILURE;
    names = found;
    return RC_OK;
}

// Must succeed before the AES functions are used. It takes no lock, so the first call has to
// finish before other threads use the slots.
int CGlobal::setupCryptoLibraryFunctions()
{
    if (COpenSSL::g_openSSLHandle)
        return RC_OK;  // bound once for the whole run
    QStringList candidates;
    if (getOpenSSLLibraries(candidates) != RC_OK) {
        KAVO_LOG(CLogger::ERROR, "Failed to locate libcrypto.so or libcrypto.so.* files on the system");
        return RC_FAILURE;
    }
    // Newest name first: libcrypto.so.1.1 before libcrypto.so.1.0.2, the bare
    // libcrypto.so last.
    for (int i = candidates.size() - 1; i >= 0; --i) {
        // The first accepted candidate ends the search. If libcrypto.so.1.1 lacks a required
        // symbol, its slots are emptied and libcrypto.so.1.0.2 starts afresh.
        if (COpenSSL::bindLibrary(candidates.at(i)))
            return RC_OK;
    }
    // Every slot is null at this point, so encryption and decryption calls fail. The handle is
    // null as well, so a later call searches again from the start.
    return RC_FAILURE;
}
