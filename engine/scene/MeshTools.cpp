// Triangle tree, ray traces, smoothing, welding and whole-mesh edits of the mesh tools.
#include "scene/MeshTools.h"

#include "core/ArrayHeap.h"
#include "core/CrashTrace.h"
#include "core/DynArray.h"
#include "core/ViewFrustrum.h"

#include <windows.h>

#include <algorithm>
#include <float.h>
#include <math.h>
#include <string.h>
#include <new>

// Sorts a mesh's triangles into a binary tree of bounding boxes and uses that tree to collect
// triangles inside a set of planes, to trace rays, and to find the triangles that meet at a
// position. The leaves hold copies of corners, normals and vertex numbers, so the tree describes
// the mesh as it was when built and must be rebuilt after positions or indices change. Smoothing
// and welding do nothing without a tree. The winding, normal, transform and texture coordinate
// functions work on the mesh alone and leave the tree untouched.
TRACE_FILE(L"scene/MeshTools.cpp");

namespace {

// Wraps the system call in a function without parameters or result, the signature that
// poseOutOfRange needs.
void beep()
{
    MessageBeep(MB_OK);
}

vec3d readVec3(const float* p)
{
    return vec3d(p[0], p[1], p[2]);
}

void writeVec3(float* p, const vec3d& v)
{
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
}

// Borders count as inside, so a corner lying on its own leaf's box is found. A coordinate that is
// not a number fails the comparisons, so such a point is in no box.
bool contains(const bbox3d& box, const vec3d& p)
{
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z &&
           p.z <= box.max.z;
}

// Slab test of the ray against the box. True when the ray meets the box at a parameter not
// behind the origin; entry receives where it enters (0 for an origin inside). Borders are
// widened by a hair so that a triangle touching its node's box is never skipped by rounding.
bool rayMeetsBox(const bbox3d& box, const vec3d& origin, const vec3d& direction, float& entry)
{
    float enter = -FLT_MAX;
    float leave = FLT_MAX;
    const float o[3] = {origin.x, origin.y, origin.z};
    const float d[3] = {direction.x, direction.y, direction.z};
    const float lo[3] = {box.min.x, box.min.y, box.min.z};
    const float hi[3] = {box.max.x, box.max.y, box.max.z};
    for (int a = 0; a < 3; ++a) {
        // The slack grows with the size of the coordinates, as rounding does: borders at 0 and 10
        // move out by about 0.00011. It also gives a flat box, such as that of an axis-aligned
        // triangle, some thickness.
        float slack = 1e-5f * (fabsf(lo[a]) + fabsf(hi[a]) + 1.0f);
        float l = lo[a] - slack;
        float h = hi[a] + slack;
        // A ray parallel to this pair of sides cannot be divided by d; it either runs between them
        // for its whole length or misses the box.
        if (d[a] == 0.0f) {
            if (o[a] < l || o[a] > h)
                return false;
            continue;
        }
        float t1 = (l - o[a]) / d[a];
        float t2 = (h - o[a]) / d[a];
        if (t1 > t2)
            std::swap(t1, t2);
        if (t1 > enter)
            enter = t1;
        if (t2 < leave)
            leave = t2;
        // The ray is inside the box only where the three intervals overlap; a negative leave puts
        // the whole box behind the origin.
        if (enter > leave || leave < 0.0f)
            return false;
    }
    entry = enter > 0.0f ? enter : 0.0f;
    return true;
}

// Box of every corner of the records, centre in the middle.
void fitBox(bbox3d& box, const triangle3dex* records, int count)
{
    // Starts from a real corner, so count must be at least 1; buildNode has turned away empty
    // ranges before calling.
    box.min = records[0].corners[0];
    box.max = records[0].corners[0];
    for (int r = 0; r < count; ++r)
        for (int k = 0; k < 3; ++k) {
            box.min.minimize(records[r].corners[k]);
            box.max.maximize(records[r].corners[k]);
        }
    box.updateCenter();
}

// Leaves of the tree whose box contains p, collected into leaves (stack-walked).
template<class Visit>
void visitLeavesAt(MeshTools::BinaryTiangleTree* root, const vec3d& p, DynArray<MeshTools::BinaryTiangleTree*>& stack,
                   Visit visit)
{
    int top = 0;
    MeshTools::BinaryTiangleTree** slot = stack.at(top);
    if (!root || !slot)
        return;
    *slot = root;
    ++top;
    while (top > 0) {
        // The data pointer is fetched anew on each pop because at() may have moved the array while
        // growing it for the children.
        MeshTools::BinaryTiangleTree* node = stack.getData()[--top];
        if (!node || !contains(node->box, p))
            continue;
        if (node->triangle) {
            visit(*node->triangle);
            continue;
        }
        // The left child is pushed last and so is visited first.
        MeshTools::BinaryTiangleTree* children[2] = {node->right, node->left};
        for (MeshTools::BinaryTiangleTree* child : children) {
            if (!child)
                continue;
            slot = stack.at(top);
            if (slot) {
                *slot = child;
                ++top;
            }
        }
    }
}

} // namespace

