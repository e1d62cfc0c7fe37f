// Captured frames of a space over a grey room: the frosted panel, a dragged item drawn beyond
// the panel's edge, the backward button grey at the start of the history, and no selection
// frames while the panel opens.
#include "SpaceFixture.h"

#include "DeviceWindow.h"

#include "core/Resolution.h"
#include "core/Timer.h"
#include "platform/Window.h"

#include <cstdlib>

namespace {

const int width = 320, height = 240;
// The macro sets the top byte to 0xFF, so comparisons with a read pixel mask it off and leave
// 0x404040.
const D3DCOLOR room = D3DCOLOR_XRGB(64, 64, 64);

class FrameLink : public FakeLink
{
public:
    intvec2d getViewSize(Window*) override { return intvec2d(width, height); }
};

class SpaceFrame : public SpaceTest
{
protected:
    // One device serves the whole suite. If it cannot be opened, device stays null and SetUp skips
    // each test instead of failing it.
    static void SetUpTestSuite()
    {
        if (!openDeviceWindow(L"QuorvelSpaceFrameTest", L"Space frame", WS_OVERLAPPEDWINDOW, width, height,
                              &face, 0x40F, deviceWindow, wrapper))
            return;
        device = D3D::Device::device;
    }

    static void TearDownTestSuite()
    {
        closeDeviceWindow(deviceWindow, wrapper);
        device = nullptr;
    }

    // The base set-up runs first because the camera and context are copied from its link. From
    // here on tests must move the cursor through frameLink, as that is the link the manager asks.
    void SetUp() override
    {
        SpaceTest::SetUp();
        if (!device)
            GTEST_SKIP() << "no Direct3D device on this display";
        // The size comes from the back buffer and not from the constants, so the projection and
        // the pixel lookup both match the picture that is read back.
        const D3DPRESENT_PARAMETERS& parameters = D3D::getDevice()->getMainSwapChain()->presentParameters();
        frameLink.camera = link.camera;
        frameLink.camera.updateProjection(
            Resolution(int(parameters.BackBufferWidth), int(parameters.BackBufferHeight)));
        frameLink.camera.update();
        frameLink.context = link.context;
        VirtualSpaceManager::link = &frameLink;
        size = intvec2d(int(parameters.BackBufferWidth), int(parameters.BackBufferHeight));
    }

    // One frame: the room cleared, the space updated and drawn; the target read back.
    void frame(VirtualSpace* space)
    {
        const Camera& camera = frameLink.camera;
        device->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&camera.view));
        device->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&camera.projection));
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, room, 1.0f, 0);
        device->BeginScene();
        // The update comes before the drawing, so cursor moves and selection changes made since
        // the last call are in this picture. Each call also advances the fade by one step.
        space->updateIfChanged();
        space->render();
        device->EndScene();
        pixels = readRenderTarget(device);
    }

    // Projects a world point with the frame's camera and returns the colour there without its top
    // byte. A point off the picture, or a picture that is too small, gives 0xDEADBEEF, which no
    // masked colour can equal because its top byte is set.
    uint32_t pixelAt(const vec3d& world)
    {
        vec3d p = world;
        p.projectToScreen(frameLink.camera.viewProjection, size);
        int x = int(p.x), y = int(p.y);
        if (x < 0 || y < 0 || x >= size.x || y >= size.y || pixels.size() < size_t(size.x * size.y))
            return 0xDEADBEEF;
        return pixels[size_t(y) * size.x + x] & 0xFFFFFF;
    }

    // Shift 0 is blue, 8 is green and 16 is red.
    static int channel(uint32_t colour, int shift) { return int((colour >> shift) & 0xFF); }

    static IDirect3DDevice9* device;
    static HWND deviceWindow;
    static WinShell::Window* wrapper;
    static D3D::Device::SwapChain::Interface face;
    FrameLink frameLink;
    intvec2d size;
    std::vector<uint32_t> pixels;
};

IDirect3DDevice9* SpaceFrame::device = nullptr;
HWND SpaceFrame::deviceWindow = nullptr;
WinShell::Window* SpaceFrame::wrapper = nullptr;
D3D::Device::SwapChain::Interface SpaceFrame::face;

