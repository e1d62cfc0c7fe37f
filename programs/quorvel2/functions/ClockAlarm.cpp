// A placed clock's alarm: the minute check, the blinking light and the looping sound, and the
// alarm dialog with its limited edits.
#include "functions/ClockInstance.h"

#include "base/LanguageManager.h"
#include "base/ProgramHost.h"
#include "decorations/Decoration.h"
#include "decorations/DecorationRoom.h"
#include "decorations/DecorationWindow.h"
#include "functions/FunctionHost.h"
#include "resources/ClockResources.h"

#include "platform/Sound2D.h"
#include "platform/SoundData.h"
#include "scene/SpriteManager.h"

#include <new>
#include <stdio.h>
#include <stdlib.h>

namespace {

// Runs a placed clock's alarm and the dialog that sets it. check expects repeated calls with the
// current time: entering the alarm minute creates the light and the looping sound, further calls
// blink the light, and leaving the minute removes both. Light offset, light scale and sound come
// from the shared definition, while hour, minute and switch belong to the instance. The dialog
// copies its edits into that state on OK, and a replaced window procedure keeps both edits
// numeric.
typedef DecoManager::Functions::Clock::Instance ClockInstance;

const UINT languageChanged = WM_USER + 20;
// Characters an alarm edit is read with.
const int editTextLength = 32;
// The window property that keeps an alarm edit's previous procedure.
const wchar_t previousProcProperty[] = L"QuorvelClockAlarmEdit";

int readEdit(HWND edit)
{
    wchar_t text[editTextLength + 1] = {};
    GetWindowTextW(edit, text, editTextLength + 1);
    // Empty text or text without a leading number reads as 0; the range is left to
    // limitAlarmValue.
    return int(wcstol(text, nullptr, 10));
}

void writeEdit(HWND edit, int value)
{
    wchar_t text[16];
    swprintf(text, 16, L"%02i", value);
    SetWindowTextW(edit, text);
}

} // namespace

ClockInstance::AlarmState::AlarmState(Instance* holder)
    : on(0), hour(0), minute(0), owner(holder), ringing(0), light(nullptr), sound(nullptr)
{
}

ClockInstance::AlarmState::~AlarmState()
{
    stopRinging();
}

// Returns whether the light's visibility changed in this call, not whether the alarm rings.
bool ClockInstance::AlarmState::check(const SYSTEMTIME& now)
{
    if (!on)
        return false;
    const int reached = now.wHour == hour && now.wMinute == minute ? 1 : 0;
    // Acts only when the minute is entered or left. With the alarm at 7:30, the first check in
    // 7:30 starts the ringing, later ones in that minute skip this block, and the first at 7:31
    // stops it.
    if (reached != ringing) {
        ringing = reached;
        if (!reached) {
            stopRinging();
        } else {
            showLight();
            Audio::File* file = sound ? nullptr : owner->getDefinition().alarm.getSoundFile();
            Audio::SoundData* data =
                file ? Audio::SoundData::setupBuffers(Audio::SoundData::acquire(file, 1, 4, 1), false, true, false,
                                                      false)
                     : nullptr;
            // Without sound data, or when the allocation fails, sound stays null and the alarm
            // shows just its light.
            if (data && (sound = new (std::nothrow) Audio::Sound2D(data))) {
                sound->setPauseExempt(true);
                sound->play(true);
            }
        }
    }
    if (!light)
        return false;
    // The light is shown for the first half of each second and hidden for the rest: 1400 ms leaves
    // 400, shown, and 1750 ms leaves 750, hidden.
    const int hidden = milliseconds() % 1000 > 500 ? 1 : 0;
    const bool changed = light->hidden != hidden;
    light->hidden = hidden;
    return changed;
}

