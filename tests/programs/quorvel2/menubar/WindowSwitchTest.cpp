// The design switch: it waits for the bar to leave, makes the change once, fades in twenty
// steps, keeps the bar out of its picture, and shows one box for a damaged design.
#include "MenuBarFixture.h"
#include "TestPackage.h"

#include "platform/Modal.h"
#include "shell/WindowSwitch.h"

#include "render/RenderTexture.h"
#include "render/StructTexture.h"

#include <string>

namespace {

// Drives a window's design switch by hand, with the load, apply and message box functions replaced
// by ones that only count and record. The counters are static because the hooks are plain function
// pointers; the fixture resets them before each test and puts the earlier hooks back afterwards. A
// test asks the window for a change, takes the running switch from it and calls step until that
// returns false. The snapshot test takes no step and reads the switch's picture instead.
struct StepLog
{
    static int loads;
    static int applies;
    static int boxes;
    static std::wstring caption, text;
    static bool loadResult;
    static bool load(BasePackage*)
    {
        ++loads;
        return loadResult;
    }
    static void apply(Window*, BasePackage*) { ++applies; }
    // Answers at once, so no real box blocks the run. Null texts become empty because a wstring
    // must not be built from a null pointer.
    static int WINAPI box(HWND, LPCWSTR shown, LPCWSTR title, UINT)
    {
        ++boxes;
        text = shown ? shown : L"";
        caption = title ? title : L"";
        return IDOK;
    }
};
int StepLog::loads = 0;
int StepLog::applies = 0;
int StepLog::boxes = 0;
std::wstring StepLog::caption;
std::wstring StepLog::text;
bool StepLog::loadResult = true;

class WindowSwitch : public MenuBarFixture
{
protected:
    void SetUp() override
    {
        MenuBarFixture::SetUp();
        // A skip raised in the base SetUp only returns from that function, so it has to be checked
        // again here.
        if (IsSkipped())
            return;
        saved = Window::Switch::steps;
        savedBox = Modal::messageBoxFunction;
        Window::Switch::steps.load = StepLog::load;
        Window::Switch::steps.apply = StepLog::apply;
        Modal::messageBoxFunction = StepLog::box;
        StepLog::loads = StepLog::applies = StepLog::boxes = 0;
        StepLog::loadResult = true;
    }
    void TearDown() override
    {
        MenuBarFixture::TearDown();
        Window::Switch::steps = saved;
        Modal::messageBoxFunction = savedBox;
    }

    Window::Switch::DesignSteps saved;
    Modal::MessageBoxFunction savedBox;
    TestPackage design{String(L"Blue")};
};

TEST_F(WindowSwitch, WaitsForTheBarThenChangesOnceAndFadesInTwentySteps)
{
    frame();
    pointAtBar(0);
    openBar();
    ASSERT_TRUE(window->changeDesign(&design));
    EXPECT_FALSE(window->changeDesign(&design)) << "one switch at a time";
    Window::Switch* running = window->getSwitch();
    // Waiting counts as running: step returns true while nothing is loaded yet.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(running->step());
    EXPECT_EQ(StepLog::loads, 0) << "the bar is still in";
    fake.cursor = intvec2d(width / 2, height - 20);
    // The limit of 200 frames lets a bar that never closes fail the assert below instead of
    // hanging the test.
    for (int i = 0; i < 200 && !menu()->isClosed(); ++i)
        frame();
    ASSERT_TRUE(menu()->isClosed());
    EXPECT_TRUE(running->step());
    EXPECT_EQ(StepLog::loads, 1);
    EXPECT_EQ(StepLog::applies, 1);
    EXPECT_EQ(running->getAlpha(), 255);
    // Starts at 1 for the step above, which made the change. The loop adds 19 more, and the final
    // call that returns false is not counted.
    int fadeSteps = 1;
    while (running->step())
        ++fadeSteps;
    EXPECT_EQ(fadeSteps, 20);
    EXPECT_EQ(StepLog::loads, 1);
    EXPECT_FALSE(running->step()) << "finished stays finished";
}

TEST_F(WindowSwitch, DamagedDesignShowsOneBoxWithItsNameAndKeepsTheDesign)
{
    StepLog::loadResult = false;
    // The percent signs would garble the text if the name were ever used as a format string.
    TestPackage broken{String(L"100% broken %d")};
    ASSERT_TRUE(window->changeDesign(&broken));
    Window::Switch* running = window->getSwitch();
    EXPECT_FALSE(running->step());
    // The second call checks that a failed switch stays ended and does not show its box again.
    EXPECT_FALSE(running->step());
    EXPECT_EQ(StepLog::boxes, 1);
    EXPECT_EQ(L"Design damaged", StepLog::caption);
    EXPECT_EQ(L"The design \"100% broken %d\" is damaged and cannot be loaded.", StepLog::text)
        << "the name shows as typed";
    EXPECT_EQ(StepLog::applies, 0);
    EXPECT_EQ(running->getAlpha(), 0) << "no fade";
}

TEST_F(WindowSwitch, SnapshotHoldsTheViewWithoutTheBar)
{
    const std::vector<uint32_t> withBar = openBarOverGlass();
    ASSERT_FALSE(withBar.empty());
    const int x = menu()->getRect().left + 34;
    const int y = 30;
    ASSERT_NE(pixel(withBar, x, y), 0u) << "the bar shows in a normal frame";

    ASSERT_TRUE(window->changeDesign(&design));
    RenderTexture* snapshot = window->getSwitch()->getSnapshot();
    ASSERT_NE(snapshot, nullptr);
    // The copy lives in system memory so that the processor can lock and read it.
    StructTexture copy(String(L"SwitchSnapshotCopy"), snapshot->width, snapshot->height, 1, 0, D3DFMT_A8R8G8B8,
                       D3DPOOL_SYSTEMMEM);
    snapshot->readBack(copy);
    D3DLOCKED_RECT locked;
    ASSERT_TRUE(SUCCEEDED(copy.getD3DTexture()->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)));
    // Pitch is in bytes and can exceed width times 4, so the row is found on a byte pointer before
    // x counts pixels.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch);
    const uint32_t shot = row[x] & 0xffffff;
    copy.getD3DTexture()->UnlockRect(0);
    EXPECT_EQ(shot, 0u) << "the view's clear colour, no bar";
    EXPECT_TRUE(menu()->isVisible()) << "the bar is shown again";
}

} // namespace
