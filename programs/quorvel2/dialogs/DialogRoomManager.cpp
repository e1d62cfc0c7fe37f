// The room switcher popup: the list of a window's rooms, its mouse and wheel selection, and
// the room switch when the hot key has stayed away for 300 ms.
#include "dialogs/DialogRoomManager.h"

#include "dialogs/DialogHost.h"

#include "base/Control.h"
#include "rooms/Room.h"
#include "rooms/RoomManager.h"
#include "rooms/RoomSettings.h"

#include "core/CrashTrace.h"
#include "core/FileInterface.h"
#include "core/Image.h"
#include "core/Resource.h"
#include "platform/ModuleInstance.h"
#include "platform/OSVersion.h"

#include <mmsystem.h>

// Keeps a popup list of rooms open while hot key messages keep arriving, then asks the host to
// switch to the selected one. Each show() moves closeTime ahead; a timer started in onCreate()
// compares it with the clock and calls close() once it has passed. Between the two, mouse and
// wheel messages change selected and hovered, which onPaint() and the colour message of the name
// windows read at the next redraw. The room list has to be filled before the window is created,
// because the rows are built from it during creation.
TRACE_FILE(L"dialogs/DialogRoomManager.cpp");

namespace {

const UINT_PTR closeTimer = 0;
const int previewHeader = 36;

DWORD systemClock()
{
    return timeGetTime();
}

uint32_t wordAt(const uint8_t* bytes, int offset)
{
    // Puts the value together from little-endian bytes, so the offset needs no alignment: the
    // bytes 0, 1, 0, 0 give 256. The caller makes sure that four bytes are there.
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

// The picture format code and bytes per pixel of a stored Direct3D format; 0 when unknown.
int pictureFormatOf(uint32_t d3dFormat, int& bytes)
{
    switch (d3dFormat) {
    case 20: // R8G8B8
        bytes = 3;
        return formatColor24;
    case 21: // A8R8G8B8
    case 22: // X8R8G8B8
        bytes = 4;
        return formatColor;
    case 23: // R5G6B5
        bytes = 2;
        return formatR5G6B5;
    default:
        bytes = 0;
        return formatNone;
    }
}

} // namespace

const wchar_t Dialog::RoomManager::className[] = L"RoomManager";
DWORD (*Dialog::RoomManager::clock)() = systemClock;

bool Dialog::RoomManager::readPreview(FileInterface& preview, Image& image)
{
    const uint8_t* bytes = preview.data();
    const int64_t size = preview.size();
    if (!bytes || size < previewHeader)
        return false;
    int pixelBytes = 0;
    const int format = pictureFormatOf(wordAt(bytes, 4), pixelBytes);
    const uint32_t width = wordAt(bytes, 4 + 24), height = wordAt(bytes, 4 + 28);
    // Bounds both sides before they are multiplied; an unknown format has no pixel size to
    // calculate with.
    if (format == formatNone || width == 0 || height == 0 || width > 4096 || height > 4096)
        return false;
    // Rows are taken as stored without padding. A picture of 58 x 35 with 4 bytes per pixel needs
    // 36 + 8120 = 8156 bytes. The product is calculated in 64 bits.
    if (previewHeader + int64_t(width) * height * pixelBytes > size)
        return false;
    image = Image(const_cast<uint8_t*>(bytes + previewHeader), nullptr, int32_t(width), int32_t(height), format);
    // The pixels belong to the preview file, so the image must not count as their owner, and it is
    // usable only as long as the file's data stays in place.
    image.owned = 0;
    return true;
}

Dialog::RoomManager::Item::Item(Room* listed, int row, HWND parent)
    : room(listed), index(row), previewWindow(nullptr), nameWindow(nullptr), ownPreview(false)
{
    // The bitmap has to exist before either branch below copies a picture into it.
    preview.create(parent, false, previewWidth, previewHeight);
    Image image;
    if (room && room->getSettings() && readPreview(room->getSettings()->preview, image)) {
        ownPreview = true;
        // Texture rows run top first, the picture's bottom first.
        Image::copyToBitmap(image, preview.preview(), true);
    } else {
        Resource resource(defaultPreviewResource, MAKEINTRESOURCEW(10));
        if (resource.isOpen())
            Image::load(resource, image, String(L"bmp"));
        if (image.data)
            Image::copyToBitmap(image, preview.preview(), false);
        // Released only in this branch: here the image loaded its own pixels, while above it
        // borrows those of the room's preview.
        image.release();
    }
    // Row 2 puts the picture at y = 2 * 45 + 5 = 95; its height of 35 leaves 5 pixels above and
    // below within the row.
    previewWindow = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_BITMAP, 7, rowHeight * row + 5,
                                    previewWidth, previewHeight, parent, nullptr, programModule(), nullptr);
    // The static control only shows the bitmap and does not take it over, so the item has to
    // outlive its window.
    if (previewWindow && preview.bitmap)
        SendMessageW(previewWindow, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(preview.bitmap));
    const wchar_t* name = room && room->getSettings() ? room->getSettings()->name.getText() : L"";
    nameWindow = CreateWindowExW(0, L"STATIC", name, WS_CHILD | WS_VISIBLE, 70, rowHeight * row + 12, 175, 20, parent,
                                 nullptr, programModule(), nullptr);
    if (nameWindow)
        SendMessageW(nameWindow, WM_SETFONT, SendMessageW(parent, WM_GETFONT, 0, 0), 0);
}

