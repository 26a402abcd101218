// gpg's status and key-listing readers on arbitrary bytes: neither crashes,
// a signature is never trusted without a trusted fingerprint, and every
// fingerprint read is upper case.
#include "ConfigureRules.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (ConfigureRules::signatureTrusted(text, {}))
        abort();
    const QSet<QString> prints = ConfigureRules::primaryFingerprints(text);
    for (const QString& print : prints)
        if (print != print.toUpper() || print.isEmpty())
            abort();
    ConfigureRules::signatureTrusted(text, prints);
    return 0;
}
