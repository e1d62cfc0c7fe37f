// The default room's waste basket stands for the recycle bin: its trash shows the level of the
// test's own trash folder, a file's icon carried onto it goes to the trash once the shell's
// question is answered and raises the trash, and the bin emptied hides it. Pictures of each
// stage are kept.
#include "ScenarioFixture.h"

#include <shellapi.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace scenario;

namespace {

const DWORD quietEmpty = SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI | SHERB_NOSOUND;

// Files deleted with undo by the test itself: they wait in its trash before the program starts.
bool recycleNew(const std::wstring& name)
{
    const std::wstring path = desktopFolder() + L"\\" + name;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    std::wstring from = path + L'\0';
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    return SHFileOperationW(&operation) == 0 && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// Pixels of the trash's paper (yellowish, unlike the dark walls, the floor and the icons) within
// the radius around the basket's pixel.
int trashPixels(const Frame& frame, float cx, float cy)
{
    const int radius = 90;
    int count = 0;
    for (int y = int(cy) - radius; y <= int(cy) + radius; ++y)
        for (int x = int(cx) - radius; x <= int(cx) + radius; ++x) {
            const uint32_t p = frame.picture.at(x, y);
            if (p == ~0u)
                continue;
            const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
            count += r > b + 25 && g > b + 15 && r > 80 ? 1 : 0;
        }
    return count;
}

} // namespace

class ScenarioRecycleBin : public Scenario
{
protected:
    static void SetUpTestSuite()
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        SHEmptyRecycleBinW(nullptr, nullptr, quietEmpty);
        for (const wchar_t* name : {L"Old letter.txt", L"Old list.txt", L"Old note.txt"})
            waiting = waiting && recycleNew(name);
        Scenario::SetUpTestSuite();
        CoUninitialize();
    }
    static void TearDownTestSuite()
    {
        Scenario::TearDownTestSuite();
        SHEmptyRecycleBinW(nullptr, nullptr, quietEmpty);
    }

    // The basket's body (the recycle bin's) on the frame: its pixel; false when it has none.
    static bool basketOnScreen(const Frame& frame, const RoomFile& room, float& px, float& py)
    {
        const std::vector<ShellItem> shown = shownItems();
        const ShellItem* bin = findClass(shown, recycleBinValue);
        const EntityRecord* body = bin ? room.findItem(narrow(bin->displayName)) : nullptr;
        return body && frame.project(body->x(), body->y(), body->z(), px, py);
    }
    // Frames until the trash's pixels around the basket's pixel pass the test, the cursor moving
    // over the room between them (a resting window steps its objects again); count is the last.
    static bool awaitTrash(bool (*passes)(int count, int before), int before, float px, float py, int& count,
                           std::string& why)
    {
        POINT origin = {0, 0};
        ClientToScreen(program->window(), &origin);
        CursorFront front;
        const DWORD start = GetTickCount();
        Frame frame;
        for (int i = 0; GetTickCount() - start < 15000; ++i) {
            mouseTo(origin.x + 400 + 40 * (i % 2), origin.y + 500);
            Sleep(300);
            if (!program->requestFrame(frame, 30000, why))
                return false;
            count = trashPixels(frame, px, py);
            if (passes(count, before))
                return true;
        }
        why = "the trash shows " + std::to_string(count) + " pixels (" + std::to_string(before) + " before)";
        keep("recyclebin", frame.picture, "the trash not as awaited");
        return false;
    }
    static bool waiting;
};

bool ScenarioRecycleBin::waiting = true;

