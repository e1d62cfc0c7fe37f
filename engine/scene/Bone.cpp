// Bones: posing, limits, pointing, bone records in files, the triangles near a bone, and the
// editor handles' access to them.
#include "scene/Bone.h"

#include "core/Scalar.h"
#include "scene/MeshTools.h"
#include "scene/ModelFields.h"

#include <cmath>
#include <new>

// Poses a tree of bones from their angles and keeps the derived matrices and boxes in step. A
// change of angles, length or root position reaches the matrices through update, which takes a
// bone's start from its parent's world matrix and then runs down the children, so a parent has to
// be current before its child. Turning a bone, by pointing or by an editor handle, ends in
// setAngles, where the limits apply. Loading links each bone into the tree before reading its
// record, so the root list owns it even when reading fails. buildTriangles uses the box that
// update leaves behind and therefore comes after it.
static_assert(sizeof(Bone::Vertex) == 4, "weights are stored as two 16-bit fields");

namespace {

// The 3x3 part of src into dst; the rest of dst is kept.
void copy3x3(matrix3d& dst, const matrix3d& src)
{
    dst.m11 = src.m11; dst.m12 = src.m12; dst.m13 = src.m13;
    dst.m21 = src.m21; dst.m22 = src.m22; dst.m23 = src.m23;
    dst.m31 = src.m31; dst.m32 = src.m32; dst.m33 = src.m33;
}

// Row 4 alone changes; the axes stay. Bone's members write ::setPosition because Bone::setPosition
// hides this one.
void setPosition(matrix3d& m, const vec3d& p)
{
    m.m41 = p.x;
    m.m42 = p.y;
    m.m43 = p.z;
}

float clampTo(float v, float low, float high)
{
    return v < low ? low : v > high ? high : v;
}

// |(p - centre) . axis|.
float along(const vec3d& p, const vec3d& centre, const vec3d& axis)
{
    vec3d d;
    vec3d::minus(d, p, centre);
    return std::fabs(vec3d::dot(d, axis));
}

} // namespace

Joint::Joint(const vec3d& position)
{
    ::setPosition(world, position);
}

// The update at construction also rewrites the parent's blend matrix, although the new bone is not
// yet in the parent's child list; appending it is left to the caller.
Bone::Bone(Bone* parentBone, float boneLength)
    : Joint(vec3d()), length(boneLength), minAngles(-360.0f, -360.0f, -360.0f), maxAngles(360.0f, 360.0f, 360.0f),
      parent(parentBone), weightCount(0), editorLink(nullptr)
{
    update(nullptr, false);
}

void Bone::placeAtEnd(Bone& target)
{
    // Read before target is changed, because target may be this bone itself and its world matrix
    // is reset below.
    vec3d end;
    getEnd(true, end);
    target.children.clear(true);
    target.weights.freeData();
    target.weightCount = 0;
    target.triangles.freeData();
    // Without a parent, update takes the root path, which keeps the position set in the world
    // matrix instead of fetching a parent's end.
    target.parent = nullptr;
    target.length = 0.0f;
    target.angles.setZero();
    target.minAngles.set(-360.0f, -360.0f, -360.0f);
    target.maxAngles.set(360.0f, 360.0f, 360.0f);
    target.inverseBind.setIdentity();
    target.world.setIdentity();
    ::setPosition(target.world, end);
    target.update(nullptr, false);
}

// Works from the parent's world matrix as it stands, so after a change higher up, update has to
// start at the changed bone.
void Bone::update(const matrix3d* override, bool noRecurse)
{
    matrix3d r;
    r.setRotationDegrees(angles.y, angles.x, angles.z);
    if (!parent) {
        // A root has nothing to derive its position from, so only the rotation is replaced and row
        // 4 survives.
        copy3x3(world, r);
    } else if (!override) {
        // The skin matrix is scratch space here; its real value is computed once the world matrix
        // also has its position.
        copy3x3(skinMatrix, r);
        world.multiplyRotation(skinMatrix, parent->world);
    } else {
        // The rotation becomes override, then own angles, then parent world. The same product
        // without the override is kept in unoverriddenWorld.
        copy3x3(world, r);
        skinMatrix.multiplyRotation(*override, world);
        world.multiplyRotation(skinMatrix, parent->world);
        copy3x3(skinMatrix, r);
        unoverriddenWorld.multiplyRotation(r, parent->world);
    }
    if (parent) {
        vec3d end;
        parent->getEnd(true, end);
        ::setPosition(world, end);
    }
    skinMatrix.multiply(inverseBind, world);

    box.axis1 = world.getRow(1).normalized();
    box.axis2 = world.getRow(2).normalized();
    box.axis3 = world.getRow(3).normalized();
    // Starts from the bone's position and goes back half the length along y: position y 10 and
    // length 4 with an upright axis give a centre at y 8. The half extents are left alone.
    getEnd(false, box.center);
    vec3d half;
    vec3d::scaled(half, world.getRow(2), length * 0.5f);
    box.center.subtractAssign(half);

    if (parent) {
        float* blend = &parent->blendMatrix.m11;
        const float* a = &parent->skinMatrix.m11;
        const float* b = &skinMatrix.m11;
        // Covers all four rows, so translations are averaged too: 2 and 6 give 4. The fourth
        // column is not written.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 3; ++column)
                blend[4 * row + column] = (a[4 * row + column] + b[4 * row + column]) / 2.0f;
    }
    if (noRecurse)
        return;
    // The override is not handed on; children feel it through this bone's world matrix.
    for (SCList<Bone>::Node* n = children.getHead(); n; n = n->next)
        n->element->update(nullptr, false);
}

