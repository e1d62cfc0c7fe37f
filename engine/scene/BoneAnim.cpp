// Skeleton and animations of a mesh: frames captured, applied, blended and sampled, and the
// bone block of mesh files.
#include "scene/BoneAnim.h"

#include "scene/MeshTools.h"
#include "scene/ModelFields.h"

#include <float.h>
#include <new>

namespace {

// Keeps a skeleton together with its key-frame animations and moves both to and from mesh files.
// Poses go from bones to frames through capturePose and back through applyFrame; sample picks two
// neighbouring frames and interpolate mixes them. The animation named by kDefault carries the rest
// pose, follows edits of the skeleton through refreshDefault and is left out when writing. Reading
// fills a temporary BoneAnim, whose contents takeOver then moves across. boneCount ties the parts
// together: it sets how many rotations a stored frame has, so it must be current before frames are
// read or written.
const wchar_t kDefault[] = L"default";

// write uses this test both to count and to choose animations, so the stored number matches what
// follows it.
bool isDefault(const BoneAnim::Animation& animation)
{
    return stringsEqual(animation.name, String(kDefault));
}

// Bytes of one stored frame for a skeleton of boneCount bones.
int32_t frameBytes(int32_t boneCount)
{
    // Box and root position take 56 bytes, each rotation four floats: 20 bones give 56 + 320 = 376
    // bytes.
    return 56 + 16 * boneCount;
}

} // namespace

void BoneAnim::removeBone(Bone* bone)
{
    Bone::Root::removeBone(bone);
    refreshDefault();
}

// Leaves no "default" behind; ensureDefault has to create it again before a rest pose exists.
void BoneAnim::clear()
{
    Bone::Root::clear();
    animations.clear(true);
    boneCount = 0;
}

Bone* BoneAnim::addRootBone(const vec3d& position, float length)
{
    Bone* bone = addFirstRootBone(position, length);
    refreshDefault();
    return bone;
}

Bone* BoneAnim::addBone(Bone* at, float length, bool asChild)
{
    Bone* bone = Bone::Root::addBone(at, length, asChild);
    refreshDefault();
    return bone;
}

BoneAnim::Animation* BoneAnim::findAnimation(const String& name)
{
    for (SCList<Animation>::Node* n = animations.getHead(); n; n = n->next)
        if (stringsEqual(n->element->name, name))
            return n->element;
    return nullptr;
}

BoneAnim::Animation* BoneAnim::ensureDefault()
{
    if (Animation* existing = findAnimation(String(kDefault)))
        return existing;
    Animation* animation = new (std::nothrow) Animation(this);
    if (!animation)
        return nullptr;
    animation->name = String(kDefault);
    // The list owns the animation once append succeeds; until then it has to be deleted here.
    if (!animations.append(animation)) {
        delete animation;
        return nullptr;
    }
    insertFrame(*animation, 0);
    return animation;
}

void BoneAnim::refreshDefault()
{
    Animation* animation = findAnimation(String(kDefault));
    // With further animations present, neither the rest pose nor boneCount follows an edit, so
    // boneCount can lag behind the skeleton until write counts again.
    if (!animation || *animations.getCountRef() > 1)
        return;
    if (animation->frameCount > 0)
        capturePose(animation->frames.getData()[0]);
    boneCount = countBones();
}

void BoneAnim::capturePose(Frame& frame)
{
    // A frame has one root position, taken from the first root; row 4 of a world matrix is its
    // translation.
    if (SCList<Bone>::Node* first = bones.getHead())
        frame.rootPosition = first->element->world.getRow(4);
    // The walk index is the bone's slot in rotations. applyFrame relies on the same order, so a
    // change to the hierarchy can shift which bone an old frame's rotation belongs to.
    walk([&](Bone& bone, int i) {
        matrix3d r;
        r.setRotationDegrees(bone.angles.y, bone.angles.x, bone.angles.z);
        frame.rotations[i].fromRotationRows(r.getRow(1), r.getRow(2), r.getRow(3));
    });
}

void BoneAnim::applyFrame(const Frame& frame)
{
    // Positions and angles go in before the update at the end, which works them into the bones
    // from the roots down.
    for (SCList<Bone>::Node* n = bones.getHead(); n; n = n->next) {
        matrix3d& world = n->element->world;
        world.m41 = frame.rootPosition.x;
        world.m42 = frame.rootPosition.y;
        world.m43 = frame.rootPosition.z;
    }
    walk([&](Bone& bone, int i) { bone.angles = frame.rotations[i].toEulerDegrees(); });
    for (SCList<Bone>::Node* n = bones.getHead(); n; n = n->next)
        n->element->update(nullptr, false);
}

