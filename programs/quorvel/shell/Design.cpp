// The design upload: the dialog, the preview rendered off-screen in the theme, the upload on
// its FTP session, and the pieces the screenshot upload shares.
#include "shell/Design.h"

#include "shell/CurrentDesign.h"
#include "shell/Quorvel.h"
#include "shell/Screenshot.h"
#include "shell/Settings.h"
#include "shell/SettingsPages.h"
#include "shell/Theme.h"
#include "workspace/QVCamera.h"
#include "workspace/Surface.h"

#include "core/CrashTrace.h"
#include "core/Date.h"
#include "core/FileArray.h"
#include "core/FileInterface.h"
#include "core/FileSystem.h"
#include "core/Image.h"
#include "core/ImageLoad.h"
#include "platform/ServiceSettings.h"
#include "render/Device.h"
#include "render/RenderTexture.h"
#include "render/SwapChain.h"

#include <commctrl.h>

#include <new>

// Shows the dialog for sending a theme, renders its preview off-screen and uploads the theme file,
// its name and scaled pictures. show() keeps the path and creates the window, whose WM_INITDIALOG
// calls makeScreenshot() before filling the texts. OK starts an Upload from the path, picture and
// preview widths; its transfer() publishes a state that the dialog's timer fetches through
// applyUpload(). close() ends the upload and frees the picture, and has to come before the window
// is forgotten.
TRACE_FILE(L"shell/Design.cpp");

Design design;

namespace {

const int32_t previewCapacity = 51200;
const int32_t textCapacity = 64;

int32_t minutesNow()
{
    return Date::minutesSinceYear(2012);
}

} // namespace

// transfer() takes its number through this pointer, so another source of numbers can be set
// without changing the upload.
int32_t (*Design::uploadNumber)() = minutesNow;
BOOL(WINAPI* Design::messageBeep)(UINT) = MessageBeep;

// ---- Shared pieces

String Design::ftpHost()
{
    return ServiceSettings::getText(L"FtpHost", L"ftp.quorvel.com");
}

uint16_t Design::ftpPort()
{
    const int32_t port = ServiceSettings::getInt(L"FtpPort", 21);
    // A value outside 1 to 65535 falls back to 21; without the test, 70000 would be cut to 4464 by
    // the conversion.
    return port > 0 && port < 65536 ? uint16_t(port) : uint16_t(21);
}

void Design::account(const wchar_t* userKey, const wchar_t* userDefault, const wchar_t* passwordKey,
                     const wchar_t* passwordDefault, String& user, String& password)
{
    user = ServiceSettings::getText(userKey, userDefault);
    password = ServiceSettings::getText(passwordKey, passwordDefault);
}

String Design::remoteName(int32_t number, const wchar_t* suffix, const wchar_t* extension)
{
    String name;
    // Number 123456 with "_s" and ".bmp" gives "000000123456_s.bmp"; the fixed width keeps names
    // in number order when sorted as text.
    name.format(L"%012i%s%s", int(number), suffix, extension);
    return name;
}

FileArray* Design::nameFile(const String& text)
{
    FileArray* file = new (std::nothrow) FileArray(textCapacity);
    if (!file)
        return nullptr;
    // From here on close() also deletes the object, so the failure path below only closes it. The
    // caller takes over the returned file and must close it.
    file->setSelfDelete(true);
    String utf8(text);
    const char* bytes = utf8.toUtf8();
    const int32_t length = utf8.getUtf8Length();
    static const uint8_t mark[3] = {0xEF, 0xBB, 0xBF};
    if (file->write(mark, 3) != 3 || (length > 0 && file->write(bytes, length) != length)) {
        file->close();
        return nullptr;
    }
    // Back to the start, or the upload would begin reading behind the text just written.
    file->seek(0, SeekStart);
    return file;
}

