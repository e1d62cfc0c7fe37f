// The desk objects' base: name, stand, records, the framing view and the return into the room.
#include "deskobjects/Decoration.h"

#include "workspace/GrabEntity.h"
#include "workspace/Job.h"
#include "workspace/TakenInPoint.h"

#include "render/SwapChain.h"
#include "scene/EntityManager.h"
#include "scene/Physics.h"

#include <math.h>
#include <string.h>

#include <algorithm>

// Keeps the desk objects in one shared list and carries them across restarts: startUp reads each
// stored record, lets the kind's maker build the object and applies the record to it, and saveAll
// writes the list back together with the records that had no object. key has to be set before
// unnamed objects are made, because their numbers come from there. While running, frame brings an
// object that left the room back in, and getViewMatrix works out a camera matrix around its box.
// Other code holds plain pointers to these objects, so the destructor clears the ones it knows of.
Decoration::Maker Decoration::makers[17] = {};
Decoration::PresetMaker Decoration::presetMaker = nullptr;
HKEY Decoration::key = nullptr;
std::vector<Decoration*> Decoration::list;
std::vector<DecorationRecord> Decoration::kept;
Decoration* Decoration::contextObject = nullptr;

namespace {

// Drops an object at the taken-in point's next position, still.
void dropAtTakenInPoint(QVEntity& object)
{
    EntityManager::Physics* physics = object.getPhysics();
    if (!physics)
        return;
    matrix3d m;
    const vec3d p = TakenInPoint::instance().nextDropPosition(true);
    m.m41 = p.x;
    m.m42 = p.y;
    m.m43 = p.z;
    physics->stop();
    physics->setTransform(m);
}

} // namespace

Decoration::Decoration(EntityManager* scene, const String& givenName, int add)
    : QVEntity(scene, 3), name(givenName), stand(new Stand(this)), listed(false)
{
    // Number 7 gives "[DECORATION_0007]". Without a key each unnamed object gets number 0 and so
    // the same name, while DecorationRecord::save finds a record by its name.
    if (name.isEmpty()) {
        const int number = key ? nextObjectNumber(key, L"DCID") : 0;
        name.format(L"[DECORATION_%04i]", number);
    }
    // Called from a constructor, this runs Decoration's own attach, not an override in a derived
    // class.
    if (add)
        attach();
}

Decoration::~Decoration()
{
    if (GrabEntity::heldObject() == this)
        GrabEntity::state.held = nullptr;
    if (contextObject == this)
        contextObject = nullptr;
    // Does nothing when the caller has already detached the object, as shutDown and
    // deleteContextObject do.
    detach();
    delete stand;
}

void Decoration::getNote(wchar_t* title, int, wchar_t* body, int, uint8_t*) const
{
    // Both buffers need room for at least the terminator. The colour is left untouched, so a
    // record keeps its initial one.
    title[0] = 0;
    body[0] = 0;
}

void Decoration::setNoteTexts(const wchar_t*, const wchar_t*)
{
}

void Decoration::attach()
{
    // The flag keeps an object from being listed twice, which would make saveAll write its record
    // twice.
    if (!listed) {
        list.push_back(this);
        listed = true;
    }
}

void Decoration::detach()
{
    if (listed) {
        // std::remove keeps the others in their order, and with it the order of the records.
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        listed = false;
    }
}

void Decoration::frame()
{
    if (followsDrag && GrabEntity::grabbedKind() == 3 && GrabEntity::heldObject() == this &&
        GrabEntity::heldIsDragging()) {
        GrabEntity::updateHeld(bodySize + 0.15f, worldBox.max.z);
        followTarget(roomBox);
        if (physics)
            physics->wake();
    }
    // One overlap with the room's box is enough to stay; only an object entirely outside is
    // dropped back in.
    if (worldBox.overlaps(roomBox))
        return;
    TakenInPoint::instance().restartStack();
    dropAtTakenInPoint(*this);
}