TEST_F(SpaceFrame, ThePanelIsFrostedAndADraggedItemShowsBeyondIt)
{
    VirtualSpace* space = open(makeFolder(L"frame", {L"one.txt", L"two.txt"}), vec3d(0.0f, 0.0f, 7.5f));
    ASSERT_TRUE(space);
    // Enough frames for the opening to finish; the assertion after them stops the test if it has
    // not.
    for (int i = 0; i < 15; ++i)
        frame(space);
    ASSERT_EQ(VirtualSpace::Idle, space->getFadeState());
    const OrientedBox& panel = space->getPanel();
    // Between the two cells: the glass tinted (248, 235, 235, 235) over the room.
    const vec3d between(panel.center.x + panel.axis2.x * (panel.half2 - 0.05f),
                        panel.center.y + panel.axis2.y * (panel.half2 - 0.05f),
                        panel.center.z + panel.axis2.z * (panel.half2 - 0.05f));
    uint32_t glass = pixelAt(between);
    // Blending 235 at 248 of 255 over the room's 64 gives about 228.5 + 1.8 = 230, inside the
    // tolerance of 6 around 229.
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(229, channel(glass, shift), 6) << std::hex << glass;
    // One unit past the panel's edge along its first axis. The point must show the bare room
    // before the drag, or the later difference would prove nothing.
    const vec3d outside(panel.center.x + panel.axis1.x * (panel.half1 + 1.0f), panel.center.y,
                        panel.center.z + panel.axis1.z * (panel.half1 + 1.0f));
    EXPECT_EQ(uint32_t(room & 0xFFFFFF), pixelAt(outside));

    // The item follows the cursor off the panel and is drawn there, over the room.
    VirtualSpace::Item* item = find(space, L"two.txt");
    ASSERT_TRUE(item);
    // The press has to land on the item before the cursor leaves the panel; the move itself is
    // noticed during the following frames.
    frameLink.pointAt(item->getBox().center);
    space->onLeftButtonDown(frameLink.context);
    frameLink.pointAt(outside);
    frame(space);
    frame(space);
    ASSERT_TRUE(item->isDragged());
    EXPECT_NE(uint32_t(room & 0xFFFFFF), pixelAt(outside));
    space->onLeftButtonUp(frameLink.context);
    // After the release the cursor goes far away, so neither the drag nor a hover can colour the
    // point that is checked.
    frameLink.pointAt(vec3d(0.0f, 0.0f, 100.0f));
    frame(space);
    EXPECT_EQ(uint32_t(room & 0xFFFFFF), pixelAt(outside));
}

TEST_F(SpaceFrame, TheBackwardButtonIsGreyAtTheStartOfTheHistory)
{
    std::wstring path = makeFolder(L"history", {L"file.txt"});
    // The inner folder is made before the space opens, so that it is listed as an item and can be
    // navigated into.
    makeFolder(L"history\\inner", {L"deep.txt"});
    VirtualSpace* space = open(path, vec3d(0.0f, 0.0f, 7.5f));
    ASSERT_TRUE(space);
    for (int i = 0; i < 15; ++i)
        frame(space);
    uint32_t grey = pixelAt(space->getButton(2).getBox().center);
    EXPECT_LE(std::abs(channel(grey, 0) - channel(grey, 16)), 8) << std::hex << grey;
    // The room is grey as well and would pass the check above, so this one makes sure that a
    // button was drawn at all.
    EXPECT_NE(uint32_t(room & 0xFFFFFF), grey);

    VirtualSpace::Item* inner = find(space, L"inner");
    ASSERT_TRUE(inner);
    inner->setSelected(true, true);
    // Going into the inner folder adds a history entry and moves the position to 1, which gives
    // the backward button somewhere to go.
    space->navigateTo(ItemIDList::fromPath(String(at(L"history\\inner").c_str())), true, inner);
    frame(space);
    frame(space);
    ASSERT_EQ(1, space->getHistoryPos());
    uint32_t blue = pixelAt(space->getButton(2).getBox().center);
    // In a grey pixel blue and red are nearly equal; here blue must lead by more than 30.
    EXPECT_GT(channel(blue, 0), channel(blue, 16) + 30) << std::hex << blue;
}

TEST_F(SpaceFrame, ASelectedItemShowsItsFrameOnlyOnceThePanelHasOpened)
{
    VirtualSpace* space = open(makeFolder(L"opening", {L"one.txt", L"two.txt"}), vec3d(0.0f, 0.0f, 7.5f));
    ASSERT_TRUE(space);
    VirtualSpace::Item* item = find(space, L"one.txt");
    ASSERT_TRUE(item);
    // With the frame time step at 0 the fade stands still, so two frames differ only by the
    // selection; the first frames at that step let the item's picture load.
    auto framesWithAndWithout = [&](std::vector<uint32_t>& with, std::vector<uint32_t>& without) {
        // The time step is global, so it is set back to 1 at the end of the helper; left at 0, the
        // frames after it would never finish the opening.
        Timer::frameFactor = 0.0f;
        for (int i = 0; i < 5; ++i)
            frame(space);
        item->setSelected(true, false);
        frame(space);
        with = pixels;
        item->setSelected(false, false);
        frame(space);
        without = pixels;
        Timer::frameFactor = 1.0f;
    };
    std::vector<uint32_t> with, without;
    // Four frames leave the panel partly open. The state is asserted before and after the
    // captures, since both must fall within the opening.
    for (int i = 0; i < 4; ++i)
        frame(space);
    ASSERT_EQ(VirtualSpace::Opening, space->getFadeState());
    framesWithAndWithout(with, without);
    ASSERT_EQ(VirtualSpace::Opening, space->getFadeState());
    // Two empty captures would compare equal and pass the next check without showing anything.
    ASSERT_FALSE(with.empty());
    EXPECT_TRUE(with == without) << "a selection frame was drawn while opening";
    for (int i = 0; i < 15; ++i)
        frame(space);
    ASSERT_EQ(VirtualSpace::Idle, space->getFadeState());
    // The same captures on the open panel must differ. Without this, the equality above would also
    // hold if selection were never drawn.
    framesWithAndWithout(with, without);
    EXPECT_FALSE(with == without) << "no selection frame once open";
}

} // namespace
