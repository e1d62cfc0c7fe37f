// The base of the icon-like objects (icons, wallpaper frames): selection, the turn back to the standard orientation, the return into the room, and the job,
// fixation, stand and pile link each of them carries.
#pragma once

#include "workspace/Job.h"
#include "workspace/PileLink.h"
#include "workspace/QVEntity.h"

#include "core/Quaternion.h"
#include "core/String.h"
#include "render/StructTexture.h"

#include <stdint.h>

class WidgetEntity : public QVEntity
{
public:
    // Progress of the turn per frame time step (about 13 steps).
    static const float turnSpeed;
    // The standard scale of icon-like objects.
    static const float defaultScale;

    // The two selection looks shared by every widget: A the "Icon Select" picture in the
    // selection colour with the picture's alpha, B a 32 x 32 frame three texels wide.
    static StructTexture highlightA;
    static StructTexture highlightB;
    // The program's RCDATA resource of the "Icon Select" picture.
    static const uint16_t highlightResource = 179;
    // The collision sounds of every widget (the icons' shared set-up makes them).
    static Audio::File* hardHit;
    static Audio::File* softHit;
    static const uint16_t hardHitResource = 178;
    static const uint16_t softHitResource = 177;

    WidgetEntity(EntityManager* scene, int kind);
    // Leaves its pile, releases its springs and ends its job.
    ~WidgetEntity() override;

    // Both looks made again in colour (A8R8G8B8); they stay empty without a device or the
    // resource.
    static void loadHighlightTextures(uint32_t colour);
    static void releaseHighlightTextures();
    // The sounds from the program's WAV resources; nothing when they are made already.
    static void loadSounds();
    static void releaseSounds();

    // The part that shows the picture and, while selected, the highlight: the mesh in the
    // widgets' material, texture A on stage 2.
    EntityManager::SubEntity* addHighlightPart(EntityManager::Entity::SourceMesh& mesh, ShaderCallback shader,
                                               bool mergeBounds, bool takeTree, bool forceNew,
                                               DrawCallback draw = DrawCallback());
    using QVEntity::place;
    // Placed by mode with the widgets' collision sounds.
    void place(int mode) { QVEntity::place(mode, hardHit, softHit); }
    void applyHighlightA() override;
    void applyHighlightB() override;
    // The ray enters the box shrunk to 0.7 across (its thickness kept) where it enters the
    // whole box: the object was picked on the middle of its face.
    bool isFlatPick(const vec3d& origin, const vec3d& direction) const;
    // The tile's box in the world (the local size below, by the world matrix).
    void getBounds(OrientedBox& box) const override;
    // The object's extent in its own frame; the subclasses give their tile's.
    virtual vec3d localSize() const { return vec3d(1.0f, 1.0f, 0.12f); }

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

    EntityManager::SubEntity* highlightPart;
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
