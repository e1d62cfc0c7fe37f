// The camera pad: its controls cut into a transparent window, the pad picture with its knob,
// the fade, the knob drag with the cursor confined to the pad, the bars and the position
// buttons.
#include "dialogs/CameraControl.h"

#include "dialogs/DialogHost.h"

#include "base/Control.h"
#include "base/GlobalSettings.h"
#include "base/LanguageManager.h"

#include "core/CrashTrace.h"
#include "platform/ModuleInstance.h"
#include "platform/OSVersion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Lets the user steer a room camera from a small floating window: a round pad sets yaw and pitch,
// three bars set turn, tilt and dolly, and buttons pick fixed or user positions. Input changes
// knob or scrollValues, which are written to the camera as preset values; after a button the flow
// reverses and updateControls reads them back from the camera. Timer ticks and mouse moves share
// step, which runs the fade, the hover test and the drag. The window must exist before onCreate
// fills it, and close undoes both. Pad coordinates run upward, as the bitmap's rows do, so cursor
// positions are flipped first.
TRACE_FILE(L"dialogs/CameraControl.cpp");

namespace {

const UINT_PTR stepTimer = 0;
// The class brush paints the background in this colour and LWA_COLORKEY makes it transparent, so
// nothing meant to be seen may use it.
const COLORREF keyColour = RGB(255, 255, 0);
const int buttonCount = 9;
const int barCount = 3;

// The order of the table matters: updateControls addresses the buttons by index (0 to 5 fixed
// views, 6 save, 7 and 8 user positions), and onCommand subtracts 30091 from the first six ids, so
// 30093 is preset 2.
struct ButtonRecord
{
    int id;
    int y;
    const wchar_t* key;
};

// The nine buttons at x 0, 150 x 20 pixels.
const ButtonRecord buttons[buttonCount] = {
    {30091, 22, L"CamDefault"},       {30092, 43, L"CamAbove"},  {30093, 64, L"CamDownHalfLeft"},
    {30094, 85, L"CamDownHalfRight"}, {30095, 106, L"CamDownLeft"}, {30096, 127, L"CamDownRight"},
    {30099, 157, L"SaveIn"},          {30097, 178, L"CamUserA"}, {30098, 199, L"CamUserB"},
};

// The row number is also the index into scrollValues: 0 turn, 1 tilt, 2 dolly. The range limits
// are in bar units, which applyValues divides by valueScale.
struct BarRecord
{
    int id;
    bool vertical;
    int x, y, width, height;
    int minimum, maximum;
};

const BarRecord bars[barCount] = {
    {30100, false, 155, 23, 162, 18, -81, 81},
    {30101, true, 321, 41, 18, 162, -81, 81},
    {30102, false, 155, 201, 162, 18, -7, 155},
};

bool systemButtonDown()
{
    // The high bit tells that the button is down now; the other bits are masked off.
    return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0;
}

Color colourOf(COLORREF colour)
{
    return Color::ColorARGB(255, GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// Blends from a (t = 0) to b (t = 1), rounding each channel by the added half: 112 towards 237 at
// 235/255 gives 227.2, stored as 227. The result is opaque whatever alpha a and b have.
Color mix(Color a, Color b, float t)
{
    auto channel = [t](uint8_t x, uint8_t y) { return int(x + (y - x) * t + 0.5f); };
    return Color::ColorARGB(255, channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b));
}

// An antialiased ring of radius and half-width around (cx, cy) on a bitmap whose rows run
// upward; the inside takes inside, the outside outside (or stays with keepOutside).
void drawRing(DialogTools::Bitmap& bitmap, float cx, float cy, float radius, float halfWidth, Color ring,
              Color inside, Color outside, bool keepOutside)
{
    const int width = bitmap.getWidth(), height = bitmap.getHeight();
    // The box holds the ring with a two pixel margin, clamped to the bitmap; pixels beyond it keep
    // their colour even without keepOutside.
    const int x0 = std::max(0, int(cx - radius - halfWidth - 2)), x1 = std::min(width - 1, int(cx + radius + halfWidth + 2));
    const int y0 = std::max(0, int(cy - radius - halfWidth - 2)), y1 = std::min(height - 1, int(cy + radius + halfWidth + 2));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            bitmap.x = x;
            bitmap.y = y;
            Color* pixel = bitmap.pixelAt();
            if (!pixel)
                return;
            const float distance = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
            // Share of the pixel the ring covers. With halfWidth 1 it is 1 up to half a pixel from
            // the radius, 0.5 at one pixel and 0 from 1.5 pixels on, which gives the soft edge.
            const float cover = std::min(1.0f, std::max(0.0f, halfWidth + 0.5f - std::fabs(distance - radius)));
            if (distance < radius)
                *pixel = mix(inside, ring, cover);
            else if (!keepOutside)
                *pixel = mix(outside, ring, cover);
            else if (cover > 0.0f)
                *pixel = mix(*pixel, ring, cover);
        }
}

} // namespace

