// Text conversions: ANSI (shared per thread, heap above the buffer), UTF-8 in both
// directions with hostile input, and the right-to-left reordering of labels.
#include "core/StringConvert.h"

#include "core/String.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Uses the stored length rather than the first zero, so comparing the result also catches a
    // wrong length or a stray zero inside the text.
    std::wstring units(const String& s)
    {
        return std::wstring(s.getText(), size_t(s.getLength()));
    }

    // Takes the string by reference because toUtf8 works in place: afterwards getLength counts the
    // units that hold the bytes, not the characters of the old text. The byte length is asked for
    // after the conversion, which is what it describes.
    std::vector<uint8_t> utf8Bytes(String& s)
    {
        const char* bytes = s.toUtf8();
        return std::vector<uint8_t>(bytes, bytes + s.getUtf8Length());
    }
}

TEST(AnsiConversion, ShortTextUsesSharedBufferLongTextOwnsHeapBlock)
{
    // The String is a temporary and gone after this statement, so the checks below also need a
    // text that does not point into it.
    AnsiString shortText = String(L"abc").toAnsi();
    EXPECT_STREQ("abc", shortText.data);
    EXPECT_EQ(3, shortText.length);
    EXPECT_EQ(0, shortText.owned);
    // Later short results on this thread use the same buffer, which is why shortText is checked
    // before the next conversion.
    EXPECT_EQ(sharedAnsiBuffer(), shortText.data);

    // 8191 characters and the zero fill the buffer exactly; one more needs a heap block.
    std::wstring fits(8191, L'x');
    AnsiString inBuffer = String(fits.c_str()).toAnsi();
    EXPECT_EQ(0, inBuffer.owned);
    EXPECT_EQ(8191, inBuffer.length);
    std::wstring longer(8192, L'y');
    AnsiString onHeap = String(longer.c_str()).toAnsi();
    EXPECT_EQ(1, onHeap.owned);
    ASSERT_EQ(8192, onHeap.length);
    // Reading up to the zero also proves that the block is terminated right after character 8192.
    EXPECT_EQ(std::string(8192, 'y'), std::string(onHeap.data));
}

TEST(AnsiConversion, HandingOnMakesReceiverTheOwner)
{
    // 9000 characters are above the 8191 that fit the buffer, so there is a heap block whose
    // ownership can move.
    std::wstring longer(9000, L'z');
    AnsiString first = String(longer.c_str()).toAnsi();
    char* block = first.data;
    AnsiString second(static_cast<AnsiString&&>(first));
    // Both objects are destroyed at the end of the test, so exactly one of them may still be
    // responsible for the block. The flag is set on the giver and stays clear on the receiver.
    EXPECT_EQ(1, first.released);
    EXPECT_EQ(0, second.released);
    EXPECT_EQ(block, second.data);
    EXPECT_EQ('z', second.data[8999]);
}

TEST(AnsiConversion, EmptyStringGivesEmptyText)
{
    AnsiString empty = String().toAnsi();
    // EXPECT_STREQ treats null as different from an empty text, so data has to point at a real
    // zero.
    EXPECT_STREQ("", empty.data);
    EXPECT_EQ(0, empty.length);
}

TEST(AnsiConversion, Latin1LettersMapThroughCodePage1252)
{
    // The code page is a setting of the machine. With another one the two letters may map to other
    // bytes, so the test is skipped rather than failed.
    if (GetACP() != 1252)
        GTEST_SKIP() << "the ANSI code page is not 1252";
    AnsiString ansi = String(L"\u00e9\u20ac").toAnsi();
    ASSERT_EQ(2, ansi.length);
    EXPECT_EQ(char(0xE9), ansi.data[0]);
    // U+20AC becomes the single byte 0x80 in code page 1252. Merely cutting the unit to its low 8
    // bits would give 0xAC, so this tells a real conversion from a cast.
    EXPECT_EQ(char(0x80), ansi.data[1]);
    // The way back has the same trap: widening byte by byte would turn 0x80 into U+0080 instead of
    // U+20AC.
    WideText wide = toWideText("\xe9\x80");
    EXPECT_STREQ(L"\u00e9\u20ac", wide.data);
}

