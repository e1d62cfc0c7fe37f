// The tool base of every mesh: the binary tree of its triangles and ray traces through it,
// smoothing and welding over the tree, winding and normal flips, whole-mesh transforms and the
// texture coordinates for upload. The tools reach the mesh through MeshInterface.
#pragma once

#include "core/BoundingBox.h"
#include "core/Matrix.h"
#include "core/String.h"
#include "scene/MeshInterface.h"
#include "scene/MeshTriangle.h"

class FileInterface;
class ViewFrustrum;
struct plane3d;

class MeshTools : public MeshInterface
{
public:
    // A node of the triangle tree. Inner nodes have two children and no triangle; a leaf holds
    // its own copy of one triangle. A node owns its children and its triangle.
    struct BinaryTiangleTree {
        BinaryTiangleTree* left;
        BinaryTiangleTree* right;
        triangle3dex* triangle;
        // Min and max over every corner below the node, centre in the middle.
        bbox3d box;
        // Set in inner nodes, 0 in leaves.
        int32_t depth;

        BinaryTiangleTree() : left(nullptr), right(nullptr), triangle(nullptr), depth(0) {}
        ~BinaryTiangleTree();
        BinaryTiangleTree(const BinaryTiangleTree&) = delete;
        BinaryTiangleTree& operator=(const BinaryTiangleTree&) = delete;
    };

    // A ray traced through a triangle tree, and its nearest hit.
    struct MeshTrace {
        vec3d worldHit;
        // The ray and the hit in mesh space.
        vec3d origin;
        vec3d hit;
        vec3d direction;
        matrix3d inverseWorld;
        // The hit triangle (a record of the tree), null when nothing was hit.
        triangle3dex* hitTriangle;
        triangle3dex* bestTriangle;
        float t;
        // Only hits with a ray parameter below it count; a hit lowers it.
        float maxT;
        // 1: triangles whose corners turn one way face the ray; 0: the other way.
        int32_t winding;

        MeshTrace();
        // Forgets the hit triangle and sets the maximum ray parameter.
        void reset(float maxParameter);
        // Traces the ray origin + t direction (world space) through the tree of a mesh placed by
        // world. 1 when a facing triangle is hit with 0 < t < the maximum: the hit fields are
        // filled and the maximum becomes t. 0 otherwise (also for a null root).
        int trace(const matrix3d& world, const vec3d& direction, const vec3d& origin, BinaryTiangleTree* root,
                  int winding);

    private:
        void walk(const BinaryTiangleTree* node);
        void testTriangle(triangle3dex* triangle);
    };

    MeshTools() : triangleTree(nullptr) {}
    // The tree is not freed here: its owner frees it with freeTriangleTree.
    ~MeshTools() override {}
    MeshTools(const MeshTools&) = delete;
    MeshTools& operator=(const MeshTools&) = delete;

    // The root of the triangle tree, or null.
    virtual BinaryTiangleTree* getTriangleTree() { return triangleTree; }

    // Builds the tree of the current triangles and positions, replacing the old tree; the new
    // root, or null (old tree kept) for a mesh without triangles or when out of memory.
    static BinaryTiangleTree* buildTriangleTree(MeshTools& mesh);
    // Deletes the tree; the root becomes null.
    static void freeTriangleTree(MeshTools& mesh);
    // Appends the vertex indices of the tree's triangles inside the planes to out (at most
    // capacity entries are written; count goes on counting) and adds them to checksum. Nodes
    // outside the planes are passed by; with cull a triangle whose normal points along the
    // first plane's normal (away from the projector) is left out.
    static void collectTriangles(const BinaryTiangleTree* node, const ViewFrustrum& planes, uint16_t* out,
                                 int capacity, int& count, int& checksum, bool cull);
    // Node over count records, sorting them on the way; null when out of memory.
    static BinaryTiangleTree* buildNode(triangle3dex* records, int count, int depth);

