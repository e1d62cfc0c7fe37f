// Tests of String: construction, formatting limits, comparison, search and edit, paths and
// zero-separated lists.
#include "core/String.h"

#include "core/ArrayHeap.h"
#include "core/ArrayStack.h"
#include "core/DynArray.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>

namespace
{
    // Keeps zeros that lie inside the text, which matters for joined lists; a comparison as C text
    // would stop at the first of them.
    std::wstring units(const String& s)
    {
        return std::wstring(s.getText(), size_t(s.getLength()));
    }
}

TEST(String, EmptyStringReadsAsEmptyText)
{
    String s;
    EXPECT_EQ(0, s.getLength());
    // Even without any text there is a zero to read, so callers can use getText without testing
    // for null.
    ASSERT_NE(nullptr, s.getText());
    EXPECT_EQ(0, s.getText()[0]);
    EXPECT_TRUE(s.isEmpty());
    EXPECT_EQ(0, s.toInt());
    // Unlike getText, charAt gives null here, because index 0 is no unit of an empty string.
    EXPECT_EQ(nullptr, s.charAt(0));
}

TEST(String, CopiesOwnTheirText)
{
    String a(L"abc");
    String b(a);
    *b.charAt(0) = L'x';
    // The write went through a pointer into b. If the two strings shared a buffer, a would now
    // read xbc.
    EXPECT_STREQ(L"abc", a.getText());
    EXPECT_STREQ(L"xbc", b.getText());

    String empty;
    String copy(empty);
    EXPECT_EQ(0, copy.getLength());
    EXPECT_TRUE(copy.isEmpty());
}

TEST(String, AssignOfEmptyStringEmptiesTarget)
{
    String s(L"abc");
    s.assign(String());
    EXPECT_EQ(0, s.getLength());
    EXPECT_TRUE(s.isEmpty());
    // Self-assignment is repeated on an empty string, where there is no text to keep.
    s.assign(s);
    EXPECT_EQ(0, s.getLength());
}

TEST(String, SelfAssignmentKeepsText)
{
    String s(L"abc");
    s.assign(s);
    // The source is the very buffer being replaced, so it must not be released or overwritten
    // before its text has been taken over.
    s.assignText(s.getText());
    EXPECT_STREQ(L"abc", s.getText());
}

TEST(String, SetTextFromInsideOwnBufferIsSafe)
{
    String s(L"path/name");
    // The new text starts at index 5 of the old one and overlaps the place it is written to; the n
    // has to reach index 0 without damage to the rest.
    s.setText(s.charAt(5));
    EXPECT_STREQ(L"name", s.getText());
    EXPECT_EQ(4, s.getLength());
    // Index 1 of name is the a, and a count of 2 takes am, again out of the string's own buffer.
    s.assignCounted(2, s.charAt(1));
    EXPECT_STREQ(L"am", s.getText());
}

TEST(String, AssignCountedIgnoresNullText)
{
    String s(L"keep");
    // Null leaves the old text alone here, while setText and assignText empty the string when
    // given null.
    s.assignCounted(3, nullptr);
    EXPECT_STREQ(L"keep", s.getText());
    s.assignCounted(2, L"abcdef");
    EXPECT_STREQ(L"ab", s.getText());
}

TEST(String, NarrowTextWidensAsLatin1)
{
    // Where char is signed, 0xE9 is negative, and a plain widening would give 0xFFE9. The expected
    // 0x00E9 needs the byte to be taken as unsigned.
    const char text[] = {'a', char(0xE9), char(0x80), char(0xFF), 0};
    String s(text);
    ASSERT_EQ(4, s.getLength());
    EXPECT_EQ(L'a', s.getText()[0]);
    EXPECT_EQ(0x00E9, s.getText()[1]);
    // 0x80 stays U+0080. The ANSI code page plays no part in this widening, otherwise code page
    // 1252 would make it U+20AC.
    EXPECT_EQ(0x0080, s.getText()[2]);
    EXPECT_EQ(0x00FF, s.getText()[3]);

    String t(L"old");
    t.setNarrowText(text);
    EXPECT_EQ(0x00E9, t.getText()[1]);
}

