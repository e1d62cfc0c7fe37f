// Reader of Key = Value texts (language packs): one entry per line, a key, then spaces, tabs
// or '=' as separator, then the value up to the carriage return. Classes that want such a
// text derive from RelationFile and receive each pair through onRelation.
#pragma once

#include "core/FileInterface.h"

class RelationFile
{
public:
    // Units of the key and value buffers, the terminating zero included. A longer key
    // refuses its entry; a longer value is cut to valueSize - 1 units (counted before UTF-8
    // decoding).
    static const int32_t keySize = 128;
    static const int32_t valueSize = 2048;

    // One entry. key and value are zero-terminated and live only during the call; context
    // is the caller's pointer handed through. Nonzero goes on, 0 stops the reading.
    virtual int32_t onRelation(void* context, const wchar_t* key, const wchar_t* value) = 0;

    // Walks the text of a memory file (data() must give the content; the position is
    // expected at 0) once from front to back and hands each entry to receiver.
    // The encoding is told by the byte-order mark (FF FE UTF-16LE, EF BB BF UTF-8, none
    // 8-bit bytes widened as Latin-1). "\n" in a value becomes one line feed; a line feed
    // without a carriage return stays inside the value. A line that ends before any
    // separator (a blank line included) is skipped; a carriage return right after the
    // separator gives an empty value; a last line without a carriage return is not
    // delivered. A file without data() delivers nothing.
    static void parse(void* context, FileInterface& file, RelationFile& receiver);

protected:
    RelationFile() = default;
    ~RelationFile() = default;
};
