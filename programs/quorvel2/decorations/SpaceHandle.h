// A decoration's hold on at most one virtual space (a folder shown as a panel over the room):
// the window's space manager opens, runs and deletes the space.
#pragma once

#include "core/Vector.h"

class DelimiterInterface;
class FolderRoom;
class ItemIDList;
class VirtualSpace;

class SpaceHandle
{
public:
    // The window's space manager as handles use it.
    class Manager
    {
    public:
        virtual ~Manager() {}
        // Opens folder as a space of handle anchored at the live point anchor; 1 when a space
        // opened, 0 when the manager holds its most.
        virtual int openSpace(SpaceHandle& handle, FolderRoom* room, const vec3d* anchor, const ItemIDList& folder,
                              DelimiterInterface* filter, void* filterValue) = 0;
        // Per frame: false once the space finished closing.
        virtual bool updateSpace(VirtualSpace* space) = 0;
        virtual void reloadSpace(VirtualSpace* space) = 0;
        // Deletes the space at once.
        virtual void deleteSpace(VirtualSpace* space) = 0;
    };

    explicit SpaceHandle(Manager* manager) : manager(manager), space(nullptr) {}
    ~SpaceHandle() { close(); }
    SpaceHandle(const SpaceHandle&) = delete;
    SpaceHandle& operator=(const SpaceHandle&) = delete;

    bool isOpen() const { return space != nullptr; }
    // 1 when a space opened; 0 when this handle has one, has no manager or no anchor.
    int open(FolderRoom* room, const vec3d* anchor, const ItemIDList& folder, DelimiterInterface* filter,
             void* filterValue)
    {
        return space || !manager || !anchor ? 0 : manager->openSpace(*this, room, anchor, folder, filter, filterValue);
    }
    // Per frame: the space's update; a space that finished closing is let go.
    void update()
    {
        if (space && !manager->updateSpace(space))
            space = nullptr;
    }
    void reload()
    {
        if (space)
            manager->reloadSpace(space);
    }
    // Deletes the space at once.
    void close()
    {
        VirtualSpace* gone = space;
        space = nullptr;
        if (gone)
            manager->deleteSpace(gone);
    }
    VirtualSpace* getSpace() const { return space; }
    Manager* getManager() const { return manager; }
    void setManager(Manager* owner) { manager = owner; }
    // The manager opened opened for this handle.
    void hold(VirtualSpace* opened) { space = opened; }
    // The space is being deleted by the manager.
    void forget() { space = nullptr; }

private:
    Manager* manager;
    VirtualSpace* space;
};