void ClockInstance::AlarmState::setOn(bool value)
{
    // Switching on starts nothing by itself. As switching off clears ringing, an alarm switched on
    // again within its minute rings anew at the next check.
    on = value ? 1 : 0;
    if (on)
        return;
    // Switched off in its minute: it stops at once.
    ringing = 0;
    stopRinging();
}

void ClockInstance::AlarmState::showLight()
{
    // An existing light is kept, so repeated calls cannot leak a sprite; without a view there is
    // nowhere to show one.
    if (light || !owner->getView())
        return;
    light = new (std::nothrow) SpriteManager::Sprite(nullptr, owner->getView(), String());
    if (!light)
        return;
    // The clock deletes it; a view's list that goes first only lets go of it.
    light->heldByOwner = 1;
    light->texture.loadResource(String(L"ClockAlarmDot"), String(L"dds"), IDR_CLOCK_ALARM_DOT, -1, -1, nullptr, 1,
                                D3DFMT_UNKNOWN, D3DPOOL_MANAGED, -1, false);
    // The dot's texture is blended by its alpha and left out of the fog, so distance does not dim
    // it.
    if (SpriteManager::Rendersettings* settings = static_cast<SpriteManager::Rendersettings*>(light->ownShader)) {
        settings->alphaBlend = 1;
        settings->sourceBlend = D3DBLEND_SRCALPHA;
        settings->destinationBlend = D3DBLEND_INVSRCALPHA;
        settings->fog = 0;
    }
    light->hidden = 0;
}

void ClockInstance::AlarmState::hideLight()
{
    delete light;
    light = nullptr;
}

void ClockInstance::AlarmState::placeLight(const matrix3d& pivot)
{
    if (!light)
        return;
    const Clock::Alarm& design = owner->getDefinition().alarm;
    matrix3d& m = light->frame;
    m = pivot;
    // The offset is applied along the pivot's own axes, so the light follows the clock when it is
    // turned. With the offset (0.48, 0.125, 0) and a pivot turned by 90 degrees about z, whose
    // rows are (0, 1, 0) and (-1, 0, 0), the light moves by (-0.125, 0.48, 0).
    const vec3d rows[3] = {pivot.getRow(1), pivot.getRow(2), pivot.getRow(3)};
    const float offsets[3] = {design.lightOffset.x, design.lightOffset.y, design.lightOffset.z};
    for (int i = 0; i < 3; ++i) {
        m.m41 += rows[i].x * offsets[i];
        m.m42 += rows[i].y * offsets[i];
        m.m43 += rows[i].z * offsets[i];
    }
    // Only the first two rows are scaled, which sizes the sprite in its plane; the position set
    // above is unaffected. A lightScale of 1 gives a factor of 0.1.
    const float size = 0.1f * design.lightScale;
    for (float* row : {&m.m11, &m.m21})
        for (int i = 0; i < 3; ++i)
            row[i] *= size;
}

void ClockInstance::AlarmState::stopRinging()
{
    // May be called when nothing rings, as setOn and the destructor do: a null sound is skipped
    // and deleting a null light does nothing.
    if (sound) {
        sound->stop();
        delete sound;
        sound = nullptr;
    }
    // Without a sound the light goes too.
    hideLight();
}

int ClockInstance::limitAlarmValue(int value, bool hourEdit)
{
    const int most = hourEdit ? 23 : 59;
    // An hour of 24 becomes 23, a minute of 75 becomes 59 and negative values become 0, so the
    // result fits the uint8_t it is stored in.
    return value < 0 ? 0 : value > most ? most : value;
}

void ClockInstance::openAlarmDialog(Window* window)
{
    // Stored before open, because WM_INITDIALOG reads it to place the dialog.
    menuWindow = window;
    DecorationWindow* side = DecorationWindow::get(window);
    open(IDD_CLOCK_ALARM, side ? side->getOwnerHandle() : nullptr, true);
}

void ClockInstance::closeAlarmDialog()
{
    if (hwnd && IsWindow(hwnd))
        DestroyWindow(hwnd);
    hwnd = nullptr;
}

