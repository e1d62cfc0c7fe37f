// The tray's definition: its stored slots, the fill level and the fill plane.
#include "functions/Tray.h"

#include "decorations/DecoMesh.h"
#include "functions/FunctionRecords.h"
#include "resources/TrayResources.h"

#include "core/OrientedBox.h"
#include "render/Device.h"

#include <math.h>

using namespace FunctionRecords;

// Stores up to three meshes with a fill axis each and turns a fill level into the clip plane that
// shows it. The slots are filled from the file or by a pick in the editor, and fillLevel and
// computeFillPlane do the arithmetic. For the preview, the push and pop methods bracket the
// drawing of the current slot's mesh and use testLevel.
DecoManager::Functions::Tray::Tray(Functions* block)
    : owner(block), pendingSelection(-1), currentSlot(0), subdivision(10), testLevel(0.5f), editorInstance(nullptr)
{
    testSlider.init(subdivision, &testLevel, IDC_TRAY_TEST_LEVEL, 0, 2, 0.0f, 1.0f, true);
}

DecoManager::Functions::Tray::~Tray()
{
    // A dialog left open would go on working with a destroyed definition; IsWindow covers a handle
    // whose window is already gone.
    if (hwnd && IsWindow(hwnd))
        DestroyWindow(hwnd);
}

bool DecoManager::Functions::Tray::write(FileInterface& file)
{
    bool ok = true;
    // Slot i uses tags 3i + 1 for the mesh, 3i + 2 for the axis and 3i + 3 for the invert flag, so
    // slot 1 has 4, 5 and 6. The first failed write stops the rest.
    for (int32_t i = 0; i < slotCount; ++i)
        ok = ok && writeInt(file, 3 * i + 1) && writeMesh(file, slots[i].mesh) && writeInt(file, 3 * i + 2) &&
             writeInt(file, slots[i].axis) && writeInt(file, 3 * i + 3) && writeInt(file, slots[i].invert);
    return ok && writeInt(file, 10) && writeInt(file, subdivision) && writeInt(file, 0);
}

bool DecoManager::Functions::Tray::read(FileInterface& file)
{
    return readPayload(file, [&](int32_t tag) {
        if (tag == 10)
            return readInt(file, subdivision);
        if (tag < 1 || tag > 9)
            return true;
        // Reverses the tag formula of write: tag 5 gives slot 4 / 3 = 1 and remainder 1, the axis.
        Slot& slot = slots[(tag - 1) / 3];
        switch ((tag - 1) % 3) {
        case 0: return readMesh(file, *owner, slot.mesh);
        case 1: return readInt(file, slot.axis);
        default: return readInt(file, slot.invert);
        }
    });
}

void DecoManager::Functions::Tray::onMeshRemoved(Mesh* mesh)
{
    for (Slot& slot : slots)
        if (slot.mesh == mesh)
            slot.mesh = nullptr;
}

void DecoManager::Functions::Tray::onMeshPicked(Mesh* mesh)
{
    if (pendingSelection < 0 || pendingSelection >= slotCount)
        return;
    slots[pendingSelection].mesh = mesh;
    if (hwnd && IsWindow(hwnd))
        refreshControls();
    // Back to -1, meaning no slot is waiting, so a further pick changes nothing.
    pendingSelection = -1;
}

bool DecoManager::Functions::Tray::editorPlaneApplies(Mesh* mesh) const
{
    return mesh && currentSlot >= 0 && currentSlot < slotCount && slots[currentSlot].mesh == mesh && hwnd &&
           IsWindow(hwnd);
}

void DecoManager::Functions::Tray::pushEditorClipPlane(Mesh* mesh)
{
    D3D::Device* device = D3D::getDevice();
    if (!editorPlaneApplies(mesh) || !device)
        return;
    matrix3d world;
    mesh->getWorldMatrix(world);
    OrientedBox box;
    mesh->getLocalBox().transform(box, world);
    vec3d low, high;
    extremeCorners(box, low, high);
    device->pushClipPlane(computeFillPlane(low, high, world, currentSlot, testLevel));
}

// Repeats the test of the push, so dialog, current slot and slot mesh must not change between the
// two calls or the device's planes get out of balance.
void DecoManager::Functions::Tray::popEditorClipPlane(Mesh* mesh)
{
    D3D::Device* device = D3D::getDevice();
    if (editorPlaneApplies(mesh) && device)
        device->popClipPlane();
}

// Gives two opposite corners along the box's own axes; in a turned box they are not the smallest
// and largest coordinates.
void DecoManager::Functions::Tray::extremeCorners(const OrientedBox& box, vec3d& low, vec3d& high)
{
    vec3d reach, part;
    vec3d::scaled(reach, box.axis1, box.half1);
    reach.addAssign(vec3d::scaled(part, box.axis2, box.half2));
    reach.addAssign(vec3d::scaled(part, box.axis3, box.half3));
    vec3d::minus(low, box.center, reach);
    vec3d::plus(high, box.center, reach);
}

float DecoManager::Functions::Tray::fillLevel(int count, int32_t subdivision)
{
    // The product is rounded to a float first, so that a whole product stays whole.
    int32_t s = subdivision > 0 ? subdivision : 1;
    float product = float(count) * 0.1f * float(s);
    int64_t steps = int64_t(ceilf(product));
    // Integer division rounds down to tenths: 4 icons at subdivision 3 give a product of 1.2, so 2
    // steps, 20 / 3 = 6 and a level of 0.6.
    int64_t k = 10 * steps / s;
    float level = float(k) * 0.1f;
    return level < 1.0f ? level : 1.0f;
}

plane3d DecoManager::Functions::Tray::computeFillPlane(const vec3d& a, const vec3d& b, const matrix3d& matrix,
                                                         int slot, float level) const
{
    const Slot& s = slots[slot >= 0 && slot < slotCount ? slot : 0];
    // The axis comes unchecked from the file, so a value outside 0 to 2 falls back to Y.
    int axis = s.axis >= 0 && s.axis <= 2 ? s.axis : 1;
    vec3d low = s.invert ? b : a;
    vec3d high = s.invert ? a : b;
    vec3d n = matrix.getRow(axis + 1).normalized();
    // The normal points to the side that is kept: against the axis normally, along it when
    // inverted, where the corners are swapped as well.
    if (!s.invert)
        n.scale(-1.0f);
    vec3d shift;
    // Pushes both ends slightly outwards, so level 0 clears the mesh completely and level 1 does
    // not cut its end face.
    vec3d::scaled(shift, n, 0.001f);
    low.addAssign(shift);
    high.subtractAssign(shift);
    // The plane through the level's point; the device keeps n . x >= n . point.
    vec3d p;
    // Blends the two corners: with heights 0 and 4, a level of 0.25 puts the point at 1, apart
    // from the small shift.
    vec3d::scaled(p, low, 1.0f - level);
    vec3d upper;
    vec3d::scaled(upper, high, level);
    p.addAssign(upper);
    plane3d plane;
    plane.setNormalPoint(n, p);
    return plane;
}