    // Gives every vertex the normalised sum of the normals of the triangles that meet at its
    // position and whose normal is within cosLimit of the vertex normal. Needs the tree.
    static void smoothNormals(MeshTools& mesh, float cosLimit);
    // Merges vertices of equal position, normal and texture coordinate, rewriting the indices;
    // drops vertices no triangle uses. Needs the tree (which it leaves as it was). Nothing for
    // index lists past 65,536 entries, whose triangle records cannot name every index.
    static void weldVertices(MeshTools& mesh);
    // Exchanges the second and third index of every whole triangle.
    static void flipWinding(MeshTools& mesh);
    static void negateNormals(MeshTools& mesh);
    // Positions by m, normals by m's rows each normalised; the bounds fit the new positions.
    static void transformMesh(MeshTools& mesh, const matrix3d& m);
    // New array (delete[]) of every vertex's texture coordinate; null without vertices or memory.
    static vec2d* copyTexCoords(MeshTools& mesh);
    // Appends source's triangles on the normal side of the plane to front and those behind it to
    // back (either may be null) as new vertices; a triangle on both sides is cut along the plane,
    // the new corners with the face normal and interpolated texture coordinates. Triangles lying
    // in the plane are dropped. Corners within 0.001 of the plane count as on it.
    static void splitByPlane(MeshInterface* front, MeshInterface* back, MeshInterface& source,
                             const plane3d& plane);

    // ---- Model files. Every reader takes the placement matrix applied to each position (and,
    // rotated, to each normal). A refused file gives 0, leaves the mesh as it was and writes a
    // line to the debug log: a short file, a count or index past what is there, more than
    // 65,535 vertices.

    // Model type of a file name by its extension (case-insensitive): 1 "mdl", 2 "md2", 3 "obj",
    // 4 "rem", 5 "tree", 6 "dae"; 0 for any other or no extension.
    static int modelTypeFromName(const String& name);
    // Runs the reader of type 1 to 4 when file is open; any other type reads nothing. The mesh.
    static MeshTools& readModel(const matrix3d& matrix, MeshTools& mesh, FileInterface* file, int type);
    // MDL versions 3 to 5, first frame: three vertices per triangle with flat normals; the last
    // version-5 skin (types 2 and 10) becomes the mesh's texture. 1, or 0 when refused (also
    // for another version, skins of other types and skins in versions 3 and 4).
    static int readMDL(FileInterface& file, MeshTools& mesh, const matrix3d& matrix);
    // MD2: every frame in turn, so the mesh ends in the last one with its bounds. 1, or 0 when
    // refused (also beyond 32 skins).
    static int readMD2(MeshTools& mesh, FileInterface& file, const matrix3d& matrix);
    // OBJ text: positions (z negated), texture coordinates (v as 1 - v) and faces of any
    // number of corners fanned into triangles, three vertices each with the face normal. 1, or
    // 0 when refused (also for a face naming a position not yet given).
    static int readOBJ(FileInterface& file, MeshTools& mesh, const matrix3d& matrix);
    // The engine's own mesh image from the file's position: marker 0x0A (another first byte:
    // the older layout without bones), u32 format, 44-byte bounds, u32 index count, u32 vertex
    // count, u16 indices, vertex records of the file format's components (position 12,
    // normal 12, colour 4, one texture pair 8 bytes), then with the marker the bone block
    // (BoneAnim::read), which replaces the mesh's bones and animations. The file is left just
    // after the image. 1, or 0 when refused (the file position then stays).
    static int readREM(const matrix3d& matrix, MeshTools& mesh, FileInterface& file);
    // A 5-6-5 skin pixel as 1-5-5-5: the lowest green bit dropped, alpha set.
    static uint16_t skinPixel(uint16_t pixel);
    // Writes the image readREM reads, with the marker, the mesh's format and its bone block
    // (which leaves the bones in the last animation frame written). 1, or 0 on a short write.
    static int writeREM(MeshTools& mesh, FileInterface& file);

    // Called for each posed position outside the cube -10..10; sounds the system beep.
    static void (*poseOutOfRange)();

    // The root of the tree; null until built. A stored mesh may take it over (then sets it null).
    BinaryTiangleTree* triangleTree;
};
