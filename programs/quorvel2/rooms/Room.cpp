// The room: its parts, its life between the room manager and the window, and the placement
// helpers its objects use.
#include "rooms/Room.h"

#include "rooms/RoomCamera.h"
#include "rooms/RoomHost.h"
#include "rooms/RoomEntityManager.h"
#include "rooms/RoomLensFlare.h"
#include "rooms/RoomLook.h"
#include "rooms/RoomManager.h"
#include "rooms/RoomMesh.h"
#include "rooms/RoomPreview.h"
#include "rooms/RoomSettings.h"
#include "rooms/RoomSun.h"

#include "core/StartupSteps.h"
#include "core/ViewFrustrum.h"
#include "items/IconManager.h"
#include "base/GlobalSettings.h"
#include "base/LanguageManager.h"

#include <cwchar>
#include <new>

// Joins the parts of a room and leads them through its life. The constructor makes the parts,
// activate() fills them from the settings once the window has a view, frameUpdate() and render()
// drive them, and release() empties them so that activate() can run again. Changes to stored
// settings are bracketed by beginStoredChange() and endStoredChange(), which also serve a room
// that has no objects in memory. The design worn is held both as a pointer and as a name in the
// settings, and update() changes it on a timer. The static helpers at the end work on a plain box
// and need no room.
const float Room::largest = 3.4028235e38f;

namespace {

// The decorations reach the rooms through these wherever rooms are linked in.
bool setDecorationHooks()
{
    // The lambda converts a room to its decoration side by the implicit base conversion, so a null
    // room stays null. The list hook looks up roomManager on each call, because the manager need
    // not exist yet when the hooks are set.
    DecorationRoom::of = [](Room* room) -> DecorationRoom* { return room; };
    DecorationRoom::allRooms = []() -> SCList<Room>* { return roomManager ? &roomManager->getRooms() : nullptr; };
    Design::Package::renderRoom = Room::Preview::renderDesign;
    return true;
}

// Initialising this constant is what runs the function, during static initialisation; the value
// itself is not needed.
[[maybe_unused]] const bool decorationHooksSet = setDecorationHooks();

} // namespace

Room::Room(const String& fileName, int32_t newRoom)
    : reflection(0), window(nullptr), camera(nullptr), sun(nullptr), mesh(nullptr), lensFlare(nullptr), settings(nullptr),
      entityManager(nullptr), iconManager(nullptr), rasterSource(nullptr), raster(nullptr), viewSurface(noSurface),
      viewZoomed(0), isNew(newRoom ? 1 : 0), nextDesignChange(0), design(nullptr), lastRotationDesign(nullptr)
{
    // The camera keeps the mesh it fits its matrix to, so the mesh comes first.
    mesh = new (std::nothrow) Mesh(this);
    camera = new (std::nothrow) Camera(this, mesh);
    sun = new (std::nothrow) Sun();
    lensFlare = new (std::nothrow) LensFlare();
    settings = new (std::nothrow) Settings(this, fileName);
    entityManager = new (std::nothrow) EntityManager(this);
    iconManager = new (std::nothrow) IconManager(this);
    // The header is read here for an existing room; the full settings wait until activate() or
    // beginStoredChange().
    if (!isNew && settings)
        settings->readHeader(false);
}

Room::~Room()
{
    RoomHost::instance->roomGone(this);
    // This needs the parts alive, so it comes before the deletes. The camera is deleted ahead of
    // the mesh whose pointer it was given.
    release();
    // No preview capture may reach a deleted room.
    if (RoomHost::instance->getScheduledRoom() == this)
        RoomHost::instance->scheduleRoomAction(nullptr, 0);
    if (window) {
        RoomHost::instance->setRoom(window, nullptr);
        window = nullptr;
    }
    // The icons' bodies live in the entity list.
    delete iconManager;
    delete entityManager;
    delete settings;
    delete lensFlare;
    delete sun;
    delete camera;
    delete mesh;
}

const String& Room::getFileName() const
{
    static const String none;
    return settings ? settings->fileName : none;
}

const bbox3d& Room::getRoomBox() const
{
    static const bbox3d empty;
    return mesh ? mesh->getBoundingBox() : empty;
}

