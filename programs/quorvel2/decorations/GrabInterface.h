// An input handler of a window: mouse events are offered to a window's handlers in list
// order, each with the window's input context, until one takes them.
#pragma once

#include "core/Vector.h"
#include "platform/Cursor.h"
#include "render/Device.h"

class GrabInterface;
class Window;

// What a handler is told with an event: the target, the window, its cursor record, its render
// view, the point 100 units along the cursor's ray from the view's eye, and the handler list.
struct InputContext
{
    void* target = nullptr;
    Window* window = nullptr;
    Cursor cursor;
    D3D::Device::SwapChain* view = nullptr;
    vec3d farPoint;
    GrabInterface* const* handlers = nullptr;
    int handlerCount = 0;
};

// Virtual spaces: the pointer as folder items are handed it (the window's input context).
struct PointerContext : InputContext
{
};

class GrabInterface
{
public:
    virtual ~GrabInterface() = default;

    // Each answers true when it took the event.
    virtual bool onHover(InputContext&) { return false; }
    virtual bool onLeftButtonDown(InputContext&) { return false; }
    virtual bool onDoubleClick(InputContext&) { return false; }
    virtual bool onRightButtonDown(InputContext&) { return false; }
    virtual bool onContextMenu(InputContext&) { return false; }
    virtual bool onWheel(InputContext&, int) { return false; }
    virtual bool onOther(InputContext&) { return true; }
    // Every handler hears the release.
    virtual void onLeftButtonUp(InputContext&) {}
};