// Angles are clamped, not wrapped: with limits of -90 and 90, 270 becomes 90, not -90.
void Bone::setAngles(const vec3d& newAngles)
{
    angles.set(clampTo(newAngles.x, minAngles.x, maxAngles.x), clampTo(newAngles.y, minAngles.y, maxAngles.y),
               clampTo(newAngles.z, minAngles.z, maxAngles.z));
    update(nullptr, false);
}

void Bone::getEnd(bool end, vec3d& out) const
{
    out = world.getRow(4);
    if (!end)
        return;
    // The bone runs along negative y, so the scaled axis is subtracted: start (0, 10, 0), length 4
    // and an upright axis give the end (0, 6, 0).
    vec3d y;
    vec3d::scaled(y, world.getRow(2), length);
    out.subtractAssign(y);
}

bool Bone::read(Root& root, FileInterface& file)
{
    uint8_t childCount = 0;
    uint16_t count = 0;
    if (!ModelFields::read(file, childCount) || !ModelFields::read(file, count) || !ModelFields::read(file, angles) ||
        !ModelFields::read(file, length) || !ModelFields::read(file, minAngles) ||
        !ModelFields::read(file, maxAngles))
        return false;
    const int32_t bytes = int32_t(count) * int32_t(sizeof(Vertex));
    // The count is checked against the bytes left before allocating, so a damaged count cannot ask
    // for memory the file could not fill.
    if (bytes > ModelFields::left(file) || !weights.resize(count))
        return false;
    if (count > 0 && file.read(weights.getData(), bytes) != bytes)
        return false;
    weightCount = count;
    for (int c = 0; c < childCount; ++c) {
        if (root.countBones() >= kMaxBones)
            return false;
        Bone* child = new (std::nothrow) Bone(this, 1.0f);
        if (!child)
            return false;
        // Linked before its record is read, so the bone counts towards the limit in nested reads
        // and is freed with the tree if one fails.
        if (!children.append(child)) {
            delete child;
            return false;
        }
        // Moves the new child to this bone's end, using the angles and length just read; the child
        // was constructed from the older pose.
        update(nullptr, false);
        if (!child->read(root, file))
            return false;
    }
    inverseBind.setInverseOf(world);
    return true;
}

bool Bone::write(FileInterface& file)
{
    int childCount = *children.getCountRef();
    int count = weightCount < weights.getCount() ? weightCount : weights.getCount();
    // Checked before anything is written, as the record holds these counts in 8 and 16 bits and a
    // larger one would be cut off.
    if (childCount > 255 || count > 0xFFFF)
        return false;
    if (!ModelFields::write(file, uint8_t(childCount)) || !ModelFields::write(file, uint16_t(count)) ||
        !ModelFields::write(file, angles) || !ModelFields::write(file, length) ||
        !ModelFields::write(file, minAngles) || !ModelFields::write(file, maxAngles))
        return false;
    for (int w = 0; w < count; ++w)
        if (!ModelFields::write(file, weights.at(w)->vertex) || !ModelFields::write(file, weights.at(w)->blend))
            return false;
    for (SCList<Bone>::Node* n = children.getHead(); n; n = n->next)
        if (!n->element->write(file))
            return false;
    return true;
}

