// MD5 message digest as RFC 1321 gives it, for request signatures and authentication.
#include "core/MD5.h"

#include "core/String.h"
#include "core/StringConvert.h"

#include <string.h>

namespace
{
    // Computes the MD5 digest of byte data and its hexadecimal text. Bytes given to update are
    // counted in bits and gathered in buffer, and transform folds each full 64-byte block into
    // state; final sends its padding through update as well, then writes digest. One object
    // carries one digest at a time, in the order init (which the constructor runs), update, final.
    // The word helpers fix little-endian order whatever the host's own byte order is.
    inline uint32_t rotateLeft(uint32_t x, int n)
    {
        return (x << n) | (x >> (32 - n));
    }

    inline uint32_t readWord(const uint8_t* p)
    {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }

    inline void writeWord(uint8_t* p, uint32_t x)
    {
        p[0] = uint8_t(x);
        p[1] = uint8_t(x >> 8);
        p[2] = uint8_t(x >> 16);
        p[3] = uint8_t(x >> 24);
    }

    // Sines table: floor(abs(sin(i + 1)) * 2^32).
    const uint32_t sines[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
    };

    // Rotation amounts, four per round.
    const int shifts[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};
}

MD5::MD5()
{
    init();
    memset(buffer, 0, sizeof buffer);
    memset(digest, 0, sizeof digest);
}

void MD5::init()
{
    state[0] = 0x67452301;
    state[1] = 0xefcdab89;
    state[2] = 0x98badcfe;
    state[3] = 0x10325476;
    count[0] = 0;
    count[1] = 0;
}

void MD5::transform(const uint8_t block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = readWord(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int k;
        int round = i >> 4;
        if (round == 0) {
            f = (b & c) | (~b & d);
            k = i;
        } else if (round == 1) {
            f = (b & d) | (c & ~d);
            // The mask wraps the word index into 0..15. For i = 17 this gives 5 * 17 + 1 = 86 and
            // 86 & 15 = 6, with shift entry 1 * 4 + 1 = 5, a turn by 9.
            k = (5 * i + 1) & 15;
        } else if (round == 2) {
            f = b ^ c ^ d;
            k = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            k = (7 * i) & 15;
        }
        uint32_t rotated = rotateLeft(a + f + sines[i] + x[k], shifts[round * 4 + (i & 3)]);
        // The registers move round by one place per step; 64 steps are a multiple of 4, so at the
        // end each one lines up with its own state word again.
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void MD5::update(int32_t n, const void* data)
{
    if (n <= 0 || !data)
        return;
    const uint8_t* input = static_cast<const uint8_t*>(data);
    uint32_t used = (count[0] >> 3) & 63;
    // The shift loses the top three bits of n, which are added to the high word below. A length of
    // 0x20000000 gives bits = 0 and adds 1 to count[1].
    uint32_t bits = uint32_t(n) << 3;
    count[0] += bits;
    if (count[0] < bits)
        ++count[1];
    count[1] += uint32_t(n) >> 29;

    uint32_t length = uint32_t(n);
    uint32_t room = 64 - used;
    uint32_t i = 0;
    if (length >= room) {
        memcpy(buffer + used, input, room);
        transform(buffer);
        for (i = room; i + 63 < length; i += 64)
            transform(input + i);
        used = 0;
    }
    memcpy(buffer + used, input + i, length - i);
}

void MD5::final()
{
    uint8_t bits[8];
    // The length is stored before padding, because update adds the padding bits to count too.
    writeWord(bits, count[0]);
    writeWord(bits + 4, count[1]);
    // Pad to 56 bytes modulo 64: one 0x80 byte, then zeros.
    uint32_t used = (count[0] >> 3) & 63;
    // The result is 1 to 64, so the 0x80 byte is always written: 55 bytes used give 1, while 56
    // give 64 and run into a further block. The 8 length bytes then complete a block exactly,
    // which makes update run the last transform.
    uint32_t padLength = used < 56 ? 56 - used : 120 - used;
    static const uint8_t padding[64] = {0x80};
    update(int32_t(padLength), padding);
    update(8, bits);
    for (int i = 0; i < 4; ++i)
        writeWord(digest + 4 * i, state[i]);
    memset(state, 0, sizeof state);
    memset(count, 0, sizeof count);
    memset(buffer, 0, sizeof buffer);
}

String MD5::hexDigest(const void* data, int32_t n)
{
    // The data is appended to whatever earlier update calls hashed, and another digest on this
    // object needs init first.
    update(n, data);
    final();
    static const wchar_t digits[] = L"0123456789abcdef";
    wchar_t text[33];
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = digits[digest[i] >> 4];
        text[2 * i + 1] = digits[digest[i] & 15];
    }
    text[32] = 0;
    return String(text);
}

String md5Hex(const String& text)
{
    AnsiString ansi = text.toAnsi();
    MD5 context;
    return context.hexDigest(ansi.data, ansi.length);
}
