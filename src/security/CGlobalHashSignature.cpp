// The signature check of signed hash files: an RSA signature (SHA-512,
// PKCS #1 v1.5 padding) in a ".compsig" file over its signed block and the
// digest list beside it. The library is reached only through the pointers
// that the start-up binding set; a pointer it left null makes the check take
// the older interface where there is one, or fail naming the function.
#include "CGlobal.h"
#include "COpenSSLFunctions.h"
#include "HashSignatureFile.h"
#include "SecurityLog.h"

#include <QFile>

#include <cstdio>

namespace {

using P = COpenSSL;

// The library's number of the RSA key type (EVP_PKEY_RSA).
const int kRsaKeyType = 6;
// The digest covers at most this many bytes of the file to be verified.
const qint64 kDigestBudget = 33554432;
// Pieces in which the file to be verified is streamed through the digest.
const qint64 kStreamPiece = 16384;


// One check, step by step. Each step logs its failure and answers false;
// whatever the check took from the library is released when it ends, on
// every path (with the release functions the binding found).
class SignatureCheck
{
public:
    SignatureCheck() = default;
    SignatureCheck(const SignatureCheck&) = delete;
    SignatureCheck& operator=(const SignatureCheck&) = delete;
    ~SignatureCheck();

    bool readKey(const QString& keyPath, bool subjectPublicKeyInfo);
    bool beginDigest();
    // Digests the signed block; `signature` gets the decoded signature.
    bool digestSignatureFile(const QString& path, QByteArray& signature);
    bool digestFile(const QString& path);
    bool finish(const QByteArray& signature);

private:
    bool digest(const void* data, size_t size);

    openssl::RSA* m_rsa = nullptr;             // owned until the EVP key takes it over
    openssl::EVP_PKEY* m_key = nullptr;        // owned; holds the RSA key once assigned
    openssl::EVP_MD_CTX* m_context = nullptr;  // owned
};

SignatureCheck::~SignatureCheck()
{
    if (m_context && P::g_OpenSSL_fptr_EVP_MD_CTX_free)
        P::g_OpenSSL_fptr_EVP_MD_CTX_free(m_context);
    if (m_key && P::g_OpenSSL_fptr_EVP_PKEY_free)
        P::g_OpenSSL_fptr_EVP_PKEY_free(m_key);
    if (m_rsa && P::g_OpenSSL_fptr_RSA_free)
        P::g_OpenSSL_fptr_RSA_free(m_rsa);
}

bool SignatureCheck::readKey(const QString& keyPath, bool subjectPublicKeyInfo)
{
    if (!P::g_OpenSSL_fptr_RSA_new)
        return KAVO_FAIL(QStringLiteral("OpenSSL RSA_new function pointer is  NULL"));
    m_rsa = P::g_OpenSSL_fptr_RSA_new();
    if (!m_rsa)
        return KAVO_FAIL(QStringLiteral("Unable to initialize RSA structure"));
    FILE* file = std::fopen(QFile::encodeName(keyPath).constData(), "rbe");
    if (!file)
        return KAVO_FAIL(QStringLiteral("Unable to find VANTOR.rsa public key file"));
    const openssl::PEM_read_RSA_fn reader = subjectPublicKeyInfo ? P::g_OpenSSL_fptr_PEM_read_RSA_PUBKEY
                                                                 : P::g_OpenSSL_fptr_PEM_read_RSAPublicKey;
    if (!reader) {
        std::fclose(file);
        return KAVO_FAIL(subjectPublicKeyInfo ? QStringLiteral("OpenSSL PEM_read_RSA_PUBKEY function pointer is  NULL")
                                         : QStringLiteral("OpenSSL PEM_read_RSAPublicKey function pointer is  NULL"));
    }
    // The reader fills the RSA object in place, or replaces or frees it
    // through the pointer it is given, so m_rsa always names what is owned.
    const bool read = reader(file, &m_rsa, nullptr, nullptr) != nullptr;
    std::fclose(file);
    if (!read)
        return KAVO_FAIL(QStringLiteral("Unable to read the public key from %1").arg(keyPath));
    if (!P::g_OpenSSL_fptr_EVP_PKEY_new)
        return KAVO_FAIL(QStringLiteral("OpenSSL EVP_PKEY_new function pointer is NULL"));
    m_key = P::g_OpenSSL_fptr_EVP_PKEY_new();
    if (!m_key)
        return KAVO_FAIL(QStringLiteral("Unable to initialize EVP_PKEY structure"));
    if (!P::g_OpenSSL_fptr_EVP_PKEY_assign)
        return KAVO_FAIL(QStringLiteral("OpenSSL EVP_PKEY_assign function pointer is NULL"));
    // An assignment that fails leaves the key empty (the init below then
    // fails) and the RSA object still ours.
    if (P::g_OpenSSL_fptr_EVP_PKEY_assign(m_key, kRsaKeyType, m_rsa) == 1)
        m_rsa = nullptr;
    return true;
}

bool SignatureCheck::beginDigest()
{
    if (!P::g_OpenSSL_fptr_EVP_MD_CTX_create)
        return KAVO_FAIL(QStringLiteral("OpenSSL EVP_MD_CTX_create function pointer is NULL"));
    m_context = P::g_OpenSSL_fptr_EVP_MD_CTX_create();
    if (!m_context)
        return KAVO_FAIL(QStringLiteral("Unable to initialize EVP context"));
    const bool digestVerify = P::g_OpenSSL_fptr_EVP_DigestVerifyInit != nullptr;
    if (!digestVerify && !P::g_OpenSSL_fptr_EVP_DigestInit)
        return KAVO_FAIL(QStringLiteral("OpenSSL EVP_DigestVerifyInit function pointer is NULL"));
    if (!P::g_OpenSSL_fptr_EVP_sha512)
        return KAVO_FAIL(QStringLiteral("OpenSSL EVP_sha512 function pointer is NULL"));
    const openssl::EVP_MD* sha512 = P::g_OpenSSL_fptr_EVP_sha512();
    const int result = digestVerify
                           ? P::g_OpenSSL_fptr_EVP_DigestVerifyInit(m_context, nullptr, sha512, nullptr, m_key)
                           : P::g_OpenSSL_fptr_EVP_DigestInit(m_context, sha512, nullptr);
    if (result != 1)
        return KAVO_FAIL(QStringLiteral("Verify init mdctx failed"));
    return true;
}

bool SignatureCheck::digest(const void* data, size_t size)
{
    return P::g_OpenSSL_fptr_EVP_DigestUpdate(m_context, data, size) == 1;
}

bool SignatureCheck::digestSignatureFile(const QString& path, QByteArray& signature)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return KAVO_FAIL(QStringLiteral("Error opening the hash signature file at %1").arg(path));
    // The file is held in memory; one larger than any real one is refused
    // before it is.
    const QByteArray content = file.read(HashSignatureFile::kMaximumSize + 1);
    if (content.size() > HashSignatureFile::kMaximumSize)
        return KAVO_FAIL(QStringLiteral("The hash signature file at %1 is larger than %2 bytes")
                        .arg(path)
                        .arg(HashSignatureFile::kMaximumSize));
    QByteArray header, signedBlock;
    HashSignatureFile::split(content, header, signedBlock);
    if (!P::g_OpenSSL_fptr_EVP_DigestUpdate)
        return KAVO_FAIL(QStringLiteral("OpenSSL EVP_DigestUpdate function pointer is NULL"));
    if (!digest(signedBlock.constData(), static_cast<size_t>(signedBlock.size())))
        return KAVO_FAIL(QStringLiteral("Failed to hash the data"));
    signature = HashSignatureFile::signature(header);
    return true;
}

