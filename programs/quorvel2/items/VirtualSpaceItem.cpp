// The items of a virtual space (cell, caption, drag) and its controls: the backward, forward,
// sort and close buttons and the scroll bar.
#include "items/VirtualSpace.h"

#include "items/FolderShared.h"
#include "resources/VirtualSpaceResources.h"

#include <math.h>
#include <shlobj.h>
#include <wchar.h>

namespace {

// Caption glyph scale across and down, per unit of the space's scale.
const float captionScaleX = 0.009916f;
const float captionScaleY = 0.011792f;
// A press starts a drag once the cursor moved this far on the panel.
const float dragStart = 0.1f;
// The thumb follows the cursor while it stays this close to the track.
const float thumbReach = 1.2f;

// The point x along axis1 and y along axis2 from the box's centre, in world units. On the panel
// +axis2 runs down the rows, so a negative y lies towards the top.
vec3d along(const OrientedBox& box, float x, float y)
{
    return vec3d(box.center.x + box.axis1.x * x + box.axis2.x * y, box.center.y + box.axis1.y * x + box.axis2.y * y,
                 box.center.z + box.axis1.z * x + box.axis2.z * y);
}

// The corners k0 (+X+Y), k3, k1, k2 of the box's -Z face with their texture coordinates.
void faceQuad(const OrientedBox& box, VirtualSpace::Vertex quad[4], uint32_t colour)
{
    OrientedBox face = box;
    face.center = vec3d(box.center.x - box.axis3.x * box.half3, box.center.y - box.axis3.y * box.half3,
                        box.center.z - box.axis3.z * box.half3);
    // The corners run in zigzag order, and u and v grow with +X and +Y. The scroll bar picks
    // corners by these indices, so a new order would break its thumb and its drag.
    quad[0] = VirtualSpace::Vertex{along(face, box.half1, box.half2), colour, 1.0f, 1.0f};
    quad[1] = VirtualSpace::Vertex{along(face, -box.half1, box.half2), colour, 0.0f, 1.0f};
    quad[2] = VirtualSpace::Vertex{along(face, box.half1, -box.half2), colour, 1.0f, 0.0f};
    quad[3] = VirtualSpace::Vertex{along(face, -box.half1, -box.half2), colour, 0.0f, 0.0f};
}

// Any result but 7 counts as a hit; the distance t is not used.
bool rayHits(const OrientedBox& box, const InputContext& context)
{
    float t = 0.0f;
    return OrientedBox::intersectRay(t, box, context.cursor.pickDirection, VirtualSpace::rayOrigin(context)) != 7;
}

// The folder window's own setting wins; without a window the shell's setting is asked for. The
// structure is zeroed first because SHGetSettings fills just the fields named in the mask.
bool extensionsShown(FolderWindow* window)
{
    if (window)
        return window->showsFileExtensions();
    SHELLFLAGSTATE settings;
    memset(&settings, 0, sizeof settings);
    SHGetSettings(&settings, SSF_SHOWEXTENSIONS);
    return settings.fShowExtensions != 0;
}

// Projects p onto the line and clamps to the ends. With a = (0,0,0), b = (2,0,0) and p = (3,1,0),
// t = 6/4 is cut to 1 and the distance is about 1.41. A segment of no length gives the distance to
// a.
float distanceToSegment(const vec3d& p, const vec3d& a, const vec3d& b)
{
    vec3d ab(b.x - a.x, b.y - a.y, b.z - a.z), ap(p.x - a.x, p.y - a.y, p.z - a.z);
    float lengthSquared = vec3d::dot(ab, ab);
    float t = lengthSquared > 0.0f ? vec3d::dot(ap, ab) / lengthSquared : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    vec3d d(ap.x - ab.x * t, ap.y - ab.y * t, ap.z - ab.z * t);
    return sqrtf(vec3d::dot(d, d));
}

} // namespace

// ---- Items.

VirtualSpace::Item::Item(VirtualSpace* space, const ItemIDList& child)
    : FolderManager::Item(space, child),
      UserInterface::Text(VirtualSpaceManager::link->getView(space->getSpaceManager()->getWindow()),
                          space->getSpaceManager()->getFont(), 0, 110, 2, 0.5f, 0.1f),
      dragArmed(0)
{
    inScene = 1;
    alphaTest = 1;
    alignment = alignLeft;
    onRenamed();
}

