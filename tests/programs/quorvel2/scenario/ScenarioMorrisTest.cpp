// The morris board in the running program: the board and stone test packages are written
// into the data folder before the start and the board into the room file; the board lays out
// nine white stones, which the room file never keeps; a stone dragged onto a point gets the
// computer's black answer within the search's budget (captured frames); "GiveUp" shows the
// result and a click starts a new game.
#include "ScenarioFixture.h"

#include "Bytes.h"
#include "FunctionPackages.h"

#include <algorithm>
#include <cmath>

namespace scenario {

namespace {

const char* const boardName = "TestMorris";
// The board lies flat: its second axis up (-z), its third along +y; its centre this far over
// the floor.
const float boardLift = 0.16f;
// Where the reserve is laid out: 0.7 times the board's size along its third axis before it.
const float reserveOffset = 0.7f * 1.8f;

// A room-file record of the board at (x, y, z), lying flat.
std::vector<uint8_t> boardRecord(float x, float y, float z)
{
    PlacedRecord record(boardName, x, y, z);
    record.category = "Decor";
    const float flat[12] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0};
    for (int i = 0; i < 12; ++i)
        record.matrix[i] = flat[i];
    record.option16 = record.option17 = 1;
    return record.bytes();
}

// The stones under the room's light: the white ones a light neutral grey, the black ones near
// black; the floor is blue and the board brown.
bool whitish(uint32_t pixel)
{
    const int r = int(pixel >> 16 & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel & 0xFF);
    const int high = std::max(r, std::max(g, b)), low = std::min(r, std::min(g, b));
    return low > 90 && high - low < 25;
}

bool blackish(uint32_t pixel)
{
    const int r = int(pixel >> 16 & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel & 0xFF);
    const int high = std::max(r, std::max(g, b)), low = std::min(r, std::min(g, b));
    return high < 60 && high - low < 20;
}

// The pixels of the kind within the radius of the point; their centre in cx, cy.
int countAround(const Frame& frame, bool (*kind)(uint32_t), float px, float py, int radius, float* cx = nullptr,
                float* cy = nullptr)
{
    int count = 0;
    float sx = 0.0f, sy = 0.0f;
    for (int y = int(py) - radius; y <= int(py) + radius; ++y)
        for (int x = int(px) - radius; x <= int(px) + radius; ++x) {
            if (x < 0 || y < 0 || x >= frame.picture.width || y >= frame.picture.height)
                continue;
            if (kind(frame.picture.at(x, y))) {
                ++count;
                sx += float(x);
                sy += float(y);
            }
        }
    if (cx && cy && count) {
        *cx = sx / float(count);
        *cy = sy / float(count);
    }
    return count;
}

// The points of the board whose spot on the frame shows a stone of the kind.
int pointsShowing(const Frame& frame, const EntityRecord& board, bool (*kind)(uint32_t))
{
    static const float sizes[3] = {0.7888f, 0.5168f, 0.2516f};
    static const int places[8][2] = {{-1, 1}, {0, 1}, {1, 1}, {-1, 0}, {1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    int n = 0;
    for (float r : sizes)
        for (const auto& place : places) {
            const float lx = float(place[0]) * r, lz = float(place[1]) * r;
            const float* m = board.matrix;
            const float x = m[12] + lx * m[0] + 0.1496f * m[4] + lz * m[8];
            const float y = m[13] + lx * m[1] + 0.1496f * m[5] + lz * m[9];
            const float z = m[14] + lx * m[2] + 0.1496f * m[6] + lz * m[10];
            float px = 0, py = 0;
            if (frame.project(x, y, z, px, py) && countAround(frame, kind, px, py, 2) >= 5)
                ++n;
        }
    return n;
}

const EntityRecord* findBoard(const RoomFile& room)
{
    for (const EntityRecord& record : room.records)
        if (record.name == boardName)
            return &record;
    return nullptr;
}

int storedStones(const RoomFile& room)
{
    int n = 0;
    for (const EntityRecord& record : room.records)
        n += record.name.compare(0, 11, "MorrisStone") == 0 ? 1 : 0;
    return n;
}

// The board's record of the room file that the last frame saved; false when there is none.
bool currentBoard(EntityRecord& board)
{
    const std::vector<std::wstring> files = roomFiles();
    RoomFile room;
    std::string why;
    if (files.size() != 1 || !room.parse(readBytes(dataFolder() + L"Rooms\\" + files[0]), why))
        return false;
    const EntityRecord* found = findBoard(room);
    if (found)
        board = *found;
    return found != nullptr;
}

void writeMorrisPackages()
{
    const std::wstring decorations = dataFolder() + L"Decorations";
    CreateDirectoryW(decorations.c_str(), nullptr);
    for (const wchar_t* name : FunctionPackages::morrisNames)
        FunctionPackages::writeFile(String(name), String((decorations + L"\\" + name + L".dec").c_str()));
}

} // namespace

class ScenarioMorris : public Scenario
{
protected:
    static void SetUpTestSuite()
    {
        prepareData = writeMorrisPackages;
        Scenario::SetUpTestSuite();
    }
    static void TearDownTestSuite()
    {
        Scenario::TearDownTestSuite();
        prepareData = nullptr;
    }

    // A point of the board's own frame (as the board's matrix maps it) on the frame.
    static bool boardPixel(const Frame& frame, const EntityRecord& board, float lx, float ly, float lz, float& px,
                           float& py)
    {
        const float* m = board.matrix;
        const float x = m[12] + lx * m[0] + ly * m[4] + lz * m[8];
        const float y = m[13] + lx * m[1] + ly * m[5] + lz * m[9];
        const float z = m[14] + lx * m[2] + ly * m[6] + lz * m[10];
        return frame.project(x, y, z, px, py);
    }

    // The next count frames; false when one did not come.
    static bool frames(int count, Frame& frame, std::string& why)
    {
        for (int i = 0; i < count; ++i)
            if (!program->requestFrame(frame, 30000, why))
                return false;
        return true;
    }

    static float boardX, boardY;
    static bool placed;
};

float ScenarioMorris::boardX = 0.0f;
float ScenarioMorris::boardY = 0.0f;
bool ScenarioMorris::placed = false;

TEST_F(ScenarioMorris, Step1_TheBoardLaysOutNineWhiteStonesThatAreNotSaved)
{
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    RoomFile room;
    std::string why;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    // The board goes on the free floor beside the items, at their middle depth, on the side with
    // more room and inside the room's box: a board (and its reserve) outside the box is a lost
    // object that the room puts back on a free place of its own choosing.
    const std::vector<const EntityRecord*> items = room.itemRecords();
    ASSERT_FALSE(items.empty());
    float left = items[0]->x(), right = items[0]->x();
    for (const EntityRecord* item : items) {
        left = std::min(left, item->x());
        right = std::max(right, item->x());
        boardY += item->y() / float(items.size());
    }
    const RoomBox box = RoomBox::forView(frame.picture.width, frame.picture.height);
    const float margin = 1.5f;
    boardX = box.maxX - right > left - box.minX ? std::min(right + 2.5f, box.maxX - margin)
                                                 : std::max(left - 2.5f, box.minX + margin);
    boardY = std::max(boardY, box.minY + reserveOffset + margin);
    ASSERT_TRUE(box.contains(boardX, boardY - reserveOffset, 0.5f * (box.minZ + box.maxZ), -1.0f))
        << "no free floor for the board";
    // The reserve's spot on the floor and 0.6 around it, on the frame; its light grey pixels
    // before the board is there.
    float rx = 0, ry = 0, ex = 0, ey = 0;
    ASSERT_TRUE(frame.project(boardX, boardY - reserveOffset, floorZ, rx, ry));
    ASSERT_TRUE(frame.project(boardX + 0.6f, boardY - reserveOffset, floorZ, ex, ey));
    const int radius = int(std::fabs(ex - rx)) + 2;
    const int greyBefore = countAround(frame, whitish, rx, ry, radius);
    ASSERT_TRUE(program->quit(60000)) << "the program did not end";
    std::vector<std::wstring> files = roomFiles();
    ASSERT_EQ(1u, files.size());
    std::vector<uint8_t> bytes = readBytes(dataFolder() + L"Rooms\\" + files[0]);
    ASSERT_TRUE(insertRecord(bytes, boardRecord(boardX, boardY, floorZ - boardLift), why)) << why;
    ASSERT_TRUE(writeBytes(dataFolder() + L"Rooms\\" + files[0], bytes));
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, programKey, files[0].c_str(), REG_BINARY,
                                             bytes.data(), DWORD(bytes.size())));
    program.reset(new ProgramProcess);
    ASSERT_TRUE(program->start(capturePath()));
    ASSERT_TRUE(program->waitForWindow(view, 90000)) << "the program did not come back";
    placed = true;

