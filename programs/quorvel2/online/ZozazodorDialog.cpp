// The picture board's submit dialog: the JPEG chosen with its preview and size, the e-mail
// address with its placeholder, Send and Cancel, the status line and the progress.
#include "online/ZozazodorInstance.h"

#include "base/LanguageManager.h"
#include "base/ProgramHost.h"
#include "decorations/Decoration.h"
#include "dialogs/Sharing.h"
#include "functions/FunctionHost.h"
#include "resources/PictureBoardResources.h"

#include "core/CrashTrace.h"
#include "core/File.h"
#include "core/Image.h"
#include "core/OrientedBox.h"
#include "platform/Modal.h"

#include <commctrl.h>

#include <new>

// Runs the submit dialog from opening to closing, on the thread that owns the window. Choosing a
// file and typing an address set two flags, pictureChosen and emailValid; a timer turns them into
// the enabled state of Send. Send names the upload and starts it, and the outcome comes back as
// window messages that feed setStatus. The shared status gates the steps: a picture can be chosen
// only in ready, and Cancel during sending aborts instead of closing. The e-mail field is
// subclassed to show and clear its placeholder.
TRACE_FILE(L"online/ZozazodorDialog.cpp");

typedef DecoManager::Functions::Zozazodor::Instance BoardInstance;

namespace {

const UINT languageChanged = WM_USER + 20;
const UINT_PTR progressTimer = 0;
// Milliseconds between ticks, about twelve a second; this is also the longest that Send normally
// lags behind a valid picture and address.
const UINT timerPeriod = 80;
const int helpPoints = 11;
const wchar_t oldProcProperty[] = L"QuorvelEditProc";
const wchar_t ownerProperty[] = L"QuorvelEditOwner";

// ASCII only: an accented letter, a dot, a slash or a percent sign is refused, so a name that
// passes needs no escaping in a page address.
bool isLetterOrDigit(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
}

} // namespace

// Keeps a single dialog: a second call only brings the open one to the front. IsWindow also covers
// a handle whose window is already gone, in which case a new dialog is opened.
void BoardInstance::showSubmitDialog(Window* window)
{
    TRACE_HERE();
    if (hwnd && IsWindow(hwnd)) {
        SetForegroundWindow(hwnd);
        return;
    }
    ownerWindow = window;
    HWND parent = window && FunctionHost::instance ? FunctionHost::instance->getHandle(window) : nullptr;
    status.store(ready);
    Template::open(IDD_PICTUREBOARD_SUBMIT, parent, true);
    target.store(hwnd);
}

void BoardInstance::closeDialog()
{
    // Cleared before the window is destroyed, so that code loading target from here on gets null
    // rather than a dying handle.
    target.store(nullptr);
    if (hwnd && IsWindow(hwnd))
        Template::close(0);
    hwnd = nullptr;
    // The static control only displays the bitmap and preview owns it, so it is released after the
    // window has closed.
    preview.release();
}

// Largest size with the picture's proportions that fits the area; 0 x 0 when any side is not
// positive. In an area of 200 x 150, a picture of 800 x 400 has aspect 0.5 against 0.75, so the
// width limits it and the result is 200 x 100. A picture of 400 x 400 has aspect 1, so the height
// limits it and the result is 150 x 150.
SIZE BoardInstance::previewSize(int areaWidth, int areaHeight, int pictureWidth, int pictureHeight)
{
    SIZE size = {0, 0};
    if (areaWidth <= 0 || areaHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0)
        return size;
    const float pictureAspect = float(pictureHeight) / float(pictureWidth);
    const float areaAspect = float(areaHeight) / float(areaWidth);
    if (areaAspect > pictureAspect) {
        size.cx = areaWidth;
        // The cast truncates, so a very flat picture can end at height 0: 1000 x 1 in a width of
        // 200 gives 0.2. The caller must check both sides before creating a bitmap.
        size.cy = LONG(float(areaWidth) * pictureAspect);
    } else {
        size.cy = areaHeight;
        size.cx = LONG(float(areaHeight) / pictureAspect);
    }
    return size;
}

