// The menu bar of a window, as far as the shell uses it: built with the scene, always
// closed here.
#pragma once

#include "shell/Window.h"

class Window::Menu
{
public:
    Menu(D3D::Device::SwapChain* view, Window* window, int buttonCount);

    // True while the bar is closed.
    bool isClosed() const { return true; }
    // Enables (1) or disables (0) the buttons.
    void setEnabled(int enabled) { buttonsEnabled = enabled; }

private:
    Window* window;
    int buttonsEnabled;
};