Dialog::RoomManager::RoomManager()
    : window(nullptr), closeTime(0), rooms(16), roomCount(0), selected(0), hovered(-1), brushes{}, brushColours{}
{
}

Dialog::RoomManager::~RoomManager()
{
    // The popup goes before the rows, because its picture controls still show the bitmaps that the
    // rows hold. hwnd is cleared first, so code running during DestroyWindow already sees the list
    // as closed.
    if (HWND popup = hwnd) {
        hwnd = nullptr;
        DestroyWindow(popup);
    }
    rows.clear(true);
    for (HBRUSH brush : brushes)
        if (brush)
            DeleteObject(brush);
}

void Dialog::RoomManager::show()
{
    TRACE_HERE();
    // Set before the early return below, so that a repeated hot key keeps an open list alive.
    closeTime = clock() + closeDelay;
    // A list already open keeps its window, also when the cursor went to another monitor.
    if (hwnd)
        return;
    window = DialogHost::instance->getWindowUnderCursor();
    if (!window)
        return;

    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW | (OSVersion::instance().isWindowsXP() ? 0 : CS_DROPSHADOW);
    windowClass.lpfnWndProc = sharedWindowProc;
    windowClass.hInstance = programModule();
    windowClass.hbrBackground = CreateSolidBrush(backgroundColour);
    windowClass.lpszClassName = className;
    if (!RegisterClassExW(&windowClass))
        DeleteObject(windowClass.hbrBackground);

    // Must come before CreateWindowExW: WM_CREATE arrives inside that call, and onCreate() reads
    // rooms and roomCount. The count also sets the popup's height.
    roomCount = roomManager ? roomManager->getRoomsOfWindow(rooms, window) : 0;
    const RECT area = DialogHost::instance->getMonitor(window).workRect;
    const int height = rowHeight * roomCount;
    // Centred in the work area: for one from 0 to 1920 the left edge is (1920 - 250) / 2 = 835.
    const int x = area.left + (area.right - area.left - listWidth) / 2;
    const int y = area.top + (area.bottom - area.top - height) / 2;
    CreateWindowExW(OSVersion::instance().isWindowsXP() ? 0 : WS_EX_LAYERED, className, L"", WS_POPUP | WS_VISIBLE, x, y, listWidth, height,
                    DialogHost::instance->getHandle(window), nullptr, programModule(), this);
    if (!hwnd)
        return;
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Wheel messages go to the window with the focus, so the popup is brought to the foreground to
    // receive them.
    SetForegroundWindow(hwnd);
    // A layered window stays unseen until its attributes are set. Alpha 220 of 255 lets a little
    // of the background through.
    SetLayeredWindowAttributes(hwnd, RGB(255, 255, 0), 220, LWA_COLORKEY | LWA_ALPHA);
}

void Dialog::RoomManager::close(INT_PTR)
{
    TRACE_HERE();
    // Remembered before hwnd is cleared, because only a list that was really open may cause a room
    // switch.
    const bool wasOpen = hwnd != nullptr;
    if (HWND popup = hwnd) {
        hwnd = nullptr;
        KillTimer(popup, closeTimer);
        DestroyWindow(popup);
    }
    // Comes after DestroyWindow, since a class with a living window cannot be unregistered.
    unregisterPopupClass(className);
    // The range check also covers an empty list, where selected is 0 and roomCount is 0 too.
    if (wasOpen && window && selected >= 0 && selected < roomCount)
        DialogHost::instance->changeRoom(window, *rooms.at(selected));
    if (dialog)
        dialog->requestDestroy(roomManagerBit);
}