void (*MeshTools::poseOutOfRange)() = beep;

// Deletes the whole subtree by recursion. Null members are harmless to delete, which lets
// buildNode throw away a half-built node the same way.
MeshTools::BinaryTiangleTree::~BinaryTiangleTree()
{
    delete left;
    delete right;
    delete triangle;
}

MeshTools::BinaryTiangleTree* MeshTools::buildTriangleTree(MeshTools& mesh)
{
    TRACE_HERE();
    int n = mesh.indexCount() / 3;
    if (n <= 0)
        return nullptr;
    // Working records that buildNode reorders freely; the leaves take copies, so the array can go
    // when this function returns.
    ArrayHeap<triangle3dex> records;
    if (!records.resize(n))
        return nullptr;
    for (int t = 0; t < n; ++t) {
        triangle3dex& r = *records.at(t);
        for (int k = 0; k < 3; ++k) {
            unsigned short v = *mesh.getIndex(3 * t + k);
            r.vertices[k] = v;
            r.corners[k] = readVec3(mesh.getVertex(v)->position);
        }
        vec3d sum;
        vec3d::plus(sum, r.corners[0], r.corners[1]);
        vec3d::plus(sum, sum, r.corners[2]);
        vec3d::scaled(r.centroid, sum, 0.33333334f);
        vec3d e1, e2;
        vec3d::minus(e1, r.corners[1], r.corners[0]);
        vec3d::minus(e2, r.corners[2], r.corners[0]);
        vec3d::cross(r.normal, e1, e2);
        r.normal.normalize();
        // The field has 16 bits: triangle 21845 still fits with its start at 65535, while triangle
        // 21846 would start at 65538 and be stored as 2. weldVertices refuses such long lists for
        // this reason.
        r.firstIndex = static_cast<uint16_t>(3 * t);
    }
    BinaryTiangleTree* root = buildNode(records.getData(), n, 0);
    if (!root)
        return nullptr;
    // The old tree is freed only once the new one is complete, so a failed build leaves the mesh
    // with its old tree.
    freeTriangleTree(mesh);
    mesh.triangleTree = root;
    return root;
}

void MeshTools::freeTriangleTree(MeshTools& mesh)
{
    delete mesh.triangleTree;
    mesh.triangleTree = nullptr;
}

