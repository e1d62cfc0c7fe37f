// What moves a desktop object besides physics: a job flies it along an eased curve to a
// destination (into a folder: the items move in one batch after the last arrives), a
// fixation pins it to a side of the room with a spring, a stand holds it upright on the floor
// with four springs.
#pragma once

#include "core/Matrix.h"
#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Vector.h"
#include "scene/PhysicsSpring.h"

#include <windows.h>

#include <stdint.h>

#include <vector>

class QVEntity;

class Job
{
public:
    // Where a finished batch goes: the workspace in the program.
    class Batch
    {
    public:
        virtual ~Batch() {}
        // The objects' items moved into the folder in one operation; false when the user
        // aborted it.
        virtual bool moveItemsToFolder(const std::vector<QVEntity*>& objects, const String& folder) = 0;
        // Whether an object joins the batch (an icon).
        virtual bool joinsBatch(QVEntity* object) = 0;
    };
    static Batch* batch;
    // Jobs running now, the objects that arrived in a folder, the workspace's full refresh
    // asked for.
    static int32_t runningCount;
    static std::vector<QVEntity*> arrived;
    static int32_t refreshRequested;
    // Progress per frame time step: 40 steps a job.
    static const float speed;

    explicit Job(QVEntity* owner);
    ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // A move to destination, its orientation from normal and up (axes up, normal and their
    // cross product); scaling to endScale on the way; intoFolder: the item moves into
    // folderPath when the batch is complete.
    void start(const std::vector<QVEntity*>* landOn, const vec3d& destination, const vec3d& normal, const vec3d& up,
               int reversed, int pinOnArrival, QVEntity* partner, int fixationSide, const vec3d& fixationAnchor,
               int scaling, float endScale, int landOnOthers, int intoFolder, const String& folderPath);
    // Once per full frame.
    void frame();
    // Stops at once: the body on and awake again.
    void cancel();
    bool isRunning() const { return running != 0; }
    bool isFinishing() const { return finishing != 0; }
    // The object leaves the batch (destroyed).
    static void forget(QVEntity* object);
    // The eased weight (1 - sin((t + 0.5) pi)) / 2 of a progress t from 0 to 1.
    static float eased(float t);
    // Spherical interpolation from a (w 0) to b (w 1) along the shorter arc.
    static Quaternion slerp(const Quaternion& a, const Quaternion& b, float w);

    QVEntity* owner;
    int32_t running;
    int32_t pinOnArrival;
    int32_t reversed;
    int32_t finishing;
    int32_t scaling;
    float t;
    float progressSpeed;
    float lift;
    float startScale;
    float endScale;
    vec3d control[4];
    matrix3d startMatrix;
    matrix3d endFrame;
    Quaternion startOrientation;
    Quaternion endOrientation;
    QVEntity* partner;
    int32_t fixationSide;
    vec3d fixationAnchor;
    int32_t intoFolder;
    String folderPath;

    // Unless the job runs: the body on, rebuilt after a scaling job.
    void wake();

private:
    void complete();
};

// Pins its owner to a side of the room (0 +x, 1 -x, 2 +y, 3 -y, 4 floor, 5 ceiling).
class Fixation
{
public:
    // The sides are those of QVEntity::roomBox.
    // timeGetTime of the last pin or unpin.
    static DWORD lastChange;

    struct Record
    {
        int32_t pinned;
        int32_t side;
        vec3d anchor;
    };

    explicit Fixation(QVEntity* owner);
    ~Fixation();
    Fixation(const Fixation&) = delete;
    Fixation& operator=(const Fixation&) = delete;

    // pin: onto side at anchor (zero: above the owner); nothing when pinned or side 7. Else
    // unpins.
    void set(bool pin, int side, const vec3d& anchor);
    // Stiffness and damping from the owner's mass.
    void retune();
    // The anchor onto the side, the owner's extent off it; sides 2 and 3 unpin when the owner
    // would stick out of the room in x.
    void align();
    vec3d defaultAnchor(const vec3d& point, float scale) const;
    Record record() const;
    bool isPinned() const { return spring != nullptr; }
    // After the room changed: the anchor onto the moved side again.
    void realign();

    QVEntity* owner;
    int32_t side;
    matrix3d anchorFrame;
    EntityManager::Physics::Spring* spring;
};

// Holds its owner upright on the floor with four springs at the corners of its base.
// The floor is that of QVEntity::roomBox.
class Stand
{
public:
    explicit Stand(QVEntity* owner);
    ~Stand();
    Stand(const Stand&) = delete;
    Stand& operator=(const Stand&) = delete;

    // Engages when wanted and the owner stands upright, unpinned and outside a pile.
    void set(bool wanted);
    // Lowest point at most 0.01 above the floor, the up axis within 0.99 of vertical.
    bool isStandingUpright() const;
    void release();
    bool isEngaged() const { return springs[0] != nullptr; }

    QVEntity* owner;
    float savedAngularDamping;
    int32_t wanted;
    matrix3d anchors[4];
    vec3d position;
    vec3d upAxis;
    EntityManager::Physics::Spring* springs[4];

private:
    void engage();
};