TEST(String, NullTextsGiveEmptyStrings)
{
    EXPECT_TRUE(String::fromText(nullptr).isEmpty());
    EXPECT_STREQ(L"x", String::fromText(L"x").getText());
    String s(L"abc");
    // The string is emptied although the call reports false, so a false result does not mean that
    // the old text was kept.
    EXPECT_FALSE(s.setText(nullptr));
    EXPECT_EQ(0, s.getLength());
    s.setText(L"abc");
    s.assignText(nullptr);
    EXPECT_TRUE(s.isEmpty());
    s.setText(L"abc");
    // Adding null changes nothing, in contrast to the two setters above.
    s.addText(nullptr);
    EXPECT_STREQ(L"abc", s.getText());
    // The cast selects the narrow constructor; a bare nullptr would fit the wide one equally well.
    EXPECT_TRUE(String(static_cast<const char*>(nullptr)).isEmpty());
}

TEST(String, IntegersFormatAsDecimal)
{
    // The smallest int is written as a subtraction because 2147483648 does not fit an int. It has
    // no positive counterpart, so it is the value at which formatting by plain negation breaks.
    const struct { int value; const wchar_t* text; } cases[] = {
        {0, L"0"}, {7, L"7"}, {-42, L"-42"}, {2147483647, L"2147483647"}, {-2147483647 - 1, L"-2147483648"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.text, String::fromInt(c.value).getText()) << c.value;
        // Starts with a text so that the check shows setInt replacing it, not appending to it.
        String s(L"x");
        s.setInt(c.value);
        EXPECT_STREQ(c.text, s.getText());
        EXPECT_EQ(c.value, s.toInt());
    }
}

TEST(String, BufferOverExistingTextIsBorrowedOrAdopted)
{
    // An array rather than a pointer to a literal, so the memory is writable and a wrong write by
    // the borrower would show up below.
    wchar_t stackText[] = L"Name.TXT";
    {
        // Length -1 counts up to the zero. The third argument true borrows the buffer, the fourth
        // true adopts it, and with both false the text is copied.
        String borrowed(stackText, -1, true, false);
        EXPECT_EQ(8, borrowed.getLength());
        EXPECT_EQ(stackText, borrowed.getText());
        // Edits in place work on an own copy; the lender's text stays as it was.
        borrowed.toLower();
        borrowed.stripExtension();
        EXPECT_STREQ(L"name", borrowed.getText());
        EXPECT_EQ(4, borrowed.getLength());
    }
    EXPECT_STREQ(L"Name.TXT", stackText);

    wchar_t lender[] = L"abc";
    {
        String same(lender, -1, true, false);
        // For an own buffer the same length means reuse. A borrowed one must be left even so, or
        // the following setText would write xyz into the lender's array.
        ASSERT_TRUE(same.allocate(3));
        EXPECT_NE(lender, same.getText());
        same.setText(L"xyz");
        EXPECT_STREQ(L"xyz", same.getText());
    }
    EXPECT_STREQ(L"abc", lender);

    // Room for three letters and the zero. It comes from malloc and is not freed here, because the
    // string becomes its owner.
    wchar_t* block = static_cast<wchar_t*>(malloc(4 * sizeof(wchar_t)));
    wcscpy(block, L"own");
    String adopted(block, 3, false, true);
    EXPECT_EQ(block, adopted.getText());

    String copied(stackText, 3, false, false);
    EXPECT_STREQ(L"Nam", copied.getText());
    EXPECT_NE(stackText, copied.getText());

    // Without a buffer the given length of 5 is ignored, so the length cannot claim units that do
    // not exist.
    String none(nullptr, 5, true, false);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(0, none.getLength());
}

TEST(String, AllocateReusesBufferOfSameLength)
{
    String s(L"abcd");
    const wchar_t* before = s.getText();
    ASSERT_TRUE(s.allocate(4));
    // Same address and same text: asking for the present length neither moves nor clears the
    // buffer.
    EXPECT_EQ(before, s.getText());
    EXPECT_STREQ(L"abcd", s.getText());
    ASSERT_TRUE(s.allocate(2));
    EXPECT_EQ(2, s.getLength());
    // A shorter length needs its own closing zero; without it the old c would follow directly at
    // index 2.
    EXPECT_EQ(0, s.getText()[2]);
}

TEST(String, FailedAllocateLeavesEmptyString)
{
    String s(L"abc");
    // The largest int leaves no room to count the closing zero as well. A failed call loses the
    // old text, so callers must not expect abc to survive.
    EXPECT_FALSE(s.allocate(0x7fffffff));
    EXPECT_EQ(0, s.getLength());
    EXPECT_TRUE(s.isEmpty());
}

