// The previous desktop end to end, as a user meets it on the desktop stand-in: a desktop folder
// of about twenty items becomes icons on the floor of the "Blue silence" room, an icon is thrown
// with the mouse, the tutorial's practice pile is carried as one and a right hold on it takes
// it, a file made by another process appears, a theme is made in the settings dialog
// and comes back from its file, the places survive a restart, and the last Exit gives the desktop
// back. Proof by the program's frames, by screenshots of the display and by what it stores (read
// with the independent readers of the quorvel tests). The steps run in order on one data folder;
// pictures of a failed check are kept in the build folder's "test-artefacts/quorvel-scenario".
#include "QuorvelScenario.h"
#include "RootScreenShot.h"
#include "ScenarioSession.h"
#include "StandInProcess.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quorvelScenario;

const wchar_t hideIconsKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\HideDesktopIcons\\";
const wchar_t computerClass[] = L"{20D04FE0-3AEA-1069-A2D8-08002B30309D}";
const float floorZ = 8.1f;
const int settingsCommand = 30005;
const int languageCombo = 1107;
// The wallpaper page's "Keystroke (Spacebar)".
const int wallpaperWaiting = 1117, wallpaperKeystroke = 1118;
const int tabControl = 1011;
// The atmosphere page's "Blue silence" and "Far ocean" (and its floor picture, which only it
// has), the lighting page's colour button (and its corner trackbar, which only it has), the
// design page's name edit, list, New and Save.
const int blueSilence = 1089, farOcean = 1080, atmosphereFloor = 1095;
const int lightColourButton = 1111, lightingCorners = 1028;
const int themeName = 1125, themeList = 1126, themeNew = 1120, themeSave = 1127;
// The colour dialog's red, green and blue edits.
const int colourRed = 706, colourGreen = 707, colourBlue = 708;
// The light colour chosen in step 5, and Far ocean's number.
const int lightRed = 255, lightGreen = 236, lightBlue = 200;
const int farOceanNumber = 4;

enum Kind { text, picture, folder, folderLink, programLink, hidden };

struct DesktopItem
{
    const wchar_t* name;
    Kind kind;
    // Pictures: their colour, 0xRRGGBB, made by ImageMagick.
    uint32_t colour;
};

const DesktopItem desktopItems[] = {
    {L"E2E Notes.txt", text, 0},         {L"E2E Todo list.txt", text, 0},    {L"E2E Readme.txt", text, 0},
    {L"E2E Shopping.txt", text, 0},      {L"E2E Letter.txt", text, 0},       {L"E2E Report.txt", text, 0},
    {L"E2E Config.ini", text, 0},        {L"E2E Table.csv", text, 0},        {L"E2E Page.html", text, 0},
    {L"E2E Plan.txt", text, 0},          {L"E2E Red.bmp", picture, 0xFF0000}, {L"E2E Green.png", picture, 0x00C800},
    {L"E2E Yellow.jpg", picture, 0xFFDC00}, {L"E2E Projects", folder, 0},    {L"E2E Archive", folder, 0},
    {L"E2E Projects link.lnk", folderLink, 0}, {L"E2E Notepad.lnk", programLink, 0},
    {L"E2E Secret.txt", hidden, 0},
};
// Step 4's file, made while the program runs; magenta, a colour the room has nowhere else.
const DesktopItem lateItem = {L"E2E Late.png", picture, 0xFF00FF};
// The wallpaper: orange.
const uint32_t wallpaperColour = 0xFF8000;

std::wstring itemPath(const DesktopItem& item)
{
    return desktopFolder() + L"\\" + item.name;
}

bool makeLink(const std::wstring& path, const std::wstring& target)
{
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return false;
    IPersistFile* file = nullptr;
    const bool made = SUCCEEDED(link->SetPath(target.c_str())) &&
                      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
                      SUCCEEDED(file->Save(path.c_str(), TRUE));
    if (file)
        file->Release();
    link->Release();
    return made;
}

// A 96 x 96 picture of one colour made by ImageMagick in the build folder, then copied to path.
bool makePicture(uint32_t colour, const std::wstring& path)
{
    char name[16];
    snprintf(name, sizeof name, "#%06X", unsigned(colour));
    const std::string extension = narrow(path.substr(path.rfind(L'.') + 1));
    const std::string made = unixBuildDir() + "/quorvel-e2e-picture." + extension;
    // Truecolour PNGs and version-3 BMPs, which every reader takes.
    const std::string format = extension == "bmp" ? "BMP3:" : extension == "png" ? "PNG24:" : "";
    if (!runNative("convert -size 96x96 xc:'" + std::string(name) + "' " + format + "'" + made + "'", 30000))
        return false;
    return CopyFileW(buildPath(L"quorvel-e2e-picture." + std::wstring(extension.begin(), extension.end())).c_str(),
                     path.c_str(), FALSE) != 0;
}

bool makeItem(const DesktopItem& item)
{
    const std::wstring path = itemPath(item);
    switch (item.kind) {
    case text:
    case hidden:
        if (!writeBytes(path, bytesOf("Some text of " + narrow(item.name) + "\r\n")))
            return false;
        return item.kind == text || SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
    case picture:
        return makePicture(item.colour, path);
    case folder:
        return CreateDirectoryW(path.c_str(), nullptr) != 0;
    case folderLink:
        return makeLink(path, desktopFolder() + L"\\E2E Projects");
    case programLink: {
        wchar_t windows[MAX_PATH];
        GetWindowsDirectoryW(windows, MAX_PATH);
        return makeLink(path, std::wstring(windows) + L"\\notepad.exe");
    }
    }
    return false;
}

void removeItem(const DesktopItem& item)
{
    const std::wstring path = itemPath(item);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (item.kind == folder)
        RemoveDirectoryW(path.c_str());
    else
        DeleteFileW(path.c_str());
}

// A 24-bit BMP of one colour, 64 x 64.
std::vector<uint8_t> solidBitmap(uint32_t colour)
{
    const int side = 64, row = side * 3, size = 54 + row * side;
    std::vector<uint8_t> bytes(size_t(size), 0);
    const uint32_t header[] = {uint32_t(size), 0, 54, 40, side, side, 1 | (24u << 16), 0, uint32_t(row * side), 0, 0, 0, 0};
    bytes[0] = 'B';
    bytes[1] = 'M';
    memcpy(bytes.data() + 2, header, sizeof header);
    for (int i = 0; i < side * side; ++i) {
        bytes[size_t(54 + 3 * i)] = uint8_t(colour);
        bytes[size_t(54 + 3 * i + 1)] = uint8_t(colour >> 8);
        bytes[size_t(54 + 3 * i + 2)] = uint8_t(colour >> 16);
    }
    return bytes;
}

