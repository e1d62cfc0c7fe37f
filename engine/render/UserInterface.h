// The 2D layer of a render view: its widgets in one list ordered by drawing layer, the mouse
// read once a frame and dispatched to them, and the state changes around their drawing.
#pragma once

#include "core/SCList.h"
#include "core/Vector.h"
#include "render/Device.h"

#include <windows.h>

class UserInterface
{
public:
    class WindowPaint;
    class Widget;
    class Panel;
    class Text;
    class AreaSelection;
    class UIFont;
    class MilkGlass;
    class Button;
    class UIDialog;
    class TextDialog;
    class UISlider;
    class UIInfoTip;
    typedef SCList<Widget>::Node WidgetNode;

    // All fields 0 or empty.
    explicit UserInterface(D3D::Device::SwapChain* swapChain);
    // Empties the widget list; the widgets are not deleted.
    ~UserInterface();
    UserInterface(const UserInterface&) = delete;
    UserInterface& operator=(const UserInterface&) = delete;

    // Reads the mouse and the buttons, dispatches them to the widgets, then updates every
    // visible widget. Once a frame, before rendering.
    void update(int updatingValue);
    // Draws the visible widgets, lowest layer first (with onlyWanted only those that want it);
    // nothing while hidden.
    void render(bool onlyWanted);
    // 3D states off (depth, lighting, alpha writes, fog) / back on.
    void beginRender();
    void endRender();

    // Links widget into the list at its layer and stores the node in the widget.
    void insertWidget(Widget* widget);
    // Unlinks the widget's node; nothing when it has none.
    void removeWidget(Widget* widget);

    // Dispatch with explicit inputs: the cursor in client coordinates, the buttons, whether the
    // cursor is over the view's own window and the clock in milliseconds. update reads these.
    void dispatch(const intvec2d& cursor, bool left, bool right, bool overOwnWindow, DWORD now);

    D3D::Device::SwapChain* getSwapChain() const { return swapChain; }
    WidgetNode* firstWidgetNode() const { return widgets.getHead(); }

    intvec2d mouse;
    int changed;
    int changed2;
    D3D::Device::SwapChain* swapChain;
    SCList<Widget> widgets;
    int hidden;
    int leftDown;
    int rightDown;
    int updating;
    intvec2d lastMouse;
    DWORD lastMoveTime;
    HWND windowUnderCursor;
};

// The font system is declared beside the layer so that the device's reset reaches it.
#include "render/UIFont.h"
