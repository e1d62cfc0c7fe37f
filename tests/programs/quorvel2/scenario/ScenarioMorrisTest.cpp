// The morris board in the running program: the board and stone test packages are written
// into the data folder before the start and the board into the room file; the board lays out
// nine white stones, which the room file never keeps; a stone dragged onto a point gets the
// computer's black answer within the search's budget (captured frames).
#include "ScenarioFixture.h"

#include "Bytes.h"
#include "FunctionPackages.h"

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
    Bytes b;
    b.i32(1).str(boardName).i32(2).str("Decor").i32(3).str("").i32(4).str("");
    const float m[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, x, y, z, 1};
    b.i32(5);
    for (float v : m)
        b.f32(v);
    b.i32(6).f32(1.0f).i32(7);
    for (int i = 0; i < 16; ++i)
        b.f32(0.5f);
    b.i32(8).str("").i32(9).str("").i32(10).str("");
    b.i32(11).u8(0).u8(0).u8(0).i32(12).u8(0).u8(0).u8(0);
    b.i32(13).i32(0).i32(14).i32(0).i32(15).i32(0).i32(16).u8(1).i32(17).u8(1);
    b.i32(18).vec(0, 0, 0).i32(19);
    for (int i = 0; i < 16; ++i)
        b.f32(0.5f);
    return b.i32(0).v;
}

bool whitish(uint32_t pixel)
{
    const int r = int(pixel >> 16 & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel & 0xFF);
    return r > 200 && g > 200 && b > 200;
}

bool blackish(uint32_t pixel)
{
    const int r = int(pixel >> 16 & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel & 0xFF);
    return r < 50 && g < 50 && b < 50;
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
    // The board goes in the middle of the items, before the camera.
    const std::vector<const EntityRecord*> items = room.itemRecords();
    for (const EntityRecord* item : items) {
        boardX += item->x() / float(items.size());
        boardY += item->y() / float(items.size());
    }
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

    // The reserve falls before the board: white stones there, and none of them in the room file.
    int white = 0;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 60000) {
        ASSERT_TRUE(restingRoom(frame, room, why)) << why;
        const EntityRecord* board = findBoard(room);
        ASSERT_NE(nullptr, board) << "the board's record";
        float px = 0, py = 0, ex = 0, ey = 0;
        ASSERT_TRUE(boardPixel(frame, *board, 0.0f, 0.0f, -reserveOffset, px, py));
        ASSERT_TRUE(boardPixel(frame, *board, 0.5f, 0.0f, -reserveOffset, ex, ey));
        const int radius = int(std::fabs(ex - px)) + 2;
        white = countAround(frame, whitish, px, py, radius);
        EXPECT_EQ(0, storedStones(room)) << "the room file keeps no stone";
        if (white > 12)
            break;
    }
    keep("morris", frame.picture, "reserve");
    EXPECT_GT(white, 12) << "no white stones before the board";
}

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
    float px = 0, py = 0, ex = 0, ey = 0;
    ASSERT_TRUE(boardPixel(frame, board, 0.0f, 0.0f, -reserveOffset, px, py));
    ASSERT_TRUE(boardPixel(frame, board, 0.5f, 0.0f, -reserveOffset, ex, ey));
    float sx = 0, sy = 0;
    ASSERT_GT(countAround(frame, whitish, px, py, int(std::fabs(ex - px)) + 2, &sx, &sy), 12) << "no reserve";
    // The outer square's bottom middle point (22), the one nearest to the reserve.
    float tx = 0, ty = 0, cx = 0, cy = 0, fx = 0, fy = 0;
    ASSERT_TRUE(boardPixel(frame, board, 0.0f, 0.1496f, -0.7888f, tx, ty));
    ASSERT_TRUE(boardPixel(frame, board, 0.0f, 0.1496f, 0.0f, cx, cy));
    ASSERT_TRUE(boardPixel(frame, board, 0.9f, 0.1496f, 0.9f, fx, fy));
    const int boardRadius = int(std::hypot(fx - cx, fy - cy)) + 2;
    const int blackBefore = countAround(frame, blackish, cx, cy, boardRadius);
    keep("morris", frame.picture, "before-drag");

    // The pixel picked may lie on a stone's edge: the whitest spot near the centre is pressed.
    POINT origin = {0, 0};
    ClientToScreen(program->window(), &origin);
    {
        CursorFront front;
        mouseTo(origin.x + LONG(sx), origin.y + LONG(sy));
        Sleep(300);
        mouseButton(true);
        Sleep(200);
        for (int i = 1; i <= 20; ++i) {
            mouseTo(origin.x + LONG(sx + (tx - sx) * float(i) / 20.0f),
                    origin.y + LONG(sy + (ty - sy) * float(i) / 20.0f));
            Sleep(60);
        }
        Sleep(1500);
        ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
        keep("morris", frame.picture, "held-over-point");
        mouseButton(false);
        Sleep(300);
    }
    // A white stone on the point, then the computer's black one, within the budget.
    int black = 0, whiteOnPoint = 0;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 45000) {
        ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
        whiteOnPoint = countAround(frame, whitish, tx, ty, 4);
        black = countAround(frame, blackish, cx, cy, boardRadius);
        if (whiteOnPoint > 4 && black > blackBefore + 6)
            break;
        Sleep(300);
    }
    keep("morris", frame.picture, "answered");
    EXPECT_GT(whiteOnPoint, 4) << "no white stone on the point";
    EXPECT_GT(black, blackBefore + 6) << "no black answer on the board";
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    EXPECT_EQ(0, storedStones(room)) << "the room file keeps no stone";
}

} // namespace scenario