// Without a window or view nothing happens and isNew is kept. The order matters: the settings name
// the design and supply the records, the mesh must exist before a design can dress its surfaces,
// and the objects are built before the icons that are loaded from the same records.
void Room::activate(const vec3d& centre)
{
    D3D::Device::SwapChain* view = window ? RoomHost::instance->getView(window) : nullptr;
    if (!view)
        return;
    settings->load(false);
    StartupSteps::step(L"room settings");
    camera->setSwapChain(view);
    mesh->create(view, centre, 0.0f);
    lensFlare->joinScene(view);
    StartupSteps::step(L"room mesh");
    Design::Package* worn = ::design ? ::design->find(settings->designName) : nullptr;
    // When the stored design is not found the default is worn, and applyDesign() then writes the
    // default's name into the settings in place of the missing one.
    if (!worn && ::design)
        worn = ::design->getDefault();
    if (worn)
        applyDesign(&worn->load(false), true);
    StartupSteps::step(L"design applied");
    camera->reset();
    sun->setLight(view);
    createRaster();
    entityManager->buildFromRecords(settings->entityRecords);
    StartupSteps::step(L"decorations placed");
    if (isNew)
        entityManager->setBulk(true);
    iconManager->load(&settings->entityRecords);
    entityManager->setBulk(false);
    StartupSteps::step(L"icons");
    entityManager->delEmptyPiles();
    // Both the entity manager and the icon manager have read the records by now, and the live
    // objects take their place.
    settings->entityRecords.clear(true);
    // Passing the stored interval back to itself is done for the side effect: it clears
    // nextDesignChange, so the next update() plans the first change afresh.
    setDesignInterval(settings->designInterval);
    RoomHost::instance->scheduleRoomAction(this, previewDelay);
    // Cleared last, since the bulk switch above depends on it; a later activation treats the room
    // as an existing one.
    isNew = 0;
}

// Settings, design and look colours are kept, which is what lets a released room be activated
// again.
void Room::release()
{
    // The icons go with their bodies; activate builds them anew.
    iconManager->clear();
    entityManager->clear();
    releaseRaster();
    mesh->release();
    lensFlare->clear();
}

void Room::frameUpdate()
{
    entityManager->frameUpdate();
    sun->update();
    lensFlare->update();
    iconManager->updateIfChanged();
}

void Room::render(bool withProjections, bool withReflection)
{
    D3D::Device::SwapChain* view = window ? RoomHost::instance->getView(window) : nullptr;
    if (!view)
        return;
    // A reflection needs the caller's wish and the global option; while the global settings do not
    // exist there is none.
    bool mirror = withReflection && globalSettings && globalSettings->reflection;
    // Without a design there is no mirror strength; the floor then shows no reflection.
    mesh->render(view, mirror, getMirrorStrength());
    if (withProjections)
        mesh->renderTexProjs(view, view->camera.view);
}

void Room::addTextureProjection(TextureProj* projection)
{
    // The receivers are collected first and the projection is attached to them in one go at the
    // end.
    projection->addReceiver(mesh);
    projection->addReceiver(sun);
    projection->addReceiver(lensFlare);
    projection->attachToReceivers();
}

void Room::refreshMesh()
{
    mesh->recordStateBlock();
}

bool Room::onIdle(bool cursorMoved)
{
    // The icons are given their idle call whatever the entities answer, but the result reflects
    // the entities alone.
    const bool keepsTime = entityManager->onIdle(cursorMoved);
    iconManager->onIdle();
    return keepsTime;
}

int Room::collectWatchEvents(HANDLE* out, int max) const
{
    return iconManager ? iconManager->collectWatchEvents(out, max) : 0;
}

void Room::onHidden()
{
    entityManager->onHidden();
}

void Room::setView(int32_t surface, int32_t zoomed, const vec3d& point)
{
    // The three fields are the ones getCameraMatrix() reads, so they are stored before the camera
    // is handed this room. With noSurface the method ends after storing them and leaves the
    // camera's mode as it is.
    viewSurface = surface;
    viewZoomed = zoomed;
    zoomPoint = point;
    if (surface == noSurface)
        return;
    camera->setMode(1, nullptr);
    camera->setMode(2, this);
}

