// The design editor's Surface page: Default (two colours, random scheme) or Custom (a picture
// and a repeat count per surface), and the reflection; every change that shows is applied to
// the preview room at once.
#include "dialogs/CreateDesign.h"

#include "base/LanguageManager.h"
#include "dialogs/DialogHost.h"
#include "rooms/Room.h"
#include "rooms/RoomMesh.h"
#include "rooms/RoomPreview.h"

#include "resources/CreateDesignResources.h"

#include "core/ArrayStack.h"
#include "core/CrashTrace.h"

#include <commctrl.h>
#include <stdlib.h>

// Connects the page's controls to the design package that the editor holds and to the room shown
// behind the dialog. The page procedure finds the editor through the global registry and hands
// each message to one handler, which writes the package first and then updates the room, so the
// package stays complete even without a window. The preview bitmaps flow the other way: they are
// copied from the room's textures, so handlers change the room before they refresh them. The
// bitmaps and the tooltip are made when the page is initialised and released when it is destroyed.
TRACE_FILE(L"dialogs/CreateDesignSurface.cpp");

namespace {

// A private message number; whoever asks the page to read its texts again has to send the same
// value.
const int languageChanged = WM_USER + 20;
const int tipDelay = 1300;
const int previewWidth = 40;
const int previewHeight = 38;
const int buttonWidth = 42;
const int buttonHeight = 38;
// Pairs of description and pattern, each ended by a zero. The literal's own terminator supplies
// the second zero that closes the list, so the written one at the end must stay.
const wchar_t pictureFilter[] = L"Image files (*.jpg;*.bmp;*.pcx;*.tga;*.dds)\0*.jpg;*.bmp;*.pcx;*.tga;*.dds\0";

// Indexed like surfaceButtons, so a change of order there has to be repeated here or the tips name
// the wrong surfaces.
const wchar_t* const surfaceTipKeys[Dialog::CreateDesign::surfaceCount] = {L"WallRight", L"WallLeft", L"WallBack",
                                                                          L"WallFront", L"Floor",    L"Ceiling"};

// Channels are floats from 0 to 1, so the blending rounds only once, in toColor.
struct Rgba
{
    float r, g, b, a;
};

// The quadratic curve from red over green to blue.
Rgba curve(float x)
{
    // The three weights add up to 1 for every x: 0 gives pure red, 0.5 gives (0.25, 0.5, 0.25) and
    // 1 gives pure blue. Alpha is 0 throughout.
    return {(1.0f - x) * (1.0f - x), 2.0f * x * (1.0f - x), x * x, 0.0f};
}

float mix(float from, float to, float f)
{
    return from + (to - from) * f;
}

// Opaque black at 0, the colour at 0.5, opaque white at 1; s clamped to 0..1.
Rgba shade(const Rgba& c, float s)
{
    s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
    // Both halves give exactly c at s = 0.5, so the ramp has no jump there. For s = 0.65 the
    // second half runs with f = 0.3, which moves each channel 30 percent of its way to 1, alpha
    // included.
    if (s <= 0.5f) {
        const float f = s / 0.5f;
        return {mix(0.0f, c.r, f), mix(0.0f, c.g, f), mix(0.0f, c.b, f), mix(1.0f, c.a, f)};
    }
    const float f = (s - 0.5f) / 0.5f;
    return {mix(c.r, 1.0f, f), mix(c.g, 1.0f, f), mix(c.b, 1.0f, f), mix(c.a, 1.0f, f)};
}

// Truncates instead of rounding, so 0.5 becomes 127. Nothing is clamped here: the channels must
// already lie in 0 to 1, as curve gives them for x in that range and shade keeps them.
Color toColor(const Rgba& c)
{
    return Color::ColorARGB(int(c.a * 255.0f), int(c.r * 255.0f), int(c.g * 255.0f), int(c.b * 255.0f));
}

int surfaceOfButton(int id)
{
    for (int i = 0; i < Dialog::CreateDesign::surfaceCount; ++i)
        if (Dialog::CreateDesign::surfaceButtons[i] == id)
            return i;
    // Tells callers that the id belongs to some other control; they must test for it before using
    // the result as an index.
    return -1;
}

int surfaceOfTrackbar(int id)
{
    for (int i = 0; i < Dialog::CreateDesign::surfaceCount; ++i)
        if (Dialog::CreateDesign::repeatTrackbars[i] == id)
            return i;
    return -1;
}

void enableItem(HWND page, int id, bool on)
{
    EnableWindow(GetDlgItem(page, id), on ? TRUE : FALSE);
}

} // namespace