VirtualSpace::Item::~Item() {}

// The last dot counts: with extensions hidden "archive.tar.gz" becomes "archive.tar". A name
// without a dot, or ending in one, stays whole. The extension is lowered first, so "Report.LNK"
// loses its ending even when extensions are shown.
String VirtualSpace::Item::captionOf(const wchar_t* name, int kind, bool extensionsShown)
{
    String caption(name);
    const wchar_t* dot = wcsrchr(name, L'.');
    if (kind != KindFile || !dot || !dot[1])
        return caption;
    String extension(dot + 1);
    extension.toLower();
    bool always = wcscmp(extension.getText(), L"lnk") == 0 || wcscmp(extension.getText(), L"url") == 0;
    if (always || !extensionsShown)
        caption = caption.substring(int(dot - name), 0, false);
    return caption;
}

// The constructor calls this too, so the caption is set before the first layout measures its
// width.
void VirtualSpace::Item::onRenamed()
{
    wchar_t name[ItemIDList::nameSize];
    getDisplayName(name);
    setText(captionOf(name, kind, extensionsShown(manager->getWindow())).getText());
    calc();
}

// The box spans icon and caption, as layout leaves it, so a click on the caption also hits. A null
// pointer is a miss.
bool VirtualSpace::Item::hitTest(const PointerContext* pointer)
{
    return pointer && rayHits(box, *pointer);
}

bool VirtualSpace::Item::getTooltipAnchor(vec3d& position)
{
    position = box.center;
    return true;
}

// Arms the drag and stores the point that dragStep measures from; nothing moves yet. The base
// selection runs whether or not the drag was armed.
int VirtualSpace::Item::select(const PointerContext* pointer, bool keepOthers)
{
    vec3d point;
    if (isHovered() && pointer && getSpace()->rayOnPanelPlane(*pointer, point)) {
        grabPoint = point;
        dragArmed = 1;
    }
    return FolderManager::Item::select(pointer, keepOthers);
}

int VirtualSpace::Item::onRightClick()
{
    dragArmed = 0;
    return FolderManager::Item::onRightClick();
}

void VirtualSpace::Item::layout(int index)
{
    VirtualSpace* space = getSpace();
    const OrientedBox& panel = space->getPanel();
    const float scale = space->getScale();
    const int columns = space->getColumns();
    const float s = cell * worldScale * scale, g = 0.067f * scale, d = 0.4556f * scale;
    // Scroll is in layout units, so a scroll of rowPitch (1.18) lifts the grid by exactly one row.
    const float e = -worldScale * space->getScroll() * scale;
    const int column = index % columns, row = index / columns;
    const float x = s * 0.5f + g + (s + g) * float(column);
    const float y = g + s * 0.5f + e + (g + s + d) * float(row);
    box = panel;
    box.half1 = s * 0.5f;
    box.half2 = s * 0.5f;
    box.center = along(panel, x - panel.half1, y - panel.half2);
    // A dragged cell is shifted off its grid place here; quad, caption and hit box follow, since
    // they are all built from this centre.
    box.center.addAssign(dragOffset);
    // The quad is made while the box is still the square icon; after the box grows below, the
    // picture would stretch over the caption.
    faceQuad(box, quad, 0xFFFFFFFF);

    const float w = getWidth();
    const float sx = captionScaleX * scale, sy = captionScaleY * scale;
    // Starts half the text width left of the icon's centre, which centres the caption, just below
    // the icon's lower edge.
    vec3d origin = along(box, -w * sx * 0.5f, s * 0.5f + 0.015f);
    world.setAxes(vec3d(panel.axis1.x * sx, panel.axis1.y * sx, panel.axis1.z * sx),
                  vec3d(panel.axis2.x * sy, panel.axis2.y * sy, panel.axis2.z * sy),
                  vec3d(panel.axis3.x * sx, panel.axis3.y * sx, panel.axis3.z * sx), origin);

    // Half extent and centre both grow by d / 2, so the upper edge stays put and the lower one
    // moves down by d to take in the caption.
    box.half2 += d * 0.5f;
    box.center = along(box, 0.0f, d * 0.5f);
    calc();
}

