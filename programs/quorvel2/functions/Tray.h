// The tray kind: up to three fill-level meshes that hold desktop icons and show how full
// they are by a clip plane; its stored slots and the fill level.
#pragma once

#include "core/Matrix.h"
#include "core/Plane.h"
#include "decorations/DecoFunctions.h"

class DecoManager::Functions::Tray : public Definition
{
public:
    enum { slotCount = 3 };
    struct Slot {
        Slot() : mesh(nullptr), axis(1), invert(0) {}
        Mesh* mesh;
        // 0 X, 1 Y, 2 Z.
        int32_t axis;
        int32_t invert;
    };
    class Instance;

    explicit Tray(Functions* block);
    // Tags 1 to 10 (three slots, then the subdivision) and 0.
    bool write(FileInterface& file) override;
    // An unknown mesh name leaves its slot empty.
    bool read(FileInterface& file) override;
    // Every slot showing the mesh becomes empty.
    void onMeshRemoved(Mesh* mesh) override;
    // The slot waiting for a pick takes the mesh.
    void onMeshPicked(Mesh* mesh);

    // The plane that keeps the part of a slot's mesh below the level: a and b the extreme
    // corners of its world box, matrix its world matrix.
    plane3d computeFillPlane(const vec3d& a, const vec3d& b, const matrix3d& matrix, int slot, float level) const;
    // The level shown for count icons: the reached steps of subdivision, rounded down to a
    // tenth, at most 1.
    static float fillLevel(int count, int32_t subdivision);

    Functions* owner;
    Slot slots[slotCount];
    int32_t pendingSelection;
    int32_t currentSlot;
    int32_t subdivision;
    float testLevel;
    Instance* editorInstance;
};
