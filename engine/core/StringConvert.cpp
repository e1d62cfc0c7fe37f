// String conversions: ANSI code page, UTF-8 in both directions, right-to-left reordering.
#include "core/StringConvert.h"

#include "core/String.h"

#include <windows.h>

#include <stdlib.h>
#include <string.h>

namespace
{
    // Per thread: HTTP workers convert texts while the main thread does.
    thread_local char ansiBuffer[conversionBufferSize];
    // toWideText fills this buffer and sharedWideBuffer hands it out directly, so either use
    // overwrites a short WideText that is still being read on the same thread.
    thread_local wchar_t wideBuffer[conversionBufferSize];

    // Decodes n units that each hold one byte of UTF-8 in their low 8 bits.
    template<class Unit>
    int32_t decodeUtf8(const Unit* in, int32_t n, wchar_t* out)
    {
        // i reads and w writes. w never passes i: one to three bytes give one unit and four bytes
        // give two, which is why output needs no more than n units.
        int32_t i = 0;
        int32_t w = 0;
        while (i < n) {
            // The mask matters when Unit is wchar_t, because the upper half of each unit must not
            // reach the range tests.
            unsigned lead = unsigned(in[i]) & 0xFF;
            int32_t follow;
            unsigned code;
            // Bounds of the second byte; they exclude overlong forms, surrogates and
            // code points above U+10FFFF.
            unsigned low = 0x80, high = 0xBF;
            if (lead < 0x80) {
                out[w++] = wchar_t(lead);
                ++i;
                continue;
            } else if (lead >= 0xC2 && lead <= 0xDF) {
                follow = 1;
                code = lead & 0x1F;
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                follow = 2;
                code = lead & 0x0F;
                if (lead == 0xE0)
                    low = 0xA0;
                else if (lead == 0xED)
                    high = 0x9F;
            } else if (lead >= 0xF0 && lead <= 0xF4) {
                follow = 3;
                code = lead & 0x07;
                if (lead == 0xF0)
                    low = 0x90;
                else if (lead == 0xF4)
                    high = 0x8F;
            } else {
                // Stray continuation bytes 0x80..0xBF and the leads 0xC0, 0xC1 and 0xF5..0xFF end
                // here; -1 makes the validity test below fail.
                follow = -1;
                code = 0;
            }
            // The lead and all its followers must lie within n: with two bytes left, follow may be
            // at most 1.
            bool valid = follow > 0 && follow < n - i;
            // Each follower adds six bits. For E2 82 AC code goes 0x02, 0x82, 0x20AC.
            for (int32_t k = 1; valid && k <= follow; ++k) {
                unsigned next = unsigned(in[i + k]) & 0xFF;
                if (k == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF))
                    valid = false;
                else
                    code = (code << 6) | (next & 0x3F);
            }
            // Only the lead is consumed, so the bytes after it are tried again as leads: a text
            // ending in E2 82 gives U+00E2, then U+0082.
            if (!valid) {
                out[w++] = wchar_t(lead);
                ++i;
                continue;
            }
            // Splits the 20 bits left after the subtraction into two halves: 0x1F600 becomes
            // 0xF600, giving 0xD83D and 0xDE00.
            if (code >= 0x10000) {
                code -= 0x10000;
                out[w++] = wchar_t(0xD800 | (code >> 10));
                out[w++] = wchar_t(0xDC00 | (code & 0x3FF));
            } else {
                out[w++] = wchar_t(code);
            }
            i += follow + 1;
        }
        return w;
    }

    bool isHighSurrogate(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
    bool isLowSurrogate(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }

    // Reverses text[first..last].
    void reverseUnits(wchar_t* text, int32_t first, int32_t last)
    {
        while (first < last) {
            wchar_t unit = text[first];
            text[first++] = text[last];
            text[last--] = unit;
        }
    }
}

char* sharedAnsiBuffer()
{
    return ansiBuffer;
}

wchar_t* sharedWideBuffer()
{
    return wideBuffer;
}

AnsiString::AnsiString(char* data, int32_t length, bool owned)
    : data(data), length(length), released(0), owned(owned ? 1 : 0)
{
}

AnsiString::AnsiString(AnsiString&& other) noexcept
    : data(other.data), length(other.length), released(other.released), owned(other.owned)
{
    // The initialisers have already copied the old flag, so the receiver keeps the duty to free.
    // The source still points at the data, but its destructor now skips it.
    other.released = 1;
}

AnsiString::~AnsiString()
{
    if (owned && !released)
        free(data);
}

WideText::WideText(wchar_t* data, int32_t length, bool owned)
    : data(data), length(length), released(0), owned(owned ? 1 : 0)
{
}

WideText::WideText(WideText&& other) noexcept
    : data(other.data), length(other.length), released(other.released), owned(other.owned)
{
    other.released = 1;
}