// Faces come in pairs, high side then low side: 0 and 1 for x, 2 and 3 for y, 4 and 5 for z.
// Corners 0 and 3 lie diagonally opposite. Any other face number leaves the array untouched.
void Room::getFaceCorners(const bbox3d& box, int32_t face, vec3d corners[4])
{
    const vec3d& hi = box.max;
    const vec3d& lo = box.min;
    switch (face) {
    case 0: corners[0].set(hi.x, hi.y, hi.z); corners[1].set(hi.x, hi.y, lo.z);
            corners[2].set(hi.x, lo.y, hi.z); corners[3].set(hi.x, lo.y, lo.z); break;
    case 1: corners[0].set(lo.x, hi.y, hi.z); corners[1].set(lo.x, hi.y, lo.z);
            corners[2].set(lo.x, lo.y, hi.z); corners[3].set(lo.x, lo.y, lo.z); break;
    case 2: corners[0].set(hi.x, hi.y, hi.z); corners[1].set(hi.x, hi.y, lo.z);
            corners[2].set(lo.x, hi.y, hi.z); corners[3].set(lo.x, hi.y, lo.z); break;
    case 3: corners[0].set(hi.x, lo.y, hi.z); corners[1].set(hi.x, lo.y, lo.z);
            corners[2].set(lo.x, lo.y, hi.z); corners[3].set(lo.x, lo.y, lo.z); break;
    case 4: corners[0].set(hi.x, hi.y, hi.z); corners[1].set(hi.x, lo.y, hi.z);
            corners[2].set(lo.x, hi.y, hi.z); corners[3].set(lo.x, lo.y, hi.z); break;
    case 5: corners[0].set(hi.x, hi.y, lo.z); corners[1].set(hi.x, lo.y, lo.z);
            corners[2].set(lo.x, hi.y, lo.z); corners[3].set(lo.x, lo.y, lo.z); break;
    default: break;
    }
}

// Builds a view that holds one whole face of the room: the orientation comes from the wall's
// normal, tilted by 0.3 in z, and the position from a frustum widened around the four corners.
// Surface 4, or a room without a view, takes the camera's own matrix instead.
matrix3d& Room::getCameraMatrix(matrix3d& out)
{
    D3D::Device::SwapChain* view = window ? RoomHost::instance->getView(window) : nullptr;
    if (viewSurface == 4 || !view) {
        out = camera->computeMatrix();
        return out;
    }
    vec3d corners[4];
    getFaceCorners(getRoomBox(), viewSurface, corners);
    vec3d direction = mesh->getWallPlane(viewSurface).normal;
    direction.z += 0.3f;
    direction.normalize();
    const vec3d up(0.0f, 0.0f, -1.0f);
    vec3d side;
    vec3d::cross(side, direction, up).normalize();
    out.setAxes(side, up, direction, vec3d());

    const D3DPRESENT_PARAMETERS& parameters = view->presentParameters();
    // Height over width, so 1920 x 1080 gives 0.5625. A back buffer of width 0 gives 1 rather than
    // a division by zero.
    float aspect = parameters.BackBufferWidth ? float(parameters.BackBufferHeight) / float(parameters.BackBufferWidth)
                                              : 1.0f;
    matrix3d viewMatrix, projection, viewProjection;
    viewMatrix.setInverseOf(out);
    projection.setPerspective(view->camera.fieldOfView, aspect, 0.5f, 50.0f);
    viewProjection.multiply(viewMatrix, projection);
    ViewFrustrum frustum;
    ViewFrustrum::extractFromMatrix(viewProjection, frustum);
    // Every side plane moves out until it holds all four corners.
    for (int plane = 2; plane <= 5; ++plane)
        for (int i = 0; i < 4; ++i)
            if (i == 0 || frustum.planes[plane].classifyPoint(corners[i], 0.001f) != Relation::InFront)
                frustum.planes[plane].setPoint(corners[i]);
    matrix3d apex;
    ViewFrustrum::getViewRectangle(frustum, apex, 1);
    vec3d position = apex.getRow(4);
    // Zooming moves the eye six tenths of the way towards the chosen point and keeps the
    // orientation: x 10 with a zoom point at x 0 becomes 4.
    if (viewZoomed) {
        vec3d towards;
        vec3d::scaled(towards, zoomPoint, 0.6f);
        position.scale(0.4f).addAssign(towards);
    }
    out.m41 = position.x;
    out.m42 = position.y;
    out.m43 = position.z;
    return out;
}

