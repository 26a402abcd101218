#pragma once
// The rules of the configure command that read outside input: the BLOB
// listing, the task list, the actuator's program name and gpg's status
// output. Pure functions, so each can be driven on its own.
#include "CHIntent.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

namespace ConfigureRules {

// "biosActuatorZIP" for "BIOS", "localStorageActuatorZIP" for "STORAGE"
// (either ignoring case); empty for any other type.
QString actuatorName(const QString& type);

// The piece keys of the type's actuator in a BLOB listing (one key a line,
// the text up to its first NUL): a line that is the actuator's name followed
// by digits or by nothing, as a whole. Ordered by the number of the suffix
// (the bare name first); a key listed twice counts once. The bare name is a
// piece only when it is the only one.
QStringList pieceKeys(const QByteArray& listing, const QString& type);

// The BLOB namespace to list, from a program name "/<namespace>/<actuator>":
// empty (the name is refused) unless it has at least three "/"-separated
// parts, the second-to-last matches [A-Za-z0-9_.-]+ and the last is the
// type's actuator name.
QString listedNamespace(const QString& programName, const QString& type);

// A task's "Properties"/"BaselineSettings" object; null when either is
// missing.
HSharedPtr baselineSettings(const HSharedPtr& task);

// The tasks to run, as (type, list position) pairs in running order:
// ascending "Order", and tasks of one "Order" in list order. An entry
// without "Properties", "BaselineSettings", a text "Type" or an integer
// "Order" is left out.
QList<QPair<QString, int>> runningOrder(const HIntentList& tasks);

// True when gpg's status output (--status-fd) reports a good signature
// ("GOODSIG") and a valid one ("VALIDSIG") whose primary-key fingerprint is
// one of `trusted` (upper-case hex), and reports no bad, expired-key, revoked
// or error signature.
bool signatureTrusted(const QByteArray& status, const QSet<QString>& trusted);

// The primary-key fingerprints ("fpr" records following "pub" records) of
// gpg's --with-colons key listing, in upper case; a field that is not hex
// is no fingerprint.
QSet<QString> primaryFingerprints(const QByteArray& colonListing);

} // namespace ConfigureRules
