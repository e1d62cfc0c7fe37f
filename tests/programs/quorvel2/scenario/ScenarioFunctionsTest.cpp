// The scenario's function steps, on a program run of their own: the test packages in the data
// folder and two rooms written by MakeFunctionRooms.py before the start; a sticky note that
// shows its colour and keeps its texts across a restart, a portal that switches to the room
// assigned to it in its chooser, and camera focus that zooms onto a block and back.
#include "ScenarioFixture.h"

#include "FunctionPackages.h"

#include <math.h>

#include <fstream>

namespace scenario {

namespace {

const wchar_t homeFile[] = L"Home.room";
const wchar_t gardenFile[] = L"Garden.room";
// The portal's chooser: its list of rooms.
const int portalRoomsId = 1280;

std::wstring roomPath(const wchar_t* file)
{
    return dataFolder() + L"Rooms\\" + file;
}

// The folder as the native side sees it.
std::string unixPath(const std::wstring& windows)
{
    typedef char*(CDECL * Convert)(LPCWSTR);
    Convert convert = reinterpret_cast<Convert>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* path = convert ? convert(windows.c_str()) : nullptr;
    if (!path)
        return std::string();
    std::string out = path;
    HeapFree(GetProcessHeap(), 0, path);
    return out;
}

bool readRoom(const wchar_t* file, RoomFile& room, std::string& why)
{
    room = RoomFile();
    return room.parse(readBytes(roomPath(file)), why);
}

const EntityRecord* findRecord(const RoomFile& room, const std::string& name)
{
    for (const EntityRecord& record : room.records)
        if (record.name == name)
            return &record;
    return nullptr;
}

bool onScreen(const Frame& frame, const EntityRecord& record, POINT& at)
{
    float px = 0.0f, py = 0.0f;
    if (!frame.project(record.x(), record.y(), record.z(), px, py) || px < 0 || py < 0 ||
        px >= float(frame.picture.width) || py >= float(frame.picture.height))
        return false;
    at.x = LONG(px);
    at.y = LONG(py);
    return true;
}

} // namespace

class ScenarioFunctions : public Scenario
{
protected:
    // The program's own first start makes its room; after a quit the test rooms and packages
    // take its place and the program starts again on them.
    static void SetUpTestSuite()
    {
        Scenario::SetUpTestSuite();
        if (!program || !program->running() || !program->window())
            return;
        Frame frame;
        std::string why;
        program->requestFrame(frame, 90000, why);
        if (!program->quit(120000))
            return;
        const std::vector<std::wstring> files = roomFiles();
        RoomFile first;
        if (files.size() != 1 || !first.parse(readBytes(dataFolder() + L"Rooms\\" + files[0]), why)) {
            setupProblem = "the first room: " + why;
            return;
        }
        // The backup goes as well: a room file missing beside its backup is restored from it at
        // the next start, and the first room, restored active on the same window, would take
        // the window from the test rooms whenever it had been saved at rest.
        DeleteFileW((dataFolder() + L"Rooms\\" + files[0]).c_str());
        DeleteFileW((dataFolder() + L"Room Backup\\" + files[0]).c_str());
        RegDeleteKeyValueW(HKEY_CURRENT_USER, programKey, files[0].c_str());
        for (const wchar_t* name : FunctionPackages::names) {
            const std::wstring path = buildPath(std::wstring(L"scenario-") + name + L".dec");
            if (!FunctionPackages::writeFile(String(name), String(path.c_str())) ||
                !placePackage(std::wstring(name) + L".dec", readBytes(path)))
                setupProblem += "package " + narrow(name) + " not placed; ";
        }
        const std::wstring garden = buildPath(L"scenario-garden");
        CreateDirectoryW(garden.c_str(), nullptr);
        const std::string rooms = unixPath(dataFolder() + L"Rooms");
        std::ofstream arguments(rooms + "/function-rooms.txt", std::ios::binary);
        arguments << first.windowName << "\n" << first.folder << "\n" << narrow(garden) << "\n";
        arguments.close();
        std::string source = QUORVEL_TEST_SOURCE_DIR;
        if (source.size() > 2 && source[1] == ':')
            source = source.substr(2);
        if (!runNative("python3 '" + source + "/MakeFunctionRooms.py' '" + rooms + "'", 60000))
            setupProblem += "MakeFunctionRooms.py failed; ";
        DeleteFileW((dataFolder() + L"Rooms\\function-rooms.txt").c_str());
        if (program->start(capturePath()))
            program->waitForWindow(view, 90000);
    }

    void SetUp() override
    {
        ASSERT_TRUE(setupProblem.empty()) << setupProblem;
        Scenario::SetUp();
    }

    static std::string setupProblem;

