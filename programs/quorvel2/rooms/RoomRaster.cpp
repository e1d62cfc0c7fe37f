// The room's placement raster and what it reads of the room: walls, view and objects.
#include "rooms/Room.h"

#include "decorations/BaseEntity.h"
#include "items/Raster.h"
#include "rooms/RoomEntityManager.h"
#include "rooms/RoomMesh.h"
#include "shell/Window.h"

#include <new>

class Room::RasterSource : public Raster::Interface
{
public:
    explicit RasterSource(Room* owner) : room(owner) {}

    const Room::Mesh* getRoomMesh() override { return room->getMesh(); }

    const matrix3d* getViewProjection() override
    {
        Window* window = room->getWindow();
        D3D::Device::SwapChain* view = window ? window->getSwapChain() : nullptr;
        return view ? &view->camera.viewProjection : nullptr;
    }

    // The icon manager's style packages come with the icons.
    bool getStyleBounds(bbox3d&, bbox3d&) override { return false; }

    void collectBounds(bool skipSelected, bool skipIcons, DynArray<bbox3d>& out, int& count) override
    {
        count = 0;
        for (SCList<BaseEntity>::Node* node = room->getEntityManager()->getEntities().getHead(); node;
             node = node->next) {
            BaseEntity* object = node->element;
            if ((skipSelected && object->isSelected()) || (skipIcons && object->hasItem()))
                continue;
            if (bbox3d* slot = out.at(count)) {
                *slot = object->worldBox;
                ++count;
            }
        }
    }

private:
    Room* room;
};

void Room::createRaster()
{
    releaseRaster();
    rasterSource = new (std::nothrow) RasterSource(this);
    if (rasterSource)
        raster = new (std::nothrow) Raster(rasterSource);
    if (raster)
        raster->rebuild();
}

void Room::releaseRaster()
{
    delete raster;
    raster = nullptr;
    delete rasterSource;
    rasterSource = nullptr;
}
