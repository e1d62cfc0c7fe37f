// The settings dialog's frame: its pages behind the tabs, the language texts, and OK and
// Cancel, which store what the pages show or put the stored values back into effect.
#include "shell/SettingsDialog.h"

#include "shell/QVMiniTutorial.h"
#include "shell/Quorvel.h"
#include "shell/Settings.h"
#include "shell/SettingsPages.h"
#include "workspace/Icon.h"
#include "workspace/Surface.h"
#include "workspace/Wallpaper.h"

#include "core/CrashTrace.h"
#include "core/Language.h"
#include "platform/Multimonitor.h"

#include <commctrl.h>

// Frames the settings pages in one tab dialog and carries their values to the settings and back.
// Opening copies the current theme and then adds the pages in table order; the pages change the
// running program directly while the user tries things out. OK runs apply(), which reads the
// controls and the live objects and hands the values to the setters. Cancel runs restoreTheme()
// and then cancel(), which hands the stored values to the same setters so that they take effect
// again. Both must run before closeDialog(), while the window and its pages still exist.
TRACE_FILE(L"shell/SettingsDialog.cpp");

using namespace SettingsPages;

// The position in this table is the page's index everywhere else: PageIndex, throwInPointPage and
// page() depend on it. A page inserted in the middle shifts all later ones, and those numbers must
// move with it.
const SettingsDialog::PageKind SettingsDialog::pageKinds[] = {
    {L"General", generalTemplate, generalProc},
    {L"Wallpaper", wallpaperTemplate, wallpaperProc},
    {L"Lighting", lightingTemplate, lightingProc},
    {L"ThrowInPoint", throwInPointTemplate, throwInPointProc},
    {L"Selection", selectionTemplate, selectionProc},
    {L"Desktop_Icons", iconsTemplate, iconsProc},
    {L"Atmosphere", atmosphereTemplate, atmosphereProc},
    {L"Themes", themesTemplate, themesProc},
    {L"Snapshot", snapshotTemplate, snapshotProc},
    {L"Multimonitor", monitorTemplate, monitorProc},
    {L"Language", languageTemplate, languageProc},
};
const int SettingsDialog::pageKindCount = int(sizeof pageKinds / sizeof pageKinds[0]);

namespace {

// Snapshot at 8 and Language at 10 have no name here because nothing below fetches those pages by
// index; the language is stored through the Language object instead.
enum PageIndex { generalPage = 0, wallpaperPage = 1, lightingPage = 2, pointPage = 3, selectionPage = 4,
                 iconsPage = 5, atmospherePage = 6, themesPage = 7, monitorPage = 9 };

int checkValue(HWND page, int id)
{
    return DialogTools::isChecked(id, page) ? 1 : 0;
}

int trackbar(HWND page, int id)
{
    return DialogTools::getTrackbarPos(id, page);
}

} // namespace

SettingsDialog::SettingsDialog() : Tab(tabControl)
{
}

// Null also stands for a page that could not be added, so callers test the result before they read
// controls from it.
HWND SettingsDialog::page(int index) const
{
    return index >= 0 && index < pageCount ? pages[index] : nullptr;
}

void SettingsDialog::initDialog(HWND window)
{
    settings->dialog = window;
    // Copied before the pages are created, so that nothing done on them can get into the copy
    // Cancel relies on.
    themeAtOpen = settings->getCurrentTheme();
    centreOver(GetDesktopWindow(), window);
    for (int i = 0; i < pageKindCount; ++i) {
        const String title = Quorvel::getText(pageKinds[i].tabKey);
        // Stops at the first failure instead of skipping it, which keeps the indexes of the pages
        // already added equal to their table positions. If the fifth page fails, pages 0 to 3
        // exist and page(4) is null.
        if (addPage(title.getText(), pageKinds[i].templateId, pageKinds[i].procedure, 0) < 0)
            break;
    }
    enableThemeTexture();
    layoutPages();
    relabel();
}

void SettingsDialog::relabel()
{
    if (!hwnd)
        return;
    // Fewer pages than table entries can exist when adding one failed, so both counts limit the
    // loop.
    for (int i = 0; i < pageCount && i < pageKindCount; ++i)
        setPageTitle(i, Quorvel::getText(pageKinds[i].tabKey).getText());
    SetWindowTextW(hwnd, Quorvel::getText(L"Settings").getText());
    SetDlgItemTextW(hwnd, IDOK, Quorvel::getText(L"OK").getText());
    SetDlgItemTextW(hwnd, IDCANCEL, Quorvel::getText(L"Cancel").getText());
}

