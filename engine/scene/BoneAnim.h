// The bone root of every mesh: the skeleton and its named key-frame animations, the bone block
// of mesh files, a player that replays and cross-fades animations, and a look-at controller
// that turns one bone towards a target.
#pragma once

#include "core/BoundingBox.h"
#include "core/DynArray.h"
#include "core/Quaternion.h"
#include "core/String.h"
#include "scene/Bone.h"

class BoneAnim : public Bone::Root
{
public:
    // One pose: the box, the root position and one rotation per bone in walk order. Files
    // hold its first 56 + 16 x bone count bytes.
    struct Frame {
        bbox3d box;
        vec3d rootPosition;
        Quaternion rotations[Bone::kMaxBones];
    };

    // A named list of frames. "default" holds the rest pose as frame 0 and is never stored.
    struct Animation {
        explicit Animation(BoneAnim* animOwner) : owner(animOwner), frames(4, false), frameCount(0), loop(0) {}

        BoneAnim* owner;
        String name;
        DynArray<Frame> frames;
        int32_t frameCount;
        // Nonzero: the animation loops.
        int32_t loop;
    };

    class Player;
    class LookAt;

    BoneAnim() : boneCount(0) {}
    ~BoneAnim() override { animations.clear(true); }

    // As Bone::Root::removeBone, then refreshDefault.
    void removeBone(Bone* bone) override;
    // Deletes the bones and the animations; the bone count becomes 0.
    void clear() override;
    // As addFirstRootBone and addBone, then refreshDefault.
    virtual Bone* addRootBone(const vec3d& position, float length);
    virtual Bone* addBone(Bone* at, float length, bool asChild);
    // Replaces skeleton and animations by the bone block of a mesh file, then poses and skins
    // the mesh. All or nothing: false (skeleton, animations and mesh unchanged) on a short or
    // inconsistent block (more than Bone::kMaxBones bones). The matrix is not applied.
    virtual bool read(FileInterface& file, MeshTools& mesh, const matrix3d& matrix);
    // The bone block in the rest pose, then every animation but "default" (frames of the
    // bones as now counted), each frame's box taken from the mesh posed by it; the bones end
    // in the last frame written. False on a short write.
    virtual bool write(FileInterface& file, MeshTools& mesh);

    // The bone block of a file into this (still empty) skeleton, without touching a mesh;
    // false on a short or inconsistent block.
    bool readBlock(FileInterface& file);
    // Skeleton and animations move over from other (left empty); this one's are deleted.
    void takeOver(BoneAnim& other);
    // Skins the mesh by the current pose and gathers every bone's triangles.
    void pose(MeshTools& mesh);

    // The first animation of that exact name, or null.
    Animation* findAnimation(const String& name);
    // Creates "default" with the current pose as frame 0 when it is missing; null when out of
    // memory.
    Animation* ensureDefault();
    // While "default" exists and is the only animation: frame 0 follows the current pose and
    // the bones are recounted.
    void refreshDefault();

    // Root position and every bone's rotation (the box is kept).
    void capturePose(Frame& frame);
    // Root positions and angles from the frame (no limits), then every bone updated.
    void applyFrame(const Frame& frame);
    // out = a blended towards b by t: rotations by nlerp, root position and box corners
    // linearly, the box centre recomputed.
    void interpolate(const Frame& a, Frame& out, const Frame& b, float t);
    // A new frame at index (clamped to 0..frame count) holding the current pose; false when
    // out of memory.
    bool insertFrame(Animation& animation, int index);
    // The pose at t (0..1 over the animation); out unchanged with fewer than two frames.
    void sample(const Animation& animation, Frame& out, float t);

    SCList<Animation> animations;
    // Bones in the hierarchy, as last counted.
    int32_t boneCount;

private:
    // The pose's box over the weighted vertices posed by their bones (all source vertices
    // without bones).
    void computeBox(Frame& frame, MeshTools& mesh);
    bool readAnimation(FileInterface& file, Animation& animation);
    bool writeAnimation(FileInterface& file, Animation& animation, MeshTools& mesh);
};

// Replays one animation forwards or backwards and cross-fades into a queued one. Holds
// pointers into the animation list: make a new player when the list changes.
class BoneAnim::Player
{
public:
    explicit Player(BoneAnim* boneAnim);

    // Queues the animation when crossFade is set and the current one loops; else it becomes
    // the current one and the queue is cleared. An unknown name gives null there.
    void setAnimation(const String& name, bool crossFade);
    // From rest: speed = rate / frame count (of the queued animation when there is one),
    // forwards. False without an animation or while moving.
    bool start(float rate);
    // start, then speed = rate / frame count from the first (or, reverse, the last) frame.
    bool play(bool reverse, float rate);
    void setSpeed(float value);
    // Shows frame i (nothing outside the animation).
    void showFrame(int i);
    void showLastFrame();
    bool isPlaying() const { return current && speed != 0.0f; }
    float getPosition() const { return position; }
    void stop() { speed = 0.0f; }
    // Advances by the frame's time step, blends and poses the bones.
    void update();

    BoneAnim* anim;
    Animation* current;
    Animation* queued;
    Frame output;
    // 0..1 over the whole animation.
    float position;
    // Progress of the cross-fade, 0..1.
    float blend;
    // Position units per second; 0 stopped.
    float speed;
    int32_t reverse;
};

// Turns one bone smoothly towards a target while the target lies within its yaw and pitch
// limits, and back to rest when it leaves them.
class BoneAnim::LookAt
{
public:
    LookAt();

    // The bone of that walk index in skeleton (none for an index outside it).
    void setBone(Bone::Root& skeleton, int walkIndex);
    void setEnabled(bool on) { enabled = on ? 1 : 0; }
    void setSpeed(float value) { speed = value; }
    void setTarget(const vec3d& position) { target = position; }
    // One frame's step with the object placed by objectWorld; nothing without a bone.
    void update(const matrix3d& objectWorld);
    bool isActive() const { return weight > 0.0f; }

    Bone* bone;
    matrix3d override;
    Quaternion restRotation;
    Quaternion targetRotation;
    vec3d target;
    int32_t enabled;
    // 0 at rest, 1 turned to the target.
    float weight;
    float yawMin, yawMax;
    float pitchMin, pitchMax;
    // Weight units per second.
    float speed;
};
