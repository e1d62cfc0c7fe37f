// The 2D layer of a render view: mouse dispatch, drawing and the layer-ordered widget list.
#include "render/UserInterface.h"

#include "core/CrashTrace.h"
#include "render/SwapChain.h"
#include "render/UserInterfaceWidget.h"

#include <mmsystem.h>

// Once a frame update reads the cursor and buttons and passes them to dispatch, which turns them
// into handler calls and then updates the visible widgets; render draws them afterwards. The list
// is kept in ascending layer order, so input walks it from the tail down and drawing from the head
// up. A widget's listNode is its place in the list and null while it has none, so insertion,
// removal and destruction must keep it in step. The button states stored by one dispatch let the
// next tell a press from a hold and a release from a hover.
TRACE_FILE(L"render/UserInterface.cpp");

UserInterface::UserInterface(D3D::Device::SwapChain* swapChainArgument)
    : changed(0), changed2(0), swapChain(swapChainArgument), hidden(0), leftDown(0), rightDown(0), updating(0),
      lastMoveTime(0), windowUnderCursor(nullptr)
{
}

UserInterface::~UserInterface()
{
    // The widgets outlive the list, so their node pointers are reset before clear drops the nodes;
    // a later removeWidget then does nothing instead of following a dead node.
    for (WidgetNode* node = widgets.getHead(); node; node = node->next)
        node->element->listNode = nullptr;
    widgets.clear(false);
}

void UserInterface::update(int updatingValue)
{
    TRACE_HERE();
    updating = updatingValue;
    POINT cursor = {0, 0};
    GetCursorPos(&cursor);
    windowUnderCursor = WindowFromPoint(cursor);
    // Without a swap chain the cursor stays in screen coordinates and overOwn is false, so no
    // press or hold reaches a widget.
    HWND own = swapChain ? swapChain->presentParameters().hDeviceWindow : nullptr;
    if (own)
        ScreenToClient(own, &cursor);
    const bool left = (GetKeyState(VK_LBUTTON) & 0x8000) != 0;
    const bool right = (GetKeyState(VK_RBUTTON) & 0x8000) != 0;
    const bool overOwn = own && windowUnderCursor == own;
    dispatch(intvec2d(cursor.x, cursor.y), left, right, overOwn, timeGetTime());
    updating = 0;
}

namespace {

typedef UserInterface::WidgetNode Node;

// Calls action on each widget from the highest layer down; the next node is taken first, so a
// widget may leave the list in its handler.
template<class Action>
void walkDown(Node* tail, Action action)
{
    for (Node* node = tail; node;) {
        Node* previous = node->previous;
        if (!action(node->element))
            return;
        node = previous;
    }
}

} // namespace

void UserInterface::dispatch(const intvec2d& cursor, bool left, bool right, bool overOwnWindow, DWORD now)
{
    changed = 0;
    changed2 = 0;
    mouse = cursor;
    // lastMouse is an anchor, not the previous position. From x = 100, a move to 102 keeps the
    // idle time running and 103 restarts it; slow drift adds up until it passes 2 pixels.
    if (abs(mouse.x - lastMouse.x) > 2 || abs(mouse.y - lastMouse.y) > 2) {
        lastMouse = mouse;
        lastMoveTime = now;
    }
    Node* tail = widgets.getTail();

    // A release goes to every widget, even hidden ones or with the cursor outside the window, so
    // that a widget holding a press can finish it.
    if (!left && leftDown) {
        walkDown(tail, [](Widget* w) { w->onLeftUp(); return true; });
    } else if (!left) {
        int handled = 0;
        // Unsigned subtraction stays right when the millisecond clock wraps: now = 5 and
        // lastMoveTime = 0xFFFFFFFB give 10.
        const int idle = static_cast<int>(now - lastMoveTime);
        // The result of each onHover is the argument of the next one below, which is how an upper
        // widget tells lower ones that the pointer is taken.
        walkDown(tail, [&](Widget* w) {
            if (w->isVisible()) {
                handled = w->onHover(handled);
                w->onIdle(idle);
            }
            return true;
        });
    } else if (overOwnWindow && leftDown) {
        walkDown(tail, [](Widget* w) { w->onLeftHeld(); return true; });
    } else if (overOwnWindow) {
        // A press stops at the first visible widget whose onLeftDown returns true; the lambda
        // returns false to end the walk.
        walkDown(tail, [](Widget* w) { return !(w->isVisible() && w->onLeftDown()); });
    }

    if (!right && rightDown) {
        walkDown(tail, [](Widget* w) { w->onRightUp(); return true; });
    } else if (!right) {
        int value = 0;
        walkDown(tail, [&](Widget* w) {
            if (w->isVisible())
                value = w->onRightHover(value);
            return true;
        });
    } else if (overOwnWindow && rightDown) {
        walkDown(tail, [](Widget* w) { w->onRightHeld(); return true; });
    } else if (overOwnWindow) {
        walkDown(tail, [](Widget* w) { return !(w->isVisible() && w->onRightDown()); });
    }

    // Stored only after both buttons are handled, and also when the cursor is elsewhere: a button
    // pressed outside and dragged in arrives as held, not as a new press.
    leftDown = left ? 1 : 0;
    rightDown = right ? 1 : 0;

    for (Node* node = widgets.getHead(); node;) {
        Node* next = node->next;
        if (node->element->isVisible())
            node->element->update();
        node = next;
    }
}