TEST(AnsiConversion, ConversionBuffersAreOwnedByEachThread)
{
    AnsiString mine = String(L"main thread").toAnsi();
    WideText mineWide = toWideText("main wide");
    // Without this the test would prove nothing: two heap blocks have different addresses even if
    // the threads shared one buffer.
    ASSERT_EQ(sharedAnsiBuffer(), mine.data);
    // The worker's texts are copied out because its buffers belong to its thread and must not be
    // read once that thread has ended.
    std::string workerAnsi;
    std::wstring workerWide;
    // Starts as true so that the test fails unless the worker really makes the comparison.
    bool workerShared = true;
    std::thread worker([&] {
        AnsiString theirs = String(L"worker thread text").toAnsi();
        WideText theirsWide = toWideText("worker wide text");
        workerAnsi = theirs.data;
        workerWide = theirsWide.data;
        workerShared = theirs.data == mine.data || theirsWide.data == mineWide.data;
    });
    // After join the worker's writes can be read without a lock, and its conversions have had
    // their chance to overwrite the texts of this thread.
    worker.join();
    EXPECT_FALSE(workerShared);
    EXPECT_EQ("worker thread text", workerAnsi);
    EXPECT_EQ(L"worker wide text", workerWide);
    EXPECT_STREQ("main thread", mine.data);
    EXPECT_STREQ(L"main wide", mineWide.data);
}

TEST(AnsiConversion, WideTextAboveBufferOwnsHeapBlock)
{
    // 8192 characters plus the zero are one unit more than the wide buffer takes, the same limit
    // as in the other direction.
    std::string longer(8192, 'q');
    WideText wide = toWideText(longer.c_str());
    EXPECT_EQ(1, wide.owned);
    ASSERT_EQ(8192, wide.length);
    EXPECT_EQ(std::wstring(8192, L'q'), std::wstring(wide.data));
}

TEST(AnsiConversion, NewWideFromAnsiConvertsExactlyLengthBytes)
{
    // The start value -1 is no possible count, so a call that fails to store its count is noticed.
    int32_t n = -1;
    // Length -1 means up to the zero, and the zero is not part of the count: 3, not 4. The block
    // belongs to the caller, who releases it with free.
    wchar_t* whole = newWideFromAnsi(-1, "abc", &n);
    ASSERT_NE(nullptr, whole);
    EXPECT_STREQ(L"abc", whole);
    EXPECT_EQ(3, n);
    free(whole);
    // The source has a c where the result must end, so the zero after ab has to be added by the
    // conversion and cannot be copied from the source.
    wchar_t* prefix = newWideFromAnsi(2, "abc", &n);
    ASSERT_NE(nullptr, prefix);
    EXPECT_STREQ(L"ab", prefix);
    EXPECT_EQ(2, n);
    free(prefix);
    // A null source gives null even with a positive length, and the pointer for the count may be
    // left out.
    EXPECT_EQ(nullptr, newWideFromAnsi(3, nullptr));
}

