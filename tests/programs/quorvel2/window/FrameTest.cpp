// A window's frame on the real device: the room's calls at the render view's callbacks, the
// environment map's faces, the milk glass, the opaque frame, the device reset after a resize
// with the physics pause, and the installer's commands (rescans that keep known packages).
#include "WindowFixture.h"

#include "decorations/DecoManager.h"
#include "decorations/DecoPackage.h"
#include "decorations/Design.h"
#include "shell/Standby.h"
#include "shell/WindowManager.h"

#include "core/Timer.h"
#include "render/RenderTexture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Runs a real window frame by frame and checks what it asked of its room. The fixture answers the
// Standby probes with never, puts TestClock in place of the window's clock and zeroes the shared
// frame counter, so time moves as a test sets it. RoomRecorder notes the room's calls as strings;
// the tests render or send messages and compare the list that take() hands over. Taking also
// empties the list, so a comparison covers the calls since the take before it.
bool never(Window*)
{
    return false;
}

class WindowFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedProbes = Standby::probes;
        Standby::probes.isCovered = never;
        Standby::probes.isHidden = never;
        Standby::probes.windowCanIdle = never;
        savedClock = Window::clock;
        Window::clock = TestClock::read;
        // The resize test counts from this value: a pause of 5000 ms ends at 15000.
        TestClock::now = 10000;
        Timer::frameCounter.store(0);
        window = firstWindow();
        ASSERT_NE(nullptr, window);
        ASSERT_NE(nullptr, window->getSwapChain());
        ASSERT_NE(nullptr, window->getRoom());
    }
    void TearDown() override
    {
        Standby::probes = savedProbes;
        Window::clock = savedClock;
        Timer::frameCounter.store(0);
    }

    // Taking the list drops the other calls too, so the next count starts from nothing.
    int faces()
    {
        std::vector<std::string> calls = recorder.take();
        return int(std::count(calls.begin(), calls.end(), std::string("face")));
    }

    Window* window = nullptr;
    RoomRecorder recorder;
    Standby::Probes savedProbes;
    DWORD (*savedClock)();
};

// Takes a waiting WM_QUIT out of the queue, so it neither ends a later message loop nor answers
// the next question.
bool quitPosted()
{
    MSG message;
    return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

} // namespace

TEST_F(WindowFrame, RoomDrawsAtTheViewsCallbacksWithTheirArguments)
{
    windowManager->setBloom(true);
    ASSERT_TRUE(D3D::getDevice()->getBlurOverlay().isReady()) << "the overlay pass needs the blur";
    // A frame first, so that no milk-glass refresh asked for earlier draws the room as well.
    window->render();
    recorder.take();
    window->requestEnvMapUpdate();
    window->render();
    std::vector<std::string> expected;
    // Six faces with three calls make 18 entries; the two room passes after them make 20.
    for (int face = 0; face < 6; ++face)
        expected.insert(expected.end(), {"face", "flare off", "flare on"});
    expected.push_back("render 1 1");
    expected.push_back("render 1 0");
    EXPECT_EQ(expected, recorder.take()) << "six faces, the room after BeginScene, then in the overlay pass";

    window->getSwapChain()->pickColour(0.5f, 0.5f);
    EXPECT_EQ(std::vector<std::string>{"render 1 1"}, recorder.take()) << "the pick pass";
    windowManager->setBloom(false);
    window->render();
    EXPECT_EQ(std::vector<std::string>{"render 1 1"}, RoomRecorder::only(recorder.take(), "render"))
        << "no overlay pass without bloom";
}

TEST_F(WindowFrame, FrameIsOpaqueAfterTheUserInterface)
{
    D3D::Device::SwapChain* view = window->getSwapChain();
    IDirect3DDevice9* device = D3D::Device::device;
    RenderTexture* target =
        RenderTexture::acquire(60, 64, &RenderTexture::getList(), 64, D3DFMT_A8R8G8B8, false, true);
    ASSERT_NE(nullptr, target);
    view->makeCurrent();
    ASSERT_TRUE(view->pushRenderTexture(target, nullptr));
    // The target starts with alpha 0, so a pixel whose alpha the frame does not bring to 255 is
    // found below.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_ARGB(0, 10, 20, 30), 1.0f, 0);
    view->render(1, true, false, 0, 0, true, true, true, true);
    view->popRenderTarget();

    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateOffscreenPlainSurface(64, 64, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr));
    ASSERT_EQ(D3D_OK, device->GetRenderTargetData(target->targetSurface, copy));
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, copy->LockRect(&locked, nullptr, D3DLOCK_READONLY));
    int transparent = 0;
    // The pitch is in bytes and is divided by 4 to step in pixels; the shift by 24 leaves the
    // alpha.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if ((static_cast<const uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x] >> 24) != 255)
                ++transparent;
    copy->UnlockRect();
    copy->Release();
    RenderTexture::remove(target, &RenderTexture::getList());
    EXPECT_EQ(0, transparent);
}

