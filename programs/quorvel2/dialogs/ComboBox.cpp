// The combo box popup: its lists filled by the client, the client told of each choice, closed
// by a left press into its owner window.
#include "dialogs/ComboBox.h"

#include "functions/ComboBoxInterface.h"
#include "dialogs/DialogHost.h"

#include "core/ArrayHeap.h"
#include "core/CrashTrace.h"
#include "platform/ModuleInstance.h"
#include "platform/OSVersion.h"

// Runs a small popup window holding a stack of drop-down lists whose content comes from a client
// object. Opening stores the settings and creates the window; its creation message then builds and
// fills each list and places the popup beside the client's object. A choice travels from the
// list's notification to the client, which can name one list to be filled again. Closing destroys
// the windows and asks the registry to delete the object later, so the members stay valid until
// then.
TRACE_FILE(L"dialogs/ComboBox.cpp");

namespace {

const COLORREF backgroundColour = RGB(110, 110, 110);
const COLORREF keyColour = RGB(255, 255, 0);
// Longest entry text read back.
const int entryCapacity = 256;

} // namespace

const wchar_t Dialog::ComboBox::className[] = L"ClassComboBox";

Dialog::ComboBox::ComboBox()
    : lists{}, listIds{10, 11, 12, 13}, owner(nullptr), client(nullptr), width(200), rowHeightPixels(rowHeight),
      listCount(1), background(nullptr)
{
}

// The handle is cleared before DestroyWindow, so code reached by the destruction messages finds no
// window to work on. The brush goes last because the window may ask for it while it still exists.
Dialog::ComboBox::~ComboBox()
{
    if (HWND window = hwnd) {
        hwnd = nullptr;
        DestroyWindow(window);
    }
    if (background)
        DeleteObject(background);
}

void Dialog::ComboBox::open(Window* ownerWindow, ComboBoxInterface* listClient, int popupWidth, int lists)
{
    TRACE_HERE();
    if (hwnd)
        return;
    registerPopupClass(className, sharedWindowProc, backgroundColour);
    owner = ownerWindow;
    client = listClient;
    width = popupWidth;
    // The count is clamped to 1 to 4, so 0 gives one list and 7 gives four; every loop over lists
    // and listIds relies on this bound.
    listCount = lists < 1 ? 1 : (lists > maxLists ? maxLists : lists);
    // WM_CREATE is handled inside this call and already uses the client, width and listCount, so
    // they must be set above. Three lists of 25 pixels make a popup 75 pixels high.
    CreateWindowExW(OSVersion::instance().isWindowsXP() ? 0 : WS_EX_LAYERED, className, L"", WS_POPUP | WS_VISIBLE, 0, 0, width,
                    listCount * rowHeightPixels, owner ? DialogHost::instance->getHandle(owner) : nullptr, nullptr,
                    programModule(), this);
    if (hwnd)
        SetLayeredWindowAttributes(hwnd, keyColour, 0, LWA_COLORKEY);
}

void Dialog::ComboBox::close(INT_PTR)
{
    for (HWND& list : lists) {
        if (list && IsWindow(list))
            DestroyWindow(list);
        list = nullptr;
    }
    if (HWND window = hwnd) {
        hwnd = nullptr;
        DestroyWindow(window);
    }
    unregisterPopupClass(className);
    if (dialog)
        dialog->requestDestroy(comboBoxBit);
}

void Dialog::ComboBox::onWindowClicked(Window* window)
{
    if (window && window == owner)
        close(0);
}

// Creates the list on first use and only replaces its entries afterwards. List 2 sits at y = 50
// with 25-pixel rows, and the range check also absorbs the -1 that stands for no refill.
void Dialog::ComboBox::fillList(int index)
{
    if (index < 0 || index >= listCount || !hwnd)
        return;
    if (!lists[index])
        lists[index] = CreateWindowExW(0, L"ComboBox", L"",
                                       WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST, 0,
                                       rowHeightPixels * index, width, rowHeightPixels, hwnd,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(listIds[index])), programModule(),
                                       nullptr);
    if (!lists[index] || !client)
        return;
    ArrayHeap<String> entries;
    int selected = 0;
    client->fill(entries, selected, index);
    SendMessageW(lists[index], CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < entries.getCount(); ++i)
        SendMessageW(lists[index], CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entries.at(i)->getText()));
    SendMessageW(lists[index], CB_SETCURSEL, WPARAM(selected), 0);
}

LRESULT Dialog::ComboBox::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        for (int i = 0; i < listCount; ++i)
            fillList(i);
        // Placement comes after the lists are made, and is skipped without an owner or a client,
        // which leaves the popup at (0, 0).
        if (owner && client) {
            bbox3d box;
            client->getBounds(box);
            DialogHost::instance->placeNearObject(owner, window, box);
        }
        return 0;
    case WM_COMMAND:
        if (HIWORD(wParam) == CBN_SELCHANGE) {
            for (int j = 0; j < listCount; ++j) {
                if (LOWORD(wParam) != listIds[j] || !lists[j])
                    continue;
                const int selection = int(SendMessageW(lists[j], CB_GETCURSEL, 0, 0));
                wchar_t text[entryCapacity] = {};
                // A longer entry is not read back (the buffer would overflow).
                const LRESULT length = SendMessageW(lists[j], CB_GETLBTEXTLEN, WPARAM(selection), 0);
                // A length of 255 still fits, as the terminating zero takes the last of the 256
                // places. With no selection or a longer entry the client is told an empty text.
                if (selection >= 0 && length >= 0 && length < entryCapacity)
                    SendMessageW(lists[j], CB_GETLBTEXT, WPARAM(selection), reinterpret_cast<LPARAM>(text));
                // The client can set this to the index of a list that depends on the choice; left
                // at -1, fillList returns at once.
                int refill = -1;
                if (client)
                    client->onSelect(selection, String(text), j, refill);
                fillList(refill);
                return 0;
            }
        }
        break;
    case WM_CTLCOLORSTATIC:
        SetTextColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        // Made at the first request and reused for every later one, since the system does not free
        // a brush returned from this message.
        if (!background)
            background = CreateSolidBrush(backgroundColour);
        return reinterpret_cast<LRESULT>(background);
    case WM_NCDESTROY:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        // When close or the destructor started the destruction, hwnd is already null; this covers
        // a window destroyed in another way, such as along with its owner.
        if (hwnd == window)
            hwnd = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
