// The service settings: one list of key and value pairs, filled from the settings file
// through the Key = Value reader and read under a lock by every thread.
#include "platform/ServiceSettings.h"

#include "core/CrashTrace.h"
#include "core/DebugLog.h"
#include "core/File.h"
#include "core/FileArray.h"
#include "core/SCList.h"
#include "core/String.h"

#include <errno.h>
#include <mutex>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

TRACE_FILE(L"platform/ServiceSettings.cpp");

const wchar_t ServiceSettings::fileName[] = L"Services.txt";

namespace
{
    struct Entry
    {
        String key;
        String value;
    };

    std::mutex settingsLock;
    SCList<Entry>& entries()
    {
        static SCList<Entry> list;
        return list;
    }
    bool loaded = false;

    Entry* findEntry(const wchar_t* key)
    {
        for (SCList<Entry>::Node* node = entries().getHead(); node; node = node->next) {
            if (wcscmp(node->element->key.getText(), key) == 0)
                return node->element;
        }
        return nullptr;
    }

    // Copies the text with every line ending as CR LF and a CR LF after the last line, so
    // that files written with bare line feeds, or without a final line end, read whole.
    // unit is 2 for UTF-16 text (after its mark), else 1.
    bool normaliseLineEnds(const uint8_t* text, int32_t count, int32_t unit, FileArray& out)
    {
        auto at = [&](int32_t i) -> uint32_t {
            return unit == 2 ? uint32_t(text[i] | text[i + 1] << 8) : text[i];
        };
        auto put = [&](uint32_t c) -> bool {
            uint8_t bytes[2] = {uint8_t(c & 0xFF), uint8_t(c >> 8)};
            return out.write(bytes, unit) == unit;
        };
        uint32_t previous = 0;
        for (int32_t i = 0; i + unit <= count; i += unit) {
            uint32_t c = at(i);
            if (c == L'\n' && previous != L'\r' && !put(L'\r'))
                return false;
            if (!put(c))
                return false;
            previous = c;
        }
        return put(L'\r') && put(L'\n');
    }
}

bool ServiceSettings::load(const String& dataFolder)
{
    {
        std::lock_guard<std::mutex> guard(settingsLock);
        if (loaded)
            return entries().getHead() != nullptr;
    }
    return loadFile(dataFolder.concatText(fileName));
}

bool ServiceSettings::loadFile(const String& path)
{
    TRACE_HERE();
    FileArray text(4096);
    bool read = false;
    {
        File file(path, false, true, true);
        if (file.isOpen()) {
            FileArray raw(file);
            file.close();
            const uint8_t* bytes = raw.data();
            int32_t count = raw.size();
            if (raw.isOpen()) {
                int32_t markLength = 0;
                int32_t unit = 1;
                if (count >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
                    markLength = 2;
                    unit = 2;
                } else if (count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
                    markLength = 3;
                }
                read = text.write(bytes, markLength) == markLength &&
                       normaliseLineEnds(bytes + markLength, count - markLength, unit, text);
            }
        }
    }

    ServiceSettings receiver;
    std::lock_guard<std::mutex> guard(settingsLock);
    entries().clear(true);
    loaded = true;
    if (!read) {
        text.clear();
        return false;
    }
    text.seek(0, SeekStart);
    RelationFile::parse(nullptr, text, receiver);
    text.clear();
    return true;
}

int32_t ServiceSettings::onRelation(void*, const wchar_t* key, const wchar_t* value)
{
    // Called by loadFile with the lock held. A key given twice keeps its last value.
    Entry* entry = findEntry(key);
    if (!entry) {
        entry = new Entry;
        entry->key = key;
        if (!entries().append(entry)) {
            delete entry;
            return 1;
        }
    }
    entry->value = value;
    return 1;
}

String ServiceSettings::getText(const wchar_t* key, const wchar_t* defaultValue)
{
    std::lock_guard<std::mutex> guard(settingsLock);
    Entry* entry = key ? findEntry(key) : nullptr;
    return entry ? entry->value : String(defaultValue);
}

int32_t ServiceSettings::getInt(const wchar_t* key, int32_t defaultValue)
{
    String text = getText(key, nullptr);
    if (text.isEmpty())
        return defaultValue;
    const wchar_t* start = text.getText();
    wchar_t* end = nullptr;
    errno = 0;
    long long value = wcstoll(start, &end, 10);
    if (end == start || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return defaultValue;
    while (*end == L' ' || *end == L'\t')
        ++end;
    return *end == 0 ? int32_t(value) : defaultValue;
}
