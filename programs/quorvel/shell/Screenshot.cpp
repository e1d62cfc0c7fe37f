// The screenshot upload: capture and preview, the name check, the upload of the previews and
// the name on its FTP session.
#include "shell/Screenshot.h"

#include "shell/CurrentDesign.h"
#include "shell/Quorvel.h"

#include "core/CrashTrace.h"
#include "core/FileArray.h"
#include "platform/Modal.h"
#include "render/Device.h"
#include "render/SwapChain.h"

// Captures the main view into a picture when the dialog opens, shows a preview of it and sends
// scaled copies with the sender's name. The dialog procedure drives it all through the one global
// object: opening captures, OK starts an upload, and a timer carries the upload's state back to
// the dialog. The upload publishes its progress through state, and the dialog touches its own
// controls only from the timer. The capture has to come before the size text, because the preview
// heights are derived from the picture.
TRACE_FILE(L"shell/Screenshot.cpp");

// The static dialogProc has no instance of its own and reaches its state through this object, so
// there is one dialog at a time.
Screenshot screenshot;

namespace {

const int32_t previewCapacity = 1024;

} // namespace

Screenshot::Upload::Upload(const String& sender, const surface2d<Color24>& source, const std::vector<int>& previewWidths)
    : PictureUpload({L"QV1ScreenshotUser", L"UserQV1Screenshot", L"QV1ScreenshotPassword", L"Gu3hVz6Xu4Ee1Tk9Re8Ct3"},
                    source, previewWidths),
      name(sender)
{
}

Screenshot::Upload::~Upload()
{
    // This has to happen here and not only in the base destructor: by then name is destroyed and
    // transfer() no longer resolves to this class.
    stop();
}

void Screenshot::Upload::transfer()
{
    // One number is taken for the whole upload, so the previews and the text share it in their
    // remote names.
    const int32_t number = Design::uploadNumber();
    TRACE_HERE();
    CrashTrace::setLastString(L"Screenshot::Upload::onPerform");
    state.store(Design::stateSending);
    surface2d<ColorValue24> floats;
    picture.toColorValue24(floats);
    // The extra slot at the end is for the name text: two widths give three files, with the text
    // at index 2.
    const int count = int(widths.size()) + 1;
    std::vector<Network::FTPClient::File> files(static_cast<size_t>(count));
    for (size_t i = 0; i < widths.size(); ++i) {
        // Index 1 alone gets the "_s" suffix; index 0 keeps the plain name.
        files[i].name = Design::remoteName(number, i == 1 ? L"_s" : L"", L".bmp");
        files[i].file = Design::previewFile(floats, widths[i], previewCapacity);
    }
    files[count - 1].name = Design::remoteName(number, L"", L".txt");
    files[count - 1].file = Design::nameFile(name);
    // No picture, no screenshot: nothing is sent without its previews.
    bool complete = files[count - 1].file != nullptr;
    for (int i = 0; i < count - 1; ++i)
        complete = complete && files[i].file;
    // When a file could not be made, complete is false and storeFiles is not called, so the result
    // is the failed state.
    const bool stored = complete && storeFiles(files.data(), count);
    // Runs after success and failure alike, so the files that were made are released even when
    // another one is missing.
    Design::freeFiles(files.data(), count);
    state.store(stored ? Design::stateSuccessful : Design::stateFailed);
    Design::messageBeep(MB_ICONINFORMATION);
}

Screenshot::Screenshot() : hwnd(nullptr), state(Design::stateReady), upload(nullptr) {}

Screenshot::~Screenshot()
{
    close();
}

// A second call while the dialog is open only brings it to the front. The result of
// CreateDialogParamW is not needed, because WM_INITDIALOG stores hwnd before that call returns; if
// creation fails before that, hwnd stays null and nothing is shown.
void Screenshot::show()
{
    TRACE_HERE();
    if (hwnd && IsWindow(hwnd)) {
        SetForegroundWindow(hwnd);
        return;
    }
    hwnd = nullptr;
    state = Design::stateReady;
    CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(dialogId), quorvel ? quorvel->getWindow() : nullptr,
                       dialogProc, 0);
    if (hwnd)
        ShowWindow(hwnd, SW_SHOW);
}

void Screenshot::setPreviewWidths(const std::vector<int>& widths)
{
    previewWidths = widths;
}

// Without widths, getPreviewSize gives 0 by 0 and the size text counts no bytes.
void Screenshot::freePreviewWidths()
{
    previewWidths.clear();
}

void Screenshot::makeScreenshot()
{
    TRACE_HERE();
    CrashTrace::setLastString(L"Screenshot::makeScreenshot");
    // The old images go first, so that an early return below leaves an empty picture and not an
    // outdated one.
    preview.release();
    picture.freeData();
    D3D::Device* device = D3D::getDevice();
    D3D::Device::SwapChain* view = device && device->isCreated() ? device->getMainSwapChain() : nullptr;
    if (!view)
        return;
    const D3DPRESENT_PARAMETERS& parameters = view->presentParameters();
    // A zero height would otherwise be the divisor of the aspect ratio below.
    if (!parameters.BackBufferWidth || !parameters.BackBufferHeight)
        return;
    // The height follows the view's proportions and is cut to a whole number: 1280 by 1024 gives
    // 1.25, and 1024 / 1.25 = 819.2 becomes 819.
    const float aspect = float(parameters.BackBufferWidth) / float(parameters.BackBufferHeight);
    const int height = int(float(Design::pictureWidth) / aspect);
    // The earlier pause value is put back after the capture whether it worked or not, so rendering
    // that was already paused stays paused.
    const int wasPaused = quorvel ? quorvel->renderPaused : 0;
    if (quorvel)
        quorvel->setPaused(1);
    // Top row first, as the design's picture.
    if (!view->captureImage(picture, Design::pictureWidth, height, false))
        picture.freeData();
    if (quorvel)
        quorvel->setPaused(wasPaused);
    Design::showPreview(hwnd, preview, picture);
}

