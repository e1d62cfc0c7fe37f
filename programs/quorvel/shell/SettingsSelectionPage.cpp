// The settings page "Selection": box or lasso, and the four selection colours of the theme.
#include "shell/SettingsPages.h"

#include "shell/Quorvel.h"
#include "shell/Settings.h"
#include "workspace/Icon.h"

#include "core/DynArray.h"
#include "platform/DialogTools.h"

namespace SettingsPages {

// Keeps the four selection colours in one array that the colour buttons index by control id and
// that the page window's user data points to. Opening the page fills it from the current theme, a
// colour button edits one entry through the chooser, and Reset takes the values of a default
// theme. The buttons are owner-drawn from the same array. The selection type and the two icon
// colours chosen with the buttons take effect at once, while a chosen filling or border colour
// only changes the array here.
BOOL(WINAPI* messageBeep)(UINT type) = MessageBeep;

namespace {

// Icon surface, icon text, lasso filling, lasso border, for the program's life.
Color selectionColours[4];

void setSelectionTexts(HWND page)
{
    static const struct { int id; const wchar_t* key; } texts[] = {
        {1181, L"Type"}, {selectionBox, L"Box"}, {selectionLasso, L"Lariat"}, {1057, L"Icon"},
        {1059, L"IconSurface"}, {1039, L"Text"}, {1058, L"Selection"}, {1060, L"Filling_Surface"},
        {1061, L"Border"}, {selectionReset, L"Reset"}};
    for (const auto& text : texts)
        setText(page, text.id, text.key);
}

// The colours of a theme, in the page's order.
void takeColours(const Theme& theme)
{
    // This order must match the ids from selectionIconSurface to selectionBorder, since an id's
    // offset picks the array element.
    const uint32_t values[4] = {theme.iconSelColor, theme.iconTextSelColor, theme.lariatFillColor,
                                theme.lariatBorderColor};
    for (int i = 0; i < 4; ++i)
        selectionColours[i] = Color::fromARGB(values[i]);
}

void initSelection(HWND page)
{
    takeColours(settings->getCurrentTheme());
    // The array is static, so the pointer stays valid however often the page is closed and opened
    // again.
    SetWindowLongPtrW(page, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(selectionColours));
    // Id 0 lies outside the group, so both buttons are cleared; a selection type other than 0 or 1
    // then leaves neither ticked.
    CheckRadioButton(page, selectionBox, selectionLasso, 0);
    if (settings->getSelectionType() == 1)
        DialogTools::setCheck(selectionBox, page, true);
    else if (settings->getSelectionType() == 0)
        DialogTools::setCheck(selectionLasso, page, true);
    setSelectionTexts(page);
}

void chooseColour(HWND page, int id)
{
    // The four ids follow one another: selectionFill, 1022, less 1020 gives 2, the third colour.
    const int index = id - selectionIconSurface;
    HWND button = GetDlgItem(page, id);
    DynArray<Color> none;
    DialogTools::chooseColor(none, selectionColours[index], button, 0);
    if (index == 0) {
        // The surface highlight keeps the default's translucency, whatever the dialog gave.
        const Theme defaults(String(), 0);
        // Alpha is the top byte of the ARGB value: 0x80FF0000 shifted right by 24 gives 0x80.
        selectionColours[0].a = uint8_t(defaults.iconSelColor >> 24);
        Icon::setHighlightColour(selectionColours[0].toARGB());
        Icon::Style::refreshIcons(false);
        redraw();
    } else if (index == 1) {
        Icon::textHighlightColour = selectionColours[1].toARGB();
        redraw();
    }
}

void resetColours(HWND page)
{
    takeColours(Theme(String(), 0));
    // Invalidating the buttons brings a WM_DRAWITEM for each, which draws the new colour from the
    // array.
    for (int id = selectionIconSurface; id <= selectionBorder; ++id)
        InvalidateRect(GetDlgItem(page, id), nullptr, TRUE);
    messageBeep(MB_ICONASTERISK);
}

void selectionCommand(HWND page, int id)
{
    switch (id) {
    case selectionBox:
        Workspace::Selection::setType(1);
        break;
    case selectionLasso:
        Workspace::Selection::setType(0);
        break;
    case selectionIconSurface:
    case selectionIconText:
    case selectionFill:
    case selectionBorder:
        chooseColour(page, id);
        break;
    case selectionReset:
        resetColours(page);
        break;
    default:
        break;
    }
}

} // namespace

INT_PTR CALLBACK selectionProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        initSelection(page);
        return TRUE;
    case messageRelabel:
        setSelectionTexts(page);
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED)
            selectionCommand(page, LOWORD(wParam));
        return TRUE;
    case WM_DRAWITEM:
        // For WM_DRAWITEM wParam is the control's id; the range check keeps the array index
        // between 0 and 3.
        if (wParam >= selectionIconSurface && wParam <= selectionBorder)
            return DialogTools::drawPreviewButton(nullptr, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam),
                                                  &selectionColours[wParam - selectionIconSurface]);
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace SettingsPages
