// The design editor's frame: the editing run (preview, save, restore), the frame dialog and
// the Lettering and Selection pages.
#include "dialogs/CreateDesign.h"

#include "base/LanguageManager.h"
#include "dialogs/DialogHost.h"
#include "rooms/Room.h"
#include "rooms/RoomLook.h"
#include "rooms/RoomSettings.h"

#include "resources/CreateDesignResources.h"

#include "core/ArrayStack.h"
#include "core/CrashTrace.h"
#include "platform/Modal.h"
#include "platform/Window.h"

#include <commctrl.h>
#include <wchar.h>

// Runs one editing session on a room design. The open method picks or creates the package, shows
// the frame dialog, and after it ends decides what the room wears. Meanwhile the pages change the
// package directly, so there is no separate copy to commit. The fields saved and restoreName carry
// the outcome from onOk back to open, and must be set before the dialog closes. The page
// procedures are static and find the editor through the global dialog object, so they give up when
// it or its package is null.
TRACE_FILE(L"dialogs/CreateDesign.cpp");

namespace {

// The frame receives this message and sends the same one on to its pages, so frame and page
// procedures have to agree on the value.
const int languageChanged = WM_USER + 20;
const int helpPoints = 11;
// Counts the terminating null, so a title holds up to 259 characters.
const int titleCapacity = 260;

// Gives null for a null window, which lets the editor run without a room. Callers test the result
// before using it.
Room* roomOf(Window* window)
{
    return window ? DialogHost::instance->getRoom(window) : nullptr;
}

// The name of the design the room wears (empty without a room).
String roomDesignName(Window* window)
{
    Room* room = roomOf(window);
    return room && room->getSettings() ? room->getSettings()->designName : String();
}

// Ignores case, so "Blue" and "blue" are the same design. Two empty names also count as equal.
bool sameName(const String& a, const String& b)
{
    return _wcsicmp(a.getText(), b.getText()) == 0;
}

void setItemText(HWND dialog, int id, const wchar_t* key)
{
    SetDlgItemTextW(dialog, id, LanguageManager::getText(key).getText());
}

// The colour buttons of the Selection page. The package's field names follow its file: the
// window's icon highlight is "selectionFill", the room's area selection "iconSurface".
struct SelectionColour
{
    int id;
    // A pointer to member, so one constant table serves whichever package is being edited.
    Color Design::Package::*field;
    // Written into the colour after each use of its button, whatever alpha it had before.
    int alpha;
    // The room's selection colour it also sets: 0 fill, 1 border, -1 none.
    int roomIndex;
};

// A click on IDC_SELECTION_BORDER, for example, edits iconText, gives it alpha 200 and hands it to
// the room as colour 1. The two icon entries change just the package.
const SelectionColour selectionColours[] = {
    {IDC_SELECTION_ICON_SURFACE, &Design::Package::selectionFill, 104, -1},
    {IDC_SELECTION_ICON_TEXT, &Design::Package::selectionBorder, 215, -1},
    {IDC_SELECTION_FILL, &Design::Package::iconSurface, 100, 0},
    {IDC_SELECTION_BORDER, &Design::Package::iconText, 200, 1},
};

// Null means the control is not one of the colour buttons; selectionPageProc uses that to let
// other messages pass.
const SelectionColour* selectionColourOf(int id)
{
    for (const SelectionColour& colour : selectionColours)
        if (colour.id == id)
            return &colour;
    return nullptr;
}

// Called by Windows for each font found. A family can be reported several times, once per
// character set or style, so a name already in the list is not added again.
int CALLBACK addFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM list)
{
    HWND combo = reinterpret_cast<HWND>(list);
    // Vertical variants ("@Name") are no families of their own.
    if (font->lfFaceName[0] && font->lfFaceName[0] != L'@' &&
        SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(font->lfFaceName)) == CB_ERR)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(font->lfFaceName));
    // A non-zero result keeps the enumeration going; 0 would end it at the first font.
    return 1;
}