TEST(String, FormatTakesWideTextForPercentS)
{
    String s;
    // Width 5 includes the point and the decimals, so 3.14 is padded with one zero to 03.14.
    s.format(L"%s=%i [%c] %05.2f", L"name", 12, L'w', 3.14159);
    EXPECT_STREQ(L"name=12 [w] 03.14", s.getText());
}

TEST(String, FormatKeepsExactly8191Units)
{
    // The longest text that passes uncut: with the closing zero it makes 8192 units.
    std::wstring text(8191, L'a');
    String s;
    s.format(L"%s", text.c_str());
    EXPECT_EQ(8191, s.getLength());
    EXPECT_EQ(text, units(s));
}

TEST(String, FormatCutsLongerOutputAt8191Units)
{
    // 8192 is the first length that is cut: its units would take the place of the closing zero.
    // 8193 and 20000 lie just above and far above the limit.
    for (int n : {8192, 8193, 20000}) {
        std::wstring text(size_t(n), L'b');
        String s;
        s.format(L"%s", text.c_str());
        EXPECT_EQ(8191, s.getLength()) << n;
        EXPECT_EQ(0, s.getText()[8191]);
        EXPECT_EQ(std::wstring(8191, L'b'), units(s));
    }
}

TEST(String, FormatMayUseOwnTextAsArgument)
{
    String s(L"abc");
    // The argument points into the text being replaced, so the output has to be complete before
    // the old buffer is changed or released.
    s.format(L"<%s>", s.getText());
    EXPECT_STREQ(L"<abc>", s.getText());
}

TEST(String, EqualityComparesLengthThenUnits)
{
    EXPECT_TRUE(stringsEqual(String(), String()));
    // A string without a text and one with an empty text count as equal, however they were made.
    EXPECT_TRUE(stringsEqual(String(), String(L"")));
    EXPECT_TRUE(stringsEqual(String(L"abc"), String(L"abc")));
    EXPECT_FALSE(stringsEqual(String(L"a"), String(L"A")));
    EXPECT_FALSE(stringsEqual(String(L"ab"), String(L"abc")));
    EXPECT_TRUE(stringsDiffer(String(L"ab"), String(L"ac")));
}

