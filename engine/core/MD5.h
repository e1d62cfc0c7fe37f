// MD5 message digest (RFC 1321) and its lower-case hexadecimal text.
#pragma once

#include <stdint.h>

class String;

// A digest in progress: a plain record.
struct MD5
{
    // Four 32-bit words of the running digest.
    uint32_t state[4];
    // Number of bits hashed so far, low word first.
    uint32_t count[2];
    // Bytes of the block not yet hashed.
    uint8_t buffer[64];
    // The result, filled by final.
    uint8_t digest[16];

    // Starts with init.
    MD5();

    // Starts a new digest.
    void init();
    // Hashes count bytes of data (nothing for a count of 0 or less).
    void update(int32_t count, const void* data);
    // Pads, hashes the bit length and writes digest; state, count and buffer are cleared,
    // so the next digest starts with init.
    void final();
    // update and final, then the 16 digest bytes as 32 lower-case hexadecimal characters.
    String hexDigest(const void* data, int32_t count);

private:
    void transform(const uint8_t block[64]);
};

// MD5 hexadecimal text of a String converted to the ANSI code page (String::toAnsi).
String md5Hex(const String& text);
