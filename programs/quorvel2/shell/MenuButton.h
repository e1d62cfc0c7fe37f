// The entries of the menu bar: the seven bar buttons and every sub-menu entry (a label that
// lights up, opens its own sub-menu after a short hover and runs a command when clicked), the
// sub-menus that hold them and their separator lines.
#pragma once

#include "shell/MenuBar.h"

#include "decorations/DecoManager.h"

#include "core/SCList.h"
#include "render/TextWidget.h"
#include "render/UserInterfacePanel.h"

class FileInterface;
class Room;
class BasePackage;

// Text and highlight of an entry.
class Window::Menu::Button : public UserInterface::Text
{
public:
    enum HighlightState { highlightNone = 1, highlightRising = 2, highlightFull = 4, highlightFalling = 8 };
    // Characters of a label, the terminating zero not counted.
    static const int maxLabel = 511;
    // Milliseconds of hovering after which an entry activates itself.
    static const int hoverDelay = 110;

    Button(Menu* owner, int kind, UserInterface::UIFont::Face* font, int layer);

    void fadeIn() override;
    void fadeOut() override;
    int onHover(int takenAbove) override;
    // Layout and the hit rectangle (the interface layer's update).
    void update() override;
    // The highlight and the activation after a hover. The bar steps its entries from its own
    // update, so that entries are made and deleted outside the layer's walk over its widgets.
    void step();
    // The colour is prepared once the text is placed, before its glyphs are drawn.
    void onPlaced() override;

    // The entry's colour and text scale from its highlight; the alpha byte from alpha.
    virtual void prepareColour();
    virtual bool canHover() { return true; }
    virtual void onLeave();
    virtual void activate(bool byHover);
    virtual void onEnter();
    // The tooltip of the entry; empty for none.
    virtual String getTooltipText() = 0;

    // The label (taken literally, at most maxLabel characters) at position relative to parent,
    // laid out at once; width becomes the laid-out width.
    void setText(const wchar_t* label, const intvec2d& at, const Color& textColour, bool show,
                 UserInterface::Widget* parentWidget);
    virtual void setEnabled(bool on);
    // A press while hovered activates the entry; otherwise it goes to the entries below.
    bool onLeftButtonDown();

    // The label rectangle grown by 5 pixels left and right and 7 up and down.
    Rect getHitRect() const { return rect; }
    void recomputeRect();
    bool isHovered() const { return hovered != 0; }
    int getHighlightState() const { return highlightState; }
    float getHighlight() const { return highlight; }
    bool isInactive() const { return inactive != 0; }
    void setInactive(bool value) { inactive = value ? 1 : 0; }

    static const Color normalColour;
    static const Color highlightColour;
    static const Color inactiveColour;

    float width;
    int alpha;
    vec2d relPos;
    Menu* owner;
    int kind;

protected:
    // The entry's own sub-menu, for the press that the entry itself does not take.
    virtual bool offerPressToSubMenu() = 0;
    void stepHighlight();

    int hovered;
    int highlightState;
    float highlight;
    DWORD highlightStart;
    int inactive;
    int openedByHover;
    Rect rect;
};

// The entries' sub-menu: a drop-down under a bar button (kind 1) or a list beside an entry
// (kind 2).
class Window::Menu::SubMenu
{
public:
    SubMenu();
    ~SubMenu();
    SubMenu(const SubMenu&) = delete;
    SubMenu& operator=(const SubMenu&) = delete;

    void init(int kindValue, Menu* bar, SubMenu* parentSubMenu);
    // Fills the sub-menu for a sub-menu id and opens it (false), or runs a command (true when it
    // ran). False without change while the sub-menu is opening or open.
    bool open(MenuButton* entry, int command, bool byHover);
    // Appends a separator 30 below the running position y; y moves down by 10.
    void addSeparator(MenuButton* owningEntry, float& y);
    void close();
    void closeOthers(MenuButton* except);
    void reset();
    bool isCursorOver();
    void setEnabled(bool on);
    bool isClosing() const { return state == stateClosing || state == stateClosed; }
    void update(bool top);
    void drawBackground(float x, float y);
    bool onLeftButtonDown();
    bool onContextMenu();
    // Entries and separators deleted.
    void clear();