void Dialog::CreateDesign::randomScheme(int r, Color& inside, Color& outside)
{
    const float t = float(r) / 32767.0f;
    // Without the lower bound, small r would put u below 0, where the curve leaves the range 0 to
    // 1. With r = 0 both t and u are 0: inside is red 255 with alpha 0, and outside is red 255
    // with green, blue and alpha at 76.
    float u = t - 0.08f;
    if (u < 0.0f)
        u = 0.0f;
    inside = toColor(curve(t));
    outside = toColor(shade(curve(u), 0.65f));
}

void Dialog::CreateDesign::customColours(Color (&colours)[16])
{
    static const uint32_t rgb[16] = {0x225CD8, 0xD4E13E, 0x0D900B, 0x0080C9, 0x585812, 0, 0, 0,
                                     0x0D9CEF, 0x8C8400, 0x0AC300, 0x00FFFF, 0x493901, 0, 0, 0};
    // The table holds no alpha, so the top byte is set here; a 0 entry becomes opaque black.
    for (int i = 0; i < 16; ++i)
        colours[i] = Color::fromARGB(0xFF000000u | rgb[i]);
}

// Without a window, room or mesh the bitmaps keep their contents and only the repaint is
// requested. A null page does the reverse: the bitmaps are filled and no button is invalidated.
void Dialog::CreateDesign::refreshSurfacePreviews(HWND page)
{
    Room* room = window ? DialogHost::instance->getRoom(window) : nullptr;
    Room::Mesh* mesh = room ? room->getMesh() : nullptr;
    for (int i = 0; i < surfaceCount; ++i) {
        // The copy runs as part of the condition, so the order of the tests matters: the grey fill
        // is reached only after a failed copy, and only when the bitmap has pixels to fill.
        if (mesh && !mesh->getSurfaceTexture(i).copyToBitmap(surfacePreviews[i]) && surfacePreviews[i].pixels) {
            // A surface without a texture shows an empty button.
            surfacePreviews[i].fill(Color::ColorARGB(255, 128, 128, 128));
            surfacePreviews[i].upload();
        }
        if (page)
            InvalidateRect(GetDlgItem(page, surfaceButtons[i]), nullptr, TRUE);
    }
}

void Dialog::CreateDesign::setSurfaceTexts(HWND page)
{
    setItemTextKey(page, IDC_SURFACE_OPTIONS_GROUP, L"Options");
    setItemTextKey(page, IDC_SURFACE_CUSTOM, L"Custom");
    setItemTextKey(page, IDC_SURFACE_DEFAULT, L"Default");
    setItemTextKey(page, IDC_SURFACE_RANDOM, L"Random");
    setItemTextKey(page, IDC_SURFACE_REFLECTION_LABEL, L"Reflection");
    setItemTextKey(page, IDC_SURFACE_PICTURES_GROUP, L"Custom");
}

void Dialog::CreateDesign::setItemTextKey(HWND page, int id, const wchar_t* key)
{
    SetDlgItemTextW(page, id, LanguageManager::getText(key).getText());
}