WideText::~WideText()
{
    if (owned && !released)
        free(data);
}

// First tries one byte per unit, in the thread's buffer when it fits, and falls back to a measured
// heap block when the code page needs more room.
AnsiString String::toAnsi() const
{
    // release() nulls the buffer but keeps the length, so the length counts only while there is a
    // buffer.
    int32_t n = buffer ? length : 0;
    const wchar_t* text = getText();
    char* target = ansiBuffer;
    bool owned = false;
    // The zero needs room too: 8191 units still fit the shared buffer, 8192 go to the heap.
    if (n + 1 > conversionBufferSize) {
        target = static_cast<char*>(malloc(size_t(n) + 1));
        owned = true;
        if (!target) {
            ansiBuffer[0] = 0;
            return AnsiString(ansiBuffer, 0, false);
        }
    }
    // All n units and the zero, so that inner zeros are converted too.
    int written = WideCharToMultiByte(CP_ACP, 0, text, n + 1, target, n + 1, nullptr, nullptr);
    if (written <= 0) {
        // A multi-byte code page needs more than a byte per character.
        if (owned)
            free(target);
        // From here target is null or a new heap block, so the free on failure below can never be
        // given the shared buffer.
        target = nullptr;
        // A zero output size only asks for the byte count, which includes the terminating zero
        // because n + 1 units go in.
        int needed = WideCharToMultiByte(CP_ACP, 0, text, n + 1, nullptr, 0, nullptr, nullptr);
        if (needed > 0)
            target = static_cast<char*>(malloc(size_t(needed)));
        if (target)
            written = WideCharToMultiByte(CP_ACP, 0, text, n + 1, target, needed, nullptr, nullptr);
        if (!target || written <= 0) {
            free(target);
            ansiBuffer[0] = 0;
            return AnsiString(ansiBuffer, 0, false);
        }
        owned = true;
    }
    // written includes the zero, so written - 1 is both its index and the length.
    target[written - 1] = 0;
    return AnsiString(target, written - 1, owned);
}

WideText toWideText(const char* text)
{
    int32_t n = int32_t(strlen(text));
    wchar_t* target = wideBuffer;
    bool owned = false;
    if (n + 1 > conversionBufferSize) {
        target = static_cast<wchar_t*>(malloc((size_t(n) + 1) * sizeof(wchar_t)));
        owned = true;
        if (!target) {
            wideBuffer[0] = 0;
            return WideText(wideBuffer, 0, false);
        }
    }
    int written = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, n + 1, target, n + 1);
    // The empty result still carries owned, so a heap block is freed with the record.
    if (written <= 0) {
        target[0] = 0;
        return WideText(target, 0, owned);
    }
    target[written - 1] = 0;
    return WideText(target, written - 1, owned);
}

wchar_t* newWideFromAnsi(int32_t length, const char* text, int32_t* units)
{
    // Set before the early returns, so the caller reads 0 whenever null comes back.
    if (units)
        *units = 0;
    if (!text)
        return nullptr;
    if (length < 0)
        length = int32_t(strlen(text));
    wchar_t* block = static_cast<wchar_t*>(malloc((size_t(length) + 1) * sizeof(wchar_t)));
    if (!block)
        return nullptr;
    int written = 0;
    // MultiByteToWideChar treats a zero byte count as an error; an empty text skips it and gets a
    // block holding just the zero.
    if (length > 0) {
        written = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, length, block, length);
        if (written < 0)
            written = 0;
    }
    // With an explicit byte count the API adds no terminator; the extra unit of the block is kept
    // for it.
    block[written] = 0;
    if (units)
        *units = written;
    return block;
}

int32_t utf8ToWide(const uint8_t* bytes, int32_t count, wchar_t* output)
{
    if (!bytes || !output || count <= 0)
        return 0;
    return decodeUtf8(bytes, count, output);
}

