// The meadow's default ground: the landscape's terrain, water areas and roads.
#include "nature/Meadow.h"

#include "nature/Terrain.h"
#include "nature/WaterManager.h"
#include "nature/Way.h"
#include "scene/EntityManager.h"

namespace {

class LandscapeGround : public Meadow::Ground
{
public:
    float height(float x, float z, int level, vec3d& normal) override
    {
        // The normal is read from a static straight after the height query it belongs to; swapping
        // the two lines would pair this height with an older normal.
        const float y = Terrain::instance().getHeight(x, z, level);
        normal = EntityManager::lastHitNormal;
        return y;
    }

    Color colour(float x, float z, int& found) override
    {
        found = 0;
        return Terrain::instance().getColor(x, z, &found);
    }

    Material material() override { return Terrain::instance().material; }

    int isUnderWater(const vec3d& point) override
    {
        WaterManager& water = WaterManager::instance();
        // Waiting areas count as water just as active ones do, so the answer does not depend on
        // which list holds an area at the moment.
        const SCList<Water::Area>* lists[2] = {&water.waiting, &water.active};
        for (const SCList<Water::Area>* list : lists)
            for (SCList<Water::Area>::Node* node = list->getHead(); node; node = node->next)
                if (node->element->isUnderWater(point, nullptr))
                    return 1;
        return 0;
    }

    int isOnRoad(float x, float z) override { return Way::instance().isOnRoad(x, z); }
};

} // namespace

Meadow::Ground& Meadow::landscape()
{
    // Built on the first call and shared by later callers, who get a reference they must not
    // delete.
    static LandscapeGround ground;
    return ground;
}