void fillFamilies(HWND combo)
{
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    HDC dc = GetDC(nullptr);
    LOGFONTW request = {};
    // DEFAULT_CHARSET together with the empty face name asks for the families of every character
    // set.
    request.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(dc, &request, addFamily, reinterpret_cast<LPARAM>(combo), 0);
    ReleaseDC(nullptr, dc);
}

} // namespace

// The position in this array is the surface's index and has to match repeatTrackbars: right, left,
// back, front, floor, ceiling. A change of order in one needs the same change in the other.
const int Dialog::CreateDesign::surfaceButtons[surfaceCount] = {IDC_SURFACE_RIGHT, IDC_SURFACE_LEFT,
                                                                IDC_SURFACE_BACK,  IDC_SURFACE_FRONT,
                                                                IDC_SURFACE_FLOOR, IDC_SURFACE_CEILING};
const int Dialog::CreateDesign::repeatTrackbars[surfaceCount] = {IDC_REPEAT_RIGHT, IDC_REPEAT_LEFT,
                                                                 IDC_REPEAT_BACK,  IDC_REPEAT_FRONT,
                                                                 IDC_REPEAT_FLOOR, IDC_REPEAT_CEILING};

Dialog::CreateDesign* Dialog::createCreateDesign()
{
    TRACE_HERE();
    return obtain<CreateDesign>(createDesignKind, [](Template* object) {
        static_cast<CreateDesign*>(object)->centerOnWindow();
    });
}

Dialog::CreateDesign* Dialog::getCreateDesign() const
{
    return static_cast<CreateDesign*>(kinds[createDesignKind]);
}

void Dialog::openCreateDesign(Window* window, int mode, const String& designName)
{
    if (CreateDesign* editor = createCreateDesign())
        editor->open(window, mode, designName);
}

// Starting in modeCreate with a null package is harmless for the deletes in open and in the
// destructor, since deleting null does nothing.
Dialog::CreateDesign::CreateDesign()
    : Tab(IDC_DESIGN_TABS), mode(modeCreate), window(nullptr), package(nullptr), exampleFont(nullptr), saved(0)
{
}

// The editor owns the package in modeCreate alone. In modeEdit it comes from the design list and
// must not be deleted here.
Dialog::CreateDesign::~CreateDesign()
{
    if (mode == modeCreate)
        delete package;
    package = nullptr;
    tooltip.destroy();
    if (exampleFont)
        DeleteObject(exampleFont);
}

