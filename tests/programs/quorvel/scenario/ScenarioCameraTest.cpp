// The previous desktop's camera as a user steers it: the desktop menu's camera entries fly the
// view to another place, the panel's wheel zooms it, and the direction survives a restart.
#include "ScenarioSession.h"
#include "StandInProcess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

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
        resetProgramData(quorvelKey, true);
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
