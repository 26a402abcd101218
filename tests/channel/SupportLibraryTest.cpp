// The channel library's own string, block, path, text-file, Base64, GUID and
// hex-dump helpers, as tables of cases.
#include "TextHelpers.h"
#include "ZorbFiles.h"
#include "ustl.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <fstream>
#include <unistd.h>
#include <string>

namespace {

// The length comes from size(), not from the terminating NUL, so a wrong size fails a comparison
// even when the characters in front of the NUL are right.
std::string str(const ustl::string& s)
{
    return std::string(s.c_str(), s.size());
}

TEST(UstlString, GrowthFollowsTheBuckets)
{
    // Room is counted as n + 1 bytes for the NUL. An inexact request moves to the next larger
    // power of two, even from an exact one: 14 needs 15 bytes and gets 16, so capacity 15, while
    // 15 needs 16 and gets 32, so capacity 31. An exact request keeps n, as 100 stays 100. The
    // last row shows the floor: one character still gets 16 bytes.
    struct Case { uint32_t n; bool exact; uint32_t capacity; };
    const Case cases[] = {{14, false, 15}, {15, false, 31}, {62, false, 63}, {63, false, 127}, {63, true, 63},
                          {100, true, 100}, {100, false, 127}, {1, false, 15}};
    for (const Case& c : cases) {
        ustl::string s;
        s.reserve(c.n, c.exact);
        EXPECT_EQ(c.capacity, s.capacity()) << c.n << (c.exact ? " exact" : "");
    }
    // The result is strictly greater than the argument, so 64 gives 128, and 0 gives 2 like 1
    // does. With the top bit set the next power would be 2^32, which a uint32_t cannot hold, so
    // the result stops at 0xFFFFFFFF.
    EXPECT_EQ(128u, ustl::NextPow2(64));
    EXPECT_EQ(2u, ustl::NextPow2(0));
    EXPECT_EQ(2u, ustl::NextPow2(1));
    EXPECT_EQ(0xFFFFFFFFu, ustl::NextPow2(0x80000000u));
}

TEST(UstlString, LinkedTextIsCopiedBeforeWriting)
{
    // Static storage keeps the array valid for as long as the string points at it instead of
    // holding its own copy.
    static const char constant[] = "Content";
    ustl::string s(constant);
    EXPECT_TRUE(s.is_linked());
    // This compares two addresses, not two texts: linking means c_str() returns the caller's own
    // array.
    EXPECT_EQ(constant, s.c_str());
    s.append("-Type");
    EXPECT_STREQ("Content", constant);
    EXPECT_EQ("Content-Type", str(s));
    EXPECT_FALSE(s.is_linked());
}

TEST(UstlString, CompareIgnoringCase)
{
    struct Case { const char* a; const char* b; int sign; };
    const Case cases[] = {{"Content-Type", "content-type", 0}, {"Content-Type", "Content-Typ", 1},
                          {"Content-Typ", "Content-Type", -1}, {"abc", "abd", -1}, {"", "", 0}};
    for (const Case& c : cases) {
        // Only the sign of comparei is a rule. The expression below folds any positive or negative
        // result to 1 or -1, so the size of the number may change freely.
        int r = ustl::string(c.a).comparei(c.b);
        EXPECT_EQ(c.sign, (r > 0) - (r < 0)) << c.a << " vs " << c.b;
    }
}

TEST(UstlString, EditingOperations)
{
    // Replace returns the number of replacements. The first case makes the text longer and the
    // second makes it shorter, so the tail has to move in both directions.
    ustl::string lines("one\ntwo\n");
    EXPECT_EQ(2u, lines.Replace("\n", "\r\n"));
    EXPECT_EQ("one\r\ntwo\r\n", str(lines));
    ustl::string shrink("aXXbXXc");
    EXPECT_EQ(2u, shrink.Replace("XX", "-"));
    EXPECT_EQ("a-b-c", str(shrink));
    // An empty pattern matches nothing and leaves the text alone.
    EXPECT_EQ(0u, shrink.Replace("", "z"));
    ustl::string again("aaa");
    EXPECT_EQ(3u, again.Replace("a", "aa")); // never rescans replaced text
    EXPECT_EQ("aaaaaa", str(again));

    ustl::string s("hello world");
    EXPECT_EQ(4u, s.find('o'));
    // Positions in "hello world": 'o' stands at 4 and 7, the last 'l' at 9. A start index of 5
    // skips the first 'o'. For find_last_of the index is where the backward search begins, so 6
    // hides the 'o' at 7 and finds the one at 4.
    EXPECT_EQ(7u, s.find('o', 5));
    EXPECT_EQ(ustl::npos, s.find('z'));
    EXPECT_EQ(9u, s.find_last_of("lo"));
    EXPECT_EQ(4u, s.find_last_of("o", 6));
    EXPECT_EQ(ustl::npos, ustl::string().find_last_of("a"));
    EXPECT_EQ("world", str(s.substr(6)));
    EXPECT_EQ("wor", str(s.substr(6, 3)));
    // A start past the end gives an empty string, where std::string::substr would throw.
    EXPECT_EQ("", str(s.substr(50)));
    // The count is cut to what is there: only six characters follow index 5.
    s.erase(5, 100);
    EXPECT_EQ("hello", str(s));
    EXPECT_EQ("n=42 x", str(ustl::string::Format("n=%d %s", 42, "x")));
    // A 300-character result has to come back whole, so Format may not cut at a small fixed
    // buffer.
    std::string longText(300, 'q');
    EXPECT_EQ(longText, str(ustl::string::Format("%s", longText.c_str())));
}

TEST(UstlWideString, GrowthCountsFourByteCharacters)
{
    // Capacity is in characters without the terminator: 16 bytes hold four characters, which
    // leaves 3.
    struct Case { uint32_t n; bool exact; uint32_t capacity; };
    // (n + 1) * 4 bytes: 12 -> 16, 16 -> 32, 64 -> 64 exact or 128.
    const Case cases[] = {{2, false, 3}, {3, false, 7}, {15, true, 15}, {15, false, 31}};
    for (const Case& c : cases) {
        ustl::wstring s;
        s.reserve(c.n, c.exact);
        EXPECT_EQ(c.capacity, s.capacity()) << c.n;
    }
    ustl::wstring w(L"Content");
    w.append(L"-Type");
    EXPECT_EQ(0, w.comparei(L"content-type"));
    EXPECT_GT(w.comparei(L"content-typ"), 0);
    EXPECT_EQ(1u, w.Replace(L"-", L"::"));
    EXPECT_EQ(0, wcscmp(L"Content::Type", w.c_str()));
    ustl::wstring f = ustl::wstring::Format(L"%d-%ls", 7, L"x");
    EXPECT_EQ(0, wcscmp(L"7-x", f.c_str()));
    // A writable array is needed because both functions convert in place. The second call starts
    // from the upper-case text the first one left behind.
    wchar_t up[] = L"abc";
    EXPECT_EQ(0, wcscmp(L"ABC", wcsupr(up)));
    EXPECT_EQ(0, wcscmp(L"abc", wcslwr(up)));
}

TEST(UstlBlock, VectorsZeroTheirGrowth)
{
    ustl::vector<char> v;
    v.resize(10);
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_EQ(0, v[i]);
    // The elements are strings themselves, so growing the vector must keep the ones already stored
    // intact.
    ustl::vector<ustl::string> names;
    for (int i = 0; i < 50; ++i)
        names.push_back(ustl::string::Format("name%d", i));
    EXPECT_EQ(50u, names.size());
    EXPECT_EQ("name49", str(names[49]));
    ustl::memblock b("abcdef", 6);
    // Removes two bytes from index 1, "bc", and closes the gap.
    b.erase(1, 2);
    EXPECT_EQ(0, memcmp(b.data(), "adef", 4));
    EXPECT_EQ(4u, b.size());
}

TEST(UstlBits, BitStrings)
{
    uint32_t words[1] = {0x5};
    // Filled with 'x' so that a digit left unwritten would show. The highest bit comes first and
    // leading zeros are written.
    char text[] = "xxxxxxxx";
    ustl::convert_to_bitstring(words, 1, text);
    EXPECT_STREQ("00000101", text);
    // All bits start set, so the conversion must also clear those that the three-digit text does
    // not mention.
    uint32_t back[1] = {0xFFFFFFFF};
    ustl::convert_from_bitstring("101", back, 1);
    EXPECT_EQ(5u, back[0]);
}

TEST(Path, TextOperations)
{
    using zorbsrv::Path;
    struct SplitCase { const char* path; const char* dir; const char* file; };
    // The directory part keeps its trailing slash, so joining both parts gives the path back.
    const SplitCase splits[] = {{"/a/b/", "/a/b/", ""}, {"name", "", "name"}, {"/a/b.txt", "/a/", "b.txt"}};
    for (const SplitCase& c : splits) {
        ustl::string d, f;
        Path::SplitPath(c.path, &d, &f);
        EXPECT_EQ(c.dir, str(d)) << c.path;
        EXPECT_EQ(c.file, str(f)) << c.path;
    }
    struct ExtCase { const char* path; const char* ext; const char* result; };
    // A missing dot is added, an empty extension removes the old one together with its dot, and a
    // dot inside a directory name, as in "a.d/b", does not count.
    const ExtCase exts[] = {{"a/b.txt", ".log", "a/b.log"}, {"a/b.txt", "", "a/b"}, {"a.d/b", "x", "a.d/b.x"},
                            {"a/b", ".", "a/b."}};
    for (const ExtCase& c : exts)
        EXPECT_EQ(c.result, str(Path::ChangeExtension(c.path, c.ext))) << c.path;
    struct NormCase { const char* path; const char* result; };
    // ".." at the root stays at the root, and a trailing slash is dropped unless it is the whole
    // path.
    const NormCase norms[] = {{"/a//b/./c/", "/a/b/c"}, {"/a/../..", "/"}, {"/", "/"}, {"/x/y/../z", "/x/z"}};
    for (const NormCase& c : norms)
        EXPECT_EQ(c.result, str(Path::Normalize(c.path))) << c.path;
    // Empty parts are skipped and a slash is added only where one is missing. A part that begins
    // with a slash discards everything before it.
    const char* parts[] = {"a", "", "b/", "c"};
    EXPECT_EQ("a/b/c", str(Path::Combine(4, parts)));
    const char* rooted[] = {"a", "/root", "c"};
    EXPECT_EQ("/root/c", str(Path::Combine(3, rooted)));
    EXPECT_EQ("txt", str(Path::GetExtension("/d.x/f.txt")));
    EXPECT_EQ("f", str(Path::GetFileNameWithoutExtension("/d/f.txt")));
    // The only dot starts the extension even at the front of the name, so nothing is left before
    // it.
    EXPECT_EQ("", str(Path::GetFileNameWithoutExtension("/d/.hidden")));
    EXPECT_TRUE(Path::HasExtension("a/b.c"));
    EXPECT_FALSE(Path::HasExtension("a.b/c"));
}

TEST(TextFileReader, LinesAndSplit)
{
    QTemporaryDir dir;
    std::string file = dir.path().toStdString() + "/t.txt";
    // The temporary stream closes at the end of the statement, so the file is complete before Load
    // reads it. Binary mode keeps "\r\n" as written, and the last line has no line end on purpose.
    std::ofstream(file, std::ios::binary) << "a\r\nb";
    zorbsrv::TextFileReader reader;
    ASSERT_TRUE(reader.Load(file.c_str()));
    EXPECT_STREQ("a", reader.ReadLine());
    EXPECT_STREQ("b", reader.ReadLine());
    EXPECT_EQ(nullptr, reader.ReadLine());
    EXPECT_FALSE(reader.Load((dir.path().toStdString() + "/missing").c_str()));

    struct SplitCase { const char* line; bool ok; const char* name; const char* value; };
    // The first separator splits the line, so "a=b=c" keeps "b=c" as its value. Spaces around name
    // and value are trimmed, those inside the value stay.
    const SplitCase cases[] = {{"  user =  my name  ", true, "user", "my name"},
                               {"novalue", false, nullptr, nullptr},
                               {"   ", false, nullptr, nullptr},
                               {"a=b=c", true, "a", "b=c"}};
    for (const SplitCase& c : cases) {
        // Split takes a writable buffer, so each case passes its own copy of the literal, which
        // lives until the results are compared.
        std::string line = c.line;
        char* name = nullptr;
        char* value = nullptr;
        EXPECT_EQ(c.ok, zorbsrv::TextFileReader::Split(&line[0], &name, &value, '=')) << c.line;
        if (c.ok) {
            EXPECT_STREQ(c.name, name);
            EXPECT_STREQ(c.value, value);
        }
    }
}

TEST(Files, WholeFilesTempNamesAndWildcards)
{
    QTemporaryDir dir;
    std::string base = dir.path().toStdString();
    std::ofstream(base + "/One.TXT") << "abc";
    std::ofstream(base + "/two.txt") << "";
    std::ofstream(base + "/three.log") << "x";
    zorbsrv::FileData data;
    ASSERT_TRUE(data.Load((base + "/One.TXT").c_str()));
    EXPECT_EQ(3u, data.size());
    EXPECT_EQ(0, memcmp(data.data(), "abc", 3));
    EXPECT_EQ(0, data.data()[3]); // terminated past the size
    // Appending keeps the three bytes already loaded and adds the one from the log file.
    ASSERT_TRUE(data.LoadAndAppend((base + "/three.log").c_str()));
    EXPECT_EQ(4u, data.size());
    EXPECT_FALSE(data.Load((base + "/missing").c_str()));

    auto list = zorbsrv::GetFileList((base + "/*.txt").c_str());
    EXPECT_EQ(2u, list.size()); // the wildcard ignores case
    EXPECT_EQ("", str(zorbsrv::FindFirstMatchingFile((base + "/*.none").c_str())));
    EXPECT_EQ(0u, zorbsrv::GetFileList("/no/such/folder/*").size());

    // The call creates the file as well as the name. The names are made without knowledge of the
    // temporary folder above, so the test deletes both files itself.
    ustl::string a = zorbsrv::GenerateTempFileName(), b = zorbsrv::GenerateTempFileName();
    EXPECT_NE(str(a), str(b));
    EXPECT_TRUE(zorbsrv::FileExists(a.c_str()));
    unlink(a.c_str());
    unlink(b.c_str());
}

TEST(TextHelpers, Base64Cases)
{
    struct Case { const char* plain; const char* encoded; };
    // Lengths 1, 2 and 3 cover two, one and no padding characters.
    const Case cases[] = {{"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
    for (const Case& c : cases) {
        char* e = Base64Encode(c.plain, strlen(c.plain), nullptr);
        ASSERT_NE(nullptr, e);
        EXPECT_STREQ(c.encoded, e);
        size_t n = 0;
        unsigned char* d = Base64Decode(e, strlen(e), &n);
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(std::string(c.plain), std::string(reinterpret_cast<char*>(d), n));
        // Both results belong to the caller and are released with ufree.
        ufree(e);
        ufree(d);
    }
    char* prefixed = Base64Encode("foo", 3, "Basic ");
    EXPECT_STREQ("Basic Zm9v", prefixed);
    ufree(prefixed);
    size_t n = 0;
    // Null stands for empty input as well as for invalid text, so a caller cannot tell the two
    // apart from the pointer.
    EXPECT_EQ(nullptr, Base64Encode("", 0, nullptr));
    EXPECT_EQ(nullptr, Base64Decode("", 0, &n));
    EXPECT_EQ(nullptr, Base64Decode("@@@@", 4, &n));
}

TEST(TextHelpers, GuidText)
{
    // The first three fields print as numbers, highest digit first, whatever their byte order in
    // memory. The last eight bytes print in array order, two before the final dash and six after
    // it.
    _GUID g = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    EXPECT_EQ("01234567-89ab-cdef-0123-456789abcdef", str(zorbsrv::GUIDtoCStrA(g, false)));
    EXPECT_EQ("{01234567-89ab-cdef-0123-456789abcdef}", str(zorbsrv::GUIDtoCStrA(g, true)));
    EXPECT_EQ(0, wcscmp(L"{01234567-89ab-cdef-0123-456789abcdef}", zorbsrv::GUIDtoCStrW(g, true).c_str()));
    // Five characters of room hold four digits and the terminator: a short buffer truncates the
    // text instead of failing.
    wchar_t wsmall[5];
    EXPECT_EQ(0, wcscmp(L"0123", zorbsrv::GUIDtoStringW(g, wsmall, 5, false)));
    EXPECT_TRUE(zorbsrv::UTF8toCStrW("text").empty());
    char small[9];
    EXPECT_STREQ("01234567", zorbsrv::GUIDtoStringA(g, small, sizeof small, false));
    char up[] = "Content-Type";
    EXPECT_STREQ("CONTENT-TYPE", strupr(up));
    EXPECT_STREQ("content-type", strlwr(up));
}

TEST(TextHelpers, HexDumpOf17Bytes)
{
    // Seventeen bytes make one full row of sixteen and a row with a single byte, 0x51 or 'Q'.
    uint8_t data[17];
    for (int i = 0; i < 17; ++i)
        data[i] = uint8_t(0x41 + i);
    auto lines = zorbsrv::HexDump(data, sizeof data);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("0000:  41 42 43 44 45 46 47 48-49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP", str(lines[0]));
    // A short row is padded to full width so the text column lines up: 15 missing bytes take 3
    // columns each, 45 in all, and 15 more blanks fill the text part.
    EXPECT_EQ("0010:  51" + std::string(45, ' ') + "  Q" + std::string(15, ' '), str(lines[1]));
}

} // namespace
