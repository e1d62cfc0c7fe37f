// Shared set-up of the room tests: COM, a data folder and a registry key of their own with
// the room manager on them, and a writer of the bytes the tests expect.
#pragma once

#include "FileTestFolder.h"

#include "core/String.h"
#include "decorations/BaseEntityData.h"
#include "rooms/Room.h"
#include "rooms/RoomManager.h"
#include "rooms/RoomSettings.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>

// Little-endian fields appended one by one.
struct Bytes
{
    std::vector<uint8_t> data;

    Bytes& raw(const void* bytes, size_t count)
    {
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        data.insert(data.end(), p, p + count);
        return *this;
    }
    Bytes& i32(int32_t value)
    {
        uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(uint32_t(value) >> 24)};
        return raw(b, 4);
    }
    Bytes& f32(float value)
    {
        uint32_t bits;
        memcpy(&bits, &value, 4);
        return i32(int32_t(bits));
    }
    Bytes& byte(uint8_t value) { return raw(&value, 1); }
    // An 8-bit stored text: count, then the bytes.
    Bytes& text(const std::string& value)
    {
        i32(int32_t(value.size()));
        return raw(value.data(), value.size());
    }
    Bytes& ascii(const char* value) { return raw(value, strlen(value)); }
    Bytes& append(const Bytes& other) { return raw(other.data.data(), other.data.size()); }
};

// A record of the given package and category with every other field at its default.
inline BaseEntityData* makeRecord(const wchar_t* name, const wchar_t* category)
{
    BaseEntityData* record = new BaseEntityData();
    record->name = name;
    record->category = category;
    return record;
}

class RoomsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        static unsigned counter = 0;
        keyName = L"Software\\QuorvelRoomsTest-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                  std::to_wstring(++counter);
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CURRENT_USER, keyName.c_str(), &key));
        roomManager = new RoomManager(String((folder.getPath() + L"\\").c_str()), key);
    }
    void TearDown() override
    {
        delete roomManager;
        roomManager = nullptr;
        RegCloseKey(key);
        RegDeleteTreeW(HKEY_CURRENT_USER, keyName.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, keyName.c_str());
        if (SUCCEEDED(com))
            CoUninitialize();
    }

    // A room file of the given header with four room lights, saved as a room would save it
    // (file and registry copy).
    void storeRoom(const std::wstring& file, const wchar_t* windowName, const wchar_t* name, int32_t active)
    {
        Room room(String(file.c_str()), 1);
        Room::Settings* settings = room.getSettings();
        settings->windowName = windowName;
        settings->name = name;
        settings->active = active;
        settings->setFolder(String(folder.getPath().c_str()));
        for (int i = 0; i < 4; ++i)
            settings->entityRecords.append(makeRecord(L"ModernLamp", L"RoomLight"));
        settings->save(false);
    }

    std::wstring roomsPath(const std::wstring& file) const { return folder / (L"Rooms\\" + file); }
    std::wstring backupPath(const std::wstring& file) const { return folder / (L"Room Backup\\" + file); }

    // The registry copy of a room file; empty when there is none.
    std::vector<uint8_t> registryCopy(const std::wstring& file) const
    {
        DWORD size = 0;
        if (RegQueryValueExW(key, file.c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
            return {};
        std::vector<uint8_t> bytes(size);
        RegQueryValueExW(key, file.c_str(), nullptr, nullptr, bytes.data(), &size);
        return bytes;
    }
    void setRegistryCopy(const std::wstring& file, const std::vector<uint8_t>& bytes) const
    {
        RegSetValueExW(key, file.c_str(), 0, REG_BINARY, bytes.data(), DWORD(bytes.size()));
    }

    HRESULT com = E_FAIL;
    FileTestFolder folder;
    std::wstring keyName;
    HKEY key = nullptr;
};
