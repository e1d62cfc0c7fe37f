// A living teddy bear: a new one drops into the room and lands seated; it sits, looking now at
// the camera, now ahead, then gets up, turns towards a spot on the floor, crawls there, turns
// half-way to its next goal and sits down again. Something near, or a click, wakes it.
#pragma once

#include "core/Matrix.h"
#include "core/Quaternion.h"
#include "decorations/FuncInstInterface.h"
#include "functions/TeddyBear.h"
#include "render/SwapChain.h"
#include "scene/BoneAnim.h"

#include <stdint.h>

class Decoration;
class DecorationRoom;

class DecoManager::Functions::TeddyBear::Instance : public FuncInstInterface
{
public:
    enum State { falling, loaded, seated, gettingUp, crawling, settling };
    // An entity nearer than this (squared) wakes a seated bear.
    static constexpr float nearDistanceSquared = 1.7f;
    // Neighbours are looked for this often (ms).
    static constexpr uint32_t nearCheckInterval = 350;
    // A goal nearer than this to the start is reached at once.
    static constexpr float minCrawl = 0.001f;

    // The millisecond clock (timeGetTime); tests replace it.
    static uint32_t (*clock)();

    // Null when it cannot be allocated. A new placement drops in, a loaded one sits down
    // where it was saved; without a decoration (the editor's preview) it only holds the
    // player on the bear model.
    static Instance* create(TeddyBear& definition, D3D::Device::SwapChain* view, Decoration* decoration,
                            bool newPlacement);
    Instance(TeddyBear& definition, D3D::Device::SwapChain* view, Decoration* decoration, bool newPlacement);
    ~Instance() override;
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // ---- FuncInstInterface.
    void onCommand(int, Window*) override {}
    void addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu&) override {}
    bool onClick(EntityManager::SubEntity*, Window*) override { return false; }
    void writeData(BaseEntityData&) override {}
    // A left press on the bear wakes it.
    void onMouseDown(const MouseRecord& record) override
    {
        if (record.event == 1)
            wake();
    }
    // The step of the current state, the neighbour check, the player, the head and the skin.
    void update() override;
    // It moves all the time.
    bool canIdle() const override { return false; }

    // A seated bear sets off at once; otherwise nothing.
    void wake();
    // The editor preview's step: the "default" clip at its first frame.
    void animatePreview();

    int getState() const { return state; }
    // The next goal (the editor and tests set it).
    void setTarget(const vec3d& value) { targetPos = value; }
    const vec3d& getTarget() const { return targetPos; }
    const vec3d& getStart() const { return startPos; }
    float getProgress() const { return progress; }
    BoneAnim::Player* getPlayer() const { return player; }
    DecoManager::Mesh* getBearMesh() const { return bearMesh; }
    // The first mesh of the package whose bones carry more than one animation, or null.
    static DecoManager::Mesh* findBearMesh(const Package* package);

private:
    DecorationRoom* room() const;
    vec3d position() const;
    void setPosition(const vec3d& value);
    uint32_t sitDuration() const;
    uint32_t lookDuration() const;
    void faceTarget();
    void applyHeading(const matrix3d& rotation);
    Quaternion orientation() const;
    vec3d pickTarget();
    // The floor spot near placement kind index, keeping away from avoid when given.
    vec3d freeSpot(int index, const vec3d* avoid, float minimumDistance, float margin);
    void turnBetween(float t);
    void clip(const wchar_t* name);
    void checkNeighbours();
    void stepHead();
    void skin();
    static bool passed(uint32_t now, uint32_t time) { return static_cast<int32_t>(now - time) > 0; }

    TeddyBear& definition;
    D3D::Device::SwapChain* view;
    Decoration* decoration;
    DecoManager::Mesh* bearMesh;
    EntityManager::SubEntity* bearPart;
    BoneAnim::Player* player;
    BoneAnim::LookAt headControl;
    const bbox3d* roomBox;
    int state;
    int lookMode;
    float placeMargin;
    float bearScale;
    float speed;
    float progress;
    int lastWall;
    int wallBefore;
    vec3d startPos;
    vec3d targetPos;
    uint32_t sitUntil;
    uint32_t lastNearCheck;
    uint32_t lookUntil;
    matrix3d heading;
    Quaternion fromTurn;
    Quaternion toTurn;
    int fallClipStarted;
};
