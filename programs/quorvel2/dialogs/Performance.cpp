// The performance dialog: its controls, the presets, and how the settings reach every window.
#include "dialogs/Performance.h"

#include "base/GlobalSettings.h"
#include "base/LanguageManager.h"
#include "dialogs/DialogHost.h"

#include "resources/PerformanceResources.h"
#include "rooms/Room.h"
#include "rooms/RoomMesh.h"

#include "core/Timer.h"
#include "render/Antialiasing.h"
#include "render/Device.h"
#include "render/TextureProjLight.h"

#include <commctrl.h>
#include <mmsystem.h>

#include <cmath>
#include <cwchar>

namespace {

// Keeps the graphics settings, the dialog's controls and the running windows in step. The sliders
// and check boxes write into globalSettings, and the apply methods carry those values to shadow
// maps, bloom and the device's multisampling. A quality level is a row of presets that overwrites
// the single settings. Detection is driven by two timers: one waits until a requested device reset
// is over, the other ends a measurement and asks detectionStep for the next level. Closing saves
// the settings.
const int languageChanged = WM_USER + 20;
const int helpPoints = 11;
const UINT meterInterval = 500;
// The length of one measurement in milliseconds; a longer one steadies the rate but lengthens the
// detection by the same amount at each level tried.
const UINT measureInterval = 650;
// How often, in milliseconds, the detection looks whether the device reset is over.
const UINT waitInterval = 30;
const int sampleCounts[4] = {2, 4, 8, 16};

// One quality level's settings; antialiasing as a right shift of the largest sample count,
// -1 for none.
struct Preset
{
    int8_t shadow;
    int8_t bloom;
    int8_t reflection;
    int8_t shadowOnObjects;
    int8_t antialiasingShift;
};

// The row number is the quality level kept in globalSettings->framerate. Row 7, for example, means
// shadow 2, bloom and reflection on, no shadow on objects, and a quarter of the largest sample
// count. The rows have to match levelCount, because applyLevel checks its index against that
// constant.
const Preset presets[Dialog::Performance::levelCount] = {
    {0, 0, 0, 0, -1}, {0, 0, 1, 0, 1}, {0, 1, 1, 0, 0}, {1, 0, 1, 0, -1}, {2, 0, 1, 0, -1}, {2, 0, 1, 0, 1},
    {2, 0, 1, 0, 2},  {2, 1, 1, 0, 2}, {2, 1, 1, 0, 1}, {3, 1, 1, 0, 0},  {3, 1, 1, 1, 0},
};

// Control texts set from language keys.
struct ControlText
{
    int id;
    const wchar_t* key;
};

const ControlText controlTexts[] = {
    {IDC_PERF_HELP, L"Help"},
    {IDC_PERF_FRAMERATE_LABEL, L"Framerate"},
    {IDC_PERF_AUTOMATIC, L"Automatic"},
    {IDC_PERF_DETECT, L"Detect"},
    {IDC_PERF_FASTER, L"Faster"},
    {IDC_PERF_BETTER, L"Quality"},
    {IDC_PERF_CUSTOM, L"Custom"},
    {IDC_PERF_SHADOW_LABEL, L"Shadow"},
    {IDC_PERF_ANTIALIASING_LABEL, L"Antialiasing"},
    {IDC_PERF_BLOOM, L"Bloom"},
    {IDC_PERF_REFLECTION, L"Reflection"},
    {IDC_PERF_SHADOW_ON_OBJECTS, L"ShadowOnObjects"},
    {IDOK, L"OK"},
};

// This group and the next are enabled in opposite modes by updateControls, so a new control
// belongs in the one whose mode it serves.
const int automaticControls[] = {IDC_PERF_DETECT, IDC_PERF_FASTER, IDC_PERF_BETTER, IDC_PERF_QUALITY};
const int customControls[] = {IDC_PERF_SHADOW_LABEL,       IDC_PERF_SHADOW, IDC_PERF_SHADOW_NAME,
                              IDC_PERF_ANTIALIASING_LABEL, IDC_PERF_ANTIALIASING, IDC_PERF_BLOOM,
                              IDC_PERF_REFLECTION,         IDC_PERF_SHADOW_ON_OBJECTS};

void queryDevice(Antialiasing& modes)
{
    modes.query(false);
}

DWORD systemClock()
{
    return timeGetTime();
}

// "%ix FSAA" of the count.
void sampleText(wchar_t (&text)[32], int count)
{
    // _snwprintf writes no terminator when the text fills the count, hence 31 and the explicit
    // zero. The result, such as "4x FSAA", is also compared with the combo box's entries, so
    // filling, selecting and reading back must all use this function.
    _snwprintf(text, 31, L"%ix FSAA", count);
    text[31] = 0;
}

String shadowName(int shadow)
{
    static const wchar_t* const keys[4] = {L"None", L"Normal", L"Soft", L"VerySoft"};
    // A stored value outside 0 to 3 gives an empty name instead of reading past the table.
    return shadow >= 0 && shadow < 4 ? LanguageManager::getText(keys[shadow]) : String(L"");
}

} // namespace

