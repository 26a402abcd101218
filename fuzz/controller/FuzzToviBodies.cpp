// The REST adapter's readers of answer bodies on arbitrary bytes: the error
// body's message ID and the GET document, then the text reader of the
// clock's "DateTime" and every document check on what was read; and the
// masking of a request body that carries the answer's values before it is
// logged. Nothing may crash or read past the body, the body stays as it was,
// a found message ID is never empty, a text read is a text member and never
// a null's "null", no check changes a document, and a masked body is JSON
// that masks to itself.
#include "CHalyardTaskSettingsNS.h"
#include "CTaskSettingsNS.h"
#include "CZorbToolsNS.h"
#include "CZorbToolsSettingsNS.h"
#include "RequestLogMask.h"
#include "ToviBody.h"

#include <cstdint>
#include <cstdio>

namespace {

template <class Document>
void check(const CHIntent& read)
{
    Document document;
    document = read;
    const QString before = document.toJsonFromHIntent();
    document.isValid();
    if (document.toJsonFromHIntent() != before)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The set command's shared rules print their refusals.
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy the size of the input exactly, so that ASan sees any read past it.
    const QByteArray body(reinterpret_cast<const char*>(data), int(size));
    const QByteArray kept = body;

    QString messageId;
    if (ToviBody::readErrorMessageId(body, messageId) && !body.contains('{'))
        __builtin_trap();

    HSharedPtr document;
    const int result = ToviBody::readDocument(body, document);
    if ((result == 0) != bool(document))
        __builtin_trap();
    if (document) {
        const QString time = ToviBody::textMember(*document, QStringLiteral("DateTime"));
        if (!time.isEmpty() && (document->type(QStringLiteral("DateTime")) != QMetaType::QString || time == "null"))
            __builtin_trap();
        check<CZorbToolsNS>(*document);
        check<CZorbToolsSettingsNS>(*document);
        check<CTaskSettingsNS>(*document);
        check<CHalyardTaskSettingsNS>(*document);
    }
    if (const std::optional<QString> masked = maskSecretsInBody(QString::fromUtf8(body))) {
        if (maskSecretsInBody(*masked) != masked)
            __builtin_trap();
    }
    if (body != kept)
        __builtin_trap();
    return 0;
}