bool SignatureCheck::digestFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return KAVO_FAIL(QStringLiteral("Error in opening %1").arg(path));
    char piece[kStreamPiece];
    for (qint64 left = kDigestBudget; left > 0;) {
        const qint64 count = file.read(piece, qMin(kStreamPiece, left));
        if (count <= 0)
            break;
        if (!digest(piece, static_cast<size_t>(count)))
            return KAVO_FAIL(QStringLiteral("Failed to hash the data"));
        left -= count;
    }
    return true;
}

bool SignatureCheck::finish(const QByteArray& signature)
{
    const auto bytes = reinterpret_cast<const unsigned char*>(signature.constData());
    if (P::g_OpenSSL_fptr_EVP_DigestVerifyFinal) {
        if (P::g_OpenSSL_fptr_EVP_DigestVerifyFinal(m_context, bytes, static_cast<size_t>(signature.size())) == 1)
            return true;
        return KAVO_FAIL(QStringLiteral("EVP_DigestVerifyFinal failure"));
    }
    if (P::g_OpenSSL_fptr_EVP_VerifyFinal) {
        if (P::g_OpenSSL_fptr_EVP_VerifyFinal(m_context, bytes, static_cast<unsigned int>(signature.size()), m_key)
            == 1)
            return true;
        return KAVO_FAIL(QStringLiteral("EVP_VerifyFinal failure"));
    }
    return KAVO_FAIL(QStringLiteral("OpenSSL EVP_DigestVerifyFinal function pointer is NULL"));
}

} // namespace

bool CGlobal::verifyHashSignature(const QString& fileToBeVerified, const QString& compSigPath,
                                  const QString& publicKeyPath, bool subjectPublicKeyInfo)
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("Inside verifyHasSignature: filetobeverified=[%1], compSigpath=[%2]")
                                .arg(fileToBeVerified, compSigPath));
    SignatureCheck check;
    QByteArray signature;
    return check.readKey(publicKeyPath, subjectPublicKeyInfo) && check.beginDigest()
           && check.digestSignatureFile(compSigPath, signature) && check.digestFile(fileToBeVerified)
           && check.finish(signature);
}
