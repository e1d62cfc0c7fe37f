// Base64 over Strings: the two alphabets, the encoder and the lenient decoder.
#include "core/Base64.h"

#include "core/DynArray.h"
#include "core/String.h"

#include <string.h>

namespace
{
    const wchar_t standardAlphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const wchar_t urlAlphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

    // Value of a character of either alphabet, -1 for any other.
    int base64Value(unsigned c)
    {
        if (c >= 'A' && c <= 'Z')
            return int(c - 'A');
        if (c >= 'a' && c <= 'z')
            return int(c - 'a') + 26;
        if (c >= '0' && c <= '9')
            return int(c - '0') + 52;
        if (c == '+' || c == '-')
            return 62;
        if (c == '/' || c == '_')
            return 63;
        return -1;
    }
}

const String& getBase64Alphabet()
{
    static const String alphabet(standardAlphabet, 64, true, false);
    return alphabet;
}

const String& getBase64UrlAlphabet()
{
    static const String alphabet(urlAlphabet, 64, true, false);
    return alphabet;
}

String base64Encode(const wchar_t* data, int32_t count, bool pad, bool bytes)
{
    String result;
    if (!data || count <= 0)
        return result;
    int64_t n = bytes ? int64_t(count) * 2 : count;
    int64_t groups = n / 3;
    int64_t rest = n % 3;
    int64_t outLength = groups * 4 + (rest ? (pad ? 4 : rest + 1) : 0);
    if (outLength > 0x7ffffffe || !result.allocate(int(outLength)))
        return String();
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(data);
    // Byte i of the input.
    auto byteAt = [&](int64_t i) -> unsigned {
        return bytes ? raw[i] : unsigned(data[i]) & 0xFF;
    };
    wchar_t* out = result.charAt(0);
    int64_t i = 0;
    for (; i + 2 < n; i += 3) {
        unsigned b0 = byteAt(i), b1 = byteAt(i + 1), b2 = byteAt(i + 2);
        *out++ = standardAlphabet[b0 >> 2];
        *out++ = standardAlphabet[((b0 << 4) & 0x3F) | (b1 >> 4)];
        *out++ = standardAlphabet[((b1 << 2) & 0x3F) | (b2 >> 6)];
        *out++ = standardAlphabet[b2 & 0x3F];
    }
    if (rest) {
        unsigned b0 = byteAt(i);
        unsigned b1 = rest == 2 ? byteAt(i + 1) : 0;
        *out++ = standardAlphabet[b0 >> 2];
        *out++ = standardAlphabet[((b0 << 4) & 0x3F) | (b1 >> 4)];
        if (rest == 2)
            *out++ = standardAlphabet[(b1 << 2) & 0x3F];
        if (pad) {
            *out++ = L'=';
            if (rest == 1)
                *out++ = L'=';
        }
    }
    return result;
}

bool base64Decode(int32_t& count, DynArray<char>& output, const String& text, bool raw)
{
    int32_t n = text.getLength();
    const wchar_t* units = text.getText();
    if (n <= 0 || count < 0)
        return count >= 0;
    // Room for the most bytes the text can give.
    int64_t most = (int64_t(n) / 4 + 1) * 3 * (raw ? 1 : 2);
    if (int64_t(count) + most > 0x7fffffff || !output.ensureSize(int(count + most)))
        return false;
    char* out = output.getData();
    auto put = [&](unsigned byte) {
        out[count++] = char(byte);
        if (!raw)
            out[count++] = 0;
    };
    int group[4];
    int filled = 0;
    for (int32_t i = 0; i < n; ++i) {
        int value = base64Value(unsigned(units[i]));
        if (value < 0)
            break;
        group[filled++] = value;
        if (filled == 4) {
            put(unsigned((group[0] << 2) + ((group[1] >> 4) & 3)) & 0xFF);
            put(unsigned(((group[1] << 4) & 0xF0) ^ ((group[2] >> 2) & 0x0F)));
            put(unsigned((group[2] << 6) + group[3]) & 0xFF);
            filled = 0;
        }
    }
    // A last group of two or three characters gives one or two bytes.
    if (filled >= 2) {
        for (int k = filled; k < 4; ++k)
            group[k] = 0;
        put(unsigned((group[0] << 2) + ((group[1] >> 4) & 3)) & 0xFF);
        if (filled == 3)
            put(unsigned(((group[1] << 4) & 0xF0) ^ ((group[2] >> 2) & 0x0F)));
    }
    return true;
}

void String::encodeBase64(bool pad, bool bytes)
{
    if (!buffer || length <= 0)
        return;
    String encoded = base64Encode(buffer, length, pad, bytes);
    if (encoded.length > 0)
        *this = static_cast<String&&>(encoded);
}

void String::decodeBase64(bool raw)
{
    DynArray<char> output(4096);
    int32_t count = 0;
    if (!base64Decode(count, output, *this, raw))
        return;
    // An odd last byte has no partner and is dropped.
    int32_t units = count / 2;
    if (!allocate(units))
        return;
    if (units > 0)
        memcpy(buffer, output.getData(), size_t(units) * sizeof(wchar_t));
}
