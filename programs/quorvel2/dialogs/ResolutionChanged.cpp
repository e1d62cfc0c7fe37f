// The resolution-changed question: Yes, No, or withdrawn when the work area comes back.
#include "dialogs/ResolutionChanged.h"

#include "base/LanguageManager.h"
#include "dialogs/DialogHost.h"

#include "resources/PerformanceResources.h"

namespace {

const int languageChanged = WM_USER + 20;
// Milliseconds between two looks at the work area, so the question withdraws about half a second
// after it comes back.
const UINT checkInterval = 500;

} // namespace

INT_PTR Dialog::ResolutionChanged::open(Window* owner)
{
    window = owner;
    return Template::open(IDD_RESOLUTION_CHANGED, owner ? DialogHost::instance->getHandle(owner) : nullptr, false);
}

Dialog::ResolutionChanged::~ResolutionChanged()
{
    // The local handle hides the member of the same name, which is the owner and not the dialog.
    if (HWND window = hwnd) {
        EndDialog(window, 0);
        DestroyWindow(window);
    }
}

void Dialog::ResolutionChanged::close(INT_PTR result)
{
    Template::close(result);
    if (dialog)
        dialog->requestDestroy(resolutionChangedBit);
}

void Dialog::ResolutionChanged::placeOverOwner()
{
    if (window && hwnd)
        DialogTools::centreOver(DialogHost::instance->getHandle(window), hwnd);
}

void Dialog::ResolutionChanged::setTexts()
{
    SetWindowTextW(hwnd, LanguageManager::getText(L"ResolutionChangedHL").getText());
    SetDlgItemTextW(hwnd, IDC_RESOLUTION_TEXT, LanguageManager::getText(L"ResolutionChangedQuestion").getText());
    SetDlgItemTextW(hwnd, IDYES, LanguageManager::getText(L"Yes").getText());
    SetDlgItemTextW(hwnd, IDNO, LanguageManager::getText(L"No").getText());
}

bool Dialog::ResolutionChanged::workAreaRestored() const
{
    const WinShell::Multimonitor::Monitor& record = DialogHost::instance->getMonitor(window);
    const RECT& own = record.workRect;
    // The window's own record keeps the work area it was laid out for, while the refreshed list
    // holds the present one; the device name links the two. The four edges must match: a bottom
    // edge that went from 1040 to 1000 counts as restored once it is 1040 again.
    WinShell::Multimonitor& monitors = DialogHost::instance->refreshMonitors();
    const RECT& now = monitors.findByDeviceName(String(record.deviceName)).workRect;
    return now.left == own.left && now.top == own.top && now.right == own.right && now.bottom == own.bottom;
}

INT_PTR Dialog::ResolutionChanged::dialogProc(HWND, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        SetTimer(hwnd, 0, checkInterval, nullptr);
        SendDlgItemMessageW(hwnd, IDC_RESOLUTION_ICON, STM_SETICON,
                            reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_QUESTION)), 0);
        setTexts();
        placeOverOwner();
        return 1;
    case languageChanged:
        setTexts();
        return 1;
    case WM_TIMER:
        if (window && workAreaRestored()) {
            // The timer stops before the dialog ends, so no further check is started. The result 0
            // differs from IDYES and IDNO, which lets the caller tell a withdrawal from an answer.
            KillTimer(hwnd, 0);
            close(0);
        }
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDYES || LOWORD(wParam) == IDNO) {
            // The button id doubles as the dialog's result.
            close(LOWORD(wParam));
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}
