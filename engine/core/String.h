// The engine's text type: UTF-16 text on the heap, formatting, search and edit,
// path parts and zero-separated lists for the shell.
#pragma once

#include <wchar.h>

template<class T> class Array;
template<class T> class ArrayHeap;
struct AnsiString;
class FileInterface;

// Units before the terminating zero of a wide text; the text must not be null.
int countWideChars(const wchar_t* text);
// Bytes before the terminating zero of an 8-bit text; the text must not be null.
int countNarrowChars(const char* text);

class String
{
public:
    // Largest result of format and of the concatenations, in units (without the zero).
    static const int formatLimit = 8191;

    // Empty: no buffer, length 0.
    String();
    // Copy of a zero-terminated wide text (null gives an empty String).
    String(const wchar_t* text);
    // Copy of a zero-terminated 8-bit text, each byte widened as Latin-1 (0xE9 -> U+00E9);
    // null gives an empty String.
    explicit String(const char* text);
    // Copy of other's units (an empty other gives an empty String).
    String(const String& other);
    // Takes other's buffer; other is left empty.
    String(String&& other) noexcept;
    // Over an existing buffer without copying. length -1 counts up to the zero; a null text
    // gives an empty String. borrowed: only read, never freed (the text must stay alive).
    // adopt: takes over a block from malloc and frees it later. With neither flag the units
    // are copied. The buffer must hold a zero at index length.
    String(const wchar_t* text, int length, bool borrowed, bool adopt);
    // Frees the buffer unless borrowed.
    ~String();

    // assign / assignText.
    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    String& operator=(const wchar_t* text);

    // New String of a wide text; null gives an empty String.
    static String fromText(const wchar_t* text);
    // Decimal text of value ("%i").
    static String fromInt(int value);
    // 8-bit text in the system code page (length -1: up to its zero); empty for null or when
    // out of memory.
    static String fromAnsi(const char* text, int length);

    // Frees the buffer unless borrowed; the buffer pointer becomes null, the length is kept.
    void release();
    // release, recording trace positions before and after the free.
    void destroyTraced();

    // Room for n units followed by a zero; old contents are not kept, except that an own
    // buffer of exactly n units serves on. False (and the String empty) when it fails.
    bool allocate(int n);
    // Copy of a zero-terminated wide text; false (and empty) when out of memory or for null.
    bool setText(const wchar_t* text);
    // Nothing when text is this String's own buffer, else setText (null empties).
    void assignText(const wchar_t* text);
    // Copy of other's units; nothing for self-assignment.
    void assign(const String& other);
    // n units of text; nothing at all when text is null.
    void assignCounted(int n, const wchar_t* text);
    // Copy of an 8-bit text widened as Latin-1 (null gives an empty text).
    void setNarrowText(const char* text);
    // Decimal text of value.
    void setInt(int value);
    // printf-style formatting ("%s" takes a wide text). The result holds at most
    // formatLimit units; longer output is cut there. Returns this String.
    String& format(const wchar_t* format, ...);

    // The text, or a shared empty text; never null.
    const wchar_t* getText() const { return buffer ? buffer : emptyText; }
    // Units before the terminating zero (a zero-separated list counts its inner zeros).
    int getLength() const { return length; }
    // True when there is no buffer or its first unit is 0.
    bool isEmpty() const { return !buffer || buffer[0] == 0; }
    // Address of unit i, no bounds check; null when the String has no buffer.
    wchar_t* charAt(int i) { return buffer ? buffer + i : nullptr; }
    const wchar_t* charAt(int i) const { return buffer ? buffer + i : nullptr; }
    // _wtoi of the text; 0 without a buffer.
    int toInt() const;

    // 1 when, at the first position where both texts have a unit and they differ, other's
    // unit is the smaller; 0 otherwise (also for a prefix, equal texts or an empty String).
    int sortsAfter(const String& other) const;

    // New String: this text followed by other's (bounded as format). A temporary String
    // gives its own buffer to the result, so chained concatenations grow one buffer.
    String concatString(const String& other) const&;
    String concatString(const String& other) &&;
    // New String: this text followed by a wide text; null or empty gives a copy.
    String concatText(const wchar_t* text) const&;
    String concatText(const wchar_t* text) &&;
    // New String: this text followed by one character.
    String concatChar(wchar_t c) const&;
    String concatChar(wchar_t c) &&;
    // Appends count units of text in place; unchanged when out of memory.
    void appendText(int count, const wchar_t* text);
    // Appends other's units; returns this String.
    String& append(const String& other);
    // Appends a zero-terminated wide text (nothing for null); returns this String.
    String& addText(const wchar_t* text);
    // n characters drawn with rand() from the letters and digits "A-Za-z0-9".
    void makeRandom(int n);