// Needs a current box centre and axes. A bone without weights ends with an empty list and keeps
// its old half extents, but its children are still processed.
void Bone::buildTriangles(MeshTools& mesh)
{
    triangles.freeData();
    const int count = weightCount < weights.getCount() ? weightCount : weights.getCount();
    const int vertices = mesh.vertexCount();
    if (count > 0) {
        // The box begins as the bone's bare line and grows symmetrically about the centre until it
        // holds each weighted vertex.
        box.half1 = 0.0f;
        box.half2 = length / 2.0f;
        box.half3 = 0.0f;
        for (int w = 0; w < count; ++w) {
            int v = weights.at(w)->vertex;
            if (v >= vertices)
                continue;
            const float* p = mesh.getVertex(v)->position;
            vec3d q(p[0], p[1], p[2]);
            float a1 = along(q, box.center, box.axis1), a2 = along(q, box.center, box.axis2),
                  a3 = along(q, box.center, box.axis3);
            box.half1 = a1 > box.half1 ? a1 : box.half1;
            box.half2 = a2 > box.half2 ? a2 : box.half2;
            box.half3 = a3 > box.half3 ? a3 : box.half3;
        }
        // Two passes: count the near triangles, then fill the list.
        const int triangleCount = mesh.indexCount() / 3;
        int found = 0;
        for (int pass = 0; pass < 2; ++pass) {
            // The list was freed at the start, so it stays empty when nothing was found.
            if (pass == 1 && (found == 0 || !triangles.resize(found)))
                break;
            int k = 0;
            for (int t = 0; t < triangleCount; ++t) {
                int index[3];
                vec3d corner[3];
                bool valid = true, touches = false;
                for (int c = 0; c < 3; ++c) {
                    index[c] = *mesh.getIndex(3 * t + c);
                    valid = valid && index[c] < vertices;
                    if (!valid)
                        break;
                    const float* p = mesh.getVertex(index[c])->position;
                    corner[c].set(p[0], p[1], p[2]);
                    // One corner inside is enough, and the borders count as inside so that the
                    // vertices which set the extents pass. A triangle that crosses the box with no
                    // corner in it is left out.
                    touches = touches || (along(corner[c], box.center, box.axis1) <= box.half1 &&
                                    along(corner[c], box.center, box.axis2) <= box.half2 &&
                                    along(corner[c], box.center, box.axis3) <= box.half3);
                }
                if (!valid || !touches)
                    continue;
                // Both passes go through the same tests, which keeps k below the size found in the
                // first.
                if (pass == 0) {
                    ++found;
                    continue;
                }
                triangle3dex& record = *triangles.at(k++);
                vec3d e1, e2;
                vec3d::minus(e1, corner[1], corner[0]);
                vec3d::minus(e2, corner[2], corner[0]);
                vec3d::cross(record.normal, e1, e2);
                record.normal.normalize();
                for (int c = 0; c < 3; ++c) {
                    record.corners[c] = corner[c];
                    record.vertices[c] = uint16_t(index[c]);
                }
                record.centroid.set((corner[0].x + corner[1].x + corner[2].x) * 0.33333334f,
                                    (corner[0].y + corner[1].y + corner[2].y) * 0.33333334f,
                                    (corner[0].z + corner[1].z + corner[2].z) * 0.33333334f);
                record.firstIndex = uint16_t(3 * t);
            }
        }
    }
    for (SCList<Bone>::Node* n = children.getHead(); n; n = n->next)
        n->element->buildTriangles(mesh);
}

vec3d Bone::anglesOf(const matrix3d& m)
{
    // Rounding can push m23 just past 1, where asin has no result. The x angle is then about 90
    // degrees either way, y and z turn about the same axis, and the whole turn is given to y with
    // z at 0. Otherwise m23 = 0.5 gives x = 30.
    if (m.m23 > 1.0f || m.m23 < -1.0f)
        return vec3d(m.m23 * 90.0f, std::atan2(-m.m31, m.m11) * -kRadiansToDegrees, 0.0f);
    return vec3d(std::asin(-m.m23) * -kRadiansToDegrees, std::atan2(m.m13, m.m33) * -kRadiansToDegrees,
                 std::atan2(m.m21, m.m22) * -kRadiansToDegrees);
}

void Bone::getPosition(vec3d& out)
{
    if (editorLink)
        getEnd(editorLink->isAtEnd(), out);
    else
        out.setZero();
}

void Bone::setPosition(const vec3d& position)
{
    if (!editorLink)
        return;
    // A handle at the end turns this bone. One at the start passes null, which turns the parent
    // or, for a root bone, moves all the roots.
    if (Root* root = editorLink->getRoot())
        root->pointBoneAt(this, position, editorLink->isAtEnd() ? this : nullptr);
    editorLink->changed();
}

void Bone::getRotation(vec3d& out)
{
    out = angles;
}

void Bone::getCenter(vec3d& out)
{
    getPosition(out);
}

// Goes through the limits, so getRotation may afterwards return other angles than those given
// here.
void Bone::setRotation(const vec3d& newAngles)
{
    setAngles(newAngles);
    if (editorLink)
        editorLink->changed();
}

void Bone::getReferenceMatrix(matrix3d& out)
{
    if (parent)
        out = parent->world;
    else
        out.setIdentity();
}

