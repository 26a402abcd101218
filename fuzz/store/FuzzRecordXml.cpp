// Any text into the plain XML reader: it must neither crash nor hang.
#include "CHIntent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const HSharedPtr record = CHIntent::toHIntentFromNormalXML(text);
    if (record)
        record->getMemberList();
    return 0;
}