POINT Screenshot::getPreviewSize(int index) const
{
    POINT size = {0, 0};
    if (index < 0 || index >= int(previewWidths.size()))
        return size;
    size.x = previewWidths[size_t(index)];
    // The product is formed in 64 bits before the division, which rounds down: a width of 320 for
    // a 1024 by 819 picture gives 262080 / 1024 = 255. Without a picture the height is 0.
    size.y = picture.width > 0 ? LONG(int64_t(size.x) * picture.height / picture.width) : 0;
    return size;
}

// One preview of 320 by 255 counts 326400 bytes, and the added quarter makes it 408000.
String Screenshot::getSizeText() const
{
    int64_t sum = 0;
    for (size_t i = 0; i < previewWidths.size(); ++i) {
        const POINT size = getPreviewSize(int(i));
        sum += int64_t(size.x) * size.y * 4;
    }
    sum += sum / 4;
    return Design::megabytes(double(sum));
}

void Screenshot::setStatus(int value)
{
    state = value;
    Design::showStatus(hwnd, value);
}

// Called on each progress tick. The progress bar is refreshed every time, the status only when the
// published state differs from the one shown.
void Screenshot::applyUpload()
{
    if (!upload)
        return;
    const int published = upload->showProgress(hwnd, Design::progressBar);
    if (published != state)
        setStatus(published);
}

// Can be called repeatedly, since the pointer is cleared after the delete. Deleting the upload
// stops its session first.
void Screenshot::close()
{
    preview.release();
    picture.freeData();
    delete upload;
    upload = nullptr;
}

void Screenshot::closeDialog()
{
    close();
    // hwnd is cleared before DestroyWindow, which sends WM_DESTROY at once; the handler then no
    // longer recognises the window as current and does not close a second time.
    HWND window = hwnd;
    hwnd = nullptr;
    if (window && IsWindow(window))
        DestroyWindow(window);
}

void Screenshot::send()
{
    // The extra unit holds the terminating zero, which GetDlgItemTextW includes in its count.
    std::vector<wchar_t> text(size_t(nameLength) + 1, L'\0');
    GetDlgItemTextW(hwnd, nameField, text.data(), nameLength + 1);
    const String name(text.data());
    if (name.isEmpty()) {
        Modal::messageBox(hwnd, Quorvel::getText(L"ScreenshotNameEmpty").getText(),
                          Quorvel::getText(L"ScreenshotNameEmptyHL").getText(), MB_ICONINFORMATION);
        SetFocus(GetDlgItem(hwnd, nameField));
        return;
    }
    // The pointer stays set after a transfer has ended, until close() clears it, so a further OK
    // starts nothing.
    if (upload)
        return;
    upload = PictureUpload::startNew<Upload>(name, picture, previewWidths);
}

INT_PTR CALLBACK Screenshot::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        // Stored first, because makeScreenshot and setStatus below both work on hwnd.
        screenshot.hwnd = window;
        screenshot.makeScreenshot();
        SetTimer(window, PictureUpload::progressTimer, 100, nullptr);
        SetWindowTextW(window, Quorvel::getText(L"SendScreenshot").getText());
        SetDlgItemTextW(window, IDCANCEL, Quorvel::getText(L"Cancel").getText());
        SetDlgItemTextW(window, IDOK, Quorvel::getText(L"Send").getText());
        SetDlgItemTextW(window, nameLabel, Quorvel::getText(L"ScreenshotName").getText());
        SetDlgItemTextW(window, Design::previewGroup, Quorvel::getText(L"Preview").getText());
        String size;
        size.format(L"%s %s", Quorvel::getText(L"ScreenshotSize").getText(), screenshot.getSizeText().getText());
        SetDlgItemTextW(window, Design::sizeLabel, size.getText());
        SetDlgItemTextW(window, Design::question, Quorvel::getText(L"SendScreenshotQuestion").getText());
        screenshot.setStatus(Design::stateReady);
        return TRUE;
    }
    case WM_PAINT:
        if (screenshot.preview.bitmap) {
            // The frame control is painted before the bitmap, which its own later painting would
            // otherwise cover.
            UpdateWindow(GetDlgItem(window, Design::previewFrame));
            screenshot.preview.show(POINT{1, 0});
        }
        return FALSE;
    case WM_TIMER:
        if (wParam == PictureUpload::progressTimer)
            screenshot.applyUpload();
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            screenshot.send();
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            // While cancelSending reports true, Cancel only concerns the transfer and the dialog
            // stays open; otherwise the dialog closes.
            if (screenshot.upload && screenshot.upload->cancelSending())
                return TRUE;
            currentDesign.show();
            screenshot.closeDialog();
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        KillTimer(window, PictureUpload::progressTimer);
        // Reached with a matching handle when the window goes without closeDialog, for example
        // together with its owner.
        if (screenshot.hwnd == window) {
            screenshot.close();
            screenshot.hwnd = nullptr;
        }
        return FALSE;
    default:
        return FALSE;
    }
}