void Room::setup(const String& windowName, const String& name, const String& folder, const String& designName,
                 int32_t active, bool forceSave)
{
    settings->windowName = windowName;
    settings->name = name;
    settings->designName = designName;
    settings->active = active;
    settings->setFolder(folder);
    settings->save(forceSave);
}

void Room::saveSettings()
{
    settings->save(true);
}

// Changes the name in memory; applyRename() is the variant that also stores it.
int32_t Room::rename(const String& text)
{
    settings->name = text;
    return 1;
}

bool Room::setFolder(const String& path)
{
    if (!settings || !settings->setFolder(path))
        return false;
    // A room on show must replace its icons at once. Its present objects are turned into records
    // and the icons are loaded from those, since the records used at activation have been cleared.
    if (window && raster && iconManager) {
        SCList<BaseEntityData> records;
        collectObjectRecords(records);
        iconManager->load(&records);
    }
    return true;
}

void Room::getRenameTexts(String& current, String& title, String& label)
{
    current = settings->name;
    title = LanguageManager::getText(L"RenameRoomDlg");
    label = LanguageManager::getText(L"RenameRoomEdit").concatText(L":");
}

// Built means that at least one object is in the entity list, so an activated room with an empty
// list counts as not built.
bool Room::isBuilt()
{
    SCList<BaseEntity>* objects = getEntityList();
    return objects && objects->getHead();
}

// Call this before altering any setting and pass its result to endStoredChange(). For a room that
// is not built it reads the stored settings first; done later, that read could replace the new
// values.
bool Room::beginStoredChange()
{
    if (isBuilt())
        return true;
    settings->load(false);
    return false;
}

void Room::endStoredChange(bool built)
{
    if (built) {
        saveSettings();
        return;
    }
    // The records just read stand for the objects.
    settings->save(false);
    settings->entityRecords.clear(true);
}

void Room::applyRename(const String& newName)
{
    const bool built = beginStoredChange();
    rename(newName);
    endStoredChange(built);
}

void Room::followDesignRename(const String& oldName, Design::Package* renamed)
{
    if (!renamed)
        return;
    const bool built = beginStoredChange();
    // The pointer settles it for a room that wears the design now; the name, compared without
    // regard to case, catches a room that merely has it stored.
    const bool worn = design == renamed || _wcsicmp(settings->designName.getText(), oldName.getText()) == 0;
    if (!worn) {
        // Nothing has changed, so the records that were read for the check are dropped and no file
        // is written.
        if (!built)
            settings->entityRecords.clear(true);
        return;
    }
    settings->designName = renamed->getName();
    endStoredChange(built);
}

void Room::setDesignInterval(int32_t seconds)
{
    settings->designInterval = seconds;
    // Zero means that no time is planned; update() then works one out from the new interval.
    nextDesignChange = 0;
}

// The changes share one bracket, so the room is saved once with all the new values.
void Room::applySettings(const String& folder, const String& name, int32_t designRotation, int32_t designInterval)
{
    const bool built = beginStoredChange();
    setFolder(folder);
    rename(name);
    settings->designRotation = designRotation;
    setDesignInterval(designInterval);
    endStoredChange(built);
}

void Room::applyDesign(Design::Package* worn, bool takeLook)
{
    // A deleted design: the room lets it go and keeps its look.
    if (!worn) {
        design = nullptr;
        return;
    }
    // Without takeLook the surfaces, colours and reflection stay as they are, while the name, the
    // pointer and the window still follow the new design.
    if (takeLook) {
        mesh->applyDesign(Preview::surfacesOf(*worn));
        designColor1 = worn->iconSurface;
        designColor2 = worn->iconText;
        reflection = worn->reflection;
    }
    settings->designName = worn->getName();
    design = worn;
    if (window)
        RoomHost::instance->applyDesign(window, *worn);
}

