// Every reader of host tool output on arbitrary bytes: none crashes, and the
// answers keep their promises (free bytes a multiple of 1024 or saturated,
// counts never negative, device names never empty or holding blanks). The
// first byte picks the reader; the rest is the tool's output.
#include "HostToolOutput.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    const QByteArray output(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    switch (data[0] % 6) {
    case 0:
        HostToolOutput::lspciShowsDevice(output, "7a5e", "1a10", "7a5e", "00a1");
        break;
    case 1: {
        QString version = "unchanged";
        if (!HostToolOutput::esxiVersion(output, version) && version != "unchanged")
            abort();
        break;
    }
    case 2:
        if (HostToolOutput::uptimeSeconds(output) < 0 && !output.contains('-'))
            abort();
        break;
    case 3: {
        const uint64_t bytes = HostToolOutput::dfFreeBytes(output);
        if (bytes % 1024 != 0 && bytes != std::numeric_limits<uint64_t>::max())
            abort();
        break;
    }
    case 4: {
        int service = 0, onDemand = 0;
        HostToolOutput::countKavoProcesses(output, service, onDemand);
        HostToolOutput::psShowsProcess(output, "mirel_service_x64");
        if (service < 0 || onDemand < 0)
            abort();
        break;
    }
    default: {
        QStringList names;
        if (HostToolOutput::cdromDriveNames(QString::fromLatin1(output).split('\n'), names)) {
            for (const QString& name : names) {
                if (name.isEmpty() || name.contains(' '))
                    abort();
            }
        }
        break;
    }
    }
    return 0;
}
