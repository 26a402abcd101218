#pragma once
// Checks a joined actuator against its detached signature with gpg, run
// with argument lists in a home of its own: a unique 0700 folder, removed
// afterwards, so root's keyring is neither read nor changed. The home gets
// the trust folder's package-signing keys and the ".pub" keys staged from
// the floppy; a signature counts only when gpg reports it good and valid
// with the primary-key fingerprint of a trust-folder key, so a key on the
// floppy cannot vouch for itself.
#include <QString>

namespace ActuatorSignature {

// 0 when `file` verifies against `signature` with a key of `keyFolder`
// (which must hold at least one ".pub" key) that the trust folder holds;
// 1 otherwise, with an ERROR line saying which step failed.
int verify(const QString& keyFolder, const QString& signature, const QString& file);

} // namespace ActuatorSignature
