// Conversions of texts between UTF-16, the system ANSI code page and UTF-8, and the
// right-to-left reordering of labels for display.
#pragma once

#include <stdint.h>

// Size of each thread's two conversion buffers: 8192 bytes of ANSI, 8192 wide units.
const int32_t conversionBufferSize = 8192;

// This thread's ANSI conversion buffer (conversionBufferSize bytes).
char* sharedAnsiBuffer();
// This thread's wide conversion buffer (conversionBufferSize units).
wchar_t* sharedWideBuffer();

// An 8-bit text from String::toAnsi. Short texts live in this thread's ANSI buffer and stay
// valid until the next conversion into it on the same thread; longer ones own a heap block,
// freed when the record is destroyed unless it was handed on (moved), which makes the
// receiver the owner.
struct AnsiString
{
    // Zero-terminated bytes; never null.
    char* data;
    // Bytes before the terminating zero.
    int32_t length;
    // 1 when the data has been handed to another record and is not freed here.
    int32_t released;
    // 1 when data is a heap block of its own rather than the shared buffer.
    int32_t owned;

    AnsiString(char* data, int32_t length, bool owned);
    AnsiString(AnsiString&& other) noexcept;
    AnsiString(const AnsiString&) = delete;
    AnsiString& operator=(const AnsiString&) = delete;
    ~AnsiString();
};

// A wide text from toWideText; lifetime as AnsiString, in this thread's wide buffer.
struct WideText
{
    // Zero-terminated units; never null.
    wchar_t* data;
    // Units before the terminating zero.
    int32_t length;
    int32_t released;
    int32_t owned;

    WideText(wchar_t* data, int32_t length, bool owned);
    WideText(WideText&& other) noexcept;
    WideText(const WideText&) = delete;
    WideText& operator=(const WideText&) = delete;
    ~WideText();
};

// A zero-terminated ANSI text (must not be null) converted to UTF-16.
WideText toWideText(const char* text);

// New heap block (free with free()) of length + 1 units holding exactly length bytes of
// ANSI text converted to UTF-16 and a zero; length -1 converts up to the text's zero.
// units, when given, receives the number of units before the added zero. Null when out of
// memory or text is null.
wchar_t* newWideFromAnsi(int32_t length, const char* text, int32_t* units = nullptr);

// Decodes count bytes of UTF-8 into output, which holds at least count units (the result is
// never longer than the input); returns the number of units written (no zero is added).
// Sequences of up to four bytes are decoded, those above U+FFFF as surrogate pairs. A byte
// that does not begin a complete, well-formed sequence (a stray continuation byte, an
// overlong form, an encoded surrogate, a sequence cut short by the end) stands for itself
// as a Latin-1 character, and decoding goes on with the next byte.
int32_t utf8ToWide(const uint8_t* bytes, int32_t count, wchar_t* output);

// Reverses the right-to-left runs of a wide text in place so that a left-to-right drawing
// shows them in reading order. A run starts at a right-to-left character, goes on over
// right-to-left characters and neutrals (separators, white space, other neutrals) and ends
// at its last right-to-left character; neutrals after it stay in place. length -1 counts up
// to the zero. Returns text (null stays null).
wchar_t* reorderRightToLeft(int32_t length, wchar_t* text);
