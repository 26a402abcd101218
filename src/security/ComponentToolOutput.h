#pragma once
// Readers of what rpm and sha512sum print about packages, and of the list of
// imported keys. The tools run with argument lists and their output comes
// through pipes; what they print names files that came with a bundle, so
// every reader takes any bytes, never throws and matches a line to a file
// only by its exact path or name. A path or name holding a line break can
// never be matched: its line would be split, and its pieces could pose as
// another file's line.
#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

namespace ComponentToolOutput {

// The lines of tool output (line feeds; the last line needs none), decoded as
// the program's file names are.
QStringList lines(const QByteArray& output);

// "rpm --checksig <paths>": the paths whose signature check passed. A path
// passes when exactly one line is about it (the line starts with the path
// and ":") and that line matches RPM_CHECKSIG_REGEX with the path as its
// capture: it ends in "OK" with no "NOT OK" after the colon, and the path
// ends in ".rpm". "digests OK" (an unsigned package) passes here; who signed
// is the signer check's question.
QSet<QString> checksigPassed(const QByteArray& output, const QStringList& paths);

// The signature line of "rpm -qpi <package>": the one line before the
// description that starts with the "Signature" label and its colon. Empty
// when there is none or more than one (a crafted header could pose a second).
QString signatureLine(const QByteArray& output);

// Why no key ID came out of a signature line.
enum class KeyIdProblem {
    None,
    NotFound,      // no "key ID" (in any case) on the line
    Unparsable,    // the line's last blank-separated word is empty
};

// The key ID of a signature line: its last blank-separated word, trimmed, cut
// to its last eight characters ("... Key ID 4d5d48a203639901" gives
// "03639901"). Empty, with the problem, when there is none.
QString keyIdOf(const QString& signatureLine, KeyIdProblem& problem);

// The lines of "rpm -qa" (or "rpm -q gpg-pubkey") that hold the text (letter
// case counts), joined by single blanks: one installed key's name, or
// several that a single list entry never equals.
QString linesHolding(const QByteArray& output, const QString& text);

// "rpm -q gpg-pubkey": the resource names ("<ID>.pub") of the known keys
// that it does not show installed, in the order of checking.
QStringList missingKnownKeys(const QByteArray& output);

// "sha512sum -c <list>" with its errors merged.
struct DigestCheck
{
    QSet<QString> passed;  // names on a whole line that reads exactly "<name>: OK"
    QSet<QString> named;   // names that start a line followed by ":"
};
DigestCheck digestCheck(const QByteArray& output);

// The entries of the list of imported keys: the text split at ";", empty
// parts kept (a trailing ";" gives a last, empty entry).
QStringList keyListEntries(const QString& text);

} // namespace ComponentToolOutput