void ClockInstance::setTexts()
{
    SetWindowTextW(hwnd, LanguageManager::getText(L"ClockAlarm").getText());
    SetDlgItemTextW(hwnd, IDC_ALARM_ON, LanguageManager::getText(L"Activate").getText());
    SetDlgItemTextW(hwnd, IDOK, LanguageManager::getText(L"OK").getText());
    SetDlgItemTextW(hwnd, IDC_ALARM_HELP, LanguageManager::getText(L"Help").getText());
}

INT_PTR ClockInstance::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        writeEdit(GetDlgItem(hwnd, IDC_ALARM_HOUR), alarm.hour);
        writeEdit(GetDlgItem(hwnd, IDC_ALARM_MINUTE), alarm.minute);
        setCheck(IDC_ALARM_ON, hwnd, alarm.on != 0);
        for (int id : {IDC_ALARM_HOUR, IDC_ALARM_MINUTE}) {
            HWND edit = GetDlgItem(hwnd, id);
            SendMessageW(edit, EM_SETLIMITTEXT, editTextLength, 0);
            // The old procedure is stored before the swap, so alarmEditProc finds it from its
            // first message on.
            SetPropW(edit, previousProcProperty, reinterpret_cast<HANDLE>(GetWindowLongPtrW(edit, GWLP_WNDPROC)));
            SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(alarmEditProc));
        }
        setFontSize(hwnd, IDC_ALARM_HELP, 11);
        const String page = ProgramHost::forumPageAddress();
        DialogTools::HyperLink::attachItem(IDC_ALARM_HELP, hwnd, helpLink, page.getText());
        if (menuWindow && decoration)
            FunctionHost::instance->placeDialogNear(menuWindow, hwnd, decoration->worldBox);
        setTexts();
        return 1;
    }
    case languageChanged:
        setTexts();
        return 1;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id != IDOK && id != IDCANCEL)
            break;
        if (id == IDOK) {
            // Enter may come before an edit lost the focus: the values are limited here too.
            alarm.hour = uint8_t(limitAlarmValue(readEdit(GetDlgItem(hwnd, IDC_ALARM_HOUR)), true));
            alarm.minute = uint8_t(limitAlarmValue(readEdit(GetDlgItem(hwnd, IDC_ALARM_MINUTE)), false));
            // The time is set before the switch. Clearing the check also silences an alarm that is
            // ringing now.
            alarm.setOn(isChecked(IDC_ALARM_ON, hwnd));
        }
        saveRoom();
        close(0);
        return 1;
    }
    case WM_DESTROY:
        // close has let go of hwnd already.
        deleteFont(window, IDC_ALARM_HELP);
        break;
    default:
        break;
    }
    return 0;
}

LRESULT CALLBACK ClockInstance::alarmEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC previous = reinterpret_cast<WNDPROC>(GetPropW(edit, previousProcProperty));
    // Codes below 32 pass, so backspace and the clipboard keys work. Pasted text does not arrive
    // as WM_CHAR and can hold other characters, which is why the values are limited again when
    // read.
    if (message == WM_CHAR && wParam >= 32 && (wParam < L'0' || wParam > L'9'))
        return 0;
    // Leaving the edit shows the value that will count: 99 in the hour edit turns into 23, and an
    // empty edit into 00.
    if (message == WM_KILLFOCUS)
        writeEdit(edit, limitAlarmValue(readEdit(edit), GetDlgCtrlID(edit) == IDC_ALARM_HOUR));
    // The edit gets its old procedure back before it goes and the property is removed with it; the
    // local copy still forwards this message.
    if (message == WM_DESTROY && previous) {
        SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        RemovePropW(edit, previousProcProperty);
    }
    return previous ? CallWindowProcW(previous, edit, message, wParam, lParam) : DefWindowProcW(edit, message, wParam, lParam);
}
