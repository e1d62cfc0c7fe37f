// The update information dialog over the version check's result.
#include "shell/UpdateInfo.h"

#include "shell/Quorvel.h"
#include "shell/Update.h"

#include "core/CrashTrace.h"
#include "core/Image.h"
#include "platform/WebAddress.h"

// Shows the stored result of the version check in a dialog with a picture, a news link and a
// download button. show opens it, WM_INITDIALOG fills it, and updateTexts can be called again
// while it is open. The versions come from the global update object, so check or compare has to
// run first. The title font outlives the window and belongs to this object.
TRACE_FILE(L"shell/UpdateInfo.cpp");

UpdateInfo updateInfo;

UpdateInfo::UpdateInfo() : parent(nullptr), titleFont(nullptr) {}

UpdateInfo::~UpdateInfo()
{
    // The window goes before the font, because its title control still uses it.
    if (hwnd && IsWindow(hwnd))
        DestroyWindow(hwnd);
    if (titleFont)
        DeleteObject(titleFont);
}

void UpdateInfo::show(HWND owner)
{
    parent = owner;
    open(dialogId, owner, true);
}

void UpdateInfo::updateTexts()
{
    if (!hwnd || !IsWindow(hwnd))
        return;
    HDC screen = GetDC(nullptr);
    // Turns 13 points into pixels: at 96 dpi 13 * 96 / 72 rounds to 17, so the height is -17. The
    // minus sign asks for character height instead of cell height.
    const int height = -MulDiv(13, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    HFONT font = CreateFontW(height, 0, 0, 0, 600, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Arial");
    SendDlgItemMessageW(hwnd, controlTitle, WM_SETFONT, WPARAM(font), TRUE);
    // The previous font is deleted only after the control has received the new one, so it never
    // draws with a deleted font.
    if (titleFont)
        DeleteObject(titleFont);
    titleFont = font;
    SetWindowTextW(hwnd, Quorvel::getText(L"UpdateInfo").getText());
    const String& available = update.getAvailableVersion();
    String title;
    // The translated title is itself the format string, so each language's text must suit a single
    // text argument, the available version.
    title.format(Quorvel::getText(L"NewVersionAvTitle").getText(), available.getText());
    SetDlgItemTextW(hwnd, controlTitle, title.getText());
    SetDlgItemTextW(hwnd, controlGroup, available.getText());
    SetDlgItemTextW(hwnd, controlDownload, Quorvel::getText(L"Download").getText());
    const String installed =
        Quorvel::getText(L"InstalledVersion").concatText(L": ").concatString(update.getInstalledVersion());
    SetDlgItemTextW(hwnd, controlInstalled, installed.getText());
    SetDlgItemTextW(hwnd, controlNews, Quorvel::getText(L"News").getText());
}

INT_PTR UpdateInfo::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        TRACE_HERE();
        // Stored first, since updateTexts returns at once without a valid window.
        hwnd = window;
        const HWND area = GetDlgItem(window, controlPicture);
        // A bitmap that already exists is used again; otherwise one is created to fit the area. If
        // that fails, the dialog opens without a picture.
        if (area && (picture.bitmap || picture.create(area, false, pictureWidth, pictureHeight))) {
            Image image;
            Image::loadFromResource(image, pictureId, String(L"tga"));
            if (image.data) {
                Image::copyToBitmap(image, picture.preview(), true);
                SendMessageW(area, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(picture.bitmap));
            }
            // The pixels have been copied into the bitmap by now, so the decoded image is released
            // whether or not it was loaded.
            image.release();
        }
        DialogTools::HyperLink::attachItem(controlNews, window, newsLink, Quorvel::getText(L"NewsLink").getText());
        updateTexts();
        return 1;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == controlDownload) {
            WinShell::openWebAddress(Quorvel::getText(L"DownloadLink").getText());
            return 1;
        }
        // The dialog manager also sends IDCANCEL for the Esc key and the close box, so every way
        // of dismissing the dialog ends here.
        if (LOWORD(wParam) == IDCANCEL) {
            close(0);
            return 1;
        }
        return 0;
    case WM_DESTROY:
        // The picture's bitmap belongs to the area, which goes with the window.
        picture.release();
        // With the handle cleared, updateTexts and the destructor leave the destroyed window
        // alone.
        hwnd = nullptr;
        return 0;
    default:
        return 0;
    }
}
