// The picture submission dialog and its upload.
#include "shell/SubmitPicture.h"

#include "shell/Design.h"
#include "shell/Quorvel.h"

#include "core/Date.h"
#include "core/File.h"
#include "core/FileArray.h"
#include "core/PictureCodec.h"
#include "core/StringConvert.h"
#include "core/Surface.h"
#include "platform/Registry.h"
#include "platform/ServiceSettings.h"
#include "platform/WebAddress.h"

#include <commctrl.h>

#include <new>
#include <wchar.h>

// Lets the user pick a JPEG, shows a preview and uploads it by FTP together with a small text file
// holding the e-mail address. The dialog's thread checks the input, copies what the upload needs
// and starts a worker; the worker touches no controls and reports only through status. A timer on
// the dialog's thread compares status with shown, the state last displayed, and lets setStatus
// bring the controls up to date. A success stores the day in the registry, and open refuses
// another submission while that day is today's.
const wchar_t SubmitPicture::dayValue[] = L"UserBoard";

namespace {

const wchar_t previousProcProperty[] = L"QuorvelSubmitPictureEdit";
// Pairs of a name and its patterns, each ended by a null; the literal's own terminator adds the
// second null that ends the list.
const wchar_t jpegFilter[] = L"JPEG (*.jpg, *.jpeg)\0*.jpg;*.jpeg\0";

String text(const wchar_t* key)
{
    return Quorvel::getText(key);
}

int todaysDay()
{
    Date date;
    date.today();
    return date.getDay();
}

// One entry of the list store; its source is freed with it.
struct Entry : Network::FTPClient::File
{
    ~Entry() override
    {
        // The entry owns its source, so transfer needs no clean-up of its own; a source that could
        // not be made is null and skipped.
        if (file) {
            file->close();
            delete file;
        }
    }
};

} // namespace

SubmitPicture::SubmitPicture(HKEY programKey)
    : Network::FTPClientModeless(ServiceSettings::getText(L"PictureFtpHost", Design::ftpHost().getText()),
                                 Design::ftpPort()),
      key(programKey), status(statusReady), shown(statusReady), pictureChosen(0), eMailValid(0)
{
}

SubmitPicture::~SubmitPicture()
{
    close();
}

// Gives 0 when there is no key or the one-byte value cannot be read, which open takes as no
// submission today.
int SubmitPicture::storedDay() const
{
    uint8_t day = 0;
    if (!key || WinShell::queryRegistryValue(key, dayValue, &day, 1) != 1)
        return 0;
    return day;
}

