// The scenario's fixture: a desktop folder of about twenty items, the desktop stand-in and the
// program started on them once per suite. A suite of steps derives from Scenario and so gets a
// program run of its own. Pictures of a failed check are kept in "test-artefacts/scenario".
#pragma once

#include "ScenarioPictures.h"
#include "ScenarioSession.h"
#include "SyntheticInput.h"
#include "StandInProcess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace scenario {

const wchar_t hideIconsKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\HideDesktopIcons\\";
const wchar_t computerValue[] = L"{20D04FE0-3AEA-1069-A2D8-08002B30309D}";
const wchar_t recycleBinValue[] = L"{645FF040-5081-101B-9F08-00AA002F954E}";
const wchar_t desktopKey[] = L"Control Panel\\Desktop";
const float floorZ = 8.1f;
// How far above the floor the centre of a body lying on it may be.
const float floorBand = 1.0f;

enum Kind { text, picture, folder, folderLink, programLink, hidden };

struct DesktopItem
{
    const wchar_t* name;
    Kind kind;
    // Pictures: their colour, 0xRRGGBB, made by ImageMagick.
    uint32_t colour;
};

const DesktopItem desktopItems[] = {
    {L"Notes.txt", text, 0},           {L"Todo list.txt", text, 0},      {L"Readme.txt", text, 0},
    {L"Shopping.txt", text, 0},        {L"Letter.txt", text, 0},         {L"Report.txt", text, 0},
    {L"Config.ini", text, 0},          {L"Table.csv", text, 0},          {L"Page.html", text, 0},
    {L"Red square.bmp", picture, 0xFF0000},  {L"Green square.png", picture, 0x00C800},
    {L"Yellow square.jpg", picture, 0xFFDC00}, {L"Purple square.png", picture, 0xB400C8},
    {L"Projects", folder, 0},          {L"Archive", folder, 0},
    {L"Projects shortcut.lnk", folderLink, 0}, {L"Notepad.lnk", programLink, 0},
    {L"Secret.txt", hidden, 0},
};

std::wstring readText(const wchar_t* key, const wchar_t* name);

void writeText(const wchar_t* key, const wchar_t* name, const wchar_t* value);

struct WallpaperSettings
{
    std::wstring wallpaper, tile, style, shown;

    static WallpaperSettings read();
    bool operator==(const WallpaperSettings& o) const
    {
        return wallpaper == o.wallpaper && tile == o.tile && style == o.style && shown == o.shown;
    }
};

float distance(const EntityRecord& a, const EntityRecord& b);

bool onFloor(const EntityRecord& body, const RoomBox& box);

// Whether a parsing name holds the class identifier (the shell may write it in either case).
bool namesClass(const std::wstring& parsingName, const wchar_t* clsid);

// A control's text, asked by message (Wine's text calls do not reach another process's windows).
std::wstring controlText(HWND dialog, int id);
// The child window at any depth under frame (a dialog's page) that holds the control; null
// when none does.
HWND pageWith(HWND frame, int controlId);
// True once the window is gone or hidden, within the milliseconds.
bool awaitGone(HWND window, DWORD milliseconds);

// A placed decoration's room-file record as a test writes it before the start: the package,
// its category and matrix, and the stored fields the kinds use (texts 8-10, values 13-15,
// options 16 and 17); the rest as a new placement has it.
struct PlacedRecord
{
    std::string package;
    std::string category = "Lamp";
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::string text8, text9, text10;
    int32_t value13 = 0, value14 = 0, value15 = 0;
    uint8_t option16 = 0, option17 = 0;

    PlacedRecord(const std::string& name, float x, float y, float z) : package(name)
    {
        matrix[12] = x;
        matrix[13] = y;
        matrix[14] = z;
    }
    std::vector<uint8_t> bytes() const;
};

// The shown items the room must hold: the shell's enumeration, less the system items that
// Explorer's values hide (Computer and the Recycle Bin are shown).
std::vector<ShellItem> shownItems();

const ShellItem* findClass(const std::vector<ShellItem>& items, const wchar_t* clsid);

const ShellItem* findShown(const std::vector<ShellItem>& items, const std::wstring& fileName);

// A label pixel of the menu bar: near white on the frame where the picture behind it differs
// (the bar's labels are white, grey when inactive, green when lit).
bool whiteLabelPixel(const Picture& frame, const Picture& behind, int x, int y);

// The box of the white label pixels within the area; false when there are fewer than a few.
// firstRun keeps only the first run of columns (gaps of up to gap columns inside a label).
bool whiteLabel(const Picture& frame, const Picture& behind, RECT area, bool firstRun, RECT& found, int gap = 6);

// Pixels within the square of half size radius around the point that a decoration's glow
// brightened over the reference frame: the halo adds (63, 127, 255), blue far more than red, and
// takes nothing away (an icon whose picture changed meanwhile does not count).
int glowPixels(const Picture& glowing, const Picture& reference, float cx, float cy, int radius);

class Scenario : public ::testing::Test
{
protected:
    static void SetUpTestSuite();

    static void TearDownTestSuite();

    void SetUp() override;

    static std::wstring capturePath() { return buildPath(L"scenario-frame.bmp"); }

    // Frames (each saving the room) until the bodies' places stay put for two requests.
    static bool restingRoom(Frame& frame, RoomFile& room, std::string& why, DWORD milliseconds = 60000);

    static void keep(const std::string& step, const Picture& picture, const char* what);

    // Whether every picture item's body shows its picture.
    static bool picturesShown(const Frame& frame, const Picture& seen, const RoomFile& room,
                              std::vector<std::string>* missing);

