// Butterflies: the two swarms and the releases from the hover box.
#include "functions/ButterfliesInstance.h"

#include "decorations/Decoration.h"
#include "decorations/DecorationRoom.h"

#include <windows.h>
#include <mmsystem.h>

#include <new>

// Moves butterflies at a timed pace from a swarm tied to the decoration into one that roams the
// room. The constructor registers both swarms with the view's insect system, and the destructor
// hands them back. In between, update() must be called repeatedly: it refreshes the placement of
// both swarms and makes at most one transfer per call.
typedef DecoManager::Functions::Butterflies::Instance ButterfliesInstance;

namespace {

uint32_t systemClock()
{
    return timeGetTime();
}

} // namespace

uint32_t (*ButterfliesInstance::clock)() = systemClock;

ButterfliesInstance* ButterfliesInstance::create(Butterflies& definition, D3D::Device::SwapChain* view,
                                                 Decoration* decoration)
{
    return new (std::nothrow) Instance(definition, view, decoration);
}

ButterfliesInstance::Instance(Butterflies& definitionArgument, D3D::Device::SwapChain* viewArgument,
                              Decoration* decorationArgument)
    : definition(definitionArgument), view(viewArgument), decoration(decorationArgument), hoverSwarm(nullptr),
      freeSwarm(nullptr), nextRelease(clock() + releaseInterval)
{
    InsectSystem* insects = view ? view->insects : nullptr;
    if (!insects)
        return;
    const bbox3d box = definition.getHoverBox();
    hoverSwarm = insects->addSwarm(&box, 0, butterflyCount);
    freeSwarm = insects->addSwarm(nullptr, 0, 0);
    if (hoverSwarm)
        hoverSwarm->setLandingAllowed(0);
}

ButterfliesInstance::~Instance()
{
    InsectSystem* insects = view ? view->insects : nullptr;
    if (!insects)
        return;
    insects->removeSwarm(hoverSwarm);
    insects->removeSwarm(freeSwarm);
}

int ButterfliesInstance::countOf(const InsectSystem::Swarm* swarm)
{
    int n = 0;
    if (swarm)
        for (SCList<InsectSystem::Insect>::Node* node = swarm->insects.getHead(); node; node = node->next)
            ++n;
    return n;
}

void ButterfliesInstance::update()
{
    if (!decoration || !hoverSwarm || !freeSwarm)
        return;
    // Done before the room test, so the hover swarm follows the decoration even when no room is
    // found.
    hoverSwarm->matrix = decoration->worldMatrix;
    DecorationRoom* room = DecorationRoom::get(decoration->getRoom());
    if (!room)
        return;
    freeSwarm->box = room->getRoomBox();
    freeSwarm->box.max.z = freeCeiling;
    const uint32_t now = clock();
    // The signed difference survives the clock's wrap: with now 0xFFFFFFF0 and nextRelease 100 it
    // is -116, so the release still waits.
    if (countOf(freeSwarm) >= butterflyCount || static_cast<int32_t>(now - nextRelease) <= 0)
        return;
    // Counted from now, not from the missed deadline, so a long pause yields one release instead
    // of a burst.
    nextRelease = now + releaseInterval;
    const matrix3d& world = decoration->worldMatrix;
    const vec3d position = world.getRow(4), y = world.getRow(2), z = world.getRow(3);
    // The axes are used unnormalised, so a scaled decoration scales offset and speed. An identity
    // matrix gives start (0, 0.4, -0.5) and speed (0, 0, -2.5).
    vec3d start(position.x - 0.5f * z.x + 0.4f * y.x, position.y - 0.5f * z.y + 0.4f * y.y,
                position.z - 0.5f * z.z + 0.4f * y.z);
    vec3d speed(-2.5f * z.x, -2.5f * z.y, -2.5f * z.z);
    freeSwarm->addButterfly(start, speed);
    hoverSwarm->removeLast();
}
