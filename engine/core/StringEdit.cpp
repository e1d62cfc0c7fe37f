// String: search and replace, parts of texts and paths, zero-separated lists.
#include "core/String.h"

#include "core/ArrayHeap.h"
#include "core/DynArray.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wctype.h>

// Searches, replaces, cuts and splits text held as a buffer and a length. Replacing and cutting
// build the result in a new block and hand it to takeBlock at the very end, so a failed allocation
// leaves the text as it was. Functions that write into the buffer itself call makeOwn first, since
// the buffer may be borrowed. The path functions work from the last separator or dot, and the list
// functions treat zeros within length as ends of entries.
int String::find(const String& pattern, int start) const
{
    if (start < 0)
        start = 0;
    int m = pattern.length;
    if (!buffer || !pattern.buffer || m <= 0 || start >= length || m > length)
        return -1;
    const wchar_t* units = pattern.buffer;
    int last = length - m;
    for (int i = start; i <= last;) {
        // The range covers only starts that leave room for the whole pattern: length 5 and m 2
        // give last = 3.
        const wchar_t* hit = wmemchr(buffer + i, units[0], size_t(last - i + 1));
        if (!hit)
            return -1;
        i = int(hit - buffer);
        if (m == 1 || wmemcmp(hit + 1, units + 1, size_t(m - 1)) == 0)
            return i;
        ++i;
    }
    return -1;
}

int String::findCStr(const wchar_t* text, int start) const
{
    if (!text)
        return -1;
    String pattern(text, -1, true, false);
    return find(pattern, start);
}

void String::replaceAll(const wchar_t* pattern, const wchar_t* replacement)
{
    if (!buffer || length == 0 || !pattern)
        return;
    if (!replacement)
        replacement = emptyText;
    int patternLength = countWideChars(pattern);
    int replacementLength = countWideChars(replacement);
    if (patternLength == 0)
        return;
    String patternText(pattern, patternLength, true, false);
    String replacementText(replacement, replacementLength, true, false);

    // The search resumes where the replacement was put. Unless the replacement contains the
    // pattern (then the search resumes after it, or it would never end), a new occurrence
    // can start inside the replacement only when one of its ends begins the pattern.
    if (replacementText.find(patternText, 0) < 0) {
        // Tests whether the last n units of the replacement are the first n of the pattern: for
        // "ab" replaced by "a", n = 1 matches. An empty replacement runs no round, so "aabb"
        // without "ab" becomes "ab".
        for (int n = 1; n < patternLength && n <= replacementLength; ++n) {
            if (wmemcmp(replacement + replacementLength - n, pattern, size_t(n)) == 0) {
                replaceAllReread(pattern, patternLength, replacement, replacementLength);
                return;
            }
        }
    }

    int first = find(patternText, 0);
    if (first < 0)
        return;
    int64_t occurrences = 0;
    for (int n = first; n >= 0; n = find(patternText, n + patternLength))
        ++occurrences;
    // Computed in 64 bits so that growth cannot overflow: "a" to "aa" in "aba" gives 3 + 2 * (2 -
    // 1) = 5.
    int64_t newLength = length + occurrences * (replacementLength - patternLength);
    if (newLength > 0x7ffffffe)
        return;
    wchar_t* block = allocateBlock(int(newLength));
    if (!block)
        return;
    wchar_t* out = block;
    int from = 0;
    // Takes the same steps as the counting loop, so exactly newLength units are written. The old
    // buffer must stay readable until takeBlock.
    for (int n = first; n >= 0; n = find(patternText, from)) {
        memcpy(out, buffer + from, size_t(n - from) * sizeof(wchar_t));
        out += n - from;
        memcpy(out, replacement, size_t(replacementLength) * sizeof(wchar_t));
        out += replacementLength;
        from = n + patternLength;
    }
    memcpy(out, buffer + from, size_t(length - from) * sizeof(wchar_t));
    takeBlock(block, int(newLength));
}

