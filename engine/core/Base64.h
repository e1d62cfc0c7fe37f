// Base64 encoding and decoding of texts (RFC 4648 standard and URL-safe alphabets).
#pragma once

#include <stdint.h>

class String;
template<class T> class DynArray;

// "A-Za-z0-9+/".
const String& getBase64Alphabet();
// "A-Za-z0-9-_".
const String& getBase64UrlAlphabet();

// Base64 text (standard alphabet) of count units of data: with bytes set both bytes of
// every unit (little-endian), else the low byte of each. pad completes the last group of
// four with "=". An empty String for no input.
String base64Encode(const wchar_t* data, int32_t count, bool pad, bool bytes);
// Base64 characters of length bytes (wide: 2 x length bytes, length counting 16-bit units),
// standard or URL-safe alphabet; pad completes the last group with "=". length becomes the
// number of characters. A new buffer of that many characters without a terminator, which
// the caller frees with delete[]; null (length 0) for no input.
char* base64Encode(const unsigned char* data, int& length, bool pad, bool wide, bool urlSafe);
// Makes out exactly the standard-alphabet encoding of the bytes, one unit a character;
// out is left as it was for no input.
String& base64EncodeString(String& out, const unsigned char* data, int length, bool pad, bool wide);
// The characters of the standard alphabet.
const wchar_t* base64Alphabet();

// Decodes text, mixing both alphabets freely, and appends the bytes to output from index
// count on, advancing count. Decoding stops at the first "=" and at the first character
// outside both alphabets (line breaks and spaces included). raw set: the decoded bytes;
// clear: each decoded byte followed by a zero byte (one UTF-16 unit per byte). False when
// output could not grow (count then tells what was appended).
bool base64Decode(int32_t& count, DynArray<char>& output, const String& text, bool raw);
