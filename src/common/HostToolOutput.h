#pragma once
// Readers of what the host's tools print (lspci, vmware, esxcli, df, ps) and
// of the kernel's CD-ROM list. The output comes from outside the program, so
// every reader takes any bytes, never throws and gives a defined answer for
// garbage; the CGlobal host operations run the tools and hand the output here.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace HostToolOutput {

// True when a line of "lspci -p" shows, in this order with any text between
// them, the four identifiers (lower-case hexadecimal as lspci prints them).
bool lspciShowsDevice(const QByteArray& output, const QString& vendor, const QString& device,
                      const QString& subsystemVendor, const QString& subsystemDevice);

// The version word of "vmware -v" ('VMware ESXi 7.0.3 build-12' gives 7.0.3):
// the output up to its first zero byte, trimmed, split at single blanks with
// empty parts kept, third part. False (version untouched) with fewer parts.
bool esxiVersion(const QByteArray& output, QString& version);

// Whole seconds of an uptime in microseconds ("esxcli system stats uptime
// get"); 0 when the text is not a decimal 64-bit number.
int64_t uptimeSeconds(const QByteArray& output);
// The same in milliseconds, so that a boot time taken from it is not up to a
// second late.
int64_t uptimeMilliseconds(const QByteArray& output);

// Free bytes from "df -P": the fourth blank-separated field of the second line,
// in 1024-byte blocks, read as an unsigned 64-bit number (0 when it is not
// one). A count too large for 64 bits of bytes saturates.
uint64_t dfFreeBytes(const QByteArray& output);

// True when a line of "ps" (trimmed) shows the process name followed by the
// end of the line or a white-space character. The name is a fixed word.
bool psShowsProcess(const QByteArray& output, const QString& processName);

// Counts the program's own processes in "ps -fC kavo": a line whose text from
// its last "kavo" (case ignored) on is 'kavo /svc' counts as the service, one
// that reads 'kavo -<word>' as an on-demand run; anything else as neither.
void countKavoProcesses(const QByteArray& output, int& serviceCount, int& onDemandCount);

// The device names of the first "drive name:" line (case ignored) of the
// kernel's CD-ROM list; false when no line has them.
bool cdromDriveNames(const QStringList& lines, QStringList& names);

} // namespace HostToolOutput