void BoneAnim::interpolate(const Frame& a, Frame& out, const Frame& b, float t)
{
    const int n = boneCount < Bone::kMaxBones ? boneCount : Bone::kMaxBones;
    // nlerp gets the share of its first rotation, hence 1 - t for a: at t = 0.25, a counts for
    // 0.75 and b for 0.25.
    for (int i = 0; i < n; ++i)
        Quaternion::nlerp(a.rotations[i], b.rotations[i], 1.0f - t, out.rotations[i]);
    const float u = 1.0f - t;
    auto mix = [&](vec3d& o, const vec3d& p, const vec3d& q) {
        o.set(u * p.x + t * q.x, u * p.y + t * q.y, u * p.z + t * q.z);
    };
    mix(out.rootPosition, a.rootPosition, b.rootPosition);
    mix(out.box.min, a.box.min, b.box.min);
    mix(out.box.max, a.box.max, b.box.max);
    out.box.updateCenter();
}

bool BoneAnim::insertFrame(Animation& animation, int index)
{
    const int count = animation.frameCount;
    // With 3 frames, index 9 becomes 3 and appends, and -1 becomes 0 and inserts in front.
    index = index < 0 ? 0 : index > count ? count : index;
    if (!animation.frames.ensureSize(count + 1))
        return false;
    Frame* frames = animation.frames.getData();
    // Shifted from the end downwards so that no frame is overwritten before it has been copied.
    for (int i = count; i > index; --i)
        frames[i] = frames[i - 1];
    animation.frameCount = count + 1;
    // capturePose leaves the box alone, so the new frame keeps the box its slot held until
    // writeAnimation computes one.
    capturePose(frames[index]);
    return true;
}

void BoneAnim::sample(const Animation& animation, Frame& out, float t)
{
    const int n = animation.frameCount < animation.frames.getCount() ? animation.frameCount
                                                                      : animation.frames.getCount();
    if (n < 2)
        return;
    float f;
    int i, j;
    if (animation.loop) {
        // A loop has as many intervals as frames, the last leading back to frame 0. With 4 frames
        // and t = 0.9, t * f is 3.6, so frame 3 is blended towards frame 0 by 0.6.
        f = float(n);
        i = int(t * f);
        i = i < 0 ? 0 : i;
        // j is chosen before i is clamped. At t = 1 with 4 frames, i drops from 4 to 3, j is 0 and
        // the fraction is 1, which gives frame 0.
        j = i < n - 1 ? i + 1 : 0;
        i = i > n - 1 ? n - 1 : i;
    } else {
        // Without a loop there is one interval fewer than frames. With 5 frames and t = 0.6, t * f
        // is 2.4, so frame 2 is blended towards frame 3 by 0.4; at t = 1 both are frame 4.
        f = float(n - 1);
        i = int(t * f);
        i = i < 0 ? 0 : i > n - 1 ? n - 1 : i;
        j = i == n - 1 ? n - 1 : i + 1;
    }
    const Frame* frames = animation.frames.getData();
    interpolate(frames[i], out, frames[j], (t - float(i) / f) * f);
}

