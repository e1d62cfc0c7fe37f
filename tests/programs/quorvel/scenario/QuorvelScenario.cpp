/*
 * Reads and writes the program's registry values and fetches its frames for the scenario suites.
 * Icon records travel as raw bytes: storedRecords reads each value through readValue and
 * Record::decode turns it into fields, while Record::encode makes bytes that writeValue can store.
 * Frame requests build on each other, as restingFrame repeats frameOf until two pictures match.
 * Missing or malformed registry data gives an empty or shorter result, whereas a frame that does
 * not come adds a test failure.
 */
#include "QuorvelScenario.h"

#include <gtest/gtest.h>

#include <string.h>

namespace quorvelScenario {

void freshProgramData(bool withLanguage)
{
    // Has to come before the reset, or it would delete what the reset stores. The result is
    // ignored because the key may not exist yet.
    RegDeleteTreeW(HKEY_CURRENT_USER, quorvelKey);
    resetProgramData(quorvelKey, withLanguage);
}

std::wstring temporaryPath(const wchar_t* name)
{
    wchar_t folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name;
}

// Asks for the size first, then for the bytes. A value of zero length gives the same empty result
// as a missing one.
std::vector<uint8_t> readValue(HKEY key, const wchar_t* name)
{
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return {};
    std::vector<uint8_t> bytes(size);
    if (size && RegQueryValueExW(key, name, nullptr, nullptr, bytes.data(), &size) != ERROR_SUCCESS)
        return {};
    bytes.resize(size);
    return bytes;
}

void writeValue(const wchar_t* name, const std::vector<uint8_t>& bytes)
{
    HKEY key = nullptr;
    // A failed assertion leaves only this function, so the calling test runs on unless it checks
    // for fatal failures.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, quorvelKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &key, nullptr));
    RegSetValueExW(key, name, 0, REG_BINARY, bytes.data(), DWORD(bytes.size()));
    RegCloseKey(key);
}

bool Record::decode(const std::vector<uint8_t>& bytes)
{
    int32_t units = 0;
    if (bytes.size() < 4)
        return false;
    memcpy(&units, bytes.data(), 4);
    // The size must match exactly: a name of 10 units needs 4 + 20 + 96 = 120 bytes. A mismatch
    // returns before any field has changed.
    if (units < 0 || bytes.size() != size_t(4 + 2 * units + 96))
        return false;
    name.assign(reinterpret_cast<const wchar_t*>(bytes.data() + 4), size_t(units));
    const uint8_t* at = bytes.data() + 4 + 2 * units;
    // The fixed part starts right after the name, so an odd number of units leaves it off a
    // four-byte boundary; memcpy copes with that.
    memcpy(m, at, 64);
    memcpy(&shown, at + 64, 4);
    memcpy(&scale, at + 68, 4);
    memcpy(&forced, at + 72, 4);
    memcpy(&pinned, at + 76, 4);
    memcpy(&side, at + 80, 4);
    memcpy(point, at + 84, 12);
    return true;
}

// The mirror of decode: the offsets in both must change together. The name is stored without a
// terminator.
std::vector<uint8_t> Record::encode() const
{
    const int32_t units = int32_t(name.size());
    std::vector<uint8_t> bytes(size_t(4 + 2 * units + 96));
    memcpy(bytes.data(), &units, 4);
    memcpy(bytes.data() + 4, name.data(), size_t(2 * units));
    uint8_t* at = bytes.data() + 4 + 2 * units;
    memcpy(at, m, 64);
    memcpy(at + 64, &shown, 4);
    memcpy(at + 68, &scale, 4);
    memcpy(at + 72, &forced, 4);
    memcpy(at + 76, &pinned, 4);
    memcpy(at + 80, &side, 4);
    memcpy(at + 84, point, 12);
    return bytes;
}

bool Record::endsWith(const wchar_t* file) const
{
    // The leading backslash makes the whole last element count: "b.txt" matches "C:\b.txt" but not
    // "C:\ab.txt".
    const std::wstring tail = std::wstring(L"\\") + file;
    return name.size() >= tail.size() && _wcsicmp(name.c_str() + name.size() - tail.size(), tail.c_str()) == 0;
}

std::wstring valueName(int number)
{
    wchar_t text[24];
    wsprintfW(text, L"Icon %03i", number);
    return text;
}

std::vector<std::pair<int, Record>> storedRecords()
{
    std::vector<std::pair<int, Record>> records;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, quorvelKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return records;
    const std::vector<uint8_t> count = readValue(key, L"Icon Count");
    int32_t n = 0;
    if (count.size() == 4)
        memcpy(&n, count.data(), 4);
    // Numbers start at 1 and stop at 999, whatever the count says. A record that does not decode
    // is skipped and the others keep their numbers, so the result can hold 1 and 3 without 2.
    for (int i = 1; i <= n && i < 1000; ++i) {
        Record record;
        if (record.decode(readValue(key, valueName(i).c_str())))
            records.emplace_back(i, record);
    }
    RegCloseKey(key);
    return records;
}

std::wstring currentWallpaper()
{
    // The volatile key comes first because a change held there overrides the stored one. An empty
    // value found there also ends the search.
    for (const wchar_t* key : {L"Software\\Wine\\Temporary System Parameters\\Control Panel\\Desktop",
                               L"Control Panel\\Desktop"}) {
        wchar_t path[MAX_PATH + 1] = {};
        DWORD size = sizeof path - sizeof(wchar_t);
        if (RegGetValueW(HKEY_CURRENT_USER, key, L"Wallpaper", RRF_RT_REG_SZ, nullptr, path, &size) == ERROR_SUCCESS)
            return path;
    }
    return std::wstring();
}

bool frameOf(ProgramProcess& program, Frame& frame)
{
    std::string why;
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Posted again for each attempt, since a resting program draws nothing by itself. Ten
        // attempts of 3000 ms allow about half a minute, and only the last reason is reported.
        PostMessageW(program.window(), WM_COMMAND, 0, 0);
        if (program.requestFrame(frame, 3000, why))
            return true;
    }
    ADD_FAILURE() << why;
    return false;
}

bool restingFrame(ProgramProcess& program, Frame& frame)
{
    Frame last;
    if (!frameOf(program, last))
        return false;
    for (int i = 0; i < 120; ++i) {
        if (!frameOf(program, frame))
            return false;
        // Each picture is compared with the one just before it, pixel for pixel, so a single
        // changed pixel means another round, up to 120.
        if (frame.picture.pixels == last.picture.pixels)
            return true;
        last = frame;
    }
    ADD_FAILURE() << "the room did not come to rest";
    return false;
}

} // namespace quorvelScenario
