// The file-name caption of a desktop icon: its step (place, fade, visibility), its flags and
// commands, and the selection rectangle behind it.
#include "functions/FilenameLabelInstance.h"

#include "decorations/BaseEntityData.h"
#include "decorations/Decoration.h"
#include "decorations/Design.h"
#include "functions/FunctionHost.h"
#include "items/IconManagerIcon.h"
#include "rooms/Room.h"
#include "base/GlobalSettings.h"

#include "core/BoundingBox2d.h"
#include "core/Timer.h"
#include "render/DebugDraw.h"
#include "render/Device.h"

#include <math.h>

#include <new>

namespace {

// The room's window, or null.
Window* windowOf(Decoration* decoration)
{
    Room* room = decoration ? decoration->getRoom() : nullptr;
    return room ? room->getWindow() : nullptr;
}

// The mouse cursor in the client pixels of the window (screen pixels without one), read once
// per frame for all captions: each read costs a round trip to the window system.
POINT clientCursor(HWND window)
{
    static int frame = 0;
    static HWND readFor = nullptr;
    static BOOL(WINAPI* reader)(POINT*) = nullptr;
    static POINT cursor = {0, 0};
    const int now = Timer::frameCounter.load();
    // One slot holds the last reading, so a change of frame, window or cursor function forces a
    // new one. The null reader covers the first call, when the frame counter may still equal the
    // initial 0.
    if (!reader || now != frame || window != readFor || reader != BaseEntity::cursorPosition) {
        // Zeroed first, so a read that fails yields the screen's origin and not the previous
        // position.
        cursor = POINT{0, 0};
        BaseEntity::cursorPosition(&cursor);
        if (window)
            ScreenToClient(window, &cursor);
        frame = now;
        readFor = window;
        reader = BaseEntity::cursorPosition;
    }
    return cursor;
}

} // namespace

DecoManager::Functions::FilenameLabel::Instance*
DecoManager::Functions::FilenameLabel::Instance::create(FilenameLabel& definition, D3D::Device::SwapChain* view,
                                                        Decoration* decoration, BaseEntityData* data)
{
    return new (std::nothrow) Instance(definition, view, decoration, data);
}

DecoManager::Functions::FilenameLabel::Instance*
DecoManager::Functions::FilenameLabel::Instance::of(Decoration* decoration)
{
    // The lookup is limited to this kind's bit, which is what makes the static_cast below valid; a
    // null result stays null through it.
    FuncInstInterface* found =
        decoration ? decoration->getFunctions().findInstance(FunctionManager::kindBit(Kind::FilenameLabel)) : nullptr;
    return static_cast<Instance*>(found);
}

// The base is built before the members, so the font is looked up through the parameter body and
// not through decoration.
DecoManager::Functions::FilenameLabel::Instance::Instance(FilenameLabel& owner, D3D::Device::SwapChain* view,
                                                          Decoration* body, BaseEntityData* data)
    : Text(view, windowOf(body) ? FunctionHost::instance->getDesignFont(windowOf(body)) : nullptr, unselectedLayer,
           globalSettings ? globalSettings->filenameTextWidth : 95, unselectedLines, 0.5f, 0.1f),
      definition(owner), decoration(body), hidden(0), fadeOff(0)
{
    visible = 1;
    inScene = 0;
    filter = 3;
    depthTest = 1;
    depth = 0.008f;
    if (FolderManager::Item* item = decoration ? FolderManager::Item::of(decoration->getItem()) : nullptr) {
        wchar_t name[ItemIDList::nameSize];
        // The qualified call bypasses the override, whose update() would run the step before the
        // stored flags below have been taken over.
        Text::setText(item->getDisplayName(name));
        if (item->isSelected())
            setSelected(true);
    }
    if (data) {
        hidden = (data->flags & flagHidden) ? 1 : 0;
        fadeOff = (data->flags & flagFadeOff) ? 1 : 0;
    }
}

void DecoManager::Functions::FilenameLabel::Instance::setText(const wchar_t* text)
{
    Text::setText(text);
    // Placement depends on the text's width, so new text is placed again at once.
    update();
}

void DecoManager::Functions::FilenameLabel::Instance::setSelected(bool selected)
{
    setLayer(selected ? selectedLayer : unselectedLayer);
    maxLines = selected ? selectedLines : unselectedLines;
    // Marks the layout as stale; the next step then calls calc before it reads the width.
    changed = 1;
}

void DecoManager::Functions::FilenameLabel::Instance::setLabelSize(int32_t width)
{
    wrapWidth = width;
    changed = 1;
}

