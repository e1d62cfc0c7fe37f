// The fire's settings dialog: the current source's looks and sound, the presets and the list
// of sources.
#include "functions/Fire.h"
#include "functions/FireInstance.h"

#include "base/LanguageManager.h"
#include "core/File.h"
#include "platform/DialogTools.h"
#include "platform/Sound2D.h"
#include "platform/SoundData.h"
#include "platform/SoundFile.h"

#include "resources/FireResources.h"

#include <stdio.h>

// Runs the settings dialog for one source at a time, the one at index current. The member array
// looks is the working copy between source and sliders: takeLooks fills it from the source, while
// a moved slider or a preset changes it and setLooks writes it back. A sound goes straight into
// the source through setSound, and refreshControls then reads the source again for the radio
// buttons. Adding, removing and stepping go through setCurrent, which reloads looks, so a later
// slider move cannot write one source's values into another.
typedef DecoManager::Functions F;

namespace {

const UINT languageChanged = WM_USER + 20;
const int soundFilter = 7;

struct ControlText
{
    int id;
    const wchar_t* key;
};

// setTexts walks this table at opening and at each language change, so a caption left out of it is
// not translated. The window title is set apart from it.
const ControlText controlTexts[] = {
    {IDC_FIRE_BLUE_ZONE_LABEL, L"BlueZone"},  {IDC_FIRE_SWIRL_LABEL, L"Swirl"},
    {IDC_FIRE_DIFFRACTION_LABEL, L"Diffraction"}, {IDC_FIRE_FINAL_SIZE_LABEL, L"FinalSize"},
    {IDC_FIRE_DEFAULTS_GROUP, L"DefaultSettings"}, {IDC_FIRE_CANDLE, L"Candle"},
    {IDC_FIRE_OPEN_FIRE, L"OpenFire"},         {IDC_FIRE_SOUND_GROUP, L"Sound"},
    {IDC_FIRE_SOUND_NONE, L"NoneM"},           {IDC_FIRE_SOUND_OWN, L"UserDefined"},
    {IDC_FIRE_OPEN, L"Open"},                  {IDC_FIRE_VIOLENCE_LABEL, L"Violence"},
    {IDC_FIRE_FLICKER_LABEL, L"Flicker"},
};

bool askSoundFile(HWND owner, String& path)
{
    return DialogTools::askOpenFile(nullptr, path, owner, soundFilter, nullptr);
}

} // namespace

bool (*F::Fire::chooseSoundFile)(HWND owner, String& path) = askSoundFile;

// The old sound goes before the new path is looked at, so an empty path or a failed read ends in
// silence, not with the former sound.
void F::Fire::Source::setSound(const String& path)
{
    soundType = 0;
    soundData.clear();
    releaseSoundFile();
    if (path.isEmpty())
        return;
    ::File file(path, false, true, true);
    if (!file.isOpen() || !soundData.assignFromFile(file)) {
        soundData.clear();
        return;
    }
    // The type comes from the extension alone, not from the bytes read. An unknown extension gives
    // 0, and the data is cleared again so that type 0 and empty data stay together.
    soundType = Audio::File::typeFromExtension(path);
    if (soundType == 0)
        soundData.clear();
}

void F::Fire::setCurrent(int index)
{
    const int count = getSourceCount();
    // An index outside the list falls back to the first source: with 3 sources, 3 and -1 both give
    // 0.
    current = index < 0 || index >= count ? 0 : index;
    takeLooks();
}

void F::Fire::takeLooks()
{
    if (Source* s = getSource(current))
        s->getLooks(looks);
    // The current source can be changed with no dialog open; then only looks is updated.
    if (hwnd && IsWindow(hwnd))
        for (DialogTools::ValueSlider& slider : sliders)
            slider.refresh(hwnd);
}

void F::Fire::setTexts()
{
    SetWindowTextW(hwnd, LanguageManager::getText(L"Fire").getText());
    for (const ControlText& entry : controlTexts)
        SetDlgItemTextW(hwnd, entry.id, LanguageManager::getText(entry.key).getText());
}