// The units are read one by one into the result; when the result ends in an occurrence that
// starts at or after the last replacement, the occurrence is dropped and the replacement is
// read again as input, so occurrences formed with it are found as well.
void String::replaceAllReread(const wchar_t* pattern, int patternLength,
                              const wchar_t* replacement, int replacementLength)
{
    int capacity = length + 16;
    wchar_t* out = static_cast<wchar_t*>(malloc(size_t(capacity) * sizeof(wchar_t)));
    if (!out)
        return;
    int outLength = 0;
    int barrier = 0;
    int input = 0;
    int reread = replacementLength;
    bool replaced = false;
    wchar_t lastUnit = pattern[patternLength - 1];
    for (;;) {
        wchar_t c;
        if (reread < replacementLength)
            c = replacement[reread++];
        else if (input < length)
            c = buffer[input++];
        else
            break;
        // Keeps one unit free for the closing zero written after the loop.
        if (outLength + 1 >= capacity) {
            if (capacity > 0x3ffffff0) {
                free(out);
                return;
            }
            wchar_t* larger = static_cast<wchar_t*>(realloc(out, size_t(capacity) * 2 * sizeof(wchar_t)));
            if (!larger) {
                free(out);
                return;
            }
            out = larger;
            capacity *= 2;
        }
        out[outLength++] = c;
        // The barrier test also keeps the compared range from starting before out. For "ab" to "a"
        // in "abb": a and b match and are dropped, a is read again, b completes a second match,
        // and the result is "a".
        if (c == lastUnit && outLength - patternLength >= barrier &&
            wmemcmp(out + outLength - patternLength, pattern, size_t(patternLength)) == 0) {
            outLength -= patternLength;
            barrier = outLength;
            // The replacement does not contain the pattern, so the next match needs at least one
            // new input unit, and the loop must end.
            reread = 0;
            replaced = true;
        }
    }
    if (!replaced) {
        free(out);
        return;
    }
    out[outLength] = 0;
    takeBlock(out, outLength);
}

// Returns up to count units from start, -1 meaning all to the end; with cut they are also removed
// from this text. "abcdef" with count 2, start 1 and cut returns "bc" and leaves "adef".
String String::substring(int count, int start, bool cut)
{
    String result;
    if (count == -1)
        count = length;
    if (!buffer || length == 0 || start < 0 || start >= length || count <= 0)
        return result;
    if (count > length - start)
        count = length - start;
    wchar_t* part = allocateBlock(count);
    if (!part)
        return result;
    memcpy(part, buffer + start, size_t(count) * sizeof(wchar_t));
    result.takeBlock(part, count);
    if (cut) {
        int rest = length - count;
        wchar_t* block = allocateBlock(rest);
        // Without memory for the rest nothing is cut, so the part is not returned either.
        if (!block)
            return String();
        memcpy(block, buffer, size_t(start) * sizeof(wchar_t));
        memcpy(block + start, buffer + start + count, size_t(rest - start) * sizeof(wchar_t));
        takeBlock(block, rest);
    }
    return result;
}

// Called before writing in place; on false the buffer must not be written to.
bool String::makeOwn()
{
    if (!borrowed)
        return true;
    return setUnits(buffer, length);
}

void String::toLower()
{
    if (!buffer || !makeOwn())
        return;
    // Stops at the first zero, so in a zero-separated list only the first entry changes.
    for (wchar_t* p = buffer; *p; ++p)
        *p = wchar_t(towlower(*p));
}

const wchar_t* String::findLastChar(wchar_t c) const
{
    if (!buffer)
        return nullptr;
    for (int i = length - 1; i >= 0; --i)
        if (buffer[i] == c)
            return buffer + i;
    return nullptr;
}

wchar_t* String::findLastChar(wchar_t c)
{
    return const_cast<wchar_t*>(static_cast<const String*>(this)->findLastChar(c));
}

