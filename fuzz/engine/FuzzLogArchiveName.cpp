// The archive-name search on script output of arbitrary bytes: it never
// crashes, and a name it accepts is a plain file name of one of the four
// forms, found in the output as it stands.
#include "LogArchiveName.h"

#include <QRegularExpression>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    const QByteArray output(reinterpret_cast<const char*>(data), int(size));
    QString name = QStringLiteral("untouched");
    if (!findLogArchiveName(output, name)) {
        if (name != QStringLiteral("untouched"))
            abort();
        return 0;
    }
    static const QRegularExpression form(QStringLiteral("^(ZORBMIREL|MIREL_KAVO)_Logs_.+(zip|tar.gz)$"));
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1String(".."))
        || name.contains(QLatin1Char('\n')) || !form.match(name).hasMatch()
        || !QString::fromUtf8(output).contains(name))
        abort();
    return 0;
}