void SubmitPicture::open(HWND owner)
{
    if (storedDay() == todaysDay()) {
        Quorvel::messageBoxKeys(owner, L"UserBoardWait", L"UserBoardWaitHL", MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The dialog gets no parent; owner serves only the message box above.
    Template::open(dialogId, nullptr, true);
}

void SubmitPicture::close()
{
    // The worker reads the copies and the sources: it ends before anything goes.
    if (isRunning())
        stop();
    preview.release();
    if (hwnd)
        Template::close(0);
}

// A rough check, not a full one: an @, a dot somewhere after the first @, and more than six
// characters. One letter, @, one letter, a dot and a three-letter ending make seven and pass; with
// a two-letter ending they make six and do not.
bool SubmitPicture::isEMail(const wchar_t* address)
{
    if (!address)
        return false;
    const int length = countWideChars(address);
    int at = -1;
    for (int i = 0; i < length && at < 0; ++i)
        if (address[i] == L'@')
            at = i;
    if (at < 0 || length <= 6)
        return false;
    for (int i = at; i < length; ++i)
        if (address[i] == L'.')
            return true;
    return false;
}

String SubmitPicture::sizeText(int64_t bytes)
{
    String out;
    // 1536 bytes give "1.50 KB".
    out.format(L"%.2f KB", double(bytes) / 1024.0);
    return out;
}

// Gives -1 when the file cannot be opened or measured, so an empty file's 0 stays distinct.
// Sharing for writing lets it open a file that another program is writing to.
int64_t SubmitPicture::fileSize(const String& path)
{
    HANDLE file = CreateFileW(path.getText(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    LARGE_INTEGER size;
    const BOOL ok = GetFileSizeEx(file, &size);
    CloseHandle(file);
    return ok ? int64_t(size.QuadPart) : -1;
}

// Fits a picture of ratio r, height by width, into the group less 5 pixels across and 20 down. A
// group of 205 by 170 leaves 200 by 150, a ratio of 0.75. With r 0.5625 the width is the limit:
// 200 by 112, the fraction cut off. With r 1.5 the height is: 100 by 150. r must be above 0.
SIZE SubmitPicture::fitPreview(int width, int height, float r)
{
    const float w = float(width - 5);
    const float h = float(height - 20);
    SIZE size;
    if (h / w <= r) {
        size.cy = LONG(h);
        size.cx = LONG(h / r);
    } else {
        size.cx = LONG(w);
        size.cy = LONG(w * r);
    }
    return size;
}

String SubmitPicture::resultPage(const String& name)
{
    String address;
    address.format(L"http://%s/menu-zozazodor_%s.php", Quorvel::getWebHost().getText(), name.getText());
    return address;
}

void SubmitPicture::setStatus(int value)
{
    static const wchar_t* const keys[4] = {L"StatusReady", L"StatusSending", L"StatusCouldNotSend",
                                           L"StatusSuccessful"};
    // A value out of range counts as ready, which also keeps the index into keys valid.
    if (value < statusReady || value > statusSuccessful)
        value = statusReady;
    // Recorded even without a window, since send and the timer decide by shown.
    shown = value;
    if (!hwnd)
        return;
    // In the ready state the timer enables Send again once its conditions hold.
    if (value == statusReady || value == statusSending)
        EnableWindow(GetDlgItem(hwnd, IDOK), FALSE);
    if (value == statusFailed || value == statusSuccessful)
        SetDlgItemTextW(hwnd, IDCANCEL, text(L"Close").getText());
    if (value == statusSuccessful) {
        EnableWindow(GetDlgItem(hwnd, openButton), FALSE);
        EnableWindow(GetDlgItem(hwnd, IDOK), FALSE);
        // The day is stored only here, so a failed upload does not use up the day's submission.
        const uint8_t day = uint8_t(todaysDay());
        if (key)
            WinShell::setRegistryValue(key, dayValue, &day, 1, REG_BINARY);
        SendDlgItemMessageW(hwnd, progressBar, PBM_SETPOS, 100, 0);
        // Success is final for this opening, so there is nothing left to poll.
        KillTimer(hwnd, timerId);
        Design::messageBeep(MB_ICONASTERISK);
        WinShell::openWebAddress(resultPage(sendName).getText());
    }
    String line;
    line.format(L"%s %s", text(L"SendScreenshotStatus").getText(), text(keys[value]).getText());
    SetDlgItemTextW(hwnd, statusLine, line.getText());
}

LRESULT CALLBACK SubmitPicture::eMailEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const WNDPROC previous = reinterpret_cast<WNDPROC>(GetPropW(window, previousProcProperty));
    switch (message) {
    case WM_SETFOCUS: {
        wchar_t current[260] = {};
        GetWindowTextW(window, current, 260);
        // The prompt is ordinary text in the field, so it is removed on focus only if it is still
        // unchanged; a typed address stays.
        if (wcscmp(text(L"ZozazodorEnterEMail").getText(), current) == 0)
            SetWindowTextW(window, L"");
        break;
    }
    case WM_KILLFOCUS:
        // A field left empty gets the prompt back. The break passes the message on to the former
        // procedure, which needs it for its own focus handling.
        if (GetWindowTextLengthW(window) == 0)
            SetWindowTextW(window, text(L"ZozazodorEnterEMail").getText());
        break;
    case WM_DESTROY:
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        RemovePropW(window, previousProcProperty);
        break;
    default:
        break;
    }
    return previous ? CallWindowProcW(previous, window, message, wParam, lParam)
                    : DefWindowProcW(window, message, wParam, lParam);
}

void SubmitPicture::loadPreview(const SIZE& size)
{
    PictureCodec::Pixels pixels;
    HWND control = GetDlgItem(hwnd, previewPicture);
    // The bitmap is made one pixel narrower than the fitted size, so a width below 2 would leave
    // nothing to create.
    if (!control || size.cx < 2 || size.cy < 1 || !PictureCodec::decodeFile(picturePath.getText(), pixels, false))
        return;
    surface2d<Color24> picture;
    picture.allocate(pixels.width, pixels.height);
    if (!picture.getData())
        return;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            // Four bytes a pixel, in rows without padding: in a picture 100 wide, pixel (3, 2)
            // starts at (200 + 3) * 4 = 812. The blue, green, red order is turned round for
            // Color24.
            const uint8_t* p = pixels.bgra + (size_t(y) * size_t(pixels.width) + size_t(x)) * 4;
            picture.pixel(x, y) = Color24(p[2], p[1], p[0]);
        }
    preview.release();
    if (!preview.create(control, false, int(size.cx) - 1, int(size.cy)))
        return;
    preview.copy(picture);
    SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(preview.bitmap));
}

// The choice is replaced only after the size, the format and the limit have been checked, so a
// cancelled or refused file leaves the earlier picture in place.
void SubmitPicture::choosePicture()
{
    String path = picturePath;
    if (!DialogTools::askOpenFile(nullptr, path, hwnd, 0, jpegFilter))
        return;
    int width = 0, height = 0;
    if (!PictureCodec::getFileSize(path.getText(), width, height) || width <= 0 || height <= 0)
        return;
    const float r = float(height) / float(width);
    const int64_t bytes = fileSize(path);
    if (bytes < 0)
        return;
    if (bytes > maxFileBytes) {
        Quorvel::messageBoxKeys(hwnd, L"ZozazodorToLarge", L"ZozazodorToLargeHL", MB_OK | MB_ICONWARNING);
        return;
    }
    picturePath = path;
    RECT box = {};
    // Without the group the box stays empty, the fitted width comes out negative and loadPreview
    // returns without a preview.
    if (HWND group = GetDlgItem(hwnd, previewGroup)) {
        GetWindowRect(group, &box);
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&box), 2);
    }
    const SIZE fitted = fitPreview(int(box.right - box.left), int(box.bottom - box.top), r);
    String label;
    label.format(L"%s %s", text(L"ScreenshotSize").getText(), sizeText(bytes).getText());
    SetDlgItemTextW(hwnd, sizeLabel, label.getText());
    EnableWindow(GetDlgItem(hwnd, IDOK), TRUE);
    loadPreview(fitted);
    pictureChosen = 1;
}

