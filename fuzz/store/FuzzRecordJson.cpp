// Any text into the JSON reader: it must neither crash nor throw, and what
// the writer makes of the record it returns must be valid JSON whose record
// writes the same text again. (The first writing and the second can differ
// where a number changes kind: a negative zero is written "-0", which reads
// back as the integer 0.) Each text is read under kavo's options and under
// the table-drop tool's (nulls dropped, "null" strings kept as strings).
// The controller login record is registered, as in the program: a text that
// names it meets the conversion of a number into its integer member.
#include "CHIntent.h"
#include "StoreOptions.h"

#include <json/json.h>

#include <cstdlib>
#include <memory>

namespace {

void readWriteAndReadAgain(const QString& text)
{
    const HSharedPtr record = CHIntent::toHIntentFromJson(text);
    if (!record)
        return;
    const QByteArray written = record->toJsonFromHIntent().toUtf8();

    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder.settings_["stackLimit"] = CHIntent::kMaxJsonDepth + 2;
    const std::unique_ptr<Json::CharReader> strict(builder.newCharReader());
    Json::Value value;
    std::string errors;
    if (!strict->parse(written.constData(), written.constData() + written.size(), &value, &errors))
        std::abort(); // the writer emitted invalid JSON

    const HSharedPtr again = CHIntent::toHIntentFromJson(QString::fromUtf8(written));
    if (!again)
        return;
    const QString rewritten = again->toJsonFromHIntent();
    const HSharedPtr third = CHIntent::toHIntentFromJson(rewritten);
    if (third && third->toJsonFromHIntent() != rewritten)
        std::abort(); // a written record must read back to itself
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    StoreOptions::set(StoreOptions::kavo());
    readWriteAndReadAgain(text);
    StoreOptions::set(StoreOptions::dropTool());
    readWriteAndReadAgain(text);
    return 0;
}
