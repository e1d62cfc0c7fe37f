// The share dialog: the list of new packages with their previews, the size and status lines,
// scrolling, and the upload with its registrations on the FTP worker.
#include "dialogs/Share.h"

#include "dialogs/DialogHost.h"
#include "dialogs/Sharing.h"

#include "base/LanguageManager.h"
#include "base/TaggedRecord.h"
#include "decorations/DecoManager.h"
#include "decorations/DecoPackage.h"
#include "decorations/Design.h"
#include "rooms/RoomPreview.h"

#include "resources/SharingResources.h"

#include "core/CrashTrace.h"
#include "core/DebugLog.h"
#include "core/File.h"
#include "core/FileArray.h"
#include "core/ImageLoad.h"
#include "core/Image.h"

#include <commctrl.h>

#include <array>

// Shows packages whose digests the server does not list yet as rows with a check box, and uploads
// the ticked ones by FTP. show opens the window, fills the list and only then sets the status to
// ready, which lets OK work. submit collects the ticked entries on the window's thread and starts
// the worker, which logs in and runs transfer. The worker never touches the controls: it posts
// messages to the window held in target, and dialogProc turns them into texts and button states.
// The entries are shared with the worker, so they must outlive it.
TRACE_FILE(L"dialogs/Share.cpp");

namespace {

const int languageChanged = WM_USER + 20;
// Check box ids run on from here without gaps, one for each row: the third row has 0x8803.
// panelProc recognises a box by this range.
const int firstCheckBoxId = 0x8801;
// A row's picture and texts are 90 high, which leaves 20 between two rows.
const int rowPitch = 110;
const int previewWidth = 200;
const int previewHeight = 120;
const int uploadHeight = 470;
// 200 by 120, the same 5:3 shape as the 150 by 90 picture shown in the row.
const float previewAspect = 1.6666666f;

// Runs the window messages queued for the thread, so that what was just added paints.
void pumpMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// A control created by hand starts with the system font, so it is given its parent's font to match
// the rest of the dialog. Returns null if the window cannot be created.
HWND createStatic(HWND parent, const wchar_t* text, DWORD style, int x, int y, int width, int height)
{
    HWND control = CreateWindowExW(0, L"Static", text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, parent,
                                   nullptr, GetModuleHandleW(nullptr), nullptr);
    if (control)
        SendMessageW(control, WM_SETFONT, SendMessageW(parent, WM_GETFONT, 0, 0), TRUE);
    return control;
}

String labelWithColon(const wchar_t* key)
{
    return LanguageManager::getText(key).concatText(L":");
}

// Writes one field, the tag first and then its text. The text is not written if the tag fails.
bool writeText(FileInterface& out, int32_t tag, const String& text)
{
    return TaggedRecord::writeInt(out, tag) && text.writeTo(out, 0);
}

String numberText(const wchar_t* format, double value)
{
    String text;
    text.format(format, value);
    return text;
}

} // namespace

// Registers a package by its digest once its files are up. transfer sets an entry only on the
// third file of each set, the information file, so a package is registered once and not three
// times.
void Dialog::Share::File::onSent()
{
    if (!entry)
        return;
    Sharing::webRequest(mode == 0 ? L"/Share/regdes.php?md5=" : L"/Share/regdec.php?md5=", entry->digest);
}

// A mode of 1 means decorations and any other value becomes 0, designs, so the rest of the code
// can test for either one.
Dialog::Share::Share(int shareMode)
    : Network::FTPClientModeless(Sharing::ftpHost(), Sharing::ftpPort()), owner(nullptr), view(nullptr),
      mode(shareMode == 1 ? 1 : 0), previewSize(150, 90), container(nullptr), panel(nullptr), contentHeight(0),
      viewHeight(0), scrollPosition(0), status(opening), transferred(false), target(nullptr)
{
}

Dialog::Share::~Share()
{
    // The worker reads the entries: it ends before they go.
    stop();
    target.store(nullptr);
    // The window goes before the entries, because the picture controls still show bitmaps that the
    // entries own.
    if (hwnd)
        DestroyWindow(hwnd);
    hwnd = nullptr;
    entries.clear(true);
}