// Takes the file only after all checks pass; a refusal returns false and leaves the earlier
// picture, its preview and its size text in place. Only the size limit is reported to the user.
bool BoardInstance::choosePicture(const String& path)
{
    const intvec2d dimensions = Image::getFileSize(path);
    // Stays -1 when the file cannot be opened, which passes the size limit and is then refused
    // silently below.
    int64_t bytes = -1;
    {
        File file(path, false, true, true);
        if (file.isOpen())
            bytes = file.size();
    }
    if (bytes > maxPictureBytes) {
        Modal::messageBox(hwnd, LanguageManager::getText(L"ZozazodorToLarge").getText(),
                          LanguageManager::getText(L"ZozazodorToLargeHL").getText(), MB_ICONEXCLAMATION);
        return false;
    }
    // Width 0 or a file that is no picture changes nothing.
    if (bytes <= 0 || dimensions.x <= 0 || dimensions.y <= 0)
        return false;
    picturePath = path;
    if (hwnd) {
        HWND frame = GetDlgItem(hwnd, IDC_PICTUREBOARD_FRAME);
        RECT area = {0, 0, 0, 0};
        GetWindowRect(frame, &area);
        // GetWindowRect gives screen coordinates; the two corners are mapped to the dialog's
        // client area.
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&area), 2);
        const SIZE shown =
            previewSize(area.right - area.left - 5, area.bottom - area.top - 20, dimensions.x, dimensions.y);
        String sizeText;
        // For example, 153600 bytes are shown as 150.00 KB.
        sizeText.format(L"%s: %.2f KB", LanguageManager::getText(L"Size").getText(), double(bytes) / 1024.0);
        SetDlgItemTextW(hwnd, IDC_PICTUREBOARD_SIZE, sizeText.getText());
        HWND picture = GetDlgItem(hwnd, IDC_PICTUREBOARD_PREVIEW);
        preview.release();
        if (shown.cx > 0 && shown.cy > 0 && preview.create(picture, false, shown.cx, shown.cy)) {
            StructTexture loaded;
            loaded.loadFile(path, 128, 128, nullptr, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, -1, true);
            if (!loaded.isEmpty() && loaded.copyToBitmap(preview))
                SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(preview.bitmap));
            loaded.release();
        }
    }
    // Set even when no preview could be made: the preview is a display only and does not decide
    // whether the picture can be sent.
    pictureChosen = true;
    return true;
}

void BoardInstance::readEmail()
{
    wchar_t text[emailLength + 1] = {};
    GetDlgItemTextW(hwnd, IDC_PICTUREBOARD_EMAIL, text, emailLength + 1);
    email.setText(text);
    emailValid = email.looksLikeEmail();
}

// Works in ready only, so a tick during sending or after the end cannot enable the button again.
void BoardInstance::refreshSendButton()
{
    if (status.load() == ready)
        EnableWindow(GetDlgItem(hwnd, IDOK), pictureChosen && emailValid);
}

