// Splitting a mesh's triangles by a plane into the parts in front of it and behind it.
#include "scene/MeshTools.h"

#include "core/Plane.h"

namespace {

// Cuts a triangle mesh along a plane and appends the pieces to two other meshes. Each source
// triangle is copied out as three corners, and each corner is classified against the plane. The
// triangle is then dropped, passed whole to one side, or cut into two convex polygons. Polygons go
// out as fans of newly written vertices, so two output polygons share no vertex.
struct Corner {
    vec3d position;
    vec3d normal;
    float u, v;
};

Corner readCorner(MeshInterface& mesh, int index)
{
    const VertexPointers* p = mesh.getVertex(index);
    Corner c;
    c.position.set(p->position[0], p->position[1], p->position[2]);
    c.normal.set(p->normal[0], p->normal[1], p->normal[2]);
    c.u = p->texCoords[0];
    c.v = p->texCoords[1];
    return c;
}

// A convex polygon of at most four corners (a triangle cut once).
struct CutPolygon {
    Corner corners[4];
    int count = 0;

    void add(const Corner& c)
    {
        if (count < 4)
            corners[count++] = c;
    }
};

// getVertex grows the array but leaves the count alone, so the old count is the new vertex's index
// and the count is raised here once the fields are filled.
int writeCorner(MeshInterface& mesh, const Corner& c)
{
    const int index = mesh.vertexCount();
    VertexPointers* p = mesh.getVertex(index);
    p->position[0] = c.position.x;
    p->position[1] = c.position.y;
    p->position[2] = c.position.z;
    p->normal[0] = c.normal.x;
    p->normal[1] = c.normal.y;
    p->normal[2] = c.normal.z;
    p->texCoords[0] = c.u;
    p->texCoords[1] = c.v;
    ++mesh.vertexCount();
    return index;
}

// The polygon as a fan from its first corner, of new vertices.
void appendFan(MeshInterface* mesh, const CutPolygon& polygon)
{
    // A null target is a side the caller does not want; fewer than three corners make no triangle.
    if (!mesh || polygon.count < 3)
        return;
    int indices[4];
    for (int i = 0; i < polygon.count; ++i)
        indices[i] = writeCorner(*mesh, polygon.corners[i]);
    // Four corners give the triangles 0-1-2 and 0-2-3, which turn the same way as the polygon.
    for (int k = 1; k + 1 < polygon.count; ++k)
        mesh->addTriangle(indices[0], indices[k], indices[k + 1]);
}

} // namespace

void MeshTools::splitByPlane(MeshInterface* front, MeshInterface* back, MeshInterface& source, const plane3d& plane)
{
    const int vertices = source.vertexCount();
    const int triangles = source.indexCount() / 3;
    for (int t = 0; t < triangles; ++t) {
        Corner c[3];
        Relation side[3];
        bool valid = true;
        for (int k = 0; k < 3; ++k) {
            const int index = *source.getIndex(3 * t + k);
            // Asking getVertex for an index past the count could grow the source, so the whole
            // triangle is left out.
            if (index >= vertices) {
                valid = false;
                break;
            }
            c[k] = readCorner(source, index);
            side[k] = plane.classifyPoint(c[k].position, kPlaneTolerance);
        }
        if (!valid)
            continue;
        bool anyFront = false, anyBack = false;
        for (Relation r : side) {
            anyFront = anyFront || r == Relation::InFront;
            anyBack = anyBack || r == Relation::Behind;
        }
        if (!anyFront && !anyBack)
            continue;
        CutPolygon whole;
        if (!anyBack || !anyFront) {
            for (const Corner& corner : c)
                whole.add(corner);
            appendFan(anyFront ? front : back, whole);
            continue;
        }
        vec3d e1, e2, faceNormal;
        // Both edges are taken towards corner 0; the two sign changes cancel in the cross product,
        // so the normal still follows the corner order.
        vec3d::minus(e1, c[0].position, c[1].position);
        vec3d::minus(e2, c[0].position, c[2].position);
        vec3d::cross(faceNormal, e1, e2);
        faceNormal.normalize();
        CutPolygon inFront, behind;
        // Goes round the edges in order, which keeps the winding of both parts. With corner 0 in
        // front and 1 and 2 behind, inFront gets corner 0 and two cuts, behind gets cut, 1, 2,
        // cut. A corner on the plane goes to both parts.
        for (int k = 0; k < 3; ++k) {
            const int next = (k + 1) % 3;
            if (side[k] != Relation::Behind)
                inFront.add(c[k]);
            if (side[k] != Relation::InFront)
                behind.add(c[k]);
            const bool crosses = (side[k] == Relation::InFront && side[next] == Relation::Behind)
                                 || (side[k] == Relation::Behind && side[next] == Relation::InFront);
            Corner cut;
            float s = 0.0f;
            if (crosses && vec3d::intersectSegmentPlane(cut.position, c[k].position, c[next].position, plane, &s)) {
                cut.normal = faceNormal;
                // With u going from 0.2 to 0.6 and s = 0.25 the cut gets u = 0.3.
                cut.u = c[k].u + (c[next].u - c[k].u) * s;
                cut.v = c[k].v + (c[next].v - c[k].v) * s;
                inFront.add(cut);
                behind.add(cut);
            }
        }
        appendFan(front, inFront);
        appendFan(back, behind);
    }
}
