// A texture projected onto the scene from a projector (a slide projector, a light with a mask):
// placement, projection, the projective texture matrix, a culling frustum, the texture and the
// state blocks of the projection pass, and the receivers that draw their geometry under it.
#pragma once

#include "core/Matrix.h"
#include "core/SCList.h"
#include "core/ViewFrustrum.h"
#include "render/BufferPool.h"
#include "render/ShaderMethod.h"
#include "render/StructTexture.h"

#include <d3d9.h>

#include <stdint.h>

struct OrientedBox;

class TextureProj
{
public:
    // The projection's kinds.
    enum Kind { kindPoint = 0, kindSpot = 1 };

    // An object that draws its geometry under projections (the device's projection list, the
    // scene, terrain, meadow, the rooms).
    class Interface
    {
    public:
        virtual ~Interface() {}
        virtual void addTexProj(TextureProj* projection) = 0;
        virtual void removeTexProj(TextureProj* projection) = 0;
    };

    // Adds its own states to both state blocks of a projection; called while they are recorded.
    class InterfaceShader : public ShaderMethod
    {
    public:
        virtual void setProjectionStates() = 0;
    };

    // A receiver's range of projected indices in the shared index pools.
    struct IndexRange
    {
        // Largest index count a range takes.
        static const int maxIndices = 8192;

        BufferPool::Range* range;
        int stamp;

        IndexRange() : range(nullptr), stamp(0) {}
        ~IndexRange() { release(); }
        IndexRange(const IndexRange&) = delete;
        IndexRange& operator=(const IndexRange&) = delete;

        // Gives the old range back, then takes count indices of scratch() into a range of the
        // first pool with room (a new pool when none has). False, with no range and stamp 0,
        // for more than maxIndices, a count below 1 or when no pool can be made.
        bool fill(int count, int stamp);
        // Gives the range back; both members become 0.
        void release();
        // The index buffer and the first index of the range; null without a range.
        IDirect3DIndexBuffer9* getBuffer() const;
        int getFirstIndex() const;

        // The scratch list receivers collect indices into (maxIndices entries).
        static uint16_t* scratch();
        // Frees every pool (no range may be in use).
        static void releasePools();
        // Number of shared pools.
        static int poolCount();
    };

    // Receives the device's projection list; shader may be null.
    TextureProj(InterfaceShader* shader, int kind);
    // Releases the texture and both blocks, then removes itself from every receiver.
    virtual ~TextureProj();
    TextureProj(const TextureProj&) = delete;
    TextureProj& operator=(const TextureProj&) = delete;

    virtual bool isLight() const { return false; }
    // A class that keeps a shadow map right after its projection part; apply binds no texture.
    virtual bool hasShadowMap() const { return false; }
    // Before a receiver draws again: captures the states, applies the projection's, binds the
    // texture (unless hasShadowMap) and sets the texture transform of stage 0. Nothing while
    // disabled.
    virtual void apply();
    // After a device reset, before createStateBlocks.
    virtual void onDeviceRestored() {}
    // Releases both blocks and records them again; they stay null without a device.
    virtual void createStateBlocks();

    // Appends a receiver (no duplicate check).
    void addReceiver(Interface* receiver);
    // addTexProj (detach: removeTexProj) on every receiver in list order; the list stays.
    void attachToReceivers();
    void detachFromReceivers();
    // Applies savedStates when it exists.
    void restoreStates();
    // Unless disabled: textureMatrix = inverse(local x parent) x projection x biasMatrix.
    void updateMatrix(const matrix3d& parent);
    // The same product of the given matrices, without the disabled test.
    void updateMatrixFrom(const matrix3d& placement, const matrix3d& parent);
    // changed 1 becomes 2, 2 becomes 0; other values stay.
    void stepChanged();
    // frustum = the six planes of view x projection.
    void updateFrustum();
    // The frustum of the projector in the space that inverseWorld maps world space into: view =
    // the rigid inverse of local x inverseWorld, planes of view x projection.
    void frustumInSpace(const matrix3d& inverseWorld, ViewFrustrum& planes) const;
    // An orthographic projector fitted around box along the light: apex q = box centre raised
    // by apexHeight in y; local = rows s, u, -light, q + distance light (s = light x axis 1, u
    // = light x s, both normalised); frustum = near plane top along the light from q, far plane
    // depth beyond q, the four sides on the box's extreme corners across the light; projection
    // with near 1 and far distance + depth. light points towards the light, unit length.
    static void fitOrthoToBox(const vec3d& light, const OrientedBox& box, TextureProj& projection, float distance,
                              float top, float depth, float apexHeight);
    // The projector's position (translation row of local).
    vec3d getPosition() const { return vec3d(local.m41, local.m42, local.m43); }
    int receiverCount() const { return *receivers.getCountRef(); }

    // Maps the projector's clip-space x and y to texture u and v.
    static matrix3d biasMatrix;
    // Pair of blocks with the shared projection states: receivers drawing projections in bulk
    // capture the first and apply the second. Recorded while projections exist and after resets.
    static IDirect3DStateBlock9* sharedCapture;
    static IDirect3DStateBlock9* sharedApply;
    static void createSharedStateBlocks();
    static void releaseSharedStateBlocks();
    // Projections alive.
    static int instanceCount() { return instances; }

    matrix3d local;
    matrix3d projection;
    // Inverse of local (LightProj::updateViewMatrix).
    matrix3d view;
    // From world space to the projected texture.
    matrix3d textureMatrix;
    // textureMatrix after the inverse of the camera view, as apply last set it on stage 0 (the
    // stage reads camera-space positions).
    matrix3d appliedMatrix;
    ViewFrustrum frustum;
    int kind;
    int disabled;
    int changed;
    int receiverSwitches[6];
    uint8_t receiverSwitchByte;
    StructTexture texture;
    IDirect3DStateBlock9* savedStates;
    IDirect3DStateBlock9* projectionStates;
    InterfaceShader* shader;
    // Not owned.
    SCList<Interface> receivers;
    // What the scene's linked projection pass reads: an entity never reached (excluded) or the
    // only one reached (null: any), both only compared; whether the projection is drawn while the
    // device's render mask is set; whether triangles facing away from the projector are left out.
    const void* excludedEntity;
    const void* onlyEntity;
    int applyDuringMaskedPasses;
    int skipFacingAway;

protected:
    // The camera view in use on the device (identity when unknown) for apply.
    static matrix3d currentCameraView();
    // Sets D3DTS_TEXTURE0 to the inverse camera view times matrix, kept in appliedMatrix.
    void setStageMatrix(const matrix3d& matrix);

private:
    void releaseStateBlocks();
    static void releaseBlocksHook(void* data);
    static void restoreBlocksHook(void* data);
    static void releaseSharedHook(void* data);
    static void restoreSharedHook(void* data);
    // The scene's hooks for projections (in TextureProjScene.cpp), installed with the first one.
    static void connectScene();

    static int instances;
};
