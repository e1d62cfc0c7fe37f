// Key = Value texts: separators, escapes, line ends, encodings by mark, long keys and
// values, stopping early, and reading from a module resource.
#include "core/FileArray.h"
#include "core/RelationFile.h"
#include "core/Resource.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// A vector keeps the order of the entries and would show a key reported twice, which a map would
// hide.
typedef std::vector<std::pair<std::wstring, std::wstring>> Pairs;

class Collector : public RelationFile
{
public:
    // A non-zero result asks for the next entry and 0 ends the parse. With stopAfter = 1 the first
    // pair makes the size 1, 1 < 1 fails, and 0 is returned; a negative stopAfter lets the parse
    // run to the end.
    int32_t onRelation(void* context, const wchar_t* key, const wchar_t* value) override
    {
        // The first argument of parse must come back unchanged as the context.
        EXPECT_EQ(this, context);
        pairs.emplace_back(key, value);
        return stopAfter < 0 || int(pairs.size()) < stopAfter;
    }
    Pairs pairs;
    int stopAfter = -1;
};

Pairs parseBytes(std::string bytes, int stopAfter = -1)
{
    Collector collector;
    collector.stopAfter = stopAfter;
    // The length is passed explicitly because UTF-16 texts contain zero bytes. The string is a
    // parameter of this function, so its buffer outlives the parse.
    FileArray file(bytes.empty() ? nullptr : &bytes[0], uint32_t(bytes.size()), false);
    RelationFile::parse(&collector, file, collector);
    return collector.pairs;
}

// UTF-16LE bytes with the mark.
std::string utf16(const std::wstring& text)
{
    std::string bytes = "\xFF\xFE";
    // The low byte goes first: U+4E16 becomes 16 4E. A wchar_t has 16 bits on Windows, so two
    // bytes hold it.
    for (wchar_t c : text) {
        bytes.push_back(char(c & 0xFF));
        bytes.push_back(char(c >> 8));
    }
    return bytes;
}

struct Case
{
    const char* what;
    std::string text;
    Pairs expected;
};

} // namespace

TEST(RelationFile, ReadsEntriesByTheLineRules)
{
    // Under the UTF-8 mark values are decoded but keys are not: the bytes C3 A9 stay two
    // characters in the key and become one in the value. Blanks around the separator go, while
    // those at the end of a value belong to it.
    const Case cases[] = {
        {"separators skipped", "Error\t\t= Error\r\n", {{L"Error", L"Error"}}},
        {"escape", "Key = one\\ntwo\r\n", {{L"Key", L"one\ntwo"}}},
        {"inner and trailing blanks kept", "K = a b\t=c  \r\n", {{L"K", L"a b\t=c  "}}},
        {"line feed alone stays in the value", "A = x\ny\r\nB = z\r\n",
         {{L"A", L"x\ny"}, {L"B", L"z"}}},
        {"last line without CR LF lost", "A = 1\r\nB = 2", {{L"A", L"1"}}},
        {"no carriage return at all", "A = 1\nB = 2\n", {}},
        {"empty text", "", {}},
        {"blank lines skipped", "\r\n\r\nA = 1\r\n\r\nB = 2\r\n", {{L"A", L"1"}, {L"B", L"2"}}},
        {"line without separator skipped", "junk\r\nA = 1\r\n", {{L"A", L"1"}}},
        {"empty value", "A =\r\nB = 2\r\n", {{L"A", L""}, {L"B", L"2"}}},
        {"carriage returns alone end lines", "A = 1\rB = 2\r", {{L"A", L"1"}, {L"B", L"2"}}},
        {"8-bit bytes widened as Latin-1", "K = caf\xC3\xA9\r\n", {{L"K", L"caf\u00C3\u00A9"}}},
        {"UTF-8 values decoded", "\xEF\xBB\xBFK\xC3\xA9 = caf\xC3\xA9\r\n",
         {{L"K\u00C3\u00A9", L"caf\u00E9"}}},
        {"UTF-8 mark only", "\xEF\xBB\xBF", {}},
        {"two-byte mark counts as bytes", "\xFF\xFE", {}},
        {"UTF-16", utf16(L"Gr\u00FC\u00DFe = \u4E16\u754C\\n!\r\nB\t= 2\r\n"),
         {{L"Gr\u00FC\u00DFe", L"\u4E16\u754C\n!"}, {L"B", L"2"}}},
        {"UTF-16 odd last byte dropped", utf16(L"A = 1\r\n") + "\x41", {{L"A", L"1"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, parseBytes(c.text)) << c.what;
}

TEST(RelationFile, LongKeysAreRefusedAndLongValuesCut)
{
    // The lengths sit on both sides of the limits: a key of 127 characters passes and one of 128
    // loses its whole entry, whereas a value beyond 2047 is shortened and still reported.
    std::string key127(127, 'k'), key128(128, 'k');
    std::string value2047(2047, 'v'), value5000(5000, 'w');
    std::string text = key127 + " = fits\r\n" + key128 + " = refused\r\n" + "V = " + value2047 +
                       "\r\n" + "W = " + value5000 + "\r\n" + "After = ok\r\n";
    Pairs pairs = parseBytes(text);
    // Five lines give four pairs, and the refused key does not disturb the lines after it.
    ASSERT_EQ(4u, pairs.size());
    EXPECT_EQ(std::wstring(127, L'k'), pairs[0].first);
    EXPECT_EQ(L"fits", pairs[0].second);
    EXPECT_EQ(std::wstring(2047, L'v'), pairs[1].second);
    EXPECT_EQ(L"W", pairs[2].first);
    EXPECT_EQ(std::wstring(2047, L'w'), pairs[2].second);
    EXPECT_EQ((std::make_pair(std::wstring(L"After"), std::wstring(L"ok"))), pairs[3]);

    // The same limits hold for UTF-16 texts and UTF-8 values (cut before decoding).
    std::string utf8Value = "\xEF\xBB\xBFU = ";
    // This makes 3000 bytes. The cut at 2047 leaves 1023 whole pairs and a lone C3, which comes
    // out as U+00C3.
    for (int i = 0; i < 1500; ++i)
        utf8Value += "\xC3\xA9";
    Pairs decoded = parseBytes(utf8Value + "\r\n");
    ASSERT_EQ(1u, decoded.size());
    EXPECT_EQ(std::wstring(1023, L'\u00E9') + L"\u00C3", decoded[0].second);
    Pairs wide = parseBytes(utf16(std::wstring(200, L'k') + L" = x\r\nB = y\r\n"));
    EXPECT_EQ((Pairs{{L"B", L"y"}}), wide);
}

TEST(RelationFile, StopsWhenTheReceiverSaysSo)
{
    // The receiver returns 0 on the first pair, so B and C are not reported.
    EXPECT_EQ((Pairs{{L"A", L"1"}}), parseBytes("A = 1\r\nB = 2\r\nC = 3\r\n", 1));
    EXPECT_EQ(2u, parseBytes("A = 1\r\nB = 2\r\nC = 3\r\n", 2).size());
}

TEST(RelationFile, ReadsAResourceText)
{
    Resource resource(1001, MAKEINTRESOURCEW(10));  // RT_RCDATA
    // The text has to be linked into the test module under this id and type; without it there is
    // nothing to parse.
    ASSERT_TRUE(resource.isOpen());
    Collector collector;
    // The same parse call takes a Resource in place of a FileArray.
    RelationFile::parse(&collector, resource, collector);
    EXPECT_EQ((Pairs{{L"Greeting", L"caf\u00E9"}, {L"Farewell", L"bye"}}), collector.pairs);
    resource.close();
}