TEST(Utf8Encoding, EncodesInPlaceWithUnitLengthAndByteLength)
{
    struct EncodeCase
    {
        const wchar_t* text;
        std::vector<uint8_t> bytes;
        // Units needed for the bytes, two to a unit and rounded up: 3 bytes take 2 units, 5 bytes
        // take 3.
        int unitLength;
    };
    // The pairs 007f/0080 and 07ff/0800 sit on both sides of the steps from one to two and from
    // two to three bytes.
    const EncodeCase cases[] = {
        {L"A", {0x41}, 1},
        {L"\u00e9", {0xC3, 0xA9}, 1},
        {L"\u20ac", {0xE2, 0x82, 0xAC}, 2},
        {L"\u007f\u0080", {0x7F, 0xC2, 0x80}, 2},
        {L"\u07ff\u0800", {0xDF, 0xBF, 0xE0, 0xA0, 0x80}, 3},
        {L"\uffff", {0xEF, 0xBF, 0xBF}, 2},
        // A surrogate pair is one code point of four bytes.
        {L"\U0001F600", {0xF0, 0x9F, 0x98, 0x80}, 2},
        {L"\U0010FFFF", {0xF4, 0x8F, 0xBF, 0xBF}, 2},
        // Surrogates without a partner become U+FFFD.
        {L"\xd83d" L"a", {0xEF, 0xBF, 0xBD, 0x61}, 2},
        {L"\xde00", {0xEF, 0xBF, 0xBD}, 2},
        {L"", {}, 0},
    };
    for (const EncodeCase& c : cases) {
        // Every case needs a fresh string, since the conversion replaces its text. The bytes are
        // therefore compared first and getLength, which then counts packed units, afterwards.
        String s(c.text);
        EXPECT_EQ(c.bytes, utf8Bytes(s)) << "length " << c.bytes.size();
        EXPECT_EQ(c.unitLength, s.getLength());
    }
}

TEST(Utf8Encoding, OddByteCountEndsInZeroByte)
{
    String s(L"\u20ac");
    const char* bytes = s.toUtf8();
    // Three bytes fill one and a half units: E2 82 and AC 00. The spare half must be zero so that
    // the bytes also end as a char text.
    EXPECT_EQ(0, bytes[3]);
    EXPECT_EQ(3, s.getUtf8Length());
    // The closing zero unit follows the two packed units in addition to the padding byte.
    EXPECT_EQ(0, s.getText()[s.getLength()]);
}

namespace
{
    struct DecodeCase
    {
        const char* what;
        // Wider than a byte so that a case can hold values such as 0xFFC3, which the String route
        // receives unchanged and the byte route cuts to 0xC3.
        std::vector<unsigned> bytes;
        std::wstring text;
    };

    // A byte that does not start a complete, well-formed sequence stands for itself.
    const DecodeCase decodeCases[] = {
        {"two bytes", {0xC3, 0xA9}, L"\u00e9"},
        {"three bytes", {0xE2, 0x82, 0xAC}, L"\u20ac"},
        {"four bytes", {0xF0, 0x9F, 0x98, 0x80}, L"\U0001F600"},
        {"highest code point", {0xF4, 0x8F, 0xBF, 0xBF}, L"\U0010FFFF"},
        {"ascii around", {0x61, 0xC3, 0xA9, 0x62}, L"a\u00e9b"},
        {"cut at the end", {0x41, 0xE2, 0x82}, L"A\u00e2\u0082"},
        {"lead at the end", {0x41, 0xC3}, L"A\u00c3"},
        {"four cut to three", {0xF0, 0x9F, 0x98}, L"\u00f0\u009f\u0098"},
        {"cut by ascii", {0xE2, 0x82, 0x41}, L"\u00e2\u0082A"},
        {"stray continuation", {0x80, 0xBF}, L"\u0080\u00bf"},
        {"overlong two", {0xC0, 0xAF}, L"\u00c0\u00af"},
        {"overlong two C1", {0xC1, 0xBF}, L"\u00c1\u00bf"},
        {"overlong three", {0xE0, 0x80, 0xAF}, L"\u00e0\u0080\u00af"},
        {"overlong four", {0xF0, 0x80, 0x80, 0xAF}, L"\u00f0\u0080\u0080\u00af"},
        {"encoded high surrogate", {0xED, 0xA0, 0xBD}, L"\u00ed\u00a0\u00bd"},
        {"encoded low surrogate", {0xED, 0xB8, 0x80}, L"\u00ed\u00b8\u0080"},
        {"last before surrogates", {0xED, 0x9F, 0xBF}, L"\ud7ff"},
        {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, L"\u00f4\u0090\u0080\u0080"},
        {"five-byte lead", {0xF8, 0x88, 0x80, 0x80, 0x80}, L"\u00f8\u0088\u0080\u0080\u0080"},
        {"lead then lead", {0xC3, 0xC3, 0xA9}, L"\u00c3\u00e9"},
        // Sign-extended units of a narrow text: only the low 8 bits count.
        {"sign-extended", {0xFFC3, 0xFFA9}, L"\u00e9"},
    };
}

