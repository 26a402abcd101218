// The running order of a task list parsed from arbitrary JSON text: every
// position is one of the list's, none twice, and the "Order" values ascend.
#include "CHIntent.h"
#include "ConfigureRules.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    const HSharedPtr document =
        CHIntent::toHIntentFromJson(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    if (!document)
        return 0;
    bool ok = false;
    const HIntentList tasks = document->ghl(QStringLiteral("TaskSettings"), ok);
    QSet<int> seen;
    long long last = 0;
    bool first = true;
    for (const auto& entry : ConfigureRules::runningOrder(tasks)) {
        if (entry.second < 0 || entry.second >= tasks.size() || seen.contains(entry.second))
            abort();
        seen.insert(entry.second);
        const HSharedPtr baseline =
            tasks.at(entry.second)->gh(QStringLiteral("Properties"), ok)->gh(QStringLiteral("BaselineSettings"), ok);
        const long long order = baseline->gi(QStringLiteral("Order"), ok);
        if (!first && order < last)
            abort();
        first = false;
        last = order;
    }
    return 0;
}