int red(uint32_t p) { return int(p >> 16 & 0xFF); }
int green(uint32_t p) { return int(p >> 8 & 0xFF); }
int blue(uint32_t p) { return int(p & 0xFF); }

// The pixel shows the picture's colour under the room's light: its hue, each channel the colour
// has well above those it lacks.
bool showsColour(uint32_t pixel, uint32_t colour)
{
    const int c[3] = {red(colour), green(colour), blue(colour)};
    const int p[3] = {red(pixel), green(pixel), blue(pixel)};
    int lowest = 255, highest = 0;
    for (int i = 0; i < 3; ++i)
        if (c[i] >= 128)
            lowest = p[i] < lowest ? p[i] : lowest;
        else
            highest = p[i] > highest ? p[i] : highest;
    return lowest >= 60 && lowest > highest + 50;
}

// Pixels of the colour within the square of half size radius around the point, read by pixel.
template<class Pixel> int colourPixels(Pixel pixel, float cx, float cy, int radius, uint32_t colour)
{
    int count = 0;
    for (int y = int(cy) - radius; y <= int(cy) + radius; ++y)
        for (int x = int(cx) - radius; x <= int(cx) + radius; ++x)
            count += showsColour(pixel(x, y), colour) ? 1 : 0;
    return count;
}

int colourPixels(const Picture& picture, uint32_t colour)
{
    int count = 0;
    for (uint32_t p : picture.pixels)
        count += showsColour(p, colour) ? 1 : 0;
    return count;
}

// The pixels of two frames of one size that differ clearly in a channel.
int differingPixels(const Picture& a, const Picture& b)
{
    if (a.pixels.size() != b.pixels.size())
        return int(a.pixels.size());
    int count = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const uint32_t p = a.pixels[i], q = b.pixels[i];
        count += abs(red(p) - red(q)) > 24 || abs(green(p) - green(q)) > 24 || abs(blue(p) - blue(q)) > 24 ? 1 : 0;
    }
    return count;
}

// The mean difference of the channels of two frames of one size over the rectangle.
double meanDifference(const Picture& a, const Picture& b, RECT area)
{
    double sum = 0.0;
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            const uint32_t p = a.at(x, y), q = b.at(x, y);
            if (p == ~0u || q == ~0u)
                continue;
            sum += fabs(double(red(p) - red(q))) + fabs(double(green(p) - green(q))) + fabs(double(blue(p) - blue(q)));
            ++count;
        }
    return count ? sum / (3.0 * count) : 1e9;
}

// The program's window as the screen shows it: a root screenshot cut to its client area.
bool screenPicture(HWND window, Picture& picture, std::string& why)
{
    RootScreenShot shot;
    if (!shot.take()) {
        why = "screenshot: " + shot.why();
        return false;
    }
    RECT client = {};
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    picture.width = client.right;
    picture.height = client.bottom;
    picture.pixels.assign(size_t(picture.width) * size_t(picture.height), ~0u);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.pixels[size_t(y) * picture.width + x] = shot.pixel(origin.x + x, origin.y + y);
    return true;
}

