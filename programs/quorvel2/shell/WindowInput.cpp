// The window's input messages: none is taken here, every one goes on to the default handling.
#include "shell/Window.h"

bool Window::handleInputMessage(UINT, WPARAM, LPARAM, LRESULT& result)
{
    result = 0;
    return false;
}