// Carries a session from start to end: choose the package, remember what the room wore, show the
// dialog, then restore or apply. The steps after Template::open rely on the dialog having ended,
// because they read what onOk left in saved and restoreName.
void Dialog::CreateDesign::open(Window* owner, int editMode, const String& designName)
{
    TRACE_HERE();
    // A run already going keeps its design.
    if (hwnd && IsWindow(hwnd)) {
        SetForegroundWindow(hwnd);
        return;
    }
    // Clears away what an earlier session left. This must come before mode is assigned, as the old
    // mode still tells whether the old package was owned.
    if (mode == modeCreate)
        delete package;
    package = nullptr;
    window = owner;
    mode = editMode == modeEdit ? modeEdit : modeCreate;
    restoreName = designName;
    Design::Package* own = nullptr;
    // The look the room had, for a room that wears no design the editor could give back by
    // name; lookTaken once the editor dressed the room in its package.
    Room::Look kept;
    bool lookTaken = false;
    // Taken before any applyDesign call, so kept holds the look from before the session.
    if (Room* room = roomOf(window))
        room->keepLook(kept);

    if (mode == modeCreate) {
        // In create mode the name passed in gives way to the design the room wears now, which is
        // what a cancelled session returns to.
        restoreName = roomDesignName(window);
        own = new (std::nothrow) Design::Package(String());
        // If the allocation fails, own and package stay null, and the whole dialog part below is
        // skipped.
        if (own)
            own->reset();
        package = own;
        lookTaken = true;
    } else {
        Design::Package* found = ::design ? ::design->find(designName) : nullptr;
        // A design is loaded on demand. If it is still not loaded after that, it counts as
        // damaged: a message appears, package stays null and no dialog opens.
        if (found && !found->isLoaded())
            found->load(false);
        if (found && !found->isLoaded()) {
            WinShell::Window popup;
            if (window) {
                // The popup covers the work area of the window's monitor and serves as owner of
                // the message box.
                const RECT area = DialogHost::instance->getMonitor(window).workRect;
                popup.createPopup(area.left, area.top, area.right, area.bottom,
                                  DialogHost::instance->getHandle(window));
            }
            const String text =
                LanguageManager::insertTitle(LanguageManager::getText(L"DesignDamagedCT"), found->getName());
            Modal::messageBox(popup.getHandle(), text.getText(), LanguageManager::getText(L"DesignDamagedHL").getText(),
                              MB_ICONERROR);
            restoreName = String();
        } else if (found) {
            package = found;
            const String worn = roomDesignName(window);
            Room* room = roomOf(window);
            // The room wears another design, so it is dressed in the edited one for the preview,
            // and the worn name replaces the edited one as the name to go back to. If both names
            // match, restoreName remains the edited design.
            if (room && !sameName(worn, restoreName)) {
                restoreName = worn;
                room->applyDesign(package, true);
                lookTaken = true;
                redrawPreview();
            }
        }
    }

    if (package) {
        if (window) {
            DialogHost::instance->setMenuVisible(window, false);
            redrawPreview();
        }
        // Reset before the dialog opens, so that leaving it by any way other than a successful
        // onOk counts as not saved.
        saved = 0;
        Template::open(IDD_CREATE_DESIGN, window ? DialogHost::instance->getHandle(window) : nullptr, false);
        // An edited design that was not saved drops its changes also when the room does not
        // wear it at the end.
        if (mode == modeEdit && !saved && !sameName(package->getName(), restoreName))
            package->load(true);
        if (window) {
            DialogHost::instance->setMenuVisible(window, true);
            Room* room = roomOf(window);
            // An empty restoreName means no design is put back by name. After a saved creation it
            // holds the new design's name, so the room ends up wearing that one.
            Design::Package* restored = !restoreName.isEmpty() && ::design ? ::design->find(restoreName) : nullptr;
            if (room && restored) {
                // After an edit the design is loaded with true, which drops changes that were not
                // saved. After a creation load(false) is enough, as the design put back was not
                // the one being edited.
                if (mode == modeEdit)
                    restored->load(true);
                else
                    restored->load(false);
                room->applyDesign(restored, true);
            } else if (room && lookTaken && !(mode == modeCreate && saved)) {
                // Reached when no design could be found by name. The kept look returns if the
                // editor had taken the room's, except after a saved creation.
                room->restoreLook(kept);
            }
            // The editor's own package goes with the editor: a room still wearing it takes
            // the default design.
            if (room && own && room->getDesign() == own) {
                Design::Package* fallback = ::design ? ::design->getDefault() : nullptr;
                // Done while own still exists; it is deleted later, by the destructor or the next
                // open. Without a default design the room gets null.
                room->applyDesign(fallback ? &fallback->load(false) : nullptr, fallback != nullptr);
            }
            DialogHost::instance->forceRefresh(window);
        }
    }
    // Runs also when no package was found or created, so an editor with nothing to edit is given
    // up as well.
    if (dialog)
        dialog->requestDestroy(createDesignBit);
}

void Dialog::CreateDesign::close(INT_PTR)
{
    for (DialogTools::Bitmap& preview : surfacePreviews)
        preview.release();
    closeTab();
}

void Dialog::CreateDesign::centerOnWindow()
{
    if (window && hwnd)
        centreOver(DialogHost::instance->getHandle(window), hwnd);
}