int Design::previewHeightFor(const surface2d<Color24>& source, int width)
{
    if (source.width <= 0 || source.height <= 0)
        return 1;
    // The product is taken in 64 bits so that large sizes cannot overflow. A 1024 x 768 picture at
    // width 183 gives 183 * 768 / 1024 = 137, rounded down.
    const int height = int(int64_t(width) * source.height / source.width);
    return height < 1 ? 1 : height;
}

// Scales the picture to the given width, turns it into a BMP in memory and returns that file at
// its start, owned by the caller. An empty picture, a width of 0 or less, or a failed step gives
// null, which transfer() accepts for a preview.
FileArray* Design::previewFile(surface2d<ColorValue24>& source, int width, int32_t capacity)
{
    if (!source.columns || source.width <= 0 || source.height <= 0 || width <= 0)
        return nullptr;
    int height = int(int64_t(width) * source.height / source.width);
    // A very flat picture could round down to 0 rows, which leaves nothing to scale to.
    if (height < 1)
        height = 1;
    surface2d<ColorValue24> scaled;
    surface2d<Color24> bytes;
    // Scaling is done on the ColorValue24 surface, and only its result is reduced to 24-bit
    // colours for the image.
    if (!source.scaleTo(width, height, false, &scaled) || !scaled.toColor24(bytes))
        return nullptr;
    FileArray* file = new (std::nothrow) FileArray(capacity);
    if (!file)
        return nullptr;
    file->setSelfDelete(true);
    Image image;
    // The pictures keep the top row first (as the dialog bitmap shows them); a BMP stores
    // the bottom row first.
    image.fromSurfaceAs24Bit(bytes, true);
    const int32_t written = ImageLoad::writeBmp(image, *file);
    // Released before the result is tested, so that both outcomes free it.
    image.release();
    if (!written) {
        file->close();
        return nullptr;
    }
    file->seek(0, SeekStart);
    return file;
}

void Design::freeFiles(Network::FTPClient::File* files, int count)
{
    // Closed entries become null, so a second call for the same array closes nothing twice.
    for (int i = 0; i < count; ++i) {
        // Every entry's file deletes itself on close (FileSystem::open's and the lists' own).
        if (files[i].file)
            files[i].file->close();
        files[i].file = nullptr;
        files[i].name = String();
    }
}