void Dialog::RoomManager::onCreate()
{
    for (int i = 0; i < roomCount; ++i) {
        Room* room = *rooms.at(i);
        // A row that cannot be allocated or appended is left out. The others keep their places,
        // since each is positioned by i and not by its place in rows.
        Item* item = new (std::nothrow) Item(room, i, hwnd);
        if (item && !rows.append(item))
            delete item;
        // The selection starts at the room that already has a window; if several have one, the
        // last wins, and if none has, selected stays as it was.
        if (room && room->getWindow())
            selected = i;
    }
    SetTimer(hwnd, closeTimer, timerInterval, nullptr);
}

// Returns a cached brush for the colour. The brush is still used after the colour message has
// returned, so it stays alive until the destructor. Three slots suffice for the background,
// selected and hovered colours that windowProc() asks for.
HBRUSH Dialog::RoomManager::brushOf(COLORREF colour)
{
    for (int i = 0; i < 3; ++i) {
        if (brushes[i] && brushColours[i] == colour)
            return brushes[i];
        if (!brushes[i]) {
            brushes[i] = CreateSolidBrush(colour);
            brushColours[i] = colour;
            return brushes[i];
        }
    }
    return static_cast<HBRUSH>(GetStockObject(DC_BRUSH));
}

void Dialog::RoomManager::onPaint()
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    // The stock DC pen and brush take their colours from the device context, so nothing is created
    // here that would have to be freed.
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(DC_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(DC_BRUSH));
    SetDCPenColor(dc, selectedBorder);
    SetDCBrushColor(dc, selectedFill);
    Rectangle(dc, 0, rowHeight * selected, listWidth, rowHeight * selected + rowHeight);
    // Drawn after the selected row, so the hover colours win if the wheel moves the selection onto
    // the hovered row. The colour message for the names tests in the same order, which keeps text
    // background and row alike.
    if (hovered >= 0) {
        SetDCPenColor(dc, hoveredBorder);
        SetDCBrushColor(dc, hoveredFill);
        Rectangle(dc, 0, rowHeight * hovered, listWidth, rowHeight * hovered + rowHeight);
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    EndPaint(hwnd, &paint);
}

// Steps by one row and wraps at both ends: with 4 rooms, going up from 0 gives -1 and becomes 3,
// going down from 3 gives 4 and becomes 0.
void Dialog::RoomManager::moveSelection(int step)
{
    if (roomCount <= 0)
        return;
    selected += step;
    if (selected < 0)
        selected = roomCount - 1;
    if (selected >= roomCount)
        selected = 0;
    InvalidateRect(hwnd, nullptr, TRUE);
}

LRESULT Dialog::RoomManager::windowProc(HWND popup, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        onCreate();
        return 0;
    case WM_PAINT:
        onPaint();
        return 0;
    case WM_CTLCOLORSTATIC:
        for (SCList<Item>::Node* node = rows.getHead(); node; node = node->next) {
            const Item& item = *node->element;
            if (item.nameWindow != reinterpret_cast<HWND>(lParam))
                continue;
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, RGB(255, 255, 255));
            SetBkMode(dc, TRANSPARENT);
            const COLORREF colour =
                item.index == hovered ? hoveredFill : (item.index == selected ? selectedFill : backgroundColour);
            return reinterpret_cast<LRESULT>(brushOf(colour));
        }
        break;
    case WM_MOUSEMOVE: {
        // The cast to short keeps the sign of the client coordinate. A y of 100 gives row 100 / 45
        // = 2.
        const int row = short(HIWORD(lParam)) / rowHeight;
        // The selected row never becomes hovered through the mouse; -1 stands for no hovered row,
        // so a click on the selected row changes nothing.
        const int now = row == selected ? -1 : row;
        if (now != hovered) {
            hovered = now;
            InvalidateRect(popup, nullptr, TRUE);
        }
        break;
    }
    case WM_LBUTTONDOWN:
        if (hovered >= 0 && hovered < roomCount) {
            selected = hovered;
            hovered = -1;
            InvalidateRect(popup, nullptr, TRUE);
        }
        break;
    case WM_MOUSEWHEEL:
        // Only a whole notch up moves up; a fraction of one moves down.
        moveSelection(short(HIWORD(wParam)) / WHEEL_DELTA >= 1 ? -1 : 1);
        break;
    case WM_SETCURSOR:
        if (control)
            control->setCursor(1);
        // Returning 1 without DefWindowProcW keeps the default handling from replacing the cursor
        // just set.
        return 1;
    case WM_TIMER:
        // The signed difference stays right when the 32-bit millisecond clock wraps: with
        // closeTime 100 and the clock at 0xFFFFFFF0 it is -116, so the list stays open.
        if (wParam == closeTimer && int32_t(clock() - closeTime) > 0) {
            close(0);
            // The popup is destroyed by now, so its handle must not go on to DefWindowProcW.
            return 0;
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(popup, message, wParam, lParam);
}
