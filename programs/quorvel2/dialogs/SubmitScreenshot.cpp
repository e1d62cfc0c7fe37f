// The screenshot dialog: capture and preview, the check with the web server, the upload of
// picture and name, the registration.
#include "dialogs/SubmitScreenshot.h"

#include "dialogs/DialogHost.h"
#include "dialogs/Sharing.h"

#include "base/LanguageManager.h"
#include "resources/SharingResources.h"

#include "core/CrashTrace.h"
#include "core/FileArray.h"
#include "core/Image.h"
#include "core/ImageLoad.h"
#include "core/MD5.h"
#include "platform/Modal.h"
#include "render/SwapChain.h"
#include "render/UserInterface.h"

#include <commctrl.h>

#include <vector>

// Takes a picture of the owner's view, lets the user name it and uploads it on a worker thread.
// Opening the dialog captures the picture; send() fills name and digest, asks the web server and
// starts the worker, which runs transfer(). The worker reads picture, name and digest without a
// lock, so they must not change while it runs. It never touches the controls: it posts messages to
// the window in target, and dialogProc applies them on the dialog's thread. The atomic transferred
// tells run() whether transfer() was reached.
TRACE_FILE(L"dialogs/SubmitScreenshot.cpp");

namespace {

const int languageChanged = WM_USER + 20;
const int helpPoints = 11;
const int previewHeight = 95;

} // namespace

Dialog::SubmitScreenshot::SubmitScreenshot()
    : Network::FTPClientModeless(Sharing::ftpHost(), Sharing::ftpPort()), owner(nullptr), status(ready),
      transferred(false), target(nullptr)
{
}

Dialog::SubmitScreenshot::~SubmitScreenshot()
{
    // The worker reads the picture, the name and the digest: it ends first.
    stop();
    target.store(nullptr);
    if (hwnd)
        DestroyWindow(hwnd);
    hwnd = nullptr;
    preview.release();
    picture.freeData();
}

void Dialog::SubmitScreenshot::show(Window* ownerWindow)
{
    TRACE_HERE();
    // An open dialog keeps its picture and the name typed so far; no new capture is made.
    if (hwnd && IsWindow(hwnd)) {
        SetForegroundWindow(hwnd);
        return;
    }
    owner = ownerWindow;
    status.store(ready);
    Template::open(IDD_SUBMIT_SCREENSHOT, owner ? DialogHost::instance->getHandle(owner) : nullptr, true);
    target.store(hwnd);
    placeOverOwner();
}

void Dialog::SubmitScreenshot::close(INT_PTR result)
{
    // Cleared first, so that a worker still running finds no window to post to while this one is
    // taken down.
    target.store(nullptr);
    preview.release();
    Template::close(result);
    if (dialog)
        dialog->requestDestroy(submitScreenshotBit);
}

void Dialog::SubmitScreenshot::placeOverOwner()
{
    if (owner && hwnd)
        DialogTools::centreOver(DialogHost::instance->getHandle(owner), hwnd);
}