void SubmitPicture::send()
{
    // Shown must be ready, so after a success or a failure nothing more is sent until the dialog
    // is opened again and WM_INITDIALOG resets the state.
    if (status.load() == statusSending || isRunning() || shown != statusReady || !pictureChosen)
        return;
    // The worker gets copies: the field may change while it runs.
    sendPath = picturePath;
    sendAddress = eMailValid ? eMail : String(L"Unknown");
    sendName = uploadName;
    String user = ServiceSettings::getText(L"PictureFtpUser", L"pictures@quorvel.com");
    String password = ServiceSettings::getText(L"PictureFtpPassword", L"Tr7wKp2xQz5m");
    FTPClientModeless::start(user, password);
}

void SubmitPicture::transfer()
{
    // Published first, so that the next timer tick shows the sending state.
    status.store(statusSending);
    Entry entries[2];
    // Both files carry the same random name, which keeps picture and address together.
    entries[0].name = sendName.concatText(L".jpg");
    ::File* picture = new (std::nothrow) ::File(sendPath, false, true, true);
    // A picture that cannot be opened becomes null, and the condition below then reports failure
    // without starting a transfer.
    if (picture && !picture->isOpen()) {
        delete picture;
        picture = nullptr;
    }
    entries[0].file = picture;
    entries[1].name = sendName.concatText(L".txt");
    FileArray* address = new (std::nothrow) FileArray(64);
    if (address) {
        const AnsiString bytes = sendAddress.toAnsi();
        address->write(bytes.data, bytes.length);
        // Writing left the position at the end; without the rewind the upload would read from
        // there.
        address->seek(0, SEEK_SET);
    }
    entries[1].file = address;
    const bool sent = picture && address && storeFiles(entries, 2);
    status.store(sent ? statusSuccessful : statusFailed);
}