    // The walls, the floor and every item's body with its picture, on the frame and on the
    // screenshot; then the captions. Pictures are made on a worker thread, so frames are taken
    // until every picture shows or 30 s have passed.
    static void checkPictures(const std::string& step, Frame& frame, const RoomFile& room);

    // Captions fade in near the cursor (a radius of 250 pixels by default, whole within a third
    // of it): with the cursor on a body, that body and those near it show their captions against
    // a picture taken with the cursor far from all, and bodies far from the cursor show none.
    static void checkCaptions(const std::string& step, const Frame& camera, const RoomFile& room);

    // The room file and its registry copy: the same valid bytes.
    static bool checkRoomFile(RoomFile& room, std::wstring& fileName);

    // Where the body of the desktop file lies on the screen; false when it has none or it is
    // off the picture.
    static bool iconOnScreen(const wchar_t* fileName, const Frame& frame, const RoomFile& room, POINT& at);

    // A resting room that holds a body for each of the files.
    static bool roomWith(const std::vector<const wchar_t*>& fileNames, Frame& frame, RoomFile& room, std::string& why);

    // Another window of the session has the keyboard, as after the user worked elsewhere;
    // destroyed by the caller.
    static HWND keyboardElsewhere();

    static void leftClickAt(POINT at);

    // Writes the desktop file (extension ".qvscenario") and opens it as a user does once its
    // body rests in the room: a click on the body then Enter, or a double-click, while another
    // window had the keyboard before. The file's class, registered for the call, has an open
    // verb that copies the file into a mark; true when the file's text reached the mark.
    static bool openedAsUser(const wchar_t* fileName, bool doubleClick, std::string& why);

    // Waits until the program's window has the keyboard (the desktop hands it on after a click
    // into the room, later on a busy machine); false after the time.
    static bool awaitProgramKeyboard(DWORD milliseconds = 10000);

    // Polls for a window; null after the time.
    static HWND waitForWindowOf(DWORD process, const wchar_t* className, DWORD milliseconds);

    // Keeps a screenshot of the menu window in the artefacts; true when it shows the menu's
    // colour and something darker on it (its texts).
    static bool keepMenuShot(const std::string& step, HWND menu, const char* what);

    // The columns the menu bar covers on the program's frame once the cursor at the top of the
    // window slid it in, found against a frame with the cursor in the middle of the room; false
    // when no bar showed. The frames with the bar in and with the cursor in the room are given
    // back when asked for.
    static bool menuBarColumns(const std::string& step, int& left, int& right, std::string& why,
                               Frame* shown = nullptr, Frame* room = nullptr);

    // Quits the program, adds a second room "Second" of the window on the desktop's "Projects"
    // (its file "Second.room", written by Python) and starts the program again up to a frame; the
    // shown room's record and both rooms' paths are given back.
    static bool restartWithSecondRoom(const std::string& step, RoomFile& first, std::wstring& firstPath,
                                      std::wstring& secondPath, std::string& why);

    // The menu bar's first label ("Room") opened by the cursor, the right-click menu of the room
    // entry that is not the shown room (the window has two rooms), and the entry that ups presses
    // of the up key from the end of that menu reach (1 "Edit", 3 "Rename") chosen; false with the
    // reason when a part of that did not come.
    static bool pickRoomEntryCommand(const std::string& step, int ups, std::string& why);

    // The list of the menu bar's label of the index (0 "Room"; -3 "Decoration", the third from
    // the last), opened by the cursor on the label: rows gets the number of its entries before
    // the first separator (at their 30-pixel pitch). With pick >= 0 that row is then clicked with the left button
    // (ups < 0), or right-clicked and the entry of its menu that ups presses of the up key from
    // the end reach chosen. False with the reason when a part of that did not come.
    static bool barListRows(const std::string& step, int labelIndex, int& rows, int pick, int ups, std::string& why);
    // Right-clicks where the cursor is (an entry of an open list, whose frame is list) and
    // chooses the menu's command ups entries up from its last one by keys.
    static bool chooseFromEntryMenu(const std::string& step, const Frame& list, const char* shot, int ups,
                                    std::string& why);

    // The labels of the menu bar (runs of white columns, left to right) on a frame with the bar
    // in; false with the reason when it has none. A lit label may show as two runs.
    static bool barLabels(const std::string& step, std::vector<RECT>& labels, std::string& why);
    // As barListRows, for the label (as barLabels finds it); blocks gets the number of entries of
    // each part of the list between its separators, the first part's count being rows.
    static bool barListAt(const std::string& step, RECT label, int& rows, int pick, int ups, std::string& why,
                          std::vector<int>* blocks = nullptr);

    // Set by a suite before the fixture's set-up: the port of the suite's own HTTP server
    // ("HttpPort" of the program's service settings; 0 none) and what it adds to the empty
    // data folder before the program starts (packages; none when null).
    static uint16_t httpPort;
    static void (*prepareData)();

    static StandInProcess* standIn;
    static std::unique_ptr<ProgramProcess> program;
    static HWND view, listView;
    static WallpaperSettings before;
    static std::string unmade;
    // The places saved at the first quit (step 4).
    static std::map<std::string, EntityRecord> savedPlaces;

public:
    // The browser stand-in (urlrecorder.exe), registered by the set-up as the open command of
    // http and https: the file where the addresses the program opens land, emptied by the
    // set-up, and its lines so far.
    static std::wstring openedAddressesPath() { return buildPath(L"scenario-opened-addresses.txt"); }
    static std::vector<std::string> openedAddresses();
    static void registerAddressRecorder();
};

} // namespace scenario
