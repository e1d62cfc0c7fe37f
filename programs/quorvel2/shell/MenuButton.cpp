// Menu entries: label, highlight, hover activation, presses, icons and the right-click menu.
#include "shell/MenuButton.h"

#include "base/LanguageManager.h"

#include "decorations/DecoManager.h"
#include "decorations/DecoPackage.h"

#include "core/FileInterface.h"
#include "core/Timer.h"
#include "platform/DialogMenu.h"
#include "render/SwapChain.h"

namespace {

// Highlight rates per time step.
const float highlightRise = 0.4f;
// At a time factor of 1 the highlight is full on the third step (0.4, 0.8, then capped at 1) and
// takes about ten steps to fade.
const float highlightFall = 0.1f;
const int tooltipDelay = 1300;
const int folderIconResource = 184;
const int emptyPreviewResource = 163;

// Icon size and offset, normal and highlighted, by icon kind.
struct IconLayout
{
    float normalWidth, normalHeight, highWidth, highHeight;
    float normalX, normalY, highX, highY;
};
// Rows are picked by IconKind, so they must stay in the order folder, room or design, decoration.
const IconLayout iconLayouts[3] = {
    {28, 28, 30, 30, -32, -6, -38, -6},
    {20, 15, 45, 32, -23, 3, -27, 3},
    {30, 30, 60, 60, -32, -6, -34, -6},
};

// Right-click menu items of room, design and decoration entries: rename, delete, edit.
struct ContextItems
{
    int command;
    UINT rename, remove, edit;
};
// Keyed by command. getTooltipText and the null checks in onContextMenu name the same three
// commands, so a new row needs changes there too. The ids stand in column order, not in numeric
// order.
const ContextItems contextItems[] = {
    {7, 30005, 30006, 30103},
    {54, 30007, 30009, 30008},
    {87, 30010, 30012, 30011},
};

// Cuts towards zero: halfway from 20 to 45 is 32.5 and gives 32.
int lerp(float normal, float high, float amount)
{
    return int(normal * (1.0f - amount) + high * amount);
}

} // namespace

const Color Window::Menu::Button::normalColour = Color::fromARGB(0xFFFFFFFF);
const Color Window::Menu::Button::highlightColour = Color::fromARGB(0xFF3FFF71);
const Color Window::Menu::Button::inactiveColour = Color::fromARGB(0xFF969696);

Window::Menu::Button::Button(Menu* ownerValue, int kindValue, UserInterface::UIFont::Face* font, int layerValue)
    : UserInterface::Text(ownerValue->swapChain, font, layerValue, 0, 0, 0.5f, 0.1f), width(0.0f), alpha(255),
      relPos(0.0f, 0.0f), owner(ownerValue), kind(kindValue), hovered(0), highlightState(highlightNone),
      highlight(0.0f), highlightStart(0), inactive(0), openedByHover(0), rect{0, 0, 0, 0}
{
    UserInterface::Text::filter = D3DTEXF_ANISOTROPIC;
    alphaTest = 1;
}

// A call while rising or full does nothing, so the hover time keeps counting from the first call.
// From falling, the highlight climbs on from the value it has reached.
void Window::Menu::Button::fadeIn()
{
    if (highlightState == highlightNone || highlightState == highlightFalling) {
        highlightState = highlightRising;
        highlightStart = Menu::probes.now();
        openedByHover = 0;
    }
}

void Window::Menu::Button::fadeOut()
{
    if (highlightState == highlightFull || highlightState == highlightRising)
        highlightState = highlightFalling;
}

void Window::Menu::Button::onEnter()
{
    fadeIn();
}

void Window::Menu::Button::onLeave()
{
    fadeOut();
}

void Window::Menu::Button::activate(bool) {}