// A visible dialog box of the process other than except that holds the control; null after the
// time. Message boxes and the colour dialog open above the settings dialog, which has the same
// buttons.
HWND waitForOtherDialog(DWORD processId, HWND except, int controlId, DWORD milliseconds)
{
    struct Search
    {
        DWORD processId;
        HWND except;
        int controlId;
        HWND found;
    };
    const DWORD start = GetTickCount();
    do {
        Search search = {processId, except, controlId, nullptr};
        EnumWindows(
            [](HWND window, LPARAM data) CALLBACK -> BOOL {
                Search& s = *reinterpret_cast<Search*>(data);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                wchar_t name[16] = {};
                GetClassNameW(window, name, 16);
                if (owner == s.processId && window != s.except && IsWindowVisible(window) &&
                    wcscmp(name, L"#32770") == 0 && GetDlgItem(window, s.controlId)) {
                    s.found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        Sleep(100);
    } while (GetTickCount() - start < milliseconds);
    return nullptr;
}

bool gone(HWND window, DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    while (IsWindow(window) && IsWindowVisible(window) && GetTickCount() - start < milliseconds)
        Sleep(50);
    return !IsWindow(window) || !IsWindowVisible(window);
}

// The page of the dialog's tab frame that holds the control.
HWND pageWith(HWND dialog, int controlId)
{
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetDlgItem(child, controlId))
            return child;
    return nullptr;
}

// The atmosphere's radio button checked and the others unchecked, then the click told to the
// page, as a user's click on it does.
void chooseRadio(HWND page, int id)
{
    for (int other : {1089, 1090, 1091, 1092, 1080, 1093, 1086, 1087, 1088})
        SendMessageW(GetDlgItem(page, other), BM_SETCHECK, other == id ? BST_CHECKED : BST_UNCHECKED, 0);
    const HWND button = GetDlgItem(page, id);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

int32_t storedInt(const wchar_t* name)
{
    int32_t value = -1;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, quorvelKey, name, RRF_RT_REG_BINARY, nullptr, &value, &size) !=
            ERROR_SUCCESS ||
        size != 4)
        return -1;
    return value;
}

// The stored record of the desktop item; null when there is none.
const Record* recordOf(const std::vector<std::pair<int, Record>>& records, const wchar_t* fileName)
{
    for (const std::pair<int, Record>& entry : records)
        if (entry.second.endsWith(fileName))
            return &entry.second;
    return nullptr;
}

float placeDistance(const Record& a, const Record& b)
{
    return sqrtf((a.m[12] - b.m[12]) * (a.m[12] - b.m[12]) + (a.m[13] - b.m[13]) * (a.m[13] - b.m[13]) +
                 (a.m[14] - b.m[14]) * (a.m[14] - b.m[14]));
}

std::string where(const Record& r)
{
    char text[96];
    snprintf(text, sizeof text, "(%.3f, %.3f, %.3f)", double(r.m[12]), double(r.m[13]), double(r.m[14]));
    return text;
}

// Runs a reader of the quorvel tests (a Python script beside another test folder) and returns
// its output lines; empty when it failed.
std::vector<std::string> readerLines(const std::string& script, const std::string& arguments)
{
    const std::string out = unixBuildDir() + "/quorvel-e2e-reader.txt";
    DeleteFileW(buildPath(L"quorvel-e2e-reader.txt").c_str());
    const std::string folder = std::string(QUORVEL_TEST_SOURCE_DIR).substr(2);
    if (!runNative("python3 '" + folder + "/../" + script + "' " + arguments + " '" + out + "'", 60000))
        return {};
    const std::vector<uint8_t> bytes = readBytes(buildPath(L"quorvel-e2e-reader.txt"));
    std::vector<std::string> lines;
    std::string line;
    for (uint8_t b : bytes)
        if (b == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += char(b);
        }
    return lines;
}

// A copy of the file in the build folder, named as the native side sees it; empty when it could
// not be copied.
std::string nativeCopy(const std::wstring& path, const wchar_t* name)
{
    if (!CopyFileW(path.c_str(), buildPath(name).c_str(), FALSE))
        return std::string();
    return unixBuildDir() + "/" + narrow(name);
}

// The thumbnail cache's fields as thumbs_dat.py reads them.
struct ThumbsFile
{
    int count = -1, whole = -1;
    // Each whole record's used field and key bytes in hex.
    std::vector<std::pair<int, std::string>> records;

    bool read()
    {
        const std::vector<std::string> lines = readerLines(
            "thumbs/thumbs_dat.py", "read '" + nativeCopy(dataFolder() + L"Thumbs.dat", L"quorvel-e2e-thumbs.dat") + "'");
        for (const std::string& line : lines) {
            sscanf(line.c_str(), "count %d", &count);
            sscanf(line.c_str(), "records %d", &whole);
            int length = 0, used = 0;
            char key[1100] = {};
            if (sscanf(line.c_str(), "record %d %d %*u %*u %1024s", &length, &used, key) == 3)
                records.emplace_back(used, key);
        }
        return !lines.empty();
    }

    // Records whose key holds the text (the shell's item ids carry the file name in 8 bits).
    int keysWith(const std::string& text) const
    {
        std::string hex;
        for (unsigned char c : text) {
            char two[3];
            snprintf(two, sizeof two, "%02x", c);
            hex += two;
        }
        int found = 0;
        for (const std::pair<int, std::string>& record : records)
            found += record.second.find(hex) != std::string::npos ? 1 : 0;
        return found;
    }
};

class ScenarioEndToEnd : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        unmade.clear();
        // A fresh data folder and no key: the first run, whose icons get a fresh grid (a key made
        // beforehand, for the language, would make them stack at the taken-in point). Computer
        // shown.
        resetProgramData(quorvelKey, false);
        RegDeleteTreeW(HKEY_CURRENT_USER, quorvelKey);
        const DWORD shown = 0;
        for (const wchar_t* start : {L"NewStartPanel", L"ClassicStartMenu"})
            RegSetKeyValueW(HKEY_CURRENT_USER, (std::wstring(hideIconsKey) + start).c_str(), computerClass, REG_DWORD,
                            &shown, sizeof shown);
        for (const DesktopItem& item : desktopItems) {
            removeItem(item);
            if (!makeItem(item))
                unmade += " " + narrow(item.name);
        }
        removeItem(lateItem);
        wallpaper = temporaryPath(L"QuorvelE2EWall.bmp");
        writeBytes(wallpaper, solidBitmap(wallpaperColour));
        SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, &wallpaper[0], SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
        CreateDirectoryW(buildPath(L"test-artefacts").c_str(), nullptr);
        CreateDirectoryW(buildPath(L"test-artefacts\\quorvel-scenario").c_str(), nullptr);
        standIn = new StandInProcess;
        if (standIn->start() && standIn->waitForProgman())
            ShowWindow(standIn->shellListView(), SW_SHOW);
        program.reset(new ProgramProcess(quorvelProgram, quorvelClass));
    }

    static void TearDownTestSuite()
    {
        program.reset();
        delete standIn;
        standIn = nullptr;
        for (const DesktopItem& item : desktopItems)
            removeItem(item);
        removeItem(lateItem);
        wchar_t none[1] = {0};
        SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, none, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
        DeleteFileW(wallpaper.c_str());
        for (const wchar_t* start : {L"NewStartPanel", L"ClassicStartMenu"})
            RegDeleteKeyValueW(HKEY_CURRENT_USER, (std::wstring(hideIconsKey) + start).c_str(), computerClass);
        CoUninitialize();
    }

    void SetUp() override
    {
        ASSERT_EQ("", unmade) << "desktop items not made:" << unmade;
        ASSERT_TRUE(standIn && standIn->progman()) << "the stand-in did not start";
    }

    // Starts the program (arguments on its command line) and waits for its window under the shell
    // view and its first frame.
    static void startProgram(const std::wstring& arguments = std::wstring())
    {
        ASSERT_TRUE(program->start(temporaryPath(L"QuorvelE2EFrame.bmp"), arguments));
        ASSERT_TRUE(program->waitForWindow(standIn->shellView(), 90000)) << "exit code " << program->exitCode();
        ASSERT_TRUE(program->waitForFirstFrame(90000)) << "exit code " << program->exitCode();
    }

    static void exitProgram()
    {
        ASSERT_TRUE(program->quit(60000)) << "the program did not end on Exit";
        EXPECT_EQ(0u, program->exitCode());
    }

    // The records once the room rests (two frames alike) and the running program's save at its
    // idle stays the same for three seconds (a save made at a release holds the icon where it was
    // let go; the idle save follows the landing).
    static bool restingRecords(std::vector<std::pair<int, Record>>& records, DWORD milliseconds)
    {
        Frame frame;
        if (!restingFrame(*program, frame))
            return false;
        std::vector<std::pair<int, Record>> previous;
        int alike = 0;
        const DWORD start = GetTickCount();
        do {
            records = storedRecords();
            bool same = !records.empty() && previous.size() == records.size();
            for (size_t i = 0; same && i < records.size(); ++i)
                same = records[i].second.name == previous[i].second.name &&
                       memcmp(records[i].second.m, previous[i].second.m, sizeof records[i].second.m) == 0;
            alike = same ? alike + 1 : 0;
            if (alike == 3)
                return true;
            previous = records;
            Sleep(1000);
        } while (GetTickCount() - start < milliseconds);
        return false;
    }

    static void keep(const Picture& picture, const std::string& name)
    {
        picture.writeBmp(buildPath(L"test-artefacts\\quorvel-scenario\\" + std::wstring(name.begin(), name.end()) +
                                   L".bmp"));
    }

    // The back (+y) wall as the view shows it, above the floor's far edge, where the atmosphere
    // shows.
    static RECT wallArea(const Frame& frame)
    {
        float x = 0, edge = 0;
        frame.project(0.0f, 5.0f, floorZ, x, edge);
        const int bottom = int(edge) - 8 < frame.picture.height ? int(edge) - 8 : frame.picture.height;
        return RECT{LONG(frame.picture.width * 3 / 10), 4, LONG(frame.picture.width * 7 / 10), LONG(bottom)};
    }

    // Frames until the camera stands still (a flight takes many frames).
    // The view after a flight away from the view of leaving: it first leaves that view (a key
    // just posted may not have been read yet), then stops.
    static bool settledFrame(Frame& frame, const Frame& leaving)
    {
        Frame last;
        for (int i = 0;; ++i) {
            if (i == 200 || !frameOf(*program, last))
                return false;
            if (memcmp(last.viewProjection, leaving.viewProjection, sizeof last.viewProjection) != 0)
                break;
        }
        for (int i = 0; i < 200; ++i) {
            if (!frameOf(*program, frame))
                return false;
            if (memcmp(frame.viewProjection, last.viewProjection, sizeof frame.viewProjection) == 0)
                return true;
            last = frame;
        }
        return false;
    }

    static std::string unmade;
    static StandInProcess* standIn;
    static std::unique_ptr<ProgramProcess> program;
    static std::wstring wallpaper;
    // What a step leaves for the later ones.
    static Picture firstScreen;
    static std::vector<std::pair<int, Record>> exitRecords;
};