// The offset is the whole way from grabPoint, not a step since the last call, so errors do not add
// up. It shows once layout runs again.
bool VirtualSpace::Item::dragStep(const InputContext& context)
{
    if (!dragArmed)
        return false;
    VirtualSpace* space = getSpace();
    vec3d point;
    if (space->rayOnPanelPlane(context, point)) {
        vec3d offset(point.x - grabPoint.x, point.y - grabPoint.y, point.z - grabPoint.z);
        // Once the offset is non-zero the threshold no longer applies, so the item keeps following
        // when the cursor comes back within 0.1 of the grab point.
        bool started = !dragOffset.isZero() || sqrtf(vec3d::dot(offset, offset)) > dragStart;
        if (started) {
            dragOffset = offset;
            // Selected items in the visible range share the offset and move as a group; those
            // scrolled out of it are left alone.
            for (int i = space->getFirstVisible(); i < space->getEndVisible(); ++i) {
                Item* item = static_cast<Item*>(space->getItems()[i]);
                if (item->isSelected())
                    item->dragOffset = offset;
            }
        }
    }
    return true;
}

// With the offset cleared, the next layout puts the item back into its cell.
void VirtualSpace::Item::endDrag()
{
    dragArmed = 0;
    dragOffset.setZero();
}

// ---- Buttons.

VirtualSpace::Button::Button(VirtualSpace* space, const wchar_t* tooltipKey)
    : space(space), tooltipKey(tooltipKey), disabled(0), hovered(0)
{
}

VirtualSpace::Button::~Button()
{
    greyTexture.release();
    texture.release();
    hoverTexture.release();
}

void VirtualSpace::Button::loadTextures(const wchar_t* grey, int greyId, const wchar_t* normal, int normalId,
                                        const wchar_t* hover, int hoverId)
{
    // Without a device the button still has its box and can be hit; it just has no textures.
    if (!D3D::Device::device)
        return;
    auto load = [](StructTexture& target, const wchar_t* name, int id) {
        target.loadResource(String(name), String(L"dds"), uint16_t(id), -1, -1, nullptr, 1, D3DFMT_UNKNOWN,
                            D3DPOOL_MANAGED, -1, false);
    };
    // The sort and close buttons pass no grey picture, as they are not disabled.
    if (grey)
        load(greyTexture, grey, greyId);
    load(texture, normal, normalId);
    load(hoverTexture, hover, hoverId);
}

// The key is kept as a pointer and looked up on each request, so the text passed to the
// constructor must outlive the button, as a literal does.
void VirtualSpace::Button::getTooltipText(String& text)
{
    text = FolderShared::languageText(tooltipKey);
}

bool VirtualSpace::Button::getTooltipAnchor(vec3d& position)
{
    position = box.center;
    return true;
}

// Axes and thickness come from the panel, so the button lies in its plane. Call this before
// Button::layout, which builds the quad from the box.
void VirtualSpace::Button::place(float halfX, float halfY, float alongX, float alongY)
{
    const OrientedBox& panel = space->getPanel();
    box = panel;
    box.half1 = halfX;
    box.half2 = halfY;
    box.center = along(panel, alongX, alongY);
}

void VirtualSpace::Button::layout()
{
    faceQuad(box, quad, 0xFFFFFFFF);
}

bool VirtualSpace::Button::hoverTest(const InputContext& context)
{
    // isShown comes first: a hidden button skips layout and may still hold an old box.
    hovered = isShown() && rayHits(box, context) ? 1 : 0;
    if (hovered)
        VirtualSpaceManager::link->showTooltip(space->getSpaceManager()->getWindow(), this);
    return hovered != 0;
}

// Relies on the result of the last hoverTest and does not test the cursor again.
int VirtualSpace::Button::clickIfHovered()
{
    if (!hovered)
        return 0;
    onClick();
    return 1;
}

VirtualSpace::PrevButton::PrevButton(VirtualSpace* space) : Button(space, L"Backward")
{
    disabled = 1;
    loadTextures(L"VirtualSpacePrevGray", IDR_VSPACE_PREV_GRAY, L"VirtualSpacePrev", IDR_VSPACE_PREV,
                 L"VirtualSpacePrevHover", IDR_VSPACE_PREV_HOVER);
}

void VirtualSpace::PrevButton::onClick()
{
    space->back();
}

void VirtualSpace::PrevButton::layout()
{
    const OrientedBox& panel = space->getPanel();
    // Flush with the panel's -X edge and resting on its upper edge. With half1 = 2 it spans x from
    // -2 to -1.67.
    place(0.165f, 0.165f, -(panel.half1 - 0.165f), -(panel.half2 + 0.165f));
    disabled = space->getHistoryPos() == 0 ? 1 : 0;
    Button::layout();
}