const wchar_t Dialog::CameraControl::className[] = L"ClassCameraControl";
// Polled by step during a drag; a replacement decides when the drag counts as released.
bool (*Dialog::CameraControl::isButtonDown)() = systemButtonDown;

Dialog::CameraControl::CameraControl()
    : fadeState(fadingIn), owner(nullptr), camera(nullptr), padCentre(padRadius, padRadius),
      knob(padRadius, padRadius), cursor(0, 0), dragOffset(0, 0), scrollValues{0, 0, 0}, hovered(false),
      dragged(false), saveMode(false), padWindow(nullptr), controls{}, clipRect{}, alpha(0)
{
}

// After close hwnd is null and just the bitmap release is left to do. Otherwise the window goes
// here, taking its child controls with it, and a running drag must free the cursor, which would
// stay confined to the pad.
Dialog::CameraControl::~CameraControl()
{
    if (hwnd) {
        if (dragged)
            ClipCursor(nullptr);
        HWND window = hwnd;
        hwnd = nullptr;
        DestroyWindow(window);
    }
    padBitmap.release();
}

// Does nothing when the window is already open or the room has no camera. The camera pointer is
// kept until the next open, so the camera has to outlive the window.
void Dialog::CameraControl::open(Window* window)
{
    TRACE_HERE();
    if (hwnd || !window)
        return;
    Room* room = DialogHost::instance->getRoom(window);
    if (!room || !room->getCamera())
        return;
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_DROPSHADOW;
    windowClass.lpfnWndProc = sharedWindowProc;
    windowClass.hInstance = programModule();
    windowClass.hbrBackground = CreateSolidBrush(keyColour);
    windowClass.lpszClassName = className;
    // A registered class owns its background brush; when registration fails, for instance because
    // the class already exists, the brush is still ours to delete.
    if (!RegisterClassExW(&windowClass))
        DeleteObject(windowClass.hbrBackground);

    owner = window;
    camera = room->getCamera();
    fadeState = fadingIn;
    alpha = 0;
    const RECT area = DialogHost::instance->getMonitor(window).workRect;
    const int x = area.left + (area.right - area.left - windowWidth) / 2;
    const int y = area.top + (area.bottom - area.top - windowHeight) / 2;
    // The returned handle is not stored: onCreate runs inside this call and already uses hwnd, so
    // the message procedure has to set it from the this pointer passed last. Without the layered
    // style, as on XP, SetLayeredWindowAttributes fails and the fade merely counts.
    CreateWindowExW(OSVersion::instance().isWindowsXP() ? 0 : WS_EX_LAYERED, className, L"", WS_POPUP | WS_VISIBLE, x, y, windowWidth, windowHeight,
                    DialogHost::instance->getHandle(window), nullptr, programModule(), this);
    if (hwnd)
        SetLayeredWindowAttributes(hwnd, keyColour, BYTE(alpha), LWA_COLORKEY | LWA_ALPHA);
}

// The children go before the window and the pad control before the bitmap it displays. The class
// is unregistered last, since that fails while a window of it exists.
void Dialog::CameraControl::close(INT_PTR)
{
    TRACE_HERE();
    // A drag ended by closing leaves the cursor free.
    if (dragged) {
        dragged = false;
        ClipCursor(nullptr);
    }
    for (HWND& control : controls) {
        if (control && IsWindow(control))
            DestroyWindow(control);
        control = nullptr;
    }
    if (padWindow && IsWindow(padWindow))
        DestroyWindow(padWindow);
    padWindow = nullptr;
    if (HWND window = hwnd) {
        // Cleared before the destruction, so that messages sent during it find no window to work
        // on, as in updateControls.
        hwnd = nullptr;
        KillTimer(window, stepTimer);
        DestroyWindow(window);
    }
    unregisterPopupClass(className);
    padBitmap.release();
    if (dialog)
        dialog->requestDestroy(cameraControlBit);
}

