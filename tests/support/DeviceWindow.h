// Test tool: a test window of its own with the engine's device made through the real start-up.
#pragma once

#include "render/SwapChain.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace WinShell {
class Window;
}

// Registers the class, creates the window and its wrapper, and creates the device for it with
// the view interface and feature bits; false when any step fails (what exists is kept for
// closeDeviceWindow).
bool openDeviceWindow(const wchar_t* className, const wchar_t* title, DWORD style, int width, int height,
                      D3D::Device::SwapChain::Interface* face, int features, HWND& window,
                      WinShell::Window*& wrapper);
// Releases the device and destroys the window and its wrapper.
void closeDeviceWindow(HWND& window, WinShell::Window*& wrapper);
// The device's current render target as A8R8G8B8 words, rows top first; empty when unreadable.
std::vector<uint32_t> readRenderTarget(IDirect3DDevice9* device);
// The DC's pixels of the area as 0x00RRGGBB words, rows top first (GDI read-back through a
// 32-bit DIB); empty when they cannot be read.
std::vector<uint32_t> readDcArea(HDC source, int x, int y, int width, int height);
