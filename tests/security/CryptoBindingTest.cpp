// The start-up binding of the cryptographic library: the candidate list, and
// the binding itself run by a probe program in a host sandbox whose /lib64
// holds the system's libcrypto.so.3 or stand-in libraries that lack symbols.
#include "COpenSSLFunctions.h"
#include "ProbeLog.h"
#include "SandboxPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Creates an empty file, since only names matter to the candidate list. It returns void because
// the ASSERT macros leave the function with a plain return; a failure therefore ends this helper,
// not the calling test.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

TEST(CryptoCandidates, NamesOfBothFoldersSortedOnceWithoutFolders)
{
    QTemporaryDir lib64, usrLib64;
    ASSERT_TRUE(lib64.isValid() && usrLib64.isValid());
    // Three names here must be left out: another library, a static archive and a name that only
    // contains the wanted one. libcrypto.so.3 appears in both folders and must be listed once.
    for (const char* name : {"libcrypto.so.1.1", "libcrypto.so", "libcrypto.so.3", "libssl.so.3",
                             "libcrypto.a", "xlibcrypto.so.2"})
        touch(lib64.filePath(name));
    for (const char* name : {"libcrypto.so.1.0.2", "libcrypto.so.3", "libcrypto.so.10"})
        touch(usrLib64.filePath(name));
    // A folder and a dangling link do not count; a link to a file does.
    ASSERT_TRUE(QDir(lib64.path()).mkdir("libcrypto.so.7"));
    // The links go by their targets: libcrypto.so.8 leads to a file created above and is listed,
    // while libcrypto.so.9 leads to nothing and is not.
    ASSERT_TRUE(QFile::link(lib64.filePath("libcrypto.so.3"), lib64.filePath("libcrypto.so.8")));
    ASSERT_TRUE(QFile::link(lib64.filePath("missing"), lib64.filePath("libcrypto.so.9")));

    const QStringList names = COpenSSL::candidatesIn({lib64.path(), usrLib64.path()});
    // The order is that of text, not of version numbers. After the common "libcrypto.so.1" a dot
    // sorts before a zero, so 1.1 comes before 10, and 10 comes before 3 because 1 sorts before 3.
    EXPECT_EQ(names, (QStringList{"libcrypto.so", "libcrypto.so.1.0.2", "libcrypto.so.1.1",
                                  "libcrypto.so.10", "libcrypto.so.3", "libcrypto.so.8"}));
}

TEST(CryptoCandidates, NoneFound)
{
    QTemporaryDir empty;
    // An empty folder and one that does not exist both add no names.
    EXPECT_TRUE(COpenSSL::candidatesIn({empty.path(), empty.filePath("absent")}).isEmpty());
}

// One run of the probe in a fresh sandbox.
struct Probe
{
    int exitCode = -1;
    // Stays -1 when the probe printed no result line, which differs from both 0 (bound) and 1 (no
    // library accepted).
    int result = -1;
    QHash<QString, bool> bound;  // pointer name -> set
    QString output;
    QString log;                 // the probe's log file
    bool called = false;         // --call answered

    // A name the probe did not print counts as not set, so an expectation of false says something
    // only once the result has shown that the probe reported.
    bool isSet(const QString& pointer) const { return bound.value(pointer, false); }
};

Probe runProbe(const QStringList& standIns, bool withSystemLibrary, bool libraryPathHasLib64,
               const QStringList& probeArgs = {})
{
    QTemporaryDir state;
    QStringList options;
    if (!withSystemLibrary)
        options << "--no-libcrypto";
    for (const QString& file : standIns)
        options << "--lib64" << file;
    if (libraryPathHasLib64)
        options << "--env" << "LD_LIBRARY_PATH=/lib64";
    const kavotest::SandboxRun run =
        kavotest::runInSandbox(QStringList{CRYPTO_PROBE} + probeArgs, state.path(), options);
    Probe probe;
    probe.exitCode = run.exitCode;
    probe.output = QString::fromUtf8(run.out);
    // Splits each line at its first equals sign: "RSA_new=set" gives the name RSA_new and true.
    // Any name other than result and call is taken as a pointer, so a new kind of output line in
    // the probe needs its own branch here.
    for (const QString& line : probe.output.split('\n', Qt::SkipEmptyParts)) {
        const QString name = line.section('=', 0, 0), value = line.section('=', 1);
        if (name == "result")
            probe.result = value.toInt();
        else if (name == "call")
            probe.called = value == "ok";
        else
            probe.bound.insert(name, value == "set");
    }
    // The log has to be read before returning, because the temporary folder is deleted when state
    // goes out of scope.
    probe.log = kavotest::probeLog(state.path());
    return probe;
}

