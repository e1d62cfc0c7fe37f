// The closed menu bar.
#include "shell/WindowMenu.h"

Window::Menu::Menu(D3D::Device::SwapChain*, Window* owner, int) : window(owner), buttonsEnabled(0) {}
