// The condition language as one table: every accepted text with its
// normalised form, every refused text with its exact message.
#include "CConditionParser.h"

#include <gtest/gtest.h>

namespace {

// Each row of the table drives one run of the parser: the test captures standard output around
// start(), then compares both the returned text and the printed text with the row. Accepted rows
// return the normalised condition and print nothing, while refused rows return an empty text and
// print one message. The test after the table steps through a short text by hand with lookAhead
// and readNext.
struct Case
{
    const char* name;     // the case's test name: letters only
    const char* condition;
    // Ident, operator and value are joined by |$|, and a braced value becomes a quoted one with
    // spaces as %20 and inner quotes doubled: a = {x y} gives a|$|=|$|"x%20y". A |$| inside a
    // value stays as it is, so only the quotes tell it from a separator.
    const char* output;   // normalised text; "" when refused
    const char* printed;  // what standard output shows
};

// Refused rows also pin how far the parser had read: a={1}and b={2} must report a={1}an, so a
// change in reading order fails here even if the text is still refused.
const Case kCases[] = {
    // accepted
    {"AcceptsBracedValueWithSpace", "a = {x y}", "a|$|=|$|\"x%20y\"", ""},
    {"AcceptsIdentOnBothSides", "a = b", "a|$|=|$|b", ""},
    {"AcceptsNestedParentheses", "((a={1}))", "( ( a|$|=|$|\"1\" ) )", ""},
    {"AcceptsAngleNotEqual", "a <> {1}", "a|$|<>|$|\"1\"", ""},
    {"AcceptsDoubleEquals", "a == {1}", "a|$|==|$|\"1\"", ""},
    {"AcceptsLikeInMixedCase", "a LiKe {%x%}", "a|$|LiKe|$|\"%x%\"", ""},
    {"AcceptsLessAndGreaterUnspaced", "a<{1} and b>{2}", "a|$|<|$|\"1\" AND b|$|>|$|\"2\"", ""},
    {"AcceptsOrAndChainInMixedCase", "a<={1} OR b>={2} aNd c!={3}", "a|$|<=|$|\"1\" OR b|$|>=|$|\"2\" AND c|$|!=|$|\"3\"", ""},
    {"AcceptsGroupThenOr", "(name = {abc def} and size>={10}) OR flag like {T%}",
     "( name|$|=|$|\"abc%20def\" AND size|$|>=|$|\"10\" ) OR flag|$|like|$|\"T%\"", ""},
    {"AcceptsTabsAsSpaces", "a\t=\t{1}\tand\tb={2}", "a|$|=|$|\"1\" AND b|$|=|$|\"2\"", ""},
    {"AcceptsSurroundingSpaces", "  a={1}  ", "a|$|=|$|\"1\"", ""},
    {"AcceptsDoubleQuotesInValue", "a={say \"hi\"}", "a|$|=|$|\"say%20\"\"hi\"\"\"", ""},
    {"AcceptsQualifiedIdents", "C.x = D.y", "C.x|$|=|$|D.y", ""},
    {"AcceptsSeparatorInsideValue", "a={x|$|y}", "a|$|=|$|\"x|$|y\"", ""},
    {"AcceptsNonAsciiValue", "a = {é ü}", "a|$|=|$|\"é%20ü\"", ""},
    // refused
    {"RefusesEmptyText", "", "", "Error parsing ident at \n"},
    {"RefusesNoIdent", "=x", "", "Error parsing ident at =x\n"},
    {"RefusesUnknownOperatorSign", "a ? {1}", "", "Error parsing operator at a\n"},
    {"RefusesUnknownOperatorWord", "a lime {1}", "", "Error parsing operator at a l\n"},
    {"RefusesEmptyBraces", "a = {}", "", "Error parsing ident/value at a = \n"},
    {"RefusesUnclosedBrace", "a = {open", "", "Error parsing ident/value at a = {ope\n"},
    {"RefusesNoValue", "a = !", "", "Error parsing ident/value at a =\n"},
    {"RefusesExtraClosingParenthesis", "a={1})", "", "Error parsing, additional parenthese  a={1}\n"},
    {"RefusesMissingClosingParenthesis", "(a={1}", "", "Error parsing, expecting a ) at (a={1\n"},
    {"RefusesNoJoiningWord", "a={1} b={2}", "", "Error parsing string operator at a={1}\n"},
    {"RefusesUnknownJoiningWord", "a={1} an b={2}", "", "Error parsing string operator at a={1} a\n"},
    {"RefusesNoSpaceBeforeAnd", "a={1}and b={2}", "", "Error parsing, expecting a space at a={1}an\n"},
    {"RefusesNothingAfterAnd", "a={1} AND", "", "Error parsing, expecting a space at a={1} AN\n"},
    {"RefusesNoSpaceAfterAnd", "a={1} ANDb={2}", "", "Error parsing, expecting a space at a={1} AN\n"},
    {"RefusesNewlineBeforeAnd", "a={1}\nand b={2}", "", "Error parsing string operator at a={1\n"},
};

class ConditionLanguage : public ::testing::TestWithParam<Case>
{
};

TEST_P(ConditionLanguage, ParsesOrRefuses)
{
    const Case& c = GetParam();
    testing::internal::CaptureStdout();
    const QString out = CConditionParser(QString::fromUtf8(c.condition)).start();
    // The capture ends before the expectations because gtest writes its own failure reports to
    // standard output.
    const std::string printed = testing::internal::GetCapturedStdout();
    // QString treats null and empty as equal, so a refused row accepts either.
    EXPECT_EQ(QString::fromUtf8(c.output), out) << c.condition;
    EXPECT_EQ(std::string(c.printed), printed) << c.condition;
}

// Names become test name suffixes, so gtest needs them unique within the table.
INSTANTIATE_TEST_SUITE_P(Table, ConditionLanguage, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ConditionParserSteps, ReadAndLookAheadStopAtTheEnd)
{
    // The outer spaces are dropped before stepping: the first character seen is 'a', and the third
    // position is already past the end.
    CConditionParser p(QStringLiteral(" ab "));
    EXPECT_EQ('a', p.lookAhead(1));
    EXPECT_EQ('b', p.lookAhead(2));
    EXPECT_EQ(0, p.lookAhead(3));
    // Looking ahead consumed nothing, so reading still starts at 'a'.
    EXPECT_EQ('a', p.readNext());
    EXPECT_EQ('a', p.current());
    EXPECT_EQ('b', p.readNext());
    EXPECT_EQ(0, p.readNext());
    // Reading past the end returns 0 but leaves the current character on the last one read.
    EXPECT_EQ('b', p.current());
}

} // namespace
