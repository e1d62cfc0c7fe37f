// Strings in files: counted text records, whole text files by their byte-order mark.
#include "core/StringIO.h"

#include "core/DebugLog.h"
#include "core/FileInterface.h"
#include "core/String.h"
#include "core/StringConvert.h"

#include <windows.h>

#include <stdlib.h>
#include <string.h>

namespace
{
    // Succeeds without touching the file when count is 0, so empty texts need no special case; a
    // short write counts as failure.
    bool writeAll(FileInterface& file, const void* data, int32_t count)
    {
        return count <= 0 || file.write(data, count) == count;
    }

    // Writes the low byte first whatever the machine's byte order: 300 becomes 2C 01 00 00.
    bool writeCount(FileInterface& file, int32_t count)
    {
        uint8_t bytes[4] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)};
        return writeAll(file, bytes, 4);
    }
}

// Writes a count and then that many units, cut at storedTextLimit, above which readFrom refuses a
// record. The count is in bytes for encoding 0 and in 16-bit units for encoding 1.
bool String::writeTo(FileInterface& file, int encoding) const
{
    if (encoding == 0) {
        AnsiString ansi = toAnsi();
        int32_t count = ansi.length < storedTextLimit ? ansi.length : storedTextLimit;
        return writeCount(file, count) && writeAll(file, ansi.data, count);
    }
    if (encoding == 1) {
        int32_t n = buffer ? length : 0;
        int32_t count = n < storedTextLimit ? n : storedTextLimit;
        return writeCount(file, count) && writeAll(file, getText(), count * 2);
    }
    return false;
}

// The old text is dropped first, so a refused or short record leaves the text empty.
bool String::readFrom(FileInterface& file, int encoding)
{
    release();
    length = 0;
    if (encoding != 0 && encoding != 1)
        return false;
    uint8_t bytes[4];
    if (file.read(bytes, 4) != 4)
        return false;
    int32_t count = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                            uint32_t(bytes[3]) << 24);
    int64_t left = int64_t(file.size()) - file.tell();
    // Computed in 64 bits, as twice a large stored count would not fit in 32. Comparing with the
    // bytes left before allocate keeps a damaged count from reserving memory for text the file
    // does not hold.
    int64_t needed = encoding == 1 ? int64_t(count) * 2 : count;
    if (count < 0 || count > storedTextLimit || needed > left) {
        DebugLog::write(L"Stored text refused: count %i, %i bytes left\r\n", int(count), int(left));
        return false;
    }
    if (!allocate(count))
        return false;
    if (encoding == 1) {
        if (file.read(buffer, int32_t(needed)) != needed) {
            release();
            length = 0;
            return false;
        }
        return true;
    }
    // count is at most storedTextLimit here, which bounds what is read into the shared buffer.
    char* ansi = sharedAnsiBuffer();
    if (file.read(ansi, count) != count) {
        release();
        length = 0;
        return false;
    }
    // Exactly the stored bytes, inner zeros included.
    int written = count > 0 ? MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, ansi, count, buffer, count) : 0;
    if (written < 0)
        written = 0;
    // A two-byte character of the code page can become one unit, so written may be below count: 4
    // bytes with one such character give 3 units.
    buffer[written] = 0;
    length = written;
    return true;
}

bool String::loadFromFileArray(FileInterface& memoryFile)
{
    release();
    length = 0;
    if (!memoryFile.isOpen())
        return false;
    int32_t size = memoryFile.size();
    if (size < 0)
        return false;
    memoryFile.seek(0, SeekStart);
    int32_t encoding = detectTextEncoding(memoryFile);
    // The read below continues where detectTextEncoding leaves the file, so body leaves out the
    // mark: 10 bytes of UTF-8 with its mark leave 7.
    int32_t body = size - (encoding == TextEncodingUtf16 ? 2 : encoding == TextEncodingUtf8 ? 3 : 0);
    if (body < 0)
        body = 0;
    // Two spare bytes: room for a UTF-16 zero after the text.
    uint8_t* block = static_cast<uint8_t*>(malloc(size_t(body) + 2));
    if (!block)
        return false;
    int32_t got = body > 0 ? memoryFile.read(block, body) : 0;
    if (got < 0)
        got = 0;
    if (encoding == TextEncodingUtf16) {
        // An odd last byte is dropped.
        int32_t units = got / 2;
        wchar_t* text = reinterpret_cast<wchar_t*>(block);
        text[units] = 0;
        // The block itself becomes the text, so this path must not free it.
        takeBlock(text, units);
        return true;
    }
    wchar_t* text;
    int32_t units = 0;
    if (encoding == TextEncodingUtf8) {
        // UTF-8 never decodes to more 16-bit units than it has bytes, so got + 1 leaves room for
        // the closing zero.
        text = static_cast<wchar_t*>(malloc((size_t(got) + 1) * sizeof(wchar_t)));
        if (text) {
            units = utf8ToWide(block, got, text);
            text[units] = 0;
        }
    } else {
        text = newWideFromAnsi(got, reinterpret_cast<const char*>(block), &units);
    }
    // Freed before the null test, so a failed conversion does not leak it.
    free(block);
    if (!text)
        return false;
    takeBlock(text, units);
    return true;
}

bool writeTextWithMark(int32_t encoding, FileInterface& file, const String& text)
{
    if (encoding == TextEncodingUtf16) {
        static const uint8_t mark[2] = {0xFF, 0xFE};
        int64_t bytes = int64_t(text.getLength()) * 2;
        // The file takes a 32-bit count; testing before the mark goes out leaves the file
        // untouched on refusal.
        if (bytes > 0x7fffffff)
            return false;
        return writeAll(file, mark, 2) && writeAll(file, text.getText(), int32_t(bytes));
    }
    if (encoding == TextEncodingUtf8) {
        static const uint8_t mark[3] = {0xEF, 0xBB, 0xBF};
        return writeAll(file, mark, 3) && writeAll(file, text.getText(), text.getUtf8Length());
    }
    return false;
}
