// The updater's command line: tokens, percent decoding, version values and refused lines.
#include "CommandLine.h"
#include "UpdateText.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // Copies by the stored length, not up to a terminator, so a String whose length disagrees with
    // its characters fails the comparison.
    std::wstring text(const String& s)
    {
        return std::wstring(s.getText(), size_t(s.getLength()));
    }

    std::wstring decode(const std::wstring& s)
    {
        return text(UpdateText::percentDecode(s.c_str(), int32_t(s.size())));
    }
}

// The count decides where the identifiers end: with 2, the tokens 7 and 9 are identifiers and the
// next one, German, is the language. Blanks inside a value must arrive as %20, since a plain blank
// ends the token.
TEST(UpdateCommandLine, ReadsEveryFieldInOrder)
{
    CommandLine line;
    ASSERT_TRUE(line.parse(L"C:%5CProgram%20Files%5CQuorvel%5Cquorvel.exe 181 1.83 2 7 9 German Quorvel%20Desk"));
    EXPECT_EQ(L"C:\\Program Files\\Quorvel\\quorvel.exe", text(line.programPath));
    EXPECT_EQ(L"181", text(line.installedVersion));
    EXPECT_EQ(L"1.83", text(line.availableVersion));
    ASSERT_EQ(2, line.updateCount);
    EXPECT_EQ(7, line.updateIds.getData()[0]);
    EXPECT_EQ(9, line.updateIds.getData()[1]);
    EXPECT_EQ(L"German", text(line.language));
    EXPECT_EQ(L"Quorvel Desk", text(line.displayName));
    // The identifier array grows in steps of two.
    EXPECT_EQ(0, line.updateIds.getCount() % 2);
}

// After the language each further token overwrites the display name, so First is lost and Second
// Name stays.
TEST(UpdateCommandLine, LaterTokensReplaceTheDisplayNameAndMissingOnesStayEmpty)
{
    CommandLine line;
    ASSERT_TRUE(line.parse(L"p.exe 1 2 1 5 English First Second%20Name"));
    EXPECT_EQ(L"Second Name", text(line.displayName));
    // Parsing again with the same object shows that the language and name of the previous line do
    // not survive when the new line leaves them out.
    ASSERT_TRUE(line.parse(L"p.exe 1 2 1 5"));
    EXPECT_TRUE(line.language.isEmpty());
    EXPECT_TRUE(line.displayName.isEmpty());
    EXPECT_EQ(1, line.updateCount);
}

// Each blank ends a token, so blanks are not merged. The second token is empty and 2 moves on to
// the available version, 1 to the count and 5 to the identifiers.
TEST(UpdateCommandLine, TwoBlanksGiveAnEmptyToken)
{
    CommandLine line;
    ASSERT_TRUE(line.parse(L"p.exe  2 1 5 English Name"));
    EXPECT_TRUE(line.installedVersion.isEmpty());
    EXPECT_EQ(L"2", text(line.availableVersion));
    EXPECT_EQ(5, line.updateIds.getData()[0]);
}

TEST(UpdateCommandLine, RefusesBadLinesAndResetsTheFields)
{
    const std::wstring longToken(520, L'x');
    const struct
    {
        std::wstring line;
        const char* why;
    } cases[] = {
        {L"p.exe 1 2 0 English Name", "no identifiers"},
        {L"p.exe 1 2 -1 5 English Name", "negative count"},
        {L"p.exe 1 2 two 5 English Name", "count not a number"},
        {L"p.exe 1 2  5 English Name", "empty count"},
        {L"p.exe 1 2 2 5", "fewer identifiers than the count"},
        {L"p.exe 1 2 1 5x English Name", "identifier not a number"},
        {L"p.exe 1 2 1 99999999999 English Name", "identifier beyond 32 bits"},
        {L" 1 2 1 5 English Name", "empty program path"},
        {L"", "empty line"},
        {L"p.exe 1 2 1 5 English " + longToken, "a token of 520 units"},
        {longToken + L" 1 2 1 5 English Name", "a program path of 520 units"},
    };
    for (const auto& c : cases) {
        CommandLine line;
        // A good line first fills the fields. Without it the checks below would pass on a fresh
        // object even if a refused line reset nothing.
        line.parse(L"ok.exe 1 2 1 5 English Name");
        EXPECT_FALSE(line.parse(c.line.c_str())) << c.why;
        EXPECT_TRUE(line.programPath.isEmpty()) << c.why;
        EXPECT_EQ(0, line.updateCount) << c.why;
    }
}

// The longest token taken; the cases above refuse 520 units, so the limit lies exactly between the
// two.
TEST(UpdateCommandLine, TakesATokenOf519Units)
{
    CommandLine line;
    std::wstring path(519, L'a');
    ASSERT_TRUE(line.parse((path + L" 1 2 1 5 English Name").c_str()));
    EXPECT_EQ(519, line.programPath.getLength());
}

// Only the listed punctuation and the blank are decoded, and only from upper-case hex digits. Any
// other pair is dropped while its '%' stays, so the text may lose characters.
TEST(UpdatePercentDecode, DecodesOnlyTheEscapedCharacters)
{
    const struct
    {
        std::wstring in;
        std::wstring out;
    } cases[] = {
        {L"a%20b", L"a b"},
        {L"%24%26%2B%2C%2F%3A%3B%3D%3F%40%22%3C%3E%23%25%7B%7D%7C%5C%5E%7E%5B%5D%60",
         L"$&+,/:;=?@\"<>#%{}|\\^~[]`"},
        {L"%41x", L"%x"},              // 'A' is not escaped: '%' stays, the pair goes
        {L"%2fx", L"%x"},              // lower-case digits are not decoded
        {L"%zzx", L"%x"},
        {L"abc%2", L"abc"},            // a '%' without two following units ends the text
        {L"abc%", L"abc"},
        {L"%2520", L"%20"},            // decoded once
        {L"\u00e9t\u00e9", L"\u00e9t\u00e9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, decode(c.in)) << std::string(c.in.begin(), c.in.end());
}

// Digits count as themselves, letters by their place in the alphabet in either case, and other
// characters are skipped. The weight starts at 1 and grows tenfold per counted character, but a
// hundredfold after a value of 10 or more: "1j" gives 10 + 1 * 100 = 110, while "ab" gives 2 + 1 *
// 10 = 12.
TEST(UpdateVersionValue, ReadsFromTheLastCharacter)
{
    const struct
    {
        const wchar_t* text;
        int32_t value;
    } cases[] = {
        {L"181", 181},  {L"1.81", 181}, {L"0", 0},    {L"", 0},       {L"a", 1},
        {L"I", 9},      {L"j", 10},     {L"1j", 110}, {L"ab", 12},    {L"2b", 22},
        {L"1z", 126},   {L"v1.8-b", 2 + 8 * 10 + 1 * 100 + 22 * 1000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value, UpdateText::versionValue(String(c.text))) << c.text;
}