void Dialog::CreateDesign::initSurfacePage(HWND page)
{
    // The bitmaps have to exist before refreshSurfacePreviews copies the room's textures into
    // them.
    for (int i = 0; i < surfaceCount; ++i) {
        HWND button = GetDlgItem(page, surfaceButtons[i]);
        SetWindowPos(button, nullptr, 0, 0, buttonWidth, buttonHeight, SWP_NOMOVE | SWP_NOZORDER);
        surfacePreviews[i].create(button, false, previewWidth, previewHeight);
    }
    refreshSurfacePreviews(nullptr);
    for (int i = 0; i < surfaceCount; ++i)
        initTrackbar(page, repeatTrackbars[i], 1, 25, 4, package->surfaceRepeat[i]);
    initTrackbar(page, IDC_SURFACE_REFLECTION, 0, 100, 10, package->reflection);

    const bool preset = package->usesPresetMode();
    setCheck(IDC_SURFACE_DEFAULT, page, preset);
    setCheck(IDC_SURFACE_CUSTOM, page, !preset);
    // Runs changeMode through the page procedure as a real click would. If the check marks and
    // package->mode disagree, the mode is switched here already, with all that changeMode does to
    // the pictures and the room; if they agree, it returns early.
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_SURFACE_DEFAULT, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(page, IDC_SURFACE_DEFAULT)));
    // The controls follow the mode also when the click changed nothing.
    enableForMode(page);

    // The tooltip is a member of the editor and not of the page, so an earlier one is removed
    // before this page makes its own.
    tooltip.destroy();
    if (tooltip.create(0, page, true, false)) {
        tooltip.addControlTip(LanguageManager::getText(L"ColorInside").getText(), IDC_SURFACE_INSIDE, tipDelay);
        tooltip.addControlTip(LanguageManager::getText(L"ColorOutside").getText(), IDC_SURFACE_OUTSIDE, tipDelay);
        for (int i = 0; i < surfaceCount; ++i)
            tooltip.addControlTip(LanguageManager::getText(surfaceTipKeys[i]).getText(), surfaceButtons[i], tipDelay);
    }
    setSurfaceTexts(page);
}

void Dialog::CreateDesign::enableForMode(HWND page)
{
    // Any mode other than modeDefaultPattern enables the picture controls. The reflection trackbar
    // is left alone, as it applies to both modes.
    const bool colours = package->mode == Design::Package::modeDefaultPattern;
    enableItem(page, IDC_SURFACE_INSIDE, colours);
    enableItem(page, IDC_SURFACE_OUTSIDE, colours);
    enableItem(page, IDC_SURFACE_RANDOM, colours);
    for (int i = 0; i < surfaceCount; ++i) {
        enableItem(page, surfaceButtons[i], !colours);
        enableItem(page, repeatTrackbars[i], !colours);
    }
}

void Dialog::CreateDesign::changeMode(HWND page)
{
    // Starting from the current mode means that nothing changes when neither button is checked.
    int32_t next = package->mode;
    if (isChecked(IDC_SURFACE_DEFAULT, page))
        next = Design::Package::modeDefaultPattern;
    else if (isChecked(IDC_SURFACE_CUSTOM, page))
        next = Design::Package::modePictures;
    // Protects the user's work: going on with an unchanged mode would clear the chosen pictures.
    // The page procedure does not look at the notification code, so repeated messages from the two
    // buttons end here too.
    if (next == package->mode)
        return;
    package->mode = next;
    package->clearSurfacePictures();
    if (next == Design::Package::modeDefaultPattern)
        package->applyPreset();
    enableForMode(page);
    if (window)
        applyToRoom();
    // Comes after applyToRoom because the previews are copies of the room's textures and would
    // otherwise show the former mode.
    refreshSurfacePreviews(page);
}

void Dialog::CreateDesign::pickSchemeColour(HWND page, int id)
{
    Color colours[16];
    customColours(colours);
    ArrayStack<Color, 16> palette;
    for (int i = 0; i < 16; ++i)
        *palette.at(i) = colours[i];
    // A reference into the package, so the picker works on the stored colour itself and the
    // button's next WM_DRAWITEM reads it from there.
    Color& colour = id == IDC_SURFACE_INSIDE ? package->colorInside : package->colorOutside;
    if (chooseColor(palette, colour, page, 16))
        InvalidateRect(GetDlgItem(page, id), nullptr, TRUE);
    if (window)
        applyToRoom();
}

void Dialog::CreateDesign::randomScheme(HWND page)
{
    randomScheme(rand(), package->colorInside, package->colorOutside);
    InvalidateRect(GetDlgItem(page, IDC_SURFACE_INSIDE), nullptr, TRUE);
    InvalidateRect(GetDlgItem(page, IDC_SURFACE_OUTSIDE), nullptr, TRUE);
    if (window)
        applyToRoom();
    refreshSurfacePreviews(page);
}