void (*Dialog::Performance::queryMultisampling)(Antialiasing& modes) = queryDevice;
DWORD (*Dialog::Performance::clock)() = systemClock;

void Dialog::Performance::Sample::scoreAgainst(float goal)
{
    score = fabsf(fps - goal);
}

Dialog::Performance::Performance()
    : window(nullptr), maxSamples(0), measureStartFrame(0), measureStartTime(0), phase(0), bestScore(0.0f),
      target(0.0f), low(0), high(10), level(0), bestLevel(0)
{
    // Both sliders are bound to fields of globalSettings by address, so a moved slider changes the
    // setting itself, and the apply methods read it from there.
    qualitySlider.init(10, &globalSettings->framerate, IDC_PERF_QUALITY, 0, 0, 10, true, false);
    shadowSlider.init(3, &globalSettings->shadow, IDC_PERF_SHADOW, 0, 0, 3, true, false);
    // takeBest copies a sample's level into bestLevel, so each sample must carry its own index.
    for (int i = 0; i < levelCount; ++i)
        samples[i].level = i;
}

Dialog::Performance::~Performance()
{
    // Calls the base class's close, not this class's, so the destructor neither asks the registry
    // for another deletion nor saves the settings.
    if (hwnd)
        Template::close(0);
}

void Dialog::Performance::open(Window* owner)
{
    // Stored before the dialog is created, because initDialog centres over this window.
    window = owner;
    Template::open(IDD_PERFORMANCE, owner ? DialogHost::instance->getHandle(owner) : nullptr, true);
    if (owner)
        DialogHost::instance->wake(owner);
}

void Dialog::Performance::close(INT_PTR)
{
    Template::close(0);
    // The registry may already be gone, and so may the settings below; each is tested on its own,
    // so one missing does not stop the other step.
    if (dialog)
        dialog->requestDestroy(performanceBit);
    if (globalSettings)
        globalSettings->save();
}

void Dialog::Performance::placeOverOwner()
{
    if (window && hwnd)
        DialogTools::centreOver(DialogHost::instance->getHandle(window), hwnd);
}

void Dialog::Performance::refreshEnvMap()
{
    if (window)
        DialogHost::instance->requestEnvMapUpdate(window);
}

INT_PTR Dialog::Performance::dialogProc(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        initDialog();
        return 1;
    case languageChanged:
        setTexts();
        return 1;
    case WM_TIMER:
        if (wParam == meterTimer) {
            wchar_t text[16];
            _snwprintf(text, 15, L"%i", Timer::framesPerSecond.load());
            text[15] = 0;
            SetDlgItemTextW(hwnd, IDC_PERF_FRAMERATE, text);
        } else if (wParam == waitTimer) {
            // applyLevel may have asked for a device reset. While that is pending the timer simply
            // fires again, so the reset does not count into the measured rate.
            if (!DialogHost::instance->isDeviceResetPending()) {
                // Shows the level now being measured, which applyLevel has stored in the setting
                // behind the slider.
                qualitySlider.refresh(hwnd);
                SetTimer(hwnd, measureTimer, measureInterval, nullptr);
                startMeasure();
                // A wait timer left running would restart the measurement at its next tick.
                KillTimer(hwnd, waitTimer);
            }
        } else if (wParam == measureTimer) {
            // Windows timers repeat, so this one is stopped before the step; otherwise one
            // measurement could lead to several steps.
            KillTimer(hwnd, measureTimer);
            // False means that another level has been applied and must be measured, which begins
            // with waiting for its device reset.
            if (detectionStep(measuredFps()))
                endDetection();
            else
                SetTimer(hwnd, waitTimer, waitInterval, nullptr);
        }
        break;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_PERF_BLOOM:
            globalSettings->bloom = isChecked(IDC_PERF_BLOOM, hwnd);
            DialogHost::instance->setBloom(globalSettings->bloom != 0);
            refreshEnvMap();
            break;
        case IDC_PERF_REFLECTION:
            globalSettings->reflection = isChecked(IDC_PERF_REFLECTION, hwnd);
            refreshEnvMap();
            break;
        case IDC_PERF_SHADOW_ON_OBJECTS:
            globalSettings->shadowOnObjects = isChecked(IDC_PERF_SHADOW_ON_OBJECTS, hwnd);
            refreshEnvMap();
            break;
        case IDC_PERF_ANTIALIASING:
            onAntialiasingChosen();
            break;
        case IDC_PERF_AUTOMATIC:
            // Acts on the button that ended up checked; the one being cleared must not overwrite
            // the mode.
            if (isChecked(IDC_PERF_AUTOMATIC, hwnd))
                globalSettings->performanceMode = 0;
            updateControls();
            break;
        case IDC_PERF_CUSTOM:
            if (isChecked(IDC_PERF_CUSTOM, hwnd))
                globalSettings->performanceMode = 1;
            updateControls();
            break;
        case IDOK:
        case IDCANCEL:
            close();
            // Leaves at once, so the sliders below do not handle a message for a window that close
            // has just destroyed.
            return 1;
        case IDC_PERF_DETECT:
            startDetection();
            break;
        default:
            break;
        }
        break;
    case WM_DESTROY:
        deleteFont(hwnd, IDC_PERF_HELP);
        break;
    default:
        break;
    }
    // Messages that leave the switch by break still reach both sliders, which pick out their own.
    // The new shadow value is in the settings by now, so applyShadows can read it.
    if (shadowSlider.handleMessage(hwnd, wParam, message, lParam)) {
        applyShadows();
        updateControls();
        refreshEnvMap();
    }
    if (qualitySlider.handleMessage(hwnd, wParam, message, lParam)) {
        // -1 takes the level the slider has just stored.
        applyLevel(-1);
        updateControls();
        refreshEnvMap();
    }
    return 0;
}

