// Butterflies around a decoration: a swarm hovering in the box on the model, from which one
// butterfly every 1.5 s leaves into a second swarm that flies free in the room's upper part.
#pragma once

#include "decorations/FuncInstInterface.h"
#include "functions/Butterflies.h"
#include "nature/InsectSystem.h"
#include "render/SwapChain.h"

#include <stdint.h>

class Decoration;

class DecoManager::Functions::Butterflies::Instance : public FuncInstInterface
{
public:
    static constexpr uint32_t releaseInterval = 1500;
    // The free swarm flies in the room box cut off at this z (the room's upper part).
    static constexpr float freeCeiling = 5.5f;

    // The millisecond clock of the releases (timeGetTime); tests replace it.
    static uint32_t (*clock)();

    // Null when it cannot be allocated.
    static Instance* create(Butterflies& definition, D3D::Device::SwapChain* view, Decoration* decoration);
    // A full hover swarm that does not settle, an empty free swarm; the first release is due
    // 1.5 s from now. Without the view's insect system there are no swarms.
    Instance(Butterflies& definition, D3D::Device::SwapChain* view, Decoration* decoration);
    // Both swarms leave the insect system.
    ~Instance() override;
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // ---- FuncInstInterface.
    void onCommand(int, Window*) override {}
    void addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu&) override {}
    bool onClick(EntityManager::SubEntity*, Window*) override { return false; }
    void writeData(BaseEntityData&) override {}
    // The hover box follows the decoration; in a room the due butterfly flies free.
    void update() override;
    // They fly all the time.
    bool canIdle() const override { return false; }

    InsectSystem::Swarm* getHoverSwarm() const { return hoverSwarm; }
    InsectSystem::Swarm* getFreeSwarm() const { return freeSwarm; }
    // Number of insects in a swarm (0 for none).
    static int countOf(const InsectSystem::Swarm* swarm);

private:
    Butterflies& definition;
    D3D::Device::SwapChain* view;
    Decoration* decoration;
    InsectSystem::Swarm* hoverSwarm;
    InsectSystem::Swarm* freeSwarm;
    uint32_t nextRelease;
};
