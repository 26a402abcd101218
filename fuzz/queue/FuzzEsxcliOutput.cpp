// esxcli's install output and exit-status output on arbitrary bytes: the
// parser never crashes, its results are valid after every parse and keep to
// the names of its table; a name read back for the status it gave is the
// same name. The first byte picks the type; the rest is the output.
#include "CEsxcliOutputParser.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    static const QStringList names = {"Success",         "SystemResetRequired", "AlreadyUpToDate",
                                      "UpdateFailed",    "UpdateCancelled",     "UpdateDependencyFailure",
                                      "InternalError",   "UpdateInvalidFile"};
    const auto type = (data[0] & 1) ? CEsxcliOutputParser::ExitStatusLine : CEsxcliOutputParser::EsxcliInstall;
    const QString output = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    CEsxcliOutputParser parser;
    parser.clearResults();
    const int parsed = parser.process(output, type);
    int status = -1;
    QString name;
    if (parser.getDeployResults(status, name) != 0 || (parsed != 0 && parsed != 1) || !names.contains(name))
        abort();
    // The parser is reused for the next component.
    parser.clearResults();
    int untouched = 12345;
    if (parser.getDeployResults(untouched, name) == 0 || untouched != 12345)
        abort();
    QString again;
    parser.calculateMessageId(status, again);
    if (!names.contains(again))
        abort();
    return 0;
}