INT_PTR SubmitPicture::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        POINT cursor;
        GetCursorPos(&cursor);
        // The dialog opens at the mouse pointer; SWP_NOSIZE makes the two zeros for the size
        // irrelevant.
        SetWindowPos(window, nullptr, cursor.x, cursor.y, 0, 0, SWP_NOSIZE | SWP_NOOWNERZORDER | SWP_NOZORDER);
        if (HWND field = GetDlgItem(window, eMailField)) {
            SetPropW(field, previousProcProperty, reinterpret_cast<HANDLE>(GetWindowLongPtrW(field, GWLP_WNDPROC)));
            SetWindowLongPtrW(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(eMailEditProc));
        }
        SetWindowTextW(window, text(L"SubmitPic").getText());
        SetDlgItemTextW(window, IDCANCEL, text(L"Cancel").getText());
        SetDlgItemTextW(window, IDOK, text(L"Send").getText());
        SetDlgItemTextW(window, previewGroup, text(L"Preview").getText());
        SetDlgItemTextW(window, openButton, text(L"OpenPicture").getText());
        SetDlgItemTextW(window, sizeLabel, text(L"ScreenshotSize").getText());
        SetDlgItemTextW(window, eMailGroup, text(L"PleaseEnterEMail").getText());
        SetDlgItemTextW(window, eMailField, text(L"ZozazodorEnterEMail").getText());
        SendDlgItemMessageW(window, progressBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
        // A new name for each opening.
        uploadName.makeRandom(12);
        picturePath = String();
        pictureChosen = 0;
        // Cleared after the field got its prompt, because setting that text can already have run
        // the eMailField case below.
        eMailValid = 0;
        // Status and shown are both set to ready before the timer starts, so a result from an
        // earlier opening is not displayed again.
        status.store(statusReady);
        setStatus(statusReady);
        SetTimer(window, timerId, timerMs, nullptr);
        return 1;
    }
    case WM_TIMER: {
        // The upload's published status comes to the controls here, on the dialog's thread.
        const int now = status.load();
        // As setStatus records the new value in shown, a change is handled once; the result page
        // therefore opens once and not at each tick.
        if (now != shown)
            setStatus(now);
        // Send follows the picture, the address and the worker at each tick. While sending,
        // progress is scaled to the bar's range: 0.5 sets 50.
        if (shown == statusReady)
            EnableWindow(GetDlgItem(window, IDOK), pictureChosen && eMailValid && !isRunning());
        else if (shown == statusSending)
            SendDlgItemMessageW(window, progressBar, PBM_SETPOS, WPARAM(int(getProgress() * 100.0f)), 0);
        return 0;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case eMailField: {
            wchar_t field[260] = {};
            GetDlgItemTextW(window, eMailField, field, 260);
            eMail = String(field);
            // Judged again at each notification of the field, so the timer sees the state of the
            // latest text.
            eMailValid = isEMail(field) ? 1 : 0;
            return 0;
        }
        case openButton:
            choosePicture();
            return 0;
        case IDOK:
            send();
            return 0;
        case IDCANCEL:
            // During an upload Cancel calls abort and leaves the dialog open. The second test
            // covers the time before the first tick, when the worker has published sending but
            // shown is still ready.
            if (shown == statusSending || (status.load() == statusSending && isRunning()))
                abort();
            else
                close();
            return 1;
        default:
            return 0;
        }
    case WM_CLOSE:
        // Closing the window takes the same path as Cancel, so it too aborts a running upload
        // first.
        SendMessageW(window, WM_COMMAND, IDCANCEL, 0);
        return 1;
    default:
        return 0;
    }
}
