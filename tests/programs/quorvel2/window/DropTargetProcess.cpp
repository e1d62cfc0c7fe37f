// The drop-target process of the drag-out tests.
#include "DropTargetProcess.h"

#include <ole2.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Holds both ends of the drop-target process. startDropTargetProcess runs in the test and launches
// the same executable with the result file and rectangle on its command line; runDropTargetProcess
// reads them back, opens the window, registers a RecordingTarget and pumps messages. The result
// file is the way back to the test: it says the target is ready and is later overwritten by Drop,
// which also ends the message loop. resultPath is shared by both writers and has to be set before
// the first write.
std::wstring resultPath;

void writeResult(const std::string& text)
{
    // Opening with "wb" empties the file, so a new text replaces the old one, and line ends stay
    // single bytes.
    FILE* file = _wfopen(resultPath.c_str(), L"wb");
    if (!file)
        return;
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
}

std::string utf8(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // The size includes the terminating zero, so 1 means an empty text and 0 a failed conversion.
    // For "ab" it is 3, and the string gets 2 characters.
    if (size <= 1)
        return std::string();
    std::string out(size_t(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
    return out;
}

class RecordingTarget : public IDropTarget
{
public:
    virtual ~RecordingTarget() {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IDropTarget) || IsEqualIID(iid, IID_IUnknown)) {
            *object = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&count)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because the member is gone after the delete.
        const LONG left = InterlockedDecrement(&count);
        if (left == 0)
            delete this;
        return ULONG(left);
    }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override
    {
        *effect &= DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override
    {
        *effect &= DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override
    {
        // The effect is noted before it is masked below, so the file shows what the source
        // offered: copy and move together give "effect 3".
        std::string text = "effect " + std::to_string(*effect) + "\n";
        FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium = {};
        if (data && data->GetData(&format, &medium) == S_OK) {
            HDROP drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
            // The index 0xFFFFFFFF asks for the number of files. If the lock fails the number is 0
            // and just the effect line is written.
            const UINT files = drop ? DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) : 0;
            for (UINT i = 0; i < files; ++i) {
                wchar_t path[MAX_PATH] = {};
                DragQueryFileW(drop, i, path, MAX_PATH);
                text += utf8(path) + "\n";
            }
            GlobalUnlock(medium.hGlobal);
            ReleaseStgMedium(&medium);
        }
        *effect &= DROPEFFECT_COPY;
        writeResult(text);
        PostQuitMessage(0);
        return S_OK;
    }

private:
    // Starts at 1 for the creator, who gives that reference up once RegisterDragDrop holds its
    // own.
    volatile LONG count = 1;
};

std::wstring widen(const char* text)
{
    std::wstring out;
    // The cast keeps bytes above 0x7F from being sign-extended: 0xE9 becomes 0x00E9, not 0xFFE9.
    for (const char* c = text; *c; ++c)
        out += wchar_t(static_cast<unsigned char>(*c));
    return out;
}

} // namespace

int runDropTargetProcess(int argc, char** argv)
{
    if (argc < 7)
        return 2;
    resultPath = widen(argv[2]);
    const int x = atoi(argv[3]), y = atoi(argv[4]), width = atoi(argv[5]), height = atoi(argv[6]);
    if (FAILED(OleInitialize(nullptr)))
        return 3;
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = L"QuorvelTestDropTarget";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, windowClass.lpszClassName, L"drop target",
                                  WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    RecordingTarget* target = new RecordingTarget();
    if (!window || RegisterDragDrop(window, target) != S_OK) {
        target->Release();
        OleUninitialize();
        return 4;
    }
    target->Release();
    writeResult("ready\n");
    SetTimer(nullptr, 0, 60000, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // The 60 s timer belongs to no window, so its message has a null hwnd; a window's own
        // timers are dispatched as usual.
        if (message.message == WM_TIMER && !message.hwnd)
            break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // Revoking needs the window to exist still, and OLE is closed last because revoking uses it.
    RevokeDragDrop(window);
    DestroyWindow(window);
    OleUninitialize();
    return 0;
}

bool startDropTargetProcess(const std::wstring& resultFile, const RECT& screen, PROCESS_INFORMATION& process)
{
    wchar_t exe[MAX_PATH] = {};
    if (!GetModuleFileNameW(nullptr, exe, MAX_PATH))
        return false;
    // The quotes keep paths with spaces whole. CreateProcessW may write into the command line,
    // hence a string that can be changed.
    std::wstring line = L"\"" + std::wstring(exe) + L"\" --drop-target \"" + resultFile + L"\" " +
                        std::to_wstring(screen.left) + L" " + std::to_wstring(screen.top) + L" " +
                        std::to_wstring(screen.right - screen.left) + L" " + std::to_wstring(screen.bottom - screen.top);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    ZeroMemory(&process, sizeof process);
    return CreateProcessW(exe, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process) != 0;
}
