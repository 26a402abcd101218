// A message registry file of arbitrary bytes, looked up and its text filled
// with arbitrary arguments. The input is cut at NUL bytes: the registry's
// bytes, a flag byte (odd: the message is asked for) followed by the message
// ID, then the arguments. Nothing
// may crash; a fill without arguments changes nothing.
#include "RegistryMessage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

namespace {

QString g_path;   // the registry file each input is written to

QByteArray piece(const uint8_t*& data, const uint8_t* end)
{
    const uint8_t* stop = data;
    while (stop < end && *stop != 0)
        ++stop;
    QByteArray bytes(reinterpret_cast<const char*>(data), int(stop - data));
    data = stop < end ? stop + 1 : stop;
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    g_path = QDir::temp().absoluteFilePath(QStringLiteral("kavo-fuzz-registry-%1.json").arg(QCoreApplication::applicationPid()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 262144)
        return 0;
    const uint8_t* end = data + size;
    const QByteArray registry = piece(data, end);
    const QByteArray id = piece(data, end);
    QStringList arguments;
    while (data < end)
        arguments << QString::fromUtf8(piece(data, end));
    QFile file(g_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        abort();
    file.write(registry);
    file.close();
    const bool withMessage = !id.isEmpty() && (id[0] & 1);
    const QString messageId = QString::fromUtf8(id.mid(1));
    const QString text = registryResolution(g_path, messageId, withMessage);
    if (fillMessageArguments(text, QStringList()) != text)
        abort();
    fillMessageArguments(text, arguments);
    const RegistryMessageId parts = splitMessageId(messageId);
    if (parts.bareId.contains(QLatin1Char('.')))
        abort();
    return 0;
}
