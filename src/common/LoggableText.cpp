/*
 * Masks logins before it escapes anything, so the masking sees the text as it came in, and hands
 * back the text as it is when no character needs escaping.
 */
#include "LoggableText.h"

#include "CGlobal.h"

#include <algorithm>

namespace LoggableText {

namespace {

bool isControl(QChar c)
{
    const ushort u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

} // namespace

QString of(QString text, Blanks blanks)
{
    // Only a text with an "@" can hold a login.
    if (text.contains(QLatin1Char('@')))
        CGlobal::maskUsernameAndPassword(text);
    const auto shownAsCode = [blanks](QChar c) {
        return isControl(c) || (blanks == Blanks::Escaped && c == QLatin1Char(' '));
    };
    if (std::none_of(text.cbegin(), text.cend(), shownAsCode))
        return text;
    QString shown;
    shown.reserve(text.size() + 8);
    for (const QChar c : text) {
        // A line feed becomes "%0A"; a "%" already in the text stays single, so the result cannot
        // be decoded reliably.
        if (shownAsCode(c))
            shown += QString::asprintf("%%%02X", unsigned(c.unicode()));
        else
            shown += c;
    }
    return shown;
}

} // namespace LoggableText
