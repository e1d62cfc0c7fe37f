// The version history: a modeless dialog with the releases named by the language pack
// ("VersionCount", "Version_%02i") and the notes of the chosen one ("Version_%02i_%c").
// The information dialog's "Version history" link opens it.
#pragma once

#include "platform/DialogHyperLink.h"
#include "platform/DialogTools.h"

#include <windows.h>

class VersionHistory : public DialogTools, public DialogTools::HyperLink
{
public:
    static const int dialogId = 246;
    static const int notesList = 1126;
    static const int releasesList = 1177;

    VersionHistory();
    ~VersionHistory() override;

    // The link's open: the open dialog comes to the front, else dialog 246 is made modeless,
    // owned by the main window, and shown. TRUE when the dialog exists afterwards.
    BOOL openLink() override;
    // Destroys the dialog (the program's close-all step).
    void close();
    // The releases, newest first, into the releases list; the newest selected and shown.
    void fillReleases();
    // Notes "L:" and "S:" of release as "- " lines in the notes list, up to the first
    // missing letter.
    void showRelease(int release);
    static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND hwnd;

private:
    // "VersionCount" as a decimal number; 0 for any other text.
    static int releaseCount();
};

extern VersionHistory versionHistory;