void Dialog::CameraControl::placeOverOwner()
{
    if (owner && hwnd)
        DialogTools::centreOver(DialogHost::instance->getHandle(owner), hwnd);
}

// Paints the part of the pad that never changes: a light disc with a grey rim around (77, 77) and
// a dashed cross, a dash starting at every third pixel from 3 to 150.
void Dialog::CameraControl::drawPad()
{
    const Color grey = colourOf(RGB(112, 112, 112));
    padBitmap.fill(grey);
    drawRing(padBitmap, 1.0f + 76.0f, 1.0f + 76.0f, 76.0f, 1.0f, grey, mix(grey, colourOf(RGB(237, 237, 237)), 235.0f / 255.0f),
             grey, false);
    const Color dash = colourOf(RGB(188, 188, 188));
    for (int k = 3; k < 153; k += 3) {
        padBitmap.line(intvec2d(k, 77), intvec2d(k + 1, 77), dash);
        padBitmap.line(intvec2d(77, k), intvec2d(77, k + 1), dash);
    }
}

// Redraws the whole picture: the saved background first, which wipes the knob's old place, then
// the knob in the colours for dragged, hovered or idle, with dragged taking precedence. Callers
// set those flags and knob beforehand.
void Dialog::CameraControl::drawKnob()
{
    if (!padBitmap.pixels)
        return;
    const int bytes = padSize * padSize * int(sizeof(Color));
    if (padBackground.getCount() >= bytes)
        memcpy(padBitmap.pixels, padBackground.getData(), size_t(bytes));
    COLORREF ring = RGB(140, 140, 140), fill = RGB(200, 200, 200);
    if (dragged) {
        ring = RGB(44, 98, 139);
        fill = RGB(152, 209, 239);
    } else if (hovered) {
        ring = RGB(60, 127, 177);
        fill = RGB(188, 229, 252);
    }
    drawRing(padBitmap, float(knob.x), float(knob.y), float(knobRadius), 1.0f, colourOf(ring), colourOf(fill),
             Color(), true);
    padBitmap.upload();
    if (padWindow)
        SendMessageW(padWindow, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(padBitmap.bitmap));
}

// Fills controls in the order the other methods count on: the nine buttons, the close button at
// buttonCount, then the bars from buttonCount + 1.
void Dialog::CameraControl::onCreate()
{
    // Starts empty and is handed to the creator of each control; with the pad's ellipse joined at
    // the end it becomes the window's shape, outside which the window neither shows nor gets the
    // mouse.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    for (int i = 0; i < barCount; ++i) {
        const BarRecord& bar = bars[i];
        HWND& handle = controls[buttonCount + 1 + i];
        handle = bar.vertical ? createVerticalScrollBar(hwnd, region, bar.x, bar.y, bar.width, bar.height, bar.id)
                              : createHorizontalScrollBar(hwnd, region, bar.x, bar.y, bar.width, bar.height, bar.id);
        if (handle)
            SetScrollRange(handle, SB_CTL, bar.minimum, bar.maximum, FALSE);
    }
    for (int i = 0; i < buttonCount; ++i)
        controls[i] = createButton(hwnd, region, 0, buttons[i].y, 150, 20, buttons[i].id,
                                   LanguageManager::getText(buttons[i].key).getText());
    controls[buttonCount] = createButton(hwnd, region, 325, 0, 23, 22, closeId, L"X");

    // A static control without SS_NOTIFY lets hit tests through, so mouse messages over the pad
    // reach this window's procedure.
    padWindow = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_BITMAP, padX, padY, padSize, padSize,
                                hwnd, nullptr, programModule(), nullptr);
    clipRect = RECT{padX, padY, padX + padSize, padY + padSize};
    // ClipCursor wants screen coordinates, so both corners are mapped from the client area.
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&clipRect), 2);
    if (padBitmap.create(padWindow ? padWindow : hwnd, false, padSize, padSize) &&
        padBitmap.format == DialogTools::Bitmap::formatA8R8G8B8) {
        // The copy has to be taken before the first drawKnob, or a knob would be part of the
        // background. In another pixel format no copy is made here.
        drawPad();
        const int bytes = padSize * padSize * int(sizeof(Color));
        if (padBackground.resize(bytes))
            memcpy(padBackground.getData(), padBitmap.pixels, size_t(bytes));
    }
    // The knob starts at the centre; updateControls then moves it to the camera's yaw and pitch
    // and redraws it if that differs.
    padCentre = knob = intvec2d(padRadius, padRadius);
    drawKnob();
    updateControls(true);

    HRGN pad = CreateEllipticRgn(padX, padY, padX + padSize, padY + padSize);
    CombineRgn(region, region, pad, RGN_OR);
    DeleteObject(pad);
    // On success the system owns the region, so it is deleted just on failure.
    if (!SetWindowRgn(hwnd, region, TRUE))
        DeleteObject(region);
    SetTimer(hwnd, stepTimer, stepInterval, nullptr);
}

