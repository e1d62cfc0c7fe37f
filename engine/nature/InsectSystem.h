// The insects of a render view: swarms drawn from one dynamic vertex buffer.
#pragma once

#include "core/BoundingBox.h"
#include "core/SCList.h"
#include "render/Device.h"

#include <d3d9.h>

class ViewFrustrum;

class InsectSystem {
public:
    struct Swarm {
        // Box around the swarm's insects.
        bbox3d bounds;
        int insectCount;
    };

    D3D::Device::SwapChain* view;
    SCList<Swarm> swarms;
    // Made and released by the view while the system is active (32-byte vertices).
    IDirect3DVertexBuffer9* vertexBuffer;
    int vertexCount;
    int active;

    explicit InsectSystem(D3D::Device::SwapChain* owner);
    ~InsectSystem();
    InsectSystem(const InsectSystem&) = delete;
    InsectSystem& operator=(const InsectSystem&) = delete;

    // Once per frame.
    void update();
    // Step 5 of a view's render, once per swarm.
    void renderSwarm(Swarm* swarm);
    void restoreDevice();
    // True when a swarm with insects lies at least partly inside the frustum.
    bool anyInFrustum(const ViewFrustrum& frustum) const;
    // Draws the insects inside the frustum with the current states; true when it drew any.
    bool renderShadowCasters(const ViewFrustrum& frustum);
};
