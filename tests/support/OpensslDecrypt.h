#pragma once
// openssl(1) standing for the deployment engine's side of the AES-CBC forms:
// it decrypts a ciphertext with the program's initialisation vector and the
// library's padding off, and shows the plaintext block as it is.
#include "AesInitVector.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace kavotest {

inline QByteArray fromHex(const QString& hex)
{
    return QByteArray::fromHex(hex.toLatin1());
}

inline QString ivHex()
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(kavo_security::kAesInitVector), 16).toHex());
}

// The plaintext block of an AES-CBC ciphertext as openssl decrypts it with
// its padding off; "<openssl failed>" when it refuses.
inline QByteArray opensslDecrypt(const QByteArray& cipher, const QString& hexKey, int bits)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-%1-cbc").arg(bits),
                   QStringLiteral("-nopad"), QStringLiteral("-K"), hexKey, QStringLiteral("-iv"), ivHex()});
    if (!openssl.waitForStarted())
        return "<openssl failed>";
    openssl.write(cipher);
    openssl.closeWriteChannel();
    if (!openssl.waitForFinished() || openssl.exitCode() != 0)
        return "<openssl failed>";
    return openssl.readAllStandardOutput();
}

} // namespace kavotest