TEST(CryptoBinding, SystemLibraryIsBoundThroughTheNewerNames)
{
    const Probe probe = runProbe({}, true, false, {"--call"});
    ASSERT_EQ(probe.exitCode, 0) << probe.output.toStdString();
    EXPECT_EQ(probe.result, 0);
    EXPECT_TRUE(probe.called) << "bound functions of libcrypto.so.3 must answer";
    EXPECT_TRUE(probe.log.contains("OpenSSL library libcrypto.so.3 on the system is going to be used"))
        << probe.log.toStdString();
    // The 3.x library has neither EVP_MD_CTX_create nor EVP_CIPHER_CTX_init:
    // their replacements fill the same pointers.
    for (const char* line : {"Unable to find symbol EVP_MD_CTX_create, [", "Look for EVP_MD_CTX_new",
                             "Unable to find symbol EVP_CIPHER_CTX_init, [", "Look for EVP_CIPHER_CTX_reset"})
        EXPECT_TRUE(probe.log.contains(line)) << line;
    for (const char* pointer : {"EVP_MD_CTX_create", "EVP_CIPHER_CTX_init", "EVP_CIPHER_CTX_new",
                                "EVP_DigestVerifyInit", "EVP_DigestVerifyFinal", "AES_cbc_encrypt",
                                "EVP_DecryptUpdate", "EVP_CIPHER_CTX_set_padding", "EVP_EncryptFinal_ex",
                                "EVP_DecryptFinal_ex", "EVP_CIPHER_CTX_free", "RSA_free", "EVP_PKEY_free",
                                "EVP_MD_CTX_free"})
        EXPECT_TRUE(probe.isSet(pointer)) << pointer;
    // The older verification pair is looked up only when the EVP_DigestVerify functions are
    // missing, so with this library both pointers stay null.
    EXPECT_FALSE(probe.isSet("EVP_DigestInit"));
    EXPECT_FALSE(probe.isSet("EVP_VerifyFinal"));
    // A macro since 1.1: only a 1.0 library offers the function.
    EXPECT_FALSE(probe.isSet("EVP_CIPHER_CTX_cleanup"));
}

TEST(CryptoBinding, NoLibraryAtAll)
{
    const Probe probe = runProbe({}, false, false);
    // Finding no library is still a normal run of the probe: the exit code is 0 and the failure
    // shows in the result.
    ASSERT_EQ(probe.exitCode, 0) << probe.output.toStdString();
    EXPECT_EQ(probe.result, 1);
    EXPECT_TRUE(probe.log.contains("Failed to locate libcrypto.so or libcrypto.so.* files on the system"));
    for (auto it = probe.bound.begin(); it != probe.bound.end(); ++it)
        EXPECT_FALSE(it.value()) << it.key().toStdString();
}

// The newest name is tried first; a rejected 1.1 library that offered
// EVP_CIPHER_CTX_new leaves nothing behind when the 1.0 library is accepted.
TEST(CryptoBinding, RejectedNewerLibraryLeavesNoPointerBehind)
{
    const Probe probe = runProbe({STANDIN_standin_gen10, STANDIN_standin_gen11_no_decrypt_update}, false, true);
    ASSERT_EQ(probe.result, 0) << probe.log.toStdString();
    const int rejected = probe.log.indexOf("Unable to find symbol EVP_DecryptUpdate, error is [");
    const int accepted = probe.log.indexOf("OpenSSL library libcrypto.so.1.0.2 on the system is going to be used");
    // indexOf gives -1 for a missing message, and any position found would then pass the order
    // check below, so the rejection must be confirmed first.
    ASSERT_GE(rejected, 0);
    EXPECT_GT(accepted, rejected);
    EXPECT_TRUE(probe.isSet("EVP_CIPHER_CTX_init"));
    EXPECT_TRUE(probe.isSet("EVP_MD_CTX_create"));
    EXPECT_FALSE(probe.isSet("EVP_CIPHER_CTX_new"));
    // The release functions by their 1.0 names: EVP_MD_CTX_destroy fills
    // the context's release pointer.
    for (const char* pointer : {"RSA_free", "EVP_PKEY_free", "EVP_MD_CTX_free"})
        EXPECT_TRUE(probe.isSet(pointer)) << pointer;
}

