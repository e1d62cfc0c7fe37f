// The web link's dialog: the address with a live preview one second after the last key, the
// page's title filled in, and OK and Cancel carried out once the preview browser is idle.
#include "functions/URLInstance.h"

#include "base/LanguageManager.h"
#include "decorations/Decoration.h"
#include "decorations/DecorationRoom.h"
#include "decorations/DecorationWindow.h"
#include "functions/FunctionHost.h"
#include "resources/LinkResources.h"
#include "rooms/Room.h"
#include "rooms/RoomEntityManager.h"

#include "core/SCList.h"
#include "platform/WebBrowser.h"

#include <mshtml.h>

namespace {

// Keeps the dialog alive around a browser whose page waits can let further messages in. OK and
// Cancel therefore only record a closeRequest, 1 or 2, and hide the window; the timer goes on and
// calls finishClose once browserIdle is set. Keys reach the instance through the replaced window
// procedure of the address field, which restarts the preview delay. An instance without a
// decoration stands for a new link: it places a decoration on OK and deletes itself in either
// case.
const UINT languageChanged = WM_USER + 20;
const UINT_PTR previewTimer = 0;
const int helpPoints = 11;
// addressEditProc is static and receives only the edit's handle, so the instance and the former
// procedure travel as window properties.
const wchar_t* const previousProcProperty = L"QuorvelLinkAddressProc";
const wchar_t* const instanceProperty = L"QuorvelLinkInstance";

} // namespace

typedef DecoManager::Functions::URL::Instance LinkInstance;

LRESULT CALLBACK LinkInstance::addressEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC previous = reinterpret_cast<WNDPROC>(GetPropW(edit, previousProcProperty));
    if (message == WM_KEYDOWN || message == WM_CHAR) {
        if (LinkInstance* owner = static_cast<LinkInstance*>(GetPropW(edit, instanceProperty))) {
            // Each key restarts the delay and makes a new preview due, so no page loads in the
            // middle of typing.
            owner->lastKeyTime = clock();
            owner->previewDone = 0;
        }
    }
    return previous ? CallWindowProcW(previous, edit, message, wParam, lParam)
                    : DefWindowProcW(edit, message, wParam, lParam);
}

void LinkInstance::openDialog(Window* window)
{
    dialogWindow = window;
    closeRequest = 0;
    if (hwnd && IsWindow(hwnd)) {
        SetForegroundWindow(hwnd);
        return;
    }
    DecorationWindow* owner = DecorationWindow::get(window);
    HWND parent = owner ? owner->getOwnerHandle() : FunctionHost::instance->getHandle(window);
    open(IDD_LINK, parent, true);
}

void LinkInstance::setTexts()
{
    // The heading goes by the stored address, not by what is being typed.
    SetWindowTextW(hwnd, LanguageManager::getText(address.getLength() == 0 ? L"AddNewURL" : L"EditURL").getText());
    SetDlgItemTextW(hwnd, IDC_LINK_ADDRESS_TEXT, LanguageManager::getText(L"URL2").concatText(L":").getText());
    SetDlgItemTextW(hwnd, IDC_LINK_TITLE_TEXT, LanguageManager::getText(L"Title").concatText(L":").getText());
    SetDlgItemTextW(hwnd, IDOK, LanguageManager::getText(L"OK").getText());
    SetDlgItemTextW(hwnd, IDCANCEL, LanguageManager::getText(L"Cancel").getText());
    SetDlgItemTextW(hwnd, IDC_LINK_HELP, LanguageManager::getText(L"Help").getText());
}

void LinkInstance::makeDialogBrowser()
{
    // Set before the waits below, so that a tick arriving during them doesn't make a second
    // browser.
    browserMade = 1;
    HWND area = GetDlgItem(hwnd, IDC_LINK_BROWSER);
    dialogBrowser = makeBrowser ? makeBrowser() : nullptr;
    // While this is 0, ticks start no preview and finishClose is held back. It returns to 1 below
    // whether or not a browser was made.
    browserIdle = 0;
    if (dialogBrowser && dialogBrowser->create(0, 0, 0, 0, L"about:blank", true, true, area)) {
        dialogBrowser->waitReady(READYSTATE_COMPLETE, READYSTATE_COMPLETE);
        dialogBrowser->setZoom(5);
    }
    browserIdle = 1;
}

