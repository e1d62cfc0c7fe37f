// The main object and the settings over a fresh program key, with the data folder and the
// older versions' program folder inside the build folder (so that the test scripts reach them),
// and the registry's raw values.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A value's bytes under the program key; empty when it is missing. type receives its type.
    static std::vector<uint8_t> rawValue(const wchar_t* name, DWORD* type = nullptr);
    static void setRaw(const wchar_t* name, const std::vector<uint8_t>& bytes);
    // The file's bytes; empty when it is missing.
    static std::vector<uint8_t> fileBytes(const std::wstring& path);
    static bool exists(const std::wstring& path);

    // Runs the tag table's script with the arguments (Unix paths); false when it failed.
    static bool script(const std::string& arguments);
    // The script's lines for a theme file.
    std::string scriptRead(const std::wstring& file);
    // The Unix form of a path below the test's folder.
    std::string unixPath(const std::wstring& relative) const;

    // The test's folder (Windows form, no trailing backslash), the data folder inside it and
    // the older versions' program folder.
    std::wstring folder;
    std::wstring unixFolder;
    std::wstring data;
    std::wstring program;
};

// 4 little-endian bytes.
std::vector<uint8_t> le32(uint32_t value);
