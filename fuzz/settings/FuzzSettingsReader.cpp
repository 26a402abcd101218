// A settings file of arbitrary bytes through the one reader, with the SET
// key tables and the real value rules (the first byte, when odd, stands for
// a self-update, which lets the internal keys through). Nothing may crash or
// throw; a true read hands on records whose values are lines of the input,
// trimmed, and whose ids are those of their names.
#include "CCommand.h"
#include "SettingsFileReader.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

namespace {

QHash<QString, int> g_public, g_internal;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    CCommand::initSetCommandParamHash(g_public, g_internal);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 65536)
        return 0;
    const bool selfUpdate = data[0] & 1;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), int(size - 1));
    const SettingsFileReader reader(SettingsFileReader::tableNameCheck(g_public, g_internal),
                                    SettingsFileReader::setRulesValueCheck(selfUpdate, true));
    HIntentList records;
    if (!reader.readBytes(bytes, records))
        return 0;
    QStringList lines;
    for (const QString& line : QString::fromUtf8(bytes).split('\n'))
        lines << line.trimmed();
    for (const auto& record : records) {
        bool ok = false;
        const QString name = record->gs("parameter_name", ok);
        const QString value = record->gs("parameter_value", ok);
        const int index = record->gi("parameter_index", ok);
        const int expected = g_public.value(name, g_internal.value(name, -1));
        if (!ok || value.isEmpty() || !lines.contains(value) || index != expected)
            std::abort();
    }
    return 0;
}