void MeshTools::collectTriangles(const BinaryTiangleTree* node, const ViewFrustrum& planes, uint16_t* out,
                                 int capacity, int& count, int& checksum, bool cull)
{
    // Recurses into the left child and loops on to the right one, so each call ends at a leaf, at
    // a box outside the planes or at a null node.
    for (; node; node = node->right) {
        if (ViewFrustrum::testBox(node->box, planes) == Relation::Outside)
            return;
        const triangle3dex* t = node->triangle;
        if (!t) {
            collectTriangles(node->left, planes, out, capacity, count, checksum, cull);
            continue;
        }
        if (cull && planes.count > 0 && vec3d::dot(planes.planes[0].normal, t->normal) > 0.0f)
            return;
        for (int i = 0; i < 3; ++i) {
            if (count < capacity)
                out[count] = t->vertices[i];
            // Counts even when nothing was written, so a caller can compare count with capacity to
            // see that out was too small and how many entries it needs.
            ++count;
            checksum += t->vertices[i];
        }
        return;
    }
}

// Splits the range at its middle after sorting by centroid along the longest side of the box. The
// split goes by number and not by position, so triangles with equal centroids still separate and
// both halves are non-empty: 5 records become 2 and 3. The depth thus grows with the logarithm of
// the count, about 10 levels for 1000 triangles, which keeps the recursive functions shallow.
MeshTools::BinaryTiangleTree* MeshTools::buildNode(triangle3dex* records, int count, int depth)
{
    if (!records || count <= 0)
        return nullptr;
    BinaryTiangleTree* node = new (std::nothrow) BinaryTiangleTree;
    if (!node)
        return nullptr;
    fitBox(node->box, records, count);
    if (count == 1) {
        node->triangle = new (std::nothrow) triangle3dex(records[0]);
        if (!node->triangle) {
            delete node;
            return nullptr;
        }
        return node;
    }
    float ex = node->box.getSizeX();
    float ey = node->box.getSizeY();
    float ez = node->box.getSizeZ();
    // On equal sizes x is taken before y and y before z.
    int axis = (ex >= ey && ex >= ez) ? 0 : (ey >= ez ? 1 : 2);
    std::sort(records, records + count, [axis](const triangle3dex& a, const triangle3dex& b) {
        const float ka = axis == 0 ? a.centroid.x : axis == 1 ? a.centroid.y : a.centroid.z;
        const float kb = axis == 0 ? b.centroid.x : axis == 1 ? b.centroid.y : b.centroid.z;
        return ka < kb;
    });
    int half = count / 2;
    node->depth = depth;
    node->left = buildNode(records, half, depth + 1);
    node->right = buildNode(records + half, count - half, depth + 1);
    // Inner nodes must have both children. Deleting the node frees the half that did succeed, and
    // the null passes up until the whole build fails.
    if (!node->left || !node->right) {
        delete node;
        return nullptr;
    }
    return node;
}

MeshTools::MeshTrace::MeshTrace()
    : hitTriangle(nullptr), bestTriangle(nullptr), t(0.0f), maxT(FLT_MAX), winding(0)
{
}

// maxT stays lowered after a hit, so one reset followed by traces through several meshes finds the
// nearest hit of them all: after a hit at 7, a later mesh counts only below 7. Call it before
// starting an unrelated ray.
void MeshTools::MeshTrace::reset(float maxParameter)
{
    hitTriangle = nullptr;
    maxT = maxParameter;
}

// Brings the ray into mesh space once, so the tree can be walked without transforming any
// triangle. On a miss hitTriangle, t and the hit points keep the values of an earlier trace.
int MeshTools::MeshTrace::trace(const matrix3d& world, const vec3d& worldDirection, const vec3d& worldOrigin,
                                BinaryTiangleTree* root, int windingFlag)
{
    inverseWorld.setInverseOf(world);
    winding = windingFlag;
    bestTriangle = nullptr;
    vec3d::transform(origin, worldOrigin, inverseWorld);
    vec3d::rotated(direction, worldDirection, inverseWorld);
    float bestT = 0.0f;
    if (root) {
        walk(root);
        // testTriangle lowers maxT to the parameter of each nearer hit, so after the walk it
        // belongs to bestTriangle, if there is one.
        bestT = maxT;
    }
    if (!bestTriangle)
        return 0;
    hitTriangle = bestTriangle;
    t = bestT;
    vec3d step;
    // The same parameter is applied to the world ray and to the mesh-space ray, giving the hit
    // point in both spaces.
    vec3d::scaled(step, worldDirection, bestT);
    vec3d::plus(worldHit, worldOrigin, step);
    vec3d::scaled(step, direction, bestT);
    vec3d::plus(hit, origin, step);
    return 1;
}

