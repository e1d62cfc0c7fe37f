// The stand-in's folder window: the list of one folder, its paste and its drop target.
#include "FolderWindow.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

namespace {

// QueryGetData asks whether a file list is on offer without having the source produce it, so this
// is cheap enough for a drag or a menu. Null data counts as having no files.
bool dataHasFiles(IDataObject* data)
{
    FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return data && data->QueryGetData(&format) == S_OK;
}

// The data's "Preferred DropEffect"; DROPEFFECT_COPY when it has none.
DWORD preferredEffect(IDataObject* data)
{
    // Registering a name that is already registered returns its existing id, so this matches the
    // id under which the clipboard's owner stored the effect.
    FORMATETC format = {CLIPFORMAT(RegisterClipboardFormatW(CFSTR_PREFERREDDROPEFFECT)), nullptr, DVASPECT_CONTENT,
                        -1, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    DWORD effect = DROPEFFECT_COPY;
    if (data->GetData(&format, &medium) == S_OK) {
        if (const DWORD* value = static_cast<const DWORD*>(GlobalLock(medium.hGlobal))) {
            // A block shorter than a DWORD is not read, which leaves the default of copying.
            if (GlobalSize(medium.hGlobal) >= sizeof(DWORD))
                effect = *value;
            GlobalUnlock(medium.hGlobal);
        }
        // A successful GetData leaves the medium to the caller, who releases it once it is
        // unlocked.
        ReleaseStgMedium(&medium);
    }
    return effect;
}

} // namespace

// The COM object that OLE calls during a drag over the window. It decides nothing itself:
// FolderWindow::dropEffect picks the effect and the owner's transfer does the work. It holds a
// plain reference to the owner, so the owner revokes the registration before it goes.
class FolderWindow::DropTarget final : public IDropTarget
{
public:
    explicit DropTarget(FolderWindow& owner) : owner(owner) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
            *object = static_cast<IDropTarget*>(this);
            // The pointer handed out carries a reference of its own, which the caller releases.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&references)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because the object's own field is gone after the delete.
        const LONG left = InterlockedDecrement(&references);
        if (left == 0)
            delete this;
        return ULONG(left);
    }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL, DWORD* effect) override
    {
        // DragOver receives no data object, so the answer found here is kept for it until the drag
        // leaves or drops.
        hasFiles = dataHasFiles(data);
        *effect = dropEffect(keys, *effect, hasFiles);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL, DWORD* effect) override
    {
        *effect = dropEffect(keys, *effect, hasFiles);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override
    {
        hasFiles = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL, DWORD* effect) override
    {
        // On entry *effect holds the effects the source allows, so it is read before the result
        // overwrites it. The choice is made afresh from the keys at the drop. A failed transfer
        // reports DROPEFFECT_NONE to the source.
        const DWORD chosen = dropEffect(keys, *effect, dataHasFiles(data));
        *effect = chosen != DROPEFFECT_NONE && owner.transfer(data, chosen == DROPEFFECT_MOVE) ? chosen
                                                                                               : DROPEFFECT_NONE;
        hasFiles = false;
        return S_OK;
    }

private:
    FolderWindow& owner;
    // Starts at one for the creator: FolderWindow keeps that reference and releases it in its
    // destructor.
    LONG references = 1;
    bool hasFiles = false;
};

FolderWindow::~FolderWindow()
{
    // WM_DESTROY sets hWnd to null, so a window the user has already closed is not destroyed a
    // second time here.
    if (hWnd) {
        RevokeDragDrop(hWnd);
        DestroyWindow(hWnd);
    }
    if (dropTarget)
        dropTarget->Release();
    if (folderWatch)
        FindCloseChangeNotification(folderWatch);
}

