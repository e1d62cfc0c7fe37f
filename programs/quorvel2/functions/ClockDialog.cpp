// The clock's settings dialog: analog or digital, the hands picked in the editor's preview,
// their pivot and scale, the alarm light's place and size, the alarm sound and the digits'
// colour.
#include "functions/ClockInstance.h"

#include "base/LanguageManager.h"
#include "decorations/DecoMesh.h"
#include "resources/ClockResources.h"

#include "core/DynArray.h"
#include "platform/Sound2D.h"
#include "platform/SoundData.h"

namespace {

// Edits the clock's definition in place: commands write type, colour, light switch and sound
// straight into the fields, so closing the dialog does not undo them. After such a change
// refreshControls derives the checks, enabled groups and hand names from the fields again. Picking
// a hand reaches beyond the dialog: a Select button stores the index in selectingHand, and
// assignHand later completes the pick. The preview instance may be missing, so it is tested before
// use. Messages that no case finishes go on to the sliders.
typedef class DecoManager::Functions::Clock ClockDefinition;

const UINT languageChanged = WM_USER + 20;

// Both arrays are indexed by hand, so their order must stay hour, minute, second to match the
// definition's hands.
const int handEdits[ClockDefinition::handCount] = {IDC_CLOCK_HOUR_MESH, IDC_CLOCK_MINUTE_MESH, IDC_CLOCK_SECOND_MESH};
const int selectButtons[ClockDefinition::handCount] = {IDC_CLOCK_HOUR_SELECT, IDC_CLOCK_MINUTE_SELECT,
                                                       IDC_CLOCK_SECOND_SELECT};

struct ControlText
{
    int id;
    const wchar_t* key;
    // Appended to the text.
    const wchar_t* tail;
};

// Language keys may repeat: the three Select buttons share one text, as do both scale labels. A
// new control with translated text needs a row here to follow a language change.
const ControlText controlTexts[] = {
    {IDC_CLOCK_TYPE_GROUP, L"Type", L""},
    {IDC_CLOCK_ANALOG, L"Analog", L""},
    {IDC_CLOCK_DIGITAL, L"Digital", L""},
    {IDC_CLOCK_HANDS_GROUP, L"Pointer", L""},
    {IDC_CLOCK_HOUR_LABEL, L"Hour", L":"},
    {IDC_CLOCK_MINUTE_LABEL, L"Minute", L":"},
    {IDC_CLOCK_SECOND_LABEL, L"Second", L":"},
    {IDC_CLOCK_HOUR_SELECT, L"Select", L""},
    {IDC_CLOCK_MINUTE_SELECT, L"Select", L""},
    {IDC_CLOCK_SECOND_SELECT, L"Select", L""},
    {IDC_CLOCK_PARAMETER_GROUP, L"Parameter", L""},
    {IDC_CLOCK_SCALE_LABEL, L"Scale", L":"},
    {IDC_CLOCK_LIGHT_SCALE_LABEL, L"Scale", L":"},
    {IDC_CLOCK_LIGHT_GROUP, L"AlarmLight", L""},
    {IDC_CLOCK_LIGHT_ON, L"Activate", L""},
    {IDC_CLOCK_SOUND_GROUP, L"AlarmSound", L""},
    {IDC_CLOCK_SOUND_DEFAULT, L"Default", L""},
    {IDC_CLOCK_SOUND_OWN, L"UserDefined", L""},
    {IDC_CLOCK_OPEN_SOUND, L"Open", L"..."},
    {IDC_CLOCK_DIGITS_GROUP, L"DigitsColor", L""},
    {IDC_CLOCK_CLOSE, L"Close", L""},
};

// These groups are enabled or greyed together by refreshControls; a control missing from its group
// would stay usable in the wrong mode.
const int analogControls[] = {IDC_CLOCK_HANDS_GROUP, IDC_CLOCK_HOUR_LABEL,   IDC_CLOCK_HOUR_MESH,
                              IDC_CLOCK_HOUR_SELECT, IDC_CLOCK_MINUTE_LABEL, IDC_CLOCK_MINUTE_MESH,
                              IDC_CLOCK_MINUTE_SELECT, IDC_CLOCK_SECOND_LABEL, IDC_CLOCK_SECOND_MESH,
                              IDC_CLOCK_SECOND_SELECT};
const int lightControls[] = {IDC_CLOCK_LIGHT_X,           IDC_CLOCK_LIGHT_Y,     IDC_CLOCK_LIGHT_Z,
                             IDC_CLOCK_LIGHT_TEXT,        IDC_CLOCK_LIGHT_SCALE_LABEL, IDC_CLOCK_LIGHT_SCALE,
                             IDC_CLOCK_LIGHT_SCALE_TEXT};
const int digitalControls[] = {IDC_CLOCK_DIGITS_GROUP, IDC_CLOCK_DIGITS_COLOUR};

// The count is deduced from the array, so a group can grow without a change here.
template<int count>
void enableAll(HWND dialog, const int (&ids)[count], bool enabled)
{
    for (int id : ids)
        EnableWindow(GetDlgItem(dialog, id), enabled ? TRUE : FALSE);
}

// The part of a mesh name after its last "/" or "\".
String fileNamePart(const String& name)
{
    const wchar_t* text = name.getText();
    const wchar_t* part = text;
    // Either separator moves the start, so "clock/hands\hour" gives "hour". A name without one is
    // returned whole, and one that ends in a separator gives an empty text.
    for (const wchar_t* c = text; c && *c; ++c)
        if (*c == L'/' || *c == L'\\')
            part = c + 1;
    return String(part ? part : L"");
}

} // namespace

