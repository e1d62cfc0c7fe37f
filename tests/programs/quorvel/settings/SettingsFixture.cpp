// The settings tests' fixture.
#include "SettingsFixture.h"

#include "NetworkTestSupport.h"
#include "ScenarioSession.h"

#include "shell/Quorvel.h"
#include "shell/Settings.h"

namespace {

// The program folder hook takes a plain function, which cannot reach the fixture's members, so
// SetUp copies the path here for testProgramFolder to return.
std::wstring olderProgramFolder;

String testProgramFolder()
{
    return String(olderProgramFolder.c_str());
}

void removeExplorerKeys()
{
    // Both hives are cleared, so that an icon value left by an earlier test or set for the whole
    // machine cannot decide how a box starts.
    const wchar_t hide[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\HideDesktopIcons";
    RegDeleteTreeW(HKEY_CURRENT_USER, hide);
    RegDeleteKeyW(HKEY_CURRENT_USER, hide);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, hide);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, hide);
}

} // namespace

std::vector<uint8_t> le32(uint32_t value)
{
    // Each cast keeps the low 8 bits of the shifted value: 0xFF0A141E becomes 1E 14 0A FF.
    return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}

void SettingsTest::SetUp()
{
    // The process id keeps runs at the same time apart. Ids come round again, so the folder is
    // removed before it is made.
    const std::string unix = unixBuildDir() + "/quorvel-settings-" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(runNative("rm -rf '" + unix + "' && mkdir -p '" + unix + "/data' '" + unix + "/program'", 30000));
    unixFolder.assign(unix.begin(), unix.end());
    // Drive Z: stands for the Unix root, so the same folder has both forms: /b/x is Z:\b\x.
    folder = L"Z:" + unixFolder;
    for (wchar_t& c : folder)
        if (c == L'/')
            c = L'\\';
    data = folder + L"\\data\\";
    program = folder + L"\\program\\";
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Quorvel");
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Quorvel");
    removeExplorerKeys();
    // The hook and the data folder are in place before Settings is constructed. TearDown deletes
    // the two objects in the opposite order.
    olderProgramFolder = program;
    Settings::programFolder = testProgramFolder;
    quorvel = new Quorvel;
    quorvel->dataFolder = String(data.c_str());
    settings = new Settings;
}

void SettingsTest::TearDown()
{
    delete settings;
    settings = nullptr;
    delete quorvel;
    quorvel = nullptr;
    removeExplorerKeys();
    runNative("rm -rf '" + std::string(unixFolder.begin(), unixFolder.end()) + "'", 30000);
}

std::vector<uint8_t> SettingsTest::rawValue(const wchar_t* name, DWORD* type)
{
    std::vector<uint8_t> bytes(4096);
    DWORD size = DWORD(bytes.size());
    DWORD kind = 0;
    // A value of more than 4096 bytes fails here too and reads as missing.
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Quorvel", name, RRF_RT_ANY, &kind, bytes.data(), &size) !=
        ERROR_SUCCESS)
        return {};
    if (type)
        *type = kind;
    bytes.resize(size);
    return bytes;
}

void SettingsTest::setRaw(const wchar_t* name, const std::vector<uint8_t>& bytes)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Quorvel", name, REG_BINARY, bytes.data(), DWORD(bytes.size()));
}

std::vector<uint8_t> SettingsTest::fileBytes(const std::wstring& path)
{
    return readFileBytes(path);
}

bool SettingsTest::exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool SettingsTest::script(const std::string& arguments)
{
    // Dropping two characters takes the drive off the source path: Z:/src becomes /src.
    return runNative("python3 '" + std::string(QUORVEL_TEST_SOURCE_DIR).substr(2) + "/theme_tags.py' " + arguments,
                     60000);
}

std::string SettingsTest::unixPath(const std::wstring& relative) const
{
    std::wstring path = unixFolder + L"/" + relative;
    for (wchar_t& c : path)
        if (c == L'\\')
            c = L'/';
    return std::string(path.begin(), path.end());
}

std::string SettingsTest::scriptRead(const std::wstring& file)
{
    // The script writes its lines beside the theme file. A failed run returns a text without any
    // records, so that the caller's searches fail and print it.
    const std::wstring out = file + L".txt";
    if (!script("read '" + unixPath(file) + "' '" + unixPath(out) + "'"))
        return "script failed";
    const std::vector<uint8_t> bytes = readFileBytes(folder + L"\\" + out);
    return std::string(bytes.begin(), bytes.end());
}