// Opens the dialog and fills it row by row while it is already visible. The status stays at
// opening until the list is complete, which keeps OK disabled and Cancel without effect.
void Dialog::Share::show(Window* ownerWindow)
{
    TRACE_HERE();
    if (hwnd && IsWindow(hwnd)) {
        // A second command only raises the open dialog; its list stays as it is.
        SetForegroundWindow(hwnd);
        return;
    }
    owner = ownerWindow;
    view = owner ? DialogHost::instance->getView(owner) : nullptr;
    Template::open(IDD_SHARE, owner ? DialogHost::instance->getHandle(owner) : nullptr, true);
    if (!hwnd)
        return;
    // From here on the worker's messages have a window to go to; while target is null they are
    // dropped.
    target.store(hwnd);
    placeOverOwner();
    pumpMessages();
    if (mode == 0)
        listDesigns();
    else
        listDecorations();
    // Listing runs queued messages, so the window may be gone by now.
    if (!hwnd)
        return;
    // The status must be set before updateSize, which enables OK only when it reads ready. The
    // other way round OK would stay grey until a box is clicked.
    applyStatus(ready);
    updateSize();
    EnableWindow(hwnd, TRUE);
}

// target is cleared first so that the worker stops posting before the window goes. The container
// and panel are children of the dialog and vanish with it, hence their handles are dropped too.
// The object itself is only marked for deletion through shareBit.
void Dialog::Share::close(INT_PTR result)
{
    target.store(nullptr);
    Template::close(result);
    container = panel = nullptr;
    if (dialog)
        dialog->requestDestroy(shareBit);
}

void Dialog::Share::placeOverOwner()
{
    if (owner && hwnd)
        DialogTools::centreOver(DialogHost::instance->getHandle(owner), hwnd);
}

// Fetches the digests the server already has, one on each line, from the list that belongs to the
// mode.
std::vector<String> Dialog::Share::downloadKnown(int mode)
{
    std::vector<String> known;
    const String text = Sharing::webRequest(mode == 0 ? L"/Share/regdes.dat" : L"/Share/regdec.dat", String());
    // Each line is cut into a row of 100 units (99 and the zero); a carriage return stays.
    std::vector<std::array<wchar_t, 100>> rows;
    // Called back for the buffer of each line. Growing the vector may move the rows, so a pointer
    // handed out earlier must not be used after the next call.
    auto element = [](void* context, int index) -> wchar_t* {
        auto* list = static_cast<std::vector<std::array<wchar_t, 100>>*>(context);
        list->resize(size_t(index) + 1);
        return (*list)[size_t(index)].data();
    };
    const int count = splitLines(text, 100, element, &rows);
    for (int i = 0; i < count; ++i)
        known.push_back(String(rows[size_t(i)].data()));
    return known;
}

// A linear search for an exact match. With an empty list nothing is known, so each package that
// has a digest counts as new.
bool Dialog::Share::isKnown(const std::vector<String>& known, const String& digest)
{
    for (const String& entry : known)
        if (stringsEqual(entry, digest))
            return true;
    return false;
}

void Dialog::Share::listDesigns()
{
    TRACE_HERE();
    const std::vector<String> known = downloadKnown(0);
    if (!design)
        return showNothingNew(L"NoNewDesignFound");
    int index = 0;
    // addRow runs queued messages, so hwnd is tested again before each package.
    for (SCList<Design::Package>::Node* node = design->getPackages().getHead(); node && hwnd; node = node->next) {
        Design::Package* package = node->element;
        const String digest = package->getDigest();
        // A skipped package does not use up an index, so rows and check box ids stay consecutive.
        if (digest.isEmpty() || isKnown(known, digest))
            continue;
        package->load(false);
        if (!addDesignEntry(package, digest, index++))
            break;
    }
    if (!entries.getHead())
        showNothingNew(L"NoNewDesignFound");
}

