// TicTacToe in the running program: the test package, written into the data folder before the
// start, placed by the Decoration menu's command; clicks on the field's cells set the user's "X",
// the computer answers with an "O", and a decided game shows its result above the field
// (captured frames).
#include "ScenarioFixture.h"

#include "FunctionPackages.h"

#include <cmath>

namespace scenario {
namespace {

const int firstPackageCommand = 30450;

// The "X" is red, the "O" light blue (the build-time pictures).
bool reddish(uint32_t pixel)
{
    const int r = int(pixel >> 16 & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel & 0xFF);
    return r > 150 && r > g + 60 && r > b + 60;
}

bool bluish(uint32_t pixel)
{
    const int r = int(pixel >> 16 & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel & 0xFF);
    return b > 150 && b > r + 60 && g > r + 30;
}

// The result text is white at half alpha over the dark floor.
bool whitish(uint32_t pixel)
{
    const int r = int(pixel >> 16 & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel & 0xFF);
    return r > 110 && g > 110 && b > 110;
}

int countAround(const Frame& frame, float px, float py, int radius, bool (*test)(uint32_t))
{
    int count = 0;
    for (int y = int(py) - radius; y <= int(py) + radius; ++y)
        for (int x = int(px) - radius; x <= int(px) + radius; ++x)
            count += test(frame.picture.at(x, y)) ? 1 : 0;
    return count;
}

const EntityRecord* findRecord(const RoomFile& room)
{
    for (const EntityRecord& record : room.records)
        if (record.name == "TestTicTacToe")
            return &record;
    return nullptr;
}

void writeTicTacToePackage()
{
    const std::wstring decorations = dataFolder() + L"Decorations";
    CreateDirectoryW(decorations.c_str(), nullptr);
    emptyFolder(decorations);
    FunctionPackages::writeFile(String(L"TestTicTacToe"), String((decorations + L"\\TestTicTacToe.dec").c_str()));
}

} // namespace

class ScenarioTicTacToe : public Scenario
{
protected:
    static void SetUpTestSuite()
    {
        prepareData = writeTicTacToePackage;
        Scenario::SetUpTestSuite();
    }

    static void TearDownTestSuite()
    {
        Scenario::TearDownTestSuite();
        prepareData = nullptr;
    }

    // The place on the frame of a point of the placed field, offset along its own rows.
    static bool fieldOnFrame(const Frame& frame, const EntityRecord& field, const float offset[3], float& px,
                             float& py)
    {
        float point[3] = {field.x(), field.y(), field.z()};
        for (int axis = 0; axis < 3; ++axis) {
            const float* r = field.matrix + 4 * axis;
            const float length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
            const float scale = length > 0.0f ? field.scale / length : 0.0f;
            for (int i = 0; i < 3; ++i)
                point[i] += offset[axis] * r[i] * scale;
        }
        return frame.project(point[0], point[1], point[2], px, py);
    }

    // The cell's sprite centre (column, row) on the frame.
    static bool cellOnFrame(const Frame& frame, const EntityRecord& field, int cell, float& px, float& py)
    {
        const float offset[3] = {-0.7f + 2.0f * float(cell % 3) / 3.0f, 0.65f - 2.0f * float(cell / 3) / 3.0f, -0.01f};
        return fieldOnFrame(frame, field, offset, px, py);
    }

    // 0 empty, 1 the user's "X", 2 the computer's "O", for each cell as the frame shows it.
    static void marksOnFrame(const Frame& frame, const EntityRecord& field, int marks[9])
    {
        for (int cell = 0; cell < 9; ++cell) {
            float px = 0, py = 0;
            marks[cell] = 0;
            if (!cellOnFrame(frame, field, cell, px, py))
                continue;
            // The "O" is a ring: the square reaches its outline.
            if (countAround(frame, px, py, 12, reddish) > 10)
                marks[cell] = 1;
            else if (countAround(frame, px, py, 12, bluish) > 10)
                marks[cell] = 2;
        }
    }

    // Light pixels where the result text rises, above the field's upper edge.
    static int resultPixels(const Frame& frame, const EntityRecord& field)
    {
        int count = 0;
        for (float along = -0.6f; along <= 0.6f; along += 0.2f) {
            const float offset[3] = {along, 1.2f, 0.0f};
            float px = 0, py = 0;
            if (fieldOnFrame(frame, field, offset, px, py))
                count += countAround(frame, px, py, 8, whitish);
        }
        return count;
    }

    static void clickCell(const Frame& frame, const EntityRecord& field, int cell)
    {
        float px = 0, py = 0;
        ASSERT_TRUE(cellOnFrame(frame, field, cell, px, py));
        POINT origin = {0, 0};
        ClientToScreen(program->window(), &origin);
        CursorFront front;
        leftClickAt(POINT{origin.x + LONG(px), origin.y + LONG(py)});
    }