    SCList<MenuButton>& getEntries() { return entries; }
    SCList<SubMenuSeperation>& getSeparators() { return separators; }
    int getState() const { return state; }
    float getProgress() const { return progress; }
    Rect getBox() const { return box; }
    int getIndent() const { return indent; }
    SubMenu* getParent() const { return parent; }

private:
    friend class MenuButton;
    // The room the bar's window shows, or null.
    Room* shownRoom() const;
    // An entry at the running position (x, y), moving the position down by 30 before or after.
    MenuButton* addEntry(MenuButton* owningEntry, const String& label, int entryKind, int command, float x,
                         float& y, bool moveFirst);
    void fill(MenuButton* owningEntry, int command);
    bool runCommand(MenuButton* entry, int command, bool byHover);
    void fillRoom(MenuButton* owningEntry);
    void fillCamera(MenuButton* owningEntry);
    void fillDesign(MenuButton* owningEntry);
    void fillDesignPage(MenuButton* owningEntry, int page);
    void fillDecoration(MenuButton* owningEntry);
    void fillDecorationGroup(MenuButton* owningEntry, int command);
    void fillGames(MenuButton* owningEntry);
    void fillList(MenuButton* owningEntry, const wchar_t* const* keys, const int* ids, int count);

    int kind;
    Menu* menu;
    SubMenu* parent;
    SCList<MenuButton> entries;
    SCList<SubMenuSeperation> separators;
    int state;
    float progress;
    Rect box;
    int indent;
};

// A bar button or a sub-menu entry.
class Window::Menu::MenuButton : public Window::Menu::Button, public UserInterface::Panel::Shader
{
public:
    // What an entry's icon shows, for its size table.
    enum IconKind { iconFolder = 0, iconRoomOrDesign = 1, iconDecoration = 2 };

    // A bar button of the command (0 to 6).
    MenuButton(Menu* bar, int kindValue, UserInterface::UIFont::Face* face, int layerValue, SubMenu* parentSubMenuValue,
               int commandValue);
    // A sub-menu entry under parentEntry at position.
    MenuButton(const String& label, Menu* bar, MenuButton* parentEntry, int kindValue, SubMenu* parentSubMenuValue,
               const vec2d& position, int commandValue);
    ~MenuButton() override;

    // The entry's step, its sub-menu's and its icon's.
    void step();
    bool canHover() override;
    void activate(bool byHover) override;
    String getTooltipText() override;
    void onEnter() override;
    void onLeave() override;
    void setEnabled(bool on) override;

    // The right-click menu of a hovered room, design or decoration entry; else the entries below.
    bool onContextMenu();
    void addFolderIcon();
    // A preview picture from the texture dump in file (rewound first); "DesignPreviewEmpty" when
    // the file is empty or holds no dump.
    void addPreviewIcon(FileInterface* file);
    // Size and offset of the icon by the highlight.
    void layoutIcon();

    SubMenu& getSubMenu() { return subMenu; }
    SubMenu* getParentSubMenu() const { return parentSubMenu; }
    int getCommand() const { return command; }
    UserInterface::Panel* getIcon() const { return icon; }
    bool isSuppressingActivate() const { return suppressActivate != 0; }

    Room* room;
    BasePackage* design;
    DecoManager::Package* decoration;

protected:
    bool offerPressToSubMenu() override;

private:
    void createIcon();

    UserInterface::Panel* icon;
    int command;
    SubMenu* parentSubMenu;
    SubMenu subMenu;
    int suppressActivate;
};

// A grey line between two groups of sub-menu entries.
class Window::Menu::SubMenuSeperation : public UserInterface::Widget
{
public:
    // Visible at x -5 and relY, in the parent entry's layer.
    SubMenuSeperation(MenuButton* parentEntry, float relYValue);
    ~SubMenuSeperation() override;

    Rect getRect() override;
    intvec2d getSize() override;
    void draw() override;

    float width;
    float relY;
    int alpha;
    MenuButton* parent;
    Color lineColour;
};
