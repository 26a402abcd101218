// The signature check of signed hash files against the system's
// libcrypto.so.3, bound as the program binds it, with signature files made
// by openssl from the development keys' private halves.
#include "COpenSSLFunctions.h"
#include "HashSignatureFile.h"
#include "HostTest.h"
#include "SignedFiles.h"

#include <dlfcn.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <functional>

using kavotest::HostTest;

namespace {

// Every pointer the check reads, for saving and restoring around a test.
#define KAVO_CHECK_POINTERS(X)                                                                           \
    X(RSA_new) X(PEM_read_RSA_PUBKEY) X(PEM_read_RSAPublicKey) X(EVP_PKEY_new) X(EVP_PKEY_assign)        \
    X(EVP_MD_CTX_create) X(EVP_sha512) X(EVP_DigestUpdate) X(EVP_DigestVerifyInit) X(EVP_DigestVerifyFinal) \
    X(EVP_DigestInit) X(EVP_VerifyFinal) X(RSA_free) X(EVP_PKEY_free) X(EVP_MD_CTX_free)

// Constructing an object takes the snapshot: each field starts with the value its pointer has at
// that moment. The object must therefore be made after the library is bound, or restore() would
// put back whatever stood there before.
struct SavedPointers
{
#define KAVO_FIELD(name) decltype(COpenSSL::g_OpenSSL_fptr_##name) name = COpenSSL::g_OpenSSL_fptr_##name;
    KAVO_CHECK_POINTERS(KAVO_FIELD)
#undef KAVO_FIELD
    void restore() const
    {
#define KAVO_RESTORE(name) COpenSSL::g_OpenSSL_fptr_##name = name;
        KAVO_CHECK_POINTERS(KAVO_RESTORE)
#undef KAVO_RESTORE
    }
};

// Binds the older verification pair from the same library in place of the
// newer one, as a library without EVP_DigestVerifyInit is bound.
void bindOlderPair()
{
    using P = COpenSSL;
    // A null EVP_DigestVerifyInit sends the check to the older pair, so both newer pointers are
    // cleared and both older ones set. The library handle has to be open already.
    P::g_OpenSSL_fptr_EVP_DigestVerifyInit = nullptr;
    P::g_OpenSSL_fptr_EVP_DigestVerifyFinal = nullptr;
    // The slot called EVP_DigestInit holds the address of EVP_DigestInit_ex; the two names differ,
    // so a lookup by the slot's name would bind another function.
    P::g_OpenSSL_fptr_EVP_DigestInit =
        reinterpret_cast<openssl::EVP_DigestInit_fn>(dlsym(P::g_openSSLHandle, "EVP_DigestInit_ex"));
    P::g_OpenSSL_fptr_EVP_VerifyFinal =
        reinterpret_cast<openssl::EVP_VerifyFinal_fn>(dlsym(P::g_openSSLHandle, "EVP_VerifyFinal"));
    ASSERT_NE(P::g_OpenSSL_fptr_EVP_DigestInit, nullptr);
    ASSERT_NE(P::g_OpenSSL_fptr_EVP_VerifyFinal, nullptr);
}

// Peak resident memory growth (KiB) while fn runs; the kernel's peak is
// reset first.
long peakGrowthKiB(const std::function<void()>& fn)
{
    // Reads one figure from the process status: for a line such as "VmRSS:   5120 kB" it cuts the
    // label, trims, and converts the first word, giving 5120. A label that is absent gives 0.
    const auto field = [](const char* name) {
        QFile status(QStringLiteral("/proc/self/status"));
        status.open(QIODevice::ReadOnly);
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(name))
                return line.mid(int(qstrlen(name))).trimmed().split(' ').first().toLong();
        }
        return 0L;
    };
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 to clear_refs lowers the kernel's peak, VmHWM, to the present size. QFile buffers
    // the byte, so close() is what delivers it, before the start value is read and fn runs.
    const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const long before = field("VmRSS:");
    fn();
    return (reset ? field("VmHWM:") : field("VmRSS:")) - before;
}

