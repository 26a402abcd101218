// The engine's "-v" answer of arbitrary bytes: the version text and the
// verdict on it. Nothing may crash; an accepted text is 7.4 or later by its
// first two parts, and the kept "<major>.<minor>" is those parts as written.
#include "MirelVersion.h"

#include <QStringList>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray output(reinterpret_cast<const char*>(data), int(size));
    const QString text = MirelVersion::versionText(output);
    if (text != text.trimmed())
        __builtin_trap();
    QString majorMinor = QStringLiteral("before");
    const bool accepted = MirelVersion::accepted(text, majorMinor);
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() >= 2 ? majorMinor != parts[0] + QLatin1Char('.') + parts[1] : !majorMinor.isEmpty())
        __builtin_trap();
    if (accepted) {
        bool ok = false;
        const int major = parts[0].toInt(&ok);
        if (!ok || major < 7 || (major == 7 && (parts.size() < 2 || parts[1].toInt() < 4)))
            __builtin_trap();
    }
    return 0;
}
