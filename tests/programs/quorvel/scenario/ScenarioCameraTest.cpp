// The previous desktop's camera as a user steers it: the desktop menu's camera entries fly the
// view to another place, the panel's wheel zooms it, and the direction survives a restart; a
// double click on the wallpaper frame flies to it and Esc back.
#include "QuorvelScenario.h"
#include "ScenarioSession.h"
#include "StandInProcess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <math.h>

#include <string>
#include <vector>

namespace {

const wchar_t quorvelKey[] = L"Software\\Quorvel";
const wchar_t quorvelProgram[] = L"programs/quorvel/quorvel.exe";
const wchar_t quorvelClass[] = L"Quorvel Window Class";

std::wstring temporaryPath(const wchar_t* name)
{
    wchar_t folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name;
}

bool sameCamera(const Frame& a, const Frame& b)
{
    for (int i = 0; i < 16; ++i)
        if (a.viewProjection[i] != b.viewProjection[i])
            return false;
    return true;
}

class ScenarioCamera : public ::testing::Test
{
protected:
    void SetUp() override
    {
        quorvelScenario::freshProgramData(true);
        ASSERT_TRUE(standIn.start());
        ASSERT_TRUE(standIn.waitForProgman());
    }

    void TearDown() override { program.stop(); }

    void startProgram()
    {
        ASSERT_TRUE(program.start(temporaryPath(L"QuorvelCameraFrame.bmp")));
        ASSERT_TRUE(program.waitForWindow(standIn.shellView(), 60000)) << "exit code " << program.exitCode();
        ASSERT_TRUE(program.waitForFirstFrame(60000)) << "exit code " << program.exitCode();
    }

    // A frame also from a resting program: a command outside the menu's range only asks for a
    // redraw, and the redraw serves the request.
    bool frameOf(Frame& frame, std::string& why)
    {
        for (int attempt = 0; attempt < 10; ++attempt) {
            PostMessageW(program.window(), WM_COMMAND, 0, 0);
            if (program.requestFrame(frame, 3000, why))
                return true;
        }
        return false;
    }

    // Frames until the camera stands still (a flight is 40 frames); false when it kept moving.
    bool settledFrame(Frame& frame)
    {
        std::string why;
        Frame last;
        if (!frameOf(last, why)) {
            ADD_FAILURE() << why;
            return false;
        }
        for (int i = 0; i < 150; ++i) {
            if (!frameOf(frame, why)) {
                ADD_FAILURE() << why;
                return false;
            }
            if (sameCamera(frame, last))
                return true;
            last = frame;
        }
        return false;
    }

    // Frames until the camera has left where it stood (a frame already under way when the
    // command came still shows the old place), then until it stands still again.
    bool frameAfterMove(const Frame& from, Frame& frame)
    {
        std::string why;
        for (int i = 0; i < 150; ++i) {
            if (!frameOf(frame, why)) {
                ADD_FAILURE() << why;
                return false;
            }
            if (!sameCamera(frame, from))
                break;
        }
        return settledFrame(frame);
    }

    // The stored "CurCamDir" as its five floats; empty when it is missing or not 20 bytes.
    std::vector<float> storedDirection()
    {
        uint8_t bytes[24] = {};
        DWORD size = sizeof bytes;
        if (RegGetValueW(HKEY_CURRENT_USER, quorvelKey, L"CurCamDir", RRF_RT_REG_BINARY, nullptr, bytes, &size) !=
                ERROR_SUCCESS ||
            size != 20)
            return {};
        std::vector<float> fields(5);
        memcpy(fields.data(), bytes, 20);
        return fields;
    }

    StandInProcess standIn;
    ProgramProcess program{quorvelProgram, quorvelClass};
};

} // namespace

