// The condition language on arbitrary text: the parser must never crash or
// throw, and whatever it accepts must translate into a WHERE clause whose
// values are all bound (no quote of the input reaches the SQL text).
#include "CConditionParser.h"
#include "StoreSql.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    // The parser prints its refusals; keep the fuzzer's output readable.
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QString parsed = CConditionParser(text).start();
    if (parsed.isEmpty())
        return 0;
    QStringList binds;
    bool ok = false;
    const QString where = storesql::conditionToWhere(
        parsed, [](const QString& name) { return QStringLiteral("c_") + name; }, binds, ok);
    if (ok && (where.contains(QLatin1Char('"')) || where.contains(QLatin1Char('\''))))
        std::abort();
    return 0;
}