void SettingsDialog::onNotify(const NMHDR* header, WPARAM wParam)
{
    // Taken before handleMessage, which may switch the page. Going from tab 3 to tab 4,
    // TCN_SELCHANGING arrives with before at 3 and causes the redraw; the TCN_SELCHANGE that
    // follows finds page 4 and causes none.
    const int before = currentPage;
    if (!handleMessage(WM_NOTIFY, header, wParam))
        return;
    const bool leaving = header->code == static_cast<UINT>(TCN_SELCHANGING) && before == throwInPointPage;
    const bool showing = header->code == static_cast<UINT>(TCN_SELCHANGE) && currentPage == throwInPointPage;
    if ((leaving || showing) && quorvel)
        quorvel->redraw();
}

INT_PTR SettingsDialog::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        initDialog(window);
        return 1;
    case WM_SETTINGCHANGE:
        settings->systemIcons.refresh();
        // Sending WM_INITDIALOG again refills the icons page by the same path as at opening, so
        // that page's set-up has to stand being run more than once.
        if (HWND icons = page(iconsPage))
            SendMessageW(icons, WM_INITDIALOG, 0, 0);
        return 0;
    case WM_NOTIFY:
        onNotify(reinterpret_cast<const NMHDR*>(lParam), wParam);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            // Applied before closing: applyDialog does nothing once settings->dialog is null, and
            // the controls it reads are gone with the pages.
            settings->applyDialog();
            closeDialog();
            return 1;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            settings->cancelDialog();
            closeDialog();
            return 1;
        }
        return 0;
    case WM_NCDESTROY:
        // Forgets the handle when the window goes by any route. The comparison keeps the handle of
        // a dialog that has been registered since.
        if (settings && settings->dialog == window)
            settings->dialog = nullptr;
        return 0;
    default:
        return 0;
    }
}

void SettingsDialog::closeDialog()
{
    if (!hwnd)
        return;
    closeTab();
    if (settings)
        settings->dialog = nullptr;
}