std::string ScenarioEndToEnd::unmade;
StandInProcess* ScenarioEndToEnd::standIn = nullptr;
std::unique_ptr<ProgramProcess> ScenarioEndToEnd::program;
std::wstring ScenarioEndToEnd::wallpaper;
Picture ScenarioEndToEnd::firstScreen;
std::vector<std::pair<int, Record>> ScenarioEndToEnd::exitRecords;

} // namespace

TEST_F(ScenarioEndToEnd, Step1_FirstStartShowsEveryItemAsAnIconOnTheFloorOfBlueSilence)
{
    // The first start asks the language; English. The tutorial's panel is then stored closed,
    // as a user leaves it.
    ASSERT_TRUE(program->start(temporaryPath(L"QuorvelE2EFrame.bmp")));
    const HWND question = waitForDialogOf(program->id(), languageCombo, 90000);
    ASSERT_TRUE(question) << "the language question";
    ASSERT_TRUE(selectComboEntry(question, languageCombo, L"English"));
    ASSERT_TRUE(pressDialogButton(question, IDOK));
    ASSERT_TRUE(program->waitForWindow(standIn->shellView(), 90000)) << "exit code " << program->exitCode();
    ASSERT_TRUE(program->waitForFirstFrame(90000)) << "exit code " << program->exitCode();
    const int32_t closed = 0;
    RegSetKeyValueW(HKEY_CURRENT_USER, quorvelKey, L"MiniTutorial", REG_BINARY, &closed, 4);
    // The view stays where it is: in the settings' Wallpaper page the waiting time (which flies
    // the view to the wallpaper while the user rests) off, the space bar's flight on.
    {
        PostMessageW(program->window(), WM_COMMAND, settingsCommand, 0);
        const HWND dialog = waitForDialogOf(program->id(), tabControl, 60000);
        ASSERT_NE(nullptr, dialog);
        const HWND page = pageWith(dialog, wallpaperKeystroke);
        ASSERT_NE(nullptr, page);
        SendMessageW(GetDlgItem(page, wallpaperWaiting), BM_SETCHECK, BST_UNCHECKED, 0);
        SendMessageW(GetDlgItem(page, wallpaperKeystroke), BM_SETCHECK, BST_CHECKED, 0);
        ASSERT_TRUE(pressDialogButton(dialog, IDOK));
        ASSERT_TRUE(gone(dialog, 60000));
        ASSERT_EQ(0, storedInt(L"Activate Wallpaper Waiting Time"));
    }
    EXPECT_FALSE(IsWindowVisible(standIn->shellListView())) << "the shell's list view is hidden";

    std::vector<std::pair<int, Record>> records;
    ASSERT_TRUE(restingRecords(records, 180000)) << "no resting layout was saved";
    Frame frame;
    ASSERT_TRUE(restingFrame(*program, frame));
    ASSERT_EQ(storedRecords().size(), records.size());
    const float halfWidth = 5.0f * float(frame.picture.width) / float(frame.picture.height);

    // Every item of the folder has its one icon lying on the floor inside the room; the hidden
    // file has none; Computer is shown by Explorer's value (Wine's other desktop items by kind:
    // whatever it lists beyond them is not counted).
    for (const DesktopItem& item : desktopItems) {
        int count = 0;
        for (const std::pair<int, Record>& entry : records)
            count += entry.second.endsWith(item.name) ? 1 : 0;
        EXPECT_EQ(item.kind == hidden ? 0 : 1, count) << narrow(item.name);
        const Record* r = recordOf(records, item.name);
        if (!r || item.kind == hidden)
            continue;
        EXPECT_TRUE(r->m[14] <= floorZ + 0.05f && r->m[14] >= floorZ - 1.0f && fabsf(r->m[12]) < halfWidth &&
                    fabsf(r->m[13]) < 5.0f)
            << narrow(item.name) << " lies at " << where(*r);
    }
    std::wstring computerName;
    for (const ShellItem& item : enumerateDesktop())
        if (StrStrIW(item.parsingName.c_str(), computerClass))
            computerName = item.displayName;
    ASSERT_FALSE(computerName.empty()) << "the shell lists no Computer";
    int computer = 0;
    std::string names;
    for (const std::pair<int, Record>& entry : records) {
        computer += entry.second.name == computerName ? 1 : 0;
        names += " \"" + narrow(entry.second.name) + "\"";
    }
    EXPECT_EQ(1, computer) << "icons of " << narrow(computerName) << "; the icons:" << names;

    // The screen shows what the program drew: each picture's tile in its colour where its icon's
    // place projects through the view's camera, in the frame and on the screen alike.
    Picture screen;
    std::string why;
    ASSERT_TRUE(screenPicture(program->window(), screen, why)) << why;
    ASSERT_EQ(frame.picture.width, screen.width);
    ASSERT_EQ(frame.picture.height, screen.height);
    firstScreen = screen;
    bool failed = false;
    for (const DesktopItem& item : desktopItems) {
        const Record* r = recordOf(records, item.name);
        if (item.kind != picture || !r)
            continue;
        float px = 0, py = 0;
        ASSERT_TRUE(frame.project(r->m[12], r->m[13], r->m[14], px, py)) << narrow(item.name);
        const int inFrame = colourPixels([&](int x, int y) { return frame.picture.at(x, y); }, px, py, 6, item.colour);
        const int onScreen = colourPixels([&](int x, int y) { return screen.at(x, y); }, px, py, 6, item.colour);
        EXPECT_GE(inFrame, 40) << narrow(item.name) << " at " << px << ", " << py << " in the frame";
        EXPECT_GE(onScreen, 40) << narrow(item.name) << " at " << px << ", " << py << " on the screen";
        failed = failed || inFrame < 40 || onScreen < 40;
    }
    // Blue silence: the back wall is blue.
    const RECT area = wallArea(frame);
    const uint32_t back = screen.at((area.left + area.right) / 2, (area.top + area.bottom) / 2);
    EXPECT_GT(blue(back), red(back) + 20) << std::hex << back;
    if (failed || ::testing::Test::HasFailure()) {
        keep(frame.picture, "step1-frame");
        keep(screen, "step1-screen");
    }

    // The +y wall's frame shows the wallpaper: the space bar flies the view to it, where its
    // picture fills the middle of the view.
    PostMessageW(program->window(), WM_KEYDOWN, VK_SPACE, 0x00390001);
    PostMessageW(program->window(), WM_KEYUP, VK_SPACE, 0xC0390001);
    Frame atWall;
    ASSERT_TRUE(settledFrame(atWall, frame));
    Picture wallScreen;
    ASSERT_TRUE(screenPicture(program->window(), wallScreen, why)) << why;
    const float mx = wallScreen.width / 2.0f, my = wallScreen.height / 2.0f;
    const int inFrame = colourPixels([&](int x, int y) { return atWall.picture.at(x, y); }, mx, my, 20, wallpaperColour);
    const int onScreen = colourPixels([&](int x, int y) { return wallScreen.at(x, y); }, mx, my, 20, wallpaperColour);
    EXPECT_GE(inFrame, 41 * 41 * 9 / 10) << "the wallpaper in the frame";
    EXPECT_GE(onScreen, 41 * 41 * 9 / 10) << "the wallpaper on the screen";
    if (inFrame < 41 * 41 * 9 / 10 || onScreen < 41 * 41 * 9 / 10) {
        keep(atWall.picture, "step1-wallpaper-frame");
        keep(wallScreen, "step1-wallpaper-screen");
    }
    // Esc flies back.
    PostMessageW(program->window(), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    PostMessageW(program->window(), WM_KEYUP, VK_ESCAPE, 0xC0010001);
    Frame back2;
    ASSERT_TRUE(settledFrame(back2, atWall));
    EXPECT_EQ(0, memcmp(back2.viewProjection, frame.viewProjection, sizeof frame.viewProjection))
        << "the view came back";

    // The wastebasket stands upright on the floor inside the room.
    float basket[16] = {};
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, quorvelKey, 0, KEY_READ, &key));
    const std::vector<uint8_t> matrix = readValue(key, L"Wastebasket");
    RegCloseKey(key);
    ASSERT_EQ(64u, matrix.size()) << "no wastebasket stored";
    memcpy(basket, matrix.data(), 64);
    const float up = basket[10] / sqrtf(basket[8] * basket[8] + basket[9] * basket[9] + basket[10] * basket[10]);
    EXPECT_GT(fabsf(up), 0.95f) << "the basket's axis";
    EXPECT_TRUE(basket[14] <= floorZ + 0.05f && basket[14] >= floorZ - 2.0f && fabsf(basket[12]) < halfWidth &&
                fabsf(basket[13]) < 5.0f)
        << "the basket at " << basket[12] << ", " << basket[13] << ", " << basket[14];
}