void ClockDefinition::setTexts()
{
    SetWindowTextW(hwnd, LanguageManager::getText(L"Clock").getText());
    for (const ControlText& entry : controlTexts)
        SetDlgItemTextW(hwnd, entry.id, LanguageManager::getText(entry.key).concatText(entry.tail).getText());
    // The play button shows a symbol, not a word, so it bypasses the language table.
    SetDlgItemTextW(hwnd, IDC_CLOCK_PLAY, L"\u25BA");
}

void ClockDefinition::refreshControls()
{
    // Any type other than digital is shown as analog, so exactly one of the two buttons is checked
    // whatever value was loaded.
    setCheck(IDC_CLOCK_ANALOG, hwnd, type != digital);
    setCheck(IDC_CLOCK_DIGITAL, hwnd, type == digital);
    enableAll(hwnd, analogControls, type != digital);
    enableAll(hwnd, lightControls, alarm.lightOn != 0);
    enableAll(hwnd, digitalControls, type == digital);
    setCheck(IDC_CLOCK_LIGHT_ON, hwnd, alarm.lightOn != 0);
    setCheck(IDC_CLOCK_SOUND_DEFAULT, hwnd, alarm.defaultSound == 1);
    setCheck(IDC_CLOCK_SOUND_OWN, hwnd, alarm.defaultSound != 1);
    // This also overwrites the waiting text that a Select button put into an edit, which is how a
    // finished pick becomes visible.
    for (int i = 0; i < handCount; ++i) {
        const String shown = hands[i] ? fileNamePart(hands[i]->meshName) : LanguageManager::getText(L"NoSelection");
        SetDlgItemTextW(hwnd, handEdits[i], shown.getText());
    }
    // The colour field is drawn by WM_DRAWITEM, so it has to be invalidated before a new
    // digitsColour appears.
    InvalidateRect(GetDlgItem(hwnd, IDC_CLOCK_DIGITS_COLOUR), nullptr, TRUE);
}

void ClockDefinition::showPreviewLight(bool shown)
{
    if (!previewInstance)
        return;
    // showLight keeps a light that already exists, so the old one is removed first and the preview
    // gets a fresh one.
    previewInstance->alarm.hideLight();
    if (shown)
        previewInstance->alarm.showLight();
}

void ClockDefinition::closeDialog()
{
    // Ending the pick here keeps a mesh clicked after closing from becoming a hand, since
    // assignHand ignores picks while noHand is set.
    selectingHand = noHand;
    if (previewInstance)
        previewInstance->alarm.hideLight();
    close(0);
}

