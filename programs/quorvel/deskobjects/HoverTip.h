// The information tip of the wall panels: a text shown when the pointer rests on a panel and
// hidden by its first movement. One tip per kind of panel, shared by its objects.
#pragma once

#include "core/String.h"
#include "render/UISlider.h"
#include "render/UIFont.h"

#include <windows.h>

class HoverTip
{
public:
    // How long after the tip began to fade out a resting pointer shows it again.
    static const DWORD restMs = 1500;
    // The clock of the rest test (timeGetTime); tests replace it.
    static DWORD(WINAPI* clock)();

    HoverTip() = default;
    ~HoverTip();
    HoverTip(const HoverTip&) = delete;
    HoverTip& operator=(const HoverTip&) = delete;

    // The tip widget on the view's interface ("Segoe UI" 9, grey frame, pale yellow box, 200
    // pixels wide at most); nothing without a view or device.
    void create(D3D::Device::SwapChain* view);
    // The widget deleted; the state stays.
    void free();

    // A hover event with the pointer's screen position: the same position as the previous
    // event, more than restMs after the last fade-out, shows text; another position is stored
    // and hides the tip. True when it showed the tip now.
    bool hover(POINT at, const String& text);
    // Fades the tip out unless it is fading out already; the time is recorded.
    void hide();
    bool isShown() const { return state == stateShown; }
    const String& getText() const { return text; }

private:
    enum State { stateNone, stateShown, stateHidden };

    UserInterface::UIInfoTip* widget = nullptr;
    UserInterface::UIFont::Face* font = nullptr;
    State state = stateNone;
    POINT last{LONG_MIN, LONG_MIN};
    DWORD lastFadeOut = 0;
    String text;
};