const QByteArray kList = "0123456789abcdef  x64/brisel\nfedcba9876543210  gatherlogs.sh\n";
const QByteArray kBody = QByteArray("maker's image block\n") + QByteArray(300, 'b');

// SetUp binds the library and then takes the snapshot, tests may null or swap pointers, and
// TearDown puts them back. The key fields go in pairs, m_spki with m_newKey and m_pkcs1 with
// m_oldKey; a passing check needs both halves of one pair.
class HashSignature : public HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        ASSERT_EQ(CGlobal::setupCryptoLibraryFunctions(), 0);
        // The member was first filled when the fixture was constructed, before the binding above;
        // this replaces it with the bound pointers.
        m_saved = SavedPointers();
        m_spki = kavotest::trustFolder() + "/NEWVANTOR5.pem";
        m_pkcs1 = kavotest::trustFolder() + "/VANTOR5.rsa";
        m_newKey = kavotest::privateKey("NEWVANTOR5");
        m_oldKey = kavotest::privateKey("VANTOR5");
    }
    void TearDown() override
    {
        // The pointers are static and outlive the fixture, so what a test nulled or swapped is
        // undone here for whatever runs next in the process.
        m_saved.restore();
        HostTest::TearDown();
    }

    // Writes list and signature file into the scratch folder.
    void lay(const QByteArray& list, const QByteArray& compSig)
    {
        ASSERT_TRUE(kavotest::writeBytes(listPath(), list));
        ASSERT_TRUE(kavotest::writeBytes(sigPath(), compSig));
    }
    QString listPath() const { return scratch("mirel_linux64.hash"); }
    QString sigPath() const { return scratch("mirel_linux64.compsig"); }

    // One check; `logged` gets what it added to the log.
    bool check(const QString& key, bool spki, QString* logged = nullptr)
    {
        return checkFiles(listPath(), sigPath(), key, spki, logged);
    }
    bool checkFiles(const QString& list, const QString& sig, const QString& key, bool spki, QString* logged)
    {
        // The log is shared by the checks of a test. Remembering its length first lets `logged`
        // hold the entries of this one call, which the counts of one error rely on.
        const int before = log().size();
        const bool result = CGlobal::verifyHashSignature(list, sig, key, spki);
        if (logged)
            *logged = log().mid(before);
        return result;
    }
    // True when `text` holds the message as one whole entry, exactly.
    static bool entryIs(const QString& text, const QString& type, const QString& message)
    {
        return text.contains(QStringLiteral("[%1] :: ").arg(type)) && text.contains(":: " + message + "\n");
    }

    SavedPointers m_saved;
    QString m_spki, m_pkcs1, m_newKey, m_oldKey;
};

struct TrueCase
{
    const char* name;
    QByteArray list;
    QByteArray compSig;
};

// The accepted shapes, each under both key forms.
std::vector<TrueCase> acceptedShapes(const QString& key)
{
    using namespace kavotest;
    // The block begins with the marker, and the signature is made over the block first and the
    // list second. A shape that has both must keep this order, or the signature does not fit.
    const QByteArray block = signedBlock(kBody);
    const QByteArray signature = signWith(key, block + kList);
    QByteArray blanks = wrappedBase64(signature);
    // Blanks, tabs and carriage returns go around each line end, and two more blanks follow the
    // tenth character, so decoding has to skip them wherever they stand.
    blanks.replace('\n', " \t\r\n ");
    blanks.insert(10, "  ");
    // Two markers in one file: the signed part starts at the first, and the second is ordinary
    // content that the signature covers.
    const QByteArray twoMarkers = signedBlock("first part" + signedBlock("second part"));
    return {
        {"marker and block", kList, compSig(signature, block)},
        {"signature text wrapped with blanks",
         kList, "Signature: " + blanks + "\nFingerprint Length: 512\n" + block},
        {"no marker: the list alone is signed", kList, compSig(signWith(key, kList), QByteArray())},
        {"a second marker belongs to the block", kList, compSig(signWith(key, twoMarkers + kList), twoMarkers)},
        {"an empty list: the block alone is signed", QByteArray(), compSig(signWith(key, block), block)},
        {"other header text is ignored", kList,
         compSig(signature, block, "Comment: Signature of the engine list\nFingerprint: 42\n")},
    };
}

