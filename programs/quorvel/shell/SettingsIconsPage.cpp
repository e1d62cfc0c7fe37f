// The settings page "Icons": which of the shell's special items show as icons, the icons'
// material and reflection, and the captions' lettering.
#include "shell/SettingsPages.h"

#include "shell/Quorvel.h"
#include "shell/Settings.h"
#include "deskobjects/Wastebasket.h"
#include "workspace/Icon.h"

#include "core/DynArray.h"
#include "platform/DialogTools.h"
#include "platform/OSVersion.h"
#include "render/UserInterface.h"

#include <commctrl.h>
#include <wchar.h>

namespace SettingsPages {

namespace {

// The lettering colour, for the program's life.
Color letteringColour;

// A desktop-item box: its flag in the settings and the icon kind whose shell name labels it.
struct ItemBox
{
    // The control may be missing from the page, as boxes of other Windows versions are destroyed;
    // users of the table test for that.
    int id;
    // Index into the shown array of the system icons; 1 is the Recycle Bin, which is treated
    // apart.
    int flag;
    int kind;
    // 0 every version; 1 Vista and 7 only; 2 all but Vista and 7; 3 Vista only.
    int versions;
};

// The two Explorer boxes share flag 7 but can never appear together: one needs a system that is
// neither Vista nor 7, the other needs Vista. On Windows 7 neither belongs, and the row with flag
// 7 has no box at all.
const ItemBox itemBoxes[] = {
    {iconsComputer, 0, 4, 0},         {iconsRecycleBin, 1, 8, 0},   {iconsDocuments, 2, 16, 2},
    {iconsNetworkPlaces, 3, 32, 2},   {iconsExplorer, 7, 512, 2},   {iconsUserFiles, 4, 64, 1},
    {iconsControlPanel, 5, 128, 1},   {iconsNetwork, 6, 256, 1},    {iconsExplorerVista, 7, 512, 3}};

// The style radio buttons in style order 0 to 4.
const int styleButtons[5] = {iconsMetal, iconsWood, iconsUltraviolet, iconsUserDefined, iconsBlackGlass};

// Says whether a box has a place on the running system. For versions 2, Vista and 7 give false and
// everything else true; an unlisted number counts as every version.
bool belongs(const ItemBox& box)
{
    OSVersion& os = OSVersion::instance();
    const bool vista = os.isWindowsVista();
    const bool seven = os.isWindows7();
    switch (box.versions) {
    case 1: return vista || seven;
    case 2: return !vista && !seven;
    case 3: return vista;
    default: return true;
    }
}

// The shell's name of the box's item; Windows 7 names its Control Panel by the all-items entry.
void labelItemBoxes(HWND page)
{
    for (const ItemBox& box : itemBoxes) {
        HWND control = GetDlgItem(page, box.id);
        if (!control)
            continue;
        const int kind = box.id == iconsControlPanel && OSVersion::instance().isWindows7() ? 1024 : box.kind;
        const String name = Icon::getSpecialItemName(kind);
        // When the shell has no name for the item, the box keeps the text it has.
        if (!name.isEmpty())
            SetWindowTextW(control, name.getText());
    }
}

void setIconsTexts(HWND page)
{
    static const struct { int id; const wchar_t* key; } texts[] = {
        {1066, L"Desktop_Icons"}, {1099, L"Style"}, {iconsMetal, L"Metal"}, {iconsWood, L"Wood"},
        {iconsUltraviolet, L"Ultraviolet"}, {iconsBlackGlass, L"Black_Glass"}, {iconsUserDefined, L"User_Defined"},
        {iconsSearch, L"Search"}, {1098, L"Reflection"}, {iconsApply, L"Apply"}, {1102, L"Lettering"},
        {iconsBold, L"Bold"}, {iconsItalic, L"Italic"}, {1153, L"Color"}, {1155, L"Width"}};
    for (const auto& text : texts)
        setText(page, text.id, text.key);
    // The item boxes take their names from the shell, not from the language pack, so they are
    // labelled separately.
    labelItemBoxes(page);
}

void fillFonts(HWND page)
{
    HWND faces = GetDlgItem(page, iconsFont);
    // Emptied first because the page can be filled again while open, and the entries would
    // otherwise pile up.
    SendMessageW(faces, CB_RESETCONTENT, 0, 0);
    UserInterface::UIFont& fonts = UserInterface::UIFont::getShared();
    DynArray<String>& names = fonts.getFontNames();
    for (int i = 0; i < fonts.getFontNameCount(); ++i) {
        const String* name = names.at(i);
        // A leading @ marks the face for vertical writing, which is of no use in captions.
        if (!name || name->isEmpty() || name->getText()[0] == L'@')
            continue;
        // The same face can be listed more than once; the search from -1 covers the whole list and
        // lets it in once.
        if (SendMessageW(faces, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(name->getText())) == CB_ERR)
            SendMessageW(faces, CB_ADDSTRING, 0, LPARAM(name->getText()));
    }
    // If the current face is not in the list, nothing is selected; applyFont then finds no index
    // and leaves the name alone.
    const LRESULT face = SendMessageW(faces, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(settings->font.faceName));
    SendMessageW(faces, CB_SETCURSEL, face == CB_ERR ? WPARAM(-1) : WPARAM(face), 0);

    HWND sizes = GetDlgItem(page, iconsFontSize);
    SendMessageW(sizes, CB_RESETCONTENT, 0, 0);
    for (int size = 6; size <= 20; ++size) {
        wchar_t text[8];
        _snwprintf(text, 8, L"%i", size);
        // _snwprintf writes no terminator when the text fills the buffer, so the last place is set
        // by hand.
        text[7] = 0;
        SendMessageW(sizes, CB_ADDSTRING, 0, LPARAM(text));
    }
    const int height = settings->font.height;
    // The list starts at 6, so the index is the size less 6: 12 selects entry 6. A size outside 6
    // to 20 selects nothing.
    SendMessageW(sizes, CB_SETCURSEL, height >= 6 && height <= 20 ? WPARAM(height - 6) : WPARAM(-1), 0);
    DialogTools::setCheck(iconsBold, page, (settings->font.flags & 1) != 0);
    DialogTools::setCheck(iconsItalic, page, (settings->font.flags & 2) != 0);
}

void initIcons(HWND page)
{
    Settings::SystemIcons& items = settings->systemIcons;
    // Must come before the boxes are checked, as they show the flags this call brings up to date.
    items.refresh();
    for (const ItemBox& box : itemBoxes) {
        HWND control = GetDlgItem(page, box.id);
        if (!control)
            continue;
        if (belongs(box))
            DialogTools::setCheck(box.id, page, items.shown[box.flag] != 0);
        else
            DestroyWindow(control);
    }
    const Theme& theme = settings->getCurrentTheme();
    // With 0 as the button to check, the call clears the whole range; a stored style outside 0 to
    // 4 then leaves no choice and iconStyle returns -1.
    CheckRadioButton(page, iconsMetal, iconsUserDefined, 0);
    if (theme.iconStyle >= 0 && theme.iconStyle <= 4)
        DialogTools::setCheck(styleButtons[theme.iconStyle], page, true);
    DialogTools::initTrackbar(page, iconsReflection, 0, 100, 5, theme.iconReflection);
    DialogTools::initTrackbar(page, iconsTextWidth, 50, 150, 10, settings->getIconTextWidth());
    fillFonts(page);
    EnableWindow(GetDlgItem(page, iconsApply), TRUE);
    letteringColour = Color::fromARGB(theme.iconTextColor);
    // Other code can reach the colour through the window. The variable lasts for the program's
    // life, so the address stays valid.
    SetWindowLongPtrW(page, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&letteringColour));
    setIconsTexts(page);
}

// Changes the system icon flag at once rather than on OK; Cancel takes it back through the system
// icons' restore().
void itemBoxClicked(HWND page, const ItemBox& box)
{
    settings->systemIcons.setShown(box.flag, DialogTools::isChecked(box.id, page) ? 1 : 0);
    // The wastebasket stands for the Recycle Bin; every other item is an icon of the desktop.
    if (box.flag != 1 && quorvel)
        quorvel->workspace.refresh();
    else if (box.flag == 1 && quorvel && quorvel->wastebasket)
        quorvel->wastebasket->setShown(settings->systemIcons.shown[1] != 0);
    redraw();
}

void search(HWND page)
{
    String path(Icon::Style::getPicture());
    if (!DialogTools::askOpenFile(nullptr, path, page, 1, nullptr))
        return;
    for (int id : styleButtons)
        DialogTools::setCheck(id, page, id == iconsUserDefined);
    Icon::Style::setPicture(path);
    // Style 3 is the user-defined one, as in styleButtons. The picture is set first so that the
    // style finds the new one.
    Icon::Style::set(3, true);
    redraw();
}

// Offers Apply only while the trackbar differs from the reflection in effect. Dragging back to
// that value disables the button again.
void enableApply(HWND page)
{
    const int position = DialogTools::getTrackbarPos(iconsReflection, page);
    EnableWindow(GetDlgItem(page, iconsApply), position != Icon::Style::transparency ? TRUE : FALSE);
}

void applyReflection(HWND page)
{
    const int position = DialogTools::getTrackbarPos(iconsReflection, page);
    if (position != Icon::Style::transparency) {
        // OK stores this value, not the trackbar's position, so pressing Apply is what makes a new
        // reflection count.
        Icon::Style::transparency = position;
        Icon::Style::refreshIcons(false);
        redraw();
        EnableWindow(GetDlgItem(page, iconsApply), FALSE);
    }
    messageBeep(MB_ICONASTERISK);
}

// The caption font with one part replaced, made again.
void applyFont(HWND page, int id)
{
    // Edits the font in use directly. The theme takes it over on OK, and Cancel makes the font
    // again from the theme.
    Settings::FontRecord& font = settings->font;
    if (id == iconsFont) {
        HWND faces = GetDlgItem(page, iconsFont);
        const LRESULT index = SendMessageW(faces, CB_GETCURSEL, 0, 0);
        // CB_GETLBTEXT takes no buffer size, so the length is checked beforehand: 31 characters
        // and the terminator just fit into 32.
        if (index == CB_ERR || SendMessageW(faces, CB_GETLBTEXTLEN, index, 0) >= 32)
            return;
        wchar_t name[32] = {};
        SendMessageW(faces, CB_GETLBTEXT, index, LPARAM(name));
        wcsncpy(font.faceName, name, 31);
        font.faceName[31] = 0;
    } else if (id == iconsFontSize) {
        HWND sizes = GetDlgItem(page, iconsFontSize);
        const LRESULT index = SendMessageW(sizes, CB_GETCURSEL, 0, 0);
        if (index == CB_ERR)
            return;
        wchar_t text[8] = {};
        SendMessageW(sizes, CB_GETLBTEXT, index, LPARAM(text));
        font.height = _wtoi(text);
    } else {
        const int32_t style = (DialogTools::isChecked(iconsBold, page) ? 1 : 0) |
                              (DialogTools::isChecked(iconsItalic, page) ? 2 : 0);
        // Replaces the two style bits and keeps the rest. Flags of 5 with only italic checked
        // become 4 | 2, that is 6.
        font.flags = (font.flags & ~3) | style;
    }
    if (quorvel)
        quorvel->setFonts();
    redraw();
}

void chooseLettering(HWND page)
{
    DynArray<Color> none;
    // The dialog is given letteringColour itself, the same variable the colour button is painted
    // from.
    DialogTools::chooseColor(none, letteringColour, GetDlgItem(page, iconsColour), 0);
    Icon::setAllCaptionColors(letteringColour.toARGB());
    redraw();
}

void iconsCommand(HWND page, int id, int code)
{
    // Tested before the click filter below, because a combo box reports a new choice with a code
    // other than BN_CLICKED.
    if ((id == iconsFont || id == iconsFontSize) && code == CBN_SELCHANGE) {
        applyFont(page, id);
        return;
    }
    if (code != BN_CLICKED)
        return;
    for (const ItemBox& box : itemBoxes)
        if (box.id == id) {
            itemBoxClicked(page, box);
            return;
        }
    // The position in styleButtons is the style's number, so the index can be passed on as it is.
    for (int style = 0; style < 5; ++style)
        if (styleButtons[style] == id) {
            Icon::Style::set(style, false);
            redraw();
            return;
        }
    switch (id) {
    case iconsSearch:
        search(page);
        break;
    case iconsApply:
        applyReflection(page);
        break;
    case iconsBold:
    case iconsItalic:
        applyFont(page, id);
        break;
    case iconsColour:
        chooseLettering(page);
        break;
    default:
        break;
    }
}

// The caption width follows the trackbar at once, while the reflection only wakes the Apply button
// and waits for it.
void iconsTrackbar(HWND page, int id)
{
    if (id == iconsReflection) {
        enableApply(page);
    } else if (id == iconsTextWidth) {
        Icon::setAllCaptionWidths(DialogTools::getTrackbarPos(iconsTextWidth, page));
        redraw();
    }
}

} // namespace

// Read by the settings dialog on OK; -1 tells it to keep the stored style.
int iconStyle(HWND page)
{
    for (int style = 0; style < 5; ++style)
        if (DialogTools::isChecked(styleButtons[style], page))
            return style;
    return -1;
}

INT_PTR CALLBACK iconsProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        initIcons(page);
        return TRUE;
    case messageRelabel:
        setIconsTexts(page);
        return TRUE;
    case WM_COMMAND:
        iconsCommand(page, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_NOTIFY:
    case WM_HSCROLL:
        iconsTrackbar(page, trackbarOf(message, wParam, lParam));
        return FALSE;
    case WM_DRAWITEM:
        // For WM_DRAWITEM wParam is the id of the control to paint. The colour button gets no
        // bitmap, just the colour.
        if (wParam == iconsColour)
            return DialogTools::drawPreviewButton(nullptr, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam),
                                                  &letteringColour);
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace SettingsPages