TEST(CryptoBinding, TenSortsAfterOneOneAndIsTriedFirst)
{
    const Probe probe = runProbe({STANDIN_standin_gen11_no_decrypt_update, STANDIN_standin_gen11}, false, true);
    ASSERT_EQ(probe.result, 0) << probe.log.toStdString();
    EXPECT_TRUE(probe.log.contains("OpenSSL library libcrypto.so.10 on the system is going to be used"));
    EXPECT_FALSE(probe.log.contains("EVP_DecryptUpdate")) << "libcrypto.so.1.1 must not have been tried";
}

TEST(CryptoBinding, MissingFirstSymbolRejectsAtOnce)
{
    const Probe probe = runProbe({STANDIN_standin_no_aes_decrypt}, false, true);
    EXPECT_EQ(probe.result, 1);
    EXPECT_TRUE(probe.log.contains("Unable to find symbol AES_set_decrypt_key, error is : ["));
    // A count of one shows that the search of this library stopped at the first missing symbol;
    // going on to the others could have logged more.
    EXPECT_EQ(probe.log.count("Unable to find symbol"), 1) << probe.log.toStdString();
    EXPECT_FALSE(probe.log.contains("Look for"));
}

TEST(CryptoBinding, OlderVerificationPairWhenDigestVerifyIsMissing)
{
    const Probe probe = runProbe({STANDIN_standin_gen10_old_verify}, false, true);
    ASSERT_EQ(probe.result, 0) << probe.log.toStdString();
    EXPECT_TRUE(probe.log.contains("Unable to find symbol EVP_DigestVerifyInit, ["));
    EXPECT_TRUE(probe.log.contains("Look for EVP_DigestInit_ex"));
    EXPECT_FALSE(probe.isSet("EVP_DigestVerifyInit"));
    EXPECT_FALSE(probe.isSet("EVP_DigestVerifyFinal"));
    EXPECT_TRUE(probe.isSet("EVP_DigestInit"));
    EXPECT_TRUE(probe.isSet("EVP_VerifyFinal"));
    // This stand-in exports no release functions: optional, they decide nothing.
    for (const char* pointer : {"RSA_free", "EVP_PKEY_free", "EVP_MD_CTX_free"})
        EXPECT_FALSE(probe.isSet(pointer)) << pointer;
}

// A library without a required symbol or pair is rejected with its message.
TEST(CryptoBinding, RejectionMessages)
{
    // The wording tells two outcomes apart. "error is [" marks a rejection, whereas a missing name
    // followed directly by ", [" is only a step before a replacement is looked for. For the
    // verification pair the message names the older function, since that is the last one tried.
    const struct {
        const char* library;
        const char* message;
    } cases[] = {
        {STANDIN_standin_no_verify, "Unable to find symbol EVP_DigestInit_ex, error is ["},
        {STANDIN_standin_no_verify_final, "Unable to find symbol EVP_VerifyFinal, error is ["},
        {STANDIN_standin_no_md_ctx, "Unable to find symbol EVP_MD_CTX_create, error is ["},
        {STANDIN_standin_no_cipher_ctx, "Unable to find symbol EVP_CIPHER_CTX_init, error is ["},
    };
    for (const auto& c : cases) {
        const Probe probe = runProbe({c.library}, false, true);
        EXPECT_EQ(probe.result, 1) << c.library;
        EXPECT_TRUE(probe.log.contains(c.message)) << c.library << "\n" << probe.log.toStdString();
    }
}

TEST(CryptoBinding, MissingCipherContextConstructorIsOptional)
{
    const Probe probe = runProbe({STANDIN_standin_gen11_no_ctx_new}, false, true);
    EXPECT_EQ(probe.result, 0) << probe.log.toStdString();
    EXPECT_TRUE(probe.log.contains("Unable to find g_OpenSSL_fptr_EVP_CIPHER_CTX_new"));
    EXPECT_FALSE(probe.isSet("EVP_CIPHER_CTX_new"));
}

// The loader's own search path decides: a name found in /lib64 that the
// loader cannot find is skipped, and the next name is tried.
TEST(CryptoBinding, NameTheLoaderCannotFindIsSkipped)
{
    const Probe probe = runProbe({STANDIN_standin_gen11_no_ctx_new}, true, false);
    ASSERT_EQ(probe.result, 0) << probe.log.toStdString();
    EXPECT_TRUE(probe.log.contains("Failed opening library libcrypto.so.9, error is ["));
    EXPECT_TRUE(probe.log.contains("OpenSSL library libcrypto.so.3 on the system is going to be used"));
}

} // namespace