TEST_F(ScenarioEndToEnd, Step2_AnIconThrownWithTheMouseLandsElsewhereInsideTheRoom)
{
    ASSERT_TRUE(program->running());
    std::vector<std::pair<int, Record>> before;
    ASSERT_TRUE(restingRecords(before, 60000));
    Frame frame;
    ASSERT_TRUE(restingFrame(*program, frame));
    const int throwLength = 200;
    // A text file's icon with open floor on its way 200 pixels to the right: no other icon near
    // the path (one struck would move too).
    auto openPath = [&](float x0, float y0, const Record* except) {
        for (const std::pair<int, Record>& entry : before) {
            float ox = 0, oy = 0;
            if (&entry.second == except || !frame.project(entry.second.m[12], entry.second.m[13], entry.second.m[14], ox, oy))
                continue;
            const float t = fmaxf(0.0f, fminf(1.0f, (ox - x0) / float(throwLength)));
            if (hypotf(ox - (x0 + t * throwLength), oy - y0) < 90.0f)
                return false;
        }
        return true;
    };
    const Record* thrown = nullptr;
    float px = 0, py = 0;
    for (const DesktopItem& item : desktopItems) {
        const Record* r = recordOf(before, item.name);
        if (item.kind == text && r && frame.project(r->m[12], r->m[13], r->m[14], px, py) && px > 60 &&
            px + throwLength < frame.picture.width - 60 && py > 80 && py < frame.picture.height - 60 &&
            openPath(px, py, r)) {
            thrown = r;
            break;
        }
    }
    ASSERT_TRUE(thrown) << "no text file's icon with room to be thrown";
    const Record start = *thrown;

    POINT origin = {0, 0};
    ClientToScreen(program->window(), &origin);
    const int x = origin.x + int(px), y = origin.y + int(py);
    CursorFront front;
    mouseTo(x, y);
    Sleep(500);
    POINT cursor = {};
    GetCursorPos(&cursor);
    ASSERT_TRUE(cursor.x == x && cursor.y == y) << "the cursor stands at " << cursor.x << ", " << cursor.y;
    // Frames between the inputs: the program reads the cursor once a frame, so on a slow machine
    // a press must wait for the frame that saw the cursor arrive.
    Frame dragged;
    std::string why;
    // Buttons and modifiers up first, as a user's devices rest (a press left down earlier would
    // make this press no change, a held right button or Shift another gesture).
    releaseInput();
    mouseButton(false);
    ASSERT_TRUE(frameOf(*program, dragged));
    mouseButton(true);
    Sleep(400);
    ASSERT_TRUE(frameOf(*program, dragged));
    // 200 pixels to the right in 20 steps, a frame awaited after each (the icon follows the
    // cursor at any frame rate), released while still moving.
    for (int step = 1; step <= 20; ++step) {
        mouseTo(x + throwLength * step / 20, y);
        ASSERT_TRUE(program->requestFrame(dragged, 30000, why)) << why;
    }
    mouseButton(false);
    mouseTo(origin.x + 5, origin.y + frame.picture.height - 5);

    std::vector<std::pair<int, Record>> after;
    ASSERT_TRUE(restingRecords(after, 120000)) << "the room did not rest after the throw";
    const float halfWidth = 5.0f * float(frame.picture.width) / float(frame.picture.height);
    bool others = true;
    for (const std::pair<int, Record>& entry : before) {
        const Record* now = nullptr;
        for (const std::pair<int, Record>& a : after)
            if (a.second.name == entry.second.name)
                now = &a.second;
        ASSERT_TRUE(now) << narrow(entry.second.name) << " lost its icon";
        if (entry.second.name == start.name) {
            EXPECT_LE(1.0f, placeDistance(start, *now)) << "moved from " << where(start) << " to " << where(*now);
            EXPECT_TRUE(now->m[14] <= floorZ + 0.05f && now->m[14] >= floorZ - 1.0f && fabsf(now->m[12]) < halfWidth &&
                        fabsf(now->m[13]) < 5.0f)
                << "rests at " << where(*now);
        } else {
            EXPECT_GT(0.05f, placeDistance(entry.second, *now))
                << narrow(entry.second.name) << " moved from " << where(entry.second) << " to " << where(*now);
            others = others && placeDistance(entry.second, *now) < 0.05f;
        }
    }
    if (!others || ::testing::Test::HasFailure()) {
        keep(frame.picture, "step2-before");
        Frame last;
        if (frameOf(*program, last))
            keep(last.picture, "step2-after");
    }
}

