// The settings pages "Lighting" (the room light's colour, brightness and direction, shadows,
// corner lights, the time of day) and "Insertion point" (where new objects enter the room).
#include "shell/SettingsPages.h"

#include "shell/Quorvel.h"
#include "shell/Settings.h"
#include "workspace/Surface.h"
#include "workspace/TakenInPoint.h"

#include "core/DynArray.h"
#include "platform/DialogTools.h"
#include "scene/EntityManager.h"

#include <commctrl.h>
#include <wchar.h>

namespace SettingsPages {

namespace {

// The light colour the Lighting page edits, for the program's life.
Color lightColour;

const UINT timeTimer = 0;

// Gives null while there is no quorvel object, so callers test the result before they touch the
// room.
Workspace* room()
{
    return quorvel ? &quorvel->workspace : nullptr;
}

bool checked(HWND page, int id)
{
    return DialogTools::isChecked(id, page);
}

void enable(HWND page, int id, bool on)
{
    EnableWindow(GetDlgItem(page, id), on ? TRUE : FALSE);
}

// ---- Lighting

// "09:05": hours and minutes of the local time.
void showTime(HWND page)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t text[16];
    _snwprintf(text, 16, L"%02i:%02i", int(now.wHour), int(now.wMinute));
    // _snwprintf writes no terminating zero when the text fills the buffer, so the last element is
    // set by hand.
    text[15] = 0;
    SetDlgItemTextW(page, lightingTime, text);
}

void setLabelWithColon(HWND page, int id, const wchar_t* key)
{
    String text = Quorvel::getText(key);
    text = text.concatText(L":");
    SetDlgItemTextW(page, id, text.getText());
}

// Runs when the page is set up and again on messageRelabel, so it has to stay repeatable.
void setLightingTexts(HWND page)
{
    static const struct { int id; const wchar_t* key; } texts[] = {
        {1112, L"LightSource"}, {1110, L"LightColor"}, {1109, L"LightAmbient"},
        {lightingAheadLeft, L"Ahead_Left"}, {lightingUpRight, L"Up_Right"}, {lightingBehindAbove, L"Behind_Above"},
        {lightingUserDefined, L"User_Defined2"}, {lightingShadow, L"Shadow"}, {1119, L"RoomCornerLighting"},
        {1120, L"DependingOnTimeOfDay"}};
    for (const auto& text : texts)
        setText(page, text.id, text.key);
    // The direction's group box has no id of its own (-1).
    for (HWND control = GetWindow(page, GW_CHILD); control; control = GetWindow(control, GW_HWNDNEXT))
        if (GetDlgCtrlID(control) == -1 || GetDlgCtrlID(control) == 0xFFFF) {
            // Only the first child with such an id gets the text; the loop stops there and leaves
            // later ones alone.
            SetWindowTextW(control, Quorvel::getText(L"Direction").getText());
            break;
        }
    setLabelWithColon(page, 1023, L"Activate");
    setLabelWithColon(page, 1029, L"Time");
    showTime(page);
}

uint16_t angle(HWND page, int id)
{
    return uint16_t(DialogTools::getTrackbarPos(id, page));
}

// Both angles are sent even when only one trackbar moved, because direction 3 takes them as a
// pair. Redrawing is left to the caller.
void applyUserDirection(HWND page)
{
    const uint16_t angles[2] = {angle(page, lightingHorizontal), angle(page, lightingVertical)};
    if (Workspace* workspace = room())
        workspace->setLightDirection(3, angles, 0);
}

// The ticked direction into effect; the angle trackbars only for "User defined".
void directionCommand(HWND page)
{
    // The direction is read from the buttons, not from the id that was clicked, so a click message
    // for one of the four is enough to bring the ticked one into effect. With none ticked it is
    // -1: both angle trackbars are disabled and the room's light stays as it is.
    const int direction = lightingDirection(page);
    enable(page, lightingHorizontal, direction == 3);
    enable(page, lightingVertical, direction == 3);
    if (direction < 0)
        return;
    if (direction == 3)
        applyUserDirection(page);
    else if (Workspace* workspace = room())
        workspace->setLightDirection(direction, nullptr, 0);
    redraw();
}

// Sends colour and brightness in one call: the colour comes from lightColour, the brightness from
// the trackbar, so both must be current beforehand. It does not redraw.
void applyLight(HWND page)
{
    if (Workspace* workspace = room())
        workspace->setLightColour(lightColour.toARGB(), DialogTools::getTrackbarPos(lightingAmbient, page), 0);
}

// Fills the controls from the current theme and the settings, then brings shadow and direction
// into effect in the room. Another WM_INITDIALOG runs it again on the same page; SetTimer with the
// same window and id then replaces the timer instead of adding a second one.
void initLighting(HWND page)
{
    const Theme& theme = settings->getCurrentTheme();
    lightColour = Color::fromARGB(theme.lightingColor);
    // colours() hands this pointer out again. It stays valid after the page is gone because
    // lightColour lives at namespace scope.
    SetWindowLongPtrW(page, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&lightColour));
    DialogTools::initTrackbar(page, lightingAmbient, 0, 100, 10, theme.ambientLighting);
    // Id 0 lies outside the group, so this clears all of its buttons. A theme direction outside 0
    // to 3 then leaves none ticked, while direction 2 ticks lightingAheadLeft + 2. The button ids
    // must therefore be consecutive and in the order of the directions.
    CheckRadioButton(page, lightingAheadLeft, lightingUserDefined, 0);
    if (theme.lightingDirection >= 0 && theme.lightingDirection <= 3)
        DialogTools::setCheck(lightingAheadLeft + theme.lightingDirection, page, true);
    DialogTools::initTrackbar(page, lightingHorizontal, 0, 360, 60, theme.userLightingDirection[0]);
    DialogTools::initTrackbar(page, lightingVertical, 20, 89, 15, theme.userLightingDirection[1]);
    DialogTools::initTrackbar(page, lightingCorners, 0, 100, 15, settings->getRoomCornerLighting());
    DialogTools::setCheck(lightingShadow, page, settings->getShadow() != 0);
    DialogTools::setCheck(lightingDayNight, page, settings->getDayNightCycle() != 0);
    // A bare id in wParam has a high word of 0, which equals BN_CLICKED, so both messages take the
    // ordinary click paths. They must follow the ticks and trackbar set-up above, because those
    // paths read the controls back.
    SendMessageW(page, WM_COMMAND, lightingShadow, 0);
    SendMessageW(page, WM_COMMAND, lightingUserDefined, 0);
    // The clock shows only hours and minutes, but a tick each second lets a new minute appear with
    // little delay.
    SetTimer(page, timeTimer, 1000, nullptr);
    for (int id : {int(lightingDayNight), 1120, 1023, 1029, int(lightingTime)})
        enable(page, id, false);
    setLightingTexts(page);
}

