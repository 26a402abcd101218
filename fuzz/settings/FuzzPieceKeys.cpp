// The piece keys of a BLOB listing on arbitrary bytes: every key is the
// actuator's name followed by digits only, none twice, and the bare name
// only when it is the only key.
#include "ConfigureRules.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    const QByteArray listing(reinterpret_cast<const char*>(data), static_cast<int>(size));
    for (const char* type : {"BIOS", "storage"}) {
        const QString name = ConfigureRules::actuatorName(QString::fromLatin1(type));
        const QStringList keys = ConfigureRules::pieceKeys(listing, QString::fromLatin1(type));
        QSet<QString> seen;
        for (const QString& key : keys) {
            if (!key.startsWith(name) || seen.contains(key))
                abort();
            for (const QChar c : key.mid(name.size()))
                if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                    abort();
            if (key == name && keys.size() != 1)
                abort();
            seen.insert(key);
        }
    }
    return 0;
}