VirtualSpace::NextButton::NextButton(VirtualSpace* space) : Button(space, L"Forward")
{
    disabled = 1;
    loadTextures(L"VirtualSpaceNextGray", IDR_VSPACE_NEXT_GRAY, L"VirtualSpaceNext", IDR_VSPACE_NEXT,
                 L"VirtualSpaceNextHover", IDR_VSPACE_NEXT_HOVER);
}

void VirtualSpace::NextButton::onClick()
{
    space->forward();
}

void VirtualSpace::NextButton::layout()
{
    const OrientedBox& panel = space->getPanel();
    // One button width (0.33) and a gap of 0.05 further along than the backward button.
    place(0.165f, 0.165f, -(panel.half1 - 0.165f - 0.33f - 0.05f), -(panel.half2 + 0.165f));
    const int count = space->getHistoryCount(), position = space->getHistoryPos();
    // With 3 entries, positions 0 and 1 can go forward and 2 cannot; fewer than 2 entries leave
    // nowhere to go.
    disabled = count < 2 || position >= count - 1 ? 1 : 0;
    Button::layout();
}

VirtualSpace::OrderByButton::OrderByButton(VirtualSpace* space) : Button(space, L"SortBy")
{
    loadTextures(nullptr, 0, L"VirtualSpaceOrderBy", IDR_VSPACE_ORDER_BY, L"VirtualSpaceOrderByHover",
                 IDR_VSPACE_ORDER_BY_HOVER);
}

void VirtualSpace::OrderByButton::onClick()
{
    if (!space->hasItems())
        return;
    space->showSortMenu();
    // The cursor may have left the button while the menu was open, so the hover is dropped until
    // the next hoverTest.
    hovered = 0;
}

void VirtualSpace::OrderByButton::layout()
{
    if (!space->hasItems())
        return;
    const OrientedBox& panel = space->getPanel();
    // 0.76 is the room taken by the two history buttons and a 0.05 gap after each.
    place(0.22f, 0.165f, -(panel.half1 - 0.22f - 0.76f), -(panel.half2 + 0.165f));
    Button::layout();
}

VirtualSpace::CloseButton::CloseButton(VirtualSpace* space) : Button(space, L"Close")
{
    loadTextures(nullptr, 0, L"VirtualSpaceClose", IDR_VSPACE_CLOSE, L"VirtualSpaceCloseHover",
                 IDR_VSPACE_CLOSE_HOVER);
}

// This starts the closing fade; the space is not deleted here.
void VirtualSpace::CloseButton::onClick()
{
    space->onFolderDeleted();
}

void VirtualSpace::CloseButton::layout()
{
    const OrientedBox& panel = space->getPanel();
    // Outside the panel's upper +X corner, touching it at that corner.
    place(0.175f, 0.175f, panel.half1 + 0.175f, -(panel.half2 + 0.175f));
    Button::layout();
}

// Applies the choice itself and also returns it; 0 means that nothing was chosen or no menu could
// be made.
int VirtualSpace::showSortMenu()
{
    static const wchar_t* const texts[] = {L"Name", L"Modified", L"Size", L"Type", L"Ascending", L"Descending"};
    // Runs parallel to texts and must stay consecutive: the check marks and the choice are worked
    // out by offset from 30105 and 30109. For example, 30107 gives SortName + 2 and 30110 gives
    // direction 1.
    static const int ids[] = {30105, 30106, 30107, 30108, 30109, 30110};
    Window* window = manager->getWindow();
    VirtualSpaceManager::link->setMenuTarget(window, this);
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return 0;
    for (int i = 0; i < 6; ++i) {
        if (i == 4)
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, UINT_PTR(ids[i]), FolderShared::languageText(texts[i]).getText());
    }
    if (sortKey >= SortName && sortKey <= SortType)
        CheckMenuItem(menu, UINT(30105 + sortKey - SortName), MF_BYCOMMAND | MF_CHECKED);
    if (sortDirection == 0 || sortDirection == 1)
        CheckMenuItem(menu, UINT(30109 + sortDirection), MF_BYCOMMAND | MF_CHECKED);
    const int chosen = VirtualSpaceManager::link->trackMenu(window, menu);
    VirtualSpaceManager::link->wake(window);
    DestroyMenu(menu);
    if (chosen >= 30105 && chosen <= 30108)
        setSortKey(SortName + chosen - 30105);
    else if (chosen == 30109 || chosen == 30110)
        setSortDirection(chosen - 30109);
    return chosen;
}

