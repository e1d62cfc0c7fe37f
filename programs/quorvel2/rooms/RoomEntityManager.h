// The 3D objects of one room: built from the room file's records when the room is shown,
// turned back into records when the room file is written, moved, tiled, pinned and piled.
#pragma once

#include "rooms/Room.h"

#include "core/SCList.h"
#include "decorations/BaseEntityData.h"
#include "decorations/DecoManager.h"
#include "items/FolderManager.h"
#include "render/SwapChain.h"

#include <stdint.h>

class BaseEntity;
class Decoration;

class Room::EntityManager
{
public:
    explicit EntityManager(Room* room);
    ~EntityManager();
    EntityManager(const EntityManager&) = delete;
    EntityManager& operator=(const EntityManager&) = delete;

    // Deletes the room's objects and forgets the records it kept.
    void clear();
    // Builds the objects of the records: the first four room lights in the corners without
    // physics, others by their stored pose. A record that makes no object (its package is
    // missing) is kept and written back unchanged, so a missing package never loses the
    // user's decoration; records of system items other than piles stay in records for the
    // icon manager.
    void buildFromRecords(SCList<BaseEntityData>& records);
    // A new decoration of the package, appended; the room file is saved. Null for a null
    // package, a package of a newer program or when nothing could be made. A package whose
    // decoration comes from a dialog (a web link) opens that dialog instead and gives null;
    // a new decoration asks at once for what it needs (a label opens its text dialog).
    SCList<BaseEntity>::Node* addDecoration(DecoManager::Package* package, bool withPhysics, bool movable,
                                            FolderManager::Item* item, int placementMode);
    // The same without the dialogs: the decoration is made, appended and the file saved.
    SCList<BaseEntity>::Node* appendDecoration(DecoManager::Package* package, bool withPhysics, bool movable,
                                               FolderManager::Item* item, int placementMode);
    // Clears records (deleting them), then appends one record per object to store and a copy
    // of every kept record; the number of records.
    int32_t collectEntityRecords(SCList<BaseEntityData>& records);
    // Deletes the piles whose first fill mesh holds no icon.
    void delEmptyPiles();
    // ---- Trays.
    // The decoration whose tray has the identifier, or null.
    Decoration* findTray(const String& identifier);
    // The first decoration whose tray has a default mesh; null while bulk or suspended unless
    // forced.
    Decoration* findPutHereTray(bool force);
    // While set, findPutHereTray answers null unless forced.
    void suspendDefaultTray(bool on) { defaultTraySuspended = on ? 1 : 0; }
    // The window's standby states, handed to every object in list order. onIdle: true when an
    // object keeps time on the resting passes.
    bool onIdle(bool cursorMoved);
    void onHidden();
    // 0: the bodies of objects outside the room rest; 1: they wake; 2: they wake and come back
    // (recoverStrayEntities).
    void setPhysicsMode(int32_t mode);
    int32_t getPhysicsMode() const { return physicsMode; }
    // 1 when no object moves; 1 when every object lets the window's standby sleep.
    int32_t noneMoving() const;
    int32_t allAllowSleep() const;
    // Every object unselected.
    void unselectAll();
    // Ends mouse scaling and grabbing of every object.
    void releaseAll();
    // The first object of the package, or null.
    BaseEntity* findByPackage(const DecoManager::Package* package);
    // Deletes the object of the node.
    void removeNode(SCList<BaseEntity>::Node* node);
    // Every frame: the objects' steps; objects whose build failed are deleted. Every 16th
    // frame the objects that left the room come back (recoverLostEntities).
    void frameUpdate();

    // Gives the decoration, and every object of its category (only the decoration itself
    // for a pile), the package at index among the packages of that category (16 at most);
    // nothing with fewer than two. The room file is saved.
    void changeDecoPackage(Decoration* decoration, int index);
    // The cursor ray (from the window's menu-context point) decides where the moving
    // operations put the objects; model sorts icons for the keys 2 to 5.
    // selectedOnly: the selected objects (icons when there are any) move to the free cells of
    // the surface the ray meets, nearest to its hit; else every unpinned icon moves to a free
    // floor cell (key 1: the one nearest to it, others: the first).
    void tileOnFloor(int sortKey, bool selectedOnly, const vec3d& rayStart, const vec3d& rayDirection,
                     const FolderManager* model);
    // The selected pinnable objects fly onto the wall the ray meets (its free cells with the
    // wall raster setting, else the hit point).
    void pinToWall(int sortKey, const vec3d& rayStart, const vec3d& rayDirection, const FolderManager* model);
    // A pile of the package where the ray meets the room, pushed off overlapping objects and
    // kept inside; null without a package or hit.
    Decoration* createPile(DecoManager::Package* pilePackage, const vec3d& rayStart, const vec3d& rayDirection);
    // Objects outside the room: mode 0 their bodies rest, 1 wake, 2 wake and are placed again
    // (the icon manager puts icons into its put-here tray first). Pins follow their walls.
    void recoverStrayEntities(int mode);
    // Outside the room: beyond its side walls (isOutsideRoom), or lost. Grabbed objects and
    // objects on a timed move are never stray.
    bool isStray(Decoration* object) const;
    // An object with a body whose box's centre is out of the room box on any axis (fallen
    // through the floor, thrown past a wall).
    bool isLost(Decoration* object) const;
    // While the physics is not paused: every lost object that is not pinned comes back as in
    // mode 2; the number that came back.
    int recoverLostEntities();
    // The view the objects are built into while the room has no window (tests); null in the
    // program.
    void setDefaultView(D3D::Device::SwapChain* view) { defaultView = view; }
    // The first four room lights back into the four corners.
    void placeRoomLights();

    // Set while the icons of a new room or folder are loaded.
    void setBulk(bool on) { bulk = on ? 1 : 0; }
    bool isBulk() const { return bulk != 0; }
    SCList<BaseEntity>& getEntities() { return entities; }
    // Records of the last build that made no object.
    const SCList<BaseEntityData>& getKeptRecords() const { return keptRecords; }

    // The render view of the room's window, else the default view.
    D3D::Device::SwapChain* getView() const;

private:
    Room* room;
    D3D::Device::SwapChain* defaultView;
    SCList<BaseEntity> entities;
    int32_t bulk;
    int32_t physicsMode;
    // Stray objects (only the lost ones unpinned with lostOnly) by mode; their number.
    int recover(int mode, bool lostOnly);

    int32_t defaultTraySuspended;
    SCList<BaseEntityData> keptRecords;
};
