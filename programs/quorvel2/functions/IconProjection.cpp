// The icon projection's definition: its stored frame, the editor box and the decal mesh.
#include "functions/IconProjection.h"

#include "core/Plane.h"
#include "decorations/DecoMesh.h"
#include "decorations/DecoPackage.h"
#include "functions/FunctionRecords.h"
#include "scene/MeshTools.h"
#include "scene/StoredMesh.h"

#include <vector>

using namespace FunctionRecords;

// Turns a stored placement into a decal cut from the package's own surface, and works out where a
// projector stands for a given camera. Reading restores the placement first and then builds the
// decal: the package's meshes are merged, triangles outside the square dropped, the vertices
// shifted, and the result passed to the stored mesh of the same name. The projector frame is
// computed on demand from the same rotation, scale and transform. A refresh touches only the
// editor box, so the decal changes only when buildMesh runs.
DecoManager::Functions::IconProjection::IconProjection(Functions* block)
    : BaseFunction(block), decal(owner && owner->owner ? owner->owner->getName() : String(L"IconProjection")),
      editorInstance(nullptr)
{
    updateMatrix();
}

bool DecoManager::Functions::IconProjection::write(FileInterface& file)
{
    return writePlaced(*this, file, positionRotationScale);
}

bool DecoManager::Functions::IconProjection::read(FileInterface& file)
{
    bool ok = readPlaced(*this, file, positionRotationScale);
    // Built even after a failed read, from the placement as it then stands. The package's meshes
    // must already be present, since the decal is merged from them.
    buildMesh();
    return ok;
}

void DecoManager::Functions::IconProjection::refresh()
{
    if (editorInstance)
        updateEditorBox();
}

void DecoManager::Functions::IconProjection::setEditorInstance(Instance* instance)
{
    editorInstance = instance;
    // refresh does nothing for a null instance, so this call is what recomputes the box in that
    // case.
    updateEditorBox();
    refresh();
}

void DecoManager::Functions::IconProjection::updateEditorBox()
{
    boxFromTransform(editorBox);
}

namespace
{
    typedef ::Mesh<EntityMeshVertex, 274> DecalMesh;

    // Appends the mesh's vertices moved by its world matrix, then its triangles; nothing when
    // the decal would pass 16-bit indices.
    void mergeMesh(DecalMesh& decal, DecoManager::Mesh& mesh)
    {
        int base = decal.vertexCount();
        int count = mesh.vertexCount();
        // Indices run from 0 to 65535: with base 65000 a mesh of 536 vertices still fits, while
        // one of 537 is left out whole.
        if (count <= 0 || base + count > 65536)
            return;
        matrix3d world;
        mesh.getWorldMatrix(world);
        for (int i = 0; i < count; ++i) {
            VertexPointers* from = mesh.getVertex(i);
            VertexPointers* to = decal.getVertex(base + i);
            // Returning before vertexCount is raised keeps the vertices copied so far out of the
            // decal.
            if (!from->position || !to->position)
                return;
            vec3d p(from->position[0], from->position[1], from->position[2]);
            vec3d n(from->normal[0], from->normal[1], from->normal[2]);
            vec3d::transform(p, p, world);
            vec3d::rotated(n, n, world);
            // The world matrix may carry a scale, which would change the normal's length.
            n.normalize();
            const float values[6] = {p.x, p.y, p.z, n.x, n.y, n.z};
            for (int c = 0; c < 3; ++c) {
                to->position[c] = values[c];
                to->normal[c] = values[3 + c];
            }
            to->texCoords[0] = from->texCoords[0];
            to->texCoords[1] = from->texCoords[1];
        }
        decal.vertexCount() = base + count;
        // Rounds down to whole triangles: 8 indices give 6. Each index is then shifted by base, so
        // index 5 of a mesh appended at 100 becomes 105.
        int indices = mesh.indexCount() / 3 * 3;
        for (int i = 0; i < indices; i += 3)
            decal.addTriangle(base + *mesh.getIndex(i), base + *mesh.getIndex(i + 1), base + *mesh.getIndex(i + 2));
    }

    vec3d positionOf(DecalMesh& mesh, int i)
    {
        const float* p = mesh.getVertex(i)->position;
        return vec3d(p[0], p[1], p[2]);
    }
}