void Design::showPreview(HWND dialog, DialogTools::Bitmap& bitmap, surface2d<Color24>& source)
{
    if (!dialog || !source.columns || source.width <= 0 || source.height <= 0)
        return;
    // The height is fixed and the width follows the picture's shape: for 1024 x 768 the ratio is
    // 0.75, so a height of 150 would give a width of 200.
    const int width = int(float(previewHeight) / (float(source.height) / float(source.width)));
    HWND frame = GetDlgItem(dialog, previewFrame);
    SetWindowPos(frame, nullptr, 0, 0, width, previewHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    HWND group = GetDlgItem(dialog, previewGroup);
    RECT box;
    // The group box is kept 14 pixels wider than the picture and keeps its own height.
    if (group && GetWindowRect(group, &box))
        SetWindowPos(group, nullptr, 0, 0, width + 14, box.bottom - box.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (bitmap.create(frame, false, width, previewHeight))
        bitmap.copy(source);
}

void Design::showStatus(HWND dialog, int value)
{
    if (!dialog)
        return;
    // Indexed by the state's value, so the order must follow the state constants. A value outside
    // 0 to 3 shows the first text.
    static const wchar_t* const keys[4] = {L"StatusReady", L"StatusSending", L"StatusCouldNotSend",
                                           L"StatusSuccessful"};
    // OK works in the ready state only; after a failed or finished upload a new try needs the
    // dialog opened again.
    if (value == stateReady)
        EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
    else
        EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
    if (value == stateFailed || value == stateSuccessful)
        SetDlgItemTextW(dialog, IDCANCEL, Quorvel::getText(L"Close").getText());
    String line;
    line.format(L"%s %s", Quorvel::getText(L"SendScreenshotStatus").getText(),
                Quorvel::getText(keys[value >= 0 && value < 4 ? value : 0]).getText());
    SetDlgItemTextW(dialog, statusLine, line.getText());
}

String Design::megabytes(double bytes)
{
    String text;
    // 1572864 bytes are shown as "1.50 MB".
    text.format(L"%.2f MB", bytes / 1048576.0);
    return text;
}

// ---- The upload

Design::Upload::Upload(const String& path, const surface2d<Color24>& source, const std::vector<int>& previewWidths)
    : PictureUpload({L"QV1DesignUser", L"UserQV1Design", L"QV1DesignPassword", L"Xc44uYp5Sf7iMd2Db7Mr4X"}, source,
                    previewWidths),
      themePath(path)
{
}

Design::Upload::~Upload()
{
    // Stopped here and not left to the base class, because transfer() uses themePath, which is
    // gone by the time the base destructor runs.
    stop();
}

// Builds the list of files, stores them in one call and publishes the outcome. Entry 0 is the
// theme, entry 1 the text with its name, and one picture follows for each preview width. All
// entries share one number, which ties them together on the server.
void Design::Upload::transfer()
{
    const int32_t number = uploadNumber();
    TRACE_HERE();
    CrashTrace::setLastString(L"Design::Upload::onPerform");
    state.store(stateSending);
    surface2d<ColorValue24> floats;
    picture.toColorValue24(floats);
    String name = themePath.getFileName();
    name.stripExtension();

    // With the two installed widths this makes four files.
    const int count = int(widths.size()) + 2;
    std::vector<Network::FTPClient::File> files(static_cast<size_t>(count));
    files[0].name = remoteName(number, L"", L".tme");
    files[0].file = FileSystem::open(themePath, false, true, true);
    // The file object exists even when opening failed, so it is closed and the entry set to null
    // for the test before storeFiles.
    if (!files[0].file->isOpen()) {
        files[0].file->close();
        files[0].file = nullptr;
    }
    files[1].name = remoteName(number, L"", L".txt");
    files[1].file = nameFile(name);
    for (size_t i = 0; i < widths.size(); ++i) {
        // Only the second width gets "_s"; otherwise both pictures would have the same remote
        // name.
        files[i + 2].name = remoteName(number, i == 1 ? L"_s" : L"", L".bmp");
        // Without a rendered picture the previews are left out.
        files[i + 2].file = previewFile(floats, widths[i], previewCapacity);
    }
    // A theme file that cannot be read is no design to send.
    const bool stored = files[0].file && files[1].file && storeFiles(files.data(), count);
    // The files are closed before the final state is published, so the dialog sees the end only
    // when they are gone.
    freeFiles(files.data(), count);
    state.store(stored ? stateSuccessful : stateFailed);
    messageBeep(MB_ICONINFORMATION);
}

// ---- The dialog

Design::Design() : hwnd(nullptr), state(stateReady), upload(nullptr) {}

Design::~Design()
{
    close();
}

void Design::show(const String& path)
{
    TRACE_HERE();
    // While the dialog is open a new path is ignored; the window comes to the front with the
    // design it already shows.
    if (hwnd && IsWindow(hwnd)) {
        SetForegroundWindow(hwnd);
        return;
    }
    hwnd = nullptr;
    // Set before the dialog is created, because WM_INITDIALOG runs inside that call and reads the
    // path for the picture, name and size.
    themePath = path;
    state = stateReady;
    CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(dialogId), quorvel ? quorvel->getWindow() : nullptr,
                       dialogProc, 0);
    if (hwnd)
        ShowWindow(hwnd, SW_SHOW);
}

bool Design::wasSent(const String& name) const
{
    for (const String& sent : SettingsPages::sentDesigns)
        if (stringsEqual(sent, name))
            return true;
    return false;
}

void Design::clearSentList()
{
    SettingsPages::sentDesigns.clear();
}

void Design::setPreviewWidths(const std::vector<int>& widths)
{
    previewWidths = widths;
}

String Design::getFileName() const
{
    return themePath.getFileName();
}

// Renders the scene in the theme's look by putting its values into the current theme for a moment,
// then restores the old look, view and pause state. A step that fails leaves picture empty, so the
// dialog shows no preview and the upload goes without pictures.
void Design::makeScreenshot()
{
    TRACE_HERE();
    CrashTrace::setLastString(L"Design::makeScreenshot");
    preview.release();
    picture.freeData();
    D3D::Device* device = D3D::getDevice();
    D3D::Device::SwapChain* view = device && device->isCreated() ? device->getMainSwapChain() : nullptr;
    if (!view || !quorvel || !settings)
        return;
    RenderTexture* target = RenderTexture::acquire(-1, pictureWidth, nullptr, pictureHeight, D3DFMT_A8R8G8B8, false, true);
    if (!target)
        return;
    String name = themePath.getFileName();
    name.stripExtension();
    Theme* theme = settings->findTheme(name);
    Theme& current = settings->getCurrentTheme();
    // A full copy, because current is a reference to the live theme and is overwritten below.
    const Theme saved = current;
    const int wasPaused = quorvel->renderPaused;
    // Paused while the live theme holds borrowed values; the former value is put back at the end,
    // so an earlier pause survives.
    quorvel->setPaused(1);
    matrix3d viewMatrix;
    bool placed = false;
    // A theme unknown to the settings is not applied: the picture then shows the current look from
    // the current view.
    if (theme) {
        theme->readFile();
        current.copyValues(*theme);
        current.applyToScene();
        QVCamera::Direction front;
        front.setPreset(0, quorvel->getRegistryKey());
        viewMatrix = front.toMatrix(quorvel->workspace.surface);
        // The direction gives the camera's own placement; the device needs the inverse, from world
        // to camera.
        viewMatrix.invert();
        // Remembered so that popView runs only for a view that was really pushed.
        placed = device->pushView(&viewMatrix);
    }
    IDirect3DDevice9* d3d = device->d3dDevice;
    if (view->pushRenderTexture(target, target->depthSurface)) {
        // The stencil is cleared only if the target has its own depth surface.
        d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | (target->depthSurface ? D3DCLEAR_STENCIL : 0),
                   0xFFFF0000, 1.0f, 0);
        if (SUCCEEDED(d3d->BeginScene())) {
            quorvel->workspace.surface.render(0, 0, 0);
            d3d->EndScene();
        }
        // Popped even when BeginScene failed, since the push before it succeeded.
        view->popRenderTarget();
        // Rows top row first, as the dialog bitmap and the screenshot's capture keep them.
        if (!target->getTexture()->copyToImage(picture))
            picture.freeData();
    }
    if (placed)
        device->popView();
    // The old values must be back, and applied to the scene, before the pause is lifted below.
    current = saved;
    current.applyToScene();
    RenderTexture::remove(target, nullptr);
    quorvel->setPaused(wasPaused);
    showPreview(hwnd, preview, picture);
}

