// Base64 (RFC 4648 vectors, both alphabets, where decoding stops) and URL escaping.
#include "core/Base64.h"

#include "core/DynArray.h"
#include "core/String.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // Checks Base64 conversion in both directions and percent escaping against known texts. Most
    // Base64 cases convert a String in place, while the free functions return a new String or
    // append bytes to an array; escaping returns its result. One flag chooses padding, another
    // chooses between one byte per character and the raw UTF-16 bytes. Encoding and decoding must
    // agree on that second flag for text to survive the round trip.
    std::wstring units(const String& s)
    {
        // Built from the length and not up to a terminator, so text that contains zero units is
        // compared whole.
        return std::wstring(s.getText(), size_t(s.getLength()));
    }

    // One leftover byte gives two characters and "==", two give three and "=", and a full group of
    // three needs no padding, so both forms of "foo" are equal.
    struct Base64Case
    {
        const wchar_t* text;
        const wchar_t* padded;
        const wchar_t* unpadded;
    };

    // RFC 4648, section 10.
    const Base64Case rfcVectors[] = {
        {L"f", L"Zg==", L"Zg"},
        {L"fo", L"Zm8=", L"Zm8"},
        {L"foo", L"Zm9v", L"Zm9v"},
        {L"foob", L"Zm9vYg==", L"Zm9vYg"},
        {L"fooba", L"Zm9vYmE=", L"Zm9vYmE"},
        {L"foobar", L"Zm9vYmFy", L"Zm9vYmFy"},
    };
}

TEST(Base64, EncodesRfcVectorsWithAndWithoutPadding)
{
    for (const Base64Case& c : rfcVectors) {
        String padded(c.text);
        padded.encodeBase64(true, false);
        EXPECT_EQ(c.padded, units(padded)) << c.text;
        String unpadded(c.text);
        unpadded.encodeBase64(false, false);
        EXPECT_EQ(c.unpadded, units(unpadded)) << c.text;
    }
}

TEST(Base64, DecodesRfcVectorsWithAndWithoutPadding)
{
    for (const Base64Case& c : rfcVectors) {
        String padded(c.padded);
        padded.decodeBase64(false);
        EXPECT_EQ(c.text, units(padded)) << c.padded;
        String unpadded(c.unpadded);
        unpadded.decodeBase64(false);
        EXPECT_EQ(c.text, units(unpadded)) << c.unpadded;
    }
}

TEST(Base64, EmptyTextStaysEmpty)
{
    String empty;
    empty.encodeBase64(true, false);
    EXPECT_EQ(0, empty.getLength());
    empty.decodeBase64(false);
    EXPECT_EQ(0, empty.getLength());
    EXPECT_EQ(0, base64Encode(L"", 0, true, false).getLength());
}

TEST(Base64, EveryByteValueRoundTripsAsLowBytes)
{
    std::wstring all;
    for (int b = 0; b < 256; ++b)
        all += wchar_t(b);
    // The length is passed because the first unit is 0, which would end a zero-terminated text at
    // once.
    String s(all.c_str(), int(all.size()), false, false);
    s.encodeBase64(true, false);
    // 256 bytes are 85 groups of three and one byte over: 86 groups of four characters, 344 in
    // all.
    EXPECT_EQ(344, s.getLength());
    s.decodeBase64(false);
    EXPECT_EQ(all, units(s));
}

TEST(Base64, LowByteModeDropsHighByteOfEachUnit)
{
    // U+0141 encodes as its low byte 0x41, the same as 'A'.
    EXPECT_EQ(L"QQ==", units(base64Encode(L"\u0141", 1, true, false)));
}

TEST(Base64, ByteModeRoundTripsUtf16TextThroughRawDecode)
{
    String s(L"\u03a9\u00e9\u20ac");
    // Each unit goes in low byte first: A9 03 E9 00 AC 20. Six bytes fill two groups, so no
    // padding appears although it is asked for.
    s.encodeBase64(true, true);
    EXPECT_EQ(L"qQPpAKwg", units(s));
    s.decodeBase64(true);
    EXPECT_EQ(L"\u03a9\u00e9\u20ac", units(s));
}

TEST(Base64, RawDecodeDropsOddLastByte)
{
    // "QUJD" is the bytes 41 42 43: one unit 0x4241, the odd 0x43 dropped.
    String s(L"QUJD");
    s.decodeBase64(true);
    EXPECT_EQ(std::wstring(1, wchar_t(0x4241)), units(s));
}

TEST(Base64, DecoderAcceptsUrlAlphabetAndMixes)
{
    // Bytes FB FF BF: "+/+/" standard, "-_-_" URL-safe.
    for (const wchar_t* text : {L"+/+/", L"-_-_", L"-/+_"}) {
        // '+' and '-' both stand for 62, '/' and '_' both for 63, so each text holds the values 62
        // 63 62 63.
        String s(text);
        s.decodeBase64(false);
        EXPECT_EQ(L"\u00fb\u00ff\u00bf", units(s)) << text;
    }
}

