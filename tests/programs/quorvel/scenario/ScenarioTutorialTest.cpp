// The mini tutorial in the running program: its panel opens by itself at a first start and
// stays closed once stored closed until the menu command opens it; the start variable runs its
// lesson, which shut-down stops.
#include "QuorvelScenario.h"
#include "ScenarioSession.h"
#include "StandInProcess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

const wchar_t quorvelKey[] = L"Software\\Quorvel";
const wchar_t quorvelProgram[] = L"programs/quorvel/quorvel.exe";
const wchar_t quorvelClass[] = L"Quorvel Window Class";
const wchar_t lessonVariable[] = L"QUORVEL_TUTORIAL_LESSON";

bool closeTo(uint32_t pixel, int r, int g, int b)
{
    const int pr = (pixel >> 16) & 255, pg = (pixel >> 8) & 255, pb = pixel & 255;
    return abs(pr - r) <= 6 && abs(pg - g) <= 6 && abs(pb - b) <= 6;
}

// The panel's plate (its colour inside the frame lines) left of its caption.
bool showsPanel(const Frame& frame)
{
    return closeTo(frame.picture.at(24, 40), 209, 225, 238);
}

// The text window's title bar.
bool showsTextWindow(const Frame& frame)
{
    return closeTo(frame.picture.at(620, 26), 40, 57, 72);
}

// The stored open state: its 4 bytes as an integer, -1 when missing, -2 for another size.
int storedOpenState()
{
    int value = 0;
    DWORD size = sizeof value;
    const LONG result = RegGetValueW(HKEY_CURRENT_USER, quorvelKey, L"MiniTutorial", RRF_RT_REG_BINARY, nullptr,
                                     &value, &size);
    if (result == ERROR_FILE_NOT_FOUND)
        return -1;
    return result == ERROR_SUCCESS && size == 4 ? value : -2;
}

class ScenarioTutorial : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetEnvironmentVariableW(lessonVariable, nullptr);
        quorvelScenario::freshProgramData(true);
        ASSERT_TRUE(standIn.start());
        ASSERT_TRUE(standIn.waitForProgman());
    }
    void TearDown() override
    {
        program.stop();
        SetEnvironmentVariableW(lessonVariable, nullptr);
    }

    void startProgram()
    {
        wchar_t folder[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH, folder);
        ASSERT_TRUE(program.start(std::wstring(folder) + L"QuorvelTutorialFrame.bmp"));
        ASSERT_TRUE(program.waitForWindow(standIn.shellView(), 60000)) << "exit code " << program.exitCode();
        ASSERT_TRUE(program.waitForFirstFrame(60000)) << "exit code " << program.exitCode();
    }

    // Frames until one satisfies the test; false after the time.
    bool frameShows(bool (*test)(const Frame&), DWORD milliseconds)
    {
        const DWORD start = GetTickCount();
        for (;;) {
            Frame frame;
            std::string why;
            if (program.requestFrame(frame, 30000, why) && test(frame))
                return true;
            if (GetTickCount() - start > milliseconds)
                return false;
            Sleep(200);
        }
    }
    // Frames for the time: true when none satisfied the test.
    bool framesLack(bool (*test)(const Frame&), DWORD milliseconds)
    {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < milliseconds) {
            Frame frame;
            std::string why;
            if (program.requestFrame(frame, 30000, why) && test(frame))
                return false;
            Sleep(200);
        }
        return true;
    }

    StandInProcess standIn;
    ProgramProcess program{quorvelProgram, quorvelClass};
};

} // namespace

TEST_F(ScenarioTutorial, ThePanelOpensAtAFirstStartAndStaysClosedOnceStoredClosed)
{
    ASSERT_EQ(storedOpenState(), -1);
    startProgram();
    EXPECT_TRUE(frameShows(showsPanel, 20000));
    EXPECT_TRUE(framesLack(showsTextWindow, 1500)) << "no lesson starts by itself";
    EXPECT_EQ(storedOpenState(), -1) << "opening by itself stores nothing";
    ASSERT_TRUE(program.quit(30000));

    // As the close button leaves it.
    const int closed = 0;
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, quorvelKey, L"MiniTutorial", REG_BINARY, &closed, 4), ERROR_SUCCESS);
    startProgram();
    EXPECT_TRUE(framesLack(showsPanel, 4000));
    PostMessageW(program.window(), WM_COMMAND, 30025, 0);
    EXPECT_TRUE(frameShows(showsPanel, 20000));
    EXPECT_EQ(storedOpenState(), 1);
    ASSERT_TRUE(program.quit(30000));
    EXPECT_EQ(0u, program.exitCode());
}

TEST_F(ScenarioTutorial, TheStartVariableRunsItsLessonAndShutDownStopsIt)
{
    SetEnvironmentVariableW(lessonVariable, L"6");
    startProgram();
    SetEnvironmentVariableW(lessonVariable, nullptr);
    EXPECT_TRUE(frameShows(showsTextWindow, 20000));
    // Quitting while the lesson waits for the user.
    ASSERT_TRUE(program.quit(30000));
    EXPECT_EQ(0u, program.exitCode());
}
