// The animation player with its cross-fade, and the look-at controller.
#include "scene/BoneAnim.h"

#include "core/Timer.h"

#include <cmath>

namespace {

// Cross-fade progress per second.
const float kBlendRate = 0.085f;

} // namespace

// Plays animations on a skeleton and turns a single bone towards a target, both stepped once per
// frame by Timer::frameSeconds. For the player, setAnimation chooses what runs, start or play sets
// the speed, and update moves position, samples into output and applies that to the bones. While
// an animation is queued, both are sampled at the same position and mixed by blend until the
// queued one takes over. LookAt builds a rotation towards its target and moves weight between rest
// and target; its result goes to the bone as an override matrix.
BoneAnim::Player::Player(BoneAnim* boneAnim)
    : anim(boneAnim), current(nullptr), queued(nullptr), position(0.0f), blend(0.0f), speed(0.0f), reverse(0)
{
}

// Position and speed are kept, so a switch during playback goes on from the same relative place.
void BoneAnim::Player::setAnimation(const String& name, bool crossFade)
{
    Animation* found = anim ? anim->findAnimation(name) : nullptr;
    if (current && current->loop && crossFade) {
        queued = found;
        return;
    }
    current = found;
    queued = nullptr;
}

bool BoneAnim::Player::start(float rate)
{
    if (!current || speed != 0.0f)
        return false;
    const int frames = queued ? queued->frameCount : current->frameCount;
    // Rate is in frames: 2 over 40 frames gives 0.05 of the animation per second. Position is not
    // touched, so a stopped animation resumes where it was.
    speed = rate / float(frames > 0 ? frames : 1);
    reverse = 0;
    return true;
}

bool BoneAnim::Player::play(bool backwards, float rate)
{
    // start serves as the check for an animation at rest; the speed it sets is replaced at once.
    if (!start(0.03f))
        return false;
    speed = rate / float(current->frameCount > 0 ? current->frameCount : 1);
    reverse = backwards ? 1 : 0;
    position = backwards ? 1.0f : 0.0f;
    return true;
}

void BoneAnim::Player::setSpeed(float value)
{
    if (current)
        speed = value;
}

void BoneAnim::Player::showFrame(int i)
{
    if (!current || i < 0 || i >= current->frameCount || i >= current->frames.getCount())
        return;
    // The copy in output also matters later: update falls back on it when an animation has too few
    // frames to sample.
    output = current->frames.getData()[i];
    anim->applyFrame(output);
}

void BoneAnim::Player::showLastFrame()
{
    if (!current || current->frameCount <= 0)
        return;
    // With position at the end, a later update of a non-looping animation samples the last frame
    // again.
    position = 1.0f;
    showFrame(current->frameCount - 1);
}

void BoneAnim::Player::update()
{
    if (!current)
        return;
    const float dt = Timer::frameSeconds;
    if (speed != 0.0f) {
        if (!reverse) {
            position += speed * dt;
            if (position > 1.0f) {
                if (current->loop) {
                    // Subtracting 1 keeps the overshoot, so 1.03 goes on at 0.03 and the loop runs
                    // evenly.
                    position -= 1.0f;
                } else {
                    position = 1.0f;
                    // Zero speed makes isPlaying false and lets start or play be called again.
                    speed = 0.0f;
                }
            }
        } else {
            position -= speed * dt;
            if (position < 0.0f) {
                if (current->loop) {
                    position += 1.0f;
                } else {
                    position = 0.0f;
                    speed = 0.0f;
                }
            }
        }
    }
    if (queued) {
        // Both start as the pose last shown, because sample leaves its output unchanged for fewer
        // than two frames.
        Frame from = output, to = output;
        anim->sample(*current, from, position);
        anim->sample(*queued, to, position);
        anim->interpolate(from, output, to, blend);
        // The fade advances even at zero speed. A step of 0.016 seconds adds 0.00136.
        blend += dt * kBlendRate;
        if (blend >= 1.0f) {
            blend = 0.0f;
            current = queued;
            queued = nullptr;
        }
    } else {
        anim->sample(*current, output, position);
    }
    anim->applyFrame(output);
}

BoneAnim::LookAt::LookAt()
    : bone(nullptr), enabled(0), weight(0.0f), yawMin(-90.0f), yawMax(90.0f), pitchMin(-55.0f), pitchMax(70.0f),
      speed(0.045f)
{
}

// The bone still belongs to the skeleton; choose it again after bones have been deleted.
void BoneAnim::LookAt::setBone(Bone::Root& skeleton, int walkIndex)
{
    bone = skeleton.boneAt(walkIndex);
}

void BoneAnim::LookAt::update(const matrix3d& objectWorld)
{
    if (!bone)
        return;
    const float dt = Timer::frameSeconds;
    bool turning = false;
    if (enabled) {
        // The axes are brought to unit length so that a scaled object does not distort the angles
        // measured below.
        matrix3d w = objectWorld;
        vec3d x = w.getRow(1).normalized(), y = w.getRow(2).normalized(), z = w.getRow(3).normalized();
        w.setAxes(x, y, z, w.getRow(4));
        w.m44 = objectWorld.m44;
        vec3d from, d;
        vec3d::transform(from, bone->world.getRow(4), objectWorld);
        vec3d::minus(d, target, from);
        d.normalize();
        matrix3d a;
        a.multiply(w, bone->unoverriddenWorld);
        vec3d third, second;
        // Two cross products build a basis around the direction d: third is perpendicular to d,
        // and second to both.
        vec3d::cross(third, d, a.getRow(2));
        third.normalize();
        vec3d::cross(second, third, d);
        matrix3d s;
        s.setAxes(d, second, third, vec3d());
        matrix3d inverse, r, m;
        inverse.setInverseOf(w);
        r.multiplyRotation(inverse, bone->unoverriddenWorld);
        m.multiplyRotation(s, r);
        const vec3d angles = Bone::anglesOf(m);
        // Pitch has the opposite sign of the z angle: z = -30 is pitch 30 and within the default
        // limits, z = 60 is pitch -60 and outside them.
        const float yaw = angles.y, pitch = -angles.z;
        if (yaw >= yawMin && yaw <= yawMax && pitch >= pitchMin && pitch <= pitchMax) {
            turning = true;
            weight += speed * dt;
            targetRotation.fromMatrix(m);
        }
    }
    // targetRotation keeps the last direction accepted, so the bone turns back from there.
    if (!turning)
        weight -= speed * dt;
    // Clamping to exactly 0 or 1 is what lets the equality tests below succeed.
    weight = weight < 0.0f ? 0.0f : weight > 1.0f ? 1.0f : weight;
    Quaternion rotation;
    if (weight == 0.0f) {
        rotation = restRotation;
    } else if (weight == 1.0f) {
        rotation = targetRotation;
    } else {
        // The cosine eases both ends of the turn: weight 0.25 gives about 0.15, 0.5 gives 0.5.
        const float f = (1.0f - std::cos(weight * 3.1415927f)) / 2.0f;
        Quaternion::nlerp(targetRotation, restRotation, f, rotation);
    }
    override.setRotationQuaternion(rotation);
    bone->update(&override, false);
}