TEST(Base64, DecodingStopsAtPaddingLineBreaksSpacesAndForeignUnits)
{
    struct StopCase
    {
        const wchar_t* text;
        const wchar_t* decoded;
    };
    const StopCase cases[] = {
        {L"Zm9v\r\nYmFy", L"foo"},
        {L"Zm9v YmFy", L"foo"},
        {L"Zg==Zm9v", L"f"},
        {L"Zm9v.YmFy", L"foo"},
        // A unit above 127 whose low byte is a letter ('Y' + 0x100) ends the text.
        {L"Zm9v\u0159mFy", L"foo"},
        // A lone last character gives no byte.
        {L"Zm9vY", L"foo"},
    };
    for (const StopCase& c : cases) {
        String s(c.text);
        // Whatever was decoded before the stop is kept, and valid characters after it are ignored.
        // A lone last character carries six bits, too few for a byte.
        s.decodeBase64(false);
        EXPECT_EQ(c.decoded, units(s)) << c.text;
    }
}

TEST(Base64, DecoderAppendsAtCount)
{
    DynArray<char> output(4);
    // Carries the write position from call to call: 2 after "fo", then 5 after "bar". Resetting it
    // would overwrite the first part.
    int32_t count = 0;
    ASSERT_TRUE(base64Decode(count, output, String(L"Zm8="), true));
    ASSERT_TRUE(base64Decode(count, output, String(L"YmFy"), true));
    ASSERT_EQ(5, count);
    EXPECT_EQ(std::string("fobar"), std::string(output.getData(), 5));
}

TEST(Base64, AlphabetsAreTheRfcAlphabets)
{
    // The order matters, since a character's index is the value it encodes. The two alphabets
    // differ only at 62 and 63.
    EXPECT_STREQ(L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/",
                 getBase64Alphabet().getText());
    EXPECT_EQ(64, getBase64Alphabet().getLength());
    EXPECT_STREQ(L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_",
                 getBase64UrlAlphabet().getText());
    EXPECT_EQ(64, getBase64UrlAlphabet().getLength());
}

TEST(UrlEscape, EscapesEveryTableCharacterWithUpperCaseHex)
{
    struct EscapeCase
    {
        wchar_t c;
        const wchar_t* escaped;
    };
    // The percent sign is in the table too, so escaping twice changes the text again: a blank
    // becomes %20, then %2520.
    const EscapeCase table[] = {
        {L'$', L"%24"}, {L'&', L"%26"}, {L'+', L"%2B"}, {L',', L"%2C"}, {L'/', L"%2F"},
        {L':', L"%3A"}, {L';', L"%3B"}, {L'=', L"%3D"}, {L'?', L"%3F"}, {L'@', L"%40"},
        {L' ', L"%20"}, {L'"', L"%22"}, {L'<', L"%3C"}, {L'>', L"%3E"}, {L'#', L"%23"},
        {L'%', L"%25"}, {L'{', L"%7B"}, {L'}', L"%7D"}, {L'|', L"%7C"}, {L'\\', L"%5C"},
        {L'^', L"%5E"}, {L'~', L"%7E"}, {L'[', L"%5B"}, {L']', L"%5D"}, {L'`', L"%60"},
    };
    for (const EscapeCase& e : table) {
        wchar_t text[2] = {e.c, 0};
        EXPECT_EQ(e.escaped, units(String(text).urlEscape())) << int(e.c);
    }
}

TEST(UrlEscape, EscapesControlCharactersAndDelete)
{
    for (int c = 0; c < 0x20; ++c) {
        // There is no terminator here; the explicit length of 1 lets the unit 0 be tested as a
        // character instead of as an empty text.
        wchar_t text[1] = {wchar_t(c)};
        String one(text, 1, false, false);
        // Room for the percent sign, two hex digits and the terminator.
        wchar_t expected[4];
        _snwprintf(expected, 4, L"%%%02X", c);
        EXPECT_EQ(expected, units(one.urlEscape())) << c;
    }
    EXPECT_EQ(L"%7F", units(String(L"\x7f").urlEscape()));
    EXPECT_EQ(L"a%0D%0AHost%3A%20x", units(String(L"a\r\nHost: x").urlEscape()));
}

TEST(UrlEscape, CopiesOtherCharactersUnchanged)
{
    // Units from U+0080 up are copied and not turned into UTF-8 escapes: U+00E9 stays one unit and
    // does not become %C3%A9.
    const wchar_t* plain = L"AZaz09-._!*()'\u00e9\u00a0\u0080\u20ac\u4e2d";
    EXPECT_EQ(plain, units(String(plain).urlEscape()));
    EXPECT_EQ(L"a%20b%26\u00e9", units(String(L"a b&\u00e9").urlEscape()));
    EXPECT_EQ(0, String().urlEscape().getLength());
}