// Creates an entry and hands it to the list. If the list cannot take it, the entry is deleted here
// and null is returned, so the caller never has to free anything.
Dialog::Share::Entry* Dialog::Share::appendEntry(BasePackage* package, const String& digest)
{
    Entry* entry = new (std::nothrow) Entry();
    if (!entry)
        return nullptr;
    entry->package = package;
    entry->digest = digest;
    if (!entries.append(entry)) {
        delete entry;
        return nullptr;
    }
    return entry;
}

// Renders the design on a preview room twice, small for the row and larger for the upload. Without
// a view both pictures stay empty and the row appears without its image. False means only that no
// entry could be made, and it ends the listing.
bool Dialog::Share::addDesignEntry(Design::Package* package, const String& digest, int index)
{
    Entry* entry = appendEntry(package, digest);
    if (!entry)
        return false;
    if (view) {
        Room::Preview room(view, vec3d(100.0f, 0.0f, 100.0f), package, true, previewAspect, 200);
        room.addCornerLights();
        room.renderToImage(entry->previewPicture, intvec2d(previewWidth, previewHeight));
        room.renderToImage(entry->uploadPicture, intvec2d(Sharing::pictureWidth, uploadHeight));
        keepBottomUp(entry->previewPicture);
        keepBottomUp(entry->uploadPicture);
    }
    addRow(entry, index);
    return true;
}

// Reverses the order of the rows in place by swapping from both ends. At a height of 120, row 0
// changes with 119 and finally 59 with 60; with an odd height the middle row stays. A second call
// would undo the first.
void Dialog::Share::keepBottomUp(surface2d<Color24>& picture)
{
    if (!picture.columns)
        return;
    for (int x = 0; x < picture.width; ++x)
        for (int top = 0, bottom = picture.height - 1; top < bottom; ++top, --bottom) {
            const Color24 kept = picture.pixel(x, top);
            picture.pixel(x, top) = picture.pixel(x, bottom);
            picture.pixel(x, bottom) = kept;
        }
}