void DecoManager::Functions::IconProjection::buildMesh()
{
    decal.clear();
    decal.vertexCount() = 0;
    decal.indexCount() = 0;
    Package* package = owner ? owner->owner : nullptr;
    if (package)
        for (SCList<Mesh>::Node* m = package->getMeshes().getHead(); m; m = m->next)
            mergeMesh(decal, *m->element);

    // The square's side planes, normals outwards.
    const float s = getHalfSize();
    vec3d centre = transform.getRow(4);
    // Normalised so that the side distance s alone sets the size of the square.
    vec3d axes[2] = {rotationMatrix.getRow(1).normalized(), rotationMatrix.getRow(2).normalized()};
    plane3d sides[4];
    // i / 2 picks the axis and i % 2 its sign, giving +x, -x, +y, -y. With scale 1 each plane lies
    // 0.3 from the centre. No plane bounds the depth, so surfaces at any distance along the
    // projection stay.
    for (int i = 0; i < 4; ++i) {
        vec3d normal;
        vec3d::scaled(normal, axes[i / 2], i % 2 ? -1.0f : 1.0f);
        vec3d point;
        vec3d::scaled(point, normal, s);
        point.addAssign(centre);
        sides[i].setNormalPoint(normal, point);
    }
    // A triangle goes when all its corners lie beyond a side, or all lie in it; one that
    // straddles a side stays whole.
    int kept = 0;
    int indices = decal.indexCount() / 3 * 3;
    for (int t = 0; t < indices; t += 3) {
        unsigned short corner[3] = {*decal.getIndex(t), *decal.getIndex(t + 1), *decal.getIndex(t + 2)};
        bool keep = true;
        // Sides are tested one at a time: distances 0.5, 0.2 and -0.1 give beyond = 2, so the
        // triangle stays. One that lies outside near a corner of the square, without being wholly
        // beyond any single side, stays too.
        for (const plane3d& side : sides) {
            int beyond = 0, within = 0;
            for (unsigned short c : corner) {
                float d = side.distanceTo(positionOf(decal, c));
                beyond += d > 0.001f;
                within += d >= -0.001f && d <= 0.001f;
            }
            keep = keep && beyond < 3 && within < 3;
        }
        if (!keep)
            continue;
        // Compacts the index list in place. kept never passes t, so only indices already copied to
        // corner are overwritten.
        for (int c = 0; c < 3; ++c)
            *decal.getIndex(kept + c) = corner[c];
        kept += 3;
    }
    decal.indexCount() = kept;

    // Corners of triangles facing the projection move towards it, the others away.
    vec3d along = rotationMatrix.getRow(3).normalized();
    std::vector<signed char> facing(size_t(decal.vertexCount()), 0);
    for (int t = 0; t < kept; t += 3) {
        // The first corner's normal decides for the whole triangle. A vertex shared by triangles
        // that face different ways takes the mark of the last one.
        const float* n = decal.getVertex(*decal.getIndex(t))->normal;
        signed char mark = vec3d::dot(vec3d(n[0], n[1], n[2]), along) > 0.0f ? 1 : -1;
        for (int c = 0; c < 3; ++c)
            facing[*decal.getIndex(t + c)] = mark;
    }
    for (int i = 0; i < decal.vertexCount(); ++i) {
        float* p = decal.getVertex(i)->position;
        float step = facing[size_t(i)] > 0 ? 0.002f : -0.002f;
        p[0] += along.x * step;
        p[1] += along.y * step;
        p[2] += along.z * step;
    }
    // Bounds and tree come after the shift and the cut, when positions and index count are final.
    decal.updateBounds();
    MeshTools::buildTriangleTree(static_cast<MeshTools&>(decal));
    // Placed decorations share the decal by name: they take the new one (and its tree).
    if (EntityManager::StoredMesh* stored = EntityManager::StoredMesh::find(decal.getName()))
        stored->build(decal, false);
}

void DecoManager::Functions::IconProjection::getProjectorFrame(matrix3d& out, const matrix3d& world,
                                                                const vec3d& camera) const
{
    vec3d right = rotationMatrix.getRow(1).normalized();
    vec3d up = rotationMatrix.getRow(2).normalized();
    vec3d direction = rotationMatrix.getRow(3).normalized();
    vec3d toCamera;
    vec3d::minus(toCamera, camera, world.getRow(4));
    // The side is judged by the decoration's own z axis, not the projection's. Negating right and
    // direction but not up is a half turn about up, which keeps the frame's handedness.
    if (vec3d::dot(toCamera, world.getRow(3)) > 0.0f) {
        right.scale(-1.0f);
        direction.scale(-1.0f);
    }
    vec3d back;
    vec3d::scaled(back, direction, scale.x * 0.6f);
    vec3d position = transform.getRow(4);
    position.subtractAssign(back);
    matrix3d local;
    local.setAxes(right, up, direction, position);
    // The frame is built in package space first, then carried into the world by the decoration's
    // matrix.
    out.multiply(local, world);
}