// Stores the status first, so it is kept even without a dialog, then brings buttons, progress and
// status line into line with it. Ready also disables Send; the next timer tick enables it if
// picture and address are still valid.
void BoardInstance::setStatus(int value)
{
    status.store(value);
    if (!hwnd)
        return;
    // Indexed by the status value, so the order must follow the status constants; a value outside
    // 0 to 3 shows no key.
    static const wchar_t* const keys[4] = {L"StatusReady", L"StatusSending", L"StatusCouldNotSend",
                                           L"StatusSuccessful"};
    switch (value) {
    case ready:
    case sending:
        EnableWindow(GetDlgItem(hwnd, IDOK), FALSE);
        break;
    case failed:
        SetDlgItemTextW(hwnd, IDCANCEL, LanguageManager::getText(L"Close").getText());
        break;
    case successful: {
        SetDlgItemTextW(hwnd, IDCANCEL, LanguageManager::getText(L"Close").getText());
        EnableWindow(GetDlgItem(hwnd, IDC_PICTUREBOARD_OPEN), FALSE);
        EnableWindow(GetDlgItem(hwnd, IDOK), FALSE);
        HKEY key = ProgramHost::instance ? ProgramHost::instance->getRegistryKey() : nullptr;
        if (key) {
            SYSTEMTIME today;
            GetLocalTime(&today);
            // Only the day of the month is kept, as one byte: on the 17th the value is 17.
            const BYTE day = BYTE(today.wDay);
            RegSetValueExW(key, L"ZozaZodor", 0, REG_BINARY, &day, 1);
        }
        SendDlgItemMessageW(hwnd, IDC_PICTUREBOARD_PROGRESS, PBM_SETPOS, 100, 0);
        KillTimer(hwnd, progressTimer);
        MessageBeep(MB_ICONINFORMATION);
        // The name is ours (letters and digits): the page stays under the web site.
        bool plain = uploadName.getLength() > 0;
        for (int i = 0; i < uploadName.getLength(); ++i)
            plain = plain && isLetterOrDigit(uploadName.getText()[i]);
        if (plain && FunctionHost::instance) {
            const String page = FunctionHost::instance->webPage(
                String(L"/page-zozazodor_").concatString(uploadName).concatText(L".php").getText());
            openPage(page.getText());
        }
        break;
    }
    default:
        break;
    }
    Sharing::showStatus(hwnd, IDC_PICTUREBOARD_STATUS, value >= 0 && value < 4 ? keys[value] : nullptr);
}

// Also runs on a language change while the dialog is in use, so it must not overwrite state: the
// Cancel or Close caption follows the status, and the size line is left alone once a picture is
// chosen.
void BoardInstance::setTexts()
{
    SetWindowTextW(hwnd, LanguageManager::getText(L"SubmitPicTitle").getText());
    const int state = status.load();
    SetDlgItemTextW(hwnd, IDCANCEL,
                    LanguageManager::getText(state == failed || state == successful ? L"Close" : L"Cancel").getText());
    SetDlgItemTextW(hwnd, IDOK, LanguageManager::getText(L"Send").getText());
    SetDlgItemTextW(hwnd, IDC_PICTUREBOARD_FRAME, LanguageManager::getText(L"Preview").getText());
    SetDlgItemTextW(hwnd, IDC_PICTUREBOARD_OPEN, LanguageManager::getText(L"Open").concatText(L"...").getText());
    if (!pictureChosen)
        SetDlgItemTextW(hwnd, IDC_PICTUREBOARD_SIZE, LanguageManager::getText(L"Size").concatText(L":").getText());
    SetDlgItemTextW(hwnd, IDC_PICTUREBOARD_HELP, LanguageManager::getText(L"Help").getText());
    SetDlgItemTextW(hwnd, IDC_PICTUREBOARD_EMAIL_PROMPT, LanguageManager::getText(L"PleaseEnterEMail").getText());
    if (email.isEmpty())
        SetDlgItemTextW(hwnd, IDC_PICTUREBOARD_EMAIL, LanguageManager::getText(L"EnterEMailField").getText());
}

void BoardInstance::send()
{
    if (status.load() == sending || upload.isRunning() || !pictureChosen || !emailValid)
        return;
    // A fresh name for each submission: an earlier one on the server stays.
    uploadName = Sharing::uploadName(uploadNameLength);
    String user, password;
    account(user, password);
    // Set before the upload starts, so that a result reported by the upload cannot be overwritten
    // by sending.
    setStatus(sending);
    upload.start(user, password);
}

void BoardInstance::cancel()
{
    // While sending the upload is only aborted; the dialog stays.
    if (status.load() == sending || upload.isRunning()) {
        upload.abortTransfer();
        return;
    }
    closeDialog();
}

