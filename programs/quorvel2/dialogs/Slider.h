// A borderless popup of one trackbar beside a decoration's object; the client gives the range
// and hears every position.
#pragma once

#include "dialogs/Dialog.h"

#include "platform/DialogTemplate.h"

#include <windows.h>

#include <stdint.h>

class SliderInterface;
class Window;

class Dialog::Slider : public Template
{
public:
    static const wchar_t className[];
    static constexpr int trackbarId = 11;

    Slider();
    // A window still alive goes first.
    ~Slider() override;

    // The window at (300, 300), 100 x 25, owned by the owner's window, placed beside the
    // client's object. Nothing when the window exists.
    void open(Window* owner, SliderInterface* client);
    // The trackbar and the window go; the registry deletes the popup at the next update.
    void close(INT_PTR result) override;
    // A left press in window: the popup closes when window is its owner.
    void onWindowClicked(Window* window);
    LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    HWND trackbar;
    int32_t trackbarControlId;
    Window* owner;
    SliderInterface* client;

private:
    HBRUSH background;
};