// Writes knob and bars to the camera together, starting from its current preset so that other
// values in it survive. The knob at padRadius + knobRange gives yaw 1; pitch has the opposite sign
// to the knob's height above the centre.
void Dialog::CameraControl::applyValues()
{
    if (!camera)
        return;
    Room::Camera::Preset values = camera->getPreset();
    values.yaw = float(knob.x - padRadius) / knobRange;
    values.pitch = float(padRadius - knob.y) / knobRange;
    values.turn = float(scrollValues[0]) / valueScale;
    values.tilt = float(scrollValues[1]) / valueScale;
    values.dolly = float(scrollValues[2]) / valueScale;
    camera->setPresetValues(values);
    camera->recompute();
    if (owner)
        DialogHost::instance->wake(owner);
}

// Moves the knob to target, pulled back into the circle of knobRange, and passes yaw and pitch to
// the camera. False means the knob stayed on its pixel and the camera was not touched; drawing is
// left to the caller.
bool Dialog::CameraControl::moveKnob(intvec2d target)
{
    intvec2d d(padCentre.x - target.x, padCentre.y - target.y);
    const int squared = d.x * d.x + d.y * d.y;
    // Scales the offset down to the circle: a target at twice the range to the right ends at
    // exactly the range. Truncation goes towards zero, so a rounded knob lies inside the circle,
    // never beyond it.
    if (squared >= knobRange * knobRange) {
        const float length = std::sqrt(float(squared));
        d.x = int(d.x / length * knobRange);
        d.y = int(d.y / length * knobRange);
        target = intvec2d(padCentre.x - d.x, padCentre.y - d.y);
    }
    if (target.x == knob.x && target.y == knob.y)
        return false;
    knob = target;
    if (camera) {
        Room::Camera::Preset values = camera->getPreset();
        values.yaw = float(knob.x - padRadius) / knobRange;
        values.pitch = float(padRadius - knob.y) / knobRange;
        camera->setPresetValues(values);
        camera->recompute();
    }
    if (owner)
        DialogHost::instance->wake(owner);
    // False keeps knob and bars as they are: reading them back goes through truncated floats and
    // could shift the knob by a pixel during a drag.
    updateControls(false);
    return true;
}

// Near the rim a small step can be pulled back to the pixel it came from, so steps of 2 to 14 are
// tried until the knob moves. Pushing straight outwards at the rim leaves it in place. Up adds to
// y because pad rows run upward.
void Dialog::CameraControl::nudgeKnob(int key)
{
    const intvec2d from = knob;
    for (int stepSize = 2; stepSize <= 14 && knob.x == from.x && knob.y == from.y; ++stepSize) {
        intvec2d target = from;
        switch (key) {
        case VK_LEFT: target.x -= stepSize; break;
        case VK_UP: target.y += stepSize; break;
        case VK_RIGHT: target.x += stepSize; break;
        case VK_DOWN: target.y -= stepSize; break;
        default: return;
        }
        moveKnob(target);
    }
    if (knob.x != from.x || knob.y != from.y)
        drawKnob();
}