void UserInterface::render(bool onlyWanted)
{
    TRACE_HERE();
    if (hidden)
        return;
    beginRender();
    for (Node* node = widgets.getHead(); node;) {
        Node* next = node->next;
        Widget* widget = node->element;
        if (widget->isVisible() && (!onlyWanted || widget->wantsRender()))
            widget->draw();
        node = next;
    }
    endRender();
}

void UserInterface::beginRender()
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    // With depth testing off, only the drawing order decides what covers what, hence the list
    // sorted by layer.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    device->SetRenderState(D3DRS_COLORWRITEENABLE,
                           D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE);
    if (swapChain)
        swapChain->disableFog(false);
}

void UserInterface::endRender()
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    // Sets fixed values rather than those found by beginRender, so a caller that had other states
    // must set them again.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN |
                                                       D3DCOLORWRITEENABLE_BLUE | D3DCOLORWRITEENABLE_ALPHA);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    if (swapChain)
        swapChain->enableFog();
}

void UserInterface::insertWidget(Widget* widget)
{
    // A widget that already has a node is left where it is. Its layer is read only here, so to
    // change layers it must be removed and inserted again.
    if (!widget || widget->listNode)
        return;
    const int layer = widget->layer;
    Node* after = nullptr;
    int before = 0; // nodes up to and with after
    for (Node* node = widgets.getHead(); node && !after; node = node->next) {
        ++before;
        const int here = node->element->layer;
        // Stops at the first node of the same layer, or at the last lower one when a higher one
        // follows. With layers 1, 3, 3, 5, a new 3 goes behind the first 3 (before = 2) and a new
        // 4 behind the second (before = 3).
        if (here == layer || (here < layer && node->next && node->next->element->layer > layer))
            after = node;
    }
    // No place inside the list: it is empty, or all layers are lower (append), or all are higher
    // (prepend).
    if (!after) {
        Node* tail = widgets.getTail();
        widget->listNode = (!tail || tail->element->layer < layer) ? widgets.append(widget) : widgets.prepend(widget);
        return;
    }
    // The list links only at its ends: the shorter side of the place is taken off and linked
    // again around the new widget, each of its widgets getting its new node (a thousand captions
    // of one layer go in behind that layer's first).
    SCList<Widget> side;
    if (before <= *widgets.getCountRef() - before) {
        for (bool last = false; !last;) {
            // Compared before unlink, while the node is still the head; after itself moves to side
            // too.
            last = widgets.getHead() == after;
            Widget* first = widgets.getHead()->unlink();
            first->listNode = side.append(first);
        }
        widget->listNode = widgets.prepend(widget);
        // Taking side from its tail and prepending restores the old order in front of the new
        // widget.
        while (side.getTail()) {
            Widget* last = side.getTail()->unlink();
            last->listNode = widgets.prepend(last);
        }
        return;
    }
    // Here after stays in place, and only what follows it is moved and appended again.
    while (widgets.getTail() != after) {
        Widget* last = widgets.getTail()->unlink();
        last->listNode = side.prepend(last);
    }
    widget->listNode = widgets.append(widget);
    while (side.getHead()) {
        Widget* next = side.getHead()->unlink();
        next->listNode = widgets.append(next);
    }
}

void UserInterface::removeWidget(Widget* widget)
{
    if (!widget || !widget->listNode)
        return;
    widget->listNode->unlink();
    // Cleared so that the widget can be inserted again.
    widget->listNode = nullptr;
}
