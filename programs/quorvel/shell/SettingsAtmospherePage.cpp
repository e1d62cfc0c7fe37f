// The settings page "Atmosphere": the room's ready-made materials or the user's six pictures
// with their repeat counts, previewed on the page, and the surfaces' reflection.
#include "shell/SettingsPages.h"

#include "shell/Quorvel.h"
#include "shell/Settings.h"
#include "workspace/Surface.h"

#include "platform/DialogTools.h"
#include "render/StructTexture.h"

#include <stdlib.h>
#include <string.h>

namespace SettingsPages {

// Runs the page that picks the room's material and the pictures on its surfaces. A click or a
// trackbar move goes from atmosphereProc to a handler that changes the room's Surface at once and
// asks for a redraw, so the room itself is the preview. Storing is left to OK, when the settings
// dialog asks atmosphere() for the chosen number and reads pictures, repeats and reflection back
// from the Surface. The tables tie control ids to numbers by position, and the preview bitmaps are
// made at WM_INITDIALOG and released at WM_DESTROY.
const int atmosphereButtons[9] = {1089, 1090, 1091, 1092, 1080, 1093, 1086, 1087, 1088};
// Indexed by surface number, like surfaceRepeats, previews and the theme's repeats. The ids follow
// no numeric order, so sorting either table would pair a button with another surface.
const int surfaceButtons[6] = {1103, 1094, 1102, 1100, 1095, 1104};
const int surfaceRepeats[6] = {1111, 1113, 1115, 1097, 1084, 1112};

namespace {

// The last index of atmosphereButtons: the user's own pictures, and the one choice for which the
// repeat trackbars are enabled.
const int userAtmosphere = 8;
const int previewWidth = 40;
const int previewHeight = 38;

// One preview per surface, for the program's life.
DialogTools::Bitmap previews[Theme::surfaceCount];

// Null while there is no program object, so callers test it before use. The surface belongs to the
// workspace.
Workspace::Surface* roomSurface()
{
    return quorvel ? &quorvel->workspace.surface : nullptr;
}

void setAtmosphereTexts(HWND page)
{
    static const struct { int id; const wchar_t* key; } texts[] = {
        {1085, L"Atmosphere"},      {1089, L"Blue_Silence"}, {1090, L"Brushed_Metal"}, {1091, L"Yellow_Sound"},
        {1092, L"Green_Haze"},      {1080, L"Far_Ocean"},    {1093, L"Deep_Forrest"},  {1086, L"Soft_Wood"},
        {1087, L"Brown_Leather"},   {atmosphereUserDefined, L"User_Defined"}, {1098, L"Reflection"}};
    for (const auto& text : texts)
        setText(page, text.id, text.key);
}

void enableRepeats(HWND page, bool on)
{
    for (int id : surfaceRepeats)
        EnableWindow(GetDlgItem(page, id), on ? TRUE : FALSE);
}

// The surface's current texture into its preview (cleared when the surface has none), and
// the button repainted.
void copyPreview(HWND page, int surface)
{
    DialogTools::Bitmap& preview = previews[surface];
    if (!preview.pixels)
        return;
    // Bitmap rows are padded to a multiple of four bytes. At 24 bits a width of 41 gives 123
    // bytes, rounded up to 124; the 40 used here gives 120 and needs no padding.
    const int rowBytes = ((preview.info.biWidth * preview.info.biBitCount / 8) + 3) & ~3;
    // The height may be negative for a bitmap stored top row first, hence abs.
    memset(preview.pixels, 0, size_t(rowBytes) * size_t(abs(preview.info.biHeight)));
    if (Workspace::Surface* room = roomSurface())
        room->getFaceTexture(surface).copyToBitmap(preview);
    preview.upload();
    InvalidateRect(GetDlgItem(page, surfaceButtons[surface]), nullptr, FALSE);
}

void copyAllPreviews(HWND page)
{
    for (int surface = 0; surface < Theme::surfaceCount; ++surface)
        copyPreview(page, surface);
}

void initAtmosphere(HWND page)
{
    const Theme& theme = settings->getCurrentTheme();
    // All are cleared first, so a stored number outside 0 to 8 leaves none checked; atmosphere()
    // then returns -1 and OK keeps the stored number.
    for (int id : atmosphereButtons)
        DialogTools::setCheck(id, page, false);
    if (theme.ambient >= 0 && theme.ambient <= userAtmosphere)
        DialogTools::setCheck(atmosphereButtons[theme.ambient], page, true);
    if (HWND extra = GetDlgItem(page, atmosphereExtra))
        DestroyWindow(extra);
    for (int surface = 0; surface < Theme::surfaceCount; ++surface)
        DialogTools::initTrackbar(page, surfaceRepeats[surface], 1, 25, 4, theme.repeat[surface]);
    DialogTools::initTrackbar(page, atmosphereReflection, 0, 100, 10, theme.surfaceReflection);
    enableRepeats(page, theme.ambient == userAtmosphere);
    for (int surface = 0; surface < Theme::surfaceCount; ++surface) {
        HWND button = GetDlgItem(page, surfaceButtons[surface]);
        SetWindowPos(button, nullptr, 0, 0, previewWidth + 2, previewHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // The bitmaps outlive the page, so an earlier one is released before its slot is filled
        // again. All must exist before copyAllPreviews, which skips a slot without pixels.
        previews[surface].release();
        previews[surface].create(button, false, previewWidth, previewHeight);
    }
    copyAllPreviews(page);
    setAtmosphereTexts(page);
}

void chooseAtmosphere(HWND page)
{
    const int number = atmosphere(page);
    Workspace::Surface* room = roomSurface();
    if (number < 0 || !room)
        return;
    room->setMaterial(number, 0);
    copyAllPreviews(page);
    // Follows the material the room reports after the call, not the number asked for.
    enableRepeats(page, room->getMaterial() == userAtmosphere);
    redraw();
}

void choosePicture(HWND page, int surface)
{
    Workspace::Surface* room = roomSurface();
    String path(room ? room->getFaceFile(surface) : String());
    if (!DialogTools::askOpenFile(nullptr, path, page, 1, nullptr))
        return;
    for (int id : atmosphereButtons)
        DialogTools::setCheck(id, page, id == atmosphereUserDefined);
    if (room) {
        // Read before setMaterial overwrites it. Coming from a ready-made material, every surface
        // changes its look and all previews are copied; if the user's pictures already showed, one
        // preview is enough.
        const int before = room->getMaterial();
        room->setFaceFile(surface, path);
        room->markFaceFilesChanged();
        room->setMaterial(userAtmosphere, 1);
        if (before != userAtmosphere)
            copyAllPreviews(page);
        else
            copyPreview(page, surface);
    }
    enableRepeats(page, true);
    redraw();
}

// Looks the id up in both tables, atmospheres first; an id found in neither is ignored.
void atmosphereCommand(HWND page, int id)
{
    for (int number = 0; number <= userAtmosphere; ++number)
        if (atmosphereButtons[number] == id) {
            chooseAtmosphere(page);
            return;
        }
    for (int surface = 0; surface < Theme::surfaceCount; ++surface)
        if (surfaceButtons[surface] == id) {
            choosePicture(page, surface);
            return;
        }
}

void atmosphereTrackbar(HWND page, int id)
{
    Workspace::Surface* room = roomSurface();
    // An id of 0 is trackbarOf's answer for a message that comes from no trackbar.
    if (!room || id == 0)
        return;
    const int position = DialogTools::getTrackbarPos(id, page);
    if (id == atmosphereReflection) {
        room->setReflection(position);
        redraw();
        return;
    }
    for (int surface = 0; surface < Theme::surfaceCount; ++surface)
        if (surfaceRepeats[surface] == id) {
            room->setFaceTiling(surface, position);
            redraw();
            return;
        }
}

} // namespace

int atmosphere(HWND page)
{
    for (int number = 0; number <= userAtmosphere; ++number)
        if (DialogTools::isChecked(atmosphereButtons[number], page))
            return number;
    return -1;
}

// Lends out the page's own bitmap: the caller must not free it, and its pixels go when the page is
// destroyed.
DialogTools::Bitmap* surfacePreview(int surface)
{
    return surface >= 0 && surface < Theme::surfaceCount && previews[surface].pixels ? &previews[surface] : nullptr;
}

INT_PTR CALLBACK atmosphereProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        initAtmosphere(page);
        return TRUE;
    case messageRelabel:
        setAtmosphereTexts(page);
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED)
            atmosphereCommand(page, LOWORD(wParam));
        return TRUE;
    case WM_NOTIFY:
    case WM_HSCROLL:
        atmosphereTrackbar(page, trackbarOf(message, wParam, lParam));
        return FALSE;
    case WM_DRAWITEM:
        for (int surface = 0; surface < Theme::surfaceCount; ++surface)
            if (int(wParam) == surfaceButtons[surface])
                return DialogTools::drawPreviewButton(&previews[surface],
                                                      reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), nullptr);
        return FALSE;
    case WM_DESTROY:
        for (DialogTools::Bitmap& preview : previews)
            preview.release();
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace SettingsPages
