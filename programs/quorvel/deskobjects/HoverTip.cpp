// The panels' information tip: shown by a resting pointer, hidden by a moving one.
#include "deskobjects/HoverTip.h"

#include "render/Device.h"
#include "render/SwapChain.h"

#include <mmsystem.h>

// Shows an information tip when two hover events in a row report the same position, and fades it
// out when the position changes. hover compares each event with the stored position, and hide
// records the time from which the waiting period counts. The state is kept even without a widget.
DWORD(WINAPI* HoverTip::clock)() = timeGetTime;

HoverTip::~HoverTip()
{
    free();
}

void HoverTip::create(D3D::Device::SwapChain* view)
{
    if (widget || !view || !D3D::Device::device)
        return;
    font = UserInterface::UIFont::getShared().create(String(L"Segoe UI"), 9, 400, 4, -1.0f, vec2d(1.0f, -1.0f), 0.15f,
                                                     Color::ColorARGB(0, 0, 0, 0));
    if (!font)
        return;
    widget = new UserInterface::UIInfoTip(view, 10, font, 200, Color::ColorARGB(255, 100, 100, 100),
                                          Color::ColorARGB(255, 255, 255, 225), 0.9f, 0.2f * 35.0f);
}

void HoverTip::free()
{
    delete widget;
    widget = nullptr;
    if (font)
        UserInterface::UIFont::getShared().release(font);
    font = nullptr;
}

bool HoverTip::hover(POINT at, const String& title)
{
    // After a fade-out at 10000 ms, a resting pointer is refused at 11500 and accepted at 11501.
    // The unsigned difference stays right when the clock wraps.
    if (at.x == last.x && at.y == last.y && DWORD(clock() - lastFadeOut) > restMs) {
        if (state == stateShown)
            return false;
        state = stateShown;
        text = title;
        if (widget) {
            widget->setText(title);
            widget->popUp();
        }
        return true;
    }
    last = at;
    hide();
    return false;
}

void HoverTip::hide()
{
    if (state == stateHidden)
        return;
    state = stateHidden;
    lastFadeOut = clock();
    if (widget)
        widget->fadeOut();
}
