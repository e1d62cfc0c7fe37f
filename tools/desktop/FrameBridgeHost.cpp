// The stand-in's side of the frame bridge: notices, painting at a window's visible part, and
// the check that clears the area of windows that are gone.
#include "FrameBridgeHost.h"

#include <algorithm>

namespace {

const UINT_PTR kCheckTimer = 0x5146;
// Milliseconds between checks of the windows shown.
const UINT kCheckInterval = 200;

// The window's rectangle in screen coordinates, removed from region.
void subtractWindow(HRGN region, HWND window)
{
    RECT area;
    if (!GetWindowRect(window, &area))
        return;
    const HRGN cut = CreateRectRgnIndirect(&area);
    CombineRgn(region, region, cut, RGN_DIFF);
    DeleteObject(cut);
}

// The client rectangle in screen coordinates, kept in region.
void intersectClient(HRGN region, HWND window)
{
    RECT area;
    if (!GetClientRect(window, &area))
        return;
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&area), 2);
    const HRGN keep = CreateRectRgnIndirect(&area);
    CombineRgn(region, region, keep, RGN_AND);
    DeleteObject(keep);
}

} // namespace

bool FrameBridgeHost::start(HWND topLevel)
{
    if (!topLevel || !FrameBridge::message())
        return false;
    top = topLevel;
    return SetPropW(top, FrameBridge::kProperty, reinterpret_cast<HANDLE>(1)) != FALSE;
}

void FrameBridgeHost::stop()
{
    if (!top)
        return;
    runTimer(false);
    RemovePropW(top, FrameBridge::kProperty);
    clients.clear();
    top = nullptr;
}

bool FrameBridgeHost::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!top)
        return false;
    if (message == FrameBridge::message()) {
        onFrame(reinterpret_cast<HWND>(wParam), static_cast<uint32_t>(lParam));
        return true;
    }
    if (message == WM_TIMER && wParam == kCheckTimer) {
        check();
        return true;
    }
    return false;
}

void FrameBridgeHost::onFrame(HWND window, uint32_t generation)
{
    // Only windows of other processes inside the stand-in's own tree.
    DWORD process = 0;
    if (!IsWindow(window) || !IsChild(top, window) || !GetWindowThreadProcessId(window, &process) ||
        process == GetCurrentProcessId())
        return;
    auto found = std::find_if(clients.begin(), clients.end(),
                              [&](const std::unique_ptr<Client>& c) { return c->window == window; });
    if (found != clients.end() && (*found)->process != process) {
        clear((*found)->shown);
        clients.erase(found);
        found = clients.end();
    }
    if (found == clients.end()) {
        auto client = std::make_unique<Client>();
        client->window = window;
        client->process = process;
        clients.push_back(std::move(client));
        found = clients.end() - 1;
    }
    Client& client = **found;
    if (!client.receiver.open(process, window, generation))
        return;
    keepOutOfSurfaceHole(window);
    client.receiver.acknowledge();
    const RECT place = placeOf(window);
    if (!EqualRect(&place, &client.shown))
        clear(client.shown);
    paint(client);
    runTimer(true);
}

void FrameBridgeHost::check()
{
    for (auto it = clients.begin(); it != clients.end();) {
        Client& client = **it;
        if (!IsWindow(client.window) || !IsChild(top, client.window)) {
            clear(client.shown);
            it = clients.erase(it);
            continue;
        }
        const RECT place = placeOf(client.window);
        if (!EqualRect(&place, &client.shown)) {
            clear(client.shown);
            paint(client);
        }
        ++it;
    }
    if (clients.empty())
        runTimer(false);
}

void FrameBridgeHost::keepOutOfSurfaceHole(HWND window)
{
    // Wine leaves out of its top-level window's picture the client area of a child window with
    // a pixel format (a Direct3D view), where that child's own drawable is to show; for a window
    // of another process it never does. Transparent children are not left out. The surface
    // region is worked out anew when the top-level window's frame changes.
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    if (style & WS_EX_TRANSPARENT)
        return;
    SetWindowLongPtrW(window, GWL_EXSTYLE, style | WS_EX_TRANSPARENT);
    SetWindowPos(top, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

bool FrameBridgeHost::paint(Client& client)
{
    const RECT place = placeOf(client.window);
    SetRectEmpty(&client.shown);
    if (IsRectEmpty(&place))
        return false;

    // What of the window shows: its client area inside every ancestor's, less the visible
    // windows above it and above each ancestor.
    RECT screen = place;
    MapWindowPoints(top, nullptr, reinterpret_cast<POINT*>(&screen), 2);
    const HRGN visible = CreateRectRgnIndirect(&screen);
    for (HWND w = client.window; w && w != top; w = GetAncestor(w, GA_PARENT)) {
        for (HWND above = GetWindow(w, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV))
            if (IsWindowVisible(above))
                subtractWindow(visible, above);
        const HWND parent = GetAncestor(w, GA_PARENT);
        if (parent)
            intersectClient(visible, parent);
    }
    POINT origin = {0, 0};
    ClientToScreen(top, &origin);
    OffsetRgn(visible, -origin.x, -origin.y);

    // Without DCX_CLIPCHILDREN: the frame goes where the child window lies.
    bool painted = false;
    if (const HDC dc = GetDCEx(top, nullptr, DCX_CACHE)) {
        SelectClipRgn(dc, visible);
        painted = client.receiver.paint(dc, place);
        ReleaseDC(top, dc);
    }
    DeleteObject(visible);
    if (painted)
        client.shown = place;
    return painted;
}

void FrameBridgeHost::clear(const RECT& area)
{
    if (IsRectEmpty(&area))
        return;
    RedrawWindow(top, &area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

RECT FrameBridgeHost::placeOf(HWND window) const
{
    RECT place = {};
    if (!IsWindowVisible(window) || !GetClientRect(window, &place))
        return RECT{};
    MapWindowPoints(window, top, reinterpret_cast<POINT*>(&place), 2);
    return place;
}

void FrameBridgeHost::runTimer(bool on)
{
    if (on == timerRunning)
        return;
    timerRunning = on;
    if (on)
        SetTimer(top, kCheckTimer, kCheckInterval, nullptr);
    else
        KillTimer(top, kCheckTimer);
}