void LinkInstance::onTimer()
{
    if (!browserMade && !closeRequest && hwnd)
        makeDialogBrowser();
    // clock() counts milliseconds on this platform, so the difference compares directly with the
    // delay: for 1000 ms and a last key at 5000, a tick at 6000 does nothing and one at 6001 loads
    // the page.
    if (dialogBrowser && browserIdle && !previewDone && int32_t(clock() - lastKeyTime) > previewDelayMs) {
        // Marked before the page loads, not after: a key pressed during the load sets it back to
        // 0, and that newer address gets its own preview.
        previewDone = 1;
        wchar_t typed[fieldCapacity] = {};
        GetDlgItemTextW(hwnd, IDC_LINK_ADDRESS, typed, fieldCapacity);
        // The bare prefix counts as no address yet. OK is disabled when the dialog opens and
        // becomes available here.
        if (wcscmp(typed, L"http://") != 0) {
            EnableWindow(GetDlgItem(hwnd, IDOK), TRUE);
            const String web = webAddress(String(typed));
            browserIdle = 0;
            if (web.getLength() > 0 && dialogBrowser->navigate(web.getText())) {
                dialogBrowser->waitReady(READYSTATE_COMPLETE, READYSTATE_INTERACTIVE);
                // The browser is tested again after each wait because WM_DESTROY may have deleted
                // it meanwhile; hwnd is tested for the same reason. The second, longer wait is
                // made only if the first gave no title.
                String pageTitle = dialogBrowser ? dialogBrowser->getTitle() : String();
                if (pageTitle.getLength() == 0 && dialogBrowser) {
                    dialogBrowser->waitReady(READYSTATE_COMPLETE, READYSTATE_COMPLETE);
                    pageTitle = dialogBrowser->getTitle();
                }
                if (pageTitle.getLength() > 0 && hwnd)
                    SetDlgItemTextW(hwnd, IDC_LINK_TITLE, pageTitle.getText());
            }
            browserIdle = 1;
        }
    }
    // A browser marked for release (OK) goes once no page wait runs.
    if (dialogBrowser && !dialogBrowser->open && dialogBrowser->idle) {
        delete dialogBrowser;
        dialogBrowser = nullptr;
    }
    // Must stay the last step: finishClose may delete this instance, and no member can be touched
    // after that.
    if (browserIdle && closeRequest)
        finishClose();
}

void LinkInstance::placeDecoration(const String& newAddress, const String& newTitle)
{
    Room* room = newLinkRoom;
    // Once definitionGone is set, the definition reference must not be followed, so that test
    // comes first.
    Package* package = definitionGone ? nullptr : definition.owner ? definition.owner->owner : nullptr;
    if (!room || !package || !room->getEntityManager())
        return;
    SCList<BaseEntity>::Node* node = room->getEntityManager()->appendDecoration(package, true, true, nullptr, 5);
    if (!node)
        return;
    if (DecorationWindow* shown = DecorationWindow::get(dialogWindow))
        shown->clearPlaceAtCursor();
    // The link goes to the instance of the decoration just added, not to this one, and before the
    // room is saved, so that the saved settings include it.
    if (LinkInstance* placed = of(static_cast<Decoration*>(node->element))) {
        placed->setLink(newAddress, newTitle);
        placed->refresh();
    }
    if (DecorationRoom* side = DecorationRoom::get(room))
        side->saveRoomSettings();
}

void LinkInstance::finishClose()
{
    // The request is taken and cleared first, so one button press is carried out once.
    const int32_t request = closeRequest;
    closeRequest = 0;
    if (request == 1) {
        // The fields are read before close(0), while their window still exists.
        wchar_t typedAddress[fieldCapacity] = {}, typedTitle[fieldCapacity] = {};
        GetDlgItemTextW(hwnd, IDC_LINK_ADDRESS, typedAddress, fieldCapacity);
        GetDlgItemTextW(hwnd, IDC_LINK_TITLE, typedTitle, fieldCapacity);
        if (decoration) {
            setLink(String(typedAddress), String(typedTitle));
            refresh();
        } else {
            placeDecoration(String(typedAddress), String(typedTitle));
        }
    }
    close(0);
    // The instance of a new link served only its dialog.
    if (!decoration)
        delete this;
}