// Works in two passes, one measuring and one writing. Both must class every unit alike, or the
// second would overrun the block.
char* String::toUtf8()
{
    int32_t n = buffer ? length : 0;
    const wchar_t* text = getText();
    int64_t bytes = 0;
    for (int32_t i = 0; i < n; ++i) {
        unsigned u = text[i];
        if (u < 0x80)
            bytes += 1;
        else if (u < 0x800)
            bytes += 2;
        else if (isHighSurrogate(u) && i + 1 < n && isLowSurrogate(text[i + 1])) {
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    static char emptyBytes[2] = {0, 0};
    // Rounds up to whole units: 3 bytes take 2 units, 4 bytes also take 2.
    int64_t units = (bytes + 1) / 2;
    wchar_t* block = units < 0x7ffffffe ? allocateBlock(int(units)) : nullptr;
    if (!block) {
        release();
        length = 0;
        return emptyBytes;
    }
    // With an odd byte count the last unit is only half written, and its other half must be the
    // terminating zero. This has to come before the bytes are stored.
    if (units > 0)
        block[units - 1] = 0;
    uint8_t* out = reinterpret_cast<uint8_t*>(block);
    for (int32_t i = 0; i < n; ++i) {
        unsigned u = text[i];
        if (u < 0x80) {
            *out++ = uint8_t(u);
        } else if (u < 0x800) {
            *out++ = uint8_t(0xC0 | (u >> 6));
            *out++ = uint8_t(0x80 | (u & 0x3F));
        } else if (isHighSurrogate(u) && i + 1 < n && isLowSurrogate(text[i + 1])) {
            // Joins the pair and steps over its low half: 0xD83D, 0xDE00 gives 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            unsigned code = 0x10000 + ((u - 0xD800) << 10) + (unsigned(text[++i]) - 0xDC00);
            *out++ = uint8_t(0xF0 | (code >> 18));
            *out++ = uint8_t(0x80 | ((code >> 12) & 0x3F));
            *out++ = uint8_t(0x80 | ((code >> 6) & 0x3F));
            *out++ = uint8_t(0x80 | (code & 0x3F));
        } else {
            // A surrogate without its partner has no UTF-8 form: U+FFFD instead.
            if (u >= 0xD800 && u <= 0xDFFF)
                u = 0xFFFD;
            *out++ = uint8_t(0xE0 | (u >> 12));
            *out++ = uint8_t(0x80 | ((u >> 6) & 0x3F));
            *out++ = uint8_t(0x80 | (u & 0x3F));
        }
    }
    // text points into the old buffer, which takeBlock releases, so this must follow the last
    // read.
    takeBlock(block, int(units));
    return reinterpret_cast<char*>(buffer);
}

int String::getUtf8Length() const
{
    if (!buffer || length <= 0)
        return 0;
    // The length counts units, so an odd text has a padding byte: 3 bytes give length 2 and limit
    // 4, and the search stops at index 3.
    size_t limit = size_t(length) * 2;
    const void* zero = memchr(buffer, 0, limit);
    return int(zero ? static_cast<const char*>(zero) - reinterpret_cast<const char*>(buffer) : limit);
}

// Expects one byte per unit, unlike the result of toUtf8, which packs two bytes into each. The
// text stays as it was when out of memory.
void String::fromUtf8()
{
    if (!buffer)
        return;
    // The result never has more units than the input.
    wchar_t* block = allocateBlock(length);
    if (!block)
        return;
    int32_t n = decodeUtf8(buffer, length, block);
    block[n] = 0;
    takeBlock(block, n);
}

wchar_t* reorderRightToLeft(int32_t length, wchar_t* text)
{
    if (!text)
        return text;
    int32_t n = length < 0 ? int32_t(wcslen(text)) : length;
    // Classes are taken a slice at a time, so any length is safe.
    const int32_t slice = 256;
    WORD classes[slice];
    // Both indexes count from the start of the text and outlive a slice, so a run may cross slice
    // borders.
    int32_t runStart = -1;
    int32_t lastRightToLeft = -1;
    for (int32_t base = 0; base < n; base += slice) {
        int32_t count = n - base < slice ? n - base : slice;
        // On failure class 0 takes the default branch, which closes a pending run and leaves the
        // slice in place.
        if (!GetStringTypeW(CT_CTYPE2, text + base, count, classes))
            memset(classes, 0, sizeof classes);
        for (int32_t k = 0; k < count; ++k) {
            switch (classes[k]) {
            case C2_RIGHTTOLEFT:
                if (runStart < 0)
                    runStart = base + k;
                lastRightToLeft = base + k;
                break;
            // Neutrals leave lastRightToLeft alone, so they are reversed only when another
            // right-to-left character follows.
            case C2_BLOCKSEPARATOR:
            case C2_SEGMENTSEPARATOR:
            case C2_WHITESPACE:
            case C2_OTHERNEUTRAL:
                break;
            default:
                // For two right-to-left letters, a space and "a", units 0..1 are swapped and the
                // space stays at 2.
                if (runStart >= 0)
                    reverseUnits(text, runStart, lastRightToLeft);
                runStart = -1;
                break;
            }
        }
    }
    // A run that reaches the end of the text meets no closing character, so it is reversed here.
    if (runStart >= 0)
        reverseUnits(text, runStart, lastRightToLeft);
    return text;
}

String String::fromAnsi(const char* text, int length)
{
    int32_t units = 0;
    wchar_t* wide = newWideFromAnsi(length, text, &units);
    if (!wide)
        return String();
    // The malloc block is adopted rather than copied; newWideFromAnsi has already put the zero at
    // index units, as this constructor requires.
    return String(wide, units, false, true);
}
