// The stand-in's side of the frame bridge (engine/platform/FrameBridge.h): it offers the bridge
// on its top-level window and paints the frames that other programs' render views hand over for
// their windows inside its window tree, where Wine would show nothing of them.
#pragma once

#include "platform/FrameBridge.h"

#include <windows.h>

#include <memory>
#include <vector>

class FrameBridgeHost
{
public:
    FrameBridgeHost() = default;
    FrameBridgeHost(const FrameBridgeHost&) = delete;
    FrameBridgeHost& operator=(const FrameBridgeHost&) = delete;
    ~FrameBridgeHost() { stop(); }

    // Offers the bridge on topLevel, whose window procedure passes its messages to handle.
    bool start(HWND topLevel);
    // Withdraws the offer and forgets every window.
    void stop();

    // The bridge's notice and its check timer; false for every other message.
    bool handle(UINT message, WPARAM wParam, LPARAM lParam);

private:
    struct Client
    {
        HWND window = nullptr;
        DWORD process = 0;
        FrameBridge::Receiver receiver;
        // Client rectangle last painted, in the top-level window's client coordinates; empty
        // when nothing is shown.
        RECT shown = {};
    };

    void onFrame(HWND window, uint32_t generation);
    // Clears what belongs to windows that are gone, follows moved, resized and hidden windows.
    void check();
    // Paints the client's last frame at its window's place; false when nothing was painted.
    bool paint(Client& client);
    // Makes sure the stand-in's own picture covers the window's client area under Wine.
    void keepOutOfSurfaceHole(HWND window);
    // Lets the stand-in's own windows repaint the area.
    void clear(const RECT& area);
    // The window's client rectangle in the top-level window's client coordinates; empty when it
    // is hidden.
    RECT placeOf(HWND window) const;
    void runTimer(bool on);

    HWND top = nullptr;
    bool timerRunning = false;
    std::vector<std::unique_ptr<Client>> clients;
};
