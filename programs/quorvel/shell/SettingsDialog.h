// The settings dialog: a modeless tab dialog whose pages preview their changes in the room;
// OK stores what the pages show through the setters, Cancel puts the stored values back into
// effect.
#pragma once

#include "platform/DialogTab.h"
#include "shell/Theme.h"

#include <windows.h>

class SettingsDialog : public Tab
{
public:
    static const int templateId = 168;
    static const int tabControl = 1011;
    // The page the insertion point is set on: showing or leaving it renders a frame.
    static const int throwInPointPage = 3;

    // A page: its tab's text key, its template and procedure.
    struct PageKind
    {
        const wchar_t* tabKey;
        int templateId;
        DLGPROC procedure;
    };
    static const PageKind pageKinds[];
    static const int pageKindCount;

    SettingsDialog();

    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The page of that index; null when the dialog has none.
    HWND page(int index) const;
    // The tab texts, the caption, OK and Cancel from the current language pack.
    void relabel();
    // What the pages show stored through the setters, page by page.
    void apply();
    // The stored settings and theme put back into effect.
    static void cancel();
    // The current theme's look as it was when the dialog opened (a loaded theme undone).
    void restoreTheme();
    // The pages destroyed, then the dialog.
    void closeDialog();

private:
    void initDialog(HWND window);
    void onNotify(const NMHDR* header, WPARAM wParam);

    Theme themeAtOpen{String(), 0};
};
