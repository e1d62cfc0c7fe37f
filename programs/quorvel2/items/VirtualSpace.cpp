// The virtual space: construction, its folder-model operations, the per-frame layout of the
// panel inside its share of the view, scrolling, keys, drops and the window's mouse input.
#include "items/VirtualSpace.h"

#include "core/ArrayHeap.h"
#include "core/Camera.h"

#include <math.h>

namespace {

// A corner this little behind a side plane still counts as inside. A corner just pushed onto the
// plane can land a hair outside through rounding, and would otherwise be pushed again in every
// sweep.
const float outsideTolerance = 0.001f;
const float controlsMargin = 0.175f;
// Bounds the moving pass of fitIntoView: where the panel is larger than its share, opposite sides
// would push it to and fro without end.
const int maxSweeps = 20;
// Milliseconds of image updates per frame.
const DWORD imageBudget = 10;

vec3d add(const vec3d& a, const vec3d& b)
{
    return vec3d(a.x + b.x, a.y + b.y, a.z + b.z);
}

vec3d sub(const vec3d& a, const vec3d& b)
{
    return vec3d(a.x - b.x, a.y - b.y, a.z - b.z);
}

vec3d mul(const vec3d& a, float s)
{
    return vec3d(a.x * s, a.y * s, a.z * s);
}

vec3d cross(const vec3d& a, const vec3d& b)
{
    return vec3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float length(const vec3d& a)
{
    return sqrtf(vec3d::dot(a, a));
}

vec3d unit(const vec3d& a)
{
    // A zero vector comes back unchanged instead of dividing by zero; pushOf relies on this when a
    // side runs parallel to the panel.
    float l = length(a);
    return l > 0.0f ? mul(a, 1.0f / l) : a;
}

// The point where three planes (n . p = d) meet; false when two run parallel.
bool meet(const vec3d& n1, float d1, const vec3d& n2, float d2, const vec3d& n3, float d3, vec3d& point)
{
    // Cramer's rule: the determinant n1 . (n2 x n3) also nears zero when the three normals merely
    // lie in one plane, and then point is left untouched. With the axes as normals and d = 2, 3, 4
    // it is 1 and the point is (2, 3, 4).
    vec3d c23 = cross(n2, n3);
    float denominator = vec3d::dot(n1, c23);
    if (fabsf(denominator) < 1e-6f)
        return false;
    point = mul(add(add(mul(c23, d1), mul(cross(n3, n1), d2)), mul(cross(n1, n2), d3)), 1.0f / denominator);
    return true;
}

// The four corners of the panel's face toward -Z: +X+Y, +X-Y, -X-Y, -X+Y.
void frontCorners(const OrientedBox& box, vec3d corners[4])
{
    vec3d face = sub(box.center, mul(box.axis3, box.half3));
    vec3d x = mul(box.axis1, box.half1), y = mul(box.axis2, box.half2);
    // The corners run around the edge of the face, so 0 and 2 are opposite each other. Code that
    // wants a triangle strip has to reorder them, as updateIfChanged does.
    corners[0] = add(add(face, y), x);
    corners[1] = sub(add(face, x), y);
    corners[2] = sub(sub(face, y), x);
    corners[3] = sub(add(face, y), x);
}

// The longest push that moves the panel's front corners back inside the side plane.
vec3d pushOf(const OrientedBox& box, const plane3d& side)
{
    vec3d corners[4];
    frontCorners(box, corners);
    vec3d best;
    float bestLength = 0.0f;
    // The direction of the line in which the side plane cuts the panel's plane. A third plane
    // across it through the corner makes meet return the point of that line nearest to the corner,
    // so the push stays within the panel's plane.
    vec3d along = unit(cross(side.normal, box.axis3));
    for (const vec3d& corner : corners) {
        if (side.distanceTo(corner) >= -outsideTolerance)
            continue;
        vec3d point;
        if (!meet(side.normal, side.distance, box.axis3, vec3d::dot(box.axis3, corner), along,
                  vec3d::dot(along, corner), point))
            continue;
        // The push points outward, from the plane to the corner; callers subtract it to bring the
        // panel in.
        vec3d push = sub(corner, point);
        float l = length(push);
        if (l > bestLength) {
            bestLength = l;
            best = push;
        }
    }
    return best;
}

plane3d planeThrough(const vec3d& normal, const vec3d& point)
{
    plane3d plane;
    plane.setNormalPoint(normal, point);
    return plane;
}

bool rayHitsBox(const OrientedBox& box, const vec3d& origin, const vec3d& direction)
{
    float t = 0.0f;
    return OrientedBox::intersectRay(t, box, direction, origin) != 7;
}

bool receivesFiles(int kind)
{
    return kind == 1 || kind == 8 || kind == 16 || kind == 64 || kind == 0x8000;
}

} // namespace

// ---- Construction.

VirtualSpace::VirtualSpace(VirtualSpaceManager* manager, FolderRoom* room, const vec3d* anchor, const ItemIDList& folder,
                           DelimiterInterface* filter, void* filterValue)
    : FolderManager(room),
      anchor(anchor),
      region(-1),
      manager(manager),
      filter(filter),
      filterValue(filterValue),
      closeButton(new CloseButton(this)),
      orderByButton(new OrderByButton(this)),
      prevButton(new PrevButton(this)),
      nextButton(new NextButton(this)),
      scrollbar(new Scrollbar(this)),
      columns(1),
      rows(1),
      firstVisible(0),
      endVisible(0),
      imageCursor(0),
      fadeState(Opening),
      scale(0.0f),
      openFraction(0.0f),
      scrollRange(0.0f),
      scroll(0.0f),
      scrollAtGrab(0.0f),
      closed(0),
      holder(nullptr)
{
    panel.half3 = 0.001f;
    setFolder(folder);
    // By now the initializer list has set filter and filterValue, which createItem reads, and the
    // folder is known.
    enumerate();
    sortItems();
    refreshClipboardState();
    manager->activate(this);
    // Registered last: the input methods use the buttons, the scrollbar and the items, so these
    // have to exist first.
    VirtualSpaceManager::link->addInputHandler(manager->getWindow(), this);
}

VirtualSpace::~VirtualSpace()
{
    if (holder)
        holder->forget();
    // Input and tooltip are cut off before the parts are deleted, because the handler methods
    // dereference the buttons and the scrollbar without a check.
    VirtualSpaceManager::link->removeInputHandler(manager->getWindow(), this);
    VirtualSpaceManager::link->hideTooltip(manager->getWindow(), this);
    delete scrollbar;
    delete nextButton;
    delete prevButton;
    delete orderByButton;
    delete closeButton;
    // The items were created with this object as their owner, so they go while it is still a
    // VirtualSpace.
    clear();
}

// ---- Folder-model operations.

FolderManager::Item* VirtualSpace::createItem(const ItemIDList& child)
{
    // The filter is first asked whether it concerns this folder at all, and only then about the
    // child. Null means either a rejected child or a failed allocation.
    if (filter && filter->appliesToFolder(*this) && !filter->accepts(child, filterValue))
        return nullptr;
    return new (std::nothrow) Item(this, child);
}

void VirtualSpace::sortItems()
{
    // The cursor is an offset into the visible items, and after sorting other items stand there,
    // so the image updates start over from the first visible one.
    imageCursor = 0;
    FolderManager::sortItems();
}

void VirtualSpace::onItemsChanged(History& current)
{
    // The layout comes first because showItem works with the column count and panel height that it
    // computes.
    updateIfChanged();
    int index = selectOnly(current.selectedId);
    if (index >= 0)
        showItem(index);
}

void VirtualSpace::onNavigated(History* previous, const ItemIDList* itemId)
{
    // The item is noted in the history entry being left; onItemsChanged selects and shows the
    // selectedId of the entry it is given.
    if (previous && itemId)
        previous->selectedId = *itemId;
    scrollAtGrab = 0.0f;
    scroll = 0.0f;
}

int VirtualSpace::showItem(int index)
{
    // The 0 for an index out of range is what stops onKey at the ends of the list.
    if (index < 0 || index >= itemCount)
        return 0;
    const float s = scroll;
    const float v = 2.0f * panel.half2 / worldScale;
    // The row comes from an integer division. For instance, with 3 columns, rowPitch 2, gap 0.5
    // and a view height v of 5, index 7 is in row 2, so t = 4. From scroll 0, 4 >= 3 holds and
    // scroll becomes 4.5 - 3 = 1.5, which puts the view's lower end at 6.5, one gap below the row.
    const float t = float(index / (columns > 0 ? columns : 1)) * rowPitch;
    if (s > t)
        scroll = t;
    if (t >= s + v - rowPitch)
        scroll = t + gap - (v - rowPitch);
    return 1;
}

void VirtualSpace::onKey(int keyCode)
{
    int index = 0;
    Item* current = nullptr;
    for (int i = 0; i < itemCount; ++i) {
        if (getItems()[i]->isSelected()) {
            index = i;
            current = itemAt(i);
            break;
        }
    }
    // With 4 columns and item 2 selected, Down gives 6 and Up gives -2, which showItem refuses.
    // With nothing selected the steps count from 0.
    switch (keyCode) {
    case VK_LEFT: index -= 1; break;
    case VK_UP: index -= columns; break;
    case VK_RIGHT: index += 1; break;
    case VK_DOWN: index += columns; break;
    default: index = 0; break;
    }
    // Tested before the old item is unselected, so a key that leads nowhere keeps the selection.
    if (!showItem(index))
        return;
    if (current)
        current->setSelected(false, true);
    itemAt(index)->setSelected(true, true);
}

bool VirtualSpace::getTooltipAnchor(vec3d& position)
{
    position = panelPlane.point;
    return true;
}

VirtualSpace::Item* VirtualSpace::itemAt(int index) const
{
    // The cast holds because createItem makes each item a VirtualSpace::Item. The index is not
    // checked; callers stay within the item count or the visible range.
    return static_cast<Item*>(const_cast<VirtualSpace*>(this)->getItems()[index]);
}

VirtualSpace::Button& VirtualSpace::getButton(int index)
{
    switch (index) {
    case 0: return *closeButton;
    case 1: return *orderByButton;
    case 2: return *prevButton;
    default: return *nextButton;
    }
}

// ---- Geometry.

void VirtualSpace::gridSize(int n, int& columnCount, int& rowCount)
{
    // A cell with its caption is taller than wide, so the square root of n is stretched by the
    // root of that ratio to keep the grid's outline near a square. With a ratio of 1.44, 10 items
    // give 4 x 1.2 = 4.8, cut to 4 columns, and 3 rows. No items still give a 1 x 1 grid.
    columnCount = int(ceilf(sqrtf(float(n))) * sqrtf((cell + captionHeight) / cell));
    if (columnCount < 1)
        columnCount = 1;
    rowCount = int(ceilf(float(n) / float(columnCount)));
    if (rowCount < 1)
        rowCount = 1;
}

float VirtualSpace::easeOutBack(float fraction)
{
    // Runs from 0 at fraction 0 to 1 at fraction 1 but overshoots on the way: at 0.5 it is already
    // about 1.09, so an opening panel is briefly larger than its final size.
    float t = fraction - 1.0f;
    return 1.0f + 2.70158f * t * t * t + 1.70158f * t * t;
}

vec3d VirtualSpace::rayOrigin(const InputContext& context)
{
    return sub(context.farPoint, mul(context.cursor.pickDirection, 100.0f));
}

InputContext VirtualSpace::makeContext() const
{
    return VirtualSpaceManager::link->makeContext(manager->getWindow());
}

bool VirtualSpace::isOverPanel(const InputContext& context) const
{
    if (!rayHitsBox(panel, rayOrigin(context), context.cursor.pickDirection))
        return false;
    // More than a query: a hit also sets the arrow cursor, so each caller changes the cursor when
    // the pointer is over the panel.
    VirtualSpaceManager::link->setArrowCursor();
    return true;
}

bool VirtualSpace::rayOnPanelPlane(const InputContext& context, vec3d& point) const
{
    float t = 0.0f;
    vec3d origin = rayOrigin(context);
    if (!panelPlane.intersectRay(origin, context.cursor.pickDirection, t))
        return false;
    point = sub(origin, mul(context.cursor.pickDirection, t));
    return true;
}

bool VirtualSpace::isPointUnobstructed(const vec3d& point) const
{
    const Camera* camera = VirtualSpaceManager::link->getCamera(manager->getWindow());
    if (!camera)
        return true;
    vec3d origin = camera->position, direction = unit(sub(point, origin));
    // Indices into panelVertices, which updateIfChanged fills in strip order; the two triangles
    // share the edge 1-2.
    static const int triangles[2][3] = {{0, 1, 2}, {2, 1, 3}};
    for (const auto& triangle : triangles) {
        const vec3d& a = panelVertices[triangle[0]].position;
        vec3d e1 = sub(panelVertices[triangle[1]].position, a), e2 = sub(panelVertices[triangle[2]].position, a);
        vec3d p = cross(direction, e2);
        float determinant = vec3d::dot(e1, p);
        // The ray runs along the triangle's plane, so there is no usable hit. Taking the absolute
        // value lets both faces of the panel count.
        if (fabsf(determinant) < 1e-9f)
            continue;
        vec3d s = sub(origin, a);
        // u and v are the hit's barycentric coordinates and t its distance along the ray; the hit
        // is inside the triangle when both are at least 0 and their sum at most 1.
        float u = vec3d::dot(s, p) / determinant;
        vec3d q = cross(s, e1);
        float v = vec3d::dot(direction, q) / determinant;
        float t = vec3d::dot(e2, q) / determinant;
        if (u >= 0.0f && v >= 0.0f && u + v <= 1.0f && t >= 0.0f)
            return false;
    }
    return true;
}

void VirtualSpace::fitIntoView(const Camera& camera)
{
    const ViewFrustrum& frustum = camera.worldFrustum;
    // Bottom, right, left, top.
    plane3d sides[4] = {frustum.planes[5], frustum.planes[4], frustum.planes[2], frustum.planes[3]};
    const vec3d& eye = camera.position;
    vec3d right = unit(camera.right), up = unit(camera.up);
    // Planes through the eye that cut the view in two. The normals point to the side that is kept,
    // as pushOf treats negative distances as outside. Replacing the left side by towardsRight, for
    // example, leaves the right half.
    plane3d towardsRight = planeThrough(right, eye), towardsLeft = planeThrough(mul(right, -1.0f), eye);
    plane3d towardsUp = planeThrough(up, eye), towardsDown = planeThrough(mul(up, -1.0f), eye);
    const int arrangement = manager->getArrangement();
    if (arrangement == VirtualSpaceManager::Halves) {
        // Regions 0 to 3 are the right, left, lower and upper half. Any other value, such as the
        // initial -1, keeps the whole view.
        switch (region) {
        case 0: sides[2] = towardsRight; break;
        case 1: sides[1] = towardsLeft; break;
        case 2: sides[3] = towardsDown; break;
        case 3: sides[0] = towardsUp; break;
        default: break;
        }
    } else if (arrangement == VirtualSpaceManager::Quadrants) {
        // Regions 0 to 3 are upper left, upper right, lower left and lower right; each replaces
        // the two sides that face the middle of the view.
        switch (region) {
        case 0: sides[0] = towardsUp; sides[1] = towardsLeft; break;
        case 1: sides[0] = towardsUp; sides[2] = towardsRight; break;
        case 2: sides[3] = towardsDown; sides[1] = towardsLeft; break;
        case 3: sides[3] = towardsDown; sides[2] = towardsRight; break;
        default: break;
        }
    }

    int gridColumns, gridRows;
    gridSize(itemCount, gridColumns, gridRows);
    // The panel grows to at most 7 columns by 4 rows; a larger grid is capped here and reached by
    // scrolling.
    const float widest = (7.0f * columnPitch + gap) * worldScale, tallest = (4.0f * rowPitch + gap) * worldScale;
    float w = (columnPitch * float(gridColumns) + gap) * worldScale;
    float h = (rowPitch * float(gridRows) + gap) * worldScale;
    if (w > widest)
        w = widest;
    if (h > tallest)
        h = tallest;

    const float depth = VirtualSpaceManager::link->getFloorDepth(room) - floorDistance;
    vec3d z = unit(add(vec3d(0.0f, 0.0f, 1.0f), frustum.planes[0].normal));
    const vec3d& f = frustum.planes[1].normal;
    // Taking the part along z out of f leaves y at right angles to z, so that the cross product
    // below completes a perpendicular set of axes.
    vec3d y = unit(sub(f, mul(z, vec3d::dot(f, z))));
    panel.axis1 = cross(z, y);
    panel.axis2 = y;
    panel.axis3 = z;
    panel.center = vec3d(anchor->x + frameMargin, anchor->y + frameMargin, depth);
    panel.half1 = (w + frameMargin) * 0.5f;
    panel.half2 = (h + frameMargin) * 0.5f;
    panel.half3 = 0.001f;

    // The first pass only moves the panel, keeping its size; the second shrinks it by whatever
    // still sticks out.
    for (int pass = 0; pass < 2; ++pass) {
        int sweeps = 1;
        for (int sweep = 0; sweep < sweeps && sweep < maxSweeps; ++sweep) {
            for (const plane3d& side : sides) {
                vec3d push = pushOf(panel, side);
                float l = length(push);
                if (l <= 0.0f)
                    continue;
                if (pass == 0) {
                    panel.center = sub(panel.center, push);
                    // Moving off one side can carry the panel across another, so each push earns a
                    // further sweep. The second pass never adds any and goes over the sides once.
                    ++sweeps;
                } else {
                    // Half the push comes off the half size and half moves the centre, so only the
                    // offending edge moves. A push of 0.4 along axis1 takes 0.2 from each: that
                    // edge comes in by 0.4 and the opposite one stays.
                    panel.half1 -= 0.5f * fabsf(vec3d::dot(push, panel.axis1));
                    panel.half2 -= 0.5f * fabsf(vec3d::dot(push, panel.axis2));
                    panel.center = sub(panel.center, mul(push, 0.5f));
                }
            }
        }
    }
    // Centre and half size shrink by the same amount, so as far as the panel's axes follow world X
    // and Y, the edges toward +X and +Y come in by twice the margin, 0.35, and the other two stay.
    panel.center.x -= controlsMargin;
    panel.center.y -= controlsMargin;
    panel.half1 -= controlsMargin;
    panel.half2 -= controlsMargin;
    // Built only after the last change of the centre; rayOnPanelPlane and getTooltipAnchor read
    // it.
    panelPlane = planeThrough(panel.axis3, panel.center);
}

void VirtualSpace::updateVisibleRange()
{
    const float widthUnits = 2.0f * panel.half1 / worldScale, heightUnits = 2.0f * panel.half2 / worldScale;
    columns = int(widthUnits / columnPitch);
    if (columns < 1)
        columns = 1;
    // The extra row covers a scroll position that cuts the first row. A view 2.5 rows high,
    // scrolled by 0.8 of a row, spans 0.8 to 3.3 and touches 4 rows: 3 rounded up, plus 1.
    rows = int(ceilf(heightUnits / rowPitch)) + 1;
    const float content = ceilf(float(itemCount) / float(columns)) * rowPitch + gap;
    // Negative when the content is shorter than the panel; users of the scrollbar therefore test
    // for a range above 0.001.
    scrollRange = content - heightUnits;
    // Scroll is in the same grid units as rowPitch: at scroll 4.5 with a pitch of 2 and 3 columns,
    // row 2 is the first and item 6 the first visible one.
    const int firstRow = int(floorf(scroll / rowPitch));
    firstVisible = firstRow * columns;
    endVisible = firstVisible + columns * rows;
    if (endVisible > itemCount)
        endVisible = itemCount;
    if (scrollRange <= 0.001f)
        scroll = 0.0f;
}

void VirtualSpace::updateDragAndDrop(const InputContext& context)
{
    Item* dragged = nullptr;
    // Each visible item gets its drag step, even after one has reported being dragged; the last to
    // report counts.
    for (int i = firstVisible; i < endVisible; ++i)
        if (itemAt(i)->dragStep(context))
            dragged = itemAt(i);
    dragging = dragged ? 1 : 0;
    if (VirtualSpaceManager::link->isSelecting(manager->getWindow()))
        setActive(isOverPanel(context));
    if (!dragged)
        return;
    const Camera* camera = VirtualSpaceManager::link->getCamera(manager->getWindow());
    vec3d origin = camera ? camera->position : rayOrigin(context);
    // The ray goes from the eye through the centre of the dragged item, not through the cursor, so
    // the target is the item that the dragged one covers on screen.
    vec3d direction = unit(sub(dragged->getBox().center, origin));
    Item* target = nullptr;
    if (rayHitsBox(panel, origin, direction)) {
        for (int i = firstVisible; i < endVisible && !target; ++i) {
            Item* item = itemAt(i);
            if (item != dragged && rayHitsBox(item->getBox(), origin, direction))
                target = item;
        }
    }
    dropItem = nullptr;
    for (int i = firstVisible; i < endVisible; ++i)
        itemAt(i)->setHovered(nullptr, true, false);
    if (!target)
        return;
    int kind = target->getKind();
    bool receives = receivesFiles(kind);
    // The link is resolved only for a shortcut file that cannot receive files itself; what it
    // points to then decides.
    if (!receives && kind == KindFile && (target->getState() & FolderManager::Item::StateShortcut))
        receives = receivesFiles(LinkTarget(*target).kind);
    if (!receives)
        return;
    target->setHovered(nullptr, true, true);
    VirtualSpaceManager::link->showTooltip(manager->getWindow(), target);
    dropItem = target;
}

void VirtualSpace::layoutItems()
{
    bool selecting = VirtualSpaceManager::link->isSelecting(manager->getWindow());
    for (int i = firstVisible; i < endVisible; ++i) {
        // While a selection is being drawn, onHover leaves the items alone, so their hover state
        // is cleared here.
        if (selecting)
            itemAt(i)->setHovered(nullptr, true, false);
        itemAt(i)->layout(i);
    }
}

void VirtualSpace::updateImageRange()
{
    const int visible = endVisible - firstVisible;
    // The cursor carries over between frames, so a long range is worked through in slices and
    // begins again once its end is reached.
    if (imageCursor >= visible)
        imageCursor = 0;
    const DWORD start = timeGetTime();
    // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFFFA to 4
    // is 10. The time is checked before an item, so a single slow one can still exceed the budget.
    while (imageCursor < visible && int32_t(timeGetTime() - start) < int32_t(imageBudget)) {
        itemAt(firstVisible + imageCursor)->updateImages();
        ++imageCursor;
    }
}

int VirtualSpace::updateIfChanged()
{
    scale = easeOutBack(openFraction);
    // The folder model is brought up to date first, since the grid size and the visible range are
    // computed from itemCount.
    FolderManager::updateIfChanged();
    const Camera* camera = VirtualSpaceManager::link->getCamera(manager->getWindow());
    if (camera && anchor) {
        fitIntoView(*camera);
        updateVisibleRange();
        // The opening scale is applied after the visible range is known, so the column count does
        // not change while the panel grows.
        panel.half1 *= scale;
        panel.half2 *= scale;
        vec3d corners[4];
        frontCorners(panel, corners);
        // c0, c3, c1, c2: a two-triangle strip.
        const int order[4] = {0, 3, 1, 2};
        const intvec2d size = VirtualSpaceManager::link->getViewSize(manager->getWindow());
        for (int k = 0; k < 4; ++k) {
            panelVertices[k] = Vertex{corners[order[k]], 0, 0.0f, 0.0f};
            // A copy, because the projection overwrites the vector it is called on.
            vec3d projected = corners[order[k]];
            projected.projectToScreen(camera->viewProjection, size);
            screenQuad[k] = ScreenVertex{projected.x, projected.y, 0.003f, 0.0f};
        }
        InputContext context = makeContext();
        // Runs before layoutItems, so a drag step and the drop target it yields are in place when
        // the items are laid out.
        updateDragAndDrop(context);
        layoutItems();
        updateImageRange();
        closeButton->layout();
        orderByButton->layout();
        prevButton->layout();
        nextButton->layout();
        if (scrollRange > 0.001f)
            scrollbar->layout();
    }
    // 0 once the space has been closed, even when the layout was skipped for want of a camera or
    // anchor.
    return closed ? 0 : 1;
}

// ---- Mouse input.

bool VirtualSpace::onHover(InputContext& context)
{
    bool buttonHovered = false;
    for (int i = 0; i < 4; ++i)
        buttonHovered = getButton(i).hoverTest(context) || buttonHovered;
    bool barHovered = scrollRange > 0.001f && scrollbar->hoverTest(context);
    bool over = isOverPanel(context);
    if (!VirtualSpaceManager::link->isSelecting(manager->getWindow())) {
        PointerContext pointer;
        static_cast<InputContext&>(pointer) = context;
        for (int i = firstVisible; i < endVisible; ++i)
            itemAt(i)->setHovered(&pointer, !over, false);
    }
    return over || buttonHovered || barHovered;
}

bool VirtualSpace::onLeftButtonDown(InputContext& context)
{
    // Brings the hover state up to date for this cursor position, which the clicks below depend
    // on.
    bool hit = onHover(context);
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    bool sortClicked = false;
    for (int i = 0; i < 4; ++i) {
        Button& button = getButton(i);
        if (button.clickIfHovered()) {
            hit = true;
            sortClicked = sortClicked || &button == orderByButton;
        }
    }
    bool thumbPressed = scrollRange > 0.001f && scrollbar->press();
    hit = hit || thumbPressed;
    PointerContext pointer;
    static_cast<InputContext&>(pointer) = context;
    bool itemTook = false;
    for (int i = firstVisible; i < endVisible && !itemTook; ++i)
        itemTook = itemAt(i)->select(&pointer, ctrl) != 0;
    // A press on no item clears the selection, except with Ctrl held, on the scrollbar's thumb or
    // on the order button, which leave it as it is.
    if (!itemTook && !thumbPressed && !sortClicked && !ctrl)
        unselectAll();
    if (hit || itemTook)
        manager->activate(this);
    if (!itemTook && isOverPanel(context))
        VirtualSpaceManager::link->startSelection(manager->getWindow());
    return hit || itemTook;
}

bool VirtualSpace::onDoubleClick(InputContext& context)
{
    // Refreshes the hover state before the items are asked to open; the first one that does ends
    // the search.
    bool over = onHover(context);
    for (int i = firstVisible; i < endVisible; ++i)
        if (itemAt(i)->open())
            return true;
    for (int i = 0; i < 4; ++i)
        over = over || getButton(i).isHovered();
    return over;
}

bool VirtualSpace::onRightButtonDown(InputContext& context)
{
    onHover(context);
    PointerContext pointer;
    static_cast<InputContext&>(pointer) = context;
    for (int i = firstVisible; i < endVisible; ++i)
        if (itemAt(i)->onClick(&pointer))
            return true;
    return false;
}

bool VirtualSpace::onContextMenu(InputContext& context)
{
    bool clicked = false;
    // The buttons are judged by the hover state from before this event, since onHover runs only
    // afterwards. Items come next, and the folder's own menu is the last resort.
    for (int i = 0; i < 4; ++i) {
        Button& button = getButton(i);
        if (button.isHovered()) {
            button.onAltClick();
            clicked = true;
        }
    }
    onHover(context);
    for (int i = firstVisible; i < endVisible; ++i)
        if (itemAt(i)->onRightClick())
            return true;
    if (clicked)
        return true;
    if (!isOverPanel(context))
        return false;
    manager->activate(this);
    showFolderMenu();
    return true;
}

bool VirtualSpace::onWheel(InputContext& context, int notches)
{
    if (!isOverPanel(context))
        return false;
    // A notch moves half a grid unit, and the result is clamped: at scroll 1.0 with a range of
    // 1.2, one notch down gives 1.5, cut to 1.2. The wheel counts as handled over the panel even
    // when nothing can scroll.
    if (scrollRange > 0.0f) {
        scroll -= float(notches) * 0.5f;
        if (scroll > scrollRange)
            scroll = scrollRange;
        if (scroll < 0.0f)
            scroll = 0.0f;
    }
    return true;
}

void VirtualSpace::endItemDrags()
{
    for (int i = firstVisible; i < endVisible; ++i)
        itemAt(i)->endDrag();
    dragging = 0;
}

void VirtualSpace::onLeftButtonUp(InputContext&)
{
    // The release reaches the scrollbar and the items whether or not they were held, and the drags
    // end before the selected items are dropped.
    scrollbar->release();
    endItemDrags();
    dropSelectedOnTarget();
}
