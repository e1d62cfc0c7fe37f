// The previous desktop's settings dialog in the running program: the tray menu's command and a
// double click on the tray icon open it once; Cancel after live previews (the lighting's and the
// insertion point's) leaves the room as it was and the registry untouched; OK stores what the
// page shows; all eleven pages open, and an atmosphere previewed in the room goes with Cancel.
#include "QuorvelScenario.h"
#include "ScenarioSession.h"
#include "StandInProcess.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <string>

namespace {

using namespace quorvelScenario;

const int tabControl = 1011;
const UINT commandSettings = 30005;
const UINT messageTray = WM_USER + 1;

std::vector<uint8_t> storedBytes(const wchar_t* name)
{
    std::vector<uint8_t> bytes(64);
    DWORD size = DWORD(bytes.size());
    if (RegGetValueW(HKEY_CURRENT_USER, quorvelKey, name, RRF_RT_REG_BINARY, nullptr, bytes.data(), &size) !=
        ERROR_SUCCESS)
        return {};
    bytes.resize(size);
    return bytes;
}

// The page of the tab control's frame that holds the control.
HWND pageWith(HWND dialog, int controlId)
{
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetDlgItem(child, controlId))
            return child;
    return nullptr;
}

struct Search
{
    DWORD process;
    int count;
};

// Counts the visible top-level windows of the process that hold the tab control.
BOOL CALLBACK countDialog(HWND window, LPARAM data)
{
    Search* search = reinterpret_cast<Search*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->process && IsWindowVisible(window) && GetDlgItem(window, tabControl))
        ++search->count;
    return TRUE;
}

// Waits until the window is gone (OK and Cancel put many values into effect first); false
// after the time.
bool waitForClose(HWND window, DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    while (IsWindow(window)) {
        if (GetTickCount() - start > milliseconds)
            return false;
        Sleep(50);
    }
    return true;
}

// The pixels of two frames that differ by more than a little in a channel.
int differing(const Frame& a, const Frame& b)
{
    if (a.picture.pixels.size() != b.picture.pixels.size())
        return int(a.picture.pixels.size());
    int count = 0;
    for (size_t i = 0; i < a.picture.pixels.size(); ++i) {
        const uint32_t p = a.picture.pixels[i], q = b.picture.pixels[i];
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int(p >> shift & 0xFF) - int(q >> shift & 0xFF)) > 6) {
                ++count;
                break;
            }
    }
    return count;
}

class ScenarioSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        freshProgramData(true);
        ASSERT_TRUE(standIn.start());
        ASSERT_TRUE(standIn.waitForProgman());
        ASSERT_TRUE(program.start(temporaryPath(L"QuorvelSettingsFrame.bmp")));
        ASSERT_TRUE(program.waitForWindow(standIn.shellView(), 60000)) << "exit code " << program.exitCode();
        ASSERT_TRUE(program.waitForFirstFrame(60000)) << "exit code " << program.exitCode();
    }

    void TearDown() override { program.stop(); }

    bool frameOf(Frame& frame) { return quorvelScenario::frameOf(program, frame); }
    bool restingFrame(Frame& frame) { return quorvelScenario::restingFrame(program, frame); }

    // The dialog's windows of the process: top-level "#32770" windows with the tab control.
    int openDialogs()
    {
        Search search = {program.id(), 0};
        EnumWindows(countDialog, reinterpret_cast<LPARAM>(&search));
        return search.count;
    }

    StandInProcess standIn;
    ProgramProcess program{quorvelProgram, quorvelClass};
};

} // namespace

