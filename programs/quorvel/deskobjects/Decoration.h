// The base of the desk objects: a name numbered from "DCID", a stand, one kind code, the view
// that frames the object, the return into the room, and the records through which every desk
// object survives a restart (deskobjects/DecorationRecord.h).
#pragma once

#include "deskobjects/DecorationRecord.h"
#include "workspace/QVEntity.h"

#include "core/String.h"

#include <windows.h>

#include <vector>

class Decoration : public QVEntity
{
public:
    // The kind codes of the records; the codes 1, 3, 6 to 10, 12 and 15 are reserved and make
    // nothing.
    enum Kind
    {
        kindNone = 0,
        kindPlant = 2,
        kindBall = 4,
        kindStickyNote = 5,
        kindURL = 11,
        kindUserBoard = 13,
        kindXXO = 14,
        kindAutumn = 16,
    };

    // Creates the object of a record's kind with creation mode 1 and the record's name; null
    // when that kind cannot be made here. One slot per kind code, filled by the kinds' classes.
    typedef Decoration* (*Maker)(const DecorationRecord& record);
    static Maker makers[17];
    // Makes a new object of a kind with a creation mode, an empty name and a variant: the user
    // board (mode 8) and the two preset web-link panels (modes 5 and 6) that a newer version
    // adds; null when it cannot be made.
    typedef Decoration* (*PresetMaker)(int kind, int mode, int variant);
    static PresetMaker presetMaker;

    // The program's key; the records and "DCID" live there.
    static HKEY key;
    // The workspace's list of desk objects, in record order.
    static std::vector<Decoration*> list;

    // name: empty takes "[DECORATION_%04i]" with the next number of "DCID". add: registers the
    // object in the list.
    Decoration(EntityManager* scene, const String& name, int add);
    ~Decoration() override;

    const String& getName() const { return name; }

    // ---- Kind
    virtual int getKind() const { return kindNone; }
    bool isPlant() const { return getKind() == kindPlant; }
    bool isBall() const { return getKind() == kindBall; }
    bool isStickyNote() const { return getKind() == kindStickyNote; }
    bool isURL() const { return getKind() == kindURL; }
    bool isUserBoard() const { return getKind() == kindUserBoard; }
    bool isXXO() const { return getKind() == kindXXO; }
    bool isAutumn() const { return getKind() == kindAutumn; }
    virtual int getVariant() const { return 0; }
    virtual int getPot() const { return 0; }
    // The note's title, body and colour (blue, green, red); nothing for other kinds.
    virtual void getNote(wchar_t* title, int titleUnits, wchar_t* body, int bodyUnits, uint8_t* bgr) const;
    virtual void setNoteTexts(const wchar_t* title, const wchar_t* body);
    // The camera matrix that frames the object (shared by all objects).
    virtual const matrix3d& getViewMatrix();

    // ---- QVEntity
    bool isDecoration() const override { return true; }
    Stand* getStand() override { return stand; }
    void attach() override;
    void detach() override;
    // Carried along while held and dragged (for kinds that follow the drag), and back into the
    // room when the object left the room's box.
    void frame();

    // ---- Records
    // The record of the object as it stands.
    DecorationRecord toRecord() const;
    // Moves the object to a record's state; setPose: the body takes the record's matrix;
    // restoreFixation: the record's pin comes back.
    void applyRecord(const DecorationRecord& record, bool setPose, bool restoreFixation);

    // What a record of a kind and variant creates: false for the reserved codes, a ball of a
    // variant other than 1 and a URL of variant 3.
    static bool creates(int kind, int variant);
    // A newer version's additions: the user board when none was loaded and the previous version
    // is older; the two panels also when it is older than 1.63.
    struct Additions
    {
        bool board;
        bool panels;
    };
    static Additions additionsFor(float previousVersion, float runningVersion, bool boardLoaded);
    // Every object from its record; then the newer version's additions.
    static void loadAll(float previousVersion, float runningVersion);
    // The workspace's set-up: the records of the program's key loaded (previousVersion the
    // stored "Version", 0 when missing).
    static void startUp(HKEY programKey, float previousVersion, float runningVersion);
    // The workspace's shut-down (after its last save): every listed object deleted.
    static void shutDown();
    // Records of a kind this program makes but has no maker for, kept as read so that saving
    // does not drop them; written after the listed objects.
    static std::vector<DecorationRecord> kept;
    static int save(Decoration& object);
    static void saveAll();
    // The object whose context menu was opened last; null when none.
    static Decoration* contextObject;
    // Command 30036: the context object is unregistered, deleted, and the records rewritten.
    static void deleteContextObject();
    // The framing view of a world matrix and the eight corners of the object's local bounds:
    // fovDegrees the camera's vertical field of view, factor height / width.
    static matrix3d framingView(const matrix3d& world, const vec3d corners[8], float fovDegrees, float factor);

    String name;
    Stand* stand;
    bool listed;

protected:
    // Set by kinds whose held object follows the mouse's drag in frame() (held kind 3).
    bool followsDrag = false;
};