void Dialog::CreateDesign::redrawPreview()
{
    if (!window)
        return;
    DialogHost::instance->forceRefresh(window);
    DialogHost::instance->render(window);
}

void Dialog::CreateDesign::applyToRoom()
{
    Room* room = roomOf(window);
    if (!room || !package)
        return;
    room->applyDesign(package, true);
    redrawPreview();
}

void Dialog::CreateDesign::setTexts()
{
    SetDlgItemTextW(hwnd, IDC_DESIGN_TITLE, package ? package->getName().getText() : L"");
    setItemText(hwnd, IDC_DESIGN_TITLE_LABEL, L"Title");
    setItemText(hwnd, IDC_DESIGN_HELP, L"Help");
    const bool creating = mode == modeCreate;
    SetWindowTextW(hwnd, LanguageManager::getText(creating ? L"CreateDesign" : L"EditDesign").getText());
    setItemText(hwnd, IDOK, creating ? L"Create" : L"Edit");
    static const wchar_t* const pageTitles[] = {L"Surface", L"Lettering", L"Selection"};
    // pageCount guards against titling pages not yet added, and the 3 guards the end of
    // pageTitles.
    for (int i = 0; i < pageCount && i < 3; ++i)
        setPageTitle(i, LanguageManager::getText(pageTitles[i]).getText());
}

// A failed save leaves the dialog open with the whole title selected, ready to be typed over.
// Nothing about the session's outcome changes in that case.
void Dialog::CreateDesign::onOk()
{
    wchar_t text[titleCapacity] = {};
    GetDlgItemTextW(hwnd, IDC_DESIGN_TITLE, text, titleCapacity);
    const String title(text);
    if (!package || !package->saveAs(title, hwnd, window, mode, nullptr, nullptr)) {
        HWND edit = GetDlgItem(hwnd, IDC_DESIGN_TITLE);
        SetFocus(edit);
        SendMessageW(edit, EM_SETSEL, 0, -1);
        return;
    }
    // This and restoreName are set before close, because open reads both once the dialog has
    // ended.
    saved = 1;
    if (mode == modeCreate)
        restoreName = package->getName();
    else if (sameName(restoreName, roomDesignName(window)))
        restoreName = String();
    close(0);
    if (window)
        DialogHost::instance->forceRefresh(window);
}

INT_PTR Dialog::CreateDesign::dialogProc(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        setFontSize(hwnd, IDC_DESIGN_HELP, helpPoints);
        const String manual = DialogHost::instance->webPage(L"/page-manual-design-editor_Design-Editor.php");
        HyperLink::attachItem(IDC_DESIGN_HELP, hwnd, hyperlink, manual.getText());
        // The order of these calls fixes the page indexes and has to match pageTitles in setTexts,
        // or the titles land on the wrong pages.
        addPage(LanguageManager::getText(L"Surface").getText(), IDD_DESIGN_SURFACE, surfacePageProc, 0);
        addPage(LanguageManager::getText(L"Lettering").getText(), IDD_DESIGN_LETTERING, letteringPageProc, 0);
        addPage(LanguageManager::getText(L"Selection").getText(), IDD_DESIGN_SELECTION, selectionPageProc, 0);
        layoutPages();
        enableThemeTexture();
        // Follows the addPage calls, as it titles the pages that exist by then.
        setTexts();
        centerOnWindow();
        return TRUE;
    }
    case languageChanged:
        setTexts();
        for (int i = 0; i < pageCount; ++i)
            SendMessageW(pages[i], languageChanged, 0, 0);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            onOk();
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            // saved is still 0 here, and that is how open knows to undo the session.
            close(0);
            if (window)
                DialogHost::instance->forceRefresh(window);
            return TRUE;
        }
        break;
    case WM_DESTROY:
        // Counterpart of setFontSize in WM_INITDIALOG.
        deleteFont(hwnd, IDC_DESIGN_HELP);
        break;
    default:
        break;
    }
    // lParam is a real NMHDR pointer for WM_NOTIFY only, so it may be read just after the message
    // has been checked.
    handleMessage(message, reinterpret_cast<const NMHDR*>(lParam), wParam);
    return FALSE;
}