void MeshTools::MeshTrace::walk(const BinaryTiangleTree* node)
{
    if (!node)
        return;
    float entry = 0.0f;
    // A box entered beyond the best hit so far cannot hold a nearer one. The children are visited
    // in fixed order, so this saves work but does not affect which hit is nearest.
    if (!rayMeetsBox(node->box, origin, direction, entry) || entry > maxT)
        return;
    if (node->triangle) {
        testTriangle(node->triangle);
        return;
    }
    walk(node->left);
    walk(node->right);
}

// Solves for the hit with the sums left multiplied by det, so that the one division is made only
// for triangles the ray really passes through. For corners (0,0,0), (1,0,0), (0,1,0), winding 1,
// origin (0.25,0.25,2) and direction (0,0,-1), det is 1, u and v are 0.25 and hitT is 2.
void MeshTools::MeshTrace::testTriangle(triangle3dex* triangle)
{
    const vec3d* c = triangle->corners;
    vec3d e1, e2;
    if (winding == 1) {
        vec3d::minus(e1, c[1], c[0]);
        vec3d::minus(e2, c[2], c[0]);
    } else {
        // Exchanging the edges changes the sign of det, so the test below accepts the opposite
        // side.
        vec3d::minus(e1, c[2], c[0]);
        vec3d::minus(e2, c[1], c[0]);
    }
    vec3d p;
    vec3d::cross(p, direction, e2);
    float det = vec3d::dot(e1, p);
    // Zero is a ray parallel to the triangle, negative one that meets its other side.
    if (det <= 0.0f)
        return;
    vec3d s;
    vec3d::minus(s, origin, c[0]);
    float u = vec3d::dot(s, p);
    // u is still scaled by det, so its upper limit is det and not 1.
    if (u < 0.0f || u > det)
        return;
    vec3d q;
    vec3d::cross(q, s, e1);
    float v = vec3d::dot(direction, q);
    if (v < 0.0f || u + v > det)
        return;
    float hitT = vec3d::dot(e2, q) / det;
    // Strictly smaller, so of two triangles hit at the same parameter the first one visited stays.
    if (hitT > 0.0f && hitT < maxT) {
        maxT = hitT;
        bestTriangle = triangle;
    }
}

// Works in groups: the first vertex not yet done supplies the position and the reference normal,
// and the corners that match them share one new normal. With unit normals a cosLimit of 0.5 admits
// triangles up to 60 degrees away from the reference. Each triangle normal has length 1, so large
// and small triangles weigh the same.
void MeshTools::smoothNormals(MeshTools& mesh, float cosLimit)
{
    TRACE_HERE();
    BinaryTiangleTree* root = mesh.getTriangleTree();
    int n = mesh.vertexCount();
    if (!root || n <= 0)
        return;
    ArrayHeap<uint8_t> done;
    DynArray<int> collected(64);
    DynArray<BinaryTiangleTree*> stack(32);
    if (!done.resize(n))
        return;
    memset(done.getData(), 0, size_t(n));
    for (int i = 0; i < n; ++i) {
        if (*done.at(i))
            continue;
        VertexPointers* vp = mesh.getVertex(i);
        const vec3d position = readVec3(vp->position);
        const vec3d normal = readVec3(vp->normal);
        vec3d sum;
        int found = 0;
        visitLeavesAt(root, position, stack, [&](const triangle3dex& tri) {
            for (int k = 0; k < 3; ++k) {
                int v = tri.vertices[k];
                if (v >= n || *done.at(v))
                    continue;
                const vec3d& c = tri.corners[k];
                // The comparison is exact and against the tree's copies, so vertices moved since
                // the tree was built would not match.
                if (c.x != position.x || c.y != position.y || c.z != position.z)
                    continue;
                if (vec3d::dot(normal, tri.normal) < cosLimit)
                    continue;
                int* slot = collected.at(found);
                if (!slot)
                    continue;
                *slot = v;
                // A vertex shared by several triangles is collected once for each. It is marked
                // done only after the walk, so that all of them add to the sum.
                ++found;
                sum.addAssign(tri.normal);
            }
        });
        if (!found)
            continue;
        sum.normalize();
        for (int f = 0; f < found; ++f) {
            int v = collected.getData()[f];
            writeVec3(mesh.getVertex(v)->normal, sum);
            *done.at(v) = 1;
        }
    }
}

