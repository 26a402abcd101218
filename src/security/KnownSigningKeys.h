#pragma once
// The four package-signing keys the program carries, in the order in which
// they are checked. Each is an entry of the trust folder chosen at configure
// time (its "knownkeys" table): an ID of 8 hex digits and a stamp of 8
// lower-case hex digits. RPM names the imported key
// "gpg-pubkey-" + ID in lower case + "-" + stamp; the bundle "sign" holds its
// ASCII-armoured public key as ID in upper case + ".pub".
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVector>

struct KnownSigningKey
{
    const char* id;     // 8 upper-case hex digits: the low 32 bits of the key's ID
    const char* stamp;  // 8 lower-case hex digits: the key's creation time
};

namespace KnownSigningKeys {

// The four keys, in the order of checking.
const QVector<KnownSigningKey>& all();

// "<ID>.pub": the key's resource in the bundle "sign".
QString resourceName(const KnownSigningKey& key);
// "gpg-pubkey-<id>-<stamp>": RPM's name for the installed key.
QString installedName(const KnownSigningKey& key);
// Matches RPM's name for the installed key whatever its stamp:
// "gpg-pubkey-<id>-[a-zA-Z0-9]{8}", case-sensitive.
QRegularExpression installedExpression(const KnownSigningKey& key);
// Matches a package's signature naming one of the four keys:
// "Key ID " + 8 letters or digits + one of the four IDs in lower case.
const QRegularExpression& signatureExpression();

} // namespace KnownSigningKeys
