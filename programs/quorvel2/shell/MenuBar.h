// The in-scene menu bar of a window: a frosted strip of seven buttons that waits just outside
// the top or bottom edge of the view and slides in when the cursor reaches it.
#pragma once

#include "shell/Window.h"

#include "decorations/DecoManager.h"

#include "core/Color.h"
#include "core/DynArray.h"
#include "core/Vector.h"
#include "platform/Tooltip.h"
#include "render/StructTexture.h"
#include "render/UserInterfaceWidget.h"

#include <windows.h>

class BasePackage;

class Window::Menu : public UserInterface::Widget
{
public:
    class Piece;
    struct ScreenVertex;
    class Button;
    class MenuButton;
    class SubMenu;
    class SubMenuSeperation;

    enum State { stateClosed = 1, stateOpening = 2, stateOpen = 4, stateClosing = 8 };
    static const int buttonCount = 7;
    // Milliseconds the bar stays after the cursor left it.
    static const int graceMilliseconds = 700;

    // What the bar reads from the system; tests replace them.
    struct Probes
    {
        // The millisecond clock (timeGetTime).
        DWORD (*now)();
        // The window's cursor in client coordinates; true when the cursor is over the window.
        bool (*readCursor)(Window* window, intvec2d& position);
        // The system cursor is showing.
        bool (*cursorShowing)();
        // A blocking dialog of the program is open.
        bool (*blockingDialogOpen)();
        // The window's area selection is being drawn.
        bool (*selectionActive)(Window* window);
    };
    static Probes probes;

    // What the sub-menus and commands reach in parts built elsewhere; tests replace them. The
    // other commands run the window's ports.
    struct Services
    {
        // The loaded design packages in list order, their previews loaded; their number.
        int (*listDesigns)(DynArray<BasePackage*>& out);
        // Places a decoration of the package in the room.
        void (*addDecoration)(Room* room, DecoManager::Package* package);
    };
    static Services services;

    // Invisible and closed, registered at layer in the view's interface layer.
    Menu(D3D::Device::SwapChain* view, Window* window, int layer);
    ~Menu() override;

    Rect getRect() override;
    intvec2d getSize() override;
    // Not over the bar nor over an open sub-menu.
    bool isMouseThrough() override;
    void update() override;
    void draw() override;

    // Labels in the current language, layout and centring; visible sets the labels' visibility.
    void setTexts(bool visible);
    // The bar's visibility with every button, icon, entry and separator below it.
    void setEnabled(bool on);
    // Shows or hides the bar and its seven buttons.
    void setVisible(bool on);
    // Centres the bar on the view's back buffer and recomputes its rectangle.
    void relayout();
    // Starts sliding in (from closed or closing); keep holds the bar in while the cursor is away.
    void open(bool keep);
    // An open bar starts closing; block keeps it shut until it has slid out completely.
    void close(bool block);
    bool isCursorOver();
    bool canShow();
    bool isOpen() const { return state == stateOpening || state == stateOpen; }
    bool isClosed() const { return state == stateClosed; }
    // One step of sliding in at the opening rate: progress grows, and at 1 the state is open.
    static void stepOpening(int& state, float& progress);
    // Closes the sub-menus of every button but except (none when null).
    void closeSubMenus(MenuButton* except);

    // The window's presses: true when the bar takes them (while opening or open).
    bool onLeftButtonDown();
    bool onContextMenu();
    void onLeftButtonUp();
    void onRightButtonDown() {}
    void onRightButtonUp() {}

    // The cursor in the window's client coordinates, and whether it is over the window.
    intvec2d cursorPosition(bool* overWindow = nullptr);
    bool isAtBottom() const;
    Window* getWindow() const { return window; }
    UserInterface::UIFont::Face* getFont() const { return font; }
    MenuButton* getButton(int index) const { return buttons[index]; }
    Piece& getPanel() { return *panel; }
    Tooltip& getTooltip() { return tooltip; }
    int getState() const { return state; }
    float getProgress() const { return progress; }
    DWORD getLastShown() const { return lastShown; }
    bool isBlocked() const { return lastShown == DWORD(-1); }
    bool getKeepOpen() const { return keepOpen != 0; }
    void clearKeepOpen() { keepOpen = 0; }
    vec2d getBarSize() const { return size; }

private:
    Window* window;
    Piece* leftCap;
    Piece* middle;
    Piece* divider;
    Piece* panel;
    UserInterface::UIFont::Face* font;
    MenuButton* buttons[buttonCount];
    int state;
    vec2d size;
    float progress;
    DWORD lastShown;
    Rect rect;
    int keepOpen;
    Tooltip tooltip;
};

// The vertex of a bar piece: pre-transformed position, diffuse colour, two texture sets.
struct Window::Menu::ScreenVertex
{
    static const DWORD format = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2;
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float u0, v0;
    float u1, v1;
};
static_assert(sizeof(Window::Menu::ScreenVertex) == 36, "a piece vertex is 36 bytes");
static_assert(Window::Menu::ScreenVertex::format == 0x244, "pre-transformed, diffuse, two texture sets");

// One drawable part of the bar: a texture or a flat colour mixed into the milk glass.
class Window::Menu::Piece
{
public:
    enum Mode { modeColour = 0, modeTexture = 1 };

    Piece() : width(0.0f), height(0.0f), mode(modeColour) {}
    Piece(const Piece&) = delete;
    Piece& operator=(const Piece&) = delete;

    // The program resource as texture, its top level's size as the piece's size; a resource
    // that cannot be loaded leaves the piece as it was.
    void load(const wchar_t* name, const wchar_t* extension, int resourceId);
    // Colour mode with size 0.
    void setColour(const Color& value);
    // The rectangle from position, width wide and the piece's height high; returns width.
    float draw(D3D::Device::SwapChain* view, const vec2d& position, float drawWidth, bool mirrorX, bool mirrorY,
               float alpha);

    float width;
    float height;
    int mode;
    Color colour;
    StructTexture texture;
};