TEST(String, SortsAfterOnlyAtFirstDifferingUnit)
{
    // A text and its own beginning give 0 in both directions, as ab and a show. A result of 0
    // therefore means neither equal nor before. Units are compared by value, which puts U+00E9
    // after z.
    const struct { const wchar_t* a; const wchar_t* b; int expected; } cases[] = {
        {L"b", L"a", 1}, {L"a", L"b", 0}, {L"ab", L"a", 0}, {L"a", L"ab", 0},
        {L"a", L"", 0}, {L"", L"a", 0}, {L"abc", L"abc", 0}, {L"abd", L"abc", 1},
        {L"\x00E9", L"z", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, String(c.a).sortsAfter(String(c.b))) << c.a << L" / " << c.b;
}

TEST(String, ConcatenationsBuildNewStrings)
{
    String a(L"ab");
    EXPECT_STREQ(L"abcd", a.concatString(String(L"cd")).getText());
    EXPECT_STREQ(L"ab", a.concatString(String()).getText());
    EXPECT_STREQ(L"x", String().concatString(String(L"x")).getText());
    EXPECT_STREQ(L"abz", a.concatText(L"z").getText());
    // Null is treated as nothing to add and yields a plain copy.
    EXPECT_STREQ(L"ab", a.concatText(nullptr).getText());
    EXPECT_STREQ(L"ab!", a.concatChar(L'!').getText());
    // None of the calls above may have changed the left operand.
    EXPECT_STREQ(L"ab", a.getText());
}

TEST(String, ConcatenationIsBoundedLikeFormat)
{
    String big(std::wstring(8000, L'a').c_str());
    String result = big.concatText(std::wstring(500, L'b').c_str());
    EXPECT_EQ(8191, result.getLength());
    // 8000 and 500 units are cut to 8191, so 191 units of b remain and the last of them is at
    // index 8190.
    EXPECT_EQ(L'b', result.getText()[8190]);
}

TEST(String, ConcatenationsOfTemporariesGiveTheSameTexts)
{
    // A temporary hands its buffer on; the result must equal the copying form's.
    EXPECT_STREQ(L"abcde", String(L"ab").concatChar(L'c').concatText(L"de").getText());
    EXPECT_STREQ(L"abxy", String(L"ab").concatString(String(L"xy")).getText());
    // This temporary has no text of its own to hand on, so the result has to get its buffer
    // elsewhere.
    EXPECT_STREQ(L"x", String().concatText(L"x").getText());
    // A zero-separated list keeps only its first part, as when copied.
    String listed = String(L"a\0b", 3, false, false).concatText(L"c");
    // The stored length is 3, yet the c goes to index 1, the place of the first zero. Appending at
    // the stored length would keep the hidden b.
    EXPECT_STREQ(L"ac", listed.getText());
    EXPECT_EQ(2, listed.getLength());
    String bounded = String(std::wstring(8000, L'a').c_str()).concatText(std::wstring(500, L'b').c_str());
    EXPECT_EQ(8191, bounded.getLength());
    EXPECT_EQ(0, bounded.getText()[8191]);
    // Already at the limit, so the added b is dropped and the last unit remains an a.
    String full = String(std::wstring(8191, L'a').c_str()).concatChar(L'b');
    EXPECT_EQ(8191, full.getLength());
    EXPECT_EQ(L'a', full.getText()[8190]);
}

TEST(String, ConcatenationsStopAtTheFirstZeroWhereverItLies)
{
    // Units whose bits come near a zero unit's (0x0001, 0x8000, 0xFFFF, 0x0100) around a zero at
    // every place of a ten-unit list, copied and as a temporary.
    const wchar_t units[10] = {0x0001, 0x8000, 0xFFFF, 0x0100, L'a', 0x0080, L'b', 0x7FFF, L'c', 0x00FF};
    // The round with 10 puts no zero into the list, so all ten units have to be kept in front of
    // the exclamation mark.
    for (int zero = 0; zero <= 10; ++zero) {
        std::wstring text(units, 10);
        if (zero < 10)
            text[size_t(zero)] = 0;
        const std::wstring expected = text.substr(0, size_t(zero)) + L"!";
        // A const string cannot hand on its buffer, which selects the copying form; the cast
        // further down selects the form for temporaries.
        const String list(text.c_str(), 10, false, false);
        EXPECT_EQ(expected, list.concatText(L"!").getText()) << zero;
        String copy(text.c_str(), 10, false, false);
        EXPECT_EQ(expected, static_cast<String&&>(copy).concatChar(L'!').getText()) << zero;
    }
}

TEST(String, LongRunsOfAppendsKeepEveryUnit)
{
    String s;
    std::wstring expected;
    for (int i = 0; i < 3000; ++i) {
        // Pieces of one and two units make the length meet the ends of the buffer at odd and even
        // positions alike.
        const wchar_t* part = (i % 3) ? L"xy" : L"z";
        s.addText(part);
        expected += part;
        // True six times, at 499, 999 and so on up to 2999. With 1000 single units and 2000 pairs
        // the final length is 5000 + 6 * 5 = 5030.
        if (i % 500 == 499) {
            // Appending a piece of itself after the buffer has grown.
            s.appendText(5, s.charAt(1));
            expected.append(expected, 1, 5);
        }
    }
    // The length is asserted first because the comparison after it stops at a zero and would not
    // notice units behind one.
    ASSERT_EQ(int(expected.size()), s.getLength());
    EXPECT_EQ(0, wcscmp(expected.c_str(), s.getText()));
    // Appending to a copy must not reach into the buffer of s, even though s has grown many times
    // before.
    String copy(s);
    copy.addText(L"!");
    EXPECT_EQ(int(expected.size()) + 1, copy.getLength());
    EXPECT_EQ(int(expected.size()), s.getLength());
}

TEST(String, AppendGrowsInPlace)
{
    String s;
    // The count limits what is read, so the two X behind it are ignored.
    s.appendText(2, L"abXX");
    EXPECT_STREQ(L"ab", s.getText());
    // Both calls return the string itself, so the second one goes on with the text the first has
    // extended.
    s.append(String(L"cd")).addText(L"ef");
    EXPECT_STREQ(L"abcdef", s.getText());
    EXPECT_EQ(6, s.getLength());
    s.appendText(0, L"zz");
    s.appendText(3, nullptr);
    EXPECT_STREQ(L"abcdef", s.getText());
    // The length to append must be fixed before the string grows; otherwise it would go on reading
    // what it has just written.
    s.append(s);
    EXPECT_STREQ(L"abcdefabcdef", s.getText());
    // Index 10 of the twelve units is the second e, so ef is appended from the buffer that may
    // have to move for it.
    s.appendText(2, s.charAt(10));
    EXPECT_STREQ(L"abcdefabcdefef", s.getText());
    EXPECT_EQ(14, s.getLength());
}

TEST(String, MakeRandomDrawsLettersAndDigits)
{
    String s;
    s.makeRandom(200);
    ASSERT_EQ(200, s.getLength());
    // The values are random, so length and character set are all that can be checked; 200 draws
    // give a wrong range a fair chance to appear.
    for (int i = 0; i < 200; ++i) {
        wchar_t c = s.getText()[i];
        EXPECT_TRUE((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9')) << int(c);
    }
}

TEST(String, FindReturnsFirstOccurrenceAtOrAfterStart)
{
    // In aaab the match of aab fails at its third unit and must start again at index 1, not behind
    // the units already compared. A negative start counts as 0, and an empty pattern is not found
    // anywhere.
    const struct { const wchar_t* text; const wchar_t* pattern; int start; int expected; } cases[] = {
        {L"aab", L"ab", 0, 1},
        {L"aaab", L"aab", 0, 1},
        {L"aab", L"ab", 3, -1},
        {L"aab", L"ab", 2, -1},
        {L"abcabc", L"abc", 1, 3},
        {L"abc", L"abcd", 0, -1},
        {L"abc", L"", 0, -1},
        {L"", L"a", 0, -1},
        {L"abc", L"c", -5, 2},
        {L"xyz", L"z", 2, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, String(c.text).find(String(c.pattern), c.start)) << c.text << L" " << c.pattern;
        // Both forms of the search have to agree in every case, whether the pattern is a String or
        // a plain text.
        EXPECT_EQ(c.expected, String(c.text).findCStr(c.pattern, c.start)) << c.text << L" " << c.pattern;
    }
    EXPECT_EQ(-1, String(L"abc").findCStr(nullptr, 0));
}

TEST(String, ReplaceAllCases)
{
    // Where the replacement is shorter than the pattern, the search goes on at the place it was
    // put, so new matches count: a///b becomes a//b and then a/b, aabb becomes aab and then aa.
    // Longer replacements are passed over, otherwise replacing a by aa would not end. Percent
    // signs have no special meaning.
    const struct { const wchar_t* text; const wchar_t* pattern; const wchar_t* replacement; const wchar_t* expected; } cases[] = {
        {L"a///b", L"//", L"/", L"a/b"},
        {L"////", L"//", L"/", L"/"},
        {L"x.y.z", L".", L"::", L"x::y::z"},
        {L"abcabc", L"abc", L"", L""},
        {L"hello", L"zz", L"y", L"hello"},
        {L"aaa", L"a", L"aa", L"aaaaaa"},
        {L"a/b", L"/", L"//", L"a//b"},
        {L"%s%s", L"%s", L"x%sx", L"x%sxx%sx"},
        {L"abab", L"ab", L"b", L"bb"},
        {L"aab", L"ab", L"a", L"aa"},
        {L"aabb", L"ab", L"a", L"aa"},
    };
    for (const auto& c : cases) {
        String s(c.text);
        s.replaceAll(c.pattern, c.replacement);
        EXPECT_STREQ(c.expected, s.getText()) << c.text << L" " << c.pattern << L" -> " << c.replacement;
        // The stored length must follow the shrinking or growing text, not just the place of its
        // zero.
        EXPECT_EQ(countWideChars(c.expected), s.getLength());
    }
}

TEST(String, ReplaceAllOnEmptyStringDoesNothing)
{
    String s;
    s.replaceAll(L"a", L"b");
    EXPECT_TRUE(s.isEmpty());
    EXPECT_EQ(0, s.getLength());
}

TEST(String, SubstringCopiesAndCuts)
{
    String s(L"abcde");
    // The first argument is the last index to take, the second the first index: 2 and 1 give bc.
    // An end of -1, or one beyond the text, means up to the end.
    EXPECT_STREQ(L"cde", s.substring(-1, 2, false).getText());
    EXPECT_STREQ(L"bc", s.substring(2, 1, false).getText());
    EXPECT_STREQ(L"de", s.substring(10, 3, false).getText());
    EXPECT_TRUE(s.substring(0, 1, false).isEmpty());
    EXPECT_TRUE(s.substring(2, -1, false).isEmpty());
    // Start 5 is just behind the last unit, so nothing is taken. With true as third argument
    // nothing may be cut either, which the check of s below confirms.
    EXPECT_TRUE(s.substring(2, 5, true).isEmpty());
    EXPECT_STREQ(L"abcde", s.getText());

    String part = s.substring(-1, 2, true);
    EXPECT_STREQ(L"cde", part.getText());
    // With true as third argument the returned part is removed from the source.
    EXPECT_STREQ(L"ab", s.getText());
    EXPECT_EQ(2, s.getLength());

    String middle(L"abcde");
    // Cutting out of the middle closes the gap: units 1 to 3 leave, and e moves up behind a.
    EXPECT_STREQ(L"bcd", middle.substring(3, 1, true).getText());
    EXPECT_STREQ(L"ae", middle.getText());
    EXPECT_TRUE(String().substring(-1, 0, true).isEmpty());
}

TEST(String, ToLowerLowersEveryUnit)
{
    String s(L"AbC-Z09");
    s.toLower();
    EXPECT_STREQ(L"abc-z09", s.getText());
    EXPECT_EQ(7, s.getLength());
}

TEST(String, PathParts)
{
    // A slash decides over a backslash, so a/b\c.x has the name b\c.x. The extension starts after
    // the last dot, which leaves name.tar of name.tar.gz.
    const struct { const wchar_t* path; const wchar_t* name; const wchar_t* extension; const wchar_t* stripped; } cases[] = {
        {L"c:\\folder\\file.txt", L"file.txt", L"txt", L"c:\\folder\\file"},
        {L"dir/sub/name.tar.gz", L"name.tar.gz", L"gz", L"dir/sub/name.tar"},
        {L"a/b\\c.x", L"b\\c.x", L"x", L"a/b\\c"},
        {L"plain", L"plain", L"", L"plain"},
        {L"folder\\", L"", L"", L"folder\\"},
        {L"", L"", L"", L""},
    };
    for (const auto& c : cases) {
        String s(c.path);
        EXPECT_STREQ(c.name, s.getFileName().getText()) << c.path;
        // Without a dot the extension is an empty text, not null; EXPECT_STREQ would tell the two
        // apart.
        EXPECT_STREQ(c.extension, s.getExtension()) << c.path;
        // Name and extension are read before this call because it shortens the string itself.
        s.stripExtension();
        EXPECT_STREQ(c.stripped, s.getText()) << c.path;
        EXPECT_EQ(countWideChars(c.stripped), s.getLength());
    }
}

TEST(String, SeparatorSearchPrefersSlash)
{
    String s(L"a\\b/c\\d");
    // The slash at index 3 wins although a backslash follows at index 5. Backslashes count when
    // there is no slash, as in the next text.
    EXPECT_EQ(s.charAt(3), s.findLastSeparator());
    String back(L"a\\b\\c");
    EXPECT_EQ(back.charAt(3), back.findLastSeparator());
    EXPECT_EQ(nullptr, String(L"abc").findLastSeparator());
    EXPECT_EQ(nullptr, String().findLastChar(L'a'));
}

TEST(String, HasExtensionIgnoresCaseOfName)
{
    EXPECT_TRUE(String(L"PHOTO.JPG").hasExtension(L"jpg"));
    EXPECT_TRUE(String(L"a.b.Png").hasExtension(L"png"));
    // The whole extension has to match: jpeg is too long and jp too short for jpg.
    EXPECT_FALSE(String(L"photo.jpeg").hasExtension(L"jpg"));
    EXPECT_FALSE(String(L"photo.jp").hasExtension(L"jpg"));
    EXPECT_FALSE(String(L"photo").hasExtension(L"jpg"));
    EXPECT_FALSE(String(L"photo.jpg").hasExtension(nullptr));
}

TEST(String, LooksLikeEmailCases)
{
    const struct { const wchar_t* text; bool expected; } cases[] = {
        {L"ab@cd.e", true}, {L"user@example.com", true}, {L"a@b.c", false},
        {L"abc.def@ghi", false}, {L"abcdefgh", false}, {L"ab@c@d.e", true}, {L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, String(c.text).looksLikeEmail()) << c.text;
}

TEST(String, JoinMultiStringSkipsEmptyAndEndsWithTwoZeros)
{
    ArrayStack<String, 3> list;
    // Item 1 stays empty and is left out of the result; written as a lone zero it would end the
    // list too early for a reader that stops at two zeros.
    list.at(0)->setText(L"a");
    list.at(2)->setText(L"bc");
    String joined;
    joined.joinMultiString(list, 3);
    // One unit and its zero plus two units and their zero make 5. The second zero at the end is
    // the string's own terminator and is not counted, though the loop reads it as index 5.
    ASSERT_EQ(5, joined.getLength());
    const wchar_t expected[] = {L'a', 0, L'b', L'c', 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], joined.getText()[i]) << i;
}

TEST(String, JoinMultiStringOfNothingLeavesStringUnchanged)
{
    ArrayHeap<String> list(2);
    String joined(L"keep");
    joined.joinMultiString(list, 2);
    // With nothing to join the old text stays, so callers that want an empty result must clear the
    // string themselves.
    EXPECT_STREQ(L"keep", joined.getText());
    list.at(0)->setText(L"x");
    joined.joinMultiString(list, 0);
    EXPECT_STREQ(L"keep", joined.getText());
    // A count beyond the list is limited to the list.
    joined.joinMultiString(list, 50);
    // The x and its zero: the text keep has been replaced, not extended.
    EXPECT_EQ(2, joined.getLength());
}

TEST(String, JoinMultiStringOfLongListCrossesGrowthSteps)
{
    // Starts with 4 entries while the loop uses indexes up to 39, so the list has to grow as well
    // as the joined text.
    DynArray<String> list(4, true);
    std::wstring expected;
    for (int i = 0; i < 40; ++i) {
        list.at(i)->setInt(1000 + i);
        expected += std::to_wstring(1000 + i);
        // Added as a single unit, since an empty literal would append nothing. Four digits and a
        // zero make 5 units per item, 200 in all.
        expected += L'\0';
    }
    String joined;
    joined.joinMultiString(list, 40);
    EXPECT_EQ(expected, units(joined));
    EXPECT_EQ(0, joined.getText()[joined.getLength()]);
}

TEST(String, SplitMultiStringGivesOnePartPerZero)
{
    ArrayStack<String, 3> list;
    list.at(0)->setText(L"first");
    list.at(1)->setText(L"x");
    list.at(2)->setText(L"third part");
    String joined;
    joined.joinMultiString(list, 3);

    // Starts without entries, so the split itself has to size the array to the three parts.
    ArrayHeap<String> parts;
    joined.splitMultiString(parts);
    ASSERT_EQ(3, parts.getCount());
    EXPECT_STREQ(L"first", parts.at(0)->getText());
    EXPECT_STREQ(L"x", parts.at(1)->getText());
    EXPECT_STREQ(L"third part", parts.at(2)->getText());
}

TEST(String, SplitMultiStringIgnoresTailAndKeepsArrayWithoutZero)
{
    ArrayHeap<String> parts(1);
    parts.at(0)->setText(L"old");
    String plain(L"no zero");
    // A text without any zero holds no complete part, so the array keeps its count and contents.
    plain.splitMultiString(parts);
    ASSERT_EQ(1, parts.getCount());
    EXPECT_STREQ(L"old", parts.at(0)->getText());

    // Zeros at indexes 1, 2 and 5 give the parts a, empty and bc. The word tail has no zero after
    // it and is dropped. The array is not terminated either, so the length 10 must be given.
    const wchar_t text[] = {L'a', 0, 0, L'b', L'c', 0, L't', L'a', L'i', L'l'};
    String list(text, 10, false, false);
    list.splitMultiString(parts);
    ASSERT_EQ(3, parts.getCount());
    EXPECT_STREQ(L"a", parts.at(0)->getText());
    // Two zeros in a row give an empty part here, while joining would have left such an item out.
    EXPECT_TRUE(parts.at(1)->isEmpty());
    EXPECT_STREQ(L"bc", parts.at(2)->getText());
}

TEST(String, MovedFromStringIsEmpty)
{
    String a(L"text");
    String b(static_cast<String&&>(a));
    EXPECT_STREQ(L"text", b.getText());
    // The source has to be a usable empty string after the move, since the next step assigns to it
    // again.
    EXPECT_TRUE(a.isEmpty());
    a = static_cast<String&&>(b);
    EXPECT_STREQ(L"text", a.getText());
    EXPECT_EQ(0, b.getLength());
}