// Works page by page; a page that does not exist is passed over and its stored values stay. Many
// values come not from the controls but from the live objects that the pages changed during the
// preview.
void SettingsDialog::apply()
{
    Settings& s = *settings;
    Theme& theme = s.getCurrentTheme();
    if (HWND general = page(generalPage)) {
        if (quorvel)
            quorvel->setAutostart(checkValue(general, generalAutostart) != 0);
        s.setAntialiasing(checkValue(general, generalAntialiasing));
        s.setBloom(checkValue(general, generalBloom));
        s.setSound(checkValue(general, generalSound));
        s.setShowNewVersion(checkValue(general, generalAutoUpdate));
        s.setDynMousePointer(checkValue(general, generalDynamicPointer));
        s.setShowShortcutIconArrows(checkValue(general, generalShortcutArrows));
        s.setThrowIntoFolder(checkValue(general, generalThrowIntoFolder));
        s.setThumbFolder(checkValue(general, generalThumbFolders));
        s.setThumbFile(checkValue(general, generalThumbFiles));
        s.setFadeInFilenames(checkValue(general, generalFadeIn));
        s.setFadeInFilenamesDist(trackbar(general, generalFadeInDistance));
    }
    if (HWND wallpaper = page(wallpaperPage)) {
        int seconds = 0;
        s.setWallpaperWaitingTime(DialogTools::getItemInt(wallpaperSeconds, seconds, wallpaper));
        s.setActivateWallpaperWaitingTime(checkValue(wallpaper, wallpaperActivate));
        s.setWallpaperKeystroke(checkValue(wallpaper, wallpaperKeystroke));
        // Taken from the wallpaper code, not from the two resolution buttons, which the page keeps
        // disabled.
        s.setWallpaperMaxRes(Wallpaper::maxResolution);
        s.setWallpaperMaxSizeExtend(checkValue(wallpaper, wallpaperExtend));
    }
    if (HWND lighting = page(lightingPage)) {
        const int direction = lightingDirection(lighting);
        // A negative number means no direction to store, and the old one stays.
        if (direction >= 0)
            theme.setLightingDirection(direction);
        theme.setUserLightingDirection(uint16_t(trackbar(lighting, lightingHorizontal)),
                                       uint16_t(trackbar(lighting, lightingVertical)));
        if (const Color* colour = colours(lighting))
            theme.setLightingColor(colour->toARGB());
        theme.setAmbientLighting(trackbar(lighting, lightingAmbient));
        s.setShadow(checkValue(lighting, lightingShadow));
        s.setRoomCornerLighting(trackbar(lighting, lightingCorners));
        s.setDayNightCycle(checkValue(lighting, lightingDayNight));
    }
    if (HWND point = page(pointPage)) {
        s.setTakenInPoint(intvec2d(trackbar(point, pointHorizontal), trackbar(point, pointVertical)));
        s.setTakenInPointIllumination(checkValue(point, pointIlluminate));
    }
    if (HWND selection = page(selectionPage)) {
        if (const Color* colour = colours(selection)) {
            // The order of the four colours is fixed: icon selection, caption selection, lariat
            // fill, lariat border.
            theme.setIconSelColor(colour[0].toARGB());
            theme.setIconTextSelColor(colour[1].toARGB());
            theme.setLariatFillColor(colour[2].toARGB());
            theme.setLariatBorderColor(colour[3].toARGB());
        }
        s.setSelectionType(Workspace::Selection::getType());
    }
    if (HWND icons = page(iconsPage)) {
        theme.setCustomIconStyle(String(Icon::Style::getPicture()));
        const int style = iconStyle(icons);
        if (style >= 0)
            theme.setIconStyle(style);
        // This is the reflection last put into effect with the page's Apply button. A trackbar
        // moved without Apply is not stored.
        theme.setIconReflection(Icon::Style::transparency);
        theme.setFontName(String(s.font.faceName));
        theme.setFontSize(s.font.height);
        // Keeps bit 1 for bold and bit 2 for italic; flags of 6 are stored as 2.
        theme.setFontFlags(s.font.flags & 3);
        if (const Color* colour = colours(icons))
            theme.setIconTextColor(colour->toARGB());
        s.setIconTextWidth(trackbar(icons, iconsTextWidth));
    }
    if (HWND atmosphere = page(atmospherePage)) {
        // The qualified name is needed because the local window handle atmosphere hides the
        // function.
        const int number = SettingsPages::atmosphere(atmosphere);
        const Workspace::Surface* surface = quorvel ? &quorvel->workspace.surface : nullptr;
        for (int i = 0; i < Theme::surfaceCount; ++i) {
            // The page writes pictures and repeats into the room, so the room is where they are
            // read. Without a room the stored values are handed back unchanged.
            theme.setCustomPicture(i, surface ? String(surface->getFaceFile(i)) : String(theme.pictures[i]));
            theme.setRepeat(i, surface ? surface->getFaceTiling(i) : theme.repeat[i]);
        }
        if (number >= 0)
            theme.setAmbient(number);
        theme.setSurfaceReflection(surface ? surface->getReflection() : theme.surfaceReflection);
    }
    if (HWND monitor = page(monitorPage)) {
        const String device = monitorChoice(monitor);
        if (!device.isEmpty())
            s.setDisplayDevice(device);
    }
    if (Language* language = Language::instance())
        if (quorvel)
            language->saveSelection(quorvel->getRegistryKey(), L"Language");
    // What is stored now is what a later Cancel (after the Design page's Save) puts back.
    themeAtOpen = theme;
}

// Puts the opening's values and pictures into the current theme. It has to come before cancel(),
// which takes what it puts into effect from that same theme.
void SettingsDialog::restoreTheme()
{
    if (!hwnd)
        return;
    Theme& current = settings->getCurrentTheme();
    current.copyValues(themeAtOpen);
    for (int i = 0; i < Theme::surfaceCount; ++i)
        current.pictures[i] = themeAtOpen.pictures[i];
}