// With copy and move both allowed, Ctrl gives a copy and no key a move. Ctrl with just move
// allowed still moves, and no key with just copy allowed copies. A source that offers neither,
// such as one for links alone, gets DROPEFFECT_NONE.
DWORD FolderWindow::dropEffect(DWORD keys, DWORD allowed, bool hasFiles)
{
    if (!hasFiles)
        return DROPEFFECT_NONE;
    if ((keys & MK_CONTROL) && (allowed & DROPEFFECT_COPY))
        return DROPEFFECT_COPY;
    if (allowed & DROPEFFECT_MOVE)
        return DROPEFFECT_MOVE;
    return allowed & DROPEFFECT_COPY ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

bool FolderWindow::create(HINSTANCE instance, const std::wstring& folder)
{
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    folderPath = folder;
    // Without its trailing separators "C:\Data\" yields the title "Data" below, and names can be
    // joined with one backslash. Stopping at three characters keeps "C:\" whole, since "C:" would
    // mean the drive's current directory.
    while (folderPath.size() > 3 && (folderPath.back() == L'\\' || folderPath.back() == L'/'))
        folderPath.pop_back();

    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = className;
    // A class left by an earlier window of this process is used again.
    if (!RegisterClassW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    const size_t slash = folderPath.find_last_of(L"\\/");
    const std::wstring title = slash == std::wstring::npos ? folderPath : folderPath.substr(slash + 1);
    // The last argument carries this object to windowProc, which stores it on WM_NCCREATE.
    hWnd = CreateWindowExW(0, className, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 480, 360,
                           nullptr, nullptr, instance, this);
    if (!hWnd)
        return false;
    // Must come before fill, because a view without a folder lists the desktop.
    view.setFolder(folderPath);
    if (!view.create(hWnd, instance))
        return false;
    // The list view has the keyboard focus, so Ctrl+V arrives there and not at this window; the
    // subclass catches it and gets this object as its data.
    SetWindowSubclass(view.handle(), listProc, 1, reinterpret_cast<DWORD_PTR>(this));
    view.setView(FolderView::list);
    view.fill();
    // Polled rather than watched: under Wine a watch holds the folder open, and the folder
    // could then not be deleted while the window shows it.
    listing = readListing();
    // The first listing is taken before the timer starts, so the first poll compares with what was
    // just shown.
    SetTimer(hWnd, pollTimer, 300, nullptr);
    // RegisterDragDrop takes its own reference and needs OLE initialised on this thread.
    dropTarget = new DropTarget(*this);
    RegisterDragDrop(hWnd, dropTarget);
    ShowWindow(hWnd, SW_SHOWNORMAL);
    UpdateWindow(hWnd);
    return true;
}

// Joins each entry as "a.txt|12|", with a separator that Windows file names cannot contain. A
// folder that can no longer be read gives an empty text, which differs from the last listing and
// so causes one refill.
std::wstring FolderWindow::readListing() const
{
    std::wstring text;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folderPath + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return text;
    do
        text += std::wstring(found.cFileName) + L"|" + std::to_wstring(found.nFileSizeLow) + L"|";
    while (FindNextFileW(search, &found));
    FindClose(search);
    return text;
}

void FolderWindow::onFolderChanged()
{
    view.fill();
    if (folderWatch)
        FindNextChangeNotification(folderWatch);
}

// Shared by paste and drop. It turns the file list into matching source and target lists, then
// hands both to the shell in one operation.
bool FolderWindow::transfer(IDataObject* data, bool move)
{
    FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    if (!data || data->GetData(&format, &medium) != S_OK)
        return false;
    // The sources and their targets as lists ended by two zeros. A name taken in the folder
    // gets a number, as Explorer does, so that nothing there is overwritten.
    std::vector<wchar_t> sources;
    std::vector<wchar_t> targets;
    if (HDROP drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
        // The index 0xFFFFFFFF asks for the number of files.
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            // The length excludes the closing zero, so the buffer has room for one more character
            // and is cut back after the call.
            const UINT length = DragQueryFileW(drop, i, nullptr, 0);
            std::wstring source(length + 1, L'\0');
            DragQueryFileW(drop, i, &source[0], length + 1);
            source.resize(length);
            sources.insert(sources.end(), source.begin(), source.end());
            sources.push_back(0);
            const size_t slash = source.find_last_of(L"\\/");
            const std::wstring name = slash == std::wstring::npos ? source : source.substr(slash + 1);
            // The number goes before the last extension: "report.txt" becomes "report (2).txt" and
            // "a.tar.gz" becomes "a.tar (2).gz". A leading dot starts no extension, so ".profile"
            // becomes ".profile (2)".
            const size_t dot = name.find_last_of(L'.');
            const std::wstring stem = dot == std::wstring::npos || dot == 0 ? name : name.substr(0, dot);
            const std::wstring extension = stem.size() == name.size() ? std::wstring() : name.substr(stem.size());
            std::wstring target = folderPath + L"\\" + name;
            // Counts up until the name is free: with "a.txt" and "a (2).txt" in the folder, the
            // target is "a (3).txt".
            for (int number = 2; GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES; ++number)
                target = folderPath + L"\\" + stem + L" (" + std::to_wstring(number) + L")" + extension;
            targets.insert(targets.end(), target.begin(), target.end());
            targets.push_back(0);
        }
        GlobalUnlock(medium.hGlobal);
    }
    ReleaseStgMedium(&medium);
    // Reached with no sources when the list is empty or its memory could not be locked.
    if (sources.empty())
        return false;
    // Each path already ends in a zero; this second one ends the list, without which the shell
    // would read past it.
    sources.push_back(0);
    targets.push_back(0);
    SHFILEOPSTRUCTW operation = {};
    operation.hwnd = hWnd;
    operation.wFunc = move ? FO_MOVE : FO_COPY;
    operation.pFrom = sources.data();
    operation.pTo = targets.data();
    // FOF_MULTIDESTFILES pairs the first source with the first target and so on, so the two lists
    // must stay in step. FOF_SILENT hides the progress window.
    operation.fFlags = FOF_MULTIDESTFILES | FOF_NOCONFIRMMKDIR | FOF_SILENT;
    // A zero result alone does not show that nothing was aborted, so the flag is checked too.
    const bool done = SHFileOperationW(&operation) == 0 && !operation.fAnyOperationsAborted;
    // Lists the folder at once instead of at the next poll, and after a failure as well, since
    // some files may have arrived.
    onFolderChanged();
    return done;
}

bool FolderWindow::paste()
{
    IDataObject* data = nullptr;
    if (OleGetClipboard(&data) != S_OK || !data)
        return false;
    // The effect is a set of bits, so the move bit is tested by itself; a clipboard without a
    // preferred effect yields a copy.
    const bool move = (preferredEffect(data) & DROPEFFECT_MOVE) != 0;
    const bool done = transfer(data, move);
    data->Release();
    // A cut is used up by its paste.
    if (done && move)
        OleSetClipboard(nullptr);
    return done;
}

void FolderWindow::showMenu(POINT at)
{
    HMENU menu = CreatePopupMenu();
    IDataObject* data = nullptr;
    const bool files = OleGetClipboard(&data) == S_OK && dataHasFiles(data);
    if (data)
        data->Release();
    AppendMenuW(menu, MF_STRING | (files ? 0 : MF_GRAYED), commandPaste, L"Paste");
    // Without the foreground, the menu would stay open when the user clicks elsewhere.
    SetForegroundWindow(hWnd);
    // TPM_RETURNCMD returns the chosen command instead of posting WM_COMMAND, and 0 when the menu
    // is dismissed.
    const UINT chosen = UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, hWnd, nullptr));
    DestroyMenu(menu);
    if (chosen == commandPaste)
        paste();
}