void Bone::Root::removeBone(Bone* bone)
{
    if (!bone)
        return;
    SCList<Bone>& list = bone->parent ? bone->parent->children : bones;
    for (SCList<Bone>::Node* n = list.getHead(); n; n = n->next)
        if (n->element == bone) {
            // Removing the node destroys the bone and its subtree, so the loop must not go on to
            // n->next.
            n->remove(true);
            return;
        }
}

void Bone::Root::pointBoneAt(Bone* bone, const vec3d& target, Bone* other)
{
    if (!bone)
        return;
    if (!bone->parent && !other) {
        // Root bones share one position, and writeBones stores only the first one's, so they move
        // together.
        for (SCList<Bone>::Node* n = bones.getHead(); n; n = n->next) {
            ::setPosition(n->element->world, target);
            n->element->update(nullptr, false);
        }
        return;
    }
    // A child starts at its parent's end, so moving that start means turning the parent.
    Bone* turned = bone->parent && !other ? bone->parent : bone;
    vec3d d;
    vec3d::minus(d, target, turned->world.getRow(4));
    d.normalize();
    vec3d x, y, z;
    // The bone extends along negative y, so y points away from the target. The other two axes are
    // derived from the present ones, which keeps the twist about the bone close to what it was.
    // The length is unchanged, so the end lies on the target only when the distance matches.
    vec3d::negated(y, d);
    vec3d::cross(x, turned->world.getRow(3), d);
    x.normalize();
    vec3d::cross(z, turned->world.getRow(1), y);
    z.normalize();
    matrix3d local;
    local.setAxes(x, y, z, vec3d());
    if (turned->parent) {
        // Angles are relative to the parent, so its rotation is taken out; its position is zeroed
        // first so that the inverse holds rotation only.
        matrix3d frame = turned->parent->world;
        ::setPosition(frame, vec3d());
        matrix3d inverse;
        inverse.setInverseOf(frame);
        local.multiply(local, inverse);
    }
    turned->setAngles(anglesOf(local));
}

Bone* Bone::Root::addFirstRootBone(const vec3d& position, float length)
{
    if (bones.getHead())
        return nullptr;
    Bone* bone = new (std::nothrow) Bone(nullptr, length);
    if (!bone)
        return nullptr;
    ::setPosition(bone->world, position);
    bone->update(nullptr, false);
    if (!bones.append(bone)) {
        delete bone;
        return nullptr;
    }
    return bone;
}

Bone* Bone::Root::addBone(Bone* at, float length, bool asChild)
{
    if (!at || countBones() >= kMaxBones)
        return nullptr;
    Bone* parent = asChild ? at : at->parent;
    Bone* bone = new (std::nothrow) Bone(parent, length);
    if (!bone)
        return nullptr;
    if (!(parent ? parent->children : bones).append(bone)) {
        delete bone;
        return nullptr;
    }
    // Moves every root to the first one's position, which brings the new bone there from the
    // origin.
    if (!parent)
        pointBoneAt(bone, bones.getHead()->element->world.getRow(4), nullptr);
    at->update(nullptr, false);
    return bone;
}

// The index follows the walk: a single root A with children B and C gives A 0, C 1, B 2. Adding or
// removing bones can shift it.
Bone* Bone::Root::boneAt(int i)
{
    Bone* found = nullptr;
    walk([&](Bone& bone, int index) {
        if (index == i)
            found = &bone;
    });
    return found;
}

// The walk stops at kMaxBones, so the result never exceeds it and a full skeleton shows as
// equality.
int Bone::Root::countBones()
{
    int count = 0;
    walk([&](Bone&, int) { ++count; });
    return count;
}

bool Bone::Root::readBones(FileInterface& file)
{
    clear();
    uint8_t rootCount = 0;
    if (!ModelFields::read(file, rootCount))
        return false;
    // An empty skeleton has no position in the file; writeBones stops at the same point.
    if (rootCount == 0)
        return true;
    vec3d position;
    if (!ModelFields::read(file, position))
        return false;
    Bone* first = addFirstRootBone(position, 1.0f);
    if (!first || !first->read(*this, file))
        return false;
    // read sets the inverse bind matrix last, so the skin matrix has to be computed again with it.
    first->update(nullptr, false);
    for (int r = 1; r < rootCount; ++r) {
        Bone* bone = addBone(first, 1.0f, false);
        if (!bone || !bone->read(*this, file))
            return false;
        bone->update(nullptr, false);
    }
    return true;
}

bool Bone::Root::writeBones(FileInterface& file)
{
    int rootCount = *bones.getCountRef();
    if (rootCount > 255 || !ModelFields::write(file, uint8_t(rootCount)))
        return false;
    if (rootCount == 0)
        return true;
    if (!ModelFields::write(file, bones.getHead()->element->world.getRow(4)))
        return false;
    for (SCList<Bone>::Node* n = bones.getHead(); n; n = n->next)
        if (!n->element->write(file))
            return false;
    return true;
}