// Handing each setter the value already stored looks idle, but the pages have changed the running
// program behind the settings, and this brings it back in line. Being static, it needs no dialog.
void SettingsDialog::cancel()
{
    Settings& s = *settings;
    Theme& theme = s.getCurrentTheme();
    theme.setLightingColor(theme.lightingColor);
    theme.setAmbientLighting(theme.ambientLighting);
    theme.setLightingDirection(theme.lightingDirection);
    theme.setUserLightingDirection(theme.userLightingDirection[0], theme.userLightingDirection[1]);

    s.setShadow(s.getShadow());
    s.setRoomCornerLighting(s.getRoomCornerLighting());
    s.setDayNightCycle(s.getDayNightCycle());
    s.setTakenInPoint(s.getTakenInPoint());
    s.setTakenInPointIllumination(s.getTakenInPointIllumination());
    // The device's switches only while the program draws.
    if (quorvel && quorvel->ready) {
        quorvel->setAntialiasing(s.getAntialiasing() != 0);
        quorvel->setBloom(s.getBloom() != 0);
    }
    s.setSound(s.getSound());
    s.setFadeInFilenames(s.getFadeInFilenames());
    s.setFadeInFilenamesDist(s.getFadeInFilenamesDist());
    s.setDynMousePointer(s.getDynMousePointer());

    // The icons are refreshed only if the arrows on show differ from the stored choice.
    if (Icon::shortcutArrows != s.getShowShortcutIconArrows()) {
        Icon::shortcutArrows = s.getShowShortcutIconArrows();
        Icon::Style::refreshIcons(true);
    }
    s.systemIcons.restore();

    theme.setIconSelColor(theme.iconSelColor);
    theme.setIconTextSelColor(theme.iconTextSelColor);
    // The setters take copies: a text is not assigned to itself.
    theme.setCustomIconStyle(String(theme.customIconStyle));
    theme.setIconStyle(theme.iconStyle);
    theme.setIconReflection(theme.iconReflection);
    theme.setFontName(String(theme.fontName));
    theme.setFontSize(theme.fontSize);
    theme.setFontFlags(theme.fontFlags);
    // After name, size and flags, so the font is made from all three restored values.
    theme.applyFont();
    theme.setIconTextColor(theme.iconTextColor);
    Icon::setAllCaptionColors(theme.iconTextColor);
    s.setIconTextWidth(s.getIconTextWidth());
    Icon::setAllCaptionWidths(s.getIconTextWidth());
    s.setSelectionType(s.getSelectionType());
    for (int i = 0; i < Theme::surfaceCount; ++i) {
        theme.setCustomPicture(i, String(theme.pictures[i]));
        theme.setRepeat(i, theme.repeat[i]);
    }
    theme.setAmbient(theme.ambient);
    theme.setSurfaceReflection(theme.surfaceReflection);

    s.setWallpaperMaxRes(s.getWallpaperMaxRes());
    s.setWallpaperMaxSizeExtend(s.getWallpaperMaxSizeExtend());

    Language* language = Language::instance();
    // Without a saved selection the language in use stays.
    if (quorvel && language && language->hasSavedSelection(quorvel->getRegistryKey(), L"Language"))
        language->loadSelection(quorvel->getRegistryKey(), L"Language");

    if (!quorvel)
        return;
    WinShell::Multimonitor& monitors = WinShell::Multimonitor::instance();
    const WinShell::Multimonitor::Monitor& monitor = monitors.findByDeviceName(s.getDisplayDevice());
    quorvel->selectDisplay(monitor.isEmpty() ? nullptr : &monitor);
    // Comes after the language was loaded, since the tutorial's and the tray menu's texts depend
    // on it.
    if (quorvel->tutorial)
        quorvel->tutorial->refreshTexts();
    quorvel->buildTrayMenu();
    quorvel->redraw();
}

// ---- Settings: the dialog's operations.

void Settings::openDialog()
{
    TRACE_HERE();
    // An open dialog is brought to the front instead of opening a second. IsWindow guards against
    // a handle whose window is already gone.
    if (dialog && IsWindow(dialog)) {
        SetForegroundWindow(dialog);
        return;
    }
    // Made once and kept after closing; initDialog takes a fresh theme copy at every opening.
    if (!dialogFrame)
        dialogFrame = new SettingsDialog;
    dialogFrame->open(SettingsDialog::templateId, quorvel ? quorvel->getWindow() : nullptr, true);
}

void Settings::relabelDialog()
{
    // The frame outlives its window, so the frame alone does not show that a dialog is open; the
    // handle must be set too.
    if (dialogFrame && dialog)
        dialogFrame->relabel();
}

void Settings::placePages()
{
    if (dialogFrame && dialog)
        dialogFrame->layoutPages();
}

HWND Settings::getThemesPage() const
{
    return dialogFrame && dialog ? dialogFrame->page(themesPage) : nullptr;
}

void Settings::applyDialog()
{
    if (dialogFrame && dialog)
        dialogFrame->apply();
}

void Settings::cancelDialog()
{
    // A theme loaded on the Design page made the current one: the one of the opening comes back.
    if (dialogFrame && dialog)
        dialogFrame->restoreTheme();
    // Runs even when no dialog is open, as it works from the stored settings alone.
    SettingsDialog::cancel();
}
