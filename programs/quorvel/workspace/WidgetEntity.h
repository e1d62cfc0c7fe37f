// The base of the icon-like objects (icons, wallpaper frames): selection, the turn back to the standard orientation, the return into the room, and the job,
// fixation, stand and pile link each of them carries.
#pragma once

#include "workspace/Job.h"
#include "workspace/PileLink.h"
#include "workspace/QVEntity.h"

#include "core/Quaternion.h"
#include "core/String.h"

#include <stdint.h>

class WidgetEntity : public QVEntity
{
public:
    // Progress of the turn per frame time step (about 13 steps).
    static const float turnSpeed;
    // The standard scale of icon-like objects.
    static const float defaultScale;

    WidgetEntity(EntityManager* scene, int kind);
    // Leaves its pile, releases its springs and ends its job.
    ~WidgetEntity() override;

    Job* getJob() override { return &job; }
    Fixation* getFixation() override { return &fixation; }
    PileLink* getPileLink() override { return &pileLink; }
    Stand* getStand() override { return &stand; }
    QVEntity* setSelected(bool on) override;
    bool isSelected() const override { return selected != 0; }
    bool isBusy() const override { return job.isRunning() || scaling != 0 || turning != 0; }
    // Once per full frame: the turn, the job, and the return of an object that left the room.
    void tick() override;
    virtual String getName() const = 0;

    // Off the body and onto the standard axes (x, y, z) on an eased turn; nothing without a
    // body or in a pile.
    void startTurnUpright();
    bool isTurning() const { return turning != 0; }

    int32_t turning;
    int32_t selected;
    float turnProgress;
    Quaternion turnStart;
    Quaternion turnEnd;
    vec3d lastPosition;
    Job job;
    Fixation fixation;
    Stand stand;
    PileLink pileLink;
    // Times the object was put back into the room.
    int32_t putBacks;
};
