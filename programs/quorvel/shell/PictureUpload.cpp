// The upload session both picture dialogs start.
#include "shell/PictureUpload.h"

#include "shell/Design.h"

#include <commctrl.h>

// Runs an FTP session around a private copy of a picture and its preview widths: start() looks up
// the login and hands it to the base session, and a dialog then polls showProgress() for the bar
// and the state.
PictureUpload::PictureUpload(const Account& keys, const surface2d<Color24>& source, const std::vector<int>& previewWidths)
    : Network::FTPClientModeless(Design::ftpHost(), Design::ftpPort()), state(Design::stateReady),
      widths(previewWidths), account(keys)
{
    if (source.columns)
        picture.copyFrom(source, false);
}

PictureUpload::~PictureUpload()
{
    stop();
}

int PictureUpload::start()
{
    String user, password;
    Design::account(account.userKey, account.userDefault, account.passwordKey, account.passwordDefault, user,
                    password);
    return FTPClientModeless::start(user, password);
}

bool PictureUpload::cancelSending()
{
    if (state.load() != Design::stateSending)
        return false;
    cancel();
    return true;
}

int PictureUpload::showProgress(HWND dialog, int progressBar)
{
    // The cast cuts the fraction off, so a progress of 0.995 still shows as 99.
    SendDlgItemMessageW(dialog, progressBar, PBM_SETPOS, WPARAM(int(getProgress() * 100.0f)), 0);
    return state.load();
}