// Adds the controls of one row to the panel and lets the panel grow to hold it. For index 2 the
// row starts at 10 + 220 = 230, its box sits at 267 and the content height becomes 330.
void Dialog::Share::addRow(Entry* entry, int index)
{
    if (!panel)
        return;
    const int top = 10 + rowPitch * index;
    entry->checkBoxId = firstCheckBoxId + index;
    HWND box = CreateWindowExW(0, L"button", L"", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 20, 47 + rowPitch * index,
                               13, 13, panel, reinterpret_cast<HMENU>(static_cast<INT_PTR>(entry->checkBoxId)),
                               GetModuleHandleW(nullptr), nullptr);
    if (box)
        SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    if (entry->rowBitmap.create(panel, false, previewSize.x, previewSize.y)) {
        if (entry->previewPicture.columns)
            entry->rowBitmap.copy(entry->previewPicture);
        if (HWND picture = createStatic(panel, L"", SS_BITMAP, 50, top, previewSize.x, previewSize.y)) {
            // The control does not take over the bitmap; rowBitmap in the entry must live as long
            // as the control shows it.
            SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(entry->rowBitmap.bitmap));
            // A bitmap static keeps the size it is given only without SS_REALSIZECONTROL.
            SetWindowPos(picture, nullptr, 50, top, previewSize.x, previewSize.y, SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    BasePackage& package = *entry->package;
    // Labels and values are two separate text columns, so both strings need the same number of
    // lines in the same order: two for a design, four for a decoration.
    String labels, values;
    if (mode == 0) {
        labels = labelWithColon(L"Filename").concatText(L"\n").concatString(labelWithColon(L"Created"));
        values.format(L"%s.tme\n%s", package.getName().getText(), package.getDate().getText());
    } else {
        // The cast relies on mode 1 lists holding nothing but decoration packages.
        DecoManager::Package& deco = static_cast<DecoManager::Package&>(package);
        const bbox3d box3 = deco.getBoundingBox();
        labels = labelWithColon(L"Filename")
                     .concatText(L"\n")
                     .concatString(labelWithColon(L"Created"))
                     .concatText(L"\n")
                     .concatString(labelWithColon(L"Dimensions"))
                     .concatText(L"\n")
                     .concatString(labelWithColon(L"Weight"));
        values.format(L"%s.dec\n%s\n%.1f|%.1f|%.1f\n%.1f Kg", package.getName().getText(), package.getDate().getText(),
                      double(box3.max.x - box3.min.x), double(box3.max.y - box3.min.y),
                      double(box3.max.z - box3.min.z), double(deco.getPhysics().density));
    }
    createStatic(panel, labels.getText(), 0, 210, top, 150, 90);
    createStatic(panel, values.getText(), 0, 280, top, 150, 90);
    contentHeight = top + 90 + 10;
    RECT area;
    GetClientRect(container, &area);
    SetWindowPos(panel, nullptr, 0, 0, area.right, contentHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Sets the scroll range for the new height and returns the view to the top, so the list jumps
    // back with each added row.
    setupScroll();
    updateSize();
    InvalidateRect(panel, nullptr, TRUE);
    UpdateWindow(panel);
    pumpMessages();
}

// Puts a single centred message in the panel in place of rows.
void Dialog::Share::showNothingNew(const wchar_t* key)
{
    if (!panel || !container)
        return;
    RECT area;
    GetClientRect(container, &area);
    createStatic(panel, LanguageManager::getText(key).getText(), SS_CENTER, 0, 30, area.right, 30);
    contentHeight = 50;
    SetWindowPos(panel, nullptr, 0, 0, area.right, contentHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    setupScroll();
}

// Adds the package's file size and the fixed picture size for each ticked row; the small
// information file is not counted. The sum is kept in 64 bits so that many large packages cannot
// overflow it.
int64_t Dialog::Share::getTickedBytes()
{
    int64_t total = 0;
    for (SCList<Entry>::Node* node = entries.getHead(); node; node = node->next)
        if (panel && IsDlgButtonChecked(panel, node->element->checkBoxId) == BST_CHECKED)
            total += int64_t(node->element->package->getFileSize()) + Sharing::pictureBytes;
    return total;
}

void Dialog::Share::updateSize()
{
    if (!hwnd)
        return;
    const int64_t total = getTickedBytes();
    SetDlgItemTextW(hwnd, IDC_SHARE_SIZE, Sharing::megabytes(total).getText());
    // OK needs at least one ticked package and the ready status. While rows are being added the
    // size already grows, but the button stays off.
    EnableWindow(GetDlgItem(hwnd, IDOK), total > 0 && status.load() == ready);
}

// Stores the status and adapts the controls to it. It works on the windows directly, so the worker
// must go through postStatus instead.
void Dialog::Share::applyStatus(int value)
{
    status.store(value);
    if (!hwnd)
        return;
    const wchar_t* key = nullptr;
    switch (value) {
    case ready:
        key = L"StatusReady";
        break;
    case sending:
        key = L"StatusSending";
        EnableWindow(GetDlgItem(hwnd, IDOK), FALSE);
        // Disabling the whole dialog keeps mouse and keyboard out during the upload. Posted
        // messages still arrive, and the one for failed or successful enables it again.
        EnableWindow(hwnd, FALSE);
        break;
    case failed:
        key = L"StatusCouldNotSend";
        EnableWindow(hwnd, TRUE);
        break;
    case successful:
        key = L"StatusSuccessful";
        EnableWindow(hwnd, TRUE);
        // The last timer tick may have left the bar short of the end, so it is filled here before
        // the timer stops.
        SendDlgItemMessageW(hwnd, IDC_SHARE_PROGRESS, PBM_SETPOS, 100, 0);
        KillTimer(hwnd, 0);
        MessageBeep(MB_ICONINFORMATION);
        break;
    default:
        break;
    }
    Sharing::showStatus(hwnd, IDC_SHARE_STATUS, key);
}

void Dialog::Share::postStatus(int value)
{
    // The main thread takes the value with the message, so status and texts change together.
    if (HWND window = target.load())
        PostMessageW(window, Sharing::statusMessage, WPARAM(value), 0);
}

void Dialog::Share::setTexts()
{
    SetWindowTextW(hwnd, LanguageManager::getText(L"Share").getText());
    SetDlgItemTextW(hwnd, IDOK, LanguageManager::getText(L"OK").getText());
    SetDlgItemTextW(hwnd, IDC_SHARE_SIZE_LABEL, labelWithColon(L"Size").getText());
}

// Fits the scroll bar to contentHeight and the container's client height, and scrolls back to the
// top. Call it after each change of contentHeight.
void Dialog::Share::setupScroll()
{
    if (!container)
        return;
    RECT area;
    GetClientRect(container, &area);
    viewHeight = area.bottom;
    SCROLLINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = contentHeight;
    info.nPos = 0;
    // The page comes out as the view height, and the test avoids a division by zero for an empty
    // panel. With 330 of content in a view of 200 the page is 200.
    int page = contentHeight > 0 ? int(int64_t(contentHeight) * viewHeight / contentHeight) : 0;
    info.nPage = UINT(page < contentHeight ? page : contentHeight);
    SetScrollInfo(container, SB_VERT, &info, TRUE);
    // Rows that fit need no scrolling.
    EnableScrollBar(container, SB_VERT, viewHeight >= contentHeight ? ESB_DISABLE_BOTH : ESB_ENABLE_BOTH);
    scrollPosition = 0;
    applyScroll();
}

// Holds scrollPosition between 0 and the hidden height, then moves the panel up by that amount
// inside the container, which clips it. With 330 of content in a view of 200 the limit is 130.
// Callers may change scrollPosition freely, since the range is enforced here.
void Dialog::Share::applyScroll()
{
    const int limit = contentHeight - viewHeight;
    if (limit <= 0 || scrollPosition < 0)
        scrollPosition = 0;
    else if (scrollPosition > limit)
        scrollPosition = limit;
    if (!container || !panel)
        return;
    SetScrollPos(container, SB_VERT, scrollPosition, TRUE);
    SetWindowPos(panel, nullptr, 0, -scrollPosition, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Reads the check boxes here, on the window's thread, so that the worker needs only the ticked
// list and no controls.
void Dialog::Share::submit()
{
    ticked.clear();
    for (SCList<Entry>::Node* node = entries.getHead(); node; node = node->next)
        if (IsDlgButtonChecked(panel, node->element->checkBoxId) == BST_CHECKED)
            ticked.push_back(node->element);
    if (ticked.empty())
        return;
    String user, password;
    Sharing::account(mode == 0 ? Sharing::designAccount : Sharing::decorationAccount, user, password);
    // Must be cleared before the start: run takes a false value as a login that never reached
    // transfer.
    transferred.store(false);
    start(user, password);
}

INT_PTR Dialog::Share::dialogProc(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        // containerProc handles its own WM_INITDIALOG inside this call and creates the panel, so
        // both windows exist when it returns.
        container = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SHARE_CONTAINER), hwnd,
                                       &containerProc, reinterpret_cast<LPARAM>(this));
        if (container) {
            SetWindowPos(container, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            ShowWindow(container, SW_SHOW);
        }
        updateSize();
        applyStatus(opening);
        SetTimer(hwnd, 0, 50, nullptr);
        setTexts();
        return 1;
    case languageChanged:
        setTexts();
        return 1;
    case WM_TIMER:
        // The timer fires every 50 ms, but the bar moves only during the upload. A progress of
        // 0.25 puts it at 25.
        if (status.load() == sending)
            SendDlgItemMessageW(hwnd, IDC_SHARE_PROGRESS, PBM_SETPOS, WPARAM(getProgress() * 100.0f), 0);
        return 1;
    case Sharing::statusMessage:
        applyStatus(int(wParam));
        return 1;
    case Sharing::loginFailedMessage:
        // A refused login leaves the dialog ready: Submit tries again.
        if (status.load() == ready)
            Sharing::showStatus(hwnd, IDC_SHARE_STATUS, L"StatusCouldNotSend");
        return 1;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            if (status.load() == ready)
                submit();
            else
                close(0);
            return 1;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            // After the upload the worker may still be saying goodbye: closing is safe then,
            // since the dialog's end joins it. While it logs in, the dialog stays.
            const int current = status.load();
            if (current == failed || current == successful || (current == ready && !isRunning()))
                close(0);
            return 1;
        }
        return 0;
    case WM_MOUSEWHEEL:
        if (contentHeight >= viewHeight) {
            // One notch of the wheel moves the list by 40. Turning it away from the user gives a
            // positive delta and scrolls up.
            scrollPosition -= (GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA) * 40;
            applyScroll();
        }
        return 1;
    default:
        (void)lParam;
        return 0;
    }
}

INT_PTR CALLBACK Dialog::Share::containerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the dialog, so messages that arrive earlier fall through
    // to the end.
    Share* share = reinterpret_cast<Share*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_INITDIALOG) {
        share = reinterpret_cast<Share*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
        // Set here as well, because the assignment in dialogProc happens only after this procedure
        // has returned.
        share->container = window;
        share->panel = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SHARE_PANEL), window,
                                          &panelProc, lParam);
        if (share->panel)
            ShowWindow(share->panel, SW_SHOW);
        return 1;
    }
    if (message == WM_VSCROLL && share) {
        switch (LOWORD(wParam)) {
        case SB_LINEUP:
            share->scrollPosition -= 10;
            break;
        case SB_LINEDOWN:
            share->scrollPosition += 10;
            break;
        case SB_PAGEUP:
            share->scrollPosition -= 100;
            break;
        case SB_PAGEDOWN:
            share->scrollPosition += 100;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            // The thumb's position comes in the high word and replaces the old position, while the
            // other cases move relative to it.
            share->scrollPosition = HIWORD(wParam);
            break;
        default:
            break;
        }
        share->applyScroll();
        return 1;
    }
    return 0;
}