    // Frames until the marks differ from before (or 30 s); the last frame's marks.
    static bool awaitMarks(Frame& frame, const EntityRecord& field, const int before[9], int marks[9],
                           std::string& why)
    {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < 30000) {
            if (!program->requestFrame(frame, 30000, why))
                return false;
            marksOnFrame(frame, field, marks);
            bool same = true;
            for (int i = 0; i < 9; ++i)
                same = same && marks[i] == before[i];
            if (!same)
                return true;
            Sleep(300);
        }
        why = "the marks did not change";
        return false;
    }

    static bool placeField(Frame& frame, EntityRecord& field, std::string& why)
    {
        RoomFile room;
        if (!restingRoom(frame, room, why))
            return false;
        if (const EntityRecord* placed = findRecord(room)) {
            field = *placed;
            return true;
        }
        PostMessageW(program->window(), WM_COMMAND, firstPackageCommand, 0);
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < 60000) {
            if (!restingRoom(frame, room, why))
                return false;
            if (const EntityRecord* placed = findRecord(room)) {
                field = *placed;
                return true;
            }
        }
        why = "no TicTacToe field in the room file";
        return false;
    }
};

TEST_F(ScenarioTicTacToe, Step1_AClickOnTheFieldSetsTheUsersMarkAndTheComputerAnswers)
{
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    EntityRecord field;
    std::string why;
    ASSERT_TRUE(placeField(frame, field, why)) << why;
    float cx = 0, cy = 0;
    ASSERT_TRUE(cellOnFrame(frame, field, 4, cx, cy) && cx > 20 && cy > 20 && cx < frame.picture.width - 20 &&
                cy < frame.picture.height - 20)
        << "the field is off the picture";
    keep("tictactoe", frame.picture, "before");
    int before[9], marks[9];
    marksOnFrame(frame, field, before);
    for (int cell = 0; cell < 9; ++cell)
        ASSERT_EQ(0, before[cell]) << "a mark before the first click on cell " << cell;

    clickCell(frame, field, 4);
    ASSERT_TRUE(awaitMarks(frame, field, before, marks, why)) << why;
    // The answer comes with the user's mark, inside the same click.
    int answers = 0;
    for (int cell = 0; cell < 9; ++cell)
        answers += marks[cell] == 2 ? 1 : 0;
    keep("tictactoe", frame.picture, "after-click");
    EXPECT_EQ(1, marks[4]) << "no X in the centre cell";
    EXPECT_EQ(1, answers) << "the computer's O";
    EXPECT_EQ(0, resultPixels(frame, field)) << "a result after one move";
}

TEST_F(ScenarioTicTacToe, Step2_AGamePlayedToItsEndShowsTheResultAndTheNextClickClearsTheField)
{
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    EntityRecord field;
    std::string why;
    ASSERT_TRUE(placeField(frame, field, why)) << why;
    ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
    int marks[9];
    marksOnFrame(frame, field, marks);
    // The user plays the first empty cell until the result rises above the field.
    bool decided = false;
    for (int move = 0; move < 5 && !decided; ++move) {
        int cell = 0;
        while (cell < 9 && marks[cell] != 0)
            ++cell;
        ASSERT_LT(cell, 9) << "a full field without a result";
        const int before[9] = {marks[0], marks[1], marks[2], marks[3], marks[4], marks[5], marks[6], marks[7], marks[8]};
        clickCell(frame, field, cell);
        ASSERT_TRUE(awaitMarks(frame, field, before, marks, why)) << why;
        EXPECT_EQ(1, marks[cell]) << "the X on cell " << cell;
        // The text rises for a while after the deciding move.
        const DWORD start = GetTickCount();
        while (!decided && GetTickCount() - start < 4000) {
            ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
            decided = resultPixels(frame, field) > 20;
        }
    }
    keep("tictactoe", frame.picture, "result");
    ASSERT_TRUE(decided) << "no result above the field after five moves";

    // The next click starts a new game: every mark goes at once, the winning line (red like
    // the "X") and the result as they fade out.
    const int before[9] = {marks[0], marks[1], marks[2], marks[3], marks[4], marks[5], marks[6], marks[7], marks[8]};
    clickCell(frame, field, 4);
    ASSERT_TRUE(awaitMarks(frame, field, before, marks, why)) << why;
    bool cleared = false;
    const DWORD start = GetTickCount();
    while (!cleared && GetTickCount() - start < 15000) {
        ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
        marksOnFrame(frame, field, marks);
        cleared = resultPixels(frame, field) == 0;
        for (int cell = 0; cell < 9; ++cell)
            cleared = cleared && marks[cell] == 0;
    }
    for (int cell = 0; cell < 9; ++cell)
        EXPECT_EQ(0, marks[cell]) << "cell " << cell << " after the new game's click";
    EXPECT_EQ(0, resultPixels(frame, field)) << "the result is gone";
    keep("tictactoe", frame.picture, "new-game");
}

} // namespace scenario
