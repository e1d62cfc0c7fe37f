// The eased flight of an object to a destination and the batch of moves into a folder.
#include "workspace/Job.h"

#include "workspace/QVEntity.h"
#include "workspace/TakenInPoint.h"
#include "workspace/Workspace.h"

#include "core/Timer.h"

#include <math.h>

#include <algorithm>

Job::Batch* Job::batch = nullptr;
int32_t Job::runningCount = 0;
std::vector<QVEntity*> Job::arrived;
int32_t Job::refreshRequested = 0;
const float Job::speed = 0.025f;

namespace {

vec3d bezier(const vec3d* p, float w)
{
    const float u = 1.0f - w;
    const float a = u * u * u, b = 3.0f * w * u * u, c = 3.0f * w * w * u, d = w * w * w;
    return vec3d(p[0].x * a + p[1].x * b + p[2].x * c + p[3].x * d, p[0].y * a + p[1].y * b + p[2].y * c + p[3].y * d,
                 p[0].z * a + p[1].z * b + p[2].z * c + p[3].z * d);
}

} // namespace

// Starts and ends with no speed: t 0 gives 0, 0.25 about 0.15, 0.5 gives 0.5 and 1 gives 1.
float Job::eased(float t)
{
    return (1.0f - sinf((t + 0.5f) * 3.14159265f)) * 0.5f;
}