// GetWindowTextW and SetWindowTextW send messages to this same window and so re-enter this
// procedure; those messages match neither branch and go straight on to the edit's own procedure.
LRESULT CALLBACK BoardInstance::placeholderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC old = reinterpret_cast<WNDPROC>(GetPropW(window, oldProcProperty));
    if (!old)
        return DefWindowProcW(window, message, wParam, lParam);
    const String placeholder = LanguageManager::getText(L"EnterEMailField");
    if (message == WM_SETFOCUS || message == WM_KILLFOCUS) {
        wchar_t text[emailLength + 1] = {};
        GetWindowTextW(window, text, emailLength + 1);
        if (message == WM_SETFOCUS && wcscmp(text, placeholder.getText()) == 0)
            SetWindowTextW(window, L"");
        else if (message == WM_KILLFOCUS && text[0] == 0)
            SetWindowTextW(window, placeholder.getText());
    } else if (message == WM_NCDESTROY) {
        // Last message of the window: the original procedure is put back and the properties
        // removed, as Windows requires before a window is gone. The local old still carries this
        // message on.
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        RemovePropW(window, oldProcProperty);
        RemovePropW(window, ownerProperty);
    }
    return CallWindowProcW(old, window, message, wParam, lParam);
}

// Uses the hwnd member instead of the window argument, so hwnd must be set before WM_INITDIALOG
// arrives.
INT_PTR BoardInstance::dialogProc(HWND, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        HWND edit = GetDlgItem(hwnd, IDC_PICTUREBOARD_EMAIL);
        if (edit) {
            SetPropW(edit, ownerProperty, reinterpret_cast<HANDLE>(this));
            // The old procedure must be stored before the new one is installed; without the
            // property placeholderProc would pass messages to DefWindowProcW and bypass the edit.
            SetPropW(edit, oldProcProperty, reinterpret_cast<HANDLE>(GetWindowLongPtrW(edit, GWLP_WNDPROC)));
            SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&placeholderProc));
        }
        setFontSize(hwnd, IDC_PICTUREBOARD_HELP, helpPoints);
        const String forum =
            FunctionHost::instance ? FunctionHost::instance->webPage(L"/page-forum.php") : String();
        HyperLink::attachItem(IDC_PICTUREBOARD_HELP, hwnd, helpLink, forum.getText());
        pictureChosen = false;
        emailValid = false;
        // Cleared before setTexts runs below, which writes the placeholder only when the address
        // is empty.
        email = String();
        picturePath = String();
        setStatus(ready);
        SetTimer(hwnd, progressTimer, timerPeriod, nullptr);
        if (ownerWindow && decoration && FunctionHost::instance) {
            OrientedBox local, placed;
            local.setFromBBox(*definition.mesh.getBounds());
            matrix3d world;
            // The mesh's box goes through the mesh transform first and the decoration's world
            // matrix second, giving the board's place in the world for positioning the dialog
            // beside it.
            world.multiply(definition.transform, decoration->worldMatrix);
            local.transform(placed, world);
            FunctionHost::instance->placeDialogNear(ownerWindow, hwnd, placed);
        }
        setTexts();
        return 1;
    }
    case languageChanged:
        setTexts();
        return 1;
    case WM_TIMER:
        if (status.load() == ready)
            refreshSendButton();
        else if (status.load() == sending)
            SendDlgItemMessageW(hwnd, IDC_PICTUREBOARD_PROGRESS, PBM_SETPOS, WPARAM(upload.getProgress() * 100.0f),
                                0);
        return 1;
    case Sharing::statusMessage:
        setStatus(int(wParam));
        return 1;
    case Sharing::loginFailedMessage:
        // A refused login leaves the dialog ready: Send tries again.
        setStatus(ready);
        Sharing::showStatus(hwnd, IDC_PICTUREBOARD_STATUS, L"StatusCouldNotSend");
        return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_PICTUREBOARD_EMAIL:
            readEmail();
            return 1;
        case IDC_PICTUREBOARD_OPEN: {
            if (status.load() != ready)
                return 1;
            String path;
            // The filter is a list of pairs ended by two nulls: the written one and the literal's
            // own.
            if (askOpenFile(nullptr, path, hwnd, 0, L"JPEG (*.jpg, *.jpeg)\0*.jpg;*.jpeg\0"))
                choosePicture(path);
            return 1;
        }
        case IDOK:
            if (status.load() != sending)
                send();
            return 1;
        case IDCANCEL:
            cancel();
            return 1;
        default:
            return 0;
        }
    case WM_DESTROY:
        KillTimer(hwnd, progressTimer);
        deleteFont(hwnd, IDC_PICTUREBOARD_HELP);
        return 0;
    default:
        return 0;
    }
}