String Design::getSizeText() const
{
    int64_t length = 0;
    FileInterface* file = FileSystem::open(themePath, false, true, true);
    if (file->isOpen())
        length = file->size();
    file->close();
    // Two fixed amounts are added to the theme file's length. They make 1216512 bytes, so a file
    // that cannot be opened, counted as 0, still shows "1.16 MB".
    return megabytes(double(length + 0x119000 + 0x10000));
}

void Design::setStatus(int value)
{
    state = value;
    showStatus(hwnd, value);
}

void Design::applyUpload()
{
    if (!upload)
        return;
    // The progress bar is updated on each call, while the code below runs only when the published
    // state has changed.
    const int published = upload->showProgress(hwnd, progressBar);
    if (published == state)
        return;
    setStatus(published);
    if (published == stateSuccessful) {
        String name = themePath.getFileName();
        name.stripExtension();
        // A design sent again under the same name is listed once.
        if (!wasSent(name))
            SettingsPages::sentDesigns.push_back(name);
    }
}

void Design::close()
{
    preview.release();
    picture.freeData();
    // Deleting runs the destructor, which stops a transfer still under way. With the pointer set
    // to null, close() may be called again, as the window's end and the destructor do.
    delete upload;
    upload = nullptr;
}

void Design::closeDialog()
{
    close();
    HWND window = hwnd;
    // Cleared before DestroyWindow, so WM_DESTROY does not repeat the clean-up just done.
    hwnd = nullptr;
    if (window && IsWindow(window))
        DestroyWindow(window);
}