TEST_F(ScenarioCamera, TheMenusPresetsFlyTheViewAndTheDirectionSurvivesARestart)
{
    startProgram();
    Frame start, above, restarted;
    ASSERT_TRUE(settledFrame(start));
    EXPECT_TRUE(storedDirection().empty()) << "preset 0 at the first start, nothing written";

    PostMessageW(program.window(), WM_COMMAND, 30028, 0);
    ASSERT_TRUE(frameAfterMove(start, above));
    EXPECT_FALSE(sameCamera(start, above)) << "the view flew";
    // From above, the floor's middle lies in the middle of the picture.
    float px = 0.0f, py = 0.0f;
    ASSERT_TRUE(above.project(0.0f, 0.0f, 8.1f, px, py));
    EXPECT_NEAR(above.picture.width / 2.0f, px, above.picture.width * 0.02f);
    EXPECT_NEAR(above.picture.height / 2.0f, py, above.picture.height * 0.02f);
    const std::vector<float> stored = storedDirection();
    ASSERT_EQ(5u, stored.size());
    EXPECT_EQ(-1.0f, stored[1]);

    // The panel, then a wheel notch: two zoom steps.
    PostMessageW(program.window(), WM_COMMAND, 30026, 0);
    Frame shown;
    ASSERT_TRUE(settledFrame(shown));
    PostMessageW(program.window(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    Frame zoomed;
    ASSERT_TRUE(frameAfterMove(shown, zoomed));
    EXPECT_FALSE(sameCamera(shown, zoomed));
    ASSERT_EQ(5u, storedDirection().size());
    EXPECT_NEAR(0.16f - 0.09f, storedDirection()[4], 1e-6f) << "zoom position 3 + 2: 16 hundredths";

    ASSERT_TRUE(program.quit(30000));
    startProgram();
    ASSERT_TRUE(settledFrame(restarted));
    EXPECT_TRUE(sameCamera(zoomed, restarted)) << "the same place after the restart";
    ASSERT_TRUE(program.quit(30000));
}

namespace {

const wchar_t desktopKey[] = L"Control Panel\\Desktop";

// The pixels that are plainly red (the frame's picture, darker or lighter as the room lights it)
// and their middle.
struct RedArea
{
    explicit RedArea(const Picture& picture)
    {
        double sumX = 0.0, sumY = 0.0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const uint32_t p = picture.at(x, y);
                const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
                if (r > 60 && g * 3 < r && b * 3 < r) {
                    ++count;
                    sumX += x;
                    sumY += y;
                }
            }
        if (count) {
            x = int(sumX / count);
            y = int(sumY / count);
        }
        share = picture.width && picture.height ? double(count) / (double(picture.width) * picture.height) : 0.0;
    }
    int count = 0;
    int x = 0, y = 0;
    double share = 0.0;
};

// The desktop's "Wallpaper" value as it was, put back at the end of the scope.
struct DesktopWallpaperKept
{
    DesktopWallpaperKept()
    {
        DWORD size = sizeof saved;
        had = RegGetValueW(HKEY_CURRENT_USER, desktopKey, L"Wallpaper", RRF_RT_REG_SZ, nullptr, saved, &size) ==
              ERROR_SUCCESS;
    }
    ~DesktopWallpaperKept()
    {
        if (had)
            RegSetKeyValueW(HKEY_CURRENT_USER, desktopKey, L"Wallpaper", REG_SZ, saved,
                            DWORD((wcslen(saved) + 1) * sizeof(wchar_t)));
        else
            RegDeleteKeyValueW(HKEY_CURRENT_USER, desktopKey, L"Wallpaper");
    }
    wchar_t saved[MAX_PATH] = {};
    bool had = false;
};

bool nearCamera(const Frame& a, const Frame& b)
{
    for (int i = 0; i < 16; ++i)
        if (fabsf(a.viewProjection[i] - b.viewProjection[i]) > 1e-4f * (1.0f + fabsf(a.viewProjection[i])))
            return false;
    return true;
}

void leftButton(DWORD flag)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flag;
    SendInput(1, &input, sizeof input);
}

} // namespace

TEST_F(ScenarioCamera, ADoubleClickOnTheWallpaperFrameFliesToItAndEscReturns)
{
    // A red picture of sixteen bits per channel as the desktop's wallpaper.
    const std::string picture = unixBuildDir() + "/tests/q14c-scenario-red.png";
    ASSERT_TRUE(runNative("convert -size 800x500 xc:'rgb(230,0,0)' -depth 16 PNG48:'" + picture + "'", 60000));
    std::wstring windowsPicture = L"Z:" + std::wstring(picture.begin(), picture.end());
    for (wchar_t& c : windowsPicture)
        if (c == L'/')
            c = L'\\';
    const DesktopWallpaperKept kept;
    RegSetKeyValueW(HKEY_CURRENT_USER, desktopKey, L"Wallpaper", REG_SZ, windowsPicture.c_str(),
                    DWORD((windowsPicture.size() + 1) * sizeof(wchar_t)));
    // User A looks across the room at the +y wall; no flight on its own while the test waits.
    const float across[5] = {0.0f, 0.6f, 0.0f, -0.4f, 0.0f};
    RegSetKeyValueW(HKEY_CURRENT_USER, quorvelKey, L"UserCamDirA", REG_BINARY, across, sizeof across);
    const int32_t off = 0;
    RegSetKeyValueW(HKEY_CURRENT_USER, quorvelKey, L"Activate Wallpaper Waiting Time", REG_BINARY, &off, sizeof off);

    startProgram();
    Frame start, wall, viewed, back;
    ASSERT_TRUE(settledFrame(start));
    PostMessageW(program.window(), WM_COMMAND, 30033, 0);
    ASSERT_TRUE(frameAfterMove(start, wall));
    const RedArea onWall(wall.picture);
    ASSERT_GT(onWall.count, 500) << "the frame shows the sixteen-bit picture";
    EXPECT_LT(onWall.share, 0.4);

    POINT at = {onWall.x, onWall.y};
    ClientToScreen(program.window(), &at);
    SetCursorPos(at.x, at.y);
    Sleep(200);
    for (int click = 0; click < 2; ++click) {
        leftButton(MOUSEEVENTF_LEFTDOWN);
        leftButton(MOUSEEVENTF_LEFTUP);
    }
    ASSERT_TRUE(frameAfterMove(wall, viewed));
    const RedArea inView(viewed.picture);
    EXPECT_GT(inView.share, 0.5) << "the frame fills the view";
    const uint32_t middle = viewed.picture.at(viewed.picture.width / 2, viewed.picture.height / 2);
    EXPECT_GT(int(middle >> 16 & 0xFF), 3 * int(middle & 0xFF)) << std::hex << middle;

    PostMessageW(program.window(), WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_TRUE(frameAfterMove(viewed, back));
    EXPECT_TRUE(nearCamera(wall, back)) << "Esc flies back to where the double click came from";
    ASSERT_TRUE(program.quit(30000));
    DeleteFileW(windowsPicture.c_str());
}