void Dialog::SubmitScreenshot::makeScreenshot()
{
    TRACE_HERE();
    CrashTrace::setLastString(L"Dialog::SubmitScreenshot::makeScreenshot");
    preview.release();
    D3D::Device::SwapChain* view = owner ? DialogHost::instance->getView(owner) : nullptr;
    // A back buffer of height zero would make the aspect below a division by zero.
    if (!view || view->presentParameters().BackBufferHeight == 0)
        return;
    const float aspect = float(view->presentParameters().BackBufferWidth) / float(view->presentParameters().BackBufferHeight);
    // The width is fixed and the height follows the view: 1920 x 1080 gives 783 / 1.778, cut to
    // 440.
    const int height = int(float(Sharing::pictureWidth) / aspect);
    // The menu bar and the other in-scene widgets stay out of the picture.
    UserInterface* layer = view->userInterface;
    // The former value is restored after the capture, so a layer that was already hidden stays
    // hidden.
    const int wasHidden = layer ? layer->hidden : 0;
    if (layer)
        layer->hidden = 1;
    view->captureImage(picture, Sharing::pictureWidth, height, true);
    if (layer)
        layer->hidden = wasHidden;
    if (!picture.columns || picture.height <= 0 || !hwnd)
        return;
    // Keeps the picture's proportions at the fixed preview height: 783 x 440 gives 95 / (440 /
    // 783), cut to 169.
    const int width = int(float(previewHeight) / (float(picture.height) / float(picture.width)));
    HWND frame = GetDlgItem(hwnd, IDC_SCREENSHOT_PREVIEW);
    if (preview.create(frame, false, width, previewHeight)) {
        preview.copy(picture);
        // The control only shows the bitmap; preview still owns it and must outlive its use there.
        SendMessageW(frame, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(preview.bitmap));
    }
    HWND group = GetDlgItem(hwnd, IDC_SCREENSHOT_FRAME);
    RECT box;
    // The group box follows the preview's width, 169 + 14 = 183 in the example above, and keeps
    // its height and position.
    if (group && GetWindowRect(group, &box))
        SetWindowPos(group, nullptr, 0, 0, width + 14, box.bottom - box.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Hashes the bare pixels, row by row from y = 0 with blue, green, red for each, not the BMP file
// that is uploaded. Changing this order changes the digest that the web server is asked about. A
// picture without pixels gives an empty text.
String Dialog::SubmitScreenshot::pictureDigest(surface2d<Color24>& source)
{
    if (!source.columns || source.width <= 0 || source.height <= 0)
        return String();
    std::vector<uint8_t> block;
    block.reserve(size_t(source.width) * size_t(source.height) * 3);
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x) {
            const Color24& c = source.pixel(x, y);
            block.push_back(c.b);
            block.push_back(c.g);
            block.push_back(c.r);
        }
    MD5 md5;
    return md5.hexDigest(block.data(), int32_t(block.size()));
}

// Writes the UTF-8 byte order mark, then the text. An empty text leaves just the three mark bytes
// and still counts as success; a short write returns false.
bool Dialog::SubmitScreenshot::writeNameFile(FileArray& out, const String& text)
{
    String utf8(text);
    const char* bytes = utf8.toUtf8();
    static const uint8_t mark[3] = {0xEF, 0xBB, 0xBF};
    const int32_t length = utf8.getUtf8Length();
    return out.write(mark, 3) == 3 && (length == 0 || out.write(bytes, length) == length);
}

void Dialog::SubmitScreenshot::applyStatus(int value)
{
    // Stored before the window test, so the status is right even when there are no controls to
    // update.
    status.store(value);
    if (!hwnd)
        return;
    // Indexed by the status value, so the order must match the status enumeration.
    static const wchar_t* const keys[4] = {L"StatusReady", L"StatusSending", L"StatusCouldNotSend",
                                           L"StatusSuccessful"};
    // Only ready enables the Send button again; after failed or successful it stays as sending
    // left it, disabled.
    if (value == ready)
        EnableWindow(GetDlgItem(hwnd, IDOK), TRUE);
    else if (value == sending)
        EnableWindow(GetDlgItem(hwnd, IDOK), FALSE);
    else if (value == successful)
        SendDlgItemMessageW(hwnd, IDC_SHARE_PROGRESS, PBM_SETPOS, 100, 0);
    Sharing::showStatus(hwnd, IDC_SHARE_STATUS, value >= 0 && value < 4 ? keys[value] : nullptr);
}

void Dialog::SubmitScreenshot::postStatus(int value)
{
    // The main thread takes the value with the message, so status and texts change together.
    if (HWND window = target.load())
        PostMessageW(window, Sharing::statusMessage, WPARAM(value), 0);
}

void Dialog::SubmitScreenshot::setTexts()
{
    SetWindowTextW(hwnd, LanguageManager::getText(L"SubmitScreenshot").getText());
    SetDlgItemTextW(hwnd, IDOK, LanguageManager::getText(L"Send").getText());
    SetDlgItemTextW(hwnd, IDC_SCREENSHOT_NAME_PROMPT, LanguageManager::getText(L"ScreenshotName").getText());
    SetDlgItemTextW(hwnd, IDC_SCREENSHOT_FRAME, LanguageManager::getText(L"Preview").getText());
    String size;
    size.format(L"%s: %s", LanguageManager::getText(L"Size").getText(),
                Sharing::megabytes(Sharing::pictureBytes).getText());
    SetDlgItemTextW(hwnd, IDC_SHARE_SIZE_LABEL, size.getText());
    SetDlgItemTextW(hwnd, IDC_SCREENSHOT_QUESTION, LanguageManager::getText(L"SendScreenshotQuestion").getText());
    SetDlgItemTextW(hwnd, IDC_SCREENSHOT_HELP, LanguageManager::getText(L"Help").getText());
}

void Dialog::SubmitScreenshot::send()
{
    // One more than nameLength for the closing zero; GetDlgItemTextW cuts a longer name to fit.
    wchar_t text[nameLength + 1] = {};
    GetDlgItemTextW(hwnd, IDC_SCREENSHOT_NAME, text, nameLength + 1);
    name.setText(text);
    if (name.isEmpty()) {
        Modal::messageBox(hwnd, LanguageManager::getText(L"ScreenshotNameEmpty").getText(),
                          LanguageManager::getText(L"ScreenshotNameEmptyHL").getText(), MB_ICONINFORMATION);
        SetFocus(GetDlgItem(hwnd, IDC_SCREENSHOT_NAME));
        return;
    }
    // Computed once here; transfer() registers the upload under the same digest that is checked
    // now.
    digest = pictureDigest(picture);
    const String answer = Sharing::webRequest(L"/Share/checkscr.php?md5=", digest);
    // An answer without "OK" closes the dialog with no upload. That includes the empty text
    // webRequest gives on failure.
    if (answer.findCStr(L"OK", 0) < 0) {
        close(0);
        return;
    }
    String user, password;
    Sharing::account(Sharing::screenshotAccount, user, password);
    // Must precede start(): the worker may reach transfer() at once, and a later reset would make
    // run() report a refused login.
    transferred.store(false);
    start(user, password);
}

INT_PTR Dialog::SubmitScreenshot::dialogProc(HWND, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        makeScreenshot();
        // Every 50 ms WM_TIMER reads the worker's progress, so the worker need not post it.
        SetTimer(hwnd, 0, 50, nullptr);
        setFontSize(hwnd, IDC_SCREENSHOT_HELP, helpPoints);
        const String forum = DialogHost::instance->webPage(L"/page-forum.php");
        HyperLink::attachItem(IDC_SCREENSHOT_HELP, hwnd, helpLink, forum.getText());
        applyStatus(ready);
        setTexts();
        return 1;
    }
    case languageChanged:
        setTexts();
        return 1;
    case WM_TIMER:
        // The progress is a fraction, scaled to the bar: 0.5 sets it to 50. Outside sending the
        // bar is left alone, so the 100 set on success stays.
        if (status.load() == sending)
            SendDlgItemMessageW(hwnd, IDC_SHARE_PROGRESS, PBM_SETPOS, WPARAM(getProgress() * 100.0f), 0);
        return 1;
    case Sharing::statusMessage:
        applyStatus(int(wParam));
        return 1;
    case Sharing::loginFailedMessage:
        // A refused login leaves the dialog ready: Send tries again.
        applyStatus(ready);
        // Has to follow applyStatus, which writes the ready text into the same line.
        Sharing::showStatus(hwnd, IDC_SHARE_STATUS, L"StatusCouldNotSend");
        return 1;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            // The status stays ready until transfer() begins, so isRunning() is what stops a
            // second press during the login.
            if (status.load() == ready && !isRunning())
                send();
            return 0;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            // While sending the upload is only aborted; the dialog stays.
            if (status.load() == sending || isRunning()) {
                // FTP carries file contents over a separate data connection, so that socket is
                // aborted as well as the client.
                abort();
                dataSocket.abort();
            }
            else
                close(0);
            return 1;
        }
        return 0;
    case WM_DESTROY:
        deleteFont(hwnd, IDC_SCREENSHOT_HELP);
        return 0;
    default:
        return 0;
    }
}

