// The listeners that move or hold a placed decoration: Pin holds it against a wall with a
// spring, Task moves it over time to a target pose, Fixation ties it to the floor with
// four springs.
#pragma once

#include "core/DynArray.h"
#include "core/Matrix.h"
#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Vector.h"
#include "decorations/DecoFunctions.h"
#include "decorations/FuncInstInterface.h"
#include "scene/Physics.h"

#include <stdint.h>

class Decoration;

class DecoManager::Functions::Pin : public FuncInstInterface
{
public:
    // Spring stiffness and damping per squared mass. Tuned at the 1/35 s step: a 0.1-mass
    // picture swings onto the wall and settles within about a second.
    static constexpr float stiffnessPerMass2 = 22.0f;
    static constexpr float dampingPerMass2 = 1.75f;

    // Anchored at point (null or the zero vector: from the object's position) on side (7:
    // the nearest wall); active once the spring exists.
    Pin(Decoration* decoration, const vec3d* point, int side);
    ~Pin() override;
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;

    // "Detach" (30729) removes the pin.
    void onCommand(int command, Window* window) override;
    void addMenuItems(EntityManager::SubEntity* hit, Window* window, DialogMenu& menu) override;
    bool onClick(EntityManager::SubEntity*, Window*) override { return false; }
    // Flag 0x200, the side's flags and the anchor as the pin point.
    void writeData(BaseEntityData& record) override;

    // The anchor back onto the wall plane; the spring's strength from the mass.
    void step();
    // fromPosition: the anchor 0.94 above the object and the nearest wall; else the anchor
    // onto the plane of side, the object's height offset in front of it.
    void reanchor(bool fromPosition);
    // The wall (0 to 3) strictly nearest to the anchor; 7 when none is.
    int findNearestWall() const;
    // For the walls at x: the object moved until its box ends 0.03 from the wall.
    void pressAgainstWall();

    bool isActive() const { return active != 0; }
    int getSide() const { return side; }
    const vec3d getAnchor() const { return anchorFrame.getRow(4); }

    int32_t active;
    Decoration* decoration;
    matrix3d anchorFrame;
    EntityManager::Physics::Spring* spring;
    int32_t side;
};

class DecoManager::Functions::Task : public FuncInstInterface
{
public:
    // A batch of objects flying into one folder.
    class Group
    {
    public:
        Group(Window* window, const String& folderPath);
        // Appends the entity; pending becomes the new count.
        void add(Decoration* entity);
        // Moves the members' files into the folder; when that fails every member returns to
        // the room at scale 1 with its label shown. False on failure.
        bool finish();

        // The folder move (FolderManager::moveItemsTo of the window's room): set by the first
        // icon manager made, unless a test replaced it before.
        static bool (*moveItems)(Group& group);

        Window* window;
        DynArray<Decoration*> members;
        int32_t count;
        int32_t pending;
        String folderPath;
    };

    // Progress per frame step (a move lasts 40 steps, about 1.14 s at 35 frames a second).
    static constexpr float speed = 0.025f;
    // The largest target scale (the raster's largest layout scale).
    static constexpr float maxScale = 1.2975f;

    explicit Task(Decoration* decoration);

    void onCommand(int, Window*) override {}
    void addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu&) override {}
    bool onClick(EntityManager::SubEntity*, Window*) override { return false; }
    void writeData(BaseEntityData&) override {}

    // Modes: 1 tiling on the floor, 2 pinning onto a wall, 3 into a folder, 4 standing
    // upright. Nothing without a rigid body.
    void start(int mode, const vec3d& point, const vec3d& direction, const vec3d& up, float scale, Group* group);
    // One frame of the move; 1 while moving, 0 when done.
    int step();
    // The eased weight of progress t: (1 - sin((t + 0.5) pi)) / 2, at most 1.
    static float ease(float t);

    bool isActive() const { return active != 0; }
    const matrix3d& getTargetPose() const { return targetPose; }
    float getTargetScale() const { return targetScale; }

    int32_t active;
    Decoration* decoration;
    int32_t mode;
    float t;
    matrix3d startPose;
    Quaternion startRotation;
    float startScale;
    matrix3d targetPose;
    float targetScale;
    Quaternion targetRotation;
    int32_t refix;
    vec3d curve[4];
    Group* group;
};

class DecoManager::Functions::Fixation : public FuncInstInterface
{
public:
    // Spring stiffness and damping per mass. Tuned at the 1/35 s step: a knocked object
    // returns to its place within about two seconds without rocking over.
    static constexpr float stiffnessPerMass = 50.0f;
    static constexpr float dampingPerMass = 5.0f;

    // One box corner while the lowest four are chosen.
    struct Class
    {
        int32_t index;
        float distance;
    };

    // Fixes at once when canFix holds.
    explicit Fixation(Decoration* decoration);
    ~Fixation() override;
    Fixation(const Fixation&) = delete;
    Fixation& operator=(const Fixation&) = delete;

    void onCommand(int, Window*) override {}
    void addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu&) override {}
    bool onClick(EntityManager::SubEntity*, Window*) override { return false; }
    // Flag 0x100.
    void writeData(BaseEntityData& record) override;

    void setFixed(bool on);
    // 1 when not fixed, or when the box centre is within 0.015 of its place in x and y and
    // the first axis lines up again.
    int isInPlace() const;
    // Springs on while the object is away from its place, off while it is there.
    void step();
    // The object stands on the floor (0.04 tolerance) and upright (facing z above 0.991).
    static bool canFix(Decoration* decoration);

    bool isFixed() const { return fixed != 0; }
    bool areSpringsOff() const { return springsOff != 0; }

    int32_t fixed;
    Decoration* decoration;
    float savedAngularDamping;
    int32_t springsOff;
    matrix3d anchorFrames[4];
    vec3d fixedPosition;
    vec3d fixedAxis;
    EntityManager::Physics::Spring* springs[4];

private:
    void fix();
    void unfix();
};
