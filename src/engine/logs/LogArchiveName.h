#pragma once
// The name of the archive that the engine's log-gathering script reports in
// its standard output.
#include <QByteArray>
#include <QString>

// The first match of the archive-name expression
//   (ZORBMIREL_Logs_.+zip|ZORBMIREL_Logs_.+tar.gz|MIREL_KAVO_Logs_.+zip|MIREL_KAVO_Logs_.+tar.gz)
// (case-sensitive, within one line) in the output, into `name`. The name
// must be a plain file name: one holding "/" or ".." could rename a file
// outside the script's folder, and is refused. False, with `name`
// untouched, when there is no usable match.
bool findLogArchiveName(const QByteArray& scriptOutput, QString& name);