TEST_F(HashSignature, AcceptsWhatTheKeySigned)
{
    const struct
    {
        const char* form;
        QString publicKey, privateKey;
        bool spki;
        bool olderPair;
    } forms[] = {
        {"SubjectPublicKeyInfo with its certificate request", m_spki, m_newKey, true, false},
        {"PKCS #1", m_pkcs1, m_oldKey, false, false},
        {"SubjectPublicKeyInfo, older pair", m_spki, m_newKey, true, true},
        {"PKCS #1, older pair", m_pkcs1, m_oldKey, false, true},
    };
    for (const auto& form : forms) {
        // Undoes the older pair of a previous round. Four forms with six shapes give 24 checks.
        m_saved.restore();
        if (form.olderPair)
            bindOlderPair();
        for (const TrueCase& c : acceptedShapes(form.privateKey)) {
            SCOPED_TRACE(std::string(form.form) + ": " + c.name);
            lay(c.list, c.compSig);
            QString logged;
            EXPECT_TRUE(check(form.publicKey, form.spki, &logged)) << logged.toStdString();
            EXPECT_FALSE(logged.contains("[ERROR]")) << logged.toStdString();
            EXPECT_TRUE(logHas(QStringLiteral("Inside verifyHasSignature: filetobeverified=[%1], compSigpath=[%2]")
                                   .arg(listPath(), sigPath())));
        }
    }
}