    static bool sameView(const Frame& a, const Frame& b)
    {
        for (int k = 0; k < 16; ++k)
            if (fabsf(a.viewProjection[k] - b.viewProjection[k]) >= 1e-3f)
                return false;
        return true;
    }

    // A frame (the rooms saved with it) in which the named objects have rested at their places
    // and the camera has ended its flight (a start's or a restart's).
    static bool restingWith(const std::vector<std::string>& names, Frame& frame, RoomFile& room, std::string& why)
    {
        std::vector<EntityRecord> last;
        // Its view, all zeros before the first frame, matches no real one.
        Frame previous;
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < 90000) {
            if (!program->requestFrame(frame, 30000, why) || !readRoom(homeFile, room, why))
                return false;
            std::vector<EntityRecord> now;
            for (const std::string& name : names)
                if (const EntityRecord* record = findRecord(room, name))
                    now.push_back(*record);
            bool still = sameView(frame, previous) && now.size() == names.size() && last.size() == now.size();
            for (size_t i = 0; still && i < now.size(); ++i)
                still = distance(now[i], last[i]) < 0.01f;
            if (still)
                return true;
            last = now;
            previous = frame;
            Sleep(500);
        }
        why = "the objects or the camera did not come to rest";
        return false;
    }

    static void doubleClickAt(POINT client)
    {
        POINT screen = client;
        ClientToScreen(program->window(), &screen);
        // As in the opening step: the keyboard elsewhere until the pointer is there.
        const HWND other = keyboardElsewhere();
        mouseTo(screen.x, screen.y);
        Sleep(300);
        DestroyWindow(other);
        for (int i = 0; i < 2; ++i) {
            mouseButton(true);
            Sleep(30);
            mouseButton(false);
            Sleep(60);
        }
    }
};

std::string ScenarioFunctions::setupProblem;

TEST_F(ScenarioFunctions, Step7_ANoteShowsItsColourAndKeepsItsTextsAcrossARestart)
{
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    RoomFile room;
    std::string why;
    ASSERT_TRUE(restingWith({"TestNote"}, frame, room, why)) << why;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run ? "after the restart" : "first start");
        const EntityRecord* note = findRecord(room, "TestNote");
        ASSERT_TRUE(note);
        EXPECT_EQ("Shopping", note->text);
        EXPECT_EQ("Milk and bread", note->text2);
        EXPECT_EQ(40, note->colour[0]) << "blue";
        EXPECT_EQ(200, note->colour[1]) << "green";
        EXPECT_EQ(250, note->colour[2]) << "red";
        // The note lies face up: its paper shows the colour (orange-yellow: red over green
        // over blue) around the board's centre.
        POINT at;
        ASSERT_TRUE(onScreen(frame, *note, at)) << "the note is off the picture";
        int coloured = 0;
        for (int dy = -4; dy <= 4; dy += 2)
            for (int dx = -4; dx <= 4; dx += 2) {
                const uint32_t c = frame.picture.at(at.x + dx, at.y + dy);
                const int r = int(c >> 16 & 255), g = int(c >> 8 & 255), b = int(c & 255);
                coloured += (r > b + 60 && g > b + 30 && r >= g) ? 1 : 0;
            }
        if (coloured < 13)
            keep("step7", frame.picture, "note");
        EXPECT_LE(13, coloured) << "of 25 pixels around the note's centre show its colour";
        if (run == 0) {
            ASSERT_TRUE(program->quit(120000));
            ASSERT_TRUE(program->start(capturePath()));
            ASSERT_TRUE(program->waitForWindow(view, 90000)) << "no program window after the restart";
            ASSERT_TRUE(restingWith({"TestNote"}, frame, room, why)) << why;
        }
    }
}