// No input piles icons: the tutorial's pile lesson, named at the start, builds its practice pile.
TEST_F(ScenarioEndToEnd, Step3_ThePracticePileStandsAsAColumnMovesAsOneAndARightHoldTakesIt)
{
    ASSERT_TRUE(program->running());
    exitProgram();
    SetEnvironmentVariableW(L"QUORVEL_TUTORIAL_LESSON", L"14");
    startProgram();
    SetEnvironmentVariableW(L"QUORVEL_TUTORIAL_LESSON", nullptr);
    if (::testing::Test::HasFatalFailure())
        return;
    // The three practice icons as stored, lowest (largest z) first.
    auto pile = [](std::vector<Record>& members) {
        members.clear();
        for (const std::pair<int, Record>& entry : storedRecords())
            if (entry.second.name.find(L"\\Practice ") != std::wstring::npos)
                members.push_back(entry.second);
        std::sort(members.begin(), members.end(), [](const Record& a, const Record& b) { return a.m[14] > b.m[14]; });
        return members.size() == 3;
    };
    std::vector<Record> before, after;
    std::vector<std::pair<int, Record>> records;
    const DWORD start = GetTickCount();
    bool built = false;
    while (!built && GetTickCount() - start < 90000) {
        built = restingRecords(records, 30000) && pile(before) && fabsf(before[0].m[12] - before[2].m[12]) < 0.3f &&
                fabsf(before[0].m[13] - before[2].m[13]) < 0.3f;
        if (!built)
            Sleep(1000);
    }
    ASSERT_TRUE(built) << "no pile of three practice icons came to rest";
    // A column: each member above the one below, over the same spot.
    for (int i = 1; i < 3; ++i) {
        EXPECT_LT(before[i].m[14], before[i - 1].m[14] - 0.02f) << "member " << i << " at " << where(before[i]);
        EXPECT_LT(hypotf(before[i].m[12] - before[0].m[12], before[i].m[13] - before[0].m[13]), 0.3f)
            << "member " << i << " at " << where(before[i]) << ", the bottom at " << where(before[0]);
    }

    // Pressed where the bottom icon's centre shows (the member above it may take the press: the
    // joints carry the column either way) and carried 150 pixels.
    Frame frame;
    ASSERT_TRUE(restingFrame(*program, frame));
    float bx = 0, by = 0, tx = 0, ty = 0;
    ASSERT_TRUE(frame.project(before[0].m[12], before[0].m[13], before[0].m[14], bx, by));
    ASSERT_TRUE(frame.project(before[2].m[12], before[2].m[13], before[2].m[14], tx, ty));
    POINT origin = {0, 0};
    ClientToScreen(program->window(), &origin);
    const int x = origin.x + int(bx), y = origin.y + int(by);
    {
        CursorFront front;
        releaseInput();
        mouseTo(x, y);
        Sleep(500);
        Frame shown;
        ASSERT_TRUE(frameOf(*program, shown));
        mouseButton(true);
        Sleep(400);
        ASSERT_TRUE(frameOf(*program, shown));
        std::string why;
        for (int step = 1; step <= 30; ++step) {
            mouseTo(x + 150 * step / 30, y);
            ASSERT_TRUE(program->requestFrame(shown, 30000, why)) << why;
        }
        // Held still before the release: carried, not thrown. Once the column rests under the
        // cursor the program draws nothing new until asked.
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(frameOf(*program, shown));
        mouseButton(false);
    }
    ASSERT_TRUE(restingRecords(records, 120000)) << "the room did not rest after the carry";
    ASSERT_TRUE(pile(after)) << "the practice icons' records went";
    for (int i = 0; i < 3; ++i)
        EXPECT_LE(0.5f, hypotf(after[i].m[12] - before[i].m[12], after[i].m[13] - before[i].m[13]))
            << "member " << i << " stayed at " << where(before[i]);
    // Moved as one: each member's offset from the bottom as before.
    for (int i = 1; i < 3; ++i)
        for (int axis = 12; axis < 15; ++axis)
            EXPECT_NEAR(before[i].m[axis] - before[0].m[axis], after[i].m[axis] - after[0].m[axis], 0.05f)
                << "member " << i << ", axis " << axis - 12 << ": from " << where(before[i]) << " to "
                << where(after[i]);

    // A quarter-second right hold on a member opens the pile's menu while the button is down;
    // the lesson then ends and takes its files and icons.
    ASSERT_TRUE(restingFrame(*program, frame));
    ASSERT_TRUE(frame.project(after[1].m[12], after[1].m[13], after[1].m[14], tx, ty));
    {
        CursorFront front;
        mouseTo(origin.x + int(tx), origin.y + int(ty));
        Sleep(500);
        rightButton(true);
        HWND menu = nullptr;
        const DWORD held = GetTickCount();
        while (!(menu = visibleWindowOf(program->id(), L"#32768")) && GetTickCount() - held < 5000)
            Sleep(50);
        rightButton(false);
        ASSERT_TRUE(menu) << "the pile's menu did not open";
        PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageW(menu, WM_KEYUP, VK_ESCAPE, 0);
    }
    const DWORD gone = GetTickCount();
    while (pile(after) && GetTickCount() - gone < 30000)
        Sleep(500);
    EXPECT_TRUE(after.empty()) << after.size() << " practice icons kept";
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW((desktopFolder() + L"\\Practice *").c_str(), &data);
    EXPECT_EQ(INVALID_HANDLE_VALUE, find) << "a practice file was left";
    if (find != INVALID_HANDLE_VALUE)
        FindClose(find);
    if (::testing::Test::HasFailure())
        keep(frame.picture, "step3");
}