DecorationRecord Decoration::toRecord() const
{
    DecorationRecord r;
    r.name = name;
    if (physics)
        physics->getTransform(r.matrix);
    else
        r.matrix = worldMatrix;
    r.scale = scale;
    r.kind = getKind();
    // For the other kinds the variant stays 0 in the record, whatever getVariant returns.
    if (r.kind == kindPlant || r.kind == kindBall || r.kind == kindURL || r.kind == kindAutumn)
        r.variant = getVariant();
    r.standFlag = stand ? stand->wanted : 0;
    // getFixation is not const, hence the cast; the fixation is only read here.
    Fixation* fixation = const_cast<Decoration*>(this)->getFixation();
    if (fixation) {
        const Fixation::Record f = fixation->record();
        r.hasFixation = 1;
        r.pinned = f.pinned;
        r.side = f.side;
        r.point[0] = f.anchor.x;
        r.point[1] = f.anchor.y;
        r.point[2] = f.anchor.z;
    }
    if (r.kind == kindPlant)
        r.pot = getPot();
    else if (r.kind == kindStickyNote)
        getNote(r.text1, DecorationRecord::titleUnits, r.text2, DecorationRecord::bodyUnits, r.colour);
    return r;
}

// The order matters: size first, then the pose, then the pin, whose side check asks where the
// object now is.
void Decoration::applyRecord(const DecorationRecord& record, bool setPose, bool restoreFixation)
{
    // The stored size comes back (a damaged value keeps the object's own).
    if (physics && record.scale > 0.0f && record.scale < 100.0f && record.scale != scale)
        setScale(record.scale);
    if (physics) {
        if (setPose) {
            physics->stop();
            physics->setTransform(record.matrix);
        }
        physics->syncFromBody();
    }
    int pinned = record.pinned;
    // A pin on side 3 is not restored, and one on side 2 only while the object is inside the room.
    // The change is made to a local copy, so the record keeps its value.
    if (record.side == 3 || (record.side == 2 && isOutsideRoom()))
        pinned = 0;
    if (Job* job = getJob())
        job->cancel();
    Fixation* fixation = getFixation();
    if (restoreFixation && fixation && pinned) {
        // The old pin is released before the record's is set; pushAwayFrom uses the same call to
        // release one.
        fixation->set(false, 7, vec3d());
        fixation->set(true, record.side, vec3d(record.point[0], record.point[1], record.point[2]));
    }
    if (isStickyNote())
        setNoteTexts(record.text1, record.text2);
}

bool Decoration::creates(int kind, int variant)
{
    // loadAll indexes makers with the kind once this returned true, so a code accepted here must
    // stay below the 17 slots. Negative or large codes from a damaged record end in the default
    // case.
    switch (kind) {
    case kindPlant:
    case kindStickyNote:
    case kindUserBoard:
    case kindXXO:
    case kindAutumn:
        return true;
    case kindBall:
        return variant == 1;
    case kindURL:
        return variant != 3;
    default:
        return false;
    }
}

Decoration::Additions Decoration::additionsFor(float previousVersion, float runningVersion, bool boardLoaded)
{
    Additions a;
    // From 1.50 to 1.70 without a loaded board, both are added; from 1.65 to 1.70 only the board;
    // with equal versions neither.
    const bool newer = previousVersion < runningVersion;
    a.board = newer && !boardLoaded;
    a.panels = newer && previousVersion < 1.63f;
    return a;
}