TEST_F(ScenarioFunctions, Step7a_TheNotesDialogSetsItsTitleAndSaveAsWritesItsBody)
{
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    RoomFile room;
    std::string why;
    ASSERT_TRUE(restingWith({"TestNote"}, frame, room, why)) << why;
    const EntityRecord* note = findRecord(room, "TestNote");
    ASSERT_TRUE(note);
    POINT at;
    ASSERT_TRUE(onScreen(frame, *note, at)) << "the note is off the picture";
    POINT origin = {0, 0};
    ClientToScreen(program->window(), &origin);
    const POINT screen = {origin.x + at.x, origin.y + at.y};

    // The note's menu: "Edit note..." first, "Save as..." second.
    for (int entry = 1; entry <= 2; ++entry) {
        SCOPED_TRACE(entry == 1 ? "Edit note" : "Save as");
        mouseTo(screen.x, screen.y);
        Sleep(400);
        rightClick(60);
        const HWND menu = waitForWindowOf(program->id(), L"#32768", 5000);
        ASSERT_TRUE(menu) << "no menu on the note";
        // A click on the entry: the menu's items are a menu line high each.
        RECT shown;
        GetWindowRect(menu, &shown);
        const int line = GetSystemMetrics(SM_CYMENU);
        leftClickAt(POINT{shown.left + 30, shown.top + 3 + (entry - 1) * line + line / 2});
        if (visibleWindowOf(program->id(), L"#32768")) {
            PostMessageW(program->window(), WM_CANCELMODE, 0, 0);
            FAIL() << "the menu stayed open";
        }
        if (entry == 1) {
            const HWND dialog = waitForDialogOf(program->id(), 1218, 10000);
            ASSERT_TRUE(dialog) << "no note dialog";
            // Typed at the end of the title the dialog shows: the characters go to the edit
            // itself (under Wine a click does not always give it the keyboard while the
            // desktop's full-screen window is in front).
            const HWND edit = GetDlgItem(dialog, 1218);
            ASSERT_TRUE(edit) << "no title edit";
            // Asked by message: under Wine the text calls do not ask another process's window.
            const LRESULT length = SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0);
            SendMessageW(edit, EM_SETSEL, WPARAM(length), LPARAM(length));
            for (const wchar_t* c = L" plan"; *c; ++c)
                SendMessageW(edit, WM_CHAR, WPARAM(*c), 1);
            Sleep(300);
            wchar_t typed[64] = {};
            SendMessageW(edit, WM_GETTEXT, 64, LPARAM(typed));
            EXPECT_EQ(L"Shopping plan", std::wstring(typed)) << "the title edit";
            ASSERT_TRUE(pressDialogButton(dialog, IDOK));
            bool stored = false;
            std::string kept = "no note";
            for (int i = 0; i < 20 && !stored; ++i) {
                ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
                if (readRoom(homeFile, room, why) && findRecord(room, "TestNote"))
                    kept = findRecord(room, "TestNote")->text;
                stored = kept == "Shopping plan";
            }
            EXPECT_TRUE(stored) << "the room file keeps the title \"" << kept << "\", not the typed one";
        } else {
            // The save dialog of the common dialogs: its file name box, then Save.
            const std::wstring saved = buildPath(L"scenario-note.txt");
            DeleteFileW(saved.c_str());
            const HWND dialog = waitForDialogOf(program->id(), 1148, 10000);
            ASSERT_TRUE(dialog) << "no save dialog";
            ASSERT_TRUE(setControlText(dialog, 1148, saved));
            ASSERT_TRUE(pressDialogButton(dialog, IDOK));
            std::vector<uint8_t> bytes;
            const DWORD start = GetTickCount();
            while (bytes.empty() && GetTickCount() - start < 10000) {
                Sleep(200);
                bytes = readBytes(saved);
            }
            EXPECT_EQ(bytesOf("\xEF\xBB\xBFMilk and bread"), bytes);
            DeleteFileW(saved.c_str());
        }
    }
}

TEST_F(ScenarioFunctions, Step8_ADoubleClickOnAFocusBlockTurnsTheCameraOntoItAndASecondGivesItBack)
{
    ASSERT_TRUE(program && program->running() && program->window());
    Frame before;
    RoomFile room;
    std::string why;
    ASSERT_TRUE(restingWith({"TestFocus"}, before, room, why)) << why;
    const EntityRecord* block = findRecord(room, "TestFocus");
    ASSERT_TRUE(block);
    POINT at;
    ASSERT_TRUE(onScreen(before, *block, at)) << "the block is off the picture";
    doubleClickAt(at);
    // The camera moves over some frames: the block ends up in the middle of the picture, where
    // the camera stops.
    Frame focused, previous;
    float px = 0.0f, py = 0.0f;
    bool centred = false;
    for (int i = 0; i < 40 && !centred; ++i) {
        previous = focused;
        ASSERT_TRUE(program->requestFrame(focused, 30000, why)) << why;
        centred = sameView(focused, previous) && focused.project(block->x(), block->y(), block->z(), px, py) &&
                  fabsf(px - focused.picture.width * 0.5f) < focused.picture.width * 0.1f &&
                  fabsf(py - focused.picture.height * 0.5f) < focused.picture.height * 0.1f;
        Sleep(250);
    }
    if (!centred)
        keep("step8", focused.picture, "focused");
    EXPECT_TRUE(centred) << "the block is at " << px << ", " << py;
    // The second double-click on the block (now in the middle) gives the camera back. A loaded
    // Wine now and then loses a double click: while the camera still rests on the block, it is
    // given again.
    Frame after = focused;
    bool back = false;
    for (int attempt = 0; attempt < 3 && !back && sameView(after, focused); ++attempt) {
        doubleClickAt(POINT{LONG(px), LONG(py)});
        for (int i = 0; i < 40 && !back; ++i) {
            ASSERT_TRUE(program->requestFrame(after, 30000, why)) << why;
            back = sameView(after, before);
            // Not moved after a few frames: the double click was lost.
            if (i >= 8 && sameView(after, focused))
                break;
            Sleep(250);
        }
    }
    if (!back)
        keep("step8", after.picture, "after");
    EXPECT_TRUE(back) << "the camera is not back where it was; it "
                      << (sameView(after, focused) ? "still rests on the block" : "is elsewhere");
}