INT_PTR LinkInstance::dialogProc(HWND, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        browserIdle = 1;
        previewDone = 0;
        lastKeyTime = clock();
        // The preview's browser comes at the first tick: the dialog shows at once.
        browserMade = 0;
        // An existing link shows its own address; a new one starts from the clipboard's text.
        const String shown = address.getLength() > 0 ? address : prefill(clipboardText());
        SetDlgItemTextW(hwnd, IDC_LINK_ADDRESS, shown.getText());
        SetDlgItemTextW(hwnd, IDC_LINK_TITLE, title.getText());
        SendDlgItemMessageW(hwnd, IDC_LINK_ADDRESS, EM_SETSEL, WPARAM(-1), 0);
        // One less than the buffers that read the fields back, which leaves room for the
        // terminating null.
        SendDlgItemMessageW(hwnd, IDC_LINK_ADDRESS, EM_LIMITTEXT, fieldCapacity - 1, 0);
        SendDlgItemMessageW(hwnd, IDC_LINK_TITLE, EM_LIMITTEXT, fieldCapacity - 1, 0);
        setFontSize(hwnd, IDC_LINK_HELP, helpPoints);
        const String manual = FunctionHost::instance->webPage(L"/page-manual.php");
        HyperLink::attachItem(IDC_LINK_HELP, hwnd, helpLink, manual.getText());
        HWND edit = GetDlgItem(hwnd, IDC_LINK_ADDRESS);
        // Both properties are in place before the procedure is replaced, since addressEditProc
        // looks them up from its first message on.
        SetPropW(edit, instanceProperty, static_cast<HANDLE>(this));
        SetPropW(edit, previousProcProperty, reinterpret_cast<HANDLE>(GetWindowLongPtrW(edit, GWLP_WNDPROC)));
        SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(addressEditProc));
        EnableWindow(GetDlgItem(hwnd, IDOK), FALSE);
        SetTimer(hwnd, previewTimer, previewTimerMs, nullptr);
        if (dialogWindow && decoration)
            FunctionHost::instance->placeDialogNear(dialogWindow, hwnd, decoration->worldOrientedBox);
        setTexts();
        return 1;
    }
    case languageChanged:
        setTexts();
        return 1;
    case WM_TIMER:
        if (wParam == previewTimer)
            onTimer();
        return 1;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDOK) {
            closeRequest = 1;
            if (decoration)
                if (DecorationRoom* room = DecorationRoom::get(decoration->getRoom()))
                    room->saveRoomSettings();
            if (dialogBrowser)
                dialogBrowser->close();
            // Hidden, not destroyed: the timer has to keep ticking, and finishClose still reads
            // the two fields.
            ShowWindow(hwnd, SW_HIDE);
            return 1;
        }
        if (id == IDCANCEL) {
            // Any request other than 1 closes without taking the fields over.
            closeRequest = 2;
            ShowWindow(hwnd, SW_HIDE);
            return 1;
        }
        break;
    }
    case WM_DESTROY: {
        KillTimer(hwnd, previewTimer);
        HWND edit = GetDlgItem(hwnd, IDC_LINK_ADDRESS);
        // The former procedure is put back before the instance property goes, so the edit's last
        // messages no longer pass through addressEditProc.
        if (WNDPROC previous = reinterpret_cast<WNDPROC>(RemovePropW(edit, previousProcProperty)))
            SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        RemovePropW(edit, instanceProperty);
        if (dialogBrowser) {
            dialogBrowser->close();
            dialogBrowser->release();
            delete dialogBrowser;
            // Cleared so that code returning from a page wait in onTimer sees that the browser is
            // gone.
            dialogBrowser = nullptr;
        }
        deleteFont(hwnd, IDC_LINK_HELP);
        break;
    }
    default:
        break;
    }
    return 0;
}
