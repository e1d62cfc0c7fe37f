// The landscape's one global road network: trees of road points, each owning the road piece to
// the next point of its list. The roads are drawn with the entities, take texture projections,
// sink the terrain along them, paint its colour tiles and tell the meadow where they run.
// Empty unless a road builder fills it; every hook then walks empty lists.
#pragma once

#include "core/BoundingBox.h"
#include "core/Color.h"
#include "core/DynArray.h"
#include "core/Material.h"
#include "core/Plane.h"
#include "core/SCList.h"
#include "core/String.h"
#include "render/BufferPool.h"
#include "render/Shader.h"
#include "render/TextureProj.h"
#include "scene/MeshTools.h"

#include <d3d9.h>

#include <cstdint>

class Way
{
public:
    // Vertex of the road meshes: position, normal, one texture coordinate (32 bytes).
    static const DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
    static const int kVertexSize = 32;

    // One cross section of a road piece; only x and z are read by the queries.
    struct Pos
    {
        int32_t words[5];
        vec3d centre;
        vec3d left;
        vec3d right;
        vec3d normal;
        vec3d extra;
        vec3d tangent;

        Pos() : words{0, 0, 0, 0, 0} {}
    };

    // How a piece is drawn and whether it shapes the terrain. Owned by the road builder.
    struct Style
    {
        Shader shader;
        StructTexture textures[3];
        IDirect3DStateBlock9* stateBlock;
        float drawDistanceSquared;
        int32_t drawn;
        int32_t receivesProjections;
        int32_t affectsTerrain;

        Style() : stateBlock(nullptr), drawDistanceSquared(0.0f), drawn(1), receivesProjections(0), affectsTerrain(1) {}
    };

    struct ProjectionRecord;
    struct Segment;

    // The triangles of one projection on one piece: one index range per mesh.
    struct ProjectionEntry
    {
        ProjectionRecord* record;
        Segment* segment;
        TextureProj::IndexRange slots[8];
    };

    // One projection that reaches roads, with its entries (not owned: the pieces own them).
    struct ProjectionRecord
    {
        TextureProj* projection;
        SCList<ProjectionEntry> entries;
    };

    struct Segment
    {
        // One drawn mesh: ranges in the builder's buffer pools and a triangle tree (owned).
        struct Mesh
        {
            BufferPool::Range* vertices;
            BufferPool::Range* indices;
            MeshTools::BinaryTiangleTree* tree;

            Mesh() : vertices(nullptr), indices(nullptr), tree(nullptr) {}
            ~Mesh();
            Mesh(const Mesh&) = delete;
            Mesh& operator=(const Mesh&) = delete;
        };

        DynArray<Pos> centreLine;
        int32_t count;
        DynArray<vec2d> outline;
        Mesh* meshes;
        int32_t meshCount;
        Style* style;
        bbox3d box;
        SCList<ProjectionEntry> projections;

        Segment() : centreLine(16), count(0), outline(16), meshes(nullptr), meshCount(0), style(nullptr) {}
        ~Segment();
        Segment(const Segment&) = delete;
        Segment& operator=(const Segment&) = delete;

        // Distance from (x, z) to the nearer edge line of the road; 3.4028235e38 with inside 0
        // when the point is not on the road (beside it, beyond either end, or no sections).
        // inside (when given) is 1 on the road; t (when given) is the nearest section's place
        // along the piece, 0 to 1.
        float edgeDistance(float x, float z, int* inside, float* t) const;
    };

    struct Point
    {
        struct Cut
        {
            plane3d planes[2];
            int32_t values[2];

            Cut() : values{0, 0}
            {
                planes[0].setNormalDistance(vec3d(0.0f, 1.0f, 0.0f), 0.0f);
                planes[1].setNormalDistance(vec3d(0.0f, 1.0f, 0.0f), 0.0f);
            }
        };

        String name;
        Color colour;
        // The piece to the next point of the list; owned.
        Segment* segment;
        SCList<SCList<Point>> branches;
        DynArray<Cut> cuts;

        Point() : segment(nullptr), cuts(4) {}
        ~Point();
        Point(const Point&) = delete;
        Point& operator=(const Point&) = delete;
    };

    // A road shaper; no operation of the system adds one.
    class Modeler
    {
    public:
        virtual ~Modeler() {}
    };

    static Way& instance();

    Way();
    ~Way();
    Way(const Way&) = delete;
    Way& operator=(const Way&) = delete;

    // Deletes every projection record, every road tree, both further lists and the modelers.
    void clear();
    // Per frame: projection entries follow the changed projections.
    void update();
    // Per frame; pass 1 in the view's frame (with projections), 0 in the water reflection.
    void render(int pass);

    // Sinks a patch's 33 x 33 grid (rows along x, columns from the patch's far z) along the
    // roads that overlap box: 9 x min(1, 0.06 d) at distance d inside the edge.
    void lowerHeights(float grid[33][33], const bbox3d& box);
    // The same for one point; the piece that answered last is tried first.
    float lowerHeight(float x, float z, float height);
    // Paints the roads into a patch's 16 x 16 R5G6B5 colours (rows along z, columns along x).
    void paintColours(uint16_t* tile, const bbox3d& box);
    // 1 when (x, z) lies on any road.
    int isOnRoad(float x, float z);

    SCList<ProjectionRecord> projectionRecords;
    SCList<SCList<Point>> networks;
    SCList<Point> furtherA;
    SCList<Point> furtherB;
    Material material;
    DynArray<Modeler*> modelers;
    DynArray<SCList<Point>*> stack;
    int32_t modelerCount;

private:
    // Calls visit(point, next point of its list or null) for every point of every tree.
    template<class Visit>
    void walk(Visit visit);
    void drawPiece(Segment& segment);
    void drawProjections(Segment& segment);

    Segment* lastPiece;
};
