// Texts in files: stored text records (String::writeTo, String::readFrom), whole text files
// read by their byte-order mark (String::loadFromFileArray) and written with one.
#pragma once

#include <stdint.h>

class FileInterface;
class String;

// Writes a byte-order mark and text to file. Encoding 1 (UTF-16LE): FF FE, then the
// length x 2 bytes of the text. Encoding 2 (UTF-8): EF BB BF, then the bytes of a String
// converted with String::toUtf8, up to its first zero byte (String::getUtf8Length).
// False, and nothing written, for any other encoding; false when the file took fewer bytes.
bool writeTextWithMark(int32_t encoding, FileInterface& file, const String& text);