// The check boxes are children of the panel, so their clicks arrive here and not in dialogProc.
INT_PTR CALLBACK Dialog::Share::panelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
        return 1;
    }
    Share* share = reinterpret_cast<Share*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_COMMAND && share) {
        const int id = LOWORD(wParam);
        int count = 0;
        for (SCList<Entry>::Node* node = share->entries.getHead(); node; node = node->next)
            ++count;
        // With three entries the ids 0x8801 to 0x8803 are accepted.
        if (id > 0x8800 && id < firstCheckBoxId + count)
            share->updateSize();
        return 1;
    }
    return 0;
}

// Writes the record that goes up beside a package: tagged texts, closed by a tag 0 without text. A
// design has only tags 1 and 2, a decoration also 3 to 9. The first failed write ends the fields
// and the result is false.
bool Dialog::Share::writeInformation(FileInterface& out, BasePackage& package, const String& digest, int mode)
{
    bool ok = writeText(out, 1, package.getName().concatText(mode == 0 ? L".tme" : L".dec")) &&
              writeText(out, 2, digest);
    if (ok && mode == 1) {
        DecoManager::Package& deco = static_cast<DecoManager::Package&>(package);
        const bbox3d box = deco.getBoundingBox();
        const String& category = deco.getCategory();
        // A category the program does not know by name is the user's own.
        const bool own = !category.isEmpty() && DecoManager::getCategoryId(category) == 0;
        String flag;
        flag.format(L"%i", own ? 1 : 0);
        ok = writeText(out, 3, numberText(L"%f", double(box.max.x - box.min.x))) &&
             writeText(out, 4, numberText(L"%f", double(box.max.y - box.min.y))) &&
             writeText(out, 5, numberText(L"%f", double(box.max.z - box.min.z))) &&
             writeText(out, 6, numberText(L"%f", double(deco.getPhysics().density))) &&
             writeText(out, 7, category) && writeText(out, 8, flag) &&
             writeText(out, 9, own ? category : String());
    }
    return ok && TaggedRecord::writeInt(out, 0);
}