void BoneAnim::computeBox(Frame& frame, MeshTools& mesh)
{
    bbox3d& box = frame.box;
    // The corners start inside out, so the first vertex included sets both of them.
    box.min.set(FLT_MAX, FLT_MAX, FLT_MAX);
    box.max.set(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    const int vertices = mesh.vertexCount();
    auto include = [&](int v, const matrix3d* m) {
        const float* p = mesh.getVertex(v)->position;
        vec3d q(p[0], p[1], p[2]);
        if (m)
            q.transformBy(*m);
        box.min.minimize(q);
        box.max.maximize(q);
    };
    if (bones.getHead()) {
        // A vertex weighted to several bones is included once for each, at the place that bone
        // alone would give it, not at a blended position.
        walk([&](Bone& bone, int) {
            const int count = bone.weightCount < bone.weights.getCount() ? bone.weightCount : bone.weights.getCount();
            for (int w = 0; w < count; ++w) {
                const Bone::Vertex& weight = *bone.weights.at(w);
                if (weight.vertex < vertices)
                    include(weight.vertex, weight.blend ? &bone.blendMatrix : &bone.skinMatrix);
            }
        });
    } else {
        for (int v = 0; v < vertices; ++v)
            include(v, nullptr);
    }
    box.updateCenter();
}

bool BoneAnim::write(FileInterface& file, MeshTools& mesh)
{
    // The bones must stand in the rest pose when writeBones stores them; playback may have left
    // them in another one.
    if (Animation* rest = findAnimation(String(kDefault)))
        if (rest->frameCount > 0)
            applyFrame(rest->frames.getData()[0]);
    if (!writeBones(file))
        return false;
    // Frames are stored for the bones the file holds, so a reader can size them.
    boneCount = countBones();
    // Only the animations that are written are counted.
    int stored = 0;
    for (SCList<Animation>::Node* n = animations.getHead(); n; n = n->next)
        stored += isDefault(*n->element) ? 0 : 1;
    // The count is stored in 16 bits, so more than 65535 animations fail instead of wrapping
    // round.
    if (stored > 0xFFFF || !ModelFields::write(file, uint16_t(stored)))
        return false;
    for (SCList<Animation>::Node* n = animations.getHead(); n; n = n->next)
        if (!isDefault(*n->element) && !writeAnimation(file, *n->element, mesh))
            return false;
    return true;
}

bool BoneAnim::writeAnimation(FileInterface& file, Animation& animation, MeshTools& mesh)
{
    const int count = animation.frameCount < animation.frames.getCount() ? animation.frameCount
                                                                          : animation.frames.getCount();
    if (!ModelFields::write(file, uint32_t(count < 0 ? 0 : count)) || !ModelFields::write(file, uint32_t(animation.loop)) ||
        !animation.name.writeTo(file, 0))
        return false;
    const int n = boneCount < Bone::kMaxBones ? boneCount : Bone::kMaxBones;
    for (int f = 0; f < count; ++f) {
        Frame& frame = animation.frames.getData()[f];
        // computeBox reads the matrices of the posed bones, so the frame has to be applied first.
        // The box is also kept in the frame in memory.
        applyFrame(frame);
        computeBox(frame, mesh);
        if (!ModelFields::write(file, frame.box) || !ModelFields::write(file, frame.rootPosition))
            return false;
        for (int i = 0; i < n; ++i) {
            const Quaternion& q = frame.rotations[i];
            if (!ModelFields::write(file, q.x) || !ModelFields::write(file, q.y) || !ModelFields::write(file, q.z) ||
                !ModelFields::write(file, q.w))
                return false;
        }
    }
    return true;
}

bool BoneAnim::readBlock(FileInterface& file)
{
    if (!readBones(file))
        return false;
    uint16_t stored = 0;
    if (!ModelFields::read(file, stored))
        return false;
    Animation* rest = ensureDefault();
    if (!rest)
        return false;
    if (bones.getHead()) {
        // ensureDefault may have returned an existing animation, so frame 0 is captured again from
        // the bones just read.
        capturePose(rest->frames.getData()[0]);
        // readAnimation sizes and reads its frames by this count, so it must be set before the
        // loop.
        boneCount = countBones();
    }
    for (int a = 0; a < stored; ++a) {
        Animation* animation = new (std::nothrow) Animation(this);
        if (!animation)
            return false;
        if (!animations.append(animation)) {
            delete animation;
            return false;
        }
        // On failure the half-read animation stays in the list, which deletes it with this object.
        if (!readAnimation(file, *animation))
            return false;
    }
    return true;
}

bool BoneAnim::readAnimation(FileInterface& file, Animation& animation)
{
    uint32_t count = 0, loop = 0;
    int32_t nameLength = 0;
    if (!ModelFields::read(file, count) || !ModelFields::read(file, loop) || !ModelFields::read(file, nameLength))
        return false;
    if (nameLength < 0 || nameLength > ModelFields::left(file))
        return false;
    char* name = new (std::nothrow) char[size_t(nameLength) + 1];
    if (!name)
        return false;
    // A short read is only remembered here, so that the buffer is freed before the method returns.
    const bool named = file.read(name, nameLength) == nameLength;
    name[nameLength] = 0;
    animation.name.setNarrowText(name);
    delete[] name;
    const int32_t bytes = frameBytes(boneCount);
    // The frames must fit in the rest of the file before memory is reserved for them; the product
    // is taken in 64 bits so that a huge count does not wrap.
    if (!named || int64_t(count) * bytes > ModelFields::left(file) ||
        (count > 0 && !animation.frames.ensureSize(int(count))))
        return false;
    animation.loop = int32_t(loop);
    for (uint32_t f = 0; f < count; ++f) {
        Frame& frame = animation.frames.getData()[f];
        if (!ModelFields::read(file, frame.box) || !ModelFields::read(file, frame.rootPosition))
            return false;
        for (int i = 0; i < boneCount; ++i) {
            Quaternion& q = frame.rotations[i];
            if (!ModelFields::read(file, q.x) || !ModelFields::read(file, q.y) || !ModelFields::read(file, q.z) ||
                !ModelFields::read(file, q.w))
                return false;
        }
        // Raised after each complete frame, so a short file never counts a partly read one.
        animation.frameCount = int32_t(f + 1);
    }
    return true;
}

void BoneAnim::takeOver(BoneAnim& other)
{
    clear();
    // unlink takes the node out of the other list, so the head moves on and the bone has a single
    // owner.
    while (SCList<Bone>::Node* n = other.bones.getHead()) {
        Bone* bone = n->unlink();
        if (!bones.append(bone))
            delete bone;
    }
    while (SCList<Animation>::Node* n = other.animations.getHead()) {
        Animation* animation = n->unlink();
        // The owner must be changed, as other may be destroyed right afterwards, as parsed is in
        // read.
        animation->owner = this;
        if (!animations.append(animation))
            delete animation;
    }
    boneCount = other.boneCount;
    other.boneCount = 0;
}

void BoneAnim::pose(MeshTools& mesh)
{
    mesh.applyBones();
    for (SCList<Bone>::Node* n = bones.getHead(); n; n = n->next)
        n->element->buildTriangles(mesh);
}

bool BoneAnim::read(FileInterface& file, MeshTools& mesh, const matrix3d&)
{
    // Parsing into a local object leaves this skeleton and the mesh untouched when the block turns
    // out to be bad.
    BoneAnim parsed;
    if (!parsed.readBlock(file))
        return false;
    takeOver(parsed);
    pose(mesh);
    return true;
}
