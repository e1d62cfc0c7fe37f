// The picture board's definition: the frame mesh, its box, drawing and the editor instance.
#include "functions/Zozazodor.h"
#include "functions/PlacedBox.h"

#include "render/Device.h"
#include "render/DebugDraw.h"

#include <mmsystem.h>

// Holds the board's frame mesh and hands its placement to everything that shows it. Drawing and
// both box calculations start from the same placement matrix, but the editor box is a stored
// result, so it follows a moved board only after refresh or attachEditorInstance has computed it
// again. The preview picture is loaded on demand and goes onto the mesh when an editor instance
// attaches.
typedef class DecoManager::Functions::Zozazodor Board;

namespace {

String randomName()
{
    String name;
    name.makeRandom(10);
    return name;
}

// The wrapper is needed because timeGetTime has the stdcall convention and returns DWORD, which
// does not fit the plain function pointer. The count wraps to 0 after about 49.7 days.
uint32_t systemClock()
{
    return timeGetTime();
}

} // namespace

uint32_t (*Board::clock)() = systemClock;

Board::Zozazodor(Functions* block) : PositionScaleDefinition(block), mesh(randomName()), editorInstance(nullptr)
{
    makeFrameMesh(mesh, frameTextureSize);
}

Board::~Zozazodor()
{
    if (editorInstance)
        editorInstance->detachDefinition();
    mesh.clear();
    previewTexture.release();
}

void Board::refresh()
{
    if (!editorInstance)
        return;
    editorInstance->runUpdate();
    updateEditorBox();
}

bbox3d Board::getBoundingBox() const
{
    const bbox3d* bounds = const_cast<::Mesh<EntityMeshVertex, 274>&>(mesh).getBounds();
    bbox3d out;
    for (int i = 0; i < 8; ++i) {
        // The bits of i choose the corner: i = 5 (binary 101) takes max.x, min.y and max.z. All
        // eight are needed because under a rotation the old min and max corners need not remain
        // the extremes.
        const vec3d corner((i & 1) ? bounds->max.x : bounds->min.x, (i & 2) ? bounds->max.y : bounds->min.y,
                           (i & 4) ? bounds->max.z : bounds->min.z);
        vec3d p;
        vec3d::transform(p, corner, transform);
        if (i == 0) {
            out.min = out.max = p;
        } else {
            out.min.minimize(p);
            out.max.maximize(p);
        }
    }
    out.updateCenter();
    return out;
}

void Board::draw(const matrix3d& parent, bool selected)
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    matrix3d world;
    world.multiply(transform, parent);
    device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&world));
    mesh.draw(true, true);
    if (!selected)
        return;
    matrix3d identity;
    identity.setIdentity();
    // The box already contains the placement, so the world matrix left from the mesh would apply
    // it a second time.
    device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
    D3D::drawEdges(box, Color::ColorARGB(127, 255, 255, 255));
}

void Board::attachEditorInstance(Preview* instance)
{
    editorInstance = instance;
    if (!instance)
        return;
    updateEditorBox();
    if (StructTexture* texture = mesh.getTexture())
        texture->assign(getPreviewTexture());
}

const StructTexture& Board::getPreviewTexture()
{
    // A load that fails leaves the texture empty, so the next call tries again.
    if (previewTexture.isEmpty())
        previewTexture.loadResource(String(L"ZozazodorPreview"), String(L"dds"), previewResource, -1, -1, nullptr, 1,
                                    D3DFMT_UNKNOWN, D3DPOOL_MANAGED, -1, false);
    return previewTexture;
}

void Board::updateEditorBox()
{
    box = placedMeshBox(transform, *mesh.getBounds(), scale);
}