// Enables the buttons that would change something: a view the camera already has is disabled, and
// saving needs a position that is none of the six fixed ones. In save mode just the two user
// buttons stay enabled among the nine, as they now choose the slot. With readCamera, bars and knob
// follow the camera too.
void Dialog::CameraControl::updateControls(bool readCamera)
{
    if (!camera || !hwnd)
        return;
    bool atFixed[6];
    bool atAny = false;
    for (int i = 0; i < 6; ++i) {
        atFixed[i] = camera->isPreset(i);
        atAny = atAny || atFixed[i];
    }
    const bool userA = Room::Camera::hasUserPosition1() && !camera->isPreset(6);
    const bool userB = Room::Camera::hasUserPosition2() && !camera->isPreset(7);
    for (int i = 0; i < 6; ++i)
        EnableWindow(controls[i], !atFixed[i] && !saveMode);
    EnableWindow(controls[6], !atAny && !saveMode);
    EnableWindow(controls[7], userA || saveMode);
    EnableWindow(controls[8], userB || saveMode);
    // A clicked button takes the focus; it is brought back so that the arrow keys arrive here as
    // WM_KEYDOWN.
    SetFocus(hwnd);
    if (!readCamera)
        return;
    const Room::Camera::Preset& values = camera->getPreset();
    scrollValues[0] = int(values.turn * valueScale);
    scrollValues[1] = int(values.tilt * valueScale);
    scrollValues[2] = int(values.dolly * valueScale);
    const intvec2d old = knob;
    // The inverse of the yaw and pitch formulas in moveKnob; the casts drop the fraction, so 12.9
    // becomes 12 and -12.9 becomes -12.
    knob = intvec2d(int(knobRange * values.yaw) + padRadius, padRadius - int(knobRange * values.pitch));
    for (int i = 0; i < barCount; ++i)
        if (HWND bar = controls[buttonCount + 1 + i])
            SetScrollPos(bar, SB_CTL, scrollValues[i], TRUE);
    if (knob.x != old.x || knob.y != old.y)
        drawKnob();
}

void Dialog::CameraControl::endDrag()
{
    // Cleared before drawing, so the knob gets its hovered or idle colours.
    dragged = false;
    drawKnob();
    ClipCursor(nullptr);
}

void Dialog::CameraControl::step()
{
    POINT point = {};
    GetCursorPos(&point);
    if (padWindow)
        ScreenToClient(padWindow, &point);
    cursor = intvec2d(point.x, point.y);

    // Mouse moves come through here as well as the timer, so they advance the fade too. A fade-out
    // begun during the fade-in simply turns back from the alpha reached.
    if (fadeState == fadingIn) {
        alpha += alphaStep;
        if (alpha > shownAlpha - 1) {
            alpha = shownAlpha;
            fadeState = shown;
        }
    } else if (fadeState == fadingOut) {
        alpha -= alphaStep;
        if (alpha <= 0) {
            // The window is gone after close, so nothing below may run.
            close(0);
            return;
        }
    }
    SetLayeredWindowAttributes(hwnd, keyColour, BYTE(alpha), LWA_COLORKEY | LWA_ALPHA);

    // Outside the pad neither hover nor drag is handled; a drag relies on ClipCursor holding the
    // cursor inside.
    if (cursor.x < 0 || cursor.x >= padSize || cursor.y < 0 || cursor.y >= padSize)
        return;
    const intvec2d pad(cursor.x, padSize - cursor.y);
    const int dx = pad.x - knob.x, dy = pad.y - knob.y;
    const bool wasHovered = hovered;
    hovered = dx * dx + dy * dy < knobRadius * knobRadius;
    bool moved = false;
    if (dragged) {
        moved = moveKnob(intvec2d(pad.x + dragOffset.x, pad.y + dragOffset.y));
        // The mouse is not captured, so the release may go to another window; polling the button
        // ends the drag anyway, after the last move has been applied.
        if (!isButtonDown()) {
            endDrag();
            return;
        }
    }
    if (moved || hovered != wasHovered)
        drawKnob();
}

