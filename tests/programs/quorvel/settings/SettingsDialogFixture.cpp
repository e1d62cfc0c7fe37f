// The settings dialog's test seams.
#include "SettingsDialogFixture.h"

std::deque<ColourAnswer> colourAnswers;
int colourDialogs = 0;

BOOL WINAPI answerColour(CHOOSECOLORW* choice)
{
    ++colourDialogs;
    if (colourAnswers.empty())
        return FALSE;
    const ColourAnswer answer = colourAnswers.front();
    colourAnswers.pop_front();
    if (answer.ok)
        choice->rgbResult = answer.colour;
    return answer.ok ? TRUE : FALSE;
}

std::vector<Box> boxes;
int boxAnswer = IDNO;

int WINAPI answerBox(HWND, LPCWSTR text, LPCWSTR caption, UINT type)
{
    boxes.push_back({text ? text : L"", caption ? caption : L"", type});
    return boxAnswer;
}

std::vector<UINT> beeps;

BOOL WINAPI recordBeep(UINT type)
{
    beeps.push_back(type);
    return TRUE;
}

// The main window's stand-in: counts the frames the pages ask for and, while a test gives it
// a device, draws the room alone into each and reads it back.
int renders = 0;
WNDPROC staticProc = nullptr;
bool drawRoom = false;
std::vector<uint32_t> lastFrame;

void drawRoomFrame()
{
    D3D::Device::SwapChain* view = D3D::getDevice()->getMainSwapChain();
    view->makeCurrent();
    IDirect3DDevice9* device = D3D::Device::device;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
    device->BeginScene();
    quorvel->workspace.surface.render(1, 0, 0);
    device->EndScene();
    lastFrame = readRenderTarget(device);
}

LRESULT CALLBACK countingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == Quorvel::messageRender) {
        ++renders;
        if (drawRoom)
            drawRoomFrame();
        return 0;
    }
    return CallWindowProcW(staticProc, window, message, wParam, lParam);
}

