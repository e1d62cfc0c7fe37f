// The room's placement raster and what it reads of the room: walls, view and objects.
#include "rooms/Room.h"

#include "decorations/BaseEntity.h"
#include "items/Raster.h"
#include "rooms/RoomEntityManager.h"
#include "rooms/RoomMesh.h"
#include "rooms/RoomSettings.h"
#include "decorations/DecoPackage.h"

#include "render/StructTexture.h"

#include <new>

// Answers the raster's questions from the room's current state on each call. It only borrows the
// room, which must outlive it.
class Room::RasterSource : public Raster::Interface
{
public:
    explicit RasterSource(Room* owner) : room(owner) {}

    vec3d getWallAxes(int surface) override { return room->getMesh()->getWallAxes(surface); }
    vec3d getWallOrigin(int surface) override { return room->getMesh()->getWallOrigin(surface); }
    vec2d getWallSize(int surface) override { return room->getMesh()->getWallSize(surface); }

    const matrix3d* getViewProjection() override
    {
        // Hands out a pointer into the view's camera, not a copy, so it follows the camera and is
        // valid only as long as the view.
        D3D::Device::SwapChain* view = room->getEntityManager()->getView();
        return view ? &view->camera.viewProjection : nullptr;
    }

    // The room's file and folder packages, each turned by its placement matrix.
    bool getStyleBounds(bbox3d& file, bbox3d& folder) override
    {
        Room::Settings* settings = room->getSettings();
        if (!decoManager || !settings)
            return false;
        D3D::Device::SwapChain* view = room->getEntityManager()->getView();
        // Entry 1 holds the file package and entry 0 the folder package. If the file's fails, the
        // folder box is not filled.
        return turnedBounds(decoManager->getPackage(settings->itemPackages[1], DecoManager::categorySysFile), view,
                            file) &&
               turnedBounds(decoManager->getPackage(settings->itemPackages[0], DecoManager::categorySysFile + 1),
                            view, folder);
    }

    void collectBounds(bool skipSelected, bool skipIcons, DynArray<bbox3d>& out, int& count) override
    {
        count = 0;
        for (SCList<BaseEntity>::Node* node = room->getEntityManager()->getEntities().getHead(); node;
             node = node->next) {
            BaseEntity* object = node->element;
            if ((skipSelected && object->isSelected()) || (skipIcons && object->hasItem()))
                continue;
            // Slots are reused between calls, so only the first count entries are valid. An object
            // that gets no slot is left out without leaving a gap.
            if (bbox3d* slot = out.at(count)) {
                *slot = object->worldBox;
                ++count;
            }
        }
    }

private:
    static bool turnedBounds(DecoManager::Package* package, D3D::Device::SwapChain* view, bbox3d& out)
    {
        if (!package)
            return false;
        // The package is loaded before its bounding box is read.
        StructTexture empty;
        package->load(view, &empty, 0);
        OrientedBox local, turned;
        local.setFromBBox(package->getBoundingBox());
        local.transform(turned, package->getOrientation());
        // The result is the upright box around the turned one, so it can be larger: a 2 x 2 base
        // turned by 45 degrees becomes about 2.83 x 2.83.
        out.setFromOBB(turned);
        return true;
    }

    Room* room;
};

void Room::createRaster()
{
    // Makes repeated calls possible and leaves both pointers null, so if the source cannot be
    // allocated, raster stays null and rebuild is skipped.
    releaseRaster();
    rasterSource = new (std::nothrow) RasterSource(this);
    if (rasterSource)
        raster = new (std::nothrow) Raster(rasterSource);
    if (raster)
        raster->rebuild();
}

void Room::releaseRaster()
{
    // The raster holds a pointer to its source and therefore goes first.
    delete raster;
    raster = nullptr;
    delete rasterSource;
    rasterSource = nullptr;
}
