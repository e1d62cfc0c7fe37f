// The popup base: class registration, the rounded region with its corner pictures, the
// slide and fade on timer 0, the border painting and the bottom z-order.
#include "dialogs/Popup.h"

#include "dialogs/DialogHost.h"

#include "core/Paint.h"
#include "core/Scalar.h"
#include "platform/ModuleInstance.h"
#include "platform/OSVersion.h"

namespace {

// Runs a borderless popup window from creation to destruction for the classes derived from it.
// create stores the geometry first, because CreateWindowExW sends WM_CREATE before it returns and
// onCreate reads it there. After that the timer drives the popup: onTimer advances progress
// according to state, derives position and alpha from it, and ends a closing run in the virtual
// destroyWindows. Derived classes hook in through windowProc, paint and destroyWindows, and can
// lay out controls inside body only once onCreate has filled it.
const UINT_PTR animationTimer = 0;
const int iconSize = 36;
const int margin = 20;

// Takes over part: it is merged into region and deleted, so a freshly created region can be passed
// without keeping its handle.
void addRegion(HRGN region, HRGN part)
{
    CombineRgn(region, region, part, RGN_OR);
    DeleteObject(part);
}

Color colourOf(COLORREF colour, int alpha)
{
    return Color::ColorARGB(alpha, GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

} // namespace

const wchar_t Dialog::Popup::className[] = L"ClassPopup";

Dialog::Popup::Popup(int cornerRadius)
    : state(opening), owner(nullptr), iconWindow(nullptr), closeButton(nullptr), iconBitmap(nullptr),
      arrowCursor(LoadCursorW(nullptr, IDC_ARROW)), handCursor(LoadCursorW(nullptr, IDC_HAND)), closeButtonFlag(1),
      body(), radius(cornerRadius), progress(0.0f)
{
    for (HWND& corner : cornerWindows)
        corner = nullptr;
}

Dialog::Popup::~Popup()
{
    // The corner and icon controls show the bitmaps deleted below, so the windows go first.
    Popup::destroyWindows();
    if (iconBitmap)
        DeleteObject(iconBitmap);
    for (DialogTools::Bitmap& bitmap : cornerBitmaps)
        bitmap.release();
}

void Dialog::Popup::create(Window* ownerWindow, const intvec2d& popupSize, const intvec2d& start, const intvec2d& end,
                           uint16_t iconId, bool withCloseButton)
{
    if (hwnd)
        return;
    registerPopupClass(className, sharedWindowProc, bodyColour);

    owner = ownerWindow;
    size = popupSize;
    startPosition = start;
    endPosition = end;
    // LoadImageW without LR_SHARED leaves the bitmap to this object, so one from an earlier create
    // is deleted before the next is loaded.
    if (iconBitmap) {
        DeleteObject(iconBitmap);
        iconBitmap = nullptr;
    }
    if (iconId)
        iconBitmap = static_cast<HBITMAP>(LoadImageW(programModule(), MAKEINTRESOURCEW(iconId), IMAGE_BITMAP, 0, 0, 0));
    closeButtonFlag = withCloseButton ? 1 : 0;
    state = opening;
    progress = 0.0f;

    HWND ownerHandle = owner ? DialogHost::instance->getHandle(owner) : nullptr;
    // The returned handle is not used: this travels as the creation parameter, and onCreate
    // already works with hwnd while the call is running. On Windows XP the layered style is left
    // out, so the popup slides there without fading.
    CreateWindowExW(OSVersion::instance().isWindowsXP() ? 0 : WS_EX_LAYERED, className, L"", WS_POPUP | WS_VISIBLE, start.x, start.y, size.x,
                    size.y, ownerHandle, nullptr, programModule(), this);
    if (hwnd)
        SetLayeredWindowAttributes(hwnd, keyColour, 0, LWA_COLORKEY | LWA_ALPHA);
}

// A finished opening has killed its timer, so it is started again here. From progress 1.0 the
// steps come down to 0.02 after 14 ticks and pass zero at the 15th, nominally 300 ms.
void Dialog::Popup::startClosing()
{
    state = closing;
    if (hwnd)
        SetTimer(hwnd, animationTimer, stepInterval, nullptr);
}

void Dialog::Popup::close(INT_PTR)
{
    destroyWindows();
}

void Dialog::Popup::placeOverOwner()
{
    if (owner && hwnd)
        DialogTools::centreOver(DialogHost::instance->getHandle(owner), hwnd);
}

void Dialog::Popup::destroyWindows()
{
    for (HWND* child : {&cornerWindows[0], &cornerWindows[1], &cornerWindows[2], &cornerWindows[3], &iconWindow,
                        &closeButton}) {
        if (*child && IsWindow(*child))
            DestroyWindow(*child);
        *child = nullptr;
    }
    if (HWND window = hwnd) {
        // hwnd is cleared before DestroyWindow, which sends messages back into windowProc: code
        // reached from there must already see the popup as gone.
        hwnd = nullptr;
        KillTimer(window, animationTimer);
        DestroyWindow(window);
    }
    // Fails while another popup's window still uses the class.
    unregisterPopupClass(className);
}

void Dialog::Popup::paint(PAINTSTRUCT&, HDC) {}

HFONT Dialog::Popup::createTextFont()
{
    HDC screen = GetDC(nullptr);
    // A negative height asks for the character height instead of the cell height. 9 points give
    // -12 at 96 dpi and -18 at 144 dpi.
    const int height = -MulDiv(9, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    return CreateFontW(height, 0, 0, 0, 500, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, L"Arial");
}

void Dialog::Popup::makeCorners()
{
    // A circle of radius r - 1 on the key colour, its inside grey; each corner shows a quarter.
    const int r = radius;
    Paint image(1, 1);
    image.circle(0, 0, r - 1, colourOf(RGB(255, 255, 255), 255), colourOf(keyColour, 0));
    image.floodFill(r - 1, r - 1, colourOf(bodyColour, 255), colourOf(RGB(255, 255, 255), 255), 0);
    const POINT places[4] = {{body.left, body.top},
                             {body.right - r, body.top},
                             {body.right - r, body.bottom - r},
                             {body.left, body.bottom - r}};
    // Where each quarter starts in the circle picture, in the order of places. The offsets are
    // negated below to pull the quarter to the bitmap's origin, y before x: the top right corner
    // at radius 8 passes 0 and -7.
    const POINT quarters[4] = {{0, 0}, {r - 1, 0}, {r - 1, r - 1}, {0, r - 1}};
    for (int i = 0; i < 4; ++i) {
        cornerWindows[i] = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_BITMAP, places[i].x,
                                           places[i].y, r, r, hwnd, nullptr, programModule(), nullptr);
        DialogTools::Bitmap& bitmap = cornerBitmaps[i];
        bitmap.release();
        if (!cornerWindows[i] || !bitmap.create(cornerWindows[i], false, r, r))
            continue;
        bitmap.fill(colourOf(keyColour, 0));
        bitmap.pastePaint(image, -quarters[i].y, -quarters[i].x);
        bitmap.upload();
        SendMessageW(cornerWindows[i], STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap.bitmap));
    }
}

void Dialog::Popup::onCreate()
{
    const int r = radius;
    body.left = margin;
    body.top = margin;
    body.right = size.x;
    body.bottom = size.y;
    // The visible shape is a cross of two rectangles with an ellipse at each corner. In a 320 x
    // 195 popup of radius 8 the first rectangle covers rows 28 to 186 at the body's full width,
    // the second columns 28 to 311 at its full height.
    HRGN region = CreateRectRgn(body.left, body.top + r, body.right, body.bottom - r);
    addRegion(region, CreateRectRgn(body.left + r, body.top, body.right - r, body.bottom));
    addRegion(region, CreateEllipticRgn(body.left - 1, body.top - 1, body.left + 2 * r + 4, body.top + 2 * r + 4));
    addRegion(region, CreateEllipticRgn(body.right - 2 * r, body.top - 1, body.right + 2, body.top + 2 * r + 4));
    addRegion(region, CreateEllipticRgn(body.left - 1, body.bottom - 2 * r, body.left + 2 * r + 4, body.bottom + 2));
    addRegion(region, CreateEllipticRgn(body.right - 2 * r, body.bottom - 2 * r, body.right + 2, body.bottom + 2));

    makeCorners();
    if (iconBitmap) {
        iconWindow = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_BITMAP, 0, 0, iconSize, iconSize,
                                     hwnd, nullptr, programModule(), nullptr);
        if (iconWindow)
            SendMessageW(iconWindow, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(iconBitmap));
        // The icon starts at the window's origin, outside the body, and would be cut off there if
        // its circle were not part of the region.
        addRegion(region, CreateEllipticRgn(0, 0, iconSize + 1, iconSize + 1));
    }
    if (closeButtonFlag)
        closeButton = createButton(hwnd, region, size.x - 22, -1, 23, 22, closeButtonId, L"X");
    // The window owns the region from here on.
    if (!SetWindowRgn(hwnd, region, TRUE))
        DeleteObject(region);
    SetTimer(hwnd, animationTimer, stepInterval, nullptr);
}

