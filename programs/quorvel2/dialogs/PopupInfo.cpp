// The information popup: title, picture and text laid out on creation, the hand cursor and the
// click that opens its web link.
#include "dialogs/PopupInfo.h"

#include "dialogs/DialogHost.h"

#include "core/Base64.h"
#include "core/CrashTrace.h"
#include "core/Image.h"
#include "platform/ModuleInstance.h"
#include "platform/WebAddress.h"

// Shows a notice that can carry a picture and lead to a web page when clicked. show keeps its
// strings in the object and calls create; during WM_CREATE the private onCreate runs the base's
// part, then picks one of two layouts depending on whether the picture decodes. Font, brush and
// picture bitmap belong to the object and must outlive the controls that use them, so each
// teardown path destroys the windows first.
TRACE_FILE(L"dialogs/PopupInfo.cpp");

namespace {

HWND createText(HWND parent, const String& text, int x, int y, int width, int height, HFONT font)
{
    HWND child = CreateWindowExW(0, L"STATIC", text.getText(), WS_CHILD | WS_VISIBLE, x, y, width, height, parent,
                                 nullptr, programModule(), nullptr);
    if (child && font)
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

} // namespace

Dialog::PopupInfo::PopupInfo()
    : Popup(8), titleWindow(nullptr), textWindow(nullptr), pictureWindow(nullptr), font(nullptr), background(nullptr)
{
}

Dialog::PopupInfo::~PopupInfo()
{
    Popup::destroyWindows();
    destroyOwnWindows();
    if (font)
        DeleteObject(font);
    if (background)
        DeleteObject(background);
}

// The exact count matters because onCreate reads a full 80 x 80 image from the buffer: 19200
// bytes, which is 25600 Base64 characters. A shorter result would be read past its end, so it
// counts as no picture.
bool Dialog::PopupInfo::decodePicture(const String& encoded, DynArray<char>& bytes)
{
    int32_t count = 0;
    return base64Decode(count, bytes, encoded, true) && count == pictureBytes;
}

void Dialog::PopupInfo::show(Window* ownerWindow, const String& titleText, const String& bodyText,
                             const String& linkText, const String& pictureText, bool withCloseButton)
{
    TRACE_HERE();
    title = titleText;
    text = bodyText;
    link = linkText;
    picture = pictureText;
    const RECT area = ownerWindow ? DialogHost::instance->getMonitor(ownerWindow).workRect : RECT{};
    // With a work area ending at x 1920 the window starts just outside at 1920, 0 and comes to
    // rest at 1420, 130, so it moves down as well as left.
    create(ownerWindow, intvec2d(width, height), intvec2d(area.right, 0), intvec2d(area.right - width - 180, 130),
           iconResource, withCloseButton);
}

void Dialog::PopupInfo::onCreate(HWND window, WPARAM wParam, LPARAM lParam)
{
    if (!font)
        font = createTextFont();
    // The base fills body and builds the frame; the layout below depends on both hwnd and body.
    Popup::windowProc(window, WM_CREATE, wParam, lParam);
    DynArray<char> bytes(pictureBytes);
    const bool withPicture = !picture.isEmpty() && decodePicture(picture, bytes);
    if (withPicture) {
        // The picture ends at x 110 and y 111. The title starts beside it at x 115 and the text
        // below it at y 115.
        titleWindow = createText(hwnd, title, body.left + 95, body.top + 11, body.right - (body.left + 95) - 9, 80, font);
        textWindow = createText(hwnd, text, body.left + 5, body.top + 95, body.right - body.left - 19,
                                body.bottom - (body.top + 95) - 5, font);
        pictureWindow = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_BITMAP, 30, 31, pictureSize,
                                        pictureSize, hwnd, nullptr, programModule(), nullptr);
        if (pictureWindow && pictureBitmap.create(pictureWindow, false, pictureSize, pictureSize)) {
            Image image(reinterpret_cast<uint8_t*>(bytes.getData()), nullptr, pictureSize, pictureSize, formatColor24);
            // The pixels belong to bytes, so the image must not free them.
            image.owned = 0;
            Image::copyToBitmap(image, pictureBitmap.preview(), true);
            SendMessageW(pictureWindow, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(pictureBitmap.bitmap));
        }
    } else {
        // Without a usable picture the title takes the whole body and the text is not shown.
        titleWindow = createText(hwnd, title, body.left + 10, body.top + 11, body.right - (body.left + 10) - 9,
                                 body.bottom - (body.top + 11) - 10, font);
    }
}

void Dialog::PopupInfo::placeOverOwner()
{
    if (!owner || !hwnd)
        return;
    // onTimer computes each position from endPosition, so it has to change along with the window
    // or a later step would move the popup back.
    endPosition.x = DialogHost::instance->getMonitor(owner).workRect.right - width - 180;
    SetWindowPos(hwnd, nullptr, endPosition.x, endPosition.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Dialog::PopupInfo::destroyOwnWindows()
{
    // After the base has destroyed the popup's window these children are gone too; IsWindow skips
    // them and only the handles are cleared.
    for (HWND* child : {&titleWindow, &textWindow, &pictureWindow}) {
        if (*child && IsWindow(*child))
            DestroyWindow(*child);
        *child = nullptr;
    }
    pictureBitmap.release();
}

void Dialog::PopupInfo::destroyWindows()
{
    Popup::destroyWindows();
    destroyOwnWindows();
    if (dialog)
        dialog->requestDestroy(popupInfoBit);
}

LRESULT Dialog::PopupInfo::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        onCreate(window, wParam, lParam);
        return 0;
    case WM_CTLCOLORSTATIC:
        SetTextColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        // The system does not free the returned brush, so one is kept and reused for all these
        // messages.
        if (!background)
            background = CreateSolidBrush(bodyColour);
        return reinterpret_cast<LRESULT>(background);
    case WM_SETCURSOR:
        // wParam is the window under the cursor. The hand appears only when there is a link and
        // the cursor is not on the close button, which has its own action.
        SetCursor(link.isEmpty() || (closeButton && reinterpret_cast<HWND>(wParam) == closeButton) ? arrowCursor
                                                                                                   : handCursor);
        return 1;
    // Static controls without SS_NOTIFY let the mouse through to their parent, so a click on the
    // title, text or picture arrives here as well.
    case WM_LBUTTONDOWN:
        // Only web addresses are opened; the link comes from outside.
        if (!link.isEmpty())
            WinShell::openWebAddress(link.getText());
        break;
    default:
        break;
    }
    return Popup::windowProc(window, message, wParam, lParam);
}