// After a byte that stands for itself, decoding goes on at the very next byte. C3 C3 A9 thus gives
// U+00C3 and then U+00E9; skipping two bytes after the bad lead would lose the valid letter.
TEST(Utf8Decoding, DecodesValidAndKeepsMalformedBytesAsLatin1)
{
    for (const DecodeCase& c : decodeCases) {
        std::wstring input;
        for (unsigned b : c.bytes)
            input += wchar_t(b);
        // The explicit length is used with both flags false, which makes the string copy the units
        // instead of borrowing or adopting the buffer of input.
        String s(input.c_str(), int(input.size()), false, false);
        s.fromUtf8();
        EXPECT_EQ(c.text, units(s)) << c.what;

        std::vector<uint8_t> bytes;
        for (unsigned b : c.bytes)
            bytes.push_back(uint8_t(b));
        // One unit per input byte is the most a result needs: malformed bytes give one unit
        // apiece, while four valid bytes give just two. The extra unit at the end is a guard.
        std::vector<wchar_t> out(bytes.size() + 1, 0xCCCC);
        int32_t n = utf8ToWide(bytes.data(), int32_t(bytes.size()), out.data());
        EXPECT_EQ(c.text, std::wstring(out.data(), size_t(n))) << c.what;
        EXPECT_EQ(0xCCCC, out[bytes.size()]) << c.what << ": wrote past the input length";
    }
}

TEST(Utf8Decoding, ReadsNoByteBeyondCount)
{
    // The full sequence lies in memory, but only its first two bytes are given.
    const uint8_t bytes[] = {0xE2, 0x82, 0xAC};
    wchar_t out[3];
    // Reading the third byte would complete the sequence and give one unit, U+20AC. Two units
    // prove that the count was respected.
    ASSERT_EQ(2, utf8ToWide(bytes, 2, out));
    EXPECT_EQ(0xE2, out[0]);
    EXPECT_EQ(0x82, out[1]);
    EXPECT_EQ(0, utf8ToWide(bytes, 0, out));
    // A negative count behaves like zero instead of turning into a huge size.
    EXPECT_EQ(0, utf8ToWide(bytes, -4, out));
}

TEST(Utf8Decoding, EveryCodePointRoundTrips)
{
    std::wstring all;
    // Starts at 1 because the string is built from a zero-terminated text and would end at a zero
    // unit. Surrogates are left out since a lone one is encoded as U+FFFD and would not come back.
    for (unsigned c = 1; c < 0x10000; ++c) {
        if (c < 0xD800 || c > 0xDFFF)
            all += wchar_t(c);
    }
    for (unsigned c : {0x10000u, 0x1F600u, 0x10FFFFu}) {
        // Splits a code point into its surrogate pair. For 0x1F600 the rest is 0xF600: the upper
        // bits 0x3D give D83D, the lower ten bits 0x200 give DE00.
        c -= 0x10000;
        all += wchar_t(0xD800 | (c >> 10));
        all += wchar_t(0xDC00 | (c & 0x3FF));
    }
    String s(all.c_str());
    const char* bytes = s.toUtf8();
    // One byte per unit, widened as Latin-1, then decoded back.
    String byteText(bytes);
    // Equal lengths show that no zero byte lies inside the encoded text, where building byteText
    // would have stopped.
    EXPECT_EQ(s.getUtf8Length(), byteText.getLength());
    byteText.fromUtf8();
    EXPECT_EQ(all, units(byteText));
}

TEST(Utf8Decoding, EmptyStringStaysEmpty)
{
    // A string that never got a text and one made from an empty text are both tried, as they may
    // be held differently.
    String s;
    s.fromUtf8();
    EXPECT_EQ(0, s.getLength());
    String e(L"");
    e.fromUtf8();
    EXPECT_EQ(0, e.getLength());
}

