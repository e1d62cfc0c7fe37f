// What the share and screenshot dialogs have in common: the maker's FTP server and its
// accounts (service settings whose defaults are the built-in values; never logged), the web
// server's requests, the upload names and the status line.
#pragma once

#include "core/String.h"

#include <windows.h>

#include <stdint.h>

namespace Sharing
{
    // The three upload accounts.
    enum Account
    {
        designAccount,
        decorationAccount,
        screenshotAccount
    };

    // Service settings of the FTP server: "FtpHost" and "FtpPort" (built in: 21).
    String ftpHost();
    uint16_t ftpPort();
    // The account's user and password (settings "ShareDesignUser", "ShareDesignPassword",
    // "ShareDecoUser", "ShareDecoPassword", "ScreenshotUser", "ScreenshotPassword").
    void account(Account which, String& user, String& password);

    // GET of path followed by argument on the maker's web server ("WebHost", "HttpPort");
    // the body as text, empty on failure.
    String webRequest(const wchar_t* path, const String& argument);

    // A fresh name of 16 letters and digits. The random generator is seeded for the calling
    // thread first, so that workers started one after another draw different names.
    String uploadName();
    // The same with length letters and digits.
    String uploadName(int length);

    // Static item shows "<Status>: <text of key>" (key null: an empty text).
    void showStatus(HWND dialog, int item, const wchar_t* key);
    // "%.2f MB" of bytes.
    String megabytes(int64_t bytes);

    // Bytes of one uploaded picture as the size counts it: 783 x 470 x 3.
    const int64_t pictureBytes = 783 * 470 * 3;
    // The upload picture's width.
    const int pictureWidth = 783;
    // Messages a worker posts to its dialog: a new status (wParam), a refused login.
    const UINT statusMessage = WM_APP + 61;
    const UINT loginFailedMessage = WM_APP + 62;
}
