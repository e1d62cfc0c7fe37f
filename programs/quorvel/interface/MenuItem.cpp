// Menu items: building the tree, layout, opening and closing, and the press.
#include "interface/MenuItem.h"

#include "interface/MiniTutorial.h"
#include "platform/Sound2D.h"
#include "render/SwapChain.h"

#include <new>

// Builds a tree of menu items and opens it column by column. addSubItem grows the tree and tracks
// each column's width, placeSubItems turns those widths into styles and positions, and onPress
// picks the side to open to, then shows the next column or, at a leaf, starts the root's thread.
// Items hand their root on to the sub items they create; each parent owns its sub items and the
// style they draw with.
TRACE_FILE(L"quorvel/interface/MenuItem.cpp");

namespace {

constexpr int kCaptionMargin = 17;

int captionWidth(UserInterface::Text& text)
{
    return static_cast<int>(text.getWidth());
}

} // namespace

MenuItem::MenuItem(D3D::Device::SwapChain* swapChainArgument, int layerArgument, float targetAlphaArgument,
                   float fadeSpeedArgument)
    : Button(swapChainArgument, layerArgument, nullptr, String(), nullptr, alignCentre, alignMiddle,
             targetAlphaArgument, fadeSpeedArgument),
      parentItem(nullptr), subWidth(0), root(nullptr)
{
    style = &subStyle;
}

// rootArgument must not be null: its layer is read before the body runs, and the item goes one
// layer above it.
MenuItem::MenuItem(D3D::Device::SwapChain* swapChainArgument, MiniTutorial* rootArgument, MenuItem* parentArgument,
                   const intvec2d& positionArgument, Style* styleArgument, const String& captionText,
                   UserInterface::UIFont::Face* font, const Color& captionColour, const String& nameArgument)
    : Button(swapChainArgument, rootArgument->getLayer() + 1, styleArgument, captionText, font, alignCentre,
             alignMiddle, 0.5f, 0.1f),
      parentItem(parentArgument), subWidth(0), name(nameArgument), root(rootArgument)
{
    ownShader.blend = 1;
    ownShader.filter = D3DTEXF_POINT;
    position = positionArgument;
    caption.colour = captionColour;
    // A root draws at its own position; its sub items are placed relative to it.
    parent = rootArgument;
}

MenuItem::~MenuItem()
{
    subItems.deleteAll();
}

MenuItem* MenuItem::addSubItem(D3D::Device::SwapChain* swapChainArgument, const String& captionText,
                               UserInterface::UIFont::Face* font, const Color& captionColour, const String& nameArgument)
{
    if (!root)
        return nullptr;
    MenuItem* item = new (std::nothrow)
        MenuItem(swapChainArgument, root, this, intvec2d(0, 0), &subStyle, captionText, font, captionColour, nameArgument);
    if (!item)
        return nullptr;
    // The list owns the item only once append succeeds; until then a failure has to delete it
    // here.
    if (!subItems.append(item)) {
        delete item;
        return nullptr;
    }
    const int width = captionWidth(item->caption) + kCaptionMargin;
    if (width > subWidth)
        subWidth = width;
    return item;
}

void MenuItem::setCaption(MenuItem* item, const String& captionText, bool relayout)
{
    if (!item)
        return;
    item->caption.setText(captionText.getText());
    item->caption.calc();
    MenuItem* parentItem = item->parentItem;
    if (!parentItem)
        return;
    // Measured afresh over all siblings, since a shorter caption can also narrow the column.
    // Captions 60 and 83 wide give 83 + 17 = 100.
    int widest = 0;
    for (SCList<MenuItem>::Node* node = parentItem->subItems.getHead(); node; node = node->next)
        widest = std::max(widest, captionWidth(node->element->caption) + kCaptionMargin);
    if (widest == parentItem->subWidth)
        return;
    parentItem->subWidth = widest;
    if (relayout && item->root)
        item->root->layoutMenu(1, openRight);
}

void MenuItem::placeSubItems(const intvec2d& origin, bool rebuild, int direction)
{
    if (!subItems.getHead())
        return;
    if (rebuild) {
        subStyle.clear();
        createStyle(Color::ColorARGB(180, 0, 0, 0), &subStyle, intvec2d(subWidth, 27), 11,
                    Color::ColorARGB(255, 255, 255, 255), Color::ColorARGB(255, 0, 255, 127),
                    Color::ColorARGB(200, 0, 255, 127));
    }
    // Rows are 27 high and 30 apart, so 3 stay free between them: they start 3, 33 and 63 below
    // the origin, less the text offset.
    intvec2d at(origin.x - subStyle.textOffset.x, origin.y - subStyle.textOffset.y + 3);
    for (SCList<MenuItem>::Node* node = subItems.getHead(); node; node = node->next) {
        MenuItem* item = node->element;
        item->position = at;
        at.y += 30;
        item->showFace(subStyle.normal);
        // A sub column starts level with the top of this one, not beside its item. Opening left
        // needs the sub column's own width: from origin 400 and width 100 it starts at 297 and
        // ends 3 short of 400.
        const intvec2d next = direction == openRight ? intvec2d(origin.x + subWidth + 3, origin.y)
                                                     : intvec2d(origin.x - 3 - item->subWidth, origin.y);
        item->placeSubItems(next, rebuild, direction);
    }
}

void MenuItem::showSubItems()
{
    for (SCList<MenuItem>::Node* node = subItems.getHead(); node; node = node->next)
        node->element->show();
}

// With a list, hides its items and everything below them. With null, this item's own column stays
// visible and only the deeper columns close.
void MenuItem::closeSubMenus(SCList<MenuItem>* list)
{
    if (list) {
        for (SCList<MenuItem>::Node* node = list->getHead(); node; node = node->next) {
            node->element->closeSubMenus(&node->element->subItems);
            node->element->hide();
        }
        return;
    }
    for (SCList<MenuItem>::Node* node = subItems.getHead(); node; node = node->next)
        closeSubMenus(&node->element->subItems);
}

// A leaf counts 0, yet its parent still adds the gap of 3. A column of 100 whose widest sub column
// is 80 gives 100 + (80 + 3) + 3 = 186.
int MenuItem::treeWidth()
{
    if (!subItems.getHead())
        return 0;
    int widest = 0;
    for (SCList<MenuItem>::Node* node = subItems.getHead(); node; node = node->next)
        widest = std::max(widest, node->element->treeWidth() + 3);
    return subWidth + widest;
}

void MenuItem::onPress()
{
    TRACE_HERE();
    if (!root)
        return;
    const int targetWidth = swapChain ? swapChain->currentTarget().width : 0;
    if (parentItem)
        parentItem->closeSubMenus(nullptr);
    // One direction holds for the whole tree, judged by its widest path: a root at 1100 with a
    // tree of 186 reaches 1286, so on a target 1280 wide it opens left.
    const int direction = root->position.x + root->treeWidth() > targetWidth ? openLeft : openRight;
    root->layoutMenu(0, direction);
    root->onItemChosen(this, name);
    if (subItems.getHead()) {
        showSubItems();
    } else {
        root->closeSubMenus(nullptr);
        // While the thread has a handle, a further leaf press starts nothing and leaves the stored
        // item alone. The root's parentItem carries the chosen leaf and is set before the start,
        // so that the new thread can find it.
        if (!root->thread.hasHandle()) {
            root->parentItem = this;
            root->thread.start(0);
        }
    }
    Audio::Sound2D::playOnce(root->clickSound, 0.7f);
}

void MenuItem::onHoverEnter()
{
    if (root)
        Audio::Sound2D::playOnce(root->hoverSound, 0.7f);
}