void Dialog::CreateDesign::updateLetteringExample(HWND page)
{
    if (!package || !page)
        return;
    HWND example = GetDlgItem(page, IDC_LETTERING_EXAMPLE);
    HDC dc = GetDC(example);
    // Turns points into pixels: size 12 at 96 dpi gives 12 * 96 / 72 = 16. The minus sign asks
    // CreateFontW for that character height instead of the cell height.
    const int height = -MulDiv(package->lettering.size, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(example, dc);
    // Bit 1 is bold and bit 2 italic, so 3 means both.
    const int style = package->lettering.style;
    HFONT font = CreateFontW(height, 0, 0, 0, (style & 1) ? FW_BOLD : FW_NORMAL, (style & 2) ? TRUE : FALSE, FALSE,
                             FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                             DEFAULT_PITCH, package->lettering.face.getText());
    SendMessageW(example, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // The replaced font is no longer used by the static.
    if (exampleFont)
        DeleteObject(exampleFont);
    // A control does not take over the font set by WM_SETFONT, so the editor keeps the handle. The
    // next update deletes it, or the destructor for the last one.
    exampleFont = font;
}

INT_PTR CALLBACK Dialog::CreateDesign::letteringPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    CreateDesign* editor = dialog ? dialog->getCreateDesign() : nullptr;
    if (!editor || !editor->package)
        return FALSE;
    // A reference to the package itself: each change on this page takes effect in it at once,
    // before any save.
    Design::Package& design = *editor->package;
    auto setTexts = [page] {
        setItemText(page, IDC_LETTERING_GROUP, L"Lettering");
        setItemText(page, IDC_LETTERING_BOLD, L"Bold");
        setItemText(page, IDC_LETTERING_ITALIC, L"Italic");
        setItemText(page, IDC_LETTERING_COLOUR_LABEL, L"Color");
        setItemText(page, IDC_LETTERING_PREVIEW_GROUP, L"Preview");
        setItemText(page, IDC_LETTERING_EXAMPLE, L"ExampleText");
    };
    switch (message) {
    case WM_INITDIALOG: {
        HWND faces = GetDlgItem(page, IDC_LETTERING_FACE);
        fillFamilies(faces);
        const LRESULT face =
            SendMessageW(faces, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(design.lettering.face.getText()));
        // A face that is not installed is not found, and -1 then leaves the box without a
        // selection. The package keeps its face name until another is picked.
        SendMessageW(faces, CB_SETCURSEL, face == CB_ERR ? WPARAM(-1) : WPARAM(face), 0);
        HWND sizes = GetDlgItem(page, IDC_LETTERING_SIZE);
        SendMessageW(sizes, CB_RESETCONTENT, 0, 0);
        for (int size = 6; size <= 20; ++size) {
            String text;
            text.format(L"%i", size);
            SendMessageW(sizes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.getText()));
        }
        // The list starts at 6, so the index is the size less 6: size 12 is entry 6. A size
        // outside 6 to 20 has no entry and shows no selection.
        SendMessageW(sizes, CB_SETCURSEL, WPARAM(design.lettering.size - 6), 0);
        setCheck(IDC_LETTERING_BOLD, page, (design.lettering.style & 1) != 0);
        setCheck(IDC_LETTERING_ITALIC, page, (design.lettering.style & 2) != 0);
        editor->updateLetteringExample(page);
        setTexts();
        return TRUE;
    }
    case languageChanged:
        setTexts();
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        if (id == IDC_LETTERING_COLOUR) {
            ArrayStack<Color, 16> none;
            // The chooser works on the package's textColor directly; the button is repainted only
            // when a colour was picked.
            if (chooseColor(none, design.textColor, page, 0))
                InvalidateRect(GetDlgItem(page, IDC_LETTERING_COLOUR), nullptr, TRUE);
            return TRUE;
        }
        if (id == IDC_LETTERING_FACE && code == CBN_SELCHANGE) {
            HWND faces = reinterpret_cast<HWND>(lParam);
            const LRESULT selected = SendMessageW(faces, CB_GETCURSEL, 0, 0);
            wchar_t face[LF_FACESIZE + 1] = {};
            // The length reported excludes the null. Up to LF_FACESIZE characters plus the null
            // fit the buffer of LF_FACESIZE + 1; a longer name is skipped, since CB_GETLBTEXT
            // takes no size limit.
            if (selected != CB_ERR && SendMessageW(faces, CB_GETLBTEXTLEN, selected, 0) <= LF_FACESIZE) {
                SendMessageW(faces, CB_GETLBTEXT, selected, reinterpret_cast<LPARAM>(face));
                design.lettering.face = String(face);
            }
            editor->updateLetteringExample(page);
            return TRUE;
        }
        if (id == IDC_LETTERING_SIZE && code == CBN_SELCHANGE) {
            const LRESULT selected = SendMessageW(reinterpret_cast<HWND>(lParam), CB_GETCURSEL, 0, 0);
            if (selected != CB_ERR)
                design.lettering.size = int32_t(selected) + 6;
            editor->updateLetteringExample(page);
            return TRUE;
        }
        if (id == IDC_LETTERING_BOLD || id == IDC_LETTERING_ITALIC) {
            // Rebuilt from both boxes on each click, so the value ends in 0..3 and other bits are
            // not kept.
            design.lettering.style =
                (isChecked(IDC_LETTERING_BOLD, page) ? 1 : 0) | (isChecked(IDC_LETTERING_ITALIC, page) ? 2 : 0);
            editor->updateLetteringExample(page);
            return TRUE;
        }
        break;
    }
    case WM_DRAWITEM:
        if (wParam == IDC_LETTERING_COLOUR)
            return drawPreviewButton(nullptr, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), &design.textColor);
        break;
    default:
        break;
    }
    return FALSE;
}

