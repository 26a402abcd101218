#pragma once
// Signed hash files made at test time, the way the maker makes them: the
// signature by "openssl dgst -sha512 -sign" with a private half of the
// development keys (tests/fixtures/keys-dev), the signature file laid out as
//
//   <preface>"Signature: "<Base64, wrapped at 64 columns>"\n"
//   "Fingerprint Length: 512\n"<signed block>
//
// where the signed block, when there is one, starts with "ZORBIMAGE\0".
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kavotest {

// A private half of the development keys ("NEWVANTOR5", "VANTOR5") or the
// stranger's ("STRANGER"), as a path.
QString privateKey(const QString& name);
// A development engine tree under tests/fixtures/engine ("branded-74x",
// "branded-75x", "unbranded").
QString engineTree(const QString& name);
// The public keys of the bundle "sign" as this build embeds them.
QString trustFolder();

// The RSA signature (SHA-512) of data under the private key; empty when
// openssl fails.
QByteArray signWith(const QString& keyPath, const QByteArray& data);

// A block that the signature covers: the marker followed by `body`.
QByteArray signedBlock(const QByteArray& body);

// The Base64 text of bytes, broken into lines of `columns` characters.
QByteArray wrappedBase64(const QByteArray& bytes, int columns = 64);

// The signature file: preface, signature text and block, as above.
QByteArray compSig(const QByteArray& signature, const QByteArray& block, const QByteArray& preface = {});

// The signature file of `list` signed with the key over block and list.
QByteArray signedCompSig(const QString& keyPath, const QByteArray& list, const QByteArray& block);

// What sha512sum prints, run in `folder` with these arguments; stdin text
// through `input` when given.
QByteArray sha512sum(const QString& folder, const QStringList& arguments, const QByteArray& input = {});

// Writes content to path, making its folders; false when it cannot.
bool writeBytes(const QString& path, const QByteArray& content);
// Copies a folder tree (files and folders) to target, which it makes.
bool copyTree(const QString& source, const QString& target);

} // namespace kavotest
