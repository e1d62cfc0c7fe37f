// Labels, web links and translate boxes in the running program: the three test packages are
// written into the data folder before the start and placed by the Decoration menu's command.
// A new label asks for its text at once and keeps it across a restart; a new link asks for
// its address (typed with the keyboard: the test scripts' HTTP server), shows "PictureWait"
// (Wine has no page picture to give) and keeps address and title across a restart; a drag
// inside a translate box moves the block without turning it.
#include "ScenarioFixture.h"

#include "FunctionPackages.h"
#include "HttpTestServer.h"

#include <algorithm>
#include <cmath>

namespace scenario {
namespace {

// The Decoration menu's command of the first package of the program's list (the folder's
// files in the order the folder lists them).
const int firstPackageCommand = 30450;
const char* const deskNames[3] = {"TestLabel", "TestLink", "TestTranslate"};
// The dialogs' edits: the label's text, the link's address and title.
const int labelEditId = 1114;
const int linkAddressId = 1129;
const int linkTitleId = 1018;

// Polls until the window is gone or hidden; false after the time.
// The program's top-level windows (class, caption, shown), for a failure's message.
std::string windowsOf(DWORD process)
{
    struct Seen
    {
        DWORD process;
        std::string text;
    } seen = {process, std::string()};
    EnumWindows(
        [](HWND window, LPARAM data) CALLBACK -> BOOL {
            Seen* s = reinterpret_cast<Seen*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != s->process)
                return TRUE;
            wchar_t name[64] = {}, caption[64] = {};
            GetClassNameW(window, name, 64);
            GetWindowTextW(window, caption, 64);
            s->text += narrow(name) + " \"" + narrow(caption) + "\"" + (IsWindowVisible(window) ? " shown; " : "; ");
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen));
    return seen.text;
}

const EntityRecord* findRecord(const RoomFile& room, const char* name)
{
    for (const EntityRecord& record : room.records)
        if (record.name == name)
            return &record;
    return nullptr;
}

// The largest change of the record's three axes between the two records.
float turnedBetween(const EntityRecord& a, const EntityRecord& b)
{
    float most = 0.0f;
    for (int row = 0; row < 3; ++row) {
        float la = 0.0f, lb = 0.0f;
        for (int i = 0; i < 3; ++i) {
            la += a.matrix[4 * row + i] * a.matrix[4 * row + i];
            lb += b.matrix[4 * row + i] * b.matrix[4 * row + i];
        }
        la = std::sqrt(la);
        lb = std::sqrt(lb);
        for (int i = 0; i < 3 && la > 0.0f && lb > 0.0f; ++i)
            most = std::max(most, std::fabs(a.matrix[4 * row + i] / la - b.matrix[4 * row + i] / lb));
    }
    return most;
}

} // namespace

class ScenarioDesk : public Scenario
{
protected:
    static void SetUpTestSuite()
    {
        // The page the link's address names.
        server = new HttpTestServer();
        server->reply("/page.html", "<html><head><title>Test page</title></head><body>Desk</body></html>");
        Scenario::SetUpTestSuite();
        startWithDeskPackages();
    }

    // The program started again with only the three packages in the decoration folder: they
    // lead its list (the default packages a run makes are listed in the folder's order at the
    // next start, so the commands are found anew for each start).
    static void startWithDeskPackages()
    {
        packagesWritten = false;
        if (!program || !program->running() || !program->quit(60000))
            return;
        const std::wstring decorations = dataFolder() + L"Decorations";
        CreateDirectoryW(decorations.c_str(), nullptr);
        emptyFolder(decorations);
        packagesWritten = true;
        for (const wchar_t* name : FunctionPackages::deskNames)
            packagesWritten = packagesWritten && FunctionPackages::writeFile(
                                                     String(name), String((decorations + L"\\" + name + L".dec").c_str()));
        packagesWritten = packagesWritten && findCommands();
        program.reset(new ProgramProcess);
        if (program->start(capturePath()))
            program->waitForWindow(view, 90000);
    }