INT_PTR CALLBACK Dialog::CreateDesign::selectionPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    CreateDesign* editor = dialog ? dialog->getCreateDesign() : nullptr;
    if (!editor || !editor->package)
        return FALSE;
    Design::Package& design = *editor->package;
    switch (message) {
    case WM_INITDIALOG:
    case languageChanged:
        setItemText(page, IDC_SELECTION_ICON_GROUP, L"Icon");
        setItemText(page, IDC_SELECTION_ICON_SURFACE_LABEL, L"Surface");
        setItemText(page, IDC_SELECTION_ICON_TEXT_LABEL, L"Text");
        setItemText(page, IDC_SELECTION_AREA_GROUP, L"Selection");
        setItemText(page, IDC_SELECTION_FILL_LABEL, L"FillSurface");
        setItemText(page, IDC_SELECTION_BORDER_LABEL, L"Border");
        return TRUE;
    case WM_COMMAND:
        if (const SelectionColour* entry = selectionColourOf(LOWORD(wParam))) {
            Color& colour = design.*(entry->field);
            ArrayStack<Color, 16> none;
            // The result is not tested, as the steps below are the same either way.
            chooseColor(none, colour, page, 0);
            // Picked or not, the colour keeps its own alpha.
            colour.a = uint8_t(entry->alpha);
            Room* room = roomOf(editor->window);
            // Entries with -1 stop at the package; the others go to the room straight away as a
            // preview, after the alpha was set.
            if (room && entry->roomIndex >= 0)
                room->setSelectionColour(entry->roomIndex, colour);
            InvalidateRect(GetDlgItem(page, entry->id), nullptr, TRUE);
            return TRUE;
        }
        break;
    case WM_DRAWITEM:
        if (const SelectionColour* entry = selectionColourOf(int(wParam)))
            return drawPreviewButton(nullptr, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam),
                                     &(design.*(entry->field)));
        break;
    default:
        break;
    }
    return FALSE;
}