// A backslash counts only when the text has no slash at all.
const wchar_t* String::findLastSeparator() const
{
    const wchar_t* separator = findLastChar(L'/');
    return separator ? separator : findLastChar(L'\\');
}

wchar_t* String::findLastSeparator()
{
    return const_cast<wchar_t*>(static_cast<const String*>(this)->findLastSeparator());
}

String String::getFileName() const
{
    const wchar_t* separator = findLastSeparator();
    if (!separator)
        return *this;
    const wchar_t* name = separator + 1;
    return String(name, int(buffer + length - name), false, false);
}

// The result points into buffer, or at emptyText when there is no dot, so it lasts no longer than
// the buffer does. "a.tar.gz" gives "gz".
const wchar_t* String::getExtension() const
{
    const wchar_t* dot = findLastChar(L'.');
    return dot ? dot + 1 : emptyText;
}

void String::stripExtension()
{
    // The dot is looked up again after makeOwn, because a borrowed buffer may have been exchanged
    // for another.
    if (!findLastChar(L'.') || !makeOwn())
        return;
    *findLastChar(L'.') = 0;
    length = countWideChars(buffer);
}

bool String::hasExtension(const wchar_t* ext) const
{
    if (!ext)
        return false;
    const wchar_t* own = getExtension();
    for (int i = 0;; ++i) {
        // Only the text's side is lowered, so ext must come in lower case and without the dot:
        // "A.TXT" matches "txt". Any difference returns before either terminator is passed.
        if (wchar_t(towlower(own[i])) != ext[i])
            return false;
        if (ext[i] == 0)
            return true;
    }
}

bool String::looksLikeEmail() const
{
    if (!buffer || length < 7)
        return false;
    const wchar_t* at = wmemchr(buffer, L'@', size_t(length));
    if (!at)
        return false;
    return wmemchr(at + 1, L'.', size_t(buffer + length - (at + 1))) != nullptr;
}

// The entries are gathered apart, so the text keeps its old value when memory runs out or no entry
// is usable. "a", "", "bc" give a, 0, b, c, 0 with length 5.
void String::joinMultiString(Array<String>& list, int count)
{
    if (count > list.getCount())
        count = list.getCount();
    DynArray<wchar_t> units(32);
    int gathered = 0;
    for (int k = 0; k < count; ++k) {
        const String* item = list.at(k);
        // An empty entry would put two zeros in a row, which reads as the end of the list.
        if (!item || item->length <= 0 || !item->buffer)
            continue;
        int n = item->length;
        if (n > 0x7ffffff0 - gathered || !units.ensureSize(gathered + n + 1))
            return;
        memcpy(units.getData() + gathered, item->buffer, size_t(n) * sizeof(wchar_t));
        gathered += n;
        units.getData()[gathered++] = 0;
    }
    // The block's terminator is the extra zero that ends the list.
    if (gathered > 0)
        setUnits(units.getData(), gathered);
}

// The first pass records the length of each zero-ended entry, the second copies them, so array is
// sized once and left alone when the scan fails. Units after the last zero are ignored: a, 0, b,
// c, 0, d gives lengths 1 and 2.
void String::splitMultiString(ArrayHeap<String>& array) const
{
    if (!buffer)
        return;
    DynArray<int> parts(4);
    int count = 0;
    int partStart = 0;
    for (int i = 0; i < length; ++i) {
        if (buffer[i] != 0)
            continue;
        int* part = parts.at(count);
        if (!part)
            return;
        *part = i - partStart;
        ++count;
        partStart = i + 1;
    }
    if (count == 0 || !array.resize(count))
        return;
    const wchar_t* units = buffer;
    for (int k = 0; k < count; ++k) {
        int n = *parts.at(k);
        String* target = array.at(k);
        if (n > 0) {
            target->setUnits(units, n);
        } else {
            target->release();
            target->length = 0;
        }
        units += n + 1;
    }
}