namespace {

// Clears the space around a newly placed object: the other desk objects it overlaps drop at
// the taken-in point, unpinned.
void pushAwayFrom(Decoration& placed)
{
    // Restarted once before the loop, so that several displaced objects take successive drop
    // positions.
    TakenInPoint::instance().restartStack();
    OrientedBox own;
    placed.getBounds(own);
    for (Decoration* other : Decoration::list) {
        // Objects without a body are skipped, since dropAtTakenInPoint could not move them and
        // they would only lose their pin.
        if (other == &placed || !other->getPhysics())
            continue;
        OrientedBox box;
        other->getBounds(box);
        if (!OrientedBox::intersects(own, box))
            continue;
        if (Fixation* fixation = other->getFixation())
            fixation->set(false, 7, vec3d());
        dropAtTakenInPoint(*other);
    }
}

bool anyOfKind(int kind, int variant)
{
    for (Decoration* object : Decoration::list)
        if (object->getKind() == kind && (variant < 0 || object->getVariant() == variant))
            return true;
    return false;
}

void addPreset(int kind, int mode, int variant)
{
    // The two link panels differ only in their variant, so that is compared for them; for the
    // board one object of the kind is enough to add nothing.
    if (!Decoration::presetMaker || anyOfKind(kind, kind == Decoration::kindURL ? variant : -1))
        return;
    Decoration* made = Decoration::presetMaker(kind, mode, variant);
    if (!made)
        return;
    if (Fixation* fixation = made->getFixation())
        fixation->set(true, 2, fixation->defaultAnchor(vec3d(made->worldMatrix.m41, made->worldMatrix.m42,
                                                             made->worldMatrix.m43),
                                                       made->getScale()));
    pushAwayFrom(*made);
}

} // namespace

void Decoration::loadAll(float previousVersion, float runningVersion)
{
    const int count = DecorationRecord::readCount(key);
    bool boardLoaded = false;
    for (int i = 1; i <= count; ++i) {
        DecorationRecord record;
        if (!DecorationRecord::read(key, i, record))
            continue;
        // Such a record is not kept either, so the next saveAll drops it.
        if (!creates(record.kind, record.variant))
            continue;
        Decoration* made = makers[record.kind] ? makers[record.kind](record) : nullptr;
        if (!made) {
            kept.push_back(record);
            continue;
        }
        if (record.kind == kindUserBoard)
            boardLoaded = true;
        made->applyRecord(record, true, true);
    }
    // Decided after the loop, because only then is it known whether a record brought a board.
    const Additions add = additionsFor(previousVersion, runningVersion, boardLoaded);
    if (add.board)
        addPreset(kindUserBoard, 8, 0);
    if (add.panels) {
        addPreset(kindURL, 5, 0);
        addPreset(kindURL, 6, 1);
    }
}

void Decoration::startUp(HKEY programKey, float previousVersion, float runningVersion)
{
    // Set before loading, which reads the records through it.
    key = programKey;
    kept.clear();
    loadAll(previousVersion, runningVersion);
}

void Decoration::shutDown()
{
    while (!list.empty()) {
        Decoration* object = list.back();
        // Called here, detach still reaches a derived class's override; from the destructor only
        // the base version would run.
        object->detach();
        delete object;
    }
    contextObject = nullptr;
    // Saving after this point would write a count of 0 and lose the stored objects, so the last
    // save must come first.
    kept.clear();
}

int Decoration::save(Decoration& object)
{
    return DecorationRecord::save(key, object.toRecord());
}

void Decoration::saveAll()
{
    std::vector<DecorationRecord> records;
    records.reserve(list.size() + kept.size());
    for (Decoration* object : list)
        records.push_back(object->toRecord());
    // The kept records go behind the live objects, so their indices can change with each save.
    records.insert(records.end(), kept.begin(), kept.end());
    DecorationRecord::saveAll(key, records);
}

void Decoration::deleteContextObject()
{
    Decoration* object = contextObject;
    if (!object)
        return;
    object->detach();
    delete object;
    contextObject = nullptr;
    // The whole list is rewritten, so the records behind the deleted one move down by one index.
    saveAll();
}