    // Nine white stones fall onto the floor before the board; none of them is in the room file.
    int white = 0;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 60000) {
        ASSERT_TRUE(restingRoom(frame, room, why)) << why;
        const EntityRecord* board = findBoard(room);
        ASSERT_NE(nullptr, board) << "the board's record";
        white = countAround(frame, whitish, rx, ry, radius) - greyBefore;
        EXPECT_EQ(0, storedStones(room)) << "the room file keeps no stone";
        if (white > 150)
            break;
    }
    keep("morris", frame.picture, "reserve");
    EXPECT_GT(white, 150) << "no white stones in the room";
}

// A reserve stone carried onto the board's nearest point and let go there: it takes the point
// (the green target marker shows while it is held over it) and the computer answers.
TEST_F(ScenarioMorris, Step2_AStoneDraggedOntoAPointGetsABlackAnswer)
{
    ASSERT_TRUE(placed) << "the board was not placed";
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    RoomFile room;
    std::string why;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    const EntityRecord* found = findBoard(room);
    ASSERT_NE(nullptr, found);
    const EntityRecord board = *found;
    EXPECT_EQ(0, pointsShowing(frame, board, whitish)) << "a white stone on the board before the move";
    EXPECT_EQ(0, pointsShowing(frame, board, blackish)) << "a black stone on the board before the move";
    float px = 0, py = 0, ex = 0, ey = 0;
    ASSERT_TRUE(boardPixel(frame, board, 0.0f, 0.0f, -reserveOffset, px, py));
    ASSERT_TRUE(boardPixel(frame, board, 0.5f, 0.0f, -reserveOffset, ex, ey));
    const int radius = int(std::fabs(ex - px)) + 2;
    float sx = 0, sy = 0;
    ASSERT_GT(countAround(frame, whitish, px, py, radius, &sx, &sy), 12) << "no reserve";
    // Over the outer square's bottom middle point, the one nearest to the reserve.
    float tx = 0, ty = 0;
    ASSERT_TRUE(boardPixel(frame, board, 0.0f, 0.1496f, -0.7888f, tx, ty));
    // A reserve stone seen whole, the farthest from that point: a press near the board's edge
    // may take the board.
    float best = -1.0f, bx = sx, by = sy;
    for (int y = int(py) - radius; y <= int(py) + radius; ++y)
        for (int x = int(px) - radius; x <= int(px) + radius; ++x)
            if (x >= 2 && y >= 2 && x < frame.picture.width - 2 && y < frame.picture.height - 2 &&
                countAround(frame, whitish, float(x), float(y), 2) == 25) {
                const float d = (float(x) - tx) * (float(x) - tx) + (float(y) - ty) * (float(y) - ty);
                if (d > best) {
                    best = d;
                    bx = float(x);
                    by = float(y);
                }
            }
    ASSERT_GE(best, 0.0f) << "no stone seen whole in the reserve";
    keep("morris", frame.picture, "before-drag");

    POINT origin = {0, 0};
    ClientToScreen(program->window(), &origin);
    {
        // Each cursor position gets frames of its own: the grab follows the cursor in the
        // simulation's time, which a slow frame slows down.
        CursorFront front;
        mouseTo(origin.x + LONG(bx), origin.y + LONG(by));
        ASSERT_TRUE(frames(2, frame, why)) << why;
        mouseButton(true);
        ASSERT_TRUE(frames(2, frame, why)) << why;
        for (int i = 1; i <= 20; ++i) {
            mouseTo(origin.x + LONG(bx + (tx - bx) * float(i) / 20.0f), origin.y + LONG(by + (ty - by) * float(i) / 20.0f));
            ASSERT_TRUE(frames(2, frame, why)) << why;
        }
        ASSERT_TRUE(frames(20, frame, why)) << why;
        keep("morris", frame.picture, "held-over-point");
        mouseButton(false);
        ASSERT_TRUE(frames(2, frame, why)) << why;
    }
    // A white stone on a point, then the computer's black one, within the search's budget; the
    // points are found where the board stands now (the room file saved with each frame).
    int white = 0, black = 0;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 45000) {
        ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
        EntityRecord now;
        ASSERT_TRUE(currentBoard(now)) << "the board's record";
        white = pointsShowing(frame, now, whitish);
        black = pointsShowing(frame, now, blackish);
        if (white >= 1 && black >= 1)
            break;
        Sleep(300);
    }
    keep("morris", frame.picture, "answered");
    EXPECT_EQ(1, white) << "the user's stone on its point";
    EXPECT_EQ(1, black) << "the computer's answer";
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    EXPECT_EQ(0, storedStones(room)) << "the room file keeps no stone";
}