INT_PTR ClockDefinition::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        HDC screen = GetDC(nullptr);
        // Turns 15 points into pixels: at 96 dots per inch 15 * 96 / 72 = 20. The minus sign asks
        // CreateFontW for that character height without the internal leading. If there is no
        // screen context, 96 is assumed.
        const int height = -MulDiv(15, screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96, 72);
        if (screen)
            ReleaseDC(nullptr, screen);
        HFONT play = CreateFontW(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, L"Arial");
        SendDlgItemMessageW(hwnd, IDC_CLOCK_PLAY, WM_SETFONT, reinterpret_cast<WPARAM>(play), FALSE);
        handsOffsetEditor.attach(hwnd);
        lightOffsetEditor.attach(hwnd);
        handsScaleEditor.attach(hwnd);
        lightScaleEditor.attach(hwnd);
        // Opening the dialog brings up the preview's light when the design has it switched on;
        // closeDialog takes it away again.
        showPreviewLight(alarm.lightOn == 1);
        refreshControls();
        setTexts();
        return 1;
    }
    case languageChanged:
        setTexts();
        refreshControls();
        return 1;
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item && int(item->CtlID) == IDC_CLOCK_DIGITS_COLOUR) {
            // The brush lives for this one fill and is deleted at once, because the field is
            // repainted often and would otherwise use up GDI objects.
            HBRUSH brush = CreateSolidBrush(RGB(digitsColour.r, digitsColour.g, digitsColour.b));
            FillRect(item->hDC, &item->rcItem, brush);
            DeleteObject(brush);
            return 1;
        }
        break;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        for (int i = 0; i < handCount; ++i)
            if (id == selectButtons[i]) {
                // Only the index is recorded; the hand keeps its mesh until assignHand is called.
                // Pressing another Select button before that moves the pick to the other hand.
                selectingHand = i;
                const String waiting = LanguageManager::getText(L"PleaseSelectMesh").concatText(L"...");
                SetDlgItemTextW(hwnd, handEdits[i], waiting.getText());
                return 1;
            }
        switch (id) {
        case IDC_CLOCK_ANALOG:
        case IDC_CLOCK_DIGITAL:
            type = id == IDC_CLOCK_DIGITAL ? digital : analog;
            // The type is set before the preview rebuilds its display, so the rebuild sees the new
            // choice.
            if (previewInstance)
                previewInstance->buildDisplay(nullptr);
            refreshControls();
            return 1;
        case IDC_CLOCK_DIGITS_COLOUR: {
            DynArray<Color> custom(customColourCount);
            chooseColor(custom, digitsColour, hwnd, 0);
            refreshControls();
            return 1;
        }
        case IDC_CLOCK_LIGHT_ON:
            alarm.lightOn = isChecked(IDC_CLOCK_LIGHT_ON, hwnd) ? 1 : 0;
            showPreviewLight(alarm.lightOn == 1);
            refreshControls();
            return 1;
        case IDC_CLOCK_SOUND_DEFAULT:
        case IDC_CLOCK_SOUND_OWN:
            // Choosing the own sound opens the file dialog straight away. If that is cancelled the
            // built-in sound stays selected, and the refresh below moves the check back to it.
            if (isChecked(IDC_CLOCK_SOUND_DEFAULT, hwnd))
                alarm.useDefaultSound();
            else if (isChecked(IDC_CLOCK_SOUND_OWN, hwnd))
                alarm.chooseSoundFile(hwnd);
            refreshControls();
            return 1;
        case IDC_CLOCK_OPEN_SOUND:
            alarm.chooseSoundFile(hwnd);
            refreshControls();
            return 1;
        case IDC_CLOCK_PLAY:
            // Plays whichever sound is selected at the moment; when there is none, the button does
            // nothing.
            if (Audio::File* file = alarm.getSoundFile())
                Audio::Sound2D::playOnce(Audio::SoundData::setupBuffers(Audio::SoundData::acquire(file, 1, 4, 1), false,
                                                                        true, false, false),
                                         1.0f);
            return 1;
        case IDCANCEL:
        case IDC_CLOCK_CLOSE:
            closeDialog();
            return 1;
        default:
            break;
        }
        break;
    }
    case WM_DESTROY: {
        // close has let go of hwnd already.
        HFONT play = reinterpret_cast<HFONT>(SendDlgItemMessageW(window, IDC_CLOCK_PLAY, WM_GETFONT, 0, 0));
        // A control does not own the font set with WM_SETFONT, so the one created in WM_INITDIALOG
        // is deleted here. The button can still be asked for it, since child windows outlive their
        // parent's WM_DESTROY.
        if (play)
            DeleteObject(play);
        return 0;
    }
    default:
        break;
    }
    // Both editors change values that handMatrix is built from, so either one reporting a change
    // leads to a rebuild. If the first handles the message, the second is not asked.
    if (handsOffsetEditor.handleMessage(hwnd, wParam, message, lParam) ||
        handsScaleEditor.handleMessage(hwnd, wParam, message, lParam))
        updateHandMatrix();
    // The light's values need no such step, because placeLight reads them from the definition on
    // each call.
    lightOffsetEditor.handleMessage(hwnd, wParam, message, lParam);
    lightScaleEditor.handleMessage(hwnd, wParam, message, lParam);
    return 0;
}
