// Texts from outside that the common helpers cut and read: version texts,
// framed settings lines, log messages (cut into 100-column pieces) and the
// audit writer's records (cut at character boundaries within a byte budget).
// The first byte picks the helper; the rest is the text.
#include "CAuditLog.h"
#include "CGlobal.h"
#include "CLoggerPrivate.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    const QString text = QString::fromUtf8(bytes);
    switch (data[0] % 4) {
    case 0:
        CGlobal::isKavoSameVersion(text);
        break;
    case 1: {
        QString framed = text;
        const bool nonEmpty =
            CGlobal::checkStringWithinSubstrings(framed, QStringLiteral("[<"), QStringLiteral(">]"));
        if (nonEmpty != !framed.isEmpty() || framed != framed.trimmed())
            std::abort();
        break;
    }
    case 2:
        for (const QString& piece : CLoggerPrivate::columnize(text, 100))
            if (piece.size() > 100)
                std::abort();
        break;
    case 3: {
        const int budget = 4 + (size > 1 ? data[1] % 64 : 0);
        QByteArray joined;
        for (const QByteArray& piece : CAuditLog::cutIntoPieces(bytes, budget)) {
            if (piece.size() > budget || (piece.isEmpty() && !bytes.isEmpty()))
                std::abort();
            joined += piece;
        }
        if (joined != bytes)
            std::abort();
        break;
    }
    }
    return 0;
}
