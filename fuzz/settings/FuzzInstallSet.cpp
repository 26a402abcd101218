// The install set's reader on arbitrary text: it never crashes and every
// selected entry can be checked for a literal base name.
#include "InstallSet.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    for (const InstallSetEntry& entry : InstallSet::selectedEntries(text))
        InstallSet::isLiteralBaseName(entry.Filename);
    return 0;
}