// Fills a snapshot that restoreLook() can put back. Without a mesh the texture slots are released
// and the repeats set to 1, so a reused Look carries nothing over from an earlier room state.
void Room::keepLook(Look& out) const
{
    out.withMesh = mesh != nullptr;
    for (int i = 0; i < 6; ++i) {
        if (mesh) {
            out.textures[i].assign(mesh->getSurface(i).texture);
            out.repeat[i] = mesh->getSurface(i).repeat;
        } else {
            out.textures[i].release();
            out.repeat[i] = 1;
        }
    }
    out.colour1 = designColor1;
    out.colour2 = designColor2;
    out.reflection = reflection;
    out.design = design;
    out.designName = settings ? settings->designName : String();
}

void Room::restoreLook(const Look& look)
{
    // A mesh built or released since the look was kept has no surfaces of that look.
    if (mesh && look.withMesh)
        for (int i = 0; i < 6; ++i) {
            Mesh::Surface& surface = mesh->getSurface(i);
            surface.texture.assign(look.textures[i]);
            surface.setRepeat(look.repeat[i]);
        }
    designColor1 = look.colour1;
    designColor2 = look.colour2;
    reflection = look.reflection;
    design = look.design;
    if (settings)
        settings->designName = look.designName;
    // The window is told when there is a design; with a null one the look is restored in the room
    // alone.
    if (window && design)
        RoomHost::instance->applyDesign(window, *design);
}

// The first call after activation or a new interval just plans a time. A call that comes due picks
// another design and plans the next one.
void Room::update(int32_t index, int32_t count)
{
    if (!settings->designRotation || !::design)
        return;
    const uint32_t now = timeGetTime();
    if (nextDesignChange == 0) {
        nextDesignChange = firstDesignChange(settings->designInterval, now, index, count);
        return;
    }
    if (!isDue(now, nextDesignChange))
        return;
    Design::Package* current = ::design->find(settings->designName);
    Design::Package* next = ::design->pickRandom(current, lastRotationDesign);
    // When no design can be picked or the change is refused, nextDesignChange is left as it is, so
    // the room is still due and the next call tries again.
    if (!next || !window || !RoomHost::instance->changeDesign(window, next))
        return;
    // Remembering the design just left lets the next pick take it into account along with the
    // current one.
    lastRotationDesign = current;
    nextDesignChange = uint32_t(settings->designInterval) * 1000u + now;
}

// Spreads the rooms over one interval so that they do not change together. With 60 seconds, three
// rooms and now at 1000, room 0 is planned for 61000, room 1 for 81000 and room 2 for 101000. A
// count of 0 means no spread.
uint32_t Room::firstDesignChange(int32_t intervalSeconds, uint32_t now, int32_t index, int32_t count)
{
    uint32_t spread = 0;
    if (count > 0)
        spread = uint32_t(int64_t(float(index) * (float(intervalSeconds) / float(count)) * 1000.0f));
    return uint32_t(intervalSeconds) * 1000u + now + spread;
}

bool Room::isDue(uint32_t now, uint32_t next)
{
    // The signed difference survives the wrap of the millisecond counter: next at 0xFFFFFFFB and
    // now at 5 gives 10, which is due. Equal times are not yet due. The two must lie less than
    // about 24.8 days apart.
    return int32_t(now - next) > 0;
}

vec3d& Room::getTopPosition(vec3d& position, int32_t kind, float radius) const
{
    return topPositionIn(getRoomBox(), position, kind, radius);
}

// Kind 0 is the middle, 1 to 4 are the middles of the four sides and 5 is the corner at high x and
// low y, each at the box's highest z. The radius moves the point inwards: with x from -10 to 10
// and radius 2, kind 1 lies at x -8. An unknown kind gives the zero point.
vec3d& Room::topPositionIn(const bbox3d& box, vec3d& position, int32_t kind, float radius)
{
    const vec3d& c = box.center;
    float z = box.max.z;
    switch (kind) {
    case 0: return position.set(c.x, c.y, z);
    case 1: return position.set(box.min.x + radius, c.y, z);
    case 2: return position.set(box.max.x - radius, c.y, z);
    case 3: return position.set(c.x, box.min.y + radius, z);
    case 4: return position.set(c.x, box.max.y - radius, z);
    case 5: return position.set(box.max.x - radius, box.min.y + radius, z);
    default: return position.setZero();
    }
}

matrix3d& Room::getCornerMatrix(int32_t corner, matrix3d& matrix) const
{
    return cornerMatrixIn(getRoomBox(), corner, matrix);
}

