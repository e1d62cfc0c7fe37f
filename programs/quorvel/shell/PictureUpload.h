// What the design and the screenshot uploads share: an FTP session with a copy of the
// picture and the preview widths, started with an account from the service settings, and the
// dialogs' polling of its progress and state.
#pragma once

#include "core/Color.h"
#include "core/Surface.h"
#include "platform/FTPClientModeless.h"

#include <windows.h>

#include <atomic>
#include <new>
#include <vector>

class PictureUpload : public Network::FTPClientModeless
{
public:
    // The service settings' keys of an account and the values used without them.
    struct Account {
        const wchar_t* userKey;
        const wchar_t* userDefault;
        const wchar_t* passwordKey;
        const wchar_t* passwordDefault;
    };

    // The dialogs' timer that polls the upload (every 100 ms).
    static const UINT progressTimer = 1;

    // Copies the picture (when there is one) and the widths; the FTP host and port from the
    // service settings.
    PictureUpload(const Account& account, const surface2d<Color24>& picture, const std::vector<int>& widths);
    // Stops and joins the session before the copies go. A derived class with fields of its
    // own stops in its destructor too, before those go.
    ~PictureUpload() override;

    // Starts the session with the account; 0 when it could not.
    int start();
    // Asks a running transfer to end: the file in transfer goes on, its reply then fails.
    void cancel() { abort(); }
    // Cancels when the upload is sending; false (nothing done) otherwise.
    bool cancelSending();
    // The dialog's progress bar set to the upload's progress; gives the published state.
    int showProgress(HWND dialog, int progressBar);

    // A new upload started; null (the upload freed) when it could not be made or started.
    template <class T, class... Arguments>
    static T* startNew(Arguments&&... arguments)
    {
        T* upload = new (std::nothrow) T(static_cast<Arguments&&>(arguments)...);
        if (upload && !upload->start()) {
            delete upload;
            upload = nullptr;
        }
        return upload;
    }

    // 0 ready (also after a refused login), 1 sending, 2 failed, 3 successful.
    std::atomic<int> state;

protected:
    surface2d<Color24> picture;
    std::vector<int> widths;

private:
    Account account;
};