TEST_F(ScenarioRecycleBin, TheBasketShowsTheTrashTakesACarriedFileAndHidesTheTrashOnceEmptied)
{
    ASSERT_TRUE(waiting) << "the test could not put its files in the trash";
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    RoomFile room;
    std::string why;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    float bx = 0, by = 0;
    ASSERT_TRUE(basketOnScreen(frame, room, bx, by)) << "the recycle bin has no body on the picture";
    keep("recyclebin", frame.picture, "the basket with three items in the trash");
    int three = 0;
    ASSERT_TRUE(awaitTrash([](int count, int) { return count > 20; }, 0, bx, by, three, why))
        << "the three waiting items show no trash: " << why;

    // A text file's icon carried onto the basket and let go there.
    const wchar_t fileName[] = L"Notes.txt";
    const std::wstring path = desktopFolder() + L"\\" + fileName;
    POINT from;
    ASSERT_TRUE(iconOnScreen(fileName, frame, room, from)) << "no body of the file on the picture";
    // The cursor over the basket's middle, above the floor: the carried icon's height meets
    // that ray behind the basket's front, so the basket lifts the icon on its way.
    float tx = bx, ty = by;
    POINT origin = {0, 0};
    ClientToScreen(program->window(), &origin);
    const POINT to = {origin.x + LONG(tx), origin.y + LONG(ty)};
    std::unique_ptr<CursorFront> front(new CursorFront);
    mouseTo(from.x, from.y);
    Sleep(500);
    mouseButton(true);
    Sleep(400);
    // In 20 steps, a frame awaited after each, so that the body follows at any frame rate.
    Frame dragged;
    for (int step = 1; step <= 20; ++step) {
        mouseTo(from.x + (to.x - from.x) * step / 20, from.y + (to.y - from.y) * step / 20);
        ASSERT_TRUE(program->requestFrame(dragged, 30000, why)) << why;
    }
    // Small circles over the basket: the basket lifts the icon that is carried over it.
    for (int i = 0; i < 16; ++i) {
        const int dx[4] = {12, 0, -12, 0}, dy[4] = {0, -12, 0, 12};
        mouseTo(to.x + dx[i % 4], to.y + dy[i % 4]);
        ASSERT_TRUE(program->requestFrame(dragged, 30000, why)) << why;
    }
    // Held over the basket until it glows, as a user waits for the sign (a loaded machine's
    // frames are far apart and the carried body follows the cursor late), up to 15 s.
    int glow = 0;
    const DWORD holding = GetTickCount();
    for (int i = 0; GetTickCount() - holding < 15000; ++i) {
        mouseTo(to.x + (i % 2 ? 6 : 0), to.y);
        ASSERT_TRUE(program->requestFrame(dragged, 30000, why)) << why;
        glow = glowPixels(dragged.picture, frame.picture, bx, by, 90);
        if (glow > 100)
            break;
    }
    keep("recyclebin", dragged.picture, "the icon over the glowing basket");
    mouseButton(false);
    front.reset();
    // The shell asks before it sends the file to the trash; the file waits for the answer.
    const HWND question = waitForDialogOf(program->id(), IDYES, 15000);
    ASSERT_TRUE(question) << "letting go over the basket asked no question (the file is "
                          << (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES ? "gone" : "there") << ", "
                          << recycleBinNames().size() << " items in the trash, " << glow
                          << " glowing pixels at the release)";
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str())) << "the file went before the answer";
    ASSERT_TRUE(pressDialogButton(question, IDYES));
    const DWORD start = GetTickCount();
    while (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES && GetTickCount() - start < 10000)
        Sleep(100);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str())) << "the file is still on the desktop";
    std::vector<std::wstring> binned = recycleBinNames();
    EXPECT_TRUE(std::find(binned.begin(), binned.end(), std::wstring(fileName)) != binned.end() ||
                std::find(binned.begin(), binned.end(), std::wstring(L"Notes")) != binned.end())
        << "the file is not in the trash (" << binned.size() << " items there)";
    EXPECT_EQ(4u, binned.size()) << "the three waiting items and the file";
    RoomFile after;
    ASSERT_TRUE(restingRoom(frame, after, why)) << why;
    EXPECT_FALSE(iconOnScreen(fileName, frame, after, from)) << "the file's body stayed";
    EXPECT_TRUE(basketOnScreen(frame, after, bx, by)) << "the basket went too";
    keep("recyclebin", frame.picture, "the basket with four items in the trash");
    int four = 0;
    EXPECT_TRUE(awaitTrash([](int count, int before) { return count > before + 20; }, three, bx, by, four, why))
        << "the trash did not rise: " << why;

    // Emptied from outside: the trash goes within about a second of the window's next steps.
    ASSERT_EQ(S_OK, SHEmptyRecycleBinW(nullptr, nullptr, quietEmpty));
    EXPECT_TRUE(recycleBinNames().empty());
    int left = 0;
    EXPECT_TRUE(awaitTrash([](int count, int) { return count < 5; }, four, bx, by, left, why))
        << "the trash stayed: " << why;
    ASSERT_TRUE(restingRoom(frame, after, why)) << why;
    EXPECT_TRUE(basketOnScreen(frame, after, bx, by)) << "the basket went";
    keep("recyclebin", frame.picture, "the basket after the trash was emptied");
}