    // The commands of the three packages in the list the program makes at its start: the
    // folder's files in the order the folder lists them (packages made while it runs are added
    // at the end, so a start finds them at other places); false when one is missing.
    static bool findCommands()
    {
        const std::wstring decorations = dataFolder() + L"Decorations";
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((decorations + L"\\*.dec").c_str(), &found);
        int index = 0;
        for (int& command : commands)
            command = 0;
        if (search != INVALID_HANDLE_VALUE) {
            do {
                for (int i = 0; i < 3; ++i)
                    if (narrow(found.cFileName) == std::string(deskNames[i]) + ".dec")
                        commands[i] = firstPackageCommand + index;
                ++index;
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        for (int command : commands)
            if (command == 0)
                return false;
        return true;
    }

    static void TearDownTestSuite()
    {
        Scenario::TearDownTestSuite();
        delete server;
        server = nullptr;
    }

    // The room file with the named decoration in it, after frames were drawn.
    static const EntityRecord* awaitRecord(const char* name, Frame& frame, RoomFile& room, std::string& why,
                                           DWORD milliseconds = 60000)
    {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < milliseconds) {
            if (!restingRoom(frame, room, why))
                return nullptr;
            if (const EntityRecord* record = findRecord(room, name))
                return record;
            Sleep(300);
        }
        why = std::string("no ") + name + " in the room file";
        return nullptr;
    }

    // The room file once the named record holds the wanted text.
    static const EntityRecord* awaitText(const char* name, const std::string& text, Frame& frame, RoomFile& room,
                                         std::string& why)
    {
        for (int i = 0; i < 30; ++i) {
            const EntityRecord* record = awaitRecord(name, frame, room, why);
            if (!record)
                return nullptr;
            if (record->text == text)
                return record;
            Sleep(300);
        }
        why = std::string("the room file keeps no text \"") + text + "\" for " + name;
        return nullptr;
    }

    static void restart()
    {
        ASSERT_TRUE(program->quit(120000));
        ASSERT_TRUE(findCommands()) << "the desk packages are gone from the folder";
        program.reset(new ProgramProcess);
        ASSERT_TRUE(program->start(capturePath()));
        ASSERT_TRUE(program->waitForWindow(view, 90000)) << "no program window after the restart";
    }

    static bool packagesWritten;
    static HttpTestServer* server;
    // The menu command that places each of deskNames.
    static int commands[3];
};

int ScenarioDesk::commands[3] = {0, 0, 0};

bool ScenarioDesk::packagesWritten = false;
HttpTestServer* ScenarioDesk::server = nullptr;

TEST_F(ScenarioDesk, Step1_ANewLabelAsksForItsTextAtOnceAndKeepsItAcrossARestart)
{
    ASSERT_TRUE(packagesWritten) << "the desk packages could not be written";
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    RoomFile room;
    std::string why;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    PostMessageW(program->window(), WM_COMMAND, commands[0], 0);
    const HWND dialog = waitForDialogOf(program->id(), labelEditId, 15000);
    ASSERT_TRUE(dialog) << "no text dialog for the new label";
    ASSERT_TRUE(setControlText(dialog, labelEditId, L"Desk 100% tidy"));
    ASSERT_TRUE(pressDialogButton(dialog, IDOK));
    EXPECT_TRUE(awaitGone(dialog, 5000)) << "OK leaves the dialog open";
    const EntityRecord* label = awaitText(deskNames[0], "Desk 100% tidy", frame, room, why);
    ASSERT_TRUE(label) << why;
    keep("label", frame.picture, "placed");

    restart();
    ASSERT_TRUE(label = awaitRecord(deskNames[0], frame, room, why)) << why;
    EXPECT_EQ("Desk 100% tidy", label->text) << "the text after the restart";
    EXPECT_FALSE(waitForDialogOf(program->id(), labelEditId, 1000)) << "a stored label asks for nothing";
}

TEST_F(ScenarioDesk, Step2_ANewLinkAsksForItsAddressShowsTheWaitPictureAndKeepsAddressAndTitle)
{
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    RoomFile room;
    std::string why;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    const std::string before = findRecord(room, deskNames[1]) ? "a link before the step" : "";
    ASSERT_TRUE(before.empty()) << before;
    PostMessageW(program->window(), WM_COMMAND, commands[1], 0);
    const HWND dialog = waitForDialogOf(program->id(), linkAddressId, 15000);
    if (!dialog) {
        std::string names;
        RoomFile now;
        std::string unread;
        if (now.parse(readBytes(dataFolder() + L"Rooms\\" + roomFiles().at(0)), unread))
            for (const EntityRecord& record : now.records)
                names += record.name + "; ";
        FAIL() << "no address dialog for the new link (command " << commands[1] << "); the program's windows: "
               << windowsOf(program->id()) << "; its window " << (IsWindow(program->window()) ? "exists" : "is gone")
               << "; running " << program->running() << "; the room: " << names;
    }
    wchar_t caption[64] = {};
    GetWindowTextW(dialog, caption, 64);
    EXPECT_STREQ(L"New web link", caption);
    // No decoration before OK.
    ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
    RoomFile waiting;
    ASSERT_TRUE(waiting.parse(readBytes(dataFolder() + L"Rooms\\" + roomFiles().at(0)), why)) << why;
    EXPECT_FALSE(findRecord(waiting, deskNames[1])) << "a link before its address was given";

    // The address typed into the field, replacing the prefill.
    ASSERT_TRUE(server && server->isRunning()) << "no HTTP test server";
    const std::wstring address = L"http://127.0.0.1:" + std::to_wstring(server->getPort()) + L"/page.html";
    {
        CursorFront front;
        RECT edit;
        GetWindowRect(GetDlgItem(dialog, linkAddressId), &edit);
        leftClickAt(POINT{(edit.left + edit.right) / 2, (edit.top + edit.bottom) / 2});
        SendMessageW(GetDlgItem(dialog, linkAddressId), EM_SETSEL, 0, -1);
        typeText(address);
        Sleep(300);
    }
    EXPECT_EQ(address, controlText(dialog, linkAddressId));
    // Wine shows no page and so fills no title: the user's own.
    ASSERT_TRUE(setControlText(dialog, linkTitleId, L"Test page"));
    // The preview ran once the typing stopped; OK places the link.
    Sleep(1500);
    ASSERT_TRUE(pressDialogButton(dialog, IDOK));
    EXPECT_TRUE(awaitGone(dialog, 10000)) << "OK leaves the dialog open";
    const std::string stored = narrow(address);
    const EntityRecord* link = awaitText(deskNames[1], stored, frame, room, why);
    ASSERT_TRUE(link) << why;
    EXPECT_EQ("Test page", link->text2);
    // The frame shows "PictureWait": its light page around the link's centre. The frame is lit
    // as the room's other bodies are (about half the texture's brightness here), so the page is
    // told by its plain grey, far lighter than the dark board, not by a fixed brightness.
    float px = 0.0f, py = 0.0f;
    ASSERT_TRUE(frame.project(link->x(), link->y(), link->z(), px, py)) << "the link is off the picture";
    int light = 0;
    for (int dy = -12; dy <= 12; dy += 6)
        for (int dx = -12; dx <= 12; dx += 6) {
            const uint32_t c = frame.picture.at(int(px) + dx, int(py) + dy);
            const int r = int(c >> 16 & 255), g = int(c >> 8 & 255), b = int(c & 255);
            const int most = std::max(r, std::max(g, b)), least = std::min(r, std::min(g, b));
            light += (least > 80 && most - least <= 20) ? 1 : 0;
        }
    keep("link", frame.picture, "placed");
    EXPECT_LE(13, light) << "of 25 pixels around the link's centre show the waiting picture";

    restart();
    ASSERT_TRUE(link = awaitRecord(deskNames[1], frame, room, why)) << why;
    EXPECT_EQ(stored, link->text) << "the address after the restart";
    EXPECT_EQ("Test page", link->text2) << "the title after the restart";
    EXPECT_FALSE(waitForDialogOf(program->id(), linkAddressId, 1000)) << "a stored link asks for nothing";
}

TEST_F(ScenarioDesk, Step3_ADragInsideATranslateBoxMovesTheBlockWithoutTurningIt)
{
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    RoomFile room;
    std::string why;
    // Restarts in the steps before made the default packages: they would shift the commands.
    startWithDeskPackages();
    ASSERT_TRUE(packagesWritten) << "the packages could not be written";
    ASSERT_TRUE(program && program->running() && program->window());
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    PostMessageW(program->window(), WM_COMMAND, commands[2], 0);
    const EntityRecord* placed = awaitRecord(deskNames[2], frame, room, why);
    ASSERT_TRUE(placed) << why;
    // Rested: the same place in two room files a while apart.
    EntityRecord start = *placed;
    for (int i = 0; i < 20; ++i) {
        Sleep(500);
        ASSERT_TRUE(placed = awaitRecord(deskNames[2], frame, room, why)) << why;
        const bool still = distance(start, *placed) < 0.002f;
        start = *placed;
        if (still)
            break;
    }
    // The box is the block's left half: a quarter of the block's length left of its centre.
    float ox = 0, oy = 0, lx = 0, ly = 0;
    float left[3];
    for (int i = 0; i < 3; ++i)
        left[i] = start.matrix[12 + i] - 0.2f * start.matrix[i] * start.scale;
    ASSERT_TRUE(frame.project(start.x(), start.y(), start.z(), ox, oy));
    ASSERT_TRUE(frame.project(left[0], left[1], left[2], lx, ly));
    keep("translate", frame.picture, "before");
    POINT origin = {0, 0};
    ClientToScreen(program->window(), &origin);
    {
        CursorFront front;
        mouseTo(origin.x + LONG(lx), origin.y + LONG(ly));
        Sleep(400);
        mouseButton(true);
        for (int i = 1; i <= 20; ++i) {
            mouseTo(origin.x + LONG(lx) + 6 * i, origin.y + LONG(ly) + 3 * i);
            Sleep(40);
        }
        Sleep(500);
        mouseButton(false);
    }
    EntityRecord after = start;
    for (int i = 0; i < 20; ++i) {
        Sleep(500);
        ASSERT_TRUE(placed = awaitRecord(deskNames[2], frame, room, why)) << why;
        const bool still = distance(after, *placed) < 0.002f;
        after = *placed;
        if (still && distance(start, after) > 0.05f)
            break;
    }
    keep("translate", frame.picture, "after");
    EXPECT_GT(distance(start, after), 0.2f) << "the drag did not move the block";
    EXPECT_LT(turnedBetween(start, after), 0.05f) << "the block turned in the translating grab";
}

} // namespace scenario
