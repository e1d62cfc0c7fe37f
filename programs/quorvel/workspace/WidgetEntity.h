// The base of the icon-like objects (icons, wallpaper frames): selection, the turn back to the standard orientation, the return into the room, and the job,
// fixation, stand and pile link each of them carries.
#pragma once

#include "workspace/Job.h"
#include "workspace/PileLink.h"
#include "workspace/QVEntity.h"

#include "core/Quaternion.h"
#include "core/String.h"
#include "render/StructTexture.h"

#include <windows.h>

#include <stdint.h>

#include <vector>

class FileInterface;
class Workspace;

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
    // A left press on the object in room: it becomes the pressed object; without Shift the
    // selection (and the object itself with Ctrl) is grabbed, flat when picked on the middle;
    // with Shift the selection is scaled.
    void pressInRoom(Workspace& room, bool shift, bool control);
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

    // The saved state of one object: its "Icon %03i" record (workspace/IconRecords.cpp).
    class Data;
};

class WidgetEntity::Data
{
public:
    // A record: int32 N, N UTF-16 units (8-bit in old snapshots), 16 floats of the transform
    // (four rows), caption shown, scale, caption forced, the fixation (pinned, side, point);
    // all little-endian. In snapshots an int32 size counting itself comes first.
    static const int32_t stateSize = 96;
    // The longest registry record (a name of at most 258 units).
    static const int32_t recordLimit = 616;
    static const int32_t longestName = (recordLimit - 4 - stateSize) / 2;
    // The stored z is lowered by this much, so the object starts just above its old place.
    static const float lift;

    Data();

    // "Icon %03i" of number.
    static String valueName(int number);
    // The object's record size with the size field: 2 x N + 104.
    static int32_t sizeWithField(int32_t nameLength) { return 2 * nameLength + 104; }

    // Records 1 to n for the n objects (their record numbers set in list order), then "Icon
    // Count" = n.
    static void saveAll(HKEY key, const std::vector<QVEntity*>& objects);
    // Reads "Icon Count" and the records, matches and applies them. The count is capped by the
    // values the key holds; a missing or misfit record matches nothing. Records applied.
    static int loadAll(HKEY key, const std::vector<QVEntity*>& objects);
    // The icon block of a snapshot: int32 count, then every object's sized record. False when
    // the file took fewer bytes.
    static bool saveAllToFile(FileInterface& file, const std::vector<QVEntity*>& objects);
    // A snapshot's icon block from the file's position (wide: UTF-16 names, else 8-bit names
    // of the system code page). Every record is read before any is applied: false, with
    // nothing applied, when the count or a record does not fit the file. The position ends
    // after the block (after what was read when false).
    static bool loadAllFromFile(FileInterface& file, bool wide, const std::vector<QVEntity*>& objects);
    // One "Icon %03i" value. An object without a name leaves the value as it is; one whose
    // record would pass recordLimit is not stored and its old value is deleted (false).
    static bool save(WidgetEntity& object, HKEY key, int number);
    // One value into this record; false when it is missing, longer than recordLimit or does
    // not hold its fields (the record then matches nothing).
    bool load(HKEY key, int number, const std::vector<QVEntity*>& objects);
    // The object's record; false when the file took fewer bytes.
    static bool write(WidgetEntity& object, FileInterface& file, bool withSize);
    // One record from the file's position: with size its own size field gives the length
    // (the file must hold it), else length does. Fields past the length keep their starting
    // values; further bytes of a sized record are skipped. False for a record whose name or
    // transform passes its length or the file, or whose size field is smaller than those; the
    // position is then undefined. Matches the first object of that name.
    bool read(FileInterface& file, int number, bool withSize, int32_t length, bool wide,
              const std::vector<QVEntity*>& objects);
    // The matched object into the recorded state; nothing when unmatched.
    void apply();

    WidgetEntity* object;
    int32_t index;
    String name;
    matrix3d transform;
    int32_t captionShown;
    float scale;
    Fixation::Record fixation;
    int32_t captionForced;
};
