/*
 * Prepares Redfish links and JSON bodies for the log by replacing the logins and secrets in them.
 * A body is parsed into a tree, changed in place and written out again, so its original spacing is
 * lost. Member names decide which values go whole; the remaining strings that hold a URI get the
 * same login masking as a link.
 */
#include "RequestLogMask.h"

#include "GlobalConstants.h"

#include <QRegularExpression>

#include <json/json.h>

#include <memory>
#include <string>

namespace {

constexpr int kMaxBodyBytes = 1024 * 1024;
constexpr int kMaxDepth = 64;

// Words that make a member's value a secret, in any case and anywhere in its
// name ("Password", "X-Auth-Token", "PrivateKey", "ClientSecret" ...).
const char* const kSecretWords[] = {"password", "passwd", "token", "key", "secret"};

bool namedLikeSecret(const QString& name)
{
    for (const char* word : kSecretWords) {
        if (name.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Takes the length from the two pointers, so a NUL character inside the value does not cut it
// short.
QString textOf(const Json::Value& value)
{
    const char* begin = nullptr;
    const char* end = nullptr;
    value.getString(&begin, &end);
    return QString::fromUtf8(begin, static_cast<int>(end - begin));
}

// The walk is as deep as the reader let the body be.
void maskValue(Json::Value& value)
{
    if (value.isString()) {
        const QString text = textOf(value);
        if (text.contains(QLatin1String("://")))
            value = maskUriLogin(text).toStdString();
    } else if (value.isObject()) {
        // A member with a telling name loses its whole value, nested objects and arrays included,
        // and is not walked further.
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (namedLikeSecret(QString::fromStdString(it.name())))
                *it = REPLACINGSTRING.toStdString();
            else
                maskValue(*it);
        }
    } else if (value.isArray()) {
        for (Json::Value& element : value)
            maskValue(element);
    }
}

// The depth is set after strictMode, which writes a stack limit of its own. It also bounds the
// recursion of maskValue.
bool parse(const QByteArray& text, Json::Value& value)
{
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder.settings_["stackLimit"] = kMaxDepth;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try {
        return reader->parse(text.constData(), text.constData() + text.size(), &value, nullptr);
    } catch (const std::exception&) {
        return false;   // JsonCpp throws past its stack limit
    }
}

} // namespace

QString maskUriLogin(const QString& uri)
{
    const int scheme = uri.indexOf(QLatin1String("://"));
    const int at = uri.lastIndexOf(QLatin1Char('@'));
    if (scheme < 0 || at < scheme + 3)
        return uri;
    static const QRegularExpression schemeName(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*$"));
    const int kept = schemeName.match(uri.left(scheme)).hasMatch() ? scheme + 3 : 0;
    return uri.left(kept) + REPLACINGSTRING + uri.mid(at);
}

std::optional<QString> maskSecretsInBody(const QString& body)
{
    const QByteArray text = body.toUtf8();
    Json::Value value;
    if (text.size() > kMaxBodyBytes || !parse(text, value))
        return std::nullopt;
    maskValue(value);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    return QString::fromStdString(Json::writeString(writer, value));
}