void chooseLightColour(HWND page)
{
    DynArray<Color> none;
    if (!DialogTools::chooseColor(none, lightColour, GetDlgItem(page, lightingColour), 0))
        return;
    // The button is drawn by WM_DRAWITEM from lightColour, so it must be invalidated to show the
    // new choice. When the dialog returns false, neither button nor room is touched.
    InvalidateRect(GetDlgItem(page, lightingColour), nullptr, TRUE);
    applyLight(page);
    redraw();
}

void lightingCommand(HWND page, int id)
{
    switch (id) {
    case lightingColour:
        chooseLightColour(page);
        break;
    case lightingAheadLeft:
    case lightingUpRight:
    case lightingBehindAbove:
    case lightingUserDefined:
        directionCommand(page);
        break;
    case lightingShadow:
        if (Workspace* workspace = room())
            workspace->surface.setShadow(checked(page, lightingShadow) ? 1 : 0);
        redraw();
        break;
    default:
        break;
    }
}

// A trackbar's position into effect when it differs from the one in effect.
void lightingTrackbar(HWND page, int id)
{
    Workspace* workspace = room();
    if (!workspace)
        return;
    const int position = DialogTools::getTrackbarPos(id, page);
    if (id == lightingHorizontal || id == lightingVertical) {
        if (!checked(page, lightingUserDefined))
            return;
        const int index = id == lightingHorizontal ? 0 : 1;
        // With direction 3 and a horizontal angle of 120 in effect, a message at 120 stops here,
        // and one at 121 applies both angles. The mode is tested as well, so that an equal angle
        // still takes effect when the room is using another direction.
        if (workspace->lightMode == 3 && workspace->lightAngles[index] == position)
            return;
        applyUserDirection(page);
    } else if (id == lightingAmbient) {
        // The colour is compared too: an unchanged brightness must not hide a lightColour that the
        // room does not have yet.
        if (workspace->lightIntensity == position && workspace->lightColour == lightColour.toARGB())
            return;
        applyLight(page);
    } else if (id == lightingCorners) {
        if (workspace->surface.cornerLighting == position)
            return;
        workspace->surface.setCornerLighting(position, 0);
    } else {
        return;
    }
    redraw();
}