INT_PTR CALLBACK Design::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        // The handle has to be set first: makeScreenshot() and setStatus() reach the controls
        // through it.
        design.hwnd = window;
        design.makeScreenshot();
        SetTimer(window, PictureUpload::progressTimer, 100, nullptr);
        SetWindowTextW(window, Quorvel::getText(L"SendDesign").getText());
        SetDlgItemTextW(window, IDCANCEL, Quorvel::getText(L"Cancel").getText());
        SetDlgItemTextW(window, IDOK, Quorvel::getText(L"Send").getText());
        SetDlgItemTextW(window, nameLabel, Quorvel::getText(L"DesignName").getText());
        SetDlgItemTextW(window, nameText, design.getFileName().getText());
        SetDlgItemTextW(window, sizeLabel, Quorvel::getText(L"ScreenshotSize").getText());
        SetDlgItemTextW(window, sizeText, design.getSizeText().getText());
        SetDlgItemTextW(window, previewGroup, Quorvel::getText(L"Preview").getText());
        SetDlgItemTextW(window, question, Quorvel::getText(L"SendDesignQuestion").getText());
        design.setStatus(stateReady);
        return TRUE;
    case WM_PAINT:
        if (design.preview.bitmap) {
            // The frame control paints itself first, or it would draw over the preview shown next.
            UpdateWindow(GetDlgItem(window, previewFrame));
            design.preview.show(POINT{1, 0});
        }
        return FALSE;
    case WM_TIMER:
        if (wParam == PictureUpload::progressTimer)
            design.applyUpload();
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            // The upload object stays after it has ended, until close(), so a second OK cannot
            // start another one.
            if (design.upload)
                return TRUE;
            design.upload = PictureUpload::startNew<Upload>(design.themePath, design.picture, design.previewWidths);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            // While sending, Cancel only aborts; the dialog stays until the upload ended.
            if (design.upload && design.upload->cancelSending())
                return TRUE;
            design.closeDialog();
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        KillTimer(window, PictureUpload::progressTimer);
        // True when the window was destroyed by another way than closeDialog(), for example with
        // its owner; the upload is then ended here.
        if (design.hwnd == window) {
            design.close();
            design.hwnd = nullptr;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// ---- Start-up and shut-down

namespace {

// Fits the settings page's callback, which also passes a window and a name; the path alone is
// enough for show().
void sendDesignOf(HWND, const String&, const String& path)
{
    design.show(path);
}

void sendCurrentDesignOf(HWND)
{
    currentDesign.show();
}

} // namespace

void installDesignUploads()
{
    // The order matters: transfer() gives the second entry the "_s" name, so 783 is the plain
    // picture and 183 the one with the suffix.
    const std::vector<int> widths = {783, 183};
    design.setPreviewWidths(widths);
    screenshot.setPreviewWidths(widths);
    SettingsPages::sendDesign = sendDesignOf;
    SettingsPages::sendCurrentDesign = sendCurrentDesignOf;
}

void freeDesignUploads()
{
    // The name dialog goes first because its OK could still open the design dialog.
    currentDesign.closeDialog();
    screenshot.closeDialog();
    design.closeDialog();
    // Cleared after the design dialog is closed, since a running upload could otherwise still add
    // its name through applyUpload().
    design.clearSentList();
    screenshot.freePreviewWidths();
}