void Dialog::CreateDesign::pickSurfacePicture(HWND page, int index)
{
    String path;
    if (!askOpenFile(nullptr, path, page, 0, pictureFilter))
        return;
    package->setSurfaceImage(index, path);
    // The package already has the picture at this point, so leaving without a room or mesh loses
    // only the preview.
    Room* room = window ? DialogHost::instance->getRoom(window) : nullptr;
    if (!room || !room->getMesh())
        return;
    room->getMesh()->applySurfacePicture(index, Room::Preview::surfacesOf(*package));
    redrawPreview();
    room->getMesh()->getSurfaceTexture(index).copyToBitmap(surfacePreviews[index]);
    InvalidateRect(GetDlgItem(page, surfaceButtons[index]), nullptr, TRUE);
}

void Dialog::CreateDesign::onTrackbar(HWND page, int id)
{
    if (id == IDC_SURFACE_REFLECTION) {
        // Stored only: the room shows it when the design is applied again.
        package->reflection = getTrackbarPos(id, page);
        return;
    }
    // WM_NOTIFY brings the ids of other controls here as well; they give -1 and are ignored.
    const int index = surfaceOfTrackbar(id);
    if (index < 0)
        return;
    const int repeat = getTrackbarPos(id, page);
    // Trackbars notify while they paint too: only a moved one changes the room.
    if (repeat == package->surfaceRepeat[index])
        return;
    package->surfaceRepeat[index] = repeat;
    Room* room = window ? DialogHost::instance->getRoom(window) : nullptr;
    if (room && room->getMesh()) {
        // A new repeat count needs only this one surface changed, so the whole design is not
        // applied again. Moving from 3 to 4 stores 4 and draws once; further messages that still
        // report 4 stop at the comparison above.
        room->getMesh()->getSurface(index).setRepeat(repeat);
        redrawPreview();
    }
}

INT_PTR CALLBACK Dialog::CreateDesign::surfacePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A static callback has no object, so the editor must be held by the registry and have its
    // package before the page is created; otherwise WM_INITDIALOG is skipped and the page stays
    // empty.
    CreateDesign* editor = dialog ? dialog->getCreateDesign() : nullptr;
    if (!editor || !editor->package)
        return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        editor->initSurfacePage(page);
        return TRUE;
    case languageChanged:
        editor->setSurfaceTexts(page);
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDC_SURFACE_DEFAULT || id == IDC_SURFACE_CUSTOM) {
            editor->changeMode(page);
            return TRUE;
        }
        if (id == IDC_SURFACE_INSIDE || id == IDC_SURFACE_OUTSIDE) {
            editor->pickSchemeColour(page, id);
            return TRUE;
        }
        if (id == IDC_SURFACE_RANDOM) {
            editor->randomScheme(page);
            return TRUE;
        }
        const int surface = surfaceOfButton(id);
        if (surface >= 0) {
            editor->pickSurfacePicture(page, surface);
            return TRUE;
        }
        break;
    }
    case WM_NOTIFY:
    case WM_HSCROLL: {
        // WM_HSCROLL packs the scroll code and position into wParam and names the trackbar by its
        // handle in lParam, while WM_NOTIFY carries the control id in wParam.
        HWND from = message == WM_HSCROLL ? reinterpret_cast<HWND>(lParam) : nullptr;
        const int id = from ? GetDlgCtrlID(from) : int(wParam);
        editor->onTrackbar(page, id);
        break;
    }
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (wParam == IDC_SURFACE_INSIDE)
            return drawPreviewButton(nullptr, item, &editor->package->colorInside);
        if (wParam == IDC_SURFACE_OUTSIDE)
            return drawPreviewButton(nullptr, item, &editor->package->colorOutside);
        const int surface = surfaceOfButton(int(wParam));
        if (surface >= 0)
            return drawPreviewButton(&editor->surfacePreviews[surface], item, nullptr);
        break;
    }
    // The editor can outlive its page, so these resources are released with the page instead of
    // waiting for the editor's destructor.
    case WM_DESTROY:
        editor->tooltip.pop();
        editor->tooltip.destroy();
        for (DialogTools::Bitmap& preview : editor->surfacePreviews)
            preview.release();
        break;
    default:
        break;
    }
    return FALSE;
}