// Nonzero means the cursor is taken, by something above or by this entry. An entry that is not
// fully opaque, is inactive, or whose bar cannot show hands the value on and keeps its hover
// state.
int Window::Menu::Button::onHover(int takenAbove)
{
    if (alpha != 255 || inactive || !owner->canShow())
        return takenAbove;
    const intvec2d cursor = owner->cursorPosition();
    const bool inside = cursor.x > rect.left && cursor.x < rect.right && cursor.y > rect.top && cursor.y < rect.bottom;
    const int nowHovered = !takenAbove && inside && canHover() ? 1 : 0;
    if (nowHovered != hovered) {
        hovered = nowHovered;
        if (nowHovered)
            onEnter();
        else
            onLeave();
    }
    return takenAbove || hovered;
}

void Window::Menu::Button::recomputeRect()
{
    placeArea();
    const Rect text = getRect();
    // A text from (100, 20) to (160, 34) gives (95, 13) to (165, 41). onHover excludes the edges
    // themselves, so x 95 is outside.
    rect = Rect{text.left - 5, text.top - 7, text.right + 5, text.bottom + 7};
}

// Keeps highlight within 0 to 1, which the colour and icon mixes rely on.
void Window::Menu::Button::stepHighlight()
{
    const float step = Timer::frameFactor.load();
    if (highlightState == highlightRising) {
        highlight += highlightRise * step;
        if (highlight >= 1.0f) {
            highlight = 1.0f;
            highlightState = highlightFull;
        }
    } else if (highlightState == highlightFalling) {
        highlight -= highlightFall * step;
        if (highlight <= 0.0f) {
            highlight = 0.0f;
            highlightState = highlightNone;
        }
    }
}

void Window::Menu::Button::update()
{
    UserInterface::Text::update();
    recomputeRect();
}

void Window::Menu::Button::step()
{
    const bool wasLit = highlightState == highlightRising || highlightState == highlightFull;
    stepHighlight();
    // The time must exceed 110 ms: 110 does not activate, 111 does. openedByHover lets this happen
    // once, until fadeIn starts a new hover.
    if (wasLit && !openedByHover && clockDifference(Menu::probes.now(), highlightStart) > hoverDelay) {
        openedByHover = 1;
        activate(true);
    }
}

void Window::Menu::Button::onPlaced()
{
    prepareColour();
}

void Window::Menu::Button::prepareColour()
{
    if (inactive) {
        colour = inactiveColour;
    } else {
        const float h = highlight;
        // Halfway, the colour is (159, 255, 184) and the scale 1.055.
        colour.setARGB(255, int(normalColour.r * (1.0f - h) + highlightColour.r * h),
                       int(normalColour.g * (1.0f - h) + highlightColour.g * h),
                       int(normalColour.b * (1.0f - h) + highlightColour.b * h));
        scale = (1.0f - h) + 1.11f * h;
    }
    // Written last because both branches above leave an opaque colour, which would override the
    // entry's own alpha.
    colour.a = uint8_t(alpha);
}

void Window::Menu::Button::setText(const wchar_t* label, const intvec2d& at, const Color& textColour, bool show,
                                   UserInterface::Widget* parentWidget)
{
    UserInterface::Text::setText(label);
    visible = show ? 1 : 0;
    colour = textColour;
    position = at;
    parent = parentWidget;
    calc();
    width = getWidth();
}

void Window::Menu::Button::setEnabled(bool on)
{
    visible = on ? 1 : 0;
}

// The press counts as taken even when activate declines it. The argument false marks a click as
// opposed to a hover.
bool Window::Menu::Button::onLeftButtonDown()
{
    if (hovered) {
        activate(false);
        return true;
    }
    return offerPressToSubMenu();
}

Window::Menu::MenuButton::MenuButton(Menu* bar, int kindValue, UserInterface::UIFont::Face* face, int layerValue,
                                     SubMenu* parentSubMenuValue, int commandValue)
    : Button(bar, kindValue, face, layerValue), room(nullptr), design(nullptr), decoration(nullptr), icon(nullptr),
      command(commandValue), parentSubMenu(parentSubMenuValue), suppressActivate(0)
{
    subMenu.init(kindValue, bar, nullptr);
}

