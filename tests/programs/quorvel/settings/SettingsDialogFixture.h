// The settings dialog's test fixture: the main object with a stand-in main window that counts
// the frames the pages ask for, and the seams of the message box, the colour dialog and the beep
// answered from the tests' queues; on a real device, the room's surface drawn into each frame.
#pragma once

#include "SettingsFixture.h"

#include "DeviceWindow.h"
#include "core/Language.h"
#include "platform/DialogTools.h"
#include "platform/Modal.h"
#include "platform/ShellServices.h"
#include "render/DirectGraphics.h"
#include "shell/Quorvel.h"
#include "shell/Settings.h"
#include "shell/SettingsDialog.h"
#include "shell/SettingsPages.h"
#include "workspace/Icon.h"
#include "workspace/Surface.h"
#include "workspace/TakenInPoint.h"
#include "workspace/Wallpaper.h"

#include <commctrl.h>

#include <math.h>

#include <deque>
#include <string>
#include <vector>

using namespace SettingsPages;

struct ColourAnswer
{
    bool ok;
    COLORREF colour;
};
// The colour dialog's answers, taken in order (none left: cancelled), and its openings.
extern std::deque<ColourAnswer> colourAnswers;
extern int colourDialogs;
BOOL WINAPI answerColour(CHOOSECOLORW* choice);

struct Box
{
    std::wstring text, caption;
    UINT type;
};
// The message boxes shown, and the answer every one gets.
extern std::vector<Box> boxes;
extern int boxAnswer;
int WINAPI answerBox(HWND, LPCWSTR text, LPCWSTR caption, UINT type);

extern std::vector<UINT> beeps;
BOOL WINAPI recordBeep(UINT type);

// The frames the pages asked for; with drawRoom the room's surface is drawn into each and read
// back into lastFrame.
extern int renders;
extern WNDPROC staticProc;
extern bool drawRoom;
extern std::vector<uint32_t> lastFrame;
LRESULT CALLBACK countingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

class SettingsDialogTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // The Startup shortcut is made through the shell's COM objects.
        comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        quorvel->setupLanguages();
        Language::instance()->select(Language::instance()->findByName(L"English"));
        settings->load(L"");
        Modal::messageBoxFunction = answerBox;
        DialogTools::chooseColorDialog = answerColour;
        SettingsPages::messageBeep = recordBeep;
        colourAnswers.clear();
        colourDialogs = 0;
        boxes.clear();
        boxAnswer = IDNO;
        beeps.clear();
        quorvel->window.createPopup(0, 0, 8, 8, nullptr);
        staticProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
            quorvel->window.getHandle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(countingProc)));
        renders = 0;
        Wallpaper::maxResolution = 256;
        bbox3d floor;
        floor.min = vec3d(-10.0f, -5.0f, 0.0f);
        floor.max = vec3d(10.0f, 5.0f, 8.0f);
        floor.updateCenter();
        TakenInPoint::instance().setRoomBox(floor);
    }

    void TearDown() override
    {
        if (HWND dialog = settings->getDialog())
            DestroyWindow(dialog);
        Modal::messageBoxFunction = MessageBoxW;
        DialogTools::chooseColorDialog = ChooseColorW;
        SettingsPages::messageBeep = MessageBeep;
        WinShell::setAutostart(Quorvel::getProductName(), false, HKEY_CURRENT_USER);
        WinShell::setStartupShortcut(Quorvel::getProductName(), false);
        SettingsTest::TearDown();
        if (comStarted)
            CoUninitialize();
    }

    bool comStarted = false;

    HWND open()
    {
        settings->openDialog();
        return settings->getDialog();
    }
    static HWND page(int index) { return settings->dialogFrame->page(index); }
    static HWND item(int pageIndex, int id) { return GetDlgItem(page(pageIndex), id); }
    static void click(int pageIndex, int id) { SendMessageW(item(pageIndex, id), BM_CLICK, 0, 0); }
    static bool isChecked(int pageIndex, int id)
    {
        return SendMessageW(item(pageIndex, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    static std::wstring text(HWND window)
    {
        wchar_t buffer[256] = {};
        SendMessageW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(buffer));
        return buffer;
    }
    // The thumb dragged to position: the trackbar's position and its scroll message.
    static void drag(int pageIndex, int id, int position)
    {
        HWND trackbar = item(pageIndex, id);
        SendMessageW(trackbar, TBM_SETPOS, TRUE, position);
        const bool vertical = (GetWindowLongW(trackbar, GWL_STYLE) & TBS_VERT) != 0;
        SendMessageW(page(pageIndex), vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position),
                     reinterpret_cast<LPARAM>(trackbar));
    }
    // A notification of the trackbar, as it sends on release.
    static void notifyTrackbar(int pageIndex, int id)
    {
        NMHDR header = {item(pageIndex, id), UINT_PTR(id), UINT(NM_RELEASEDCAPTURE)};
        SendMessageW(page(pageIndex), WM_NOTIFY, id, reinterpret_cast<LPARAM>(&header));
    }
    // The tab chosen with the arrow keys on the tab control.
    static void selectTab(int index)
    {
        HWND tabs = GetDlgItem(settings->getDialog(), SettingsDialog::tabControl);
        for (int tries = 0; tries < 16; ++tries) {
            const int current = int(SendMessageW(tabs, TCM_GETCURSEL, 0, 0));
            if (current == index)
                return;
            SendMessageW(tabs, WM_KEYDOWN, current < index ? VK_RIGHT : VK_LEFT, 0);
        }
    }
    static void press(int id) { SendMessageW(GetDlgItem(settings->getDialog(), id), BM_CLICK, 0, 0); }
    // Messages handled through the program's loop for up to ms, or until done.
    template<class Done>
    static bool pumpUntil(DWORD ms, Done done)
    {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < ms) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                quorvel->dispatchMessage(message);
            if (done())
                return true;
            Sleep(20);
        }
        return done();
    }
};

