#pragma once
// The deployment engine's files as the verifier checks them, and what it
// reads of the digests that sha512sum prints for them.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace EngineFileLists {

// The seven engine files, relative to the staging directory, in the order in
// which they are checked: the unbranded engine's names or the branded ones.
QStringList engineFiles(bool unbranded);

// The digest in what "sha512sum <path>" printed: the text up to its first
// blank.
QString digestField(const QByteArray& output);

// What "sha512sum" prints for its standard input ("<128 hex digits>  -")
// when that input is `listing`, the output of one sha512sum run over the
// engine files with its trailing line break trimmed off (as child output
// arrives).
QByteArray digestOfListing(const QByteArray& listing);

} // namespace EngineFileLists