// ---- Insertion point

void setPointTexts(HWND page)
{
    static const struct { int id; const wchar_t* key; } texts[] = {
        {1054, L"Position"}, {1055, L"Horizontal"}, {1056, L"Vertical"}, {pointIlluminate, L"Illuminate"}};
    for (const auto& text : texts)
        setText(page, text.id, text.key);
}

void initPoint(HWND page)
{
    const intvec2d point = settings->getTakenInPoint();
    DialogTools::initTrackbar(page, pointHorizontal, 0, 100, 10, point.x);
    DialogTools::initTrackbar(page, pointVertical, 0, 100, 10, point.y);
    DialogTools::setCheck(pointIlluminate, page, settings->getTakenInPointIllumination() != 0);
    setPointTexts(page);
}

// The id only tells whether one of the two trackbars is meant; both positions are then read, since
// setPoint takes the pair. Messages that leave both percentages unchanged end without a redraw.
void movePoint(HWND page, int id)
{
    if (id != pointHorizontal && id != pointVertical)
        return;
    const int x = DialogTools::getTrackbarPos(pointHorizontal, page);
    const int y = DialogTools::getTrackbarPos(pointVertical, page);
    TakenInPoint& point = TakenInPoint::instance();
    if (point.percent[0] == x && point.percent[1] == y)
        return;
    point.setPoint(x, y);
    if (Workspace* workspace = room()) {
        Workspace::Surface& surface = workspace->surface;
        // point.point is read after setPoint, so the surface gets the updated x and y, while its
        // own z is kept.
        surface.takenInPoint = vec3d(point.point.x, point.point.y, surface.takenInPoint.z);
        // The light may be absent. If present, its projector is marked as changed before
        // updateProjections runs.
        if (Workspace::Surface::Light* light = surface.getTakenInLight())
            light->projector.changed = 1;
        if (EntityManager* scene = workspace->getScene())
            scene->updateProjections();
    }
    redraw();
}

} // namespace

// Returns the pointer initLighting stored in the page's user data; a window whose user data was
// never set gives null.
Color* colours(HWND page)
{
    return reinterpret_cast<Color*>(GetWindowLongPtrW(page, GWLP_USERDATA));
}

// Returns the first ticked button as 0 to 3, so a tick on lightingAheadLeft + 1 gives 1, and -1
// when none is ticked.
int lightingDirection(HWND page)
{
    for (int direction = 0; direction < 4; ++direction)
        if (checked(page, lightingAheadLeft + direction))
            return direction;
    return -1;
}

INT_PTR CALLBACK lightingProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        initLighting(page);
        return TRUE;
    case messageRelabel:
        setLightingTexts(page);
        return TRUE;
    case WM_COMMAND:
        // The high word holds the notification code; other notifications from the controls count
        // as handled but change nothing.
        if (HIWORD(wParam) == BN_CLICKED)
            lightingCommand(page, LOWORD(wParam));
        return TRUE;
    // All three messages may come from a trackbar, and trackbarOf turns each into a control id.
    // Many arrive without a new position, which is why lightingTrackbar compares with the state in
    // effect before it redraws.
    case WM_NOTIFY:
    case WM_HSCROLL:
    case WM_VSCROLL:
        lightingTrackbar(page, trackbarOf(message, wParam, lParam));
        return FALSE;
    case WM_TIMER:
        if (wParam == timeTimer)
            showTime(page);
        return TRUE;
    case WM_DRAWITEM:
        if (wParam == lightingColour)
            return DialogTools::drawPreviewButton(nullptr, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam),
                                                  &lightColour);
        return FALSE;
    case WM_DESTROY:
        KillTimer(page, timeTimer);
        return FALSE;
    default:
        return FALSE;
    }
}

// Serves the insertion point page. Trackbar messages go to movePoint, while the light's check box
// is applied here directly; the redraw follows even when there is no room.
INT_PTR CALLBACK throwInPointProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        initPoint(page);
        return TRUE;
    case messageRelabel:
        setPointTexts(page);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == pointIlluminate && HIWORD(wParam) == BN_CLICKED) {
            if (Workspace* workspace = room())
                workspace->surface.setTakenInPointLight(checked(page, pointIlluminate) ? 1 : 0);
            redraw();
        }
        return TRUE;
    case WM_NOTIFY:
    case WM_HSCROLL:
        movePoint(page, trackbarOf(message, wParam, lParam));
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace SettingsPages