// Runs on the worker: builds both files in memory, stores them, then registers the digest if that
// succeeded. This method owns the two FileArray objects and deletes them whether or not the upload
// worked.
void Dialog::SubmitScreenshot::transfer()
{
    TRACE_HERE();
    CrashTrace::setLastString(L"Dialog::SubmitScreenshot::onPerform");
    // Set before anything else, so that a failure from here on is reported as failed and not as a
    // refused login.
    transferred.store(true);
    postStatus(sending);
    // Both files share one random stem and differ in the extension, which ties the name to its
    // picture.
    const String random = Sharing::uploadName();
    Network::FTPClient::File files[2];
    files[0].name = random.concatText(L".bmp");
    FileArray* bitmap = new (std::nothrow) FileArray(51200);
    if (bitmap) {
        Image image;
        image.fromSurfaceAs24Bit(picture, false);
        ImageLoad::writeBmp(image, *bitmap);
        image.release();
        // Writing left the position at the end; the upload has to read from the first byte.
        bitmap->seek(0, SeekStart);
    }
    files[0].file = bitmap;
    files[1].name = random.concatText(L".txt");
    FileArray* text = new (std::nothrow) FileArray(64);
    if (text) {
        writeNameFile(*text, name);
        text->seek(0, SeekStart);
    }
    files[1].file = text;
    const bool stored = storeFiles(files, 2);
    // storeFiles has returned, so the files are no longer being read and can go.
    for (Network::FTPClient::File& file : files) {
        if (file.file) {
            file.file->close();
            delete file.file;
            file.file = nullptr;
        }
    }
    // Registered only once both files are on the server.
    if (stored)
        Sharing::webRequest(L"/Share/regscr.php?md5=", digest);
    MessageBeep(MB_ICONINFORMATION);
    // The result describes the storing of the two files; the registration's answer does not enter
    // it.
    postStatus(stored ? successful : failed);
}

int Dialog::SubmitScreenshot::run(Thread* thread, int parameter)
{
    // The base class calls transfer() from here. If transferred is still false afterwards, the
    // session ended before any file work, and the dialog is told so that it can offer Send again.
    const int result = FTPClientModeless::run(thread, parameter);
    if (!transferred.load())
        if (HWND window = target.load())
            PostMessageW(window, Sharing::loginFailedMessage, 0, 0);
    return result;
}

Dialog::SubmitScreenshot* Dialog::createSubmitScreenshot()
{
    TRACE_HERE();
    return obtain<SubmitScreenshot>(submitScreenshotKind, &placeOver<SubmitScreenshot>);
}

Dialog::SubmitScreenshot* Dialog::getSubmitScreenshot() const
{
    // The cast is unchecked: this slot may hold nothing but a SubmitScreenshot or null.
    return static_cast<SubmitScreenshot*>(kinds[submitScreenshotKind]);
}

void Dialog::openSubmitScreenshot(Window* window)
{
    // When no dialog could be obtained, nothing opens and no message appears.
    if (SubmitScreenshot* screenshot = createSubmitScreenshot())
        screenshot->show(window);
}