// Compacts the vertices in place while the tree supplies the triangles at each position and the
// old vertex numbers of their corners. The tree must therefore have been built from the present
// index list.
void MeshTools::weldVertices(MeshTools& mesh)
{
    TRACE_HERE();
    BinaryTiangleTree* root = mesh.getTriangleTree();
    int n = mesh.vertexCount();
    int indexCount = mesh.indexCount();
    if (!root || n <= 0 || indexCount <= 0 || indexCount > 65536)
        return;
    const int fvf = mesh.getFVF();
    // Components that the vertex format lacks are left out of the comparison.
    const bool hasNormal = (fvf & D3DFVF_NORMAL) != 0;
    const bool hasTexture = (fvf & D3DFVF_TEXCOUNT_MASK) != 0;
    ArrayHeap<uint8_t> done;
    ArrayHeap<uint8_t> rewritten;
    ArrayHeap<uint8_t> used;
    DynArray<BinaryTiangleTree*> stack(32);
    if (!done.resize(n) || !rewritten.resize(indexCount) || !used.resize(n))
        return;
    memset(done.getData(), 0, size_t(n));
    memset(rewritten.getData(), 0, size_t(indexCount));
    memset(used.getData(), 0, size_t(n));
    for (int k = 0; k < indexCount; ++k) {
        int v = *mesh.getIndex(k);
        if (v < n)
            *used.at(v) = 1;
    }
    int newCount = 0;
    for (int i = 0; i < n; ++i) {
        if (*done.at(i))
            continue;
        VertexPointers* vp = mesh.getVertex(i);
        const vec3d position = readVec3(vp->position);
        const vec3d normal = readVec3(vp->normal);
        const float u = vp->texCoords[0];
        const float v = vp->texCoords[1];
        // The colour is not compared; a merged vertex keeps that of the first vertex of its group.
        const uint32_t diffuse = *vp->diffuse;
        bool found = false;
        visitLeavesAt(root, position, stack, [&](const triangle3dex& tri) {
            for (int k = 0; k < 3; ++k) {
                int corner = tri.vertices[k];
                int slot = tri.firstIndex + k;
                if (corner >= n || *done.at(corner) || slot >= indexCount || *rewritten.at(slot))
                    continue;
                const vec3d& c = tri.corners[k];
                if (c.x != position.x || c.y != position.y || c.z != position.z)
                    continue;
                VertexPointers* other = mesh.getVertex(corner);
                if (hasNormal && (other->normal[0] != normal.x || other->normal[1] != normal.y ||
                                  other->normal[2] != normal.z))
                    continue;
                if (hasTexture && (other->texCoords[0] != u || other->texCoords[1] != v))
                    continue;
                *done.at(corner) = 1;
                *mesh.getIndex(slot) = static_cast<unsigned short>(newCount);
                *rewritten.at(slot) = 1;
                found = true;
            }
        });
        // A used vertex the walk cannot find (a position that is not a number) keeps its
        // triangles by a plain scan.
        if (!*done.at(i) && *used.at(i)) {
            for (int k = 0; k < indexCount; ++k) {
                // A slot that already holds a new number must not be read as an old one: a slot
                // rewritten to 3 would otherwise match when i reaches 3.
                if (*rewritten.at(k) || *mesh.getIndex(k) != i)
                    continue;
                *mesh.getIndex(k) = static_cast<unsigned short>(newCount);
                *rewritten.at(k) = 1;
                found = true;
            }
            *done.at(i) = 1;
        }
        // Nothing refers to this vertex, so it takes no place and later ones move down over it.
        if (!found)
            continue;
        // newCount grows by at most one per vertex and so never exceeds i; the write lands on a
        // vertex whose values have already been read.
        VertexPointers* target = mesh.getVertex(newCount);
        writeVec3(target->position, position);
        writeVec3(target->normal, normal);
        *target->diffuse = diffuse;
        target->texCoords[0] = u;
        target->texCoords[1] = v;
        ++newCount;
    }
    // The tree still names the old vertex numbers, so rebuild it before using them with the welded
    // mesh.
    mesh.vertexCount() = newCount;
}

