// Sub-menus of the menu bar: their slide, the entries' animated places, the panel behind them
// and the separator lines.
#include "shell/MenuButton.h"

#include "core/Scalar.h"
#include "core/Timer.h"
#include "render/Device.h"

namespace {

// Progress lost per update at a frame factor of 1: from progress 1, closing takes 17 updates, as
// 16 of them take off 0.96.
const float closeRate = 0.06f;

} // namespace

Window::Menu::SubMenu::SubMenu()
    : kind(0), menu(nullptr), parent(nullptr), state(stateClosed), progress(0.0f), box{0, 0, 0, 0}, indent(0)
{
}

Window::Menu::SubMenu::~SubMenu()
{
    clear();
}

void Window::Menu::SubMenu::init(int kindValue, Menu* bar, SubMenu* parentSubMenu)
{
    kind = kindValue;
    menu = bar;
    parent = parentSubMenu;
}

void Window::Menu::SubMenu::clear()
{
    separators.clear(true);
    entries.clear(true);
}

// Hands the advanced y back through the reference, so the next entry lands below the line. From y
// = 33, y becomes 43, the line goes to 63 and an entry added with moveFirst to 73.
void Window::Menu::SubMenu::addSeparator(MenuButton* owningEntry, float& y)
{
    y += 10.0f;
    SubMenuSeperation* separator = new SubMenuSeperation(owningEntry, y + 20.0f);
    separators.append(separator);
}

// Starts the slide back here and in the nested sub-menus. The entries stay until update() has
// brought progress to 0; a closed sub-menu keeps its state.
void Window::Menu::SubMenu::close()
{
    if (state == stateOpening || state == stateOpen)
        state = stateClosing;
    closeOthers(nullptr);
}

void Window::Menu::SubMenu::closeOthers(MenuButton* except)
{
    for (SCList<MenuButton>::Node* node = entries.getHead(); node; node = node->next)
        if (node->element != except)
            node->element->getSubMenu().close();
}

// Shuts the tree at once, without a slide, but leaves the entries in the list.
void Window::Menu::SubMenu::reset()
{
    for (SCList<MenuButton>::Node* node = entries.getHead(); node; node = node->next)
        node->element->getSubMenu().reset();
    progress = 0.0f;
    state = stateClosed;
}

bool Window::Menu::SubMenu::isCursorOver()
{
    // box keeps its last value once the entries are gone, so it counts just while there are some.
    // The edges themselves are not inside.
    if (entries.getHead() && menu) {
        const intvec2d cursor = menu->cursorPosition();
        if (cursor.x > box.left && cursor.x < box.right && cursor.y > box.top && cursor.y < box.bottom)
            return true;
    }
    for (SCList<MenuButton>::Node* node = entries.getHead(); node; node = node->next)
        if (node->element->getSubMenu().isCursorOver())
            return true;
    return false;
}

void Window::Menu::SubMenu::setEnabled(bool on)
{
    for (SCList<MenuButton>::Node* node = entries.getHead(); node; node = node->next)
        node->element->setEnabled(on);
    for (SCList<SubMenuSeperation>::Node* node = separators.getHead(); node; node = node->next)
        node->element->visible = on ? 1 : 0;
}

