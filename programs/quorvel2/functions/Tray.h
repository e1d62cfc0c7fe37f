// The tray kind: up to three fill-level meshes that hold desktop icons and show how full
// they are by a clip plane; its stored slots, the fill level and its settings dialog.
#pragma once

#include "core/Matrix.h"
#include "core/Plane.h"
#include "decorations/DecoFunctions.h"
#include "platform/DialogTemplate.h"
#include "platform/DialogValueSlider.h"

struct OrientedBox;

class DecoManager::Functions::Tray : public Definition, public Template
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
    // An open dialog goes with the definition.
    ~Tray() override;
    // Tags 1 to 10 (three slots, then the subdivision) and 0.
    bool write(FileInterface& file) override;
    // An unknown mesh name leaves its slot empty.
    bool read(FileInterface& file) override;
    // Every slot showing the mesh becomes empty.
    void onMeshRemoved(Mesh* mesh) override;
    // The slot waiting for a pick takes the mesh; an open dialog shows it.
    void onMeshPicked(Mesh* mesh);
    // Around the editor preview's drawing of a package mesh: while the dialog is open and the
    // mesh is the current slot's, its fill plane at the test level is pushed on the device
    // and popped again.
    void pushEditorClipPlane(Mesh* mesh);
    void popEditorClipPlane(Mesh* mesh);
    void setEditorInstance(Instance* instance) { editorInstance = instance; }

    // The settings dialog (resource 404, opened through Template::open): slots, the current
    // slot's axis and invert flag, the subdivision and the test level.
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The plane that keeps the part of a slot's mesh below the level: a and b the extreme
    // corners of its world box, matrix its world matrix.
    plane3d computeFillPlane(const vec3d& a, const vec3d& b, const matrix3d& matrix, int slot, float level) const;
    // The level shown for count icons: the reached steps of subdivision, rounded down to a
    // tenth, at most 1.
    static float fillLevel(int count, int32_t subdivision);
    // The two extreme corners of a box: centre minus and plus its axes times their extents.
    static void extremeCorners(const OrientedBox& box, vec3d& low, vec3d& high);

    Functions* owner;
    Slot slots[slotCount];
    int32_t pendingSelection;
    int32_t currentSlot;
    int32_t subdivision;
    float testLevel;
    Instance* editorInstance;
    DialogTools::ValueSlider testSlider;

private:
    void setTexts();
    // Every control shows the definition's values.
    void refreshControls();
    bool editorPlaneApplies(Mesh* mesh) const;
};