matrix3d Decoration::framingView(const matrix3d& world, const vec3d corners[8], float fovDegrees, float factor)
{
    vec3d x(world.m11, world.m12, world.m13), y(world.m21, world.m22, world.m23), z(world.m31, world.m32, world.m33);
    const vec3d p(world.m41, world.m42, world.m43);
    // When the object's z axis points back towards the world's origin, x and z are both reversed.
    // That is a half turn about y, so the view is not mirrored.
    if (vec3d::dot(z, p) < 0.0f) {
        x = vec3d(-x.x, -x.y, -x.z);
        z = vec3d(-z.x, -z.y, -z.z);
    }
    // Only the view's axes lose the object's scale; the corners below are multiplied by the
    // unnormalized rows and keep it.
    x.normalize();
    y.normalize();
    z.normalize();
    // The side planes' slopes: |x| <= tx z and |y| <= ty z in the view's frame.
    const float half = fovDegrees * 3.14159265f / 360.0f;
    const float ty = tanf(half);
    // For 45 degrees and a factor of 0.75, ty is about 0.414 and tx about 0.552.
    const float tx = factor > 0.0f ? ty / factor : ty;
    // Each plane moved outward until it holds every corner (the first corner always moves it).
    float right = 0, left = 0, top = 0, bottom = 0;
    for (int i = 0; i < 8; ++i) {
        // The corner in world space, then along the view's axes from the object's position.
        vec3d c(corners[i].x * world.m11 + corners[i].y * world.m21 + corners[i].z * world.m31,
                corners[i].x * world.m12 + corners[i].y * world.m22 + corners[i].z * world.m32,
                corners[i].x * world.m13 + corners[i].y * world.m23 + corners[i].z * world.m33);
        const float cx = vec3d::dot(c, x), cy = vec3d::dot(c, y), cz = vec3d::dot(c, z);
        // How far the corner lies beyond each plane through the object's position; a negative
        // value means it is inside.
        const float r = cx - cz * tx, l = -cx - cz * tx, t = cy - cz * ty, b = -cy - cz * ty;
        if (i == 0 || r > right + 0.001f)
            right = r;
        if (i == 0 || l > left + 0.001f)
            left = l;
        if (i == 0 || t > top + 0.001f)
            top = t;
        if (i == 0 || b > bottom + 0.001f)
            bottom = b;
    }
    // The apex: where the left and right planes meet in x, the top and bottom ones in y, and the
    // farther of the two depths back along the view.
    const float ax = (right - left) * 0.5f, zx = -(right + left) / (2.0f * tx);
    const float ay = (top - bottom) * 0.5f, zy = -(top + bottom) / (2.0f * ty);
    // A cube reaching from -1 to 1 on each axis, with the slopes above, gives zx of about -2.81
    // and zy of about -3.41. The smaller one, -3.41, is taken, as at -2.81 the top and bottom
    // corners would be cut off.
    const float az = std::min(zx, zy);
    matrix3d m;
    m.m11 = x.x; m.m12 = x.y; m.m13 = x.z; m.m14 = 0.0f;
    m.m21 = y.x; m.m22 = y.y; m.m23 = y.z; m.m24 = 0.0f;
    m.m31 = z.x; m.m32 = z.y; m.m33 = z.z; m.m34 = 0.0f;
    m.m41 = p.x + x.x * ax + y.x * ay + z.x * az;
    m.m42 = p.y + x.y * ax + y.y * ay + z.y * az;
    m.m43 = p.z + x.z * ax + y.z * ay + z.z * az;
    m.m44 = 1.0f;
    return m;
}

const matrix3d& Decoration::getViewMatrix()
{
    // The returned reference points here, so the next call for any object overwrites it; copy the
    // matrix to keep it.
    static matrix3d view;
    float fov = 45.0f, factor = 0.75f;
    if (manager && manager->view) {
        fov = manager->view->camera.fieldOfView;
        // The view's projection carries the back buffer's height / width in its x scale.
        const matrix3d& projection = manager->view->camera.projection;
        // An m11 of 1.811 and an m22 of 2.414 give 0.75. If either is zero the default stays,
        // which also avoids a division by zero.
        if (projection.m22 != 0.0f && projection.m11 != 0.0f)
            factor = projection.m11 / projection.m22;
    }
    vec3d corners[8];
    localBox.getCorners(corners);
    view = framingView(worldMatrix, corners, fov, factor);
    return view;
}
