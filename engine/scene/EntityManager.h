// The scene of a render view: stored meshes, physics and entities, updated and drawn by the view.
#pragma once

#include "core/Vector.h"
#include "render/Device.h"

class ViewFrustrum;

class EntityManager {
public:
    // Where a ray met the scene.
    struct RayHit {
        vec3d position;
        vec3d normal;
    };

    D3D::Device::SwapChain* view;

    // The view's empty scene.
    explicit EntityManager(D3D::Device::SwapChain* owner);
    // Deletes the scene with its entities and physics.
    ~EntityManager();
    EntityManager(const EntityManager&) = delete;
    EntityManager& operator=(const EntityManager&) = delete;

    // Once per frame: every entity, then the physics step.
    void update();
    // Visible entities (classified against the current view's frustum when classify is set),
    // the stored-mesh batches and, with secondBatch, the second batch.
    void render(int secondBatch, int classify, int secondBatchArgument);
    void releaseDevice();
    void restoreDevice();
    // Nonzero when the ray from start towards target hits a triangle of the stored meshes;
    // distance and hit, when given, receive where.
    int rayTest(const vec3d& target, const vec3d& start, float* distance, RayHit* hit);
    // Visible sub-entities not outside the frustum, without exclude. Without allAtRest it
    // returns 1 at the first one; with it, the full count and whether all of them rest.
    int countShadowCasters(const ViewFrustrum& frustum, const void* exclude, int* allAtRest);
    // Draws those sub-entities untextured in the texture-factor colour; true when it drew any.
    bool renderShadowCasters(const ViewFrustrum& frustum, int* allAtRest);
};