TEST_F(WindowFrame, EnvironmentMapRendersSixFacesFirstThenOnePerFrame)
{
    window->requestEnvMapUpdate();
    window->render();
    EXPECT_EQ(6, faces());
    EXPECT_EQ(0, window->getEnvMapTimer());
    // Seven frames go once round the six faces: the timer is back at 0 in frame 6 and at 1 in
    // frame 7.
    for (int frame = 1; frame <= 7; ++frame) {
        // Longer than the 7 ms a cheap face waits.
        Sleep(20);
        window->render();
        EXPECT_EQ(1, faces()) << "frame " << frame;
        EXPECT_EQ(frame % 6, window->getEnvMapTimer());
    }
}

TEST_F(WindowFrame, FaceCostSetsTheIntervalBetweenFaces)
{
    const struct
    {
        DWORD faceMs;
        float cost;
        int interval;
    } cases[] = {{0, 0.0f, 7}, {46, 1.0f, 90}, {23, 1.0f, 90}, {115, 1.0f, 90}};
    // At 23 ms a face the cost is already 1, and 46 or 115 ms raise it no further. The expected
    // intervals fit 7 + 83 * cost with the fraction cut off: 7 for 0, 90 for 1, and 48 from 48.5
    // for 0.5.
    for (const auto& c : cases) {
        recorder.faceCost = c.faceMs;
        window->requestEnvMapUpdate();
        window->render();
        EXPECT_FLOAT_EQ(c.cost, window->getEnvMapCost()) << c.faceMs << " ms";
        EXPECT_EQ(c.interval, Window::envMapInterval(window->getEnvMapCost())) << c.faceMs << " ms";
    }
    EXPECT_EQ(48, Window::envMapInterval(0.5f));
}

TEST_F(WindowFrame, MilkGlassRefreshesOnlyWhenNeeded)
{
    UserInterface::MilkGlass& glass = window->getMilkGlass();
    // This frame uses up a refresh left over from earlier, so the counter read next stands still
    // until one is requested.
    window->render();
    const int before = glass.frameCounter;
    window->render();
    EXPECT_EQ(before, glass.frameCounter) << "closed menu bar, no switch, no open space";
    EXPECT_FALSE(window->isMilkGlassActive());

    window->requestMilkGlassRefresh();
    window->render();
    EXPECT_EQ(before + 1, glass.frameCounter);
    EXPECT_TRUE(window->isMilkGlassActive());
    window->render();
    EXPECT_EQ(before + 1, glass.frameCounter) << "the request is used up";
    EXPECT_FALSE(window->isMilkGlassActive());
}