Window::Menu::MenuButton::MenuButton(const String& label, Menu* bar, MenuButton* parentEntry, int kindValue,
                                     SubMenu* parentSubMenuValue, const vec2d& at, int commandValue)
    : Button(bar, kindValue, parentEntry->getFont(), parentEntry->getLayer() + 1), room(nullptr), design(nullptr),
      decoration(nullptr), icon(nullptr), command(commandValue), parentSubMenu(parentSubMenuValue),
      suppressActivate(0)
{
    subMenu.init(kindValue, bar, parentSubMenuValue);
    // Alpha 0 holds until prepareColour writes the alpha field, which Button's constructor sets to
    // 255.
    Color transparent = normalColour;
    transparent.a = 0;
    setText(label.getText(), intvec2d(0, 0), transparent, true, parentEntry);
    relPos = at;
}

Window::Menu::MenuButton::~MenuButton()
{
    delete icon;
    icon = nullptr;
    // No onLeave follows once the entry is gone, so its tip is taken down here.
    if (hovered)
        owner->getTooltip().pop();
    subMenu.clear();
}

// Once its sub-menu leaves the closed state, the entry gives up the hover: onHover calls onLeave,
// the highlight falls, and onLeftButtonDown passes presses on to the sub-menu.
bool Window::Menu::MenuButton::canHover()
{
    return subMenu.getState() == stateClosed;
}

bool Window::Menu::MenuButton::offerPressToSubMenu()
{
    return subMenu.onLeftButtonDown();
}

// The highlight goes first, so a sub-menu opened by the hover is updated in the same pass and the
// icon is sized from the new highlight.
void Window::Menu::MenuButton::step()
{
    Button::step();
    subMenu.update(!owner->isAtBottom());
    layoutIcon();
}

// Closes the sub-menus beside this entry, then lets its own open or run the command. A true result
// means a command ran, and the bar then closes and stays shut until it has slid out.
void Window::Menu::MenuButton::activate(bool byHover)
{
    if (parentSubMenu && parentSubMenu->isClosing())
        return;
    // Set by the right-click menu; it swallows one activation, whether from a click or a hover.
    if (suppressActivate) {
        suppressActivate = 0;
        return;
    }
    if (parentSubMenu)
        parentSubMenu->closeOthers(this);
    else
        owner->closeSubMenus(this);
    if (subMenu.open(this, command, byHover))
        owner->close(true);
}

String Window::Menu::MenuButton::getTooltipText()
{
    if (command == 7 || command == 54 || command == 87)
        return LanguageManager::getText(L"RightClickMoreOptions");
    return String();
}

void Window::Menu::MenuButton::onEnter()
{
    fadeIn();
    const String text = getTooltipText();
    if (text.isEmpty())
        return;
    Tooltip& tooltip = owner->getTooltip();
    const RECT area = {rect.left, rect.top, rect.right, rect.bottom};
    // The entries share the bar's one tip: the first entry with a text creates it, later ones move
    // it.
    if (tooltip.toolCount() == 0)
        tooltip.addRectTip(area, text.getText(), tooltipDelay);
    else
        tooltip.updateRectTip(area, text.getText());
}

void Window::Menu::MenuButton::onLeave()
{
    fadeOut();
    Tooltip& tooltip = owner->getTooltip();
    if (tooltip.toolCount() == 0)
        return;
    const RECT none = {0, 0, 0, 0};
    // An empty area and text disarm the shared tip but keep it, so the next onEnter can move it.
    tooltip.updateRectTip(none, L"");
    tooltip.pop();
}

void Window::Menu::MenuButton::setEnabled(bool on)
{
    Button::setEnabled(on);
    if (icon)
        icon->visible = on ? 1 : 0;
    subMenu.setEnabled(on);
}