TEST_F(ScenarioSettings, TheCommandAndTheTrayIconOpenOneDialogCancelRestoresTheRoomOkStores)
{
    Frame before;
    ASSERT_TRUE(restingFrame(before));

    PostMessageW(program.window(), WM_COMMAND, commandSettings, 0);
    HWND dialog = waitForDialogOf(program.id(), tabControl, 30000);
    ASSERT_NE(nullptr, dialog);
    PostMessageW(program.window(), messageTray, 0, WM_LBUTTONDBLCLK);
    PostMessageW(program.window(), WM_COMMAND, commandSettings, 0);
    Frame between;
    ASSERT_TRUE(frameOf(between));
    EXPECT_EQ(1, openDialogs());

    // The Lighting page's previews: no shadow, the corner lights off.
    HWND lighting = pageWith(dialog, 1028);
    ASSERT_NE(nullptr, lighting);
    SendMessageW(GetDlgItem(lighting, 1024), BM_CLICK, 0, 0);
    HWND corners = GetDlgItem(lighting, 1028);
    SendMessageW(corners, TBM_SETPOS, TRUE, 0);
    SendMessageW(lighting, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 0), reinterpret_cast<LPARAM>(corners));
    Frame previewed;
    ASSERT_TRUE(frameOf(previewed));
    const int previewChanged = differing(before, previewed);
    EXPECT_GT(previewChanged, int(before.picture.pixels.size() / 10)) << "the previews show in the room";

    ASSERT_TRUE(pressDialogButton(dialog, IDCANCEL));
    ASSERT_TRUE(waitForClose(dialog, 30000));
    Frame after;
    ASSERT_TRUE(restingFrame(after));
    EXPECT_EQ(0, openDialogs());
    // The room's light as before; icons that other programs' files bring to the shared desktop
    // meanwhile may differ.
    EXPECT_LT(differing(before, after), previewChanged / 10) << "the room after Cancel";
    // The setters wrote the value in effect again.
    EXPECT_EQ(std::vector<uint8_t>({75, 0, 0, 0}), storedBytes(L"RoomCornerLighting"));

    // The tray icon's double click opens it again; OK stores the corner lights shown.
    PostMessageW(program.window(), messageTray, 0, WM_LBUTTONDBLCLK);
    dialog = waitForDialogOf(program.id(), tabControl, 30000);
    ASSERT_NE(nullptr, dialog);
    lighting = pageWith(dialog, 1028);
    ASSERT_NE(nullptr, lighting);
    corners = GetDlgItem(lighting, 1028);
    SendMessageW(corners, TBM_SETPOS, TRUE, 40);
    SendMessageW(lighting, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 40), reinterpret_cast<LPARAM>(corners));

    // The Insertion point page's previews: its light switched on, then the point moved to the
    // left of the floor.
    HWND point = pageWith(dialog, 1013);
    ASSERT_NE(nullptr, point);
    SendMessageW(GetDlgItem(point, 1013), BM_CLICK, 0, 0);
    Frame lit;
    ASSERT_TRUE(frameOf(lit));
    HWND horizontal = GetDlgItem(point, 1019);
    SendMessageW(horizontal, TBM_SETPOS, TRUE, 10);
    SendMessageW(point, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 10), reinterpret_cast<LPARAM>(horizontal));
    Frame moved;
    ASSERT_TRUE(frameOf(moved));
    // The spot now lights the left third of the floor, where the room shows nothing else.
    int brightened = 0;
    for (int y = 0; y < moved.picture.height; ++y)
        for (int x = 0; x < moved.picture.width / 3; ++x) {
            const uint32_t was = lit.picture.at(x, y), now = moved.picture.at(x, y);
            brightened += int(now & 0xFF) + int(now >> 8 & 0xFF) > int(was & 0xFF) + int(was >> 8 & 0xFF) + 20;
        }
    EXPECT_GT(brightened, 100) << "the spot follows the point";

    ASSERT_TRUE(pressDialogButton(dialog, IDOK));
    ASSERT_TRUE(waitForClose(dialog, 30000));
    EXPECT_EQ(std::vector<uint8_t>({40, 0, 0, 0}), storedBytes(L"RoomCornerLighting"));
    EXPECT_EQ(std::vector<uint8_t>({10, 0, 0, 0, 65, 0, 0, 0}), storedBytes(L"TakenInPoint"));
    ASSERT_TRUE(program.quit(30000));
}

TEST_F(ScenarioSettings, AllElevenPagesOpenAndAnAtmospherePreviewedInTheRoomIsUndoneByCancel)
{
    Frame before;
    ASSERT_TRUE(restingFrame(before));
    const std::vector<uint8_t> ambient = storedBytes(L"Ambient");

    PostMessageW(program.window(), WM_COMMAND, commandSettings, 0);
    HWND dialog = waitForDialogOf(program.id(), tabControl, 30000);
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(11, SendMessageW(GetDlgItem(dialog, tabControl), TCM_GETITEMCOUNT, 0, 0));
    // The Atmosphere page (its floor picture button) previews brushed metal in the room.
    HWND atmosphere = pageWith(dialog, 1095);
    ASSERT_NE(nullptr, atmosphere);
    SendMessageW(GetDlgItem(atmosphere, 1090), BM_CLICK, 0, 0);
    Frame previewed;
    ASSERT_TRUE(frameOf(previewed));
    const int previewChanged = differing(before, previewed);
    EXPECT_GT(previewChanged, int(before.picture.pixels.size() / 10)) << "the room's walls change";
    // The Language page lists every language once.
    HWND language = pageWith(dialog, 1107);
    ASSERT_NE(nullptr, language);
    EXPECT_EQ(31, SendMessageW(GetDlgItem(language, 1107), CB_GETCOUNT, 0, 0));

    ASSERT_TRUE(pressDialogButton(dialog, IDCANCEL));
    ASSERT_TRUE(waitForClose(dialog, 30000));
    Frame after;
    ASSERT_TRUE(restingFrame(after));
    EXPECT_LT(differing(before, after), previewChanged / 10) << "the room after Cancel";
    EXPECT_EQ(ambient.empty() ? std::vector<uint8_t>({0, 0, 0, 0}) : ambient, storedBytes(L"Ambient"));
    ASSERT_TRUE(program.quit(30000));
}