TEST_F(HashSignature, RefusesWithOneErrorEach)
{
    using namespace kavotest;
    const QByteArray block = signedBlock(kBody);
    const QByteArray signature = signWith(m_newKey, block + kList);
    const QByteArray good = compSig(signature, block);
    QByteArray changedList = kList, changedBlock = good;
    changedList[3] = 'X';
    // Flipping the lowest bit near the end of the file alters the block and leaves the header
    // alone: the signature text still decodes, and just the covered bytes differ.
    changedBlock[changedBlock.size() - 5] = char(changedBlock.at(changedBlock.size() - 5) ^ 1);
    // The headers with a broken label are put together by hand. Where a label is missing or the
    // order is reversed, the signature text comes out empty, so these cases end at the final step
    // with the same message as a wrong signature.
    const QByteArray text = wrappedBase64(signature);
    const QString finalFailure = "EVP_DigestVerifyFinal failure";
    const struct
    {
        const char* name;
        QByteArray list, compSig;
        QString key;
        bool spki;
        QString message;  // empty: no file of that role
    } cases[] = {
        {"a byte changed in the list", changedList, good, m_spki, true, finalFailure},
        {"a byte changed in the block", kList, changedBlock, m_spki, true, finalFailure},
        {"header without \"Signature: \"", kList, "Signature:" + text + "\nFingerprint Length: 512\n" + block, m_spki,
         true, finalFailure},
        {"header without \"Fingerprint Length\"", kList, "Signature: " + text + "\nFingerprint: 512\n" + block, m_spki,
         true, finalFailure},
        {"\"Fingerprint Length\" first", kList, "Fingerprint Length: 512\nSignature: " + text + "\n" + block, m_spki,
         true, finalFailure},
        {"signed by a stranger", kList, signedCompSig(privateKey("STRANGER"), kList, block), m_spki, true,
         finalFailure},
        {"PKCS #1 key read as SubjectPublicKeyInfo", kList, good, m_pkcs1, true,
         "Unable to read the public key from " + m_pkcs1},
        {"SubjectPublicKeyInfo key read as PKCS #1", kList, good, m_spki, false,
         "Unable to read the public key from " + m_spki},
        {"missing key file", kList, good, scratch("absent.pem"), true, "Unable to find VANTOR.rsa public key file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lay(c.list, c.compSig);
        QString logged;
        EXPECT_FALSE(check(c.key, c.spki, &logged));
        EXPECT_EQ(logged.count("[ERROR]"), 1) << logged.toStdString();
        EXPECT_TRUE(entryIs(logged, "ERROR", c.message)) << logged.toStdString();
    }

    lay(kList, good);
    QString logged;
    EXPECT_FALSE(checkFiles(listPath(), scratch("absent.compsig"), m_spki, true, &logged));
    EXPECT_TRUE(logHas("Error opening the hash signature file at " + scratch("absent.compsig")));
    EXPECT_EQ(logged.count("[ERROR]"), 1);
    EXPECT_FALSE(checkFiles(scratch("absent.hash"), sigPath(), m_spki, true, &logged));
    EXPECT_TRUE(entryIs(logged, "ERROR", "Error in opening " + scratch("absent.hash"))) << logged.toStdString();
    EXPECT_EQ(logged.count("[ERROR]"), 1);

    // The older pair names its own final function.
    bindOlderPair();
    lay(changedList, good);
    EXPECT_FALSE(check(m_spki, true, &logged));
    EXPECT_TRUE(entryIs(logged, "ERROR", "EVP_VerifyFinal failure")) << logged.toStdString();
}

TEST_F(HashSignature, EveryMissingFunctionIsNamed)
{
    using P = COpenSSL;
    const QByteArray block = kavotest::signedBlock(kBody);
    // Signed for the PKCS #1 key, which the cases use apart from PEM_read_RSA_PUBKEY. That one
    // takes the other key, which does not fit this signature, but it stops at reading the key,
    // before the signature matters.
    lay(kList, kavotest::signedCompSig(m_oldKey, kList, block));
    // The messages are compared exactly, including the two blanks before NULL in those for RSA_new
    // and the two PEM readers; the others have one.
    const struct
    {
        const char* name;
        std::function<void()> clear;
        bool spki;
        QString message;
    } cases[] = {
        {"RSA_new", [] { P::g_OpenSSL_fptr_RSA_new = nullptr; }, false,
         "OpenSSL RSA_new function pointer is  NULL"},
        {"PEM_read_RSA_PUBKEY", [] { P::g_OpenSSL_fptr_PEM_read_RSA_PUBKEY = nullptr; }, true,
         "OpenSSL PEM_read_RSA_PUBKEY function pointer is  NULL"},
        {"PEM_read_RSAPublicKey", [] { P::g_OpenSSL_fptr_PEM_read_RSAPublicKey = nullptr; }, false,
         "OpenSSL PEM_read_RSAPublicKey function pointer is  NULL"},
        {"EVP_PKEY_new", [] { P::g_OpenSSL_fptr_EVP_PKEY_new = nullptr; }, false,
         "OpenSSL EVP_PKEY_new function pointer is NULL"},
        {"EVP_PKEY_assign", [] { P::g_OpenSSL_fptr_EVP_PKEY_assign = nullptr; }, false,
         "OpenSSL EVP_PKEY_assign function pointer is NULL"},
        {"EVP_MD_CTX_create", [] { P::g_OpenSSL_fptr_EVP_MD_CTX_create = nullptr; }, false,
         "OpenSSL EVP_MD_CTX_create function pointer is NULL"},
        {"EVP_sha512", [] { P::g_OpenSSL_fptr_EVP_sha512 = nullptr; }, false,
         "OpenSSL EVP_sha512 function pointer is NULL"},
        {"EVP_sha512 on the older pair",
         [] {
             bindOlderPair();
             P::g_OpenSSL_fptr_EVP_sha512 = nullptr;
         },
         false, "OpenSSL EVP_sha512 function pointer is NULL"},
        {"both init functions", [] { P::g_OpenSSL_fptr_EVP_DigestVerifyInit = nullptr; }, false,
         "OpenSSL EVP_DigestVerifyInit function pointer is NULL"},
        {"EVP_DigestUpdate", [] { P::g_OpenSSL_fptr_EVP_DigestUpdate = nullptr; }, false,
         "OpenSSL EVP_DigestUpdate function pointer is NULL"},
        {"both final functions", [] { P::g_OpenSSL_fptr_EVP_DigestVerifyFinal = nullptr; }, false,
         "OpenSSL EVP_DigestVerifyFinal function pointer is NULL"},
        {"EVP_VerifyFinal on the older pair",
         [] {
             // bindOlderPair() has to come first, as it sets EVP_VerifyFinal and would undo the
             // null. The expected message names EVP_DigestVerifyFinal on this pair too.
             bindOlderPair();
             P::g_OpenSSL_fptr_EVP_VerifyFinal = nullptr;
         },
         false, "OpenSSL EVP_DigestVerifyFinal function pointer is NULL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Restoring before clearing leaves out this case's pointers alone, whatever the case
        // before had nulled or swapped.
        m_saved.restore();
        c.clear();
        QString logged;
        EXPECT_FALSE(check(c.spki ? m_spki : m_pkcs1, c.spki, &logged));
        EXPECT_EQ(logged.count("[ERROR]"), 1) << logged.toStdString();
        EXPECT_TRUE(entryIs(logged, "ERROR", c.message)) << logged.toStdString();
    }

    // Without any binding every pointer is null: the first step fails.
    COpenSSL::clearFunctions();
    QString logged;
    EXPECT_FALSE(check(m_pkcs1, false, &logged));
    EXPECT_TRUE(entryIs(logged, "ERROR", "OpenSSL RSA_new function pointer is  NULL"));

    // The release functions decide nothing; without them the objects of the
    // check stay behind (as the sanitizer's leak check is told).
    m_saved.restore();
    P::g_OpenSSL_fptr_RSA_free = nullptr;
    P::g_OpenSSL_fptr_EVP_PKEY_free = nullptr;
    P::g_OpenSSL_fptr_EVP_MD_CTX_free = nullptr;
#if defined(__SANITIZE_ADDRESS__)
    // Objects allocated between the two calls are left out of the leak report. The pair encloses
    // one check alone, so leaks elsewhere are still reported.
    __lsan_disable();
#endif
    EXPECT_TRUE(check(m_pkcs1, false));
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
}

// The file is examined in pieces of 1000 bytes: a marker that crosses into
// the next piece is no marker, so the file is all header and the signature
// must cover the list alone.
TEST_F(HashSignature, MarkerCountsOnlyWhollyInsideAPiece)
{
    using namespace kavotest;
    const QByteArray block = signedBlock(kBody);
    // Two signatures tell which way the file was read: one fits when the marker splits it, the
    // other when the file is all header. At each offset exactly one of them may pass.
    const QByteArray overBoth = signWith(m_newKey, block + kList);
    const QByteArray overList = signWith(m_newKey, kList);
    // The signature file with the marker at `offset`, and what follows.
    const auto placed = [&](const QByteArray& signature, int offset, const QByteArray& rest) {
        // The comment line adds "Comment: " (9 bytes), the padding and a line end (1 byte), so
        // offset - bare - 10 bytes of padding put the marker at the offset. The offset must be at
        // least bare + 10.
        const int bare = compSig(signature, QByteArray()).size();
        return compSig(signature, rest, "Comment: " + QByteArray(offset - bare - 10, 'p') + "\n");
    };
    for (int offset = 989; offset <= 1001; ++offset) {
        SCOPED_TRACE(offset);
        // The marker is ten bytes long. At 990 it fills bytes 990 to 999 and is whole in the first
        // piece; at 991 its last byte is byte 1000, in the second. From 1000 on it is whole in the
        // second piece.
        const bool recognised = offset <= 990 || offset >= 1000;
        ASSERT_EQ(placed(overBoth, offset, block).indexOf(HashSignatureFile::marker()), offset);
        lay(kList, placed(overBoth, offset, block));
        EXPECT_EQ(check(m_spki, true), recognised);
        lay(kList, placed(overList, offset, block));
        EXPECT_EQ(check(m_spki, true), !recognised);
    }
    // A later marker wholly inside a piece splits the file there; the first
    // one stays in the header.
    const QByteArray later = signedBlock("second");
    const QByteArray filler(1500, 'f');
    // The marker at 995 crosses the border at 1000 and is not seen. The block of about 330 bytes
    // and the filler put the later one near 995 + 330 + 1500 = 2825, well inside a piece, so the
    // signature covers the file from there on, then the list.
    lay(kList, placed(signWith(m_newKey, later + kList), 995, block + filler + later));
    EXPECT_TRUE(check(m_spki, true));
}

TEST_F(HashSignature, SignatureTextLiesBetweenTheLabels)
{
    // The text runs from the first "Signature: " to the last "Fingerprint Length", without the
    // line end before it. A missing label, reversed labels or an empty header give an empty text.
    const struct
    {
        const char* header;
        const char* text;
    } cases[] = {
        {"Signature: QUJD\nFingerprint Length: 512\n", "QUJD"},
        {"x Signature: QUJD\nFingerprint Length\nFingerprint Length: 512\n", "QUJD\nFingerprint Length"},
        {"Signature: QUJD Signature: REVG\nFingerprint Length", "QUJD Signature: REVG"},
        {"Signature: \nFingerprint Length", ""},
        {"Fingerprint Length\nSignature: QUJD\n", ""},
        {"Signature: QUJD\n", ""},
        {"QUJD\nFingerprint Length", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HashSignatureFile::signatureText(c.header), QByteArray(c.text)) << c.header;
    }
    // Dropping the blanks leaves QUJD, which is base64 for ABC.
    EXPECT_EQ(HashSignatureFile::signature("Signature: QU\n J\tD\r\nFingerprint Length"), QByteArray("ABC"));
}

TEST_F(HashSignature, SignatureFileOverOneMebibyteIsRefused)
{
    using namespace kavotest;
    const QByteArray block = signedBlock(kBody);
    const QByteArray signature = signWith(m_newKey, block + kList);
    const int bare = compSig(signature, block).size();
    // The 10 again stands for "Comment: " and its line end, so the file is exactly 1048576 bytes,
    // the largest size still accepted.
    const int padding = int(HashSignatureFile::kMaximumSize) - bare - 10;
    const QByteArray largest = compSig(signature, block, "Comment: " + QByteArray(padding, 'p') + "\n");
    ASSERT_EQ(largest.size(), HashSignatureFile::kMaximumSize);
    lay(kList, largest);
    EXPECT_TRUE(check(m_spki, true));
    // Eleven more bytes of header, which the signature does not cover: the size alone can be the
    // reason for refusing.
    lay(kList, "Comment: p\n" + largest);
    QString logged;
    EXPECT_FALSE(check(m_spki, true, &logged));
    EXPECT_EQ(logged.count("[ERROR]"), 1);
    EXPECT_TRUE(logHas(QStringLiteral("The hash signature file at %1 is larger than 1048576 bytes").arg(sigPath())))
        << logged.toStdString();
}

// Only the first 32 MiB of the list are covered, and the list is streamed:
// memory stays flat whatever its size.
TEST_F(HashSignature, ListBeyondThirtyTwoMebibytesIsNotCovered)
{
    using namespace kavotest;
    const int budget = 32 * 1024 * 1024;
    QByteArray list(budget + 1, 'l');
    for (int at = 0; at < list.size(); at += 4096)
        list[at] = char('a' + (at / 4096) % 26);
    const QByteArray block = signedBlock(kBody);
    // The signature covers the block and the first 33554432 bytes of the list, while the file
    // holds one byte more, so there is a byte outside the covered part to change.
    lay(list, compSig(signWith(m_newKey, block + list.left(budget)), block));
    list.clear();
    list.squeeze();

    QFile file(listPath());
    // Flips the lowest bit in place, so the size stays and the byte is sure to differ. Reading
    // moved the position, hence the second seek; close() writes the byte out before the next check
    // opens the file.
    const auto changeByte = [&](qint64 at) {
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(at));
        const char old = file.read(1).at(0);
        ASSERT_TRUE(file.seek(at));
        file.write(QByteArray(1, char(old ^ 1)));
        file.close();
    };
    bool result = false;
    const long growth = peakGrowthKiB([&] { result = check(m_spki, true); });
    EXPECT_TRUE(result);
    // 4096 KiB is an eighth of the covered 32 MiB, so holding the whole list in memory would break
    // the limit.
    EXPECT_LT(growth, 4096) << "KiB";
    changeByte(budget);
    EXPECT_TRUE(check(m_spki, true)) << "the byte after the budget is not covered";
    // Positions count from 0: budget is the first byte outside, budget - 1 = 33554431 the last one
    // inside. The earlier change stays in the file and has no effect.
    changeByte(budget - 1);
    EXPECT_FALSE(check(m_spki, true)) << "the last byte of the budget is covered";
}

// Many checks over success and failure paths: everything each one takes
// from the library is released (the sanitizer build checks for leaks too).
TEST_F(HashSignature, ManyChecksKeepMemoryFlat)
{
    using namespace kavotest;
    const QByteArray block = signedBlock(kBody);
    const QByteArray good = signedCompSig(m_newKey, kList, block);
    QByteArray bad = good;
    bad[bad.size() - 1] = char(bad.at(bad.size() - 1) ^ 1);
    ASSERT_TRUE(writeBytes(listPath(), kList));
    ASSERT_TRUE(writeBytes(sigPath(), good));
    ASSERT_TRUE(writeBytes(scratch("bad.compsig"), bad));
    const QString badSig = scratch("bad.compsig");
    // True means that the outcome was the expected one, so the four failing calls are negated. In
    // turn: a good check, a changed block, a key in the wrong form, a missing list, a missing
    // signature file.
    const auto round = [&](int i) {
        switch (i % 5) {
        case 0: return checkFiles(listPath(), sigPath(), m_spki, true, nullptr);
        case 1: return !checkFiles(listPath(), badSig, m_spki, true, nullptr);
        case 2: return !checkFiles(listPath(), sigPath(), m_pkcs1, true, nullptr);
        case 3: return !checkFiles(scratch("absent"), sigPath(), m_spki, true, nullptr);
        default: return !checkFiles(listPath(), scratch("absent"), m_spki, true, nullptr);
        }
    };
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(round(i)) << i;  // warm-up: the library's own lasting state
    // The logger keeps every error line for the controller's active-health
    // log until a controller takes them, and here none does: only the
    // check's own memory is measured, with the logger detached.
    CGlobal::gp_logger = nullptr;
    // Outcomes are counted and judged after the loop, which keeps assertions out of the measured
    // part. 10,000 rounds give 2,000 of each of the five paths.
    int wrong = 0;
    const long growth = peakGrowthKiB([&] {
        for (int i = 0; i < 10000; ++i)
            wrong += round(i) ? 0 : 1;
    });
    CGlobal::gp_logger = m_logger;
    EXPECT_EQ(wrong, 0);
#if defined(__SANITIZE_ADDRESS__)
    (void)growth;  // freed memory waits in the sanitizer's quarantine; its leak check reports instead
#else
    // 4096 KiB over 10,000 checks is about 419 bytes a check, so a lasting loss larger than that
    // in each one shows.
    EXPECT_LT(growth, 4096) << "KiB after 10,000 checks";
#endif
}

} // namespace
