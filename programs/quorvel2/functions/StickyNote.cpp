// The sticky note's definition: the note mesh, the paper picture and the note box.
#include "functions/StickyNote.h"

#include "functions/StickyNoteInstance.h"

#include "scene/Framer.h"
#include "scene/MeshTools.h"

namespace {

// Builds the paper mesh, named at random, and keeps the tinted preview and the picking box in line
// with the definition's placement. The constructor lays two rounded squares back to back;
// getPaper() loads the picture when first asked, and note instances copy and colour it. refresh()
// and attachPreview() recompute the picking box from the mesh bounds, which therefore have to be
// up to date.
String randomName()
{
    String name;
    name.makeRandom(10);
    return name;
}

} // namespace

DecoManager::Functions::StickyNote::StickyNote(Functions* block)
    : PositionScaleDefinition(block), mesh(randomName()), preview(nullptr)
{
    Framer& framer = mesh;
    framer.addRoundedRectangle(vec3d(), vec3d(0.0f, 0.0f, -1.0f), vec3d(0.0f, -1.0f, 0.0f), vec2d(2.0f, 2.0f), 0.1f, 3,
                               true, true);
    // The vertex count before the second square marks where the back begins, so the loop below
    // leaves the front's texture coordinates alone.
    const int back = mesh.vertexCount();
    framer.addRoundedRectangle(vec3d(), vec3d(0.0f, 0.0f, 1.0f), vec3d(0.0f, -1.0f, 0.0f), vec2d(2.0f, 2.0f), 0.1f, 3,
                               true, true);
    for (int i = back; i < mesh.vertexCount(); ++i) {
        VertexPointers* v = mesh.getVertex(i);
        v->texCoords[0] = 0.0f;
        v->texCoords[1] = 0.0f;
    }
    mesh.updateBounds();
    MeshTools::buildTriangleTree(static_cast<MeshTools&>(mesh));
}

DecoManager::Functions::StickyNote::~StickyNote()
{
    // The preview refers to this definition and may outlive it, so it is told before the mesh and
    // paper go.
    if (preview)
        preview->detachDefinition();
    mesh.clear();
    paperTexture.release();
}

const StructTexture* DecoManager::Functions::StickyNote::getPaper()
{
    // A failed load leaves the texture empty, and the next call tries again.
    if (paperTexture.isEmpty())
        paperTexture.loadImage(String(L"StickyNote"), String(L"pcx"), paperResource, nullptr, 1, false,
                               D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    return paperTexture.isEmpty() ? nullptr : &paperTexture;
}

OrientedBox DecoManager::Functions::StickyNote::getNoteBox() const
{
    OrientedBox local, out;
    const bbox3d* bounds = const_cast<::Mesh<EntityMeshVertex, 274>&>(mesh).getBounds();
    local.setFromBBox(*bounds);
    // Grown before the transform, so the added depth goes through the definition's matrix like the
    // rest of the box.
    local.half3 += noteDepth;
    local.transform(out, transform);
    return out;
}

void DecoManager::Functions::StickyNote::updatePickingBox()
{
    const bbox3d* bounds = mesh.getBounds();
    box.reset();
    box.center = position;
    // The matrix rows can carry scale, so the axes are normalized and the scale goes into the half
    // extents instead: a mesh 2 wide at scale 1.5 gives 2 * 0.5 * 1.5 = 1.5.
    box.axis1 = transform.getRow(1).normalized();
    box.axis2 = transform.getRow(2).normalized();
    box.axis3 = transform.getRow(3).normalized();
    box.half1 = bounds->getSizeX() * 0.5f * scale.x;
    box.half2 = bounds->getSizeY() * 0.5f * scale.y;
    box.half3 = bounds->getSizeZ() * 0.5f * scale.z;
}

void DecoManager::Functions::StickyNote::refresh()
{
    if (!preview)
        return;
    preview->layoutTexts();
    updatePickingBox();
}

void DecoManager::Functions::StickyNote::attachPreview(Instance* instance)
{
    preview = instance;
    if (!instance)
        return;
    updatePickingBox();
    instance->paintNote(mesh.getTexture());
}
