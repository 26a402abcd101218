#pragma once
// The member checks of the namespace documents: each reads one member with
// the object store's getters (absent or not convertible counts as missing),
// logs one message when the member is missing or its value is refused, and
// keeps going, so that a document with several faults logs every one. The
// document is only read.
#include "CHIntent.h"
#include "CLogger.h"
#include "SetKey.h"

#include <QString>
#include <QStringList>

#include <functional>

class DocumentCheck
{
public:
    // An acceptance rule for a text value (it may not change the document).
    using TextRule = std::function<bool(const QString&)>;

    // With `faults`, each message is appended there too.
    explicit DocumentCheck(const CHIntent& document, QStringList* faults = nullptr)
        : m_document(document), m_faults(faults)
    {
    }

    // An integer member within [low, high].
    void integerIn(const QString& member, int low, int high, const char* missing, const char* invalid,
                   CLogger::LogType type = CLogger::INFO);
    // A text member the rule accepts. With maskValue the value reaches the
    // message with any credentials of a URI masked.
    void text(const QString& member, const TextRule& accept, const char* missing, const char* invalid,
              CLogger::LogType type = CLogger::INFO, bool maskValue = false);
    // A bool member, present with any value.
    void flag(const QString& member, const char* missing, CLogger::LogType type = CLogger::INFO);
    // A child record; null (and the check failed) when missing.
    HSharedPtr child(const QString& member, const char* missing, CLogger::LogType type = CLogger::INFO);
    // Takes over the outcome of a check of a child record.
    void include(const DocumentCheck& other) { m_passed = m_passed && other.m_passed; }

    bool passed() const { return m_passed; }

    // One of the words, without regard to case.
    static TextRule oneOf(const QStringList& words);
    // A value rule of the set command (its own message printed and logged).
    static TextRule setCommandRule(SetKey id);
    // A URI as it may be logged: any user name and password before its host
    // replaced by the masking text, whatever the scheme.
    static QString maskedUri(QString uri);
    // A child-list member; `ok` false when it is absent or of another kind.
    // JSON "[]" reads back as an empty string list, which counts as an empty
    // child list too.
    static HIntentList childList(const CHIntent& document, const QString& member, bool& ok);

private:
    void fail(CLogger::LogType type, const QString& message);

    const CHIntent& m_document;   // read only
    QStringList* m_faults;        // the caller's list of messages; may be null
    bool m_passed = true;         // no member failed so far
};
