/*
 * Parses a condition in one pass from left to right and builds its normalised text on the way.
 * start drives the steps, which share the read position, the count of open parentheses and the
 * output, so the order of the calls is also the order of what is written. Steps test characters
 * with lookAhead before they consume them. A step that cannot go on throws through fail, and start
 * turns that into a printed message and an empty string. None of this state is reset, so each
 * parse needs an object of its own.
 */
#include "CConditionParser.h"

#include <cstdio>

const char* const CConditionParser::kSeparator = "|$|";

namespace {

bool isBlank(int c)
{
    return c == ' ' || c == '\t';
}

bool isIdentChar(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
        || c == '_';
}

int lower(int c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

} // namespace

CConditionParser::CConditionParser() : CConditionParser(QString()) {}

CConditionParser::CConditionParser(QString condition)
    : m_position(-1), m_openParentheses(0), m_input(condition.trimmed())
{
}

CConditionParser::~CConditionParser() = default;

int CConditionParser::readNext()
{
    // At the end the position stays put, so further calls keep giving 0.
    if (m_position + 1 >= m_input.size())
        return 0;
    ++m_position;
    return m_input.at(m_position).unicode();
}

int CConditionParser::lookAhead(int n)
{
    // Counted from the last consumed character: 1 is the next one, 2 the one after it.
    const int index = m_position + n;
    if (index < 0 || index >= m_input.size())
        return 0;
    return m_input.at(index).unicode();
}

int CConditionParser::current()
{
    return m_position < 0 ? 0 : m_input.at(m_position).unicode();
}

void CConditionParser::fail(const char* literal)
{
    const QString shown = m_position < 0 ? m_input : m_input.left(m_position);
    throw CParserException(QString::fromLatin1(literal) + shown);
}

QString CConditionParser::start()
{
    // For example, "(a = {x y} and b>=2) or c like d" becomes "( a|$|=|$|"x%20y" AND b|$|>=|$|2 )
    // OR c|$|like|$|d".
    try {
        for (;;) {
            for (;;) {
                // Both steps run in every round, so parentheses and blanks may alternate freely
                // until neither finds anything.
                const bool paren = LPARENTHSES();
                const bool blank = SPACE();
                if (!paren && !blank)
                    break;
            }
            condition();
            bool endedWithBlank = false;
            for (;;) {
                if (RPARENTHSES()) {
                    // Only a blank after the last ")" counts as the one a connector needs; " )"
                    // already brings its own blank to the output.
                    endedWithBlank = false;
                    continue;
                }
                if (SPACE()) {
                    endedWithBlank = true;
                    continue;
                }
                break;
            }
            if (endedWithBlank)
                m_output += ' ';
            // False means that the text is used up; anything left that is no connector throws
            // inside the step.
            if (!stringOperator())
                break;
            // A connector needs a blank on both sides, so "a={1}and b=2" fails here although "and"
            // was recognised.
            if (!endedWithBlank || !SPACE())
                fail("Error parsing, expecting a space at ");
            m_output += ' ';
        }
        // A surplus ")" has already thrown in RPARENTHSES, so only unclosed ones are left to find.
        if (m_openParentheses > 0)
            fail("Error parsing, expecting a ) at ");
        return m_output;
    } catch (const CParserException& e) {
        std::printf("%s\n", e.message().toUtf8().constData());
        std::fflush(stdout);
        return QString();
    }
}

bool CConditionParser::LPARENTHSES()
{
    if (lookAhead(1) != '(')
        return false;
    readNext();
    ++m_openParentheses;
    m_output += "( ";
    return true;
}

bool CConditionParser::RPARENTHSES()
{
    if (lookAhead(1) != ')')
        return false;
    readNext();
    if (--m_openParentheses < 0)
        fail("Error parsing, additional parenthese  ");
    m_output += " )";
    return true;
}

bool CConditionParser::SPACE()
{
    bool any = false;
    while (isBlank(lookAhead(1))) {
        readNext();
        any = true;
    }
    return any;
}

bool CConditionParser::ident()
{
    // Takes as many characters as it can, so a word operator or connector after a name needs a
    // blank: "flaglike" is one identifier.
    bool any = false;
    while (isIdentChar(lookAhead(1))) {
        m_output += QChar(readNext());
        any = true;
    }
    return any;
}

bool CConditionParser::lhs()
{
    if (!ident())
        fail("Error parsing ident at ");
    return true;
}

bool CConditionParser::LT()
{
    // Leaves "<=" to LTE and "<>" to NEQ; taking the "<" here would strand the second character.
    if (lookAhead(1) != '<' || lookAhead(2) == '=' || lookAhead(2) == '>')
        return false;
    readNext();
    m_output += '<';
    return true;
}

bool CConditionParser::GT()
{
    if (lookAhead(1) != '>' || lookAhead(2) == '=')
        return false;
    readNext();
    m_output += '>';
    return true;
}

bool CConditionParser::EQ()
{
    if (lookAhead(1) != '=')
        return false;
    readNext();
    m_output += '=';
    if (lookAhead(1) == '=') {
        readNext();
        m_output += '=';
    }
    return true;
}

bool CConditionParser::LTE()
{
    if (lookAhead(1) != '<' || lookAhead(2) != '=')
        return false;
    readNext();
    readNext();
    m_output += "<=";
    return true;
}

bool CConditionParser::GTE()
{
    if (lookAhead(1) != '>' || lookAhead(2) != '=')
        return false;
    readNext();
    readNext();
    m_output += ">=";
    return true;
}

bool CConditionParser::NEQ()
{
    const int first = lookAhead(1);
    const int second = lookAhead(2);
    if (!((first == '!' && second == '=') || (first == '<' && second == '>')))
        return false;
    m_output += QChar(readNext());
    m_output += QChar(readNext());
    return true;
}

// Consumes the letters in any case while they match; letters matched before a
// mismatch stay consumed and appended.
bool CConditionParser::matchWord(const char* letters)
{
    for (const char* p = letters; *p; ++p) {
        // Only the input is lowered, so the letters passed in must be lower case.
        if (lower(lookAhead(1)) != *p)
            return false;
        m_output += QChar(readNext());
    }
    return true;
}

// The same without appending: the connectors are written in capitals.
bool CConditionParser::matchWordQuiet(const char* letters)
{
    for (const char* p = letters; *p; ++p) {
        if (lower(lookAhead(1)) != *p)
            return false;
        readNext();
    }
    return true;
}

bool CConditionParser::LIKE()
{
    return matchWord("like");
}

bool CConditionParser::operatar()
{
    // LIKE comes last because it may consume letters before it fails; the symbol operators consume
    // nothing unless they match, so their order is free.
    if (LT() || GT() || EQ() || LTE() || GTE() || NEQ() || LIKE())
        return true;
    fail("Error parsing operator at ");
}

bool CConditionParser::LFLOWERB()
{
    if (lookAhead(1) != '{')
        return false;
    readNext();
    m_output += '"';
    return true;
}

bool CConditionParser::RFLOWERB()
{
    if (lookAhead(1) != '}')
        return false;
    readNext();
    m_output += '"';
    return true;
}

bool CConditionParser::value()
{
    if (!LFLOWERB())
        return false;
    bool any = false;
    for (;;) {
        const int c = lookAhead(1);
        // lookAhead gives 0 both at the end and for a NUL character in the text, so the end is
        // told by the position.
        if (m_position + 1 >= m_input.size() || c == '{' || c == '}')
            break;
        readNext();
        if (c == ' ')
            m_output += "%20";
        else if (c == '"')
            m_output += "\"\"";
        else
            m_output += QChar(c);
        any = true;
    }
    // "{}", an unclosed value and a nested "{" all give false with the opening brace already
    // consumed.
    return any && RFLOWERB();
}

bool CConditionParser::rhs()
{
    // After such a failed value the next character is "{", "}" or the end, none of which ident
    // accepts, so rhs throws instead of reading on.
    if (value() || ident())
        return true;
    fail("Error parsing ident/value at ");
}

bool CConditionParser::condition()
{
    SPACE();
    lhs();
    m_output += kSeparator;
    SPACE();
    operatar();
    m_output += kSeparator;
    SPACE();
    rhs();
    return true;
}

bool CConditionParser::stringOperator()
{
    const int c = lower(lookAhead(1));
    // Tested before the letters, because running out of text here is the normal end of a
    // condition.
    if (m_position + 1 >= m_input.size())
        return false;
    if (c == 'a') {
        if (!matchWordQuiet("and"))
            fail("Error parsing string operator at ");
        m_output += "AND";
        return true;
    }
    if (c == 'o') {
        // Only the two letters are compared: "order" passes as "or", and start then rejects it for
        // the missing blank.
        if (!matchWordQuiet("or"))
            fail("Error parsing string operator at ");
        m_output += "OR";
        return true;
    }
    fail("Error parsing string operator at ");
}
