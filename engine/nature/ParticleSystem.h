// The particle emitters of a render view: textured quads advanced by their emitters' callbacks and
// drawn in batches through one ring vertex buffer with a shared static index buffer.
#pragma once

#include "core/Color.h"
#include "core/Matrix.h"
#include "core/SCList.h"
#include "render/Device.h"
#include "render/StructTexture.h"

#include <d3d9.h>

#include <cstdint>

class ParticleSystem {
public:
    class Emitter;

    // One quad; a plain record owned by its emitter.
    struct Particle {
        // Advanced by the time step while the particle moves by itself.
        float age;
        vec3d position;
        // Units per time step.
        vec3d velocity;
        float values[2];
        // Rows 1 and 2 are the quad's right and up axes when the emitter is oriented.
        matrix3d orientation;
        // m11, m12, m21 and m22 rotate and scale the texture coordinates about (0.5, 0.5).
        matrix2d textureMatrix;
        Color colour;
        // Half width along the right axis, half height along the up axis.
        vec2d halfSize;
        // Updated but not drawn.
        int hidden;
        // The callback alone moves the particle and ages it.
        int noMotion;
        vec3d callbackVectors[2];
        int callbackInts[2];
        float callbackFloats[7];
        int callbackFlags[2];
        Emitter* emitter;

        explicit Particle(Emitter* owner);
    };

    class Emitter {
    public:
        // Called once per particle and frame; 0 when the particle dies.
        typedef int (*UpdateFunction)(Particle* particle);

        // Registers with the view's particle system and makes count particles there; in a view
        // without one the emitter stays empty and undrawn. Created stopped.
        Emitter(int sourceBlend, int destinationBlend, D3D::Device::SwapChain* view, const StructTexture& texture,
                UpdateFunction update, int count, int callbackValue, int oriented, int shownInReflections,
                int deleteWhenEmpty);
        // Leaves the system's list and frees the particles.
        ~Emitter();
        Emitter(const Emitter&) = delete;
        Emitter& operator=(const Emitter&) = delete;

        UpdateFunction update;
        int sourceBlend;
        int destinationBlend;
        int callbackValue;
        int oriented;
        int hiddenInReflections;
        int deleteWhenEmpty;
        // The creator clears it to start the emitter; the system sets it once no particle is left.
        int stopped;
        // The creator's and its callback's; the system never reads them.
        int callbackInts[2];
        float callbackFloats[4];
        int callbackFlags[2];
        vec3d callbackVectors[3];
        uintptr_t callbackWords[9];
        StructTexture texture;
        // Node in the system's emitter list; null when not registered.
        SCList<Emitter>::Node* systemNode;
        SCList<Particle> particles;
    };

    static constexpr int kBatchSize = 1024;
    static constexpr int kCapacity = 4096;
    static constexpr int kVertexSize = 24;
    static constexpr int kIndexQuads = 1024;

    // No buffers yet.
    ParticleSystem();
    // Releases both buffers; detaches every emitter, deleting those marked delete-when-empty.
    ~ParticleSystem();
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // Makes the missing buffers; when the vertex buffer cannot be made the index buffer is left alone.
    void createBuffers();
    // Advances (with update) and draws every started emitter; nothing without a vertex buffer.
    void render(int update);

    IDirect3DVertexBuffer9* vertexBuffer;
    IDirect3DIndexBuffer9* indexBuffer;
    // Write position in the locked batch; null when the lock failed.
    uint8_t* lockPointer;
    int batchSize;
    // First vertex of the next batch.
    int ringOffset;
    int capacity;
    int batchVertices;
    int batchTriangles;
    SCList<Emitter> emitters;

private:
    void beginStates(IDirect3DDevice9* device);
    void endStates(IDirect3DDevice9* device);
    // Locks batch size vertices at the ring offset (DISCARD at 0) and clears the batch counts.
    void lockBatch();
    // Unlocks, draws the batch when it holds vertices and then advances the ring.
    void flushBatch();
    void drawEmitter(IDirect3DDevice9* device, Emitter* emitter, int update, float step, const vec3d& cameraRight,
                     const vec3d& cameraUp);
};
