// The "Send Design" dialog: a preview of the room dressed in a theme, its size and an upload
// of the theme file, its name and two preview bitmaps to the maker's FTP server. Also the
// pieces both uploads share (accounts, numbers, name texts, preview bitmaps, status line).
#pragma once

#include "core/Color.h"
#include "core/String.h"
#include "core/Surface.h"
#include "platform/DialogBitmap.h"
#include "platform/FTPClientModeless.h"
#include "shell/PictureUpload.h"

#include <windows.h>

#include <atomic>
#include <stdint.h>
#include <vector>

class FileArray;

class Design
{
public:
    enum State { stateReady = 0, stateSending = 1, stateFailed = 2, stateSuccessful = 3 };

    static const int dialogId = 192;
    enum Control {
        previewFrame = 1035, nameLabel = 1165, nameText = 1166, sizeLabel = 1164, sizeText = 1167,
        question = 1039, progressBar = 1008, statusLine = 1174, previewGroup = 1168
    };
    // The rendered picture's size and the dialog preview's height.
    static const int pictureWidth = 1024;
    static const int pictureHeight = 640;
    static const int previewHeight = 95;

    // One upload on its own FTP session. Everything it sends is copied in before start; the
    // dialog reads its state and progress on its timer.
    class Upload : public PictureUpload
    {
    public:
        // Starts with the design account (service settings).
        Upload(const String& themePath, const surface2d<Color24>& picture, const std::vector<int>& widths);
        // Stops and joins the session before the path goes.
        ~Upload() override;
        // The theme file, the name text and the previews, after the login.
        void transfer() override;

    private:
        String themePath;
    };

    Design();
    ~Design();

    // Opens the dialog for the theme file (an open one comes to the front, unchanged).
    void show(const String& themePath);
    // True when a design of that name (file name without extension) was sent in this run.
    bool wasSent(const String& name) const;
    void clearSentList();
    void setPreviewWidths(const std::vector<int>& widths);
    // The theme path's file name with extension.
    String getFileName() const;
    // The room dressed in the theme, from preset 0, into the picture and the preview.
    void makeScreenshot();
    // The theme file's length plus the previews' allowance, "%.2f MB".
    String getSizeText() const;
    // The state's status line and buttons.
    void setStatus(int state);
    // The preview, the picture and the upload (stopped and joined) freed.
    void close();
    // Close, then the window destroyed.
    void closeDialog();

    HWND getWindow() const { return hwnd; }
    int getState() const { return state; }
    Upload* getUpload() const { return upload; }
    const surface2d<Color24>& getPicture() const { return picture; }
    const DialogTools::Bitmap& getPreview() const { return preview; }

    static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // ---- Shared by both uploads

    // The FTP host and port (service settings "FtpHost", "FtpPort").
    static String ftpHost();
    static uint16_t ftpPort();
    // An account's user and password from the service settings, the given values as defaults.
    static void account(const wchar_t* userKey, const wchar_t* userDefault, const wchar_t* passwordKey,
                        const wchar_t* passwordDefault, String& user, String& password);
    // The upload number: minutes since 2012 of the local time (a seam for tests).
    static int32_t (*uploadNumber)();
    // "%012i" + suffix + extension.
    static String remoteName(int32_t number, const wchar_t* suffix, const wchar_t* extension);
    // A text file: EF BB BF and the text in UTF-8; null when it cannot be made. It deletes
    // itself on close.
    static FileArray* nameFile(const String& text);
    // The preview of width w (height by the picture's proportion, at least 1) as a BMP in
    // memory (deleting itself on close); null when it cannot be made.
    static FileArray* previewFile(surface2d<ColorValue24>& picture, int width, int32_t capacity);
    // The preview's height for a width.
    static int previewHeightFor(const surface2d<Color24>& picture, int width);
    // The dialog's preview sized from the picture (frame 1035, group 1168) and filled.
    static void showPreview(HWND dialog, DialogTools::Bitmap& bitmap, surface2d<Color24>& picture);
    // "Status: ..." and the buttons for the state.
    static void showStatus(HWND dialog, int state);
    // "%.2f MB" of bytes.
    static String megabytes(double bytes);
    // The stored files of a list closed and freed.
    static void freeFiles(Network::FTPClient::File* files, int count);
    // A seam for the beep at the end of an upload.
    static BOOL(WINAPI* messageBeep)(UINT type);

private:
    void applyUpload();

    HWND hwnd;
    int state;
    String themePath;
    std::vector<int> previewWidths;
    surface2d<Color24> picture;
    DialogTools::Bitmap preview;
    Upload* upload;
};

extern Design design;

// Start-up: the preview widths 783 and 183 for both uploads and the settings page's send hooks.
void installDesignUploads();
// Shut-down: the upload dialogs closed (their sessions joined) and the sent list emptied.
void freeDesignUploads();
