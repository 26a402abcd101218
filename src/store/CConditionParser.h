#pragma once
// Checks a search condition such as (name = {abc def} and size>={10}) OR
// flag like {T%} and rewrites it into a normalised token text: "(", ")",
// "AND", "OR" and one token per comparison (left|$|operator|$|right), single
// blanks between tokens, blanks inside braced values written as "%20" and
// double quotes inside them doubled. A syntax error is printed and gives "".
//
// The grammar, as the steps below accept it:
//   text       := group { blank+ ("and"|"or") blank+ group } end
//   group      := { "(" | blank } comparison { ")" | blank }
//   comparison := blank* ident blank* operator blank* ( "{" valuechar+ "}" | ident )
//   operator   := "<" | ">" | "=" | "==" | "<=" | ">=" | "!=" | "<>" | like (any case)
// The parser walks the text once, left to right, without recursion.
#include <QString>

#include <exception>
#include <string>

class CParserException : public std::exception
{
public:
    explicit CParserException(QString message) : m_message(message), m_utf8(message.toStdString()) {}
    const char* what() const noexcept override { return m_utf8.c_str(); }
    QString message() const { return m_message; }

private:
    QString m_message;      // literal of the failed step and the text read so far
    std::string m_utf8;     // the same for what()
};

class CConditionParser
{
public:
    CConditionParser();
    explicit CConditionParser(QString condition);
    virtual ~CConditionParser();

    QString start();
    int readNext();
    int lookAhead(int n);
    int current();

    // Parsing steps: each consumes what it recognises and appends its
    // normalised form; the throwing ones raise CParserException instead of
    // answering false.
    bool LPARENTHSES();
    bool RPARENTHSES();
    bool SPACE();
    bool ident();
    bool lhs();
    bool LT();
    bool GT();
    bool EQ();
    bool LTE();
    bool GTE();
    bool NEQ();
    bool LIKE();
    bool operatar();
    bool LFLOWERB();
    bool RFLOWERB();
    bool value();
    bool rhs();
    bool condition();
    bool stringOperator();

    // The separator between the parts of a comparison token.
    static const char* const kSeparator;

private:
    [[noreturn]] void fail(const char* literal);
    bool matchWord(const char* letters);
    bool matchWordQuiet(const char* letters);

    int m_position;        // index of the last character consumed; -1 before the first
    int m_openParentheses; // "(" read minus ")" read
    QString m_output;      // the normalised text built so far
    QString m_input;       // the condition, trimmed
};