// Runs on the worker after the login. It builds three files for each ticked package, sends them
// all in one call and posts the outcome.
void Dialog::Share::transfer()
{
    TRACE_HERE();
    CrashTrace::setLastString(L"Dialog::Share::onPerform");
    // Set before anything can fail, so that run does not report a failed transfer as a failed
    // login as well.
    transferred.store(true);
    postStatus(sending);
    const size_t count = ticked.size() * 3;
    std::vector<File> files(count);
    bool opened = true;
    for (size_t i = 0; i < ticked.size(); ++i) {
        Entry* entry = ticked[i];
        // The vector has its full size from the start, so this pointer stays valid. The second
        // package uses files 3 to 5.
        File* three = &files[i * 3];
        // The three files share one upload name and differ only in the extension, which ties them
        // together on the server.
        const String name = Sharing::uploadName();
        three[0].name = name.concatText(mode == 0 ? L".tme" : L".dec");
        ::File* package = new (std::nothrow)::File(entry->package->getPath(), false, true, true);
        if (!package || !package->isOpen()) {
            DebugLog::write(L"Share: a package file could not be opened\r\n");
            // The loop goes on after a failure; the flag stops the upload as a whole, and the
            // clean-up below still covers the streams opened so far.
            opened = false;
        }
        three[0].file = package;
        three[1].name = name.concatText(L".bmp");
        FileArray* picture = new (std::nothrow) FileArray(51200);
        if (picture) {
            Image image;
            image.fromSurfaceAs24Bit(entry->uploadPicture, false);
            ImageLoad::writeBmp(image, *picture);
            image.release();
            // Writing leaves the position at the end, so it is set back to the start for the
            // upload to read the picture from its first byte. The information file needs the same.
            picture->seek(0, SeekStart);
        }
        three[1].file = picture;
        three[2].name = name.concatText(L".dat");
        FileArray* information = new (std::nothrow) FileArray(51200);
        if (information) {
            writeInformation(*information, *entry->package, entry->digest, mode);
            information->seek(0, SeekStart);
        }
        three[2].file = information;
        three[2].entry = entry;
        three[2].mode = mode;
    }
    // A package that cannot be read is not sent as an empty file.
    const bool stored = opened && storeFiles(files.data(), int32_t(count));
    // The streams belong to this method and are freed whether or not the upload succeeded. The
    // entries that the files point to stay with the dialog.
    for (File& file : files) {
        if (file.file) {
            file.file->close();
            delete file.file;
            file.file = nullptr;
        }
    }
    postStatus(stored ? successful : failed);
}

// Wraps the worker's run to notice an attempt that ended before transfer began. Later failures are
// reported by transfer itself.
int Dialog::Share::run(Thread* thread, int parameter)
{
    const int result = FTPClientModeless::run(thread, parameter);
    if (!transferred.load())
        if (HWND window = target.load())
            PostMessageW(window, Sharing::loginFailedMessage, 0, 0);
    return result;
}

// Returns the existing dialog or makes one; mode counts only when a new one is made. The result is
// null if memory runs out.
Dialog::Share* Dialog::createShare(int mode)
{
    TRACE_HERE();
    // Withdraws a deletion that close may have asked for, since the object is about to be used
    // again.
    destroyMask &= ~shareBit;
    if (!kinds[shareKind]) {
        kinds[shareKind] = new (std::nothrow) Share(mode);
        placers[shareKind] = &placeOver<Share>;
    }
    return static_cast<Share*>(kinds[shareKind]);
}

Dialog::Share* Dialog::getShare() const
{
    return static_cast<Share*>(kinds[shareKind]);
}

void Dialog::openShare(Window* window, int mode)
{
    if (Share* share = createShare(mode))
        share->show(window);
}
