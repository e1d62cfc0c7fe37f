// The window's mouse, key and command entries from its window procedure: nothing is done
// with them here.
#include "shell/Window.h"

void Window::onLeftButtonDown() {}

void Window::onLeftButtonUp() {}

void Window::onDoubleClick() {}

void Window::onRightButtonDown() {}

void Window::onRightButtonUp() {}

void Window::onRightButtonHeld() {}

bool Window::onContextMenu()
{
    return false;
}

void Window::onKeyDown(WPARAM) {}

void Window::onCommand(int) {}

void Window::onMouseWheel(WPARAM, LPARAM) {}