void Dialog::CameraControl::onScroll(HWND bar, int code, int position)
{
    for (int i = 0; i < barCount; ++i) {
        if (controls[buttonCount + 1 + i] != bar || !bar)
            continue;
        // Codes without a case, such as SB_ENDSCROLL, keep the value and apply it again. The
        // result is clamped to the bar's range: 75 on the first bar plus a page of 10 becomes 81.
        int value = scrollValues[i];
        switch (code) {
        case SB_LINEUP: value -= 1; break;
        case SB_LINEDOWN: value += 1; break;
        case SB_PAGEUP: value -= 10; break;
        case SB_PAGEDOWN: value += 10; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: value = position; break;
        default: break;
        }
        scrollValues[i] = std::min(bars[i].maximum, std::max(bars[i].minimum, value));
        SetScrollPos(bar, SB_CTL, scrollValues[i], TRUE);
        applyValues();
        updateControls(false);
        return;
    }
}

void Dialog::CameraControl::onCommand(int id)
{
    if (!camera)
        return;
    if (id >= 30091 && id <= 30096) {
        camera->setPreset(id - 30091);
    } else if (id == userAId || id == userBId) {
        const int user = id == userAId ? 0 : 1;
        // In save mode a user button stores the camera's present values, for the running program
        // in userPositions and, when there are settings, in them as well; otherwise it moves the
        // camera to preset 6 or 7.
        if (saveMode) {
            const Room::Camera::Preset& values = camera->getPreset();
            Room::Camera::userPositions[user] = values;
            if (globalSettings) {
                ::GlobalSettings::CameraPosition& stored =
                    user == 0 ? globalSettings->userCameraPosition1 : globalSettings->userCameraPosition2;
                stored = ::GlobalSettings::CameraPosition{values.yaw, values.pitch, values.turn, values.tilt, values.dolly};
                globalSettings->save();
            }
            saveMode = false;
        } else {
            camera->setPreset(6 + user);
        }
    } else if (id == saveInId) {
        saveMode = true;
        // Only the enabled states change here, since the camera has not moved; the mode lasts
        // until a user button is pressed.
        updateControls(false);
        return;
    } else if (id == closeId) {
        // Closing merely starts the fade; step calls close once alpha has reached 0.
        fadeState = fadingOut;
        return;
    } else {
        return;
    }
    updateControls(true);
    if (owner)
        DialogHost::instance->wake(owner);
}

LRESULT Dialog::CameraControl::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        onCreate();
        return 0;
    case WM_TIMER:
        if (wParam == stepTimer)
            step();
        return 0;
    case WM_MOUSEMOVE:
        step();
        return 0;
    case WM_LBUTTONDOWN:
        if (hovered && !dragged) {
            ClipCursor(&clipRect);
            dragged = true;
            const intvec2d pad(cursor.x, padSize - cursor.y);
            // The distance from the grip to the knob's centre is kept, so the knob does not jump
            // to the cursor: knob (80, 80) gripped at (84, 78) gives (-4, 2), and a move to (90,
            // 78) aims at (86, 80).
            dragOffset = intvec2d(knob.x - pad.x, knob.y - pad.y);
            drawKnob();
        }
        return 0;
    case WM_LBUTTONUP:
        if (dragged)
            endDrag();
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_LEFT || wParam == VK_UP || wParam == VK_RIGHT || wParam == VK_DOWN) {
            nudgeKnob(int(wParam));
            return 0;
        }
        break;
    case WM_HSCROLL:
    case WM_VSCROLL:
        // The position is 16 bits wide and the bars have negative values: 0xFFAF must be read as
        // -81, not 65455.
        onScroll(reinterpret_cast<HWND>(lParam), LOWORD(wParam), short(HIWORD(wParam)));
        return 0;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            onCommand(LOWORD(wParam));
            return 0;
        }
        break;
    case WM_SETCURSOR:
        if (control)
            control->setCursor(1);
        return 1;
    case WM_WINDOWPOSCHANGING:
        // A position change that affects the z-order sends the window down instead of raising it.
        reinterpret_cast<WINDOWPOS*>(lParam)->hwndInsertAfter = HWND_BOTTOM;
        return 1;
    case WM_NCDESTROY:
        // The window's last message. It also comes when the system destroys the window along with
        // its owner, and clearing hwnd then keeps close and the destructor from using a dead
        // handle.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (hwnd == window)
            hwnd = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
