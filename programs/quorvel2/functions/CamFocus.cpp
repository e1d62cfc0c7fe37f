// The camera focus definition: its payload and its dialog.
#include "functions/CamFocus.h"

#include "base/LanguageManager.h"
#include "functions/FunctionRecords.h"
#include "resources/CamFocusResources.h"

using namespace FunctionRecords;

namespace {

// Stores a tilt and a distance, saves and loads them as tagged values, and lets a dialog edit
// them. The constructor ties each value to its own editor; the dialog procedure attaches both
// editors to the window and then passes them the messages it does not handle itself.
const UINT languageChanged = WM_USER + 20;

} // namespace

DecoManager::Functions::CamFocus::CamFocus(Functions* block) : tilt(0), distance(0.0f), owner(block)
{
    tiltEditor.init(180, &tilt, IDC_CAMFOCUS_TILT, IDC_CAMFOCUS_TILT_TEXT, -90, 90, true, false);
    distanceEditor.init(100, &distance, IDC_CAMFOCUS_DISTANCE, IDC_CAMFOCUS_DISTANCE_TEXT, 2, 0.0f, 5.0f, true);
}

DecoManager::Functions::CamFocus::~CamFocus()
{
    // The handle may outlast its window, hence the IsWindow test before destroying.
    if (hwnd && IsWindow(hwnd))
        DestroyWindow(hwnd);
}

bool DecoManager::Functions::CamFocus::write(FileInterface& file)
{
    // Each value follows its tag and 0 ends the list: tilt 30 and distance 1.5 become 1, 30, 2,
    // 1.5, 0. The first failed write stops the rest.
    return writeInt(file, 1) && writeInt(file, tilt) && writeInt(file, 2) && writeFloat(file, distance) &&
           writeInt(file, 0);
}

bool DecoManager::Functions::CamFocus::read(FileInterface& file)
{
    // Returning false reports a failed read; a tag other than 1 or 2 is accepted without reading a
    // value.
    return readPayload(file, [&](int32_t tag) {
        if (tag == 1)
            return readInt(file, tilt);
        return tag != 2 || readFloat(file, distance);
    });
}

bool DecoManager::Functions::CamFocus::getCameraFocus(int32_t& tiltOut, float& distanceOut) const
{
    tiltOut = tilt;
    distanceOut = distance;
    return true;
}

void DecoManager::Functions::CamFocus::setTexts()
{
    SetWindowTextW(hwnd, LanguageManager::getText(L"CamFocus").getText());
    SetDlgItemTextW(hwnd, IDC_CAMFOCUS_TILT_LABEL, LanguageManager::getText(L"Tilt").getText());
    SetDlgItemTextW(hwnd, IDC_CAMFOCUS_DISTANCE_LABEL, LanguageManager::getText(L"Distance").getText());
}

INT_PTR DecoManager::Functions::CamFocus::dialogProc(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        // The window parameter is unnamed and hwnd is used instead, so hwnd must be set before
        // this message arrives.
        tiltEditor.attach(hwnd);
        distanceEditor.attach(hwnd);
        setTexts();
        return 1;
    case languageChanged:
        setTexts();
        return 1;
    case WM_COMMAND:
        // OK and Cancel act alike: no earlier values are kept that Cancel could restore.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            close(0);
            return 1;
        }
        break;
    default:
        break;
    }
    tiltEditor.handleMessage(hwnd, wParam, message, lParam);
    distanceEditor.handleMessage(hwnd, wParam, message, lParam);
    return 0;
}