// ---- Scroll bar.

VirtualSpace::Scrollbar::Scrollbar(VirtualSpace* space) : space(space), hovered(0), dragging(0)
{
}

// Lays out track and thumb, then turns a running drag into a scroll value. The thumb is placed
// before that, so a new value shows at the next layout. scrollRange must be above zero, as it is a
// divisor.
void VirtualSpace::Scrollbar::layout()
{
    const OrientedBox& panel = space->getPanel();
    track = panel;
    track.half1 = 0.02f;
    // Shortened by 0.09 and shifted down by 0.09, the track starts 0.18 below the panel's upper
    // edge and ends level with its lower one.
    track.half2 = panel.half2 - 0.09f;
    track.center = along(panel, panel.half1 + 0.165f, 0.09f);
    faceQuad(track, trackQuad, 0);
    for (Vertex& corner : trackQuad)
        corner.u = corner.v = 0.0f;

    const float range = space->scrollRange;
    // t is measured upwards from the panel's centre. Scroll 0 gives half2 - 0.18, the track's
    // upper end, and a full scroll gives -half2, its lower end.
    const float t = (panel.half2 - 0.09f) * (1.0f - 2.0f * space->scroll / range) - 0.09f;
    thumb = panel;
    thumb.half1 = 0.13f;
    thumb.half2 = 0.13f;
    thumb.center = along(panel, panel.half1 + 0.145f, -t);
    Vertex corners[4];
    const uint32_t colour = ((hovered || dragging) ? 0xFF000000u : 0x5A000000u) | 0xB8D6FBu;
    faceQuad(thumb, corners, colour);
    // k0, the midpoint of k2 and k3, k1: the tip points towards -X.
    thumbTriangle[0] = corners[0];
    thumbTriangle[1] = corners[1];
    // Just the position moves to the middle of the -X side. The hit box stays the full square, so
    // the cursor need not be inside the triangle.
    thumbTriangle[1].position = vec3d((corners[1].position.x + corners[3].position.x) * 0.5f,
                                      (corners[1].position.y + corners[3].position.y) * 0.5f,
                                      (corners[1].position.z + corners[3].position.z) * 0.5f);
    thumbTriangle[2] = corners[2];

    if (!dragging)
        return;
    InputContext context = space->makeContext();
    vec3d point;
    if (!space->rayOnPanelPlane(context, point))
        return;
    // The track's k0 (f = 0) to its k1 (f = 1).
    const vec3d& k0 = trackQuad[0].position;
    const vec3d& k1 = trackQuad[2].position;
    // Points along -axis2, towards the first row, so f is 0 at the track's lower end and 1 at its
    // upper end.
    vec3d down(-panel.axis2.x, -panel.axis2.y, -panel.axis2.z);
    float span = sqrtf(vec3d::distanceSquared(k0, k1));
    float f = span > 0.0f ? (vec3d::dot(down, point) - vec3d::dot(down, k0)) / span : 0.0f;
    vec3d top = along(track, 0.0f, track.half2), bottom = along(track, 0.0f, -track.half2);
    // Near the track the cursor sets the scroll, held at the ends: with a range of 4, f = 0.25
    // gives 3. Farther away the scroll returns to its value at the press, but the drag goes on and
    // resumes when the cursor comes back.
    if (distanceToSegment(point, top, bottom) < thumbReach) {
        f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
        space->scroll = (1.0f - f) * range;
    } else {
        space->scroll = space->scrollAtGrab;
    }
}

// Tests the thumb alone, where the last layout put it; the track does not react.
bool VirtualSpace::Scrollbar::hoverTest(const InputContext& context)
{
    hovered = rayHits(thumb, context) ? 1 : 0;
    return hovered != 0;
}

// Saves the scroll for layout to fall back on. No grab offset is kept, so the thumb's centre goes
// to the cursor. The drag lasts until release.
int VirtualSpace::Scrollbar::press()
{
    if (!hovered)
        return 0;
    dragging = 1;
    space->scrollAtGrab = space->scroll;
    return 1;
}
