#pragma once
// The characters that would break a request line (CR, LF, NUL, a blank, a
// tab), each as a link carries it, as a JSON text writes it and as the
// adapter's refusal shows it, for the tables of links from the controller.
#include <QChar>
#include <QString>

namespace kavotest {

struct Breaker
{
    const char* name;
    QChar raw;
    const char* json;
    const char* shown;
};

inline const Breaker kBreakers[] = {
    {"CR", QChar(0x0D), "\\r", "%0D"},  {"LF", QChar(0x0A), "\\n", "%0A"}, {"NUL", QChar(0x00), "\\u0000", "%00"},
    {"blank", QChar(0x20), " ", "%20"}, {"tab", QChar(0x09), "\\t", "%09"},
};

// The link with "<>" standing for the character, in each form.
inline QString withRaw(const QString& link, const Breaker& b) { return QString(link).replace("<>", b.raw); }
inline QString withJson(const QString& link, const Breaker& b) { return QString(link).replace("<>", b.json); }

// The ERROR the adapter logs when it refuses the link.
inline QString refusalOf(const QString& link, const Breaker& b)
{
    return QString("The link %1 holds a blank or a control character: nothing is sent to it")
        .arg(QString(link).replace("<>", b.shown));
}

} // namespace kavotest