Quaternion Job::slerp(const Quaternion& a, const Quaternion& b, float w)
{
    float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // A quaternion and its negative are the same rotation. Flipping b when the dot product is
    // negative picks the shorter arc.
    const float sign = dot < 0.0f ? -1.0f : 1.0f;
    dot *= sign;
    float wa = 1.0f - w, wb = w;
    // Nearly equal rotations: the straight blend, normalised below.
    if (dot < 0.9995f) {
        const float angle = acosf(dot), s = sinf(angle);
        wa = sinf((1.0f - w) * angle) / s;
        wb = sinf(w * angle) / s;
    }
    wb *= sign;
    Quaternion r;
    r.x = a.x * wa + b.x * wb;
    r.y = a.y * wa + b.y * wb;
    r.z = a.z * wa + b.z * wb;
    r.w = a.w * wa + b.w * wb;
    const float length = sqrtf(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    if (length > 0.0f) {
        r.x /= length;
        r.y /= length;
        r.z /= length;
        r.w /= length;
    }
    return r;
}

Job::Job(QVEntity* object)
    : owner(object), running(0), pinOnArrival(0), reversed(0), finishing(0), scaling(0), t(0.0f),
      progressSpeed(speed), lift(0.0f), startScale(1.0f), endScale(1.0f), partner(nullptr), fixationSide(7),
      intoFolder(0)
{
}

// A job counts in runningCount until complete() or cancel(), also in its finishing frame. Without
// the subtraction here the count would never fall to zero and a batch would wait for ever. The
// owner leaves arrived so that no pointer to it remains.
Job::~Job()
{
    if (running || finishing)
        --runningCount;
    forget(owner);
}

void Job::forget(QVEntity* object)
{
    arrived.erase(std::remove(arrived.begin(), arrived.end(), object), arrived.end());
}

void Job::start(const std::vector<QVEntity*>*, const vec3d& destination, const vec3d& normal, const vec3d& up,
                int reverse, int pin, QVEntity* partnerObject, int side, const vec3d& anchor, int scale, float toScale,
                int, int folder, const String& path)
{
    EntityManager::Physics* physics = owner->physics;
    if (physics && physics->getKitBody())
        startMatrix = physics->getKitBody()->getTransform();
    else
        startMatrix = owner->worldMatrix;
    reversed = reverse;
    scaling = scale;
    startScale = owner->scale;
    endScale = toScale;
    startOrientation.fromMatrix(startMatrix);
    const vec3d from(startMatrix.m41, startMatrix.m42, startMatrix.m43);
    // The curve's handles are 0.3 of the straight distance long, so a flight over 2.0 bends by
    // 0.6.
    lift = 0.3f * sqrtf(vec3d::distanceSquared(from, destination));
    // frame() places the body directly, so the pin's spring and the stand's springs are let go and
    // the body is switched off. Otherwise they would work against the flight.
    if (Fixation* fixation = owner->getFixation())
        fixation->set(false, 7, vec3d());
    if (Stand* stand = owner->getStand())
        stand->set(false);
    if (physics)
        physics->setActive(false);
    vec3d n = normal;
    if (reversed)
        vec3d::negated(n, normal);
    vec3d third;
    vec3d::cross(third, up, n);
    endFrame.setAxes(up, n, third, destination);
    endOrientation.fromMatrix(endFrame);
    control[0] = from;
    // Up is -z, so the object first rises straight from its place. The next point lies off the
    // destination along the normal, so it arrives square to the surface.
    control[1] = vec3d(from.x, from.y, from.z - lift);
    control[2] = vec3d(destination.x + n.x * lift, destination.y + n.y * lift, destination.z + n.z * lift);
    control[3] = destination;
    if (!running)
        ++runningCount;
    t = 0.0f;
    progressSpeed = speed;
    pinOnArrival = pin;
    partner = partnerObject;
    fixationSide = side;
    fixationAnchor = anchor;
    intoFolder = folder;
    folderPath = path;
    finishing = 0;
    running = 1;
}

// The pose is computed from t before t advances, so the last pose, at t 1, is really set.
// Completion follows one frame later through finishing. An object without physics is not moved,
// but its job still runs its full time.
void Job::frame()
{
    if (running) {
        const float w = eased(t);
        matrix3d m;
        m.setRotationQuaternion(slerp(startOrientation, endOrientation, w));
        const vec3d p = bezier(control, w);
        m.m41 = p.x;
        m.m42 = p.y;
        m.m43 = p.z;
        if (owner->physics) {
            owner->physics->setTransform(m);
            owner->physics->forceSync = 1;
            if (scaling) {
                const float s = startScale * (1.0f - w) + endScale * w;
                owner->scale = s;
                owner->physics->scale.set(s * owner->aspect[0], s * owner->aspect[1], s);
            }
            owner->physics->syncFromBody();
        }
        if (t >= 1.0f) {
            running = 0;
            finishing = 1;
            return;
        }
        t += progressSpeed * Timer::frameFactor.load();
        // Forty steps of 0.025 add up to just below 1 in floats.
        if (t > 0.9999f)
            t = 1.0f;
    } else if (finishing) {
        complete();
    }
}

// start() switched the body off, and this switches it on again. It does nothing while running is
// set, so cancel() and complete() have to clear that flag first. The flight changes only the scale
// values, hence the rebuild after a scaling job.
void Job::wake()
{
    if (running || !owner->physics)
        return;
    owner->physics->setActive(true);
    if (scaling)
        owner->createBody(true);
}

void Job::complete()
{
    finishing = 0;
    // The count drops before it is tested below, so the last job to finish sees zero.
    --runningCount;
    wake();
    if (pinOnArrival && fixationSide != 7)
        if (Fixation* fixation = owner->getFixation())
            fixation->set(true, fixationSide, fixationAnchor);
    if (!intoFolder)
        return;
    if (batch && batch->joinsBatch(owner))
        arrived.push_back(owner);
    // With other jobs still in flight, the object only waits in arrived. Of three icons flying
    // into a folder, the first two return here and the third moves all three in one operation.
    if (runningCount > 0)
        return;
    std::vector<QVEntity*> moved;
    moved.swap(arrived);
    const bool done = batch && !moved.empty() && batch->moveItemsToFolder(moved, folderPath);
    // The move did not happen, so the objects go back to the workspace at scale 0.85 with their
    // captions on.
    if (!done && batch) {
        TakenInPoint::instance().restartStack();
        for (QVEntity* object : moved) {
            Workspace::putBack(object, true);
            object->setScale(0.85f);
            object->showCaption(true);
        }
    }
    refreshRequested = 1;
}

// The object stays where the flight had brought it. It does not enter arrived, so its item is not
// moved into the folder.
void Job::cancel()
{
    // A finishing job still counts as running until its completion; the body comes on only
    // once the job no longer runs.
    if (running || finishing)
        --runningCount;
    running = 0;
    finishing = 0;
    wake();
    if (owner->physics)
        owner->physics->wake();
}