// Turns 1, 2, 3 into 1, 3, 2, which reverses the facing side. Vertex normals are not changed;
// negateNormals does that separately. One or two indices left over after the last whole triangle
// stay as they are.
void MeshTools::flipWinding(MeshTools& mesh)
{
    int triangles = mesh.indexCount() / 3;
    for (int t = 0; t < triangles; ++t) {
        unsigned short* second = mesh.getIndex(3 * t + 1);
        unsigned short* third = mesh.getIndex(3 * t + 2);
        std::swap(*second, *third);
    }
}

void MeshTools::negateNormals(MeshTools& mesh)
{
    int n = mesh.vertexCount();
    for (int i = 0; i < n; ++i) {
        float* normal = mesh.getVertex(i)->normal;
        normal[0] = -normal[0];
        normal[1] = -normal[1];
        normal[2] = -normal[2];
    }
}

// Moves the source vertices and refits the box in the same pass. A tree built earlier still holds
// the old positions.
void MeshTools::transformMesh(MeshTools& mesh, const matrix3d& m)
{
    matrix3d rows;
    vec3d axes[3] = {m.getRow(1), m.getRow(2), m.getRow(3)};
    // Normalising takes the scale out: a row (2,0,0) becomes (1,0,0), so scaling by m does not
    // lengthen the normals.
    for (vec3d& a : axes)
        a.normalize();
    rows.setAxes(axes[0], axes[1], axes[2], vec3d());
    int n = mesh.vertexCount();
    bbox3d* bounds = mesh.getBounds();
    for (int i = 0; i < n; ++i) {
        VertexPointers* vp = mesh.getVertex(i);
        vec3d position = readVec3(vp->position);
        position.transformBy(m);
        writeVec3(vp->position, position);
        vec3d normal = readVec3(vp->normal);
        normal.rotateBy(rows);
        writeVec3(vp->normal, normal);
        // The first moved position starts the box afresh, so nothing of the old bounds remains.
        if (i == 0) {
            bounds->min = position;
            bounds->max = position;
        } else {
            bounds->min.minimize(position);
            bounds->max.maximize(position);
        }
    }
    // Without vertices the box was not touched and keeps its centre too.
    if (n > 0)
        bounds->updateCenter();
}

// Packs the pairs tightly in vertex order, whatever lies between them in the mesh's own vertices.
vec2d* MeshTools::copyTexCoords(MeshTools& mesh)
{
    int n = mesh.vertexCount();
    if (n <= 0)
        return nullptr;
    vec2d* coords = new (std::nothrow) vec2d[size_t(n)];
    if (!coords)
        return nullptr;
    for (int i = 0; i < n; ++i) {
        const float* tc = mesh.getVertex(i)->texCoords;
        coords[i].set(tc[0], tc[1]);
    }
    return coords;
}