TEST_F(WindowFrame, ResizeResetsTheDeviceAndPausesThePhysicsForFiveSeconds)
{
    // 400 / 280 is 1.4286, which the recorder notes as 1.429.
    SendMessageW(window->getHandle(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(400, 280));
    EXPECT_TRUE(RoomRecorder::only(recorder.take(), "physics").empty()) << "the reset waits for the frame";

    // WM_SIZE merely leaves the reset pending; this call carries it out and starts the pause at
    // clock 10000.
    windowManager->processDeferred();
    std::vector<std::string> calls = recorder.take();
    EXPECT_EQ(std::vector<std::string>{"aspect 1.429"}, RoomRecorder::only(calls, "aspect"));
    EXPECT_EQ(std::vector<std::string>{"physics 0"}, RoomRecorder::only(calls, "physics"));
    EXPECT_EQ(std::vector<std::string>{"relayout"}, RoomRecorder::only(calls, "relayout"))
        << "the room's lights and raster follow the new room box";
    EXPECT_EQ(15000, window->getPhysicsPausedUntil());

    // One millisecond short of the end. The counter 15 is a frame on which the pause may end (15 %
    // 16 is 15), so time alone holds it back.
    TestClock::now = 14999;
    Timer::frameCounter.store(15);
    windowManager->processDeferred();
    EXPECT_TRUE(RoomRecorder::only(recorder.take(), "physics").empty()) << "4999 ms later";
    // Now the time is up, but 30 % 16 is 14, so the check is not due yet. It is at 31.
    TestClock::now = 15000;
    Timer::frameCounter.store(30);
    windowManager->processDeferred();
    EXPECT_TRUE(RoomRecorder::only(recorder.take(), "physics").empty()) << "not a 16th frame";
    Timer::frameCounter.store(31);
    windowManager->processDeferred();
    EXPECT_EQ(std::vector<std::string>{"physics 2"}, RoomRecorder::only(recorder.take(), "physics"));
    EXPECT_EQ(-1, window->getPhysicsPausedUntil());

    // A second pause begins with the clock still at 15000 and the counter at 0, so neither can end
    // it and the focus must.
    Timer::frameCounter.store(0);
    SendMessageW(window->getHandle(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(400, 280));
    windowManager->processDeferred();
    EXPECT_EQ(std::vector<std::string>{"physics 0"}, RoomRecorder::only(recorder.take(), "physics"));
    SendMessageW(window->getHandle(), WM_SETFOCUS, 0, 0);
    EXPECT_EQ(std::vector<std::string>{"physics 2"}, RoomRecorder::only(recorder.take(), "physics"))
        << "the focus ends the pause at once";
    EXPECT_EQ(-1, window->getPhysicsPausedUntil());
    SendMessageW(window->getHandle(), WM_SETFOCUS, 0, 0);
    EXPECT_TRUE(RoomRecorder::only(recorder.take(), "physics").empty()) << "no pause, nothing to end";

    SendMessageW(window->getHandle(), WM_SIZE, SIZE_MINIMIZED, 0);
    windowManager->processDeferred();
    EXPECT_TRUE(RoomRecorder::only(recorder.take(), "physics").empty()) << "minimising asks for no reset";
}

TEST_F(WindowFrame, InstallerCommandsOnlyWhileItsMutexExists)
{
    const HWND handle = window->getHandle();
    // Clears a quit that may still be waiting, which would spoil the first check.
    quitPosted();
    SendMessageW(handle, WM_SETTINGCHANGE, 0xFFFF, 0);
    EXPECT_FALSE(quitPosted()) << "no installer, no quit";

    // The mutex need not be owned; that its name exists tells the window an installer is running.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"QuorvelSetup");
    ASSERT_NE(nullptr, mutex);
    // Both reload commands are answered with 0 and must not end the program.
    for (WPARAM command : {WPARAM(0xFFFD), WPARAM(0xFFFE)}) {
        EXPECT_EQ(0, SendMessageW(handle, WM_SETTINGCHANGE, command, 0));
        EXPECT_FALSE(quitPosted()) << command;
    }
    EXPECT_EQ(0, SendMessageW(handle, WM_SETTINGCHANGE, 0xFFFF, 0));
    EXPECT_TRUE(quitPosted()) << "0xFFFF ends the main loop, whose shut-down saves";
    // Closing the last handle removes the name, so the same command has no effect afterwards.
    CloseHandle(mutex);

    SendMessageW(handle, WM_SETTINGCHANGE, 0xFFFF, 0);
    EXPECT_FALSE(quitPosted()) << "the installer has gone";
}

TEST_F(WindowFrame, InstallerReloadsAreRescansThatKeepTheKnownPackages)
{
    // The test sets up managers of its own over a temporary folder and needs both globals free for
    // that.
    if (decoManager || design)
        GTEST_SKIP() << "the program's own managers are set up";
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps test runs at the same time out of each other's folders.
    const std::wstring folder = std::wstring(temp) + L"quorvel-installer-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    const std::wstring files[] = {L"Decorations\\Kept.dec", L"Designs\\Kept.tme", L"Decorations\\New.dec",
                                  L"Designs\\New.tme"};
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW((folder + L"Decorations").c_str(), nullptr);
    CreateDirectoryW((folder + L"Designs").c_str(), nullptr);
    auto write = [&](const std::wstring& name) {
        HANDLE file = CreateFileW((folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        // Eight bytes, "v1.1" and four zeros, are enough for loadAll to count the file as a
        // package.
        WriteFile(file, "v1.1\0\0\0\0", 8, &written, nullptr);
        CloseHandle(file);
    };
    write(files[0]);
    write(files[1]);
    {
        DecoManager decorations{String(folder.c_str())};
        Design designs{String(folder.c_str())};
        decorations.loadAll();
        designs.loadAll();
        ASSERT_EQ(1, *decorations.getPackages().getCountRef());
        ASSERT_EQ(1, *designs.getPackages().getCountRef());
        // The addresses are kept to show later that the rescan left these very objects in place
        // and did not build them anew.
        DecoManager::Package* keptDecoration = decorations.getPackages().getHead()->element;
        Design::Package* keptDesign = designs.getPackages().getHead()->element;
        // These files appear after the first load, as if an installer had just copied them.
        write(files[2]);
        write(files[3]);

        HANDLE mutex = CreateMutexW(nullptr, FALSE, L"QuorvelSetup");
        ASSERT_NE(nullptr, mutex);
        // The two commands together bring both lists from one package to two.
        SendMessageW(window->getHandle(), WM_SETTINGCHANGE, 0xFFFE, 0);
        SendMessageW(window->getHandle(), WM_SETTINGCHANGE, 0xFFFD, 0);
        CloseHandle(mutex);
        // Packages whose files stayed are the same objects: nothing that holds them dangles.
        EXPECT_EQ(2, *decorations.getPackages().getCountRef());
        // The known package is still at the head, so the new one was put in behind it.
        EXPECT_EQ(keptDecoration, decorations.getPackages().getHead()->element);
        EXPECT_EQ(2, *designs.getPackages().getCountRef());
        EXPECT_EQ(keptDesign, designs.getPackages().getHead()->element);
        // Rooms that took one of these designs let it go before the designs do.
        for (SCList<Design::Package>::Node* p = designs.getPackages().getHead(); p; p = p->next)
            p->element->delInstances();
    }
    // The files go first because RemoveDirectoryW takes empty folders only, and the managers that
    // loaded them are already destroyed at the end of the block above.
    for (const std::wstring& name : files)
        DeleteFileW((folder + name).c_str());
    RemoveDirectoryW((folder + L"Decorations").c_str());
    RemoveDirectoryW((folder + L"Designs").c_str());
    RemoveDirectoryW(folder.c_str());
}
