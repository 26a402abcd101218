// Any text into the XML readers: the plain one with kavo's options, and the
// plain one keeping prefixes and the typed one with the table-drop tool's
// options (which print the reader's errors). None may crash or hang.
#include "CHIntent.h"
#include "StoreOptions.h"

#include <QXmlStreamReader>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The tool's error messages would drown the fuzzer's own.
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    StoreOptions::set(StoreOptions::kavo());
    if (const HSharedPtr record = CHIntent::toHIntentFromNormalXML(text))
        record->getMemberList();

    StoreOptions::set(StoreOptions::dropTool());
    QXmlStreamReader prefixed(text);
    if (const HSharedPtr record = CHIntent::readXML(prefixed, true, true))
        record->getMemberList();
    if (const HSharedPtr record = CHIntent::toHIntent(text))
        record->toJsonFromHIntent();
    return 0;
}
