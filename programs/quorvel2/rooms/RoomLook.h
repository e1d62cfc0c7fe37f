// A room's look kept aside while it tries on other designs (the design editor's preview).
#pragma once

#include "rooms/Room.h"

#include "core/Color.h"
#include "core/String.h"
#include "render/StructTexture.h"

#include <stdint.h>

class Room::Look
{
public:
    Look() = default;
    Look(const Look&) = delete;
    Look& operator=(const Look&) = delete;

private:
    friend class Room;

    // Surface order; the handles share the textures the walls had.
    StructTexture textures[6];
    int32_t repeat[6] = {1, 1, 1, 1, 1, 1};
    bool withMesh = false;
    Color colour1;
    Color colour2;
    int32_t reflection = 0;
    Design::Package* design = nullptr;
    String designName;
};
