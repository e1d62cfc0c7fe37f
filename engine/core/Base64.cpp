// Base64 over Strings: the two alphabets, the encoder and the lenient decoder.
#include "core/Base64.h"

#include "core/DynArray.h"
#include "core/String.h"

#include <new>
#include <string.h>

namespace
{
    // Converts between bytes and Base64 characters, for String text as well as plain char buffers.
    // Both base64Encode overloads size their output with encodedLength and then run encodeInto,
    // which checks no bounds and relies on that size. base64Decode goes the other way, reserving
    // the largest possible output before it writes. The String members wrap the two directions and
    // replace their own text with the result. The byte counts take wchar_t to be two bytes wide.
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
    // Built on the first call, so it does not depend on the initialisation order of statics in
    // other files.
    static const String alphabet(standardAlphabet, 64, true, false);
    return alphabet;
}

const String& getBase64UrlAlphabet()
{
    static const String alphabet(urlAlphabet, 64, true, false);
    return alphabet;
}

namespace
{
    // Characters of the encoding of n bytes.
    int64_t encodedLength(int64_t n, bool pad)
    {
        // Four bytes leave a rest of 1: 4 + 4 = 8 characters with padding, 4 + 2 = 6 without.
        const int64_t rest = n % 3;
        return n / 3 * 4 + (rest ? (pad ? 4 : rest + 1) : 0);
    }

    // Encodes the n bytes that byteAt gives into out with the alphabet's low bytes.
    template<class Out, class ByteAt>
    void encodeInto(Out* out, int64_t n, bool pad, const wchar_t* alphabet, ByteAt byteAt)
    {
        auto put = [&](unsigned value) { *out++ = Out(alphabet[value] & 0xFF); };
        int64_t i = 0;
        for (; i + 2 < n; i += 3) {
            unsigned b0 = byteAt(i), b1 = byteAt(i + 1), b2 = byteAt(i + 2);
            // Three bytes are cut into four 6-bit values: 1, 2, 3 give 0, 16, 8, 3, which is
            // "AQID".
            put(b0 >> 2);
            put(((b0 << 4) & 0x3F) | (b1 >> 4));
            put(((b1 << 2) & 0x3F) | (b2 >> 6));
            put(b2 & 0x3F);
        }
        const int64_t rest = n - i;
        if (rest) {
            // A missing second byte counts as zero bits: the single byte 255 gives 63 and 48, "/w"
            // and then "==" when padded.
            unsigned b0 = byteAt(i);
            unsigned b1 = rest == 2 ? byteAt(i + 1) : 0;
            put(b0 >> 2);
            put(((b0 << 4) & 0x3F) | (b1 >> 4));
            if (rest == 2)
                put((b1 << 2) & 0x3F);
            if (pad) {
                *out++ = Out('=');
                if (rest == 1)
                    *out++ = Out('=');
            }
        }
    }

    // Output blocks grow in steps of this many bytes.
    const int64_t outputStep = 4096;
}

String base64Encode(const wchar_t* data, int32_t count, bool pad, bool bytes)
{
    String result;
    if (!data || count <= 0)
        return result;
    int64_t n = bytes ? int64_t(count) * 2 : count;
    int64_t outLength = encodedLength(n, pad);
    // The length is computed in 64 bits and checked before it is narrowed to int; too long a
    // result or a failed allocation gives an empty String.
    if (outLength > 0x7ffffffe || !result.allocate(int(outLength)))
        return String();
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(data);
    encodeInto(result.charAt(0), n, pad, standardAlphabet,
               [&](int64_t i) -> unsigned { return bytes ? raw[i] : unsigned(data[i]) & 0xFF; });
    return result;
}

char* base64Encode(const unsigned char* data, int& length, bool pad, bool wide, bool urlSafe)
{
    const int64_t n = wide ? int64_t(length) * 2 : length;
    const int64_t outLength = data && length > 0 ? encodedLength(n, pad) : 0;
    if (outLength <= 0 || outLength > 0x7ffffffe) {
        length = 0;
        return nullptr;
    }
    // Rounded up to whole steps: 8 characters take 4096 bytes, 4097 take 8192. Only length tells
    // the caller how many are used.
    const int64_t capacity = (outLength + outputStep - 1) / outputStep * outputStep;
    // The nothrow form reports exhausted memory as null with length 0 instead of an exception.
    char* out = new (std::nothrow) char[size_t(capacity)];
    if (!out) {
        length = 0;
        return nullptr;
    }
    const String& alphabet = urlSafe ? getBase64UrlAlphabet() : getBase64Alphabet();
    encodeInto(out, n, pad, alphabet.getText(), [&](int64_t i) -> unsigned { return data[i]; });
    length = int(outLength);
    return out;
}

String& base64EncodeString(String& out, const unsigned char* data, int length, bool pad, bool wide)
{
    int count = length;
    char* encoded = base64Encode(data, count, pad, wide, false);
    if (!encoded)
        return out;
    if (out.allocate(count))
        for (int i = 0; i < count; ++i)
            *out.charAt(i) = wchar_t(static_cast<unsigned char>(encoded[i]));
    // Outside the if, so the buffer is released even when out could not be allocated.
    delete[] encoded;
    return out;
}

const wchar_t* base64Alphabet()
{
    return getBase64Alphabet().getText();
}

bool base64Decode(int32_t& count, DynArray<char>& output, const String& text, bool raw)
{
    int32_t n = text.getLength();
    const wchar_t* units = text.getText();
    // Empty text succeeds and appends nothing; a negative count fails.
    if (n <= 0 || count < 0)
        return count >= 0;
    // Room for the most bytes the text can give.
    int64_t most = (int64_t(n) / 4 + 1) * 3 * (raw ? 1 : 2);
    // Reserving up front lets put write without checks. Five characters reserve (5 / 4 + 1) * 3 =
    // 6 bytes, or 12 when a zero follows each byte.
    if (int64_t(count) + most > 0x7fffffff || !output.ensureSize(int(count + most)))
        return false;
    // Fetched after ensureSize, because growing may move the block.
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
            // Reverses the encoder's split: 0, 16, 8, 3 give back 1, 2, 3. The two halves of the
            // middle byte share no bits, so the xor merely joins them.
            put(unsigned((group[0] << 2) + ((group[1] >> 4) & 3)) & 0xFF);
            put(unsigned(((group[1] << 4) & 0xF0) ^ ((group[2] >> 2) & 0x0F)));
            put(unsigned((group[2] << 6) + group[3]) & 0xFF);
            filled = 0;
        }
    }
    // A last group of two or three characters gives one or two bytes.
    if (filled >= 2) {
        // A single leftover character never gets here: its six bits do not fill a byte and are
        // dropped.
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
    // Encoded into a separate String because buffer is still being read; an empty result leaves
    // the text unchanged.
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
    // The text is resized only now that decoding has finished reading it. With raw set, two
    // decoded bytes form one unit; otherwise each byte and its zero do.
    if (!allocate(units))
        return;
    if (units > 0)
        memcpy(buffer, output.getData(), size_t(units) * sizeof(wchar_t));
}
