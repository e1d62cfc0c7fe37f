// The Key = Value reader: one pass over the text in memory with a three-state machine.
#include "core/RelationFile.h"

#include "core/DebugLog.h"
#include "core/StringConvert.h"

#include <string.h>

namespace
{
    enum State
    {
        KeyState,
        SeparatorState,
        ValueState,
    };

    bool isSeparator(wchar_t c)
    {
        return c == L' ' || c == L'\t' || c == L'=';
    }

    // The text after the mark, one unit per character.
    struct Text
    {
        const uint8_t* bytes;
        int32_t count;
        bool wide;

        wchar_t at(int32_t i) const
        {
            if (wide)
                return wchar_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
            // Bytes are widened as Latin-1 (zero-extended).
            return wchar_t(bytes[i]);
        }
    };

    // Delivers one entry; the value is decoded from UTF-8 first when the text is UTF-8.
    int32_t deliver(RelationFile& receiver, void* context, const wchar_t* key, wchar_t* value,
                    int32_t length, int32_t encoding)
    {
        value[length] = 0;
        if (encoding != TextEncodingUtf8)
            return receiver.onRelation(context, key, value);
        uint8_t bytes[RelationFile::valueSize];
        for (int32_t i = 0; i < length; ++i)
            bytes[i] = uint8_t(value[i]);
        wchar_t decoded[RelationFile::valueSize];
        int32_t units = utf8ToWide(bytes, length, decoded);
        decoded[units] = 0;
        return receiver.onRelation(context, key, decoded);
    }
}

void RelationFile::parse(void* context, FileInterface& file, RelationFile& receiver)
{
    int32_t encoding = detectTextEncoding(file);
    const uint8_t* content = file.data();
    int32_t start = file.tell();
    int32_t total = file.size();
    if (!content || start < 0 || start > total)
        return;
    Text text{content + start, total - start, encoding == TextEncodingUtf16};
    if (text.wide)
        text.count /= 2;

    wchar_t key[keySize];
    wchar_t value[valueSize];
    State state = KeyState;
    int32_t i = 0;
    bool keyTooLong = false;

    for (int32_t at = 0; at < text.count; ++at) {
        wchar_t c = text.at(at);
        switch (state) {
        case KeyState:
            if (c == L'\r' || c == L'\n') {
                // A line without separator (or a blank line) gives no entry.
                i = 0;
                keyTooLong = false;
            } else if (isSeparator(c)) {
                key[i < keySize ? i : keySize - 1] = 0;
                state = SeparatorState;
                i = 0;
            } else if (i < keySize - 1)
                key[i++] = c;
            else
                keyTooLong = true;
            break;
        case SeparatorState:
            if (isSeparator(c))
                break;
            state = ValueState;
            i = 0;
            if (c != L'\r') {
                value[i++] = c;
                break;
            }
            // A carriage return right after the separator: an empty value.
            [[fallthrough]];
        case ValueState:
            if (c == L'\r') {
                int32_t goOn = 1;
                if (!keyTooLong)
                    goOn = deliver(receiver, context, key, value, i, encoding);
                else
                    DebugLog::write(L"RelationFile: key over %d units refused\n", keySize - 1);
                state = KeyState;
                i = 0;
                keyTooLong = false;
                if (!goOn)
                    return;
                // Skip the line feed of a CR LF pair.
                if (at + 1 < text.count && text.at(at + 1) == L'\n')
                    ++at;
            } else if (c == L'n' && i > 0 && value[i - 1] == L'\\')
                value[i - 1] = L'\n';
            else if (i < valueSize - 1)
                value[i++] = c;
            break;
        }
    }
}