// True means the press is taken. A hovered entry takes it even with no menu to show, for example
// command 7 without a room.
bool Window::Menu::MenuButton::onContextMenu()
{
    if (!hovered)
        return subMenu.onContextMenu();
    const ContextItems* items = nullptr;
    for (const ContextItems& candidate : contextItems)
        if (candidate.command == command)
            items = &candidate;
    if (!items || (command == 7 && !room) || (command == 54 && !design) || (command == 87 && !decoration))
        return true;
    DialogMenu menu;
    menu.reset();
    menu.addItem(LanguageManager::getText(L"Rename"), items->rename, 0);
    bool canDelete = true;
    if (command == 87) {
        const int category = decoration->getCategoryId();
        const bool lastOfKind = decoManager && decoManager->countPackagesOfCategory(category) <= 1;
        // The last package of category 8 or of a system category cannot be deleted: with a count
        // of 1 the item gets flag 1, with 2 it gets 0. Other categories have no such limit, and
        // without a manager deletion is not blocked.
        canDelete = !((category == 8 || DecoManager::isSystemCategory(category)) && lastOfKind);
    }
    menu.addItem(LanguageManager::getText(L"Delete"), items->remove, canDelete ? 0 : 1);
    menu.addSeparator();
    menu.addItem(LanguageManager::getText(L"Edit"), items->edit, 0);
    suppressActivate = 1;
    fadeOut();
    Window* window = owner->getWindow();
    if (window) {
        // The chosen command reaches the window, which finds its object here.
        MenuContext& context = window->getMenuContext();
        context.clear();
        context.room = room;
        context.design = design;
        context.decorationPackage = decoration;
    }
    menu.track(window ? window->getHandle() : nullptr, nullptr, nullptr);
    return true;
}

void Window::Menu::MenuButton::createIcon()
{
    delete icon;
    icon = new UserInterface::Panel(swapChain, this, layer, 0.5f, 0.1f);
    icon->show();
    UserInterface::Text::filter = D3DTEXF_ANISOTROPIC;
    alphaTest = 1;
    icon->parent = this;
    layoutIcon();
}

void Window::Menu::MenuButton::addFolderIcon()
{
    textures[0].loadResource(String(L"MenuFolder"), String(L"dds"), folderIconResource, -1, -1, nullptr, 1,
                             D3DFMT_UNKNOWN, D3DPOOL_MANAGED, -1, false);
    createIcon();
}

void Window::Menu::MenuButton::addPreviewIcon(FileInterface* file)
{
    // Room, design and decoration previews are texture dumps.
    if (file && file->size() > 0) {
        file->seek(0, 0);
        textures[0].readRaw(*file);
    }
    // Tests the texture, not the file, so a null file, an empty one and a dump that gave no
    // texture share this fallback.
    if (textures[0].isEmpty())
        textures[0].loadResource(String(L"DesignPreviewEmpty"), String(L"bmp"), emptyPreviewResource, -1, -1,
                                 nullptr, 1, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, -1, false);
    createIcon();
}

void Window::Menu::MenuButton::layoutIcon()
{
    if (!icon)
        return;
    // A room or design wins over a decoration; an entry with none of them gets the folder's sizes.
    const IconLayout& table =
        iconLayouts[(room || design) ? iconRoomOrDesign : (decoration ? iconDecoration : iconFolder)];
    const float h = highlight;
    const int w = lerp(table.normalWidth, table.highWidth, h);
    const int hgt = lerp(table.normalHeight, table.highHeight, h);
    icon->setSize(float(w), float(hgt));
    // The icon grows to the left, away from the label: for a room at full highlight x is 20 - 45 -
    // 27 = -52.
    icon->position.x = int(table.normalWidth) - w + lerp(table.normalX, table.highX, h);
    // The shift rounds down: (15 - 32) >> 1 is -9, so a fully lit room icon has y -9 + 3 = -6.
    icon->position.y = ((int(table.normalHeight) - hgt) >> 1) + lerp(table.normalY, table.highY, h);
    const bool lit = highlightState == highlightRising || highlightState == highlightFull;
    // A lit decoration icon grows to 60 high while entries stand 30 apart, so a lit icon gets a
    // layer of its own above the unlit ones.
    icon->setLayer(lit ? layer + 1 : layer);
}
