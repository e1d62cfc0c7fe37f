// String: construction, assignment, formatting, comparison and building of texts.
#include "core/String.h"

#include "core/CrashTrace.h"

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Holds counted UTF-16 text in a block that is either owned, coming from malloc and freed by
// release, or borrowed and never freed or written. Copying setters go through setUnits, which
// builds the new block before takeBlock frees the old one. An owned block has capacity + 1 units
// and a zero after the text, while a borrowed one has capacity 0. appendText is the one place that
// grows a block, and the concatenations on temporaries reuse it through appendBounded.
TRACE_FILE(L"core/String.cpp");

const wchar_t String::emptyText[1] = {0};

int countWideChars(const wchar_t* text)
{
    return int(wcslen(text));
}

int countNarrowChars(const char* text)
{
    return int(strlen(text));
}

namespace
{
    // Decimal text of value into out (room for 12 units); returns the number of units.
    int formatDecimal(int value, wchar_t* out)
    {
        // Enough for the longest value: a sign, ten digits and the terminating zero.
        wchar_t digits[12];
        int n = 0;
        // Negating as unsigned keeps the lowest int defined: its magnitude 2147483648 does not fit
        // an int.
        unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
        do {
            digits[n++] = wchar_t(L'0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        int length = 0;
        if (value < 0)
            out[length++] = L'-';
        // The digits were produced from the last to the first, 42 as '2' then '4', so they are
        // copied backwards.
        while (n)
            out[length++] = digits[--n];
        out[length] = 0;
        return length;
    }

    static_assert(sizeof(wchar_t) == 2, "texts are UTF-16");

    // countWideChars of a text whose first known units are readable: those are scanned four
    // at a time (a zero unit leaves its high bit set after the subtraction).
    int countKnownUnits(const wchar_t* text, int known)
    {
        int i = 0;
        for (; i + 4 <= known; i += 4) {
            uint64_t w;
            memcpy(&w, text + i, sizeof(w));
            // A hit only ends the fast scan; the loop below finds the exact unit. For a, b, 0, c
            // the word test breaks at once and the loop stops at 2.
            if ((w - 0x0001000100010001ull) & ~w & 0x8000800080008000ull)
                break;
        }
        while (i < known && text[i])
            ++i;
        // With no zero among the known units the count runs on from text + known, so a terminating
        // zero must follow there.
        return i < known ? i : known + countWideChars(text + known);
    }
}

// Room for n units plus the zero at block[n]; the units before it are not initialised. Null for a
// negative n, for more than 0x7fffffff bytes (n above 0x3ffffffe) and when memory runs out.
wchar_t* String::allocateBlock(int n)
{
    if (n < 0)
        return nullptr;
    uint64_t bytes = (uint64_t(unsigned(n)) + 1) * sizeof(wchar_t);
    if (bytes > 0x7fffffffu)
        return nullptr;
    wchar_t* block = static_cast<wchar_t*>(malloc(size_t(bytes)));
    if (block)
        block[n] = 0;
    return block;
}

// Frees the old buffer, so anything still needed from it must have been copied into block
// beforehand.
void String::takeBlock(wchar_t* block, int n)
{
    release();
    buffer = block;
    length = n;
    capacity = n;
}

// Copies exactly n units, inner zeros included; text must not be null. When no block can be had,
// the string ends up empty and false is returned.
bool String::setUnits(const wchar_t* text, int n)
{
    // An own buffer of the same length serves on (memmove: text may lie inside it).
    if (buffer && !borrowed && n == length) {
        memmove(buffer, text, size_t(n) * sizeof(wchar_t));
        buffer[n] = 0;
        return true;
    }
    wchar_t* block = allocateBlock(n);
    if (!block) {
        release();
        length = 0;
        return false;
    }
    // Copied before takeBlock runs, since text may point into the buffer that it frees.
    memcpy(block, text, size_t(n) * sizeof(wchar_t));
    takeBlock(block, n);
    return true;
}

String::String() : buffer(nullptr), length(0), capacity(0), borrowed(false)
{
}

String::String(const wchar_t* text) : buffer(nullptr), length(0), capacity(0), borrowed(false)
{
    setText(text);
}

String::String(const char* text) : buffer(nullptr), length(0), capacity(0), borrowed(false)
{
    setNarrowText(text);
}

// The copy owns its text even when other only borrows. An empty source leaves the buffer null.
String::String(const String& other) : buffer(nullptr), length(0), capacity(0), borrowed(false)
{
    if (other.length > 0 && other.buffer)
        setUnits(other.buffer, other.length);
}

// A borrowed text stays borrowed in the new string, so the memory behind it must outlive this one
// too.
String::String(String&& other) noexcept
    : buffer(other.buffer), length(other.length), capacity(other.capacity), borrowed(other.borrowed)
{
    other.buffer = nullptr;
    other.length = 0;
    other.capacity = 0;
    other.borrowed = false;
}

String::String(const wchar_t* text, int length, bool borrowed, bool adopt)
    : buffer(nullptr), length(0), capacity(0), borrowed(false)
{
    if (!text)
        return;
    int n = length < 0 ? countWideChars(text) : length;
    // borrowed wins when both flags are set. An adopted block must come from malloc, because
    // release hands it to free, and needs room for the zero after its n units.
    if (borrowed || adopt) {
        buffer = const_cast<wchar_t*>(text);
        this->length = n;
        capacity = borrowed ? 0 : n;
        this->borrowed = borrowed;
    } else {
        setUnits(text, n);
    }
}

String::~String()
{
    release();
}

String& String::operator=(const String& other)
{
    assign(other);
    return *this;
}

String& String::operator=(String&& other) noexcept
{
    if (this != &other) {
        release();
        buffer = other.buffer;
        length = other.length;
        capacity = other.capacity;
        borrowed = other.borrowed;
        other.buffer = nullptr;
        other.length = 0;
        other.capacity = 0;
        other.borrowed = false;
    }
    return *this;
}

String& String::operator=(const wchar_t* text)
{
    assignText(text);
    return *this;
}

String String::fromText(const wchar_t* text)
{
    return text ? String(text) : String();
}

String String::fromInt(int value)
{
    String result;
    result.setInt(value);
    return result;
}

// length is left as it was, so a caller that keeps the string in use must set it.
void String::release()
{
    if (buffer && !borrowed)
        free(buffer);
    buffer = nullptr;
    capacity = 0;
    borrowed = false;
}

void String::destroyTraced()
{
    TRACE_HERE();
    release();
    TRACE_HERE();
}

bool String::allocate(int n)
{
    // The kept buffer still holds its old units; on success callers must fill all n units
    // themselves.
    if (n == length && buffer && !borrowed)
        return true;
    release();
    length = 0;
    wchar_t* block = allocateBlock(n);
    if (!block)
        return false;
    buffer = block;
    length = n;
    capacity = n;
    return true;
}

// False means null text or no memory, and the string is empty in both cases. An empty text
// succeeds and gives an owned block holding only the zero.
bool String::setText(const wchar_t* text)
{
    if (!text) {
        release();
        length = 0;
        return false;
    }
    return setUnits(text, countWideChars(text));
}

void String::assignText(const wchar_t* text)
{
    if (!text) {
        release();
        length = 0;
    } else if (text != buffer) {
        setText(text);
    }
}

void String::assign(const String& other)
{
    if (this == &other)
        return;
    if (other.length > 0 && other.buffer) {
        setUnits(other.buffer, other.length);
    } else {
        release();
        length = 0;
    }
}

void String::assignCounted(int n, const wchar_t* text)
{
    // Unlike assignText, null leaves the present text in place; a negative n counts as 0.
    if (text)
        setUnits(text, n > 0 ? n : 0);
}

void String::setNarrowText(const char* text)
{
    // Null text becomes an owned empty block; with n = 0 the loop never reads the pointer.
    int n = text ? countNarrowChars(text) : 0;
    wchar_t* block = allocateBlock(n);
    if (!block) {
        release();
        length = 0;
        return;
    }
    // Latin-1: every byte is zero-extended to its own code point.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    for (int i = 0; i < n; ++i)
        block[i] = wchar_t(bytes[i]);
    takeBlock(block, n);
}

void String::setInt(int value)
{
    wchar_t digits[16];
    int n = formatDecimal(value, digits);
    setUnits(digits, n);
}

String& String::format(const wchar_t* format, ...)
{
    // Formatting into a local buffer lets the arguments point into this string's own text, which
    // is replaced only afterwards.
    wchar_t text[formatLimit + 1];
    va_list args;
    va_start(args, format);
    // Room for formatLimit units; longer output is cut there and terminated below.
    int n = _vsnwprintf(text, formatLimit, format, args);
    va_end(args);
    // A negative result is treated as a full buffer. Output of exactly formatLimit units gets no
    // zero from _vsnwprintf, so it is set here.
    if (n < 0 || n > formatLimit)
        n = formatLimit;
    text[n] = 0;
    setText(text);
    return *this;
}

int String::toInt() const
{
    return buffer ? _wtoi(buffer) : 0;
}

// Compares by length and units, so text after an inner zero counts, and a null buffer equals an
// owned empty text.
bool stringsEqual(const String& a, const String& b)
{
    int n = a.getLength();
    if (n != b.getLength())
        return false;
    return n == 0 || wmemcmp(a.getText(), b.getText(), size_t(n)) == 0;
}

// Decided by the first differing unit, by numeric value. If one text begins the other the answer
// is 0 both ways, as for "abc" and "ab".
int String::sortsAfter(const String& other) const
{
    if (!buffer || !other.buffer)
        return 0;
    int n = length < other.length ? length : other.length;
    for (int i = 0; i < n; ++i) {
        if (buffer[i] != other.buffer[i])
            return other.buffer[i] < buffer[i] ? 1 : 0;
    }
    return 0;
}

// The concatenations give what "%s%s" formatting would: each text up to its first zero,
// the whole cut at formatLimit units.
String String::concatText(const wchar_t* text) const&
{
    const wchar_t* own = getText();
    int first = buffer ? countKnownUnits(buffer, length) : 0;
    int second = text ? countWideChars(text) : 0;
    if (first > formatLimit)
        first = formatLimit;
    // The own text has priority: only the room it leaves under formatLimit goes to the second
    // text.
    if (second > formatLimit - first)
        second = formatLimit - first;
    String result;
    wchar_t* block = allocateBlock(first + second);
    if (!block)
        return result;
    memcpy(block, own, size_t(first) * sizeof(wchar_t));
    if (second)
        memcpy(block + first, text, size_t(second) * sizeof(wchar_t));
    result.buffer = block;
    result.length = first + second;
    result.capacity = first + second;
    return result;
}

String String::concatText(const wchar_t* text) &&
{
    // Reuses this temporary's buffer and moves it into the result. When appendBounded refuses or
    // finds no memory, the text is still unchanged, so the copying form can start from it.
    if (appendBounded(text, text ? countWideChars(text) : 0))
        return static_cast<String&&>(*this);
    return static_cast<const String&>(*this).concatText(text);
}

String String::concatString(const String& other) const&
{
    return concatText(other.getText());
}

String String::concatString(const String& other) &&
{
    return static_cast<String&&>(*this).concatText(other.getText());
}

String String::concatChar(wchar_t c) const&
{
    // A zero character makes an empty text, so nothing is added.
    wchar_t text[2] = {c, 0};
    return concatText(text);
}

String String::concatChar(wchar_t c) &&
{
    wchar_t text[2] = {c, 0};
    return static_cast<String&&>(*this).concatText(text);
}

bool String::appendBounded(const wchar_t* text, int count)
{
    // Only where the copying form would keep every unit of this text: an own buffer
    // without inner zeros, within the bound.
    if (!buffer || borrowed || length > formatLimit || countKnownUnits(buffer, length) != length)
        return false;
    if (count > formatLimit - length)
        count = formatLimit - length;
    int before = length;
    appendText(count, text);
    // appendText reports no failure, so the length tells whether the units arrived.
    return length == before + count;
}

void String::appendText(int count, const wchar_t* text)
{
    if (count <= 0 || !text)
        return;
    if (length > 0 && buffer) {
        // 0x3ffffffe is the largest count allocateBlock accepts; subtracting on this side keeps
        // the comparison from overflowing.
        if (count > 0x3ffffffe - length)
            return;
        int n = length + count;
        if (!borrowed && n <= capacity && !(text >= buffer && text <= buffer + capacity)) {
            memcpy(buffer + length, text, size_t(count) * sizeof(wchar_t));
            buffer[n] = 0;
            length = n;
            return;
        }
        // Doubles (at least 16 units), so a run of appends copies each unit a bounded
        // number of times.
        int grown = n < 16 ? 16 : n;
        // With length 10 and capacity 10, adding 3 units gives n = 13 and a first guess of 16,
        // which doubling raises to 20.
        if (length <= 0x3ffffffe / 2 && length * 2 > grown)
            grown = length * 2;
        // Borrowed memory cannot go to realloc, and text inside the own buffer would dangle if
        // realloc moved it. Both cases copy into a new block while the old one still exists.
        if (borrowed || (text >= buffer && text <= buffer + capacity)) {
            wchar_t* block = allocateBlock(grown);
            if (!block)
                return;
            memcpy(block, buffer, size_t(length) * sizeof(wchar_t));
            memcpy(block + length, text, size_t(count) * sizeof(wchar_t));
            block[n] = 0;
            takeBlock(block, n);
            // takeBlock set the capacity to n, so the real room is recorded afterwards.
            capacity = grown;
            return;
        }
        // An own buffer may grow where it lies; a failed realloc keeps the old block.
        wchar_t* block = static_cast<wchar_t*>(realloc(buffer, (size_t(grown) + 1) * sizeof(wchar_t)));
        if (!block)
            return;
        memcpy(block + length, text, size_t(count) * sizeof(wchar_t));
        block[n] = 0;
        buffer = block;
        length = n;
        capacity = grown;
    } else {
        // A first text gets a block of its exact size; spare room comes only with a later append.
        setUnits(text, count);
    }
}

String& String::append(const String& other)
{
    if (other.buffer)
        appendText(other.length, other.buffer);
    return *this;
}

String& String::addText(const wchar_t* text)
{
    if (text)
        appendText(countWideChars(text), text);
    return *this;
}

// Draws from rand, so the sequence follows the srand seed. 62 is the number of letters and digits,
// which leaves out the alphabet's terminating zero. The zero after the text comes from allocate,
// and n of 0 or less gives an empty text.
void String::makeRandom(int n)
{
    static const wchar_t alphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    if (!allocate(n > 0 ? n : 0))
        return;
    for (int i = 0; i < length; ++i)
        buffer[i] = alphabet[rand() % 62];
}