    // Index of the first occurrence of pattern at or after start (a negative start counts
    // as 0), or -1; -1 for an empty String or pattern and when start >= length.
    int find(const String& pattern, int start) const;
    // find with a zero-terminated wide text; -1 for null.
    int findCStr(const wchar_t* text, int start) const;
    // Replaces every occurrence of pattern by replacement, left to right. The search goes
    // on where the replacement was put (so "//" -> "/" turns any run of slashes into one),
    // or after it when the replacement itself contains the pattern. Unchanged when out of
    // memory; nothing for an empty String or pattern.
    void replaceAll(const wchar_t* pattern, const wchar_t* replacement);
    // Copy of length units from start (-1: to the end; cut at the end). With cut the units
    // are also removed from this String. Empty result for an empty String, start < 0,
    // start >= length or length 0; also (String unchanged) when out of memory.
    String substring(int length, int start, bool cut);
    // Every unit up to the zero through towlower, in place.
    void toLower();
    // Address of the last unit equal to c, or null.
    wchar_t* findLastChar(wchar_t c);
    const wchar_t* findLastChar(wchar_t c) const;
    // Last '/', or when there is none the last '\\'; null without either.
    wchar_t* findLastSeparator();
    const wchar_t* findLastSeparator() const;
    // New String of the text after the last separator; the whole text when there is none.
    String getFileName() const;
    // Text after the last '.', or the shared empty text.
    const wchar_t* getExtension() const;
    // Cuts the text at the last '.' (the buffer is kept).
    void stripExtension();
    // True when the extension, lowered, equals ext (given in lower case).
    bool hasExtension(const wchar_t* ext) const;
    // At least 7 characters, an '@' and a '.' after the first '@'.
    bool looksLikeEmail() const;

    // This String becomes the first count non-empty Strings of list, each followed by a
    // zero, with one extra zero at the end (not counted in the length). Unchanged when
    // nothing was gathered.
    void joinMultiString(Array<String>& list, int count);
    // Each zero among the length units ends one part; array receives the parts. Units after
    // the last zero are ignored; a text without a zero leaves array unchanged.
    void splitMultiString(ArrayHeap<String>& array) const;

    // ---- Encodings, codecs and stored texts (StringConvert.cpp, StringIO.cpp, Base64.cpp,
    // UrlEscape.cpp).

    // Most characters of a stored text record.
    static const int storedTextLimit = 8192;
    // The text (all length units) in the system ANSI code page; see AnsiString.
    AnsiString toAnsi() const;
    // Converts the text to UTF-8 in place (surrogate pairs as four bytes, a lone surrogate as
    // U+FFFD): the buffer then holds the zero-terminated bytes and the length counts
    // ceil(bytes / 2) units. Returns the bytes (an empty text when out of memory).
    char* toUtf8();
    // Bytes before the first zero byte among the first 2 x length bytes (after toUtf8).
    int getUtf8Length() const;
    // Decodes a text whose units each hold one byte of UTF-8 in their low 8 bits (as
    // utf8ToWide) and replaces the text by the result.
    void fromUtf8();
    // Writes a stored text record: a 32-bit little-endian count, then the text in encoding
    // 0 (ANSI, a byte a character) or 1 (UTF-16LE). Texts are stored cut to storedTextLimit.
    // False for another encoding or when the file took fewer bytes.
    bool writeTo(FileInterface& file, int encoding) const;
    // Reads a stored text record. False, and the String empty, for another encoding, a count
    // below 0 or above storedTextLimit or above the bytes left in the file, or a short read.
    bool readFrom(FileInterface& file, int encoding);
    // The whole content of a memory file as text, from its start, by its byte-order mark:
    // FF FE UTF-16LE (an odd last byte dropped), EF BB BF UTF-8, else ANSI. False (and
    // the String empty) when the file is not open or out of memory.
    bool loadFromFileArray(FileInterface& memoryFile);
    // Replaces the text by its base64 encoding (base64Encode); unchanged when empty.
    void encodeBase64(bool pad, bool bytes);
    // Replaces the text by the decoded data (base64Decode): raw set, the bytes taken as
    // UTF-16LE (an odd last byte dropped); clear, one character per byte.
    void decodeBase64(bool raw);
    // New String in which each of $ & + , / : ; = ? @ space " < > # % { } | \ ^ ~ [ ] ` and
    // every control character (below 0x20, and 0x7F) is replaced by '%' and its code in two
    // upper-case hex digits; all other characters, those above 127 included, are copied.
    String urlEscape() const;

private:
    // Own block of n + 1 units with a zero at n; null when out of memory.
    static wchar_t* allocateBlock(int n);
    // Makes the text n units of text (which may lie inside this String's buffer).
    bool setUnits(const wchar_t* text, int n);
    // Takes a new block of n units; the old buffer is released.
    void takeBlock(wchar_t* block, int n);
    // Appends count units within formatLimit to an own buffer holding exactly its length
    // in units before the first zero; false when it cannot (the String unchanged).
    bool appendBounded(const wchar_t* text, int count);
    // Copies a borrowed text into an own buffer before an edit in place.
    bool makeOwn();
    void replaceAllReread(const wchar_t* pattern, int patternLength,
                          const wchar_t* replacement, int replacementLength);

    static const wchar_t emptyText[1];

    wchar_t* buffer;
    int length;
    // Units an own buffer can hold before its zero; appends grow it geometrically.
    int capacity;
    bool borrowed;
};

// Same length and the same units (case-sensitive); two empty Strings are equal.
bool stringsEqual(const String& a, const String& b);
// Negation of stringsEqual.
inline bool stringsDiffer(const String& a, const String& b) { return !stringsEqual(a, b); }
