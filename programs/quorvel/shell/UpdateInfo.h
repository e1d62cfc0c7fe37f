// The update information dialog: the new version, its picture, a news link and the download
// button. Modeless, at most one.
#pragma once

#include "platform/DialogBitmap.h"
#include "platform/DialogHyperLink.h"
#include "platform/DialogTemplate.h"

#include <windows.h>

class UpdateInfo : public Template
{
public:
    static const int dialogId = 300;
    static const int pictureId = 302;
    enum Control {
        controlTitle = 1210,
        controlGroup = 1216,
        controlPicture = 1213,
        controlDownload = 1208,
        controlInstalled = 1155,
        controlNews = 1221
    };
    static const int pictureWidth = 261;
    static const int pictureHeight = 202;

    UpdateInfo();
    ~UpdateInfo() override;

    // Opens dialog 300 modeless over parent, or brings the open one to the front.
    void show(HWND parent);
    // Writes every text of the open dialog (nothing while it is closed).
    void updateTexts();
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    HWND parent;
    DialogTools::Bitmap picture;
    DialogTools::HyperLink newsLink;
    HFONT titleFont;
};

extern UpdateInfo updateInfo;