void DecoManager::Functions::FilenameLabel::Instance::onCommand(int command, Window* window)
{
    if (command != commandShowFilename && command != commandFadeOutFilename)
        return;
    if (command == commandFadeOutFilename) {
        fadeOff = fadeOff ? 0 : 1;
    } else if (Room* room = decoration ? decoration->getRoom() : nullptr) {
        // Read once before the loop, because this caption may be among the selected ones and flip
        // its own flag midway. If it is hidden, all selected captions end up shown, whatever their
        // earlier state.
        const bool showAll = hidden != 0;
        IconManager* icons = room->getIconManager();
        for (int i = 0; icons && i < icons->getItemCount(); ++i) {
            IconManager::Icon* icon = static_cast<IconManager::Icon*>(icons->getItems()[i]);
            // Icons that are not selected or have no caption are passed over, so this caption
            // itself changes only if its icon is selected.
            Instance* caption = icon->isSelected() ? of(icon->getDecoration()) : nullptr;
            if (!caption)
                continue;
            if (showAll)
                caption->show();
            else
                caption->hide();
        }
    }
    if (window)
        FunctionHost::instance->clearMenuContext(window);
}

void DecoManager::Functions::FilenameLabel::Instance::writeData(BaseEntityData& record)
{
    if (hidden)
        record.flags |= flagHidden;
    if (fadeOff)
        record.flags |= flagFadeOff;
}

void DecoManager::Functions::FilenameLabel::Instance::update()
{
    // The step goes first so that the layout works with this frame's position.
    step();
    calc();
}

void DecoManager::Functions::FilenameLabel::Instance::show()
{
    hidden = 0;
    update();
}

void DecoManager::Functions::FilenameLabel::Instance::hide()
{
    hidden = 1;
    update();
}

void DecoManager::Functions::FilenameLabel::Instance::step()
{
    Room* room = decoration ? decoration->getRoom() : nullptr;
    Design::Package* design = room ? room->getDesign() : nullptr;
    // Without a design or a view the caption keeps its last position, colour and visibility.
    if (!design || !swapChain)
        return;
    // The width of a changed text centres it in this frame already.
    if (changed)
        calc();
    // Below the object's centre along its own up axis, projected into the view.
    float height = decoration->localBox.isEmpty() ? 0.0f : decoration->localBox.getSizeY();
    // An empty box gives height 0, which puts the anchor at the object's centre.
    vec3d anchor = captionAnchor(decoration->worldMatrix, height, decoration->getScale());
    anchor.project(swapChain->camera.viewProjection);
    const D3D::Device::SwapChain::RenderTarget& target = swapChain->currentTarget();
    // The projected x and y are fractions of the target. On a target 1920 wide, x = 0.5 and a text
    // 100 wide give 960 - 50 = 910, which centres the text under the anchor.
    position.x = int(float(target.width) * anchor.x - getWidth() * 0.5f);
    position.y = int(float(target.height) * anchor.y);

    const bool fading = globalSettings ? globalSettings->filenamesFadeIn != 0 : true;
    Color shown = design->textColor;
    // When fading is off in the settings or for this caption, the text colour's own alpha stays.
    if (fading && !fadeOff) {
        const POINT cursor = clientCursor(swapChain->presentParameters().hDeviceWindow);
        const float dx = float(cursor.x - position.x);
        const float dy = float(cursor.y - position.y);
        const float radius = globalSettings ? float(globalSettings->filenameSensitivity) : 250.0f;
        // The upper limit is the selection border's alpha, not the text colour's. With the
        // fallback radius of 250 the caption reaches it within about 83 pixels.
        shown.a = FilenameLabel::fadeAlpha(radius, sqrtf(dx * dx + dy * dy), design->selectionBorder.a);
    }
    colour = shown;

    bool inPile = false;
    if (FolderManager::Item* item = FolderManager::Item::of(decoration->getItem()))
        if (item->getManager()->isRoomFolder())
            inPile = static_cast<IconManager::Icon*>(item)->getPile() != nullptr;
    // The decoration's hidden flag and the caption's own are separate, and either one suffices to
    // hide the text. The test on anchor.z drops anchors whose projected depth is not positive.
    visible = (!decoration->hidden && colour.a > 0 && anchor.z > 0.0f && !hidden && !inPile) ? 1 : 0;
}

void DecoManager::Functions::FilenameLabel::Instance::onPlaced()
{
    FolderManager::Item* item = decoration ? FolderManager::Item::of(decoration->getItem()) : nullptr;
    Room* room = decoration ? decoration->getRoom() : nullptr;
    Design::Package* design = room ? room->getDesign() : nullptr;
    IDirect3DDevice9* device = D3D::Device::device;
    // A caption faded to alpha 0 gets no rectangle either, even when its item is selected.
    if (!item || !design || colour.a == 0 || !item->isSelected() || !device)
        return;
    Color fill = design->selectionBorder;
    // Taking the caption's alpha makes the rectangle fade together with its text.
    fill.a = colour.a;
    // The depth test is on for this rectangle alone, drawn at the caption's own depth; it is set
    // to off afterwards, whatever it was before.
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    D3D::drawRectangle2d(area, true, fill, fill, false, depth);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
}
