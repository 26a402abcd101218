// The mount-table readers on arbitrary bytes: none crashes, a mount point is
// never empty and never holds a line end or a blank, and the USB listing
// holds no line feed (it is split at blanks) and ends with a blank when it
// is not empty.
#include "MountTable.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    const QByteArray output(reinterpret_cast<const char*>(data), static_cast<int>(size));
    for (const QString& point : MountTable::mountPoints(output)) {
        if (point.isEmpty() || point.contains(QLatin1Char('\n')) || point.contains(QLatin1Char('\r'))
            || point.contains(QLatin1Char(' ')))
            abort();
    }
    const QString listing = MountTable::usbMountPoints(output);
    if (listing.contains(QLatin1Char('\n')) || (!listing.isEmpty() && !listing.endsWith(QLatin1Char(' '))))
        abort();
    return 0;
}
