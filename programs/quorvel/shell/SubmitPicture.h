// The picture submission dialog of the picture board: a JPEG of the user's (5 MiB at most)
// with a preview and its size, the sender's e-mail address, and an FTP upload of the picture
// and the address under one random name to the picture account. A success opens the result
// page and blocks further submissions on the same day of the month.
#pragma once

#include "core/String.h"
#include "platform/DialogBitmap.h"
#include "platform/DialogTemplate.h"
#include "platform/FTPClientModeless.h"

#include <windows.h>

#include <atomic>
#include <stdint.h>

class SubmitPicture : public ::Template, public Network::FTPClientModeless
{
public:
    enum Status { statusReady = 0, statusSending = 1, statusFailed = 2, statusSuccessful = 3 };
    static const int dialogId = 393;
    enum Control {
        openButton = 1271, sizeLabel = 1164, previewGroup = 1168, previewPicture = 1035, eMailGroup = 1188,
        eMailField = 1237, progressBar = 1008, statusLine = 1174
    };
    static const UINT timerId = 0;
    static const UINT timerMs = 80;
    // The largest picture file accepted.
    static const int64_t maxFileBytes = 5242880;
    // The registry value that holds the day of the month of the last success (1 byte).
    static const wchar_t dayValue[];

    // The FTP host and port of the picture account ("PictureFtpHost", "FtpPort"); key: the
    // program's registry key.
    explicit SubmitPicture(HKEY key);
    // A running upload aborted and joined before anything goes; the window destroyed.
    ~SubmitPicture() override;

    // The daily limit: today's stored day shows the information box over owner instead.
    // Otherwise the dialog (an open one comes to the front).
    void open(HWND owner);
    // A running upload aborted and joined, the preview freed, the window destroyed.
    void close();

    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // On the upload's worker after the login: the picture and the address file.
    void transfer() override;

    // The address test: longer than 6 characters with an "@" and a "." after it.
    static bool isEMail(const wchar_t* text);
    // "%.2f KB" of bytes / 1024.
    static String sizeText(int64_t bytes);
    // The file's size in bytes; -1 when it cannot be opened.
    static int64_t fileSize(const String& path);
    // The fitted preview of a picture of height / width r in a group box of width x height.
    static SIZE fitPreview(int width, int height, float r);
    // The result page of a name: "http://" + the web host + "/menu-zozazodor_<name>.php".
    static String resultPage(const String& name);

    // The stored day of the month; 0 when missing or unreadable.
    int storedDay() const;
    int getStatus() const { return shown; }
    const String& getUploadName() const { return uploadName; }
    const String& getPicturePath() const { return picturePath; }

    // Fills the placeholder back and forth for the e-mail field.
    static LRESULT CALLBACK eMailEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    // The controls of a status, on the main thread.
    void setStatus(int status);
    // The button 1271: asks for a picture and takes it when it fits.
    void choosePicture();
    void send();
    void loadPreview(const SIZE& size);

    HKEY key;
    // Published by the worker, applied by the timer.
    std::atomic<int> status;
    // The status the controls show.
    int shown;
    DialogTools::Bitmap preview;
    String picturePath;
    String eMail;
    String uploadName;
    int pictureChosen;
    int eMailValid;
    // The upload's own copies, made before it starts.
    String sendPath;
    String sendAddress;
    String sendName;
};