TEST_F(ScenarioFunctions, Step9_ADoubleClickOnThePortalShowsTheRoomAssignedToIt)
{
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    RoomFile home;
    std::string why;
    ASSERT_TRUE(restingWith({"TestPortal"}, frame, home, why)) << why;
    EXPECT_EQ(1, home.active);
    const EntityRecord* portal = findRecord(home, "TestPortal");
    ASSERT_TRUE(portal);
    EXPECT_EQ("", portal->itemName) << "the portal starts without a target";
    POINT at;
    ASSERT_TRUE(onScreen(frame, *portal, at)) << "the portal is off the picture";
    const Frame before = frame;

    // The target assigned through the portal's menu ("Assign room", its only entry) and chooser,
    // which lists the garden alone.
    {
        POINT screen = at;
        ClientToScreen(program->window(), &screen);
        CursorFront front;
        mouseTo(screen.x, screen.y);
        Sleep(400);
        rightClick(60);
    }
    ASSERT_TRUE(waitForWindowOf(program->id(), L"#32768", 10000)) << "no menu on the portal";
    pressKey(VK_DOWN);
    pressKey(VK_RETURN);
    const HWND chooser = waitForDialogOf(program->id(), portalRoomsId, 10000);
    ASSERT_TRUE(chooser) << "no room chooser";
    const HWND list = GetDlgItem(chooser, portalRoomsId);
    // The other rooms of the data folder (suites before this one may have left some), never the
    // portal's own.
    int gardenRow = -1;
    const int count = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t listed[64] = {};
        if (SendMessageW(list, LB_GETTEXTLEN, i, 0) < 64)
            SendMessageW(list, LB_GETTEXT, i, LPARAM(listed));
        EXPECT_STRNE(L"Home", listed) << "the portal's own room is listed";
        if (wcscmp(listed, L"Garden") == 0)
            gardenRow = i;
    }
    ASSERT_GE(gardenRow, 0) << "the chooser does not list the garden";
    // A pick as the list reports it to its dialog.
    SendMessageW(list, LB_SETCURSEL, gardenRow, 0);
    SendMessageW(chooser, WM_COMMAND, MAKEWPARAM(portalRoomsId, LBN_SELCHANGE), LPARAM(list));
    ASSERT_TRUE(pressDialogButton(chooser, IDOK));
    EXPECT_TRUE(awaitGone(chooser, 5000));
    std::string target = "no portal";
    for (int i = 0; i < 20 && target != "Garden.room"; ++i) {
        ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
        if (readRoom(homeFile, home, why) && findRecord(home, "TestPortal"))
            target = findRecord(home, "TestPortal")->itemName;
    }
    ASSERT_EQ("Garden.room", target) << "the chosen target in the room file";
    // After the cross-fade the garden is shown: its file keeps it as the window's active room.
    // On a loaded machine Wine can stamp the two clicks too far apart for a double click: the
    // user would click again, so does the test, once.
    RoomFile garden;
    bool switched = false;
    for (int attempt = 0; attempt < 2 && !switched; ++attempt) {
        doubleClickAt(at);
        for (int i = 0; i < 40 && !switched; ++i) {
            ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
            switched = readRoom(gardenFile, garden, why) && garden.active == 1;
            Sleep(250);
        }
    }
    ASSERT_TRUE(switched) << "the garden is not the window's room";
    ASSERT_TRUE(readRoom(homeFile, home, why)) << why;
    EXPECT_EQ(0, home.active);
    EXPECT_TRUE(findRecord(garden, "ModernLamp")) << "the garden's lamps";
    EXPECT_FALSE(findRecord(garden, "TestPortal"));
    // The captured frame shows the garden: where the portal stood, the picture changed.
    ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
    int changed = 0;
    for (int dy = -4; dy <= 4; dy += 2)
        for (int dx = -4; dx <= 4; dx += 2)
            changed += frame.picture.at(at.x + dx, at.y + dy) != before.picture.at(at.x + dx, at.y + dy) ? 1 : 0;
    if (changed < 13)
        keep("step9", frame.picture, "garden");
    EXPECT_LE(13, changed) << "of 25 pixels where the portal stood changed after the switch";
}

} // namespace scenario