// "GiveUp" from the board's menu: the result text "YouLose" rises over the board's far edge; once
// it stands, a click on the board starts a new game: the board is empty and a fresh reserve of
// nine white stones falls before it.
TEST_F(ScenarioMorris, Step3_GivingUpShowsTheResultAndAClickStartsANewGame)
{
    ASSERT_TRUE(placed) << "the board was not placed";
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    RoomFile room;
    std::string why;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    const EntityRecord* found = findBoard(room);
    ASSERT_NE(nullptr, found);
    const EntityRecord board = *found;
    // The text stands on the board's far edge and rises up to 0.7 over it: the pixels of that
    // band that it brightens (white at half alpha) against the frame before.
    float lx = 0, ly = 0, rx = 0, ry = 0, hx = 0, hy = 0;
    ASSERT_TRUE(boardPixel(frame, board, -0.9f, 0.15f, 0.9f, lx, ly));
    ASSERT_TRUE(boardPixel(frame, board, 0.9f, 0.15f, 0.9f, rx, ry));
    ASSERT_TRUE(boardPixel(frame, board, 0.0f, 0.9f, 0.9f, hx, hy));
    const Picture before = frame.picture;
    auto textPixels = [&](const Frame& f) {
        int n = 0;
        const int top = int(std::min(hy, std::min(ly, ry))) - 4, bottom = int(std::max(ly, ry)) + 2;
        for (int y = std::max(0, top); y <= bottom && y < f.picture.height; ++y)
            for (int x = std::max(0, int(std::min(lx, rx))); x <= int(std::max(lx, rx)) && x < f.picture.width; ++x) {
                const uint32_t a = before.at(x, y), b = f.picture.at(x, y);
                bool brighter = true;
                for (int shift : {0, 8, 16})
                    brighter = brighter && int(b >> shift & 0xFF) >= int(a >> shift & 0xFF) + 30;
                n += brighter ? 1 : 0;
            }
        return n;
    };
    float cx = 0, cy = 0;
    ASSERT_TRUE(boardPixel(frame, board, 0.0f, 0.15f, 0.0f, cx, cy));
    POINT origin = {0, 0};
    ClientToScreen(program->window(), &origin);
    const POINT centre = {origin.x + LONG(cx), origin.y + LONG(cy)};

    {
        CursorFront front;
        mouseTo(centre.x, centre.y);
        Sleep(400);
        rightClick(60);
        const HWND menu = waitForWindowOf(program->id(), L"#32768", 10000);
        ASSERT_TRUE(menu) << "no menu on the board";
        // "Difficulty", "Opponent", then "GiveUp".
        RECT shown;
        GetWindowRect(menu, &shown);
        const int line = GetSystemMetrics(SM_CYMENU);
        leftClickAt(POINT{shown.left + 30, shown.top + 3 + 2 * line + line / 2});
        if (visibleWindowOf(program->id(), L"#32768")) {
            PostMessageW(program->window(), WM_CANCELMODE, 0, 0);
            FAIL() << "the menu stayed open";
        }
    }
    // The text rises within a few seconds (0.008 of its way per frame at 35 frames a second).
    int whiteText = 0;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 30000) {
        ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
        whiteText = textPixels(frame);
        if (whiteText > 300)
            break;
        Sleep(200);
    }
    keep("morris", frame.picture, "given-up");
    ASSERT_GT(whiteText, 300) << "no result text over the board";
    // Fully risen only after its whole way: clicks until the new game starts.
    bool anew = false;
    int white = -1, black = -1;
    start = GetTickCount();
    while (!anew && GetTickCount() - start < 45000) {
        Sleep(1000);
        {
            CursorFront front;
            leftClickAt(centre);
            mouseTo(origin.x + 5, origin.y + 5);
        }
        ASSERT_TRUE(frames(3, frame, why)) << why;
        EntityRecord now;
        ASSERT_TRUE(currentBoard(now)) << "the board's record";
        white = pointsShowing(frame, now, whitish);
        black = pointsShowing(frame, now, blackish);
        anew = white == 0 && black == 0;
    }
    keep("morris", frame.picture, "new-game");
    EXPECT_TRUE(anew) << "the board still shows " << white << " white and " << black << " black stones";
    // A fresh reserve before the board, and the text going down.
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    ASSERT_NE(nullptr, found = findBoard(room));
    float px = 0, py = 0, ex = 0, ey = 0;
    ASSERT_TRUE(boardPixel(frame, *found, 0.0f, 0.0f, -reserveOffset, px, py));
    ASSERT_TRUE(boardPixel(frame, *found, 0.6f, 0.0f, -reserveOffset, ex, ey));
    EXPECT_GT(countAround(frame, whitish, px, py, int(std::fabs(ex - px)) + 2), 150) << "no fresh reserve";
    EXPECT_LT(textPixels(frame), whiteText / 2) << "the result text stays up";
    EXPECT_EQ(0, storedStones(room)) << "the room file keeps no stone";
}

} // namespace scenario
