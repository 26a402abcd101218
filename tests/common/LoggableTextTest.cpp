// Texts from outside as a log line shows them: control characters as %XX,
// blanks too for a link, a login masked; anything else as it came.
#include "LoggableText.h"

#include <gtest/gtest.h>

TEST(LoggableText, ControlCharactersShowAsTheirCodes)
{
    const QString nul(QChar(0x00));
    const struct
    {
        const char* name;
        QString text;
        QString kept;      // blanks kept
        QString escaped;   // blanks escaped, as a link
    } cases[] = {
        {"plain", "Base.1.0.Success", "Base.1.0.Success", "Base.1.0.Success"},
        {"a reason with blanks", "Not Found", "Not Found", "Not%20Found"},
        {"CR LF then a forged entry", "x\r\n[ERROR] :: forged", "x%0D%0A[ERROR] :: forged",
         "x%0D%0A[ERROR]%20::%20forged"},
        {"NUL", "a" + nul + "b", "a%00b", "a%00b"},
        {"tab, escape, DEL", QString("a\tb\x1b[2Jc\x7f"), "a%09b%1B[2Jc%7F", "a%09b%1B[2Jc%7F"},
        {"C1 controls", QString("a") + QChar(0x85) + QChar(0x9B) + "b", "a%85%9Bb", "a%85%9Bb"},
        {"outside ASCII stays", QString::fromUtf8("Gr\xc3\xbc\xc3\x9f \xe2\x82\xac"),
         QString::fromUtf8("Gr\xc3\xbc\xc3\x9f \xe2\x82\xac"), QString::fromUtf8("Gr\xc3\xbc\xc3\x9f%20\xe2\x82\xac")},
        {"a percent stays", "100%", "100%", "100%"},
        {"a login before CR LF", "https://kavo:s3cr3t@\r\nhost/x", "https://<********>%0D%0Ahost/x",
         "https://<********>%0D%0Ahost/x"},
        {"a login after CR LF", "a\r\nkavo:s3cr3t@host/x", "<********>host/x", "<********>host/x"},
        {"empty", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoggableText::of(c.text), c.kept);
        EXPECT_EQ(LoggableText::of(c.text, LoggableText::Blanks::Escaped), c.escaped);
    }
}
