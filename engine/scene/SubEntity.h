// One drawn mesh of an entity: ties the entity to a stored mesh through the scene's mesh use,
// holds the material and the state-block pair recorded from the owner's shader callback, sits in
// the octree of its mesh use, and draws itself in the batch, shadow and projection passes.
#pragma once

#include "core/Matrix.h"
#include "core/OrientedBox.h"
#include "core/Plane.h"
#include "render/Shader.h"
#include "render/StateBlock.h"
#include "scene/Entity.h"
#include "scene/StoredMesh.h"

#include <d3d9.h>

struct DeviceLight;
class TextureProj;

class EntityManager::SubEntity
{
public:
    typedef Entity::ShaderCallback ShaderCallback;
    typedef Entity::DrawCallback DrawCallback;
    typedef SceneOctree<SubEntity, empty> Octree;

    // What the projection draw reads of a texture projection or projected light. The
    // projections fill it through describeProjection.
    struct ProjectionInfo {
        int32_t isLight;
        // A projected texture that wants the material's texture on stage 1.
        int32_t useMaterialTexture;
        // Light: kind 0 a point light, 1 distances from the first frustum plane.
        int32_t kind;
        float intensity;
        float falloff;
        unsigned char red, green, blue;
        vec3d position;
        plane3d firstPlane;
        // The light's Direct3D light and index; null for a projected texture.
        DeviceLight* light;
        // The light's projective texture matrix (stage 0).
        const matrix3d* textureMatrix;
        // Binds the light's active shadow map on the stage and, for a point light, sets the
        // stage's texture transform; null when the light has no active shadow map.
        void (*bindShadowMap)(TextureProj* projection, DWORD stage);

        ProjectionInfo();
    };

    // Hook for the texture projections: fills info for a projection; false draws nothing. Null
    // (nothing drawn) until the projections register it.
    static bool (*describeProjection)(TextureProj* projection, ProjectionInfo& info);

    // Placed at once in the scene's octree of the stored mesh, appended to the owner's list.
    // Called by Entity::addMesh.
    SubEntity(Entity* owner, StoredMesh* mesh, ShaderCallback shader, DrawCallback draw, bool ownMatrix);
    // Leaves its octree node (pruning it), deletes its projection links, releases the mesh use,
    // the state blocks and the material's textures, and leaves the owner's list.
    ~SubEntity();
    SubEntity(const SubEntity&) = delete;
    SubEntity& operator=(const SubEntity&) = delete;

    // Takes the sub-entity out of its owner's list and deletes it.
    void remove();

    // Records the state-block pair from the shader callback (after creation and after a device
    // restore). Without a device both stay null.
    void updateShader();
    // Releases both state blocks (before a device reset).
    void releaseStateBlocks();

    // Main pass. The stored mesh's buffers must be bound.
    void draw();
    // Into a shadow map: black through the texture factor, alpha-tested materials keep their
    // cut-outs.
    void drawShadow();
    // Under a texture projection or a projected light.
    void drawProjection(TextureProj* projection, bool shadowsAllowed);

    // Writes the mesh's current vertices into the stored mesh, takes bounds as its box and
    // zeroes the matrix checksum.
    void refreshVertices(Mesh<EntityManager::MeshVertex, 274>& mesh, const bbox3d& bounds, bool posed);
    // For a sub-entity with its own matrix: world matrix, entity-space box and moved flag.
    void updateOwnMatrix();

    StoredMesh* getStoredMesh() const { return meshUse ? meshUse->storedMesh : nullptr; }

    // Strength of a projected light on a box centre: distance factor a (point light: distance
    // from the light times falloff; kind 1: distance from the first plane times falloff; else 0)
    // clamped to 0..1, then (1 - a a) intensity 1.5, at most 1.
    static float lightStrength(const ProjectionInfo& light, const vec3d& centre);

    Entity* owner;
    matrix3d localMatrix;
    const matrix3d* drawMatrix;
    OrientedBox box;
    int32_t hidden;
    int32_t noProjections;
    int32_t level;
    MeshUse* meshUse;
    Shader material;
    StateBlock stateBlocks;
    int32_t clipPlaneOn;
    int32_t moved;
    int32_t followsOwner;
    plane3d clipPlane;
    ShaderCallback shaderCallback;
    DrawCallback drawCallback;
    int32_t ownMatrix;
    matrix3d ownWorldMatrix;
    Octree* octreeNode;
    SCList<SubEntity>::Node* octreeElement;
    SCList<SubEntity>::Node* ownerNode;
    vec3d matrixChecksum;
    // The linked projection pass's links of this sub-entity (owned).
    SCList<ProjectionLink> projectionLinks;

private:
    void drawClipped();
    void drawLight(const ProjectionInfo& info, TextureProj* projection, bool shadowsAllowed);
    void drawProjectedTexture(const ProjectionInfo& info);
};