void F::Fire::refreshControls()
{
    const Source* s = getSource(current);
    const bool own = s && s->soundType != 0;
    // Both buttons are set each time because CheckDlgButton does not clear the other one of a
    // pair.
    CheckDlgButton(hwnd, IDC_FIRE_SOUND_NONE, own ? BST_UNCHECKED : BST_CHECKED);
    CheckDlgButton(hwnd, IDC_FIRE_SOUND_OWN, own ? BST_CHECKED : BST_UNCHECKED);
    wchar_t count[16];
    const int n = getSourceCount();
    swprintf(count, 16, L"%i", n);
    SetDlgItemTextW(hwnd, IDC_FIRE_SOURCE_COUNT, count);
    // Matches removeSource, which refuses to take the last source.
    EnableWindow(GetDlgItem(hwnd, IDC_FIRE_REMOVE), n > 1);
    // Reading keeps at most maxSources, so no more can be added.
    EnableWindow(GetDlgItem(hwnd, IDC_FIRE_ADD), n < maxSources);
}

void F::Fire::applyPreset(const float values[6])
{
    // The values are copied because the sliders work on looks; the preset arrays are constant.
    for (int i = 0; i < 6; ++i)
        looks[i] = values[i];
    for (DialogTools::ValueSlider& slider : sliders)
        slider.refresh(hwnd);
    if (Source* s = getSource(current))
        s->setLooks(looks);
    MessageBeep(MB_ICONINFORMATION);
}

void F::Fire::chooseSound()
{
    String path;
    // A cancelled chooser leaves the source's sound as it was.
    if (!chooseSoundFile(hwnd, path))
        return;
    if (Source* s = getSource(current))
        s->setSound(path);
    refreshControls();
}

INT_PTR F::Fire::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        // The handle is stored first because refreshControls and setTexts below work through hwnd.
        hwnd = window;
        SetDlgItemTextW(hwnd, IDC_FIRE_PLAY, L"\u25BA");
        current = 0;
        // looks must hold the source's values before the sliders are attached to the window.
        if (Source* s = getSource(current))
            s->getLooks(looks);
        for (DialogTools::ValueSlider& slider : sliders)
            slider.attach(hwnd);
        refreshControls();
        setTexts();
        return TRUE;
    case languageChanged:
        setTexts();
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_FIRE_CANDLE:
            applyPreset(candle);
            return 0;
        case IDC_FIRE_OPEN_FIRE:
            applyPreset(openFire);
            return 0;
        case IDC_FIRE_SOUND_NONE:
        case IDC_FIRE_SOUND_OWN:
            if (IsDlgButtonChecked(hwnd, IDC_FIRE_SOUND_NONE) == BST_CHECKED) {
                if (Source* s = getSource(current))
                    s->setSound(String());
            } else if (IsDlgButtonChecked(hwnd, IDC_FIRE_SOUND_OWN) == BST_CHECKED) {
                chooseSound();
                const Source* s = getSource(current);
                // After a cancelled chooser or an unreadable file the source may still have no
                // sound, so the choice springs back to none. A source that already had a sound
                // keeps it on cancel.
                if (!s || s->soundType == 0) {
                    CheckDlgButton(hwnd, IDC_FIRE_SOUND_NONE, BST_CHECKED);
                    CheckDlgButton(hwnd, IDC_FIRE_SOUND_OWN, BST_UNCHECKED);
                }
            }
            return 0;
        case IDC_FIRE_OPEN:
            chooseSound();
            return 0;
        case IDC_FIRE_PLAY:
            if (Audio::File* file = getSoundFile(current))
                Audio::Sound2D::playOnce(Audio::SoundData::setupBuffers(Audio::SoundData::acquire(file, 1, 4, 1), false,
                                                                        true, false, false),
                                         1.0f);
            return 0;
        case IDC_FIRE_ADD:
            // A new source is appended, so it is the last index; at maxSources addSource gives
            // null and the current source stays.
            if (addSource())
                setCurrent(getSourceCount() - 1);
            refreshControls();
            return 0;
        case IDC_FIRE_REMOVE: {
            const int next = removeSource(current);
            if (next >= 0)
                setCurrent(next);
            refreshControls();
            return 0;
        }
        case IDC_FIRE_NEXT:
            // Steps round the list: with 3 sources, 2 is followed by 0.
            setCurrent(current + 1 < getSourceCount() ? current + 1 : 0);
            refreshControls();
            return 0;
        case IDOK:
        case IDCANCEL:
            close(0);
            return 0;
        default:
            break;
        }
        break;
    default:
        break;
    }
    // Messages that did not return above, unhandled commands among them, are offered to the
    // sliders. The first one to take the message ends the search, and all six looks are written to
    // the source.
    for (DialogTools::ValueSlider& slider : sliders)
        if (slider.handleMessage(hwnd, wParam, message, lParam)) {
            if (Source* s = getSource(current))
                s->setLooks(looks);
            break;
        }
    return 0;
}
