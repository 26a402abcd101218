#pragma once
// Readers of the host's mount table as the mount program prints it
// ("<device> on <mount point> type <type> (<options>)", one mount a line).
// The text comes from outside the program: every reader takes any bytes,
// never throws and gives a defined answer for garbage.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace MountTable {

// The mount points of the listing, in its order: the output split into
// lines at every "\r" or "\n" (empty lines dropped), each line split at
// single blanks with empty fields kept, the third field; a line with fewer
// than three fields or an empty third field gives nothing.
QStringList mountPoints(const QByteArray& output);

// The USB mount points as "grep usb | cut -d ' ' -f3" gives them, each
// followed by one blank: of every line holding "usb" (case-sensitive) the
// third field at single blanks, empty when the line has only two fields
// and the whole line when it has no blank at all.
QString usbMountPoints(const QByteArray& output);

} // namespace MountTable