void Dialog::Performance::initDialog()
{
    SetTimer(hwnd, meterTimer, meterInterval, nullptr);
    setFontSize(hwnd, IDC_PERF_HELP, helpPoints);
    const String forum = DialogHost::instance->webPage(L"/page-forum.php");
    HyperLink::attachItem(IDC_PERF_HELP, hwnd, hyperlink, forum.getText());
    qualitySlider.attach(hwnd);
    shadowSlider.attach(hwnd);
    setCheck(IDC_PERF_BLOOM, hwnd, globalSettings->bloom != 0);
    setCheck(IDC_PERF_REFLECTION, hwnd, globalSettings->reflection != 0);
    setCheck(IDC_PERF_SHADOW_ON_OBJECTS, hwnd, globalSettings->shadowOnObjects != 0);
    setCheck(IDC_PERF_AUTOMATIC, hwnd, globalSettings->performanceMode == 0);
    setCheck(IDC_PERF_CUSTOM, hwnd, globalSettings->performanceMode == 1);

    HWND combo = GetDlgItem(hwnd, IDC_PERF_ANTIALIASING);
    const String off = LanguageManager::getText(L"Off");
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(off.getText()));
    Antialiasing modes;
    queryMultisampling(modes);
    // Built up again from the modes the device offers. If none is found it stays 0, and the
    // presets then give no antialiasing.
    maxSamples = 0;
    for (int count : sampleCounts) {
        // A separate copy goes into selectType, so count stays as it is for the text and the
        // comparisons.
        DWORD quality = static_cast<DWORD>(count);
        if (modes.selectType(quality) == D3DMULTISAMPLE_NONE)
            continue;
        wchar_t text[32];
        sampleText(text, count);
        const LRESULT index = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        // Uses the position CB_ADDSTRING returned, since skipped counts shift the entries. A
        // stored count the device does not offer selects nothing.
        if (globalSettings->antialiasing == count)
            SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        if (count > maxSamples)
            maxSamples = count;
    }
    if (globalSettings->antialiasing == 0)
        SendMessageW(combo, CB_SETCURSEL, 0, 0);

    updateControls();
    setTexts();
    placeOverOwner();
}

void Dialog::Performance::setTexts()
{
    SetWindowTextW(hwnd, LanguageManager::getText(L"Performance").getText());
    for (const ControlText& control : controlTexts)
        SetDlgItemTextW(hwnd, control.id, LanguageManager::getText(control.key).getText());
}

void Dialog::Performance::updateControls()
{
    SetDlgItemTextW(hwnd, IDC_PERF_SHADOW_NAME, shadowName(globalSettings->shadow).getText());
    // Two separate tests, so a mode other than 0 and 1 disables both groups.
    const bool automatic = globalSettings->performanceMode == 0;
    const bool custom = globalSettings->performanceMode == 1;
    for (int id : automaticControls)
        EnableWindow(GetDlgItem(hwnd, id), automatic);
    for (int id : customControls)
        EnableWindow(GetDlgItem(hwnd, id), custom);
}

void Dialog::Performance::selectAntialiasingEntry()
{
    wchar_t text[32];
    const String off = LanguageManager::getText(L"Off");
    if (globalSettings->antialiasing > 0)
        sampleText(text, globalSettings->antialiasing);
    else
        wcsncpy(text, off.getText(), 31);
    // wcsncpy adds no terminator to a text of 31 characters or more.
    text[31] = 0;
    SendDlgItemMessageW(hwnd, IDC_PERF_ANTIALIASING, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>(text));
}

