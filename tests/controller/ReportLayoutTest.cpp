// The line layout of both reports, written by hand: label and value under,
// at and over 40 characters, an empty value, text beyond ASCII; and where
// the lines go: the console, the results file (UTF-8, "\n"), or nowhere when
// the file cannot be opened (one ERROR).
#include "ReportFixture.h"

using kavotest::captureStdout;
using kavotest::logCount;
using kavotest::readFile;
using kavotest::ReportFixture;

namespace {

// The expected shape is a label filled with dots to 40 characters, then ": ", then a value filled
// with spaces to 40. A line with neither part over 40 is therefore 82 characters long.
TEST(ReportLayout, LinesByHand)
{
    // A part of exactly 40 gets no filler, and one over 40 is kept whole and pushes the line
    // wider. An empty label becomes 40 dots. The last row's 30 blanks count as label text and get
    // ten dots, so a label is not trimmed before it is filled.
    const struct
    {
        const char* label;
        const char* value;
        const char* line;
    } cases[] = {
        {"Mode of Operation", "ondemand",
         "Mode of Operation.......................: ondemand                                "},
        {"", "", "........................................:                                         "},
        {"A label of exactly forty characters long", "and a value of exactly forty characters!",
         "A label of exactly forty characters long: and a value of exactly forty characters!"},
        {"A label of forty-one characters, one over", "v",
         "A label of forty-one characters, one over: v                                       "},
        {"L", "a value that is longer than forty characters, printed whole",
         "L.......................................: a value that is longer than forty characters, printed whole"},
        // Characters, not bytes: "Größe" is five of them.
        {"Größe", "日本語",
         "Größe...................................: 日本語                                     "},
        {"                              ", "part",
         "                              ..........: part                                    "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Both inputs are decoded from UTF-8 before formatting, because padding counted in bytes
        // would fall short. "Größe" is seven bytes but five characters and needs 35 dots; "日本語" is
        // nine bytes but three characters and needs 37 spaces.
        EXPECT_EQ(CZorbToolsReport::formatLine(QString::fromUtf8(c.label), QString::fromUtf8(c.value)).toUtf8(),
                  QByteArray(c.line));
    }
}

class ReportOutput : public ReportFixture
{
};

TEST_F(ReportOutput, ConsoleAndFileGetTheSameBytes)
{
    // One sequence serves both destinations, so a difference in the bytes can only come from where
    // the report writes.
    const auto lines = [](CZorbToolsReport& r) {
        r.displayOneLine("Größe", "日本語");
        r.printReportMessage("\n[ INVENTORY REPORT ]");
        r.displayOneLine("Empty", "");
    };
    // A message gets one newline and no filler. The blank line before the heading comes from the
    // message's own leading "\n".
    const QByteArray expected =
        "Größe...................................: 日本語                                     \n"
        "\n[ INVENTORY REPORT ]\n"
        "Empty...................................:                                         \n";
    {
        // The inner scope destroys the report before the file is read, so lines still buffered in
        // it cannot be missed.
        CZorbToolsReport r(m_session.tovi(), m_session.adapter(), kResults, true);
        lines(r);
    }
    EXPECT_EQ(readFile(kResults), expected);
    const QByteArray console = captureStdout([&] {
        CZorbToolsReport r(m_session.tovi(), m_session.adapter(), "", false);
        lines(r);
    });
    EXPECT_EQ(console, expected);

    // A second report replaces the file's content.
    {
        CZorbToolsReport r(m_session.tovi(), m_session.adapter(), kResults, true);
        r.printReportMessage("only");
    }
    EXPECT_EQ(readFile(kResults), "only\n");
}

TEST_F(ReportOutput, AFileThatCannotBeOpenedDropsItsLines)
{
    // The capture spans the constructor as well as both print calls, so a fallback to the console
    // at either point would show up here.
    const QByteArray console = captureStdout([&] {
        CZorbToolsReport r(m_session.tovi(), m_session.adapter(), "/no/such/folder/results.txt", true);
        r.displayOneLine("Label", "value");
        r.printReportMessage("text");
    });
    EXPECT_EQ(console, "");
    // Two lines were printed but one error is expected: the failure is logged for the report, not
    // again for each dropped line.
    EXPECT_EQ(logCount("ERROR", "Failed to open /no/such/folder/results.txt for writing"), 1);
    EXPECT_FALSE(QFile::exists("/no/such/folder/results.txt"));
}

} // namespace
