// A plain text panel that slides in at the left of a window (the rules of a ball game); it has
// no close button and goes when its owner closes it.
#pragma once

#include "dialogs/Popup.h"

#include "core/String.h"

class Dialog::PopupGuide : public Dialog::Popup
{
public:
    static constexpr int width = 320;
    static constexpr int height = 250;

    PopupGuide();
    ~PopupGuide() override;

    // Stores the text and slides in from the owner's left edge; nothing new while shown.
    void show(Window* owner, const String& text);
    LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // It keeps its place.
    void placeOverOwner() override {}
    // The base's windows and the text; the registry deletes the popup.
    void destroyWindows() override;

    String text;
    HWND textWindow;

private:
    HFONT font;
    HBRUSH background;
};
