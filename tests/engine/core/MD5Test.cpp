// MD5 digests: the RFC 1321 test suite, block boundaries of the incremental update, the
// cleared context after final, and md5Hex over the ANSI form of a text.
#include "core/MD5.h"

#include "core/String.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>
#include <string>
#include <vector>

namespace
{
    struct DigestCase
    {
        const char* message;
        // Digests are compared character by character, so the lowercase spelling is part of what
        // is tested.
        const wchar_t* digest;
    };

    // RFC 1321, appendix A.5.
    const DigestCase rfcSuite[] = {
        {"", L"d41d8cd98f00b204e9800998ecf8427e"},
        {"a", L"0cc175b9c0f1b6a831c399e269772661"},
        {"abc", L"900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", L"f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", L"c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         L"d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         L"57edf4a22be3c955ac49da2e2107b67a"},
    };

    // Turns the finished digest into text, high half of each byte first, so 0xD4 becomes "d4". It
    // is meant for contexts filled through update and final, which leave only the bytes.
    std::wstring hexOf(const MD5& context)
    {
        static const wchar_t digits[] = L"0123456789abcdef";
        std::wstring text;
        for (uint8_t byte : context.digest) {
            text += digits[byte >> 4];
            text += digits[byte & 15];
        }
        return text;
    }
}

TEST(MD5, HexDigestMatchesRfcSuite)
{
    for (const DigestCase& c : rfcSuite) {
        MD5 context;
        String hex = context.hexDigest(c.message, int32_t(strlen(c.message)));
        EXPECT_STREQ(c.digest, hex.getText()) << c.message;
        EXPECT_EQ(32, hex.getLength());
    }
}

// This path goes through a String. The messages are plain ASCII, so each character is one byte
// again.
TEST(MD5, Md5HexOfTextMatchesRfcSuite)
{
    for (const DigestCase& c : rfcSuite) {
        String text(c.message);
        EXPECT_STREQ(c.digest, md5Hex(text).getText()) << c.message;
    }
}

TEST(MD5, ChunkedUpdateEqualsOneShotAcrossBlockBoundaries)
{
    // 1280 bytes are 20 whole blocks, so the total is the same in each pass and only the way the
    // updates fill a block differs.
    std::vector<uint8_t> data(5 * 256);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i);
    const wchar_t* expected = L"82829f1f3f2bb0f18b25f278e5bba8bd";
    // Chunk sizes that end inside, exactly at and just past a 64-byte block.
    for (int chunk : {1, 3, 55, 56, 63, 64, 65, 127, 1280}) {
        MD5 context;
        for (size_t at = 0; at < data.size(); at += size_t(chunk)) {
            // The last chunk is cut to what is left: with 127, ten chunks cover 1270 bytes and the
            // last one has 10.
            size_t n = data.size() - at < size_t(chunk) ? data.size() - at : size_t(chunk);
            context.update(int32_t(n), data.data() + at);
        }
        context.final();
        EXPECT_EQ(expected, hexOf(context)) << "chunk " << chunk;
    }
}

TEST(MD5, MillionBytesCountBitsPastOneWord)
{
    // 8,000,000 bits: the low bit-count word carries across several updates.
    std::vector<char> data(1000000, 'a');
    MD5 context;
    // 100000 leaves a remainder of 32 when divided by 64, so every second update starts in the
    // middle of a block.
    for (int i = 0; i < 10; ++i)
        context.update(100000, data.data() + i * 100000);
    context.final();
    EXPECT_EQ(L"7707d6ae4e027c70eea2a935c2296f21", hexOf(context));
}

TEST(MD5, FinalClearsContextAndInitStartsAnew)
{
    MD5 context;
    // hexDigest runs the whole computation to its end, which leaves state and count zeroed.
    context.hexDigest("abc", 3);
    for (uint32_t word : context.state)
        EXPECT_EQ(0u, word);
    EXPECT_EQ(0u, context.count[0]);
    EXPECT_EQ(0u, context.count[1]);
    // The zeroed state is not the MD5 starting state, so without init the next digest would be
    // wrong.
    context.init();
    EXPECT_STREQ(L"900150983cd24fb0d6963f7d28e17f72", context.hexDigest("abc", 3).getText());
}

TEST(MD5, IgnoresNegativeCount)
{
    MD5 context;
    context.update(-5, "abc");
    // The expected digest is that of the empty message: the negative count adds nothing.
    EXPECT_STREQ(L"d41d8cd98f00b204e9800998ecf8427e", context.hexDigest("", 0).getText());
}

TEST(MD5, Md5HexHashesAnsiBytesOfText)
{
    // The digests below were taken over code page 1252 bytes; another code page turns the same
    // characters into other bytes.
    if (GetACP() != 1252)
        GTEST_SKIP() << "the ANSI code page is not 1252";
    // One byte per character: U+00E9 is the byte E9, U+00DF the byte DF.
    EXPECT_STREQ(L"3406877694691ddd1dfb0aca54681407", md5Hex(String(L"\u00e9")).getText());
    // Five characters become five bytes.
    EXPECT_STREQ(L"2c987648c54e9054bf8c8c916b17d5c0", md5Hex(String(L"Gr\u00fc\u00dfe")).getText());
}