namespace
{
    // Works on its own copy, so the table of cases stays unchanged. Taking the address of the
    // first unit is valid for an empty text too, where it is the closing zero.
    std::wstring reordered(std::wstring text)
    {
        reorderRightToLeft(int32_t(text.size()), &text[0]);
        return text;
    }

    // Hebrew letters alef, bet, gimel, dalet.
    const wchar_t* alef = L"\u05d0";
    const wchar_t* bet = L"\u05d1";
    const wchar_t* gimel = L"\u05d2";
    const wchar_t* dalet = L"\u05d3";
}

TEST(RightToLeft, HebrewIsClassifiedRightToLeft)
{
    WORD type = 0;
    // This asks Windows, not the engine, for the direction class of alef, the letter the other
    // tests of this group build on.
    ASSERT_TRUE(GetStringTypeW(CT_CTYPE2, alef, 1, &type));
    ASSERT_EQ(C2_RIGHTTOLEFT, type);
}

TEST(RightToLeft, ReversesRunsAndKeepsTheRest)
{
    std::wstring abc = std::wstring(alef) + bet + gimel;
    std::wstring cba = std::wstring(gimel) + bet + alef;
    // The member text holds the letters in stored order, shown the order expected from left to
    // right on screen.
    struct ReorderCase
    {
        std::wstring text;
        std::wstring shown;
    };
    // A space between letters joins them into one run, so alef bet gimel, space, dalet comes out
    // as dalet, space, gimel bet alef. A digit ends the run: the two runs around the 1 are
    // reversed separately and keep their places.
    const ReorderCase cases[] = {
        {L"plain text 123", L"plain text 123"},
        {L"", L""},
        {L"ab " + abc, L"ab " + cba},
        {abc + L" def", cba + L" def"},
        // A neutral inside a run moves with it; trailing neutrals stay in place.
        {abc + L" " + dalet + L"x", std::wstring(dalet) + L" " + cba + L"x"},
        {abc + L"  .x", cba + L"  .x"},
        {abc + L". ", cba + L". "},
        {L"x" + abc + L"1" + abc, L"x" + cba + L"1" + cba},
    };
    for (const ReorderCase& c : cases)
        EXPECT_EQ(c.shown, reordered(c.text)) << c.text.size();
}

TEST(RightToLeft, LengthMinusOneCountsToTheZero)
{
    std::wstring text = std::wstring(L"a") + alef + bet;
    wchar_t buffer[8];
    wcscpy(buffer, text.c_str());
    // The buffer itself is returned, so the call can be used inside an expression; a null buffer
    // comes back as null.
    EXPECT_EQ(buffer, reorderRightToLeft(-1, buffer));
    EXPECT_EQ(std::wstring(L"a") + bet + alef, std::wstring(buffer));
    EXPECT_EQ(nullptr, reorderRightToLeft(-1, nullptr));
}

TEST(RightToLeft, LongTextsAreReorderedAcrossTheFirst256Units)
{
    // A run of 20 letters that crosses unit 256, in a text of 600 units.
    std::wstring run, reversedRun;
    for (int i = 0; i < 20; ++i)
        run += wchar_t(0x05d0 + i);
    reversedRun.assign(run.rbegin(), run.rend());
    // The run covers units 250 to 269. Working in separate blocks of 256 units would reverse its
    // first 6 and last 14 letters apart from each other.
    std::wstring text = std::wstring(250, L'a') + run + std::wstring(330, L'b');
    std::wstring shown = std::wstring(250, L'a') + reversedRun + std::wstring(330, L'b');
    std::vector<wchar_t> buffer(text.begin(), text.end());
    buffer.push_back(0);
    // Guard behind the closing zero, to show a write past the end of the text.
    buffer.push_back(0xCCCC);
    reorderRightToLeft(int32_t(text.size()), buffer.data());
    EXPECT_EQ(shown, std::wstring(buffer.data(), text.size()));
    EXPECT_EQ(0xCCCC, buffer.back());
}