LRESULT CALLBACK FolderWindow::listProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR data)
{
    // A negative key state means that Ctrl is held down.
    if (message == WM_KEYDOWN && wParam == 'V' && GetKeyState(VK_CONTROL) < 0) {
        reinterpret_cast<FolderWindow*>(data)->paste();
        return 0;
    }
    return DefSubclassProc(hWnd, message, wParam, lParam);
}

LRESULT CALLBACK FolderWindow::windowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null for messages that arrive before WM_NCCREATE has stored the object, hence the checks
    // below.
    FolderWindow* self = reinterpret_cast<FolderWindow*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    switch (message) {
    case WM_NCCREATE:
        SetWindowLongPtrW(hWnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        // DefWindowProcW must still see this message: its result lets the creation go on.
        break;
    case WM_SIZE:
        if (self)
            self->view.fitToParent();
        return 0;
    case WM_SETFOCUS:
        // Hands the focus on to the list view, where listProc waits for Ctrl+V.
        if (self && self->view.handle())
            SetFocus(self->view.handle());
        return 0;
    case WM_CONTEXTMENU:
        if (self) {
            // The halves are signed, as a monitor left of the main one has negative coordinates:
            // 0xFFF6 is -10. Both at -1 mean the menu was called by keyboard, and the cursor's
            // position is used.
            POINT at = {short(LOWORD(lParam)), short(HIWORD(lParam))};
            if (at.x == -1 && at.y == -1)
                GetCursorPos(&at);
            self->showMenu(at);
        }
        return 0;
    case WM_COMMAND:
        // Serves a "Paste" command posted to the window, as the menu itself returns its choice to
        // showMenu.
        if (self && LOWORD(wParam) == commandPaste) {
            self->paste();
            return 0;
        }
        break;
    case WM_TIMER:
        if (self && wParam == pollTimer) {
            std::wstring now = self->readListing();
            if (now != self->listing) {
                self->listing = std::move(now);
                self->onFolderChanged();
            }
            return 0;
        }
        break;
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_DESTROY:
        if (self) {
            // Done while the window handle is still valid; clearing hWnd then tells the destructor
            // that the window is gone.
            RevokeDragDrop(hWnd);
            self->hWnd = nullptr;
        }
        // Ends the thread's message loop with exit code 0.
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hWnd, message, wParam, lParam);
}
