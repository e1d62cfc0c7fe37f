// The sticky note's small modeless dialog: its title and body reach the note while typed, and
// "Set Color" picks its colour. Tab in the title field moves to the body.
#pragma once

#include "platform/DialogTemplate.h"

#include <windows.h>

class StickyNote;

class StickyNoteDialog : public Template
{
public:
    static const int resource = 313;
    static const int titleId = 1218;
    static const int bodyId = 1219;
    static const int colourId = 1220;
    // The window property that keeps the title field's own procedure.
    static const wchar_t propertyName[];
    // The chooser's first four custom colours: pale yellow, pink, lime, orange (red, green, blue).
    static const COLORREF presets[4];

    explicit StickyNoteDialog(StickyNote* owner) : note(owner), font(nullptr) {}
    ~StickyNoteDialog() override;

    // Opens it over parent, or brings the open one to the front.
    void open(HWND parent);
    void close();
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    static LRESULT CALLBACK titleEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    StickyNote* note;
    // The fields' bold font; it outlives the window and goes with the dialog.
    HFONT font;
};