// ---- On a real device: the stand-in window gets the program's device and the room's surface

class SettingsDeviceTest : public SettingsDialogTest
{
protected:
    static const int width = 320;
    static const int height = 180;

    void SetUp() override
    {
        SettingsDialogTest::SetUp();
        HWND window = quorvel->window.getHandle();
        SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        if (!DirectGraphics::instance().init() || !D3D::getDevice()->create(quorvel->window, nullptr, 0x4, false))
            GTEST_SKIP() << "no Direct3D device on this display";
        Workspace::Surface& surface = quorvel->workspace.surface;
        surface.create(D3D::getDevice()->getMainSwapChain());
        surface.setMaterial(0, 1);
        // The point on the surface's floor, the corner lights off: only the point's spot shows.
        TakenInPoint::instance().setRoomBox(surface.getInnerBox());
        surface.takenInPoint.z = surface.getInnerBox().max.z;
        settings->setRoomCornerLighting(0);
        lastFrame.clear();
    }

    void TearDown() override
    {
        drawRoom = false;
        lastFrame.clear();
        // The base's set-up may have stopped before the program object was made.
        if (quorvel)
            quorvel->workspace.surface.release();
        if (D3D::getDevice() && D3D::getDevice()->isCreated())
            D3D::getDevice()->releaseAll();
        SettingsDialogTest::TearDown();
    }

    // The middle of the pixels the spot lights: those brighter than in dark by more than a
    // little; false when there are too few to be a spot.
    static bool spotCentre(const std::vector<uint32_t>& lit, const std::vector<uint32_t>& dark, float& x, float& y)
    {
        double sumX = 0, sumY = 0;
        int n = 0;
        for (size_t i = 0; i < lit.size() && i < dark.size(); ++i) {
            const int difference = int(lit[i] >> 16 & 0xFF) - int(dark[i] >> 16 & 0xFF) + int(lit[i] >> 8 & 0xFF) -
                                   int(dark[i] >> 8 & 0xFF) + int(lit[i] & 0xFF) - int(dark[i] & 0xFF);
            if (difference > 30) {
                sumX += double(i % width);
                sumY += double(i / width);
                ++n;
            }
        }
        if (n < 50)
            return false;
        x = float(sumX / n);
        y = float(sumY / n);
        return true;
    }
};