// Corner 0 needs no turn; corners 1 to 3 are turned about z by -90, 90 and 180 degrees. A number
// outside 0 to 3 gives the unturned matrix at x 0 and y 0.
matrix3d& Room::cornerMatrixIn(const bbox3d& box, int32_t corner, matrix3d& matrix)
{
    // z 5.5 is the floor height of a room built for a window.
    matrix.setRotationX(-90.0f);
    matrix.m41 = 0.0f;
    matrix.m42 = 0.0f;
    matrix.m43 = 5.5f;
    const float turns[4] = {0.0f, -90.0f, 90.0f, 180.0f};
    if (corner >= 1 && corner <= 3) {
        matrix3d turn;
        turn.setRotationZ(turns[corner]);
        matrix.multiplyRotation(matrix, turn);
    }
    switch (corner) {
    case 0: matrix.m41 = box.min.x; matrix.m42 = box.max.y; break;
    case 1: matrix.m41 = box.max.x; matrix.m42 = box.max.y; break;
    case 2: matrix.m41 = box.min.x; matrix.m42 = box.min.y; break;
    case 3: matrix.m41 = box.max.x; matrix.m42 = box.min.y; break;
    default: break;
    }
    return matrix;
}

// Tries a grid of 65 x 65 points and takes one that is far from the given positions yet close to
// the origin. The grid lies flat at the highest z, or upright at the highest y when vertical is
// set. The result is then drawn towards the origin: blend 1 gives the grid point itself, 0 the
// origin.
vec3d& Room::findFreePlaceAmong(vec3d& out, const bbox3d& box, const vec3d* positions, int32_t count,
                                const vec3d& origin, const vec3d* extra, bool vertical, float blend,
                                float minFree, float margin, const Screen* screen)
{
    const int32_t steps = 64;
    bbox3d area = box;
    // The flat grid keeps the margin on its four sides; the upright one keeps it at high z alone.
    if (!vertical) {
        area.min.x += margin;
        area.max.x -= margin;
        area.min.y += margin;
        area.max.y -= margin;
    } else {
        area.max.z -= margin;
    }
    float stepX = area.getSizeX() / float(steps);
    float stepY = area.getSizeY() / float(steps);
    float stepZ = area.getSizeZ() / float(steps);

    vec3d best;
    float bestGain = -largest;
    float bestFree = minFree;
    vec3d p(area.min.x, area.max.y, area.max.z);
    for (int32_t row = 0; row <= steps; ++row) {
        p.x = area.min.x;
        for (int32_t column = 0; column <= steps; ++column) {
            // With no positions and no extra point this value stays, and distances to the origin
            // are too small to change it in float. Every point then has the same gain, and the
            // first one that passes the screen test is kept.
            float free = largest;
            for (int32_t i = 0; i < count; ++i) {
                float d = vec3d::distance(p, positions[i]);
                if (d < free)
                    free = d;
            }
            if (extra) {
                float d = vec3d::distance(p, *extra);
                if (d < free)
                    free = d;
            }
            float gain = free - vec3d::distance(p, origin);
            // A new point must beat the best one in gain and in free distance. After a point with
            // 6 free and 4 to the origin, gain 2, a point with 5 free and 1 to the origin is
            // refused despite its gain of 4. Ties keep the earlier point.
            if (gain > bestGain && free > bestFree) {
                bool visible = true;
                // The projection is done for points that would otherwise win, on a copy, because
                // it overwrites its vector. Points exactly on the screen's edge count as visible.
                if (screen) {
                    vec3d projected = p;
                    projected.projectToScreen(screen->viewProjection, intvec2d(screen->width, screen->height));
                    visible = projected.x >= 0.0f && projected.x <= float(screen->width) && projected.y >= 0.0f &&
                              projected.y <= float(screen->height);
                }
                if (visible) {
                    best = p;
                    bestGain = gain;
                    bestFree = free;
                }
            }
            p.x += stepX;
        }
        if (!vertical)
            p.y -= stepY;
        else
            p.z -= stepZ;
    }
    vec3d blended;
    vec3d::scaled(blended, best, blend);
    vec3d rest;
    vec3d::scaled(rest, origin, 1.0f - blend);
    return vec3d::plus(out, blended, rest);
}