TEST_F(ScenarioEndToEnd, Step4_AFileMadeByAnotherProcessAppearsWithinTwoSeconds)
{
    ASSERT_TRUE(program->running());
    Frame before;
    ASSERT_TRUE(restingFrame(*program, before));
    ASSERT_EQ(0, colourPixels(before.picture, lateItem.colour)) << "magenta before the file came";
    // The picture is made aside and copied in by this process, another than the program. Its
    // icon shows at once with the shell's icon, its thumbnail a little later.
    ASSERT_TRUE(makePicture(lateItem.colour, buildPath(L"quorvel-e2e-late.png")));
    const DWORD copied = GetTickCount();
    ASSERT_TRUE(CopyFileW(buildPath(L"quorvel-e2e-late.png").c_str(), itemPath(lateItem).c_str(), FALSE));
    Frame frame;
    DWORD shownAfter = 0;
    int changed = 0;
    do {
        ASSERT_TRUE(frameOf(*program, frame));
        shownAfter = GetTickCount() - copied;
        changed = differingPixels(before.picture, frame.picture);
    } while (changed < 150 && shownAfter < 30000);
    EXPECT_GE(changed, 150) << "nothing new is shown";
    EXPECT_LE(shownAfter, 2000u) << "the icon came " << shownAfter << " ms after the file";
    int seen = 0;
    const DWORD start = GetTickCount();
    do {
        ASSERT_TRUE(frameOf(*program, frame));
        seen = colourPixels(frame.picture, lateItem.colour);
    } while (seen < 30 && GetTickCount() - start < 30000);
    EXPECT_GE(seen, 30) << "the new file's thumbnail is not shown";
    if (::testing::Test::HasFailure()) {
        keep(before.picture, "step4-before");
        keep(frame.picture, "step4-frame");
    }
}

