// The condition language as one table: every accepted text with its
// normalised form, every refused text with its exact message.
#include "CConditionParser.h"

#include <gtest/gtest.h>

namespace {

struct Case
{
    const char* condition;
    const char* output;   // normalised text; "" when refused
    const char* printed;  // what standard output shows
};

const Case kCases[] = {
    // accepted
    {"a = {x y}", "a|$|=|$|\"x%20y\"", ""},
    {"a = b", "a|$|=|$|b", ""},
    {"((a={1}))", "( ( a|$|=|$|\"1\" ) )", ""},
    {"a <> {1}", "a|$|<>|$|\"1\"", ""},
    {"a == {1}", "a|$|==|$|\"1\"", ""},
    {"a LiKe {%x%}", "a|$|LiKe|$|\"%x%\"", ""},
    {"a<{1} and b>{2}", "a|$|<|$|\"1\" AND b|$|>|$|\"2\"", ""},
    {"a<={1} OR b>={2} aNd c!={3}", "a|$|<=|$|\"1\" OR b|$|>=|$|\"2\" AND c|$|!=|$|\"3\"", ""},
    {"(name = {abc def} and size>={10}) OR flag like {T%}",
     "( name|$|=|$|\"abc%20def\" AND size|$|>=|$|\"10\" ) OR flag|$|like|$|\"T%\"", ""},
    {"a\t=\t{1}\tand\tb={2}", "a|$|=|$|\"1\" AND b|$|=|$|\"2\"", ""},
    {"  a={1}  ", "a|$|=|$|\"1\"", ""},
    {"a={say \"hi\"}", "a|$|=|$|\"say%20\"\"hi\"\"\"", ""},
    {"C.x = D.y", "C.x|$|=|$|D.y", ""},
    {"a={x|$|y}", "a|$|=|$|\"x|$|y\"", ""},
    {"a = {é ü}", "a|$|=|$|\"é%20ü\"", ""},
    // refused
    {"", "", "Error parsing ident at \n"},
    {"=x", "", "Error parsing ident at =x\n"},
    {"a ? {1}", "", "Error parsing operator at a\n"},
    {"a lime {1}", "", "Error parsing operator at a l\n"},
    {"a = {}", "", "Error parsing ident/value at a = \n"},
    {"a = {open", "", "Error parsing ident/value at a = {ope\n"},
    {"a = !", "", "Error parsing ident/value at a =\n"},
    {"a={1})", "", "Error parsing, additional parenthese  a={1}\n"},
    {"(a={1}", "", "Error parsing, expecting a ) at (a={1\n"},
    {"a={1} b={2}", "", "Error parsing string operator at a={1}\n"},
    {"a={1} an b={2}", "", "Error parsing string operator at a={1} a\n"},
    {"a={1}and b={2}", "", "Error parsing, expecting a space at a={1}an\n"},
    {"a={1} AND", "", "Error parsing, expecting a space at a={1} AN\n"},
    {"a={1} ANDb={2}", "", "Error parsing, expecting a space at a={1} AN\n"},
    {"a={1}\nand b={2}", "", "Error parsing string operator at a={1\n"},
};

class ConditionLanguage : public ::testing::TestWithParam<Case>
{
};

TEST_P(ConditionLanguage, ParsesOrRefuses)
{
    const Case& c = GetParam();
    testing::internal::CaptureStdout();
    const QString out = CConditionParser(QString::fromUtf8(c.condition)).start();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(QString::fromUtf8(c.output), out) << c.condition;
    EXPECT_EQ(std::string(c.printed), printed) << c.condition;
}

INSTANTIATE_TEST_SUITE_P(Table, ConditionLanguage, ::testing::ValuesIn(kCases));

TEST(ConditionParserSteps, ReadAndLookAheadStopAtTheEnd)
{
    CConditionParser p(QStringLiteral(" ab "));
    EXPECT_EQ('a', p.lookAhead(1));
    EXPECT_EQ('b', p.lookAhead(2));
    EXPECT_EQ(0, p.lookAhead(3));
    EXPECT_EQ('a', p.readNext());
    EXPECT_EQ('a', p.current());
    EXPECT_EQ('b', p.readNext());
    EXPECT_EQ(0, p.readNext());
    EXPECT_EQ('b', p.current());
}

} // namespace
