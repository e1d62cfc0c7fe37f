// The web link's definition: the frame mesh and the boxes around it.
#include "functions/URL.h"

#include "functions/PlacedBox.h"
#include "functions/URLInstance.h"

namespace {

// Creates the link's frame mesh under a random name and derives its boxes from the mesh bounds and
// the definition's placement. A refresh or a change of editor instance leads to updateEditorBox,
// which stores its result, while getFrameBox works out a new box at each call.
String randomName()
{
    String name;
    name.makeRandom(10);
    return name;
}

} // namespace

DecoManager::Functions::URL::URL(Functions* block)
    : PositionScaleDefinition(block), mesh(randomName()), editorInstance(nullptr)
{
    makeFrameMesh(mesh, pictureSize);
}

DecoManager::Functions::URL::~URL()
{
    // The editor instance refers to this definition, so it is told before the definition goes.
    if (editorInstance)
        editorInstance->detachDefinition();
    mesh.clear();
}

void DecoManager::Functions::URL::refresh()
{
    if (!editorInstance)
        return;
    editorInstance->takePicture();
    updateEditorBox();
}

void DecoManager::Functions::URL::setEditorInstance(Instance* instance)
{
    editorInstance = instance;
    updateEditorBox();
}

void DecoManager::Functions::URL::updateEditorBox()
{
    const bbox3d* bounds = const_cast<::Mesh<EntityMeshVertex, 274>&>(mesh).getBounds();
    editorBox = placedMeshBox(transform, *bounds, scale);
    box = editorBox;
}

bbox3d DecoManager::Functions::URL::getFrameBox() const
{
    const bbox3d* bounds = const_cast<::Mesh<EntityMeshVertex, 274>&>(mesh).getBounds();
    bbox3d out;
    bool first = true;
    // The bits of i choose the corner: i = 5 takes max x, min y and max z. All eight are needed,
    // since after a rotation any of them can be the outermost.
    for (int i = 0; i < 8; ++i) {
        const vec3d corner((i & 1) ? bounds->max.x : bounds->min.x, (i & 2) ? bounds->max.y : bounds->min.y,
                           (i & 4) ? bounds->max.z : bounds->min.z);
        vec3d p;
        vec3d::transform(p, corner, transform);
        // The first corner seeds both ends; starting from zero would stretch the box to the
        // origin.
        if (first) {
            out.min = out.max = p;
            first = false;
        } else {
            out.min.minimize(p);
            out.max.maximize(p);
        }
    }
    out.updateCenter();
    return out;
}