TEST_F(ScenarioEndToEnd, Step5_AThemeMadeInTheSettingsDialogIsSavedToItsFile)
{
    ASSERT_TRUE(program->running());
    const DWORD pid = program->id();
    PostMessageW(program->window(), WM_COMMAND, settingsCommand, 0);
    const HWND dialog = waitForDialogOf(pid, tabControl, 60000);
    ASSERT_NE(nullptr, dialog);

    // Atmosphere "Far ocean", and a light colour picked in the colour dialog.
    const HWND atmosphere = pageWith(dialog, atmosphereFloor);
    ASSERT_NE(nullptr, atmosphere);
    chooseRadio(atmosphere, farOcean);
    const HWND lighting = pageWith(dialog, lightingCorners);
    ASSERT_NE(nullptr, lighting);
    PostMessageW(GetDlgItem(lighting, lightColourButton), BM_CLICK, 0, 0);
    const HWND colours = waitForOtherDialog(pid, dialog, colourRed, 30000);
    ASSERT_NE(nullptr, colours) << "no colour dialog";
    const int channels[3][2] = {{colourRed, lightRed}, {colourGreen, lightGreen}, {colourBlue, lightBlue}};
    for (const auto& channel : channels) {
        ASSERT_TRUE(setControlText(colours, channel[0], std::to_wstring(channel[1])));
        SendMessageW(colours, WM_COMMAND, MAKEWPARAM(channel[0], EN_UPDATE),
                     reinterpret_cast<LPARAM>(GetDlgItem(colours, channel[0])));
    }
    ASSERT_TRUE(pressDialogButton(colours, IDOK));
    ASSERT_TRUE(gone(colours, 30000));

    // Design page: New "E2E", then Save (asked, then confirmed).
    const HWND themes = pageWith(dialog, themeList);
    ASSERT_NE(nullptr, themes);
    ASSERT_TRUE(setControlText(themes, themeName, L"E2E"));
    ASSERT_TRUE(pressDialogButton(themes, themeNew));
    const std::wstring themeFile = dataFolder() + L"Themes\\E2E.tme";
    const DWORD start = GetTickCount();
    while (GetFileAttributesW(themeFile.c_str()) == INVALID_FILE_ATTRIBUTES && GetTickCount() - start < 30000)
        Sleep(100);
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(themeFile.c_str())) << "New wrote no E2E.tme";
    ASSERT_TRUE(pressDialogButton(themes, themeSave));
    const HWND question = waitForOtherDialog(pid, dialog, IDYES, 30000);
    ASSERT_NE(nullptr, question) << "Save asked nothing";
    ASSERT_TRUE(pressDialogButton(question, IDYES));
    ASSERT_TRUE(gone(question, 30000));
    const HWND done = waitForOtherDialog(pid, dialog, IDOK, 30000);
    ASSERT_NE(nullptr, done) << "Save confirmed nothing";
    ASSERT_TRUE(pressDialogButton(done, IDOK));
    ASSERT_TRUE(gone(done, 30000));

    // The file read by the tag table's own reader: Far ocean and the light colour.
    const std::vector<std::string> lines = readerLines("settings/theme_tags.py", "read '" + nativeCopy(themeFile, L"quorvel-e2e.tme") + "'");
    ASSERT_FALSE(lines.empty()) << "theme_tags.py could not read E2E.tme";
    std::map<int, std::string> tags;
    for (const std::string& line : lines) {
        const size_t space = line.find(' ');
        if (space != std::string::npos && line[0] >= '0' && line[0] <= '9')
            tags[atoi(line.c_str())] = line.substr(space + 1);
    }
    EXPECT_EQ("header 1", lines.front());
    EXPECT_EQ("end 1", lines.back());
    EXPECT_EQ(std::to_string(farOceanNumber), tags[10]) << "ambient";
    const uint32_t argb = 0xFF000000u | uint32_t(lightRed) << 16 | uint32_t(lightGreen) << 8 | uint32_t(lightBlue);
    EXPECT_EQ(std::to_string(argb), tags[16]) << "lighting colour";

    // Back to Blue silence, OK; Exit from the tray menu.
    chooseRadio(atmosphere, blueSilence);
    ASSERT_TRUE(pressDialogButton(dialog, IDOK));
    ASSERT_TRUE(gone(dialog, 60000));
    EXPECT_EQ(0, storedInt(L"Ambient")) << "Blue silence stored";
    exitProgram();
    exitRecords = storedRecords();
}

TEST_F(ScenarioEndToEnd, Step6_ARestartKeepsRoomAndPlacesAndTheNamedThemeIsShownNotStored)
{
    ASSERT_FALSE(exitRecords.empty());
    startProgram();
    Frame blueFrame;
    ASSERT_TRUE(restingFrame(*program, blueFrame));
    Picture blueScreen;
    std::string why;
    ASSERT_TRUE(screenPicture(program->window(), blueScreen, why)) << why;
    // Every icon where the last run left it, the late file's among them.
    std::vector<std::pair<int, Record>> records;
    ASSERT_TRUE(restingRecords(records, 120000));
    EXPECT_TRUE(recordOf(exitRecords, lateItem.name)) << "the late file's icon was saved";
    for (const std::pair<int, Record>& saved : exitRecords) {
        const Record* now = nullptr;
        for (const std::pair<int, Record>& r : records)
            if (r.second.name == saved.second.name)
                now = &r.second;
        ASSERT_TRUE(now) << narrow(saved.second.name) << " lost its icon";
        EXPECT_GT(0.05f, placeDistance(saved.second, *now))
            << narrow(saved.second.name) << " was at " << where(saved.second) << ", now " << where(*now);
    }
    exitProgram();
    // The late file's thumbnail is cached; the file goes before the last run.
    ThumbsFile cache;
    ASSERT_TRUE(cache.read()) << "thumbs_dat.py could not read Thumbs.dat";
    EXPECT_EQ(1, cache.keysWith("E2E Late"));
    removeItem(lateItem);

    // The theme named on the command line is shown; the stored atmosphere stays Blue silence.
    startProgram(L"E2E.tme");
    Frame oceanFrame;
    ASSERT_TRUE(restingFrame(*program, oceanFrame));
    Picture oceanScreen;
    ASSERT_TRUE(screenPicture(program->window(), oceanScreen, why)) << why;
    EXPECT_EQ(0, storedInt(L"Ambient")) << "the named theme is not stored";
    exitProgram();
    EXPECT_EQ(0, storedInt(L"Ambient"));

    // The walls: the restart's as the first start's (the light colour aside), the named theme's
    // far from both.
    const RECT area = wallArea(blueFrame);
    const double same = meanDifference(firstScreen, blueScreen, area);
    const double other = meanDifference(blueScreen, oceanScreen, area);
    EXPECT_LT(same * 3.0, other) << "Blue silence again differs by " << same << ", Far ocean by " << other;
    EXPECT_GT(other, 10.0) << "Far ocean is not shown";
    if (::testing::Test::HasFailure()) {
        keep(blueScreen, "step6-restart-screen");
        keep(oceanScreen, "step6-e2e-screen");
    }
}

TEST_F(ScenarioEndToEnd, Step7_AfterTheLastExitTheDesktopIsBackAndTheCacheHoldsUsedRecordsOnly)
{
    ASSERT_FALSE(program->running());
    EXPECT_TRUE(IsWindowVisible(standIn->shellListView())) << "the list view shows again";
    EXPECT_EQ(0, countWindowsOf(program->id(), standIn->shellView())) << "a program window remains";
    EXPECT_EQ(nullptr, FindWindowExW(standIn->shellView(), nullptr, quorvelClass, nullptr));
    EXPECT_EQ(wallpaper, currentWallpaper());

    // The cache after shut-down: the count is its records, each one in use; the late file,
    // deleted before the last run, has none left.
    ThumbsFile cache;
    ASSERT_TRUE(cache.read()) << "thumbs_dat.py could not read Thumbs.dat";
    EXPECT_EQ(cache.count, cache.whole) << "the stored count";
    EXPECT_EQ(int(cache.records.size()), cache.whole);
    for (const std::pair<int, std::string>& record : cache.records)
        EXPECT_EQ(1, record.first) << "a record not in use was kept";
    EXPECT_EQ(0, cache.keysWith("E2E Late")) << "the deleted file's thumbnail was kept";
    EXPECT_EQ(1, cache.keysWith("E2E Red")) << "the shown picture's thumbnail";
}