void Dialog::Popup::onTimer()
{
    if (state == opening) {
        if (progress <= 1.0f) {
            progress += progressStep;
            if (progress >= 1.0f) {
                progress = 1.0f;
                KillTimer(hwnd, animationTimer);
            }
        }
    } else if (state == closing) {
        progress -= progressStep;
        if (progress <= 0.0f) {
            // A derived override also asks for the object's deletion, and hwnd is gone, so the
            // steps below must not run.
            destroyWindows();
            return;
        }
    }
    // The position follows the eased value, the alpha the plain progress: 0.07 gives 16 after the
    // first step and 1.0 gives 230.
    const float e = easeOutBack(progress);
    const int alpha = static_cast<int>(progress * openAlpha);
    // start + (end - start) * e: equal ends stay put (start * (1 - e) + end * e can round below).
    const int x = startPosition.x + static_cast<int>((endPosition.x - startPosition.x) * e);
    const int y = startPosition.y + static_cast<int>((endPosition.y - startPosition.y) * e);
    SetLayeredWindowAttributes(hwnd, keyColour, static_cast<BYTE>(alpha), LWA_COLORKEY | LWA_ALPHA);
    SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Dialog::Popup::onPaint()
{
    PAINTSTRUCT paintStruct;
    HDC dc = BeginPaint(hwnd, &paintStruct);
    const int r = radius;
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // GDI leaves out the last pixel of a line, so the bottom and left edges, drawn backwards, end
    // one pixel further. With radius 8 and a body from 20 to 320, the top and bottom edges both
    // cover x 28 to 311.
    const POINT points[8] = {{body.left + r, body.top},           {body.right - r, body.top},
                             {body.right - 1, body.top + r},      {body.right - 1, body.bottom - r},
                             {body.right - r - 1, body.bottom - 1}, {body.left + r - 1, body.bottom - 1},
                             {body.left, body.bottom - r - 1},    {body.left, body.top + r - 1}};
    const DWORD counts[4] = {2, 2, 2, 2};
    PolyPolyline(dc, points, counts, 4);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    paint(paintStruct, dc);
    EndPaint(hwnd, &paintStruct);
}

LRESULT Dialog::Popup::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        onCreate();
        return 0;
    case WM_TIMER:
        if (wParam == animationTimer)
            onTimer();
        return 0;
    case WM_PAINT:
        onPaint();
        return 0;
    case WM_WINDOWPOSCHANGING:
        // Only the insertion place is replaced. The flags stay, so a move with SWP_NOZORDER, as in
        // onTimer, leaves the order alone.
        reinterpret_cast<WINDOWPOS*>(lParam)->hwndInsertAfter = HWND_BOTTOM;
        return 1;
    case WM_COMMAND:
        if (LOWORD(wParam) == 1 || LOWORD(wParam) == closeButtonId) {
            startClosing();
            return 1;
        }
        break;
    case WM_NCDESTROY:
        // A window destroyed with its owner no longer reaches this object.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        // destroyWindows has already cleared hwnd; this covers a window that is destroyed in
        // another way.
        if (hwnd == window)
            hwnd = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
