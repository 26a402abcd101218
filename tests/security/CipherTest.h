#pragma once
// Fixture of the cipher, codec, scrambling and key-holder tests. Each case
// runs in a fresh host sandbox whose /lib64 holds the system's
// libcrypto.so.3, bound the way the program binds it at start-up, with the
// process-wide logger writing into the sandbox's /var/tmp/kavo. openssl(1)
// stands for the deployment engine's side (OpensslDecrypt.h).
#include "CGlobal.h"
#include "CLogger.h"
#include "OpensslDecrypt.h"
#include "SandboxPaths.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

namespace kavotest {

// Test keys, hex as the holder keeps them.
const QString kKey256 = QStringLiteral("3f1c9a0e5b7d2468ace013579bdf0246"
                                       "8a6c4e2f1d3b5a7968574a3b2c1d0e0f");
const QString kKey128 = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f0");

class CipherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KAVO_REQUIRE_SANDBOX();
        CGlobal::setAppSettings(QStringLiteral("ciphertest"));
        ASSERT_NE(CGlobal::gp_logger, nullptr);
        ASSERT_EQ(CGlobal::setupCryptoLibraryFunctions(), 0);
    }
    void TearDown() override { CGlobal::cleanUp(); }

    static QString logText()
    {
        QFile file(CGlobal::g_gLogFilepath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The logger cuts long messages into 100-column lines; white space is
    // left out of the comparison.
    static bool logHas(const QString& text)
    {
        static const QRegularExpression space(QStringLiteral("\\s+"));
        return logText().remove(space).contains(QString(text).remove(space));
    }
};

} // namespace kavotest
