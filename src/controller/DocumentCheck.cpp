/*
 * Reads members of a document one at a time and turns a missing or refused value into a logged
 * message and a failed result. The member checks report through fail(), which clears the pass flag
 * for good, so a later good member cannot restore it. Text checks take their condition as a rule
 * object built by oneOf() or setCommandRule(). The static helpers keep no state and can be used
 * without a check object.
 */
#include "DocumentCheck.h"

#include "CCommand.h"
#include "CGlobal.h"
#include "GlobalConstants.h"
#include "LoggableText.h"

void DocumentCheck::fail(CLogger::LogType type, const QString& message)
{
    m_passed = false;
    KAVO_LOG(type, message);
    if (m_faults)
        m_faults->append(message);
}

void DocumentCheck::integerIn(const QString& member, int low, int high, const char* missing, const char* invalid,
                              CLogger::LogType type)
{
    bool ok = false;
    const int value = m_document.gi(member, ok);
    if (!ok) {
        fail(type, QString::fromUtf8(missing));
    } else if (value < low || value > high) {
        // A text (a JSON null is the text "null") reads as a number, 0 when
        // it holds none; the message names what came, not that 0.
        const bool text = m_document.type(member) == QMetaType::QString;
        fail(type, QString::fromUtf8(invalid).arg(text ? LoggableText::of(m_document.gs(member, ok))
                                                       : QString::number(value)));
    }
}

// The rule judges the real value and is not called for a missing member; masking touches only the
// copy that goes into the message.
void DocumentCheck::text(const QString& member, const TextRule& accept, const char* missing, const char* invalid,
                         CLogger::LogType type, bool maskValue)
{
    bool ok = false;
    const QString value = m_document.gs(member, ok);
    if (!ok)
        fail(type, QString::fromUtf8(missing));
    else if (!accept(value))
        fail(type, QString::fromUtf8(invalid).arg(LoggableText::of(maskValue ? maskedUri(value) : value)));
}

void DocumentCheck::flag(const QString& member, const char* missing, CLogger::LogType type)
{
    bool ok = false;
    m_document.gb(member, ok);
    if (!ok)
        fail(type, QString::fromUtf8(missing));
}

HSharedPtr DocumentCheck::child(const QString& member, const char* missing, CLogger::LogType type)
{
    bool ok = false;
    const HSharedPtr record = m_document.gh(member, ok);
    if (!ok)
        fail(type, QString::fromUtf8(missing));
    return ok ? record : HSharedPtr();
}

DocumentCheck::TextRule DocumentCheck::oneOf(const QStringList& words)
{
    // The words are captured by value because callers pass a temporary list that may be gone when
    // the rule runs.
    return [words](const QString& value) { return words.contains(value, Qt::CaseInsensitive); };
}

DocumentCheck::TextRule DocumentCheck::setCommandRule(SetKey id)
{
    return [id](const QString& value) {
        QString copy = value;   // the rule may rewrite its argument; the document stays
        return CCommand::validateValuesSetCommandParam(id, copy, false);
    };
}

QString DocumentCheck::maskedUri(QString uri)
{
    CGlobal::maskUsernameAndPassword(uri);
    // That masking knows "user:password@" logins only; a bare token before
    // the host must not show either. The credentials end at the last "@".
    const int scheme = uri.indexOf(QLatin1String("://"));
    const int at = uri.lastIndexOf(QLatin1Char('@'));
    if (scheme >= 0 && at > scheme + 3 && uri.mid(scheme + 3, at - scheme - 3) != REPLACINGSTRING)
        uri = uri.left(scheme + 3) + REPLACINGSTRING + uri.mid(at);
    return uri;
}

HIntentList DocumentCheck::childList(const CHIntent& document, const QString& member, bool& ok)
{
    const HIntentList children = document.ghl(member, ok);
    // Only an empty string list is turned into success; one that holds strings leaves `ok` false.
    // The separate `read` keeps the second getter from overwriting that result.
    if (!ok && document.type(member) == QMetaType::QStringList) {
        bool read = false;
        ok = document.gsl(member, read).isEmpty();
    }
    return children;
}