void Dialog::Performance::onAntialiasingChosen()
{
    HWND combo = GetDlgItem(hwnd, IDC_PERF_ANTIALIASING);
    const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    // Without a selection the error value is passed on, so the block below is skipped and the
    // setting stays.
    const LRESULT length = index == CB_ERR ? CB_ERR : SendMessageW(combo, CB_GETLBTEXTLEN, index, 0);
    if (length != CB_ERR && length < 64) {
        wchar_t chosen[64] = {};
        SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(chosen));
        if (wcscmp(chosen, LanguageManager::getText(L"Off").getText()) == 0)
            globalSettings->antialiasing = 0;
        // Compares texts because unsupported counts are missing from the list: with 2 and 8
        // offered, entry 2 is 8, not 4. A text that fits none leaves the setting unchanged.
        for (int count : sampleCounts) {
            wchar_t text[32];
            sampleText(text, count);
            if (wcscmp(chosen, text) == 0)
                globalSettings->antialiasing = count;
        }
    }
    applyAntialiasing();
    refreshEnvMap();
}

void Dialog::Performance::applyLevel(int chosen)
{
    if (chosen != -1)
        globalSettings->framerate = chosen;
    const int stored = globalSettings->framerate;
    // A stored level outside the table leaves the single settings as they are; the controls and
    // windows are still brought up to date from them.
    if (stored >= 0 && stored < levelCount) {
        const Preset& preset = presets[stored];
        globalSettings->shadow = preset.shadow;
        globalSettings->bloom = preset.bloom;
        globalSettings->reflection = preset.reflection;
        globalSettings->shadowOnObjects = preset.shadowOnObjects;
        // With maxSamples 8, a shift of 0 gives 8 samples, 1 gives 4 and 2 gives 2; -1 turns
        // antialiasing off. maxSamples comes from initDialog, which therefore has to run first.
        globalSettings->antialiasing = preset.antialiasingShift < 0 ? 0 : maxSamples >> preset.antialiasingShift;
    }
    // The settings are complete at this point; the controls and the apply methods below read them
    // and not the preset.
    selectAntialiasingEntry();
    shadowSlider.refresh(hwnd);
    setCheck(IDC_PERF_BLOOM, hwnd, globalSettings->bloom != 0);
    setCheck(IDC_PERF_REFLECTION, hwnd, globalSettings->reflection != 0);
    setCheck(IDC_PERF_SHADOW_ON_OBJECTS, hwnd, globalSettings->shadowOnObjects != 0);
    applyShadows();
    applyAntialiasing();
    DialogHost::instance->setBloom(globalSettings->bloom != 0);
}

void Dialog::Performance::applyShadows()
{
    DynArray<Window*> windows(4);
    const int count = DialogHost::instance->getWindows(windows);
    if (count == 0)
        return;
    const bool on = globalSettings->shadow != 0;
    const float softness = globalSettings->shadowSoftness();
    for (int i = 0; i < count; ++i) {
        Window* shown = *windows.at(i);
        Room* room = DialogHost::instance->getRoom(shown);
        if (!room || !room->getMesh())
            continue;
        for (SCList<Room::Mesh::TexProjInfo>::Node* entry = room->getMesh()->getTexProjList().getHead(); entry;
             entry = entry->next) {
            TextureProj* projection = entry->element->projection;
            // The isLight test is what allows the cast to LightProj below; other projections have
            // no shadow map to set here.
            if (!projection || !projection->isLight())
                continue;
            ShadowMap& map = static_cast<LightProj*>(projection)->shadowMap;
            map.setEnabled(on);
            // Set per window, because the same softness is applied with that window's own view.
            map.setSmoothing(softness, DialogHost::instance->getView(shown));
        }
    }
}

void Dialog::Performance::applyAntialiasing()
{
    // These values mean no multisampling and stay in force when the setting is 0 or no modes are
    // available.
    D3DMULTISAMPLE_TYPE type = D3DMULTISAMPLE_NONE;
    DWORD quality = 0;
    if (globalSettings->antialiasing > 0) {
        Antialiasing modes;
        queryMultisampling(modes);
        if (modes.isAvailable()) {
            // The sample count goes in as quality; what the variable holds after selectType is
            // recorded next to the type.
            quality = static_cast<DWORD>(globalSettings->antialiasing);
            type = modes.selectType(quality);
        }
    }
    D3D::Device::PresentSettings& record = D3D::getDevice()->presentSettings;
    // A level with the same multisampling costs no reset, and a running detection can then measure
    // at its next wait tick.
    if (record.multiSampleType == type && record.multiSampleQuality == quality)
        return;
    // Written before the request, so the reset finds the new values in the record.
    record.multiSampleType = type;
    record.multiSampleQuality = quality;
    DialogHost::instance->requestDeviceReset();
}