// The order matters: progress first, then the entries' places, then box from their hit rectangles,
// then the separators, whose width comes from box.
void Window::Menu::SubMenu::update(bool top)
{
    if (state == stateOpening) {
        stepOpening(state, progress);
    } else if (state == stateClosing) {
        progress -= closeRate * Timer::frameFactor.load();
        if (progress <= 0.0f) {
            // reset() walks the entries, so it has to come before clear().
            reset();
            clear();
            return;
        }
    }
    const float eased = easeOutBack(progress);
    const int parentWidth = parent ? parent->box.right - parent->box.left : 0;
    const bool moving = state == stateOpening || state == stateClosing;
    for (SCList<MenuButton>::Node* node = entries.getHead(); node; node = node->next) {
        MenuButton* entry = node->element;
        entry->alpha = int(progress * 255.0f);
        // Kind 1 slides vertically, the others sideways to the parent's width at their final
        // height. With relPos.y = 33 and eased = 0.5, a kind 1 entry stands at 16 with top set and
        // at -16 without.
        if (kind == 1) {
            entry->position.x = int(entry->relPos.x);
            entry->position.y = int(eased * (top ? entry->relPos.y : -entry->relPos.y));
        } else {
            entry->position.x = int(eased * float(parentWidth));
            entry->position.y = int(top ? entry->relPos.y : -entry->relPos.y);
        }
        if (moving)
            entry->recomputeRect();
    }
    if (entries.getHead()) {
        Rect area = entries.getHead()->element->getHitRect();
        area.left -= indent;
        for (SCList<MenuButton>::Node* node = entries.getHead()->next; node; node = node->next) {
            const Rect r = node->element->getHitRect();
            area.left = r.left - indent < area.left ? r.left - indent : area.left;
            area.top = r.top < area.top ? r.top : area.top;
            area.right = r.right > area.right ? r.right : area.right;
            area.bottom = r.bottom > area.bottom ? r.bottom : area.bottom;
        }
        area.right += 5;
        box = area;
    }
    for (SCList<SubMenuSeperation>::Node* node = separators.getHead(); node; node = node->next) {
        SubMenuSeperation* separator = node->element;
        separator->width = float(box.right - box.left - 1);
        separator->alpha = int(progress * 255.0f);
        // Without top the list is mirrored, and the 20 keeps the line between the same two
        // entries: with entries at 33 and 73, the line at 63 becomes -43, between -33 and -73.
        const float y = top ? separator->relY : 20.0f - separator->relY;
        if (kind == 1) {
            separator->position.y = int(eased * y);
        } else {
            separator->position.x = int(eased * float(parentWidth));
            separator->position.y = int(y);
        }
    }
    for (SCList<MenuButton>::Node* node = entries.getHead(); node;) {
        // Read before step(), so the walk can go on even if that step takes the node out of the
        // list.
        SCList<MenuButton>::Node* next = node->next;
        node->element->step();
        node = next;
    }
}

void Window::Menu::SubMenu::drawBackground(float x, float y)
{
    if (state == stateClosed || !menu)
        return;
    const bool bottom = menu->isAtBottom();
    if (bottom)
        y += 30.0f;
    // At the bottom the height comes out negative, measured upwards from y: y = 700 and box.top =
    // 600 give y = 730 and h = -130.
    const float h = float(bottom ? box.top : box.bottom) - y;
    const float w = float(box.right) - x;
    Piece& panel = menu->getPanel();
    // The panel is the bar's and serves the nested sub-menus too, so its height is set again
    // before each draw.
    panel.height = h;
    panel.draw(menu->swapChain, vec2d(x, y), w, false, false, progress);
    for (SCList<MenuButton>::Node* node = entries.getHead(); node; node = node->next)
        node->element->getSubMenu().drawBackground(x + w, float(node->element->getHitRect().top));
}

bool Window::Menu::SubMenu::onLeftButtonDown()
{
    for (SCList<MenuButton>::Node* node = entries.getHead(); node; node = node->next)
        if (node->element->onLeftButtonDown())
            return true;
    return false;
}

bool Window::Menu::SubMenu::onContextMenu()
{
    for (SCList<MenuButton>::Node* node = entries.getHead(); node; node = node->next)
        if (node->element->onContextMenu())
            return true;
    return false;
}

Window::Menu::SubMenuSeperation::SubMenuSeperation(MenuButton* parentEntry, float relYValue)
    : UserInterface::Widget(parentEntry->swapChain, 0.5f, 0.1f), width(0.0f), relY(relYValue), alpha(0),
      parent(parentEntry)
{
    lineColour.setARGB(255, 150, 150, 150);
    visible = 1;
    // For kind 1, update() leaves x alone and this value stays. It cancels the 5 that draw() adds,
    // so the line starts at the parent entry's left edge.
    position.x = -5;
    insertAt(parentEntry->getLayer());
}

Window::Menu::SubMenuSeperation::~SubMenuSeperation() {}

UserInterface::Widget::Rect Window::Menu::SubMenuSeperation::getRect()
{
    return Rect{0, 0, 0, 0};
}

intvec2d Window::Menu::SubMenuSeperation::getSize()
{
    return intvec2d(0, 0);
}

void Window::Menu::SubMenuSeperation::draw()
{
    UserInterface::Widget::draw();
    const Rect origin = parent->getRect();
    const float x = float(position.x + origin.left);
    const float y = float(position.y + origin.top);
    Color line = lineColour;
    // The cast keeps the low eight bits, so the fade relies on progress staying between 0 and 1.
    line.a = uint8_t(alpha);
    drawScreenLine(ScreenLine(vec2d(x + 5.0f, y), vec2d(x + width - 5.0f, y)), line);
}
