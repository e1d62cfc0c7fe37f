// The particle emitters of a render view: their life in the system's list, the per-frame advance
// and the batched drawing through the ring vertex buffer.
#include "nature/ParticleSystem.h"

#include "core/Timer.h"
#include "nature/RingBatch.h"
#include "render/SwapChain.h"

#include <cstring>
#include <new>

namespace {

// Advances and draws textured quads. An emitter fills its particle list in its constructor and
// then joins the view's emitter list. Each render call walks that list, and drawEmitter runs
// callback and motion when asked to update, then writes each visible particle as four vertices
// into a locked piece of the ring buffer. lockBatch, the writes and flushBatch must follow in that
// order, as they share lockPointer, ringOffset and the batch counts. Nothing is drawn until
// createBuffers has made the vertex buffer, and beginStates and endStates bracket the whole pass.
struct ParticleVertex {
    float x, y, z;
    DWORD colour;
    float u, v;
};

// Buffer size, stream stride and the steps of lockPointer use kVertexSize while the corners are
// written through the struct, so the two must agree: 12 bytes of position, 4 of colour and 8 of
// texture coordinates.
static_assert(sizeof(ParticleVertex) == ParticleSystem::kVertexSize, "particle vertices are 24 bytes");

// The device reads the buffer by this layout, so it has to change together with the fields of
// ParticleVertex.
const DWORD kParticleFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

void writeVertex(ParticleVertex& out, const vec3d& p, DWORD colour, float u, float v)
{
    out.x = p.x;
    out.y = p.y;
    out.z = p.z;
    out.colour = colour;
    out.u = u;
    out.v = v;
}

} // namespace

// A new particle starts hidden and is not drawn until something, such as the emitter's callback,
// clears hidden.
ParticleSystem::Particle::Particle(Emitter* owner)
    : age(0.0f), values{0.0f, 0.0f}, colour(Color::ColorARGB(255, 255, 255, 255)), halfSize(1.0f, 1.0f), hidden(1),
      noMotion(0), callbackInts{0, 0}, callbackFloats{}, callbackFlags{0, 0}, emitter(owner)
{
}

// Running out of memory leaves fewer particles than count instead of failing. A count of 0 still
// registers the emitter, and render drops it once it is started.
ParticleSystem::Emitter::Emitter(int sourceBlendArgument, int destinationBlendArgument, D3D::Device::SwapChain* view,
                                 const StructTexture& textureArgument, UpdateFunction updateArgument, int count,
                                 int callbackValueArgument, int orientedArgument, int shownInReflections,
                                 int deleteWhenEmptyArgument)
    : update(updateArgument), sourceBlend(sourceBlendArgument), destinationBlend(destinationBlendArgument),
      callbackValue(callbackValueArgument), oriented(orientedArgument), hiddenInReflections(shownInReflections ? 0 : 1),
      deleteWhenEmpty(deleteWhenEmptyArgument), stopped(1), callbackInts{0, 0}, callbackFloats{}, callbackFlags{0, 0},
      callbackWords{}, systemNode(nullptr)
{
    texture.assign(textureArgument);
    if (!view || !view->particles)
        return;
    for (int i = 0; i < count; ++i) {
        Particle* particle = new (std::nothrow) Particle(this);
        if (!particle)
            break;
        if (!particles.append(particle)) {
            delete particle;
            break;
        }
    }
    systemNode = view->particles->emitters.append(this);
}

ParticleSystem::Emitter::~Emitter()
{
    texture.release();
    // The node is already null when render or the system's destructor detached the emitter first,
    // which keeps it from being unlinked twice.
    if (systemNode)
        systemNode->unlink();
    systemNode = nullptr;
    particles.freeAll();
}

ParticleSystem::ParticleSystem()
    : vertexBuffer(nullptr), indexBuffer(nullptr), lockPointer(nullptr), batchSize(kBatchSize), ringOffset(0),
      capacity(kCapacity), batchVertices(0), batchTriangles(0)
{
}

ParticleSystem::~ParticleSystem()
{
    D3D::releaseInterface(&vertexBuffer);
    D3D::releaseInterface(&indexBuffer);
    // systemNode is cleared before the delete so that the emitter's destructor does not unlink the
    // same node again. Emitters not marked delete-when-empty live on, detached.
    while (SCList<Emitter>::Node* node = emitters.getHead()) {
        Emitter* emitter = node->element;
        emitter->systemNode = nullptr;
        node->unlink();
        if (emitter->deleteWhenEmpty)
            delete emitter;
    }
}

void ParticleSystem::createBuffers()
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!d3d)
        return;
    // 4096 vertices of 24 bytes make 98304 bytes. The DISCARD and NOOVERWRITE locks of the batches
    // are only permitted on a dynamic buffer.
    if (!vertexBuffer &&
        FAILED(d3d->CreateVertexBuffer(static_cast<UINT>(capacity) * kVertexSize, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                       kParticleFvf, D3DPOOL_DEFAULT, &vertexBuffer, nullptr))) {
        vertexBuffer = nullptr;
        return;
    }
    if (!indexBuffer) {
        // Two triangles that share the edge from corner 0 to corner 2; drawEmitter writes its
        // corners in the matching order.
        static const uint16_t quad[6] = {0, 1, 2, 2, 3, 0};
        indexBuffer = D3D::getDevice()->createRepeatedIndexBuffer(quad, 6, kIndexQuads);
    }
}

void ParticleSystem::beginStates(IDirect3DDevice9* d3d)
{
    d3d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d3d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    d3d->SetRenderState(D3DRS_ALPHAREF, 8);
    // Without depth writes a nearly transparent quad cannot block quads drawn later behind it.
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    // An oriented quad can turn its back to the camera, so neither winding is culled.
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    matrix3d identity;
    // drawEmitter computes the corners in world space, so no further world transform may apply.
    d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
    // Set once for the pass: flushRingBatch draws with the index buffer it finds on the device.
    d3d->SetIndices(indexBuffer);
}

void ParticleSystem::endStates(IDirect3DDevice9* d3d)
{
    if (D3D::Device::currentView)
        D3D::Device::currentView->enableFog();
    // Fixed values are put back, not the ones found by beginStates, so a caller with other
    // settings has to set them again.
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d3d->SetRenderState(D3DRS_LIGHTING, TRUE);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d3d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    d3d->SetRenderState(D3DRS_ALPHAREF, 0);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d3d->SetRenderState(D3DRS_CULLMODE, static_cast<DWORD>(D3D::getDevice()->defaultCullMode));
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

void ParticleSystem::lockBatch()
{
    lockPointer = lockRingBatch(vertexBuffer, ringOffset, batchSize, kVertexSize);
    batchVertices = 0;
    batchTriangles = 0;
}

void ParticleSystem::flushBatch()
{
    ringOffset = flushRingBatch(vertexBuffer, lockPointer, ringOffset, batchSize, capacity, kVertexSize, batchVertices,
                                batchTriangles);
    lockPointer = nullptr;
}

void ParticleSystem::drawEmitter(IDirect3DDevice9* d3d, Emitter* emitter, int update, float step,
                                 const vec3d& cameraRight, const vec3d& cameraUp)
{
    emitter->texture.bind(0);
    d3d->SetRenderState(D3DRS_SRCBLEND, static_cast<DWORD>(emitter->sourceBlend));
    d3d->SetRenderState(D3DRS_DESTBLEND, static_cast<DWORD>(emitter->destinationBlend));
    d3d->SetFVF(kParticleFvf);
    // Texture and blend modes hold for a whole draw call, so each emitter begins its own batch.
    // Even a single visible quad uses up 1024 vertices of the ring: four such emitters fill the
    // 4096, and a fifth locks at offset 0 again.
    lockBatch();

    SCList<Particle>::Node* next = nullptr;
    for (SCList<Particle>::Node* node = emitter->particles.getHead(); node; node = next) {
        // Read before the callback's verdict, because the node may be unlinked and its particle
        // freed.
        next = node->next;
        Particle* particle = node->element;
        if (update) {
            // The callback runs before the motion, so a velocity it sets already counts in this
            // frame. Without a callback no particle dies here.
            if (emitter->update && !emitter->update(particle)) {
                delete node->unlink();
                continue;
            }
            if (!particle->noMotion) {
                // With a step of 0.5 and a velocity of 2 along x, age grows by 0.5 and x by 1.
                particle->age += step;
                vec3d moved;
                particle->position.addAssign(vec3d::scaled(moved, particle->velocity, step));
            }
        }
        // Tested after the update, so the callback can show or hide the particle for this same
        // frame.
        if (particle->hidden)
            continue;

        vec3d right = emitter->oriented ? particle->orientation.getRow(1) : cameraRight;
        vec3d up = emitter->oriented ? particle->orientation.getRow(2) : cameraUp;
        vec3d x, y;
        vec3d::scaled(x, right, particle->halfSize.x);
        vec3d::scaled(y, up, particle->halfSize.y);
        const matrix2d& m = particle->textureMatrix;
        // Half of each element, because the corners lie half a texture away from the centre (0.5,
        // 0.5). With m11 = m22 = 1 and m12 = m21 = 0, a and d are 0.5 and the four corners get (0,
        // 0), (0, 1), (1, 1) and (1, 0).
        float a = 0.5f * m.m11, b = 0.5f * m.m12, c = 0.5f * m.m21, d = 0.5f * m.m22;

        // The comparison is strict: at 1020 vertices one more quad would give 1024, so the batch
        // is flushed with 255 quads and this quad opens the next one. The counts then start at 4
        // and 2, since lockBatch has just cleared them.
        if (batchVertices + 4 < batchSize) {
            batchVertices += 4;
            batchTriangles += 2;
        } else {
            flushBatch();
            lockBatch();
            batchVertices = 4;
            batchTriangles = 2;
        }
        if (!lockPointer)
            continue;

        DWORD colour;
        // Copies the bits unchanged, which relies on Color having the layout of a D3D colour
        // value.
        memcpy(&colour, &particle->colour, sizeof(colour));
        ParticleVertex* out = reinterpret_cast<ParticleVertex*>(lockPointer);
        const vec3d& p = particle->position;
        vec3d corner;
        // The corners run upper left, lower left, lower right, upper right. The nested calls use
        // corner as operand and result at once, so plus and minus have to cope with an output that
        // is also an input.
        writeVertex(out[0], vec3d::plus(corner, vec3d::minus(corner, p, x), y), colour, 0.5f - a - c, 0.5f - b - d);
        writeVertex(out[1], vec3d::minus(corner, vec3d::minus(corner, p, x), y), colour, 0.5f - a + c, 0.5f - b + d);
        writeVertex(out[2], vec3d::minus(corner, vec3d::plus(corner, p, x), y), colour, 0.5f + a + c, 0.5f + b + d);
        writeVertex(out[3], vec3d::plus(corner, vec3d::plus(corner, p, x), y), colour, 0.5f + a - c, 0.5f + b - d);
        lockPointer += 4 * kVertexSize;
    }
    // Needed even when no quad was written, as the buffer is still locked; an empty batch leaves
    // the ring offset where it was.
    flushBatch();
}

void ParticleSystem::render(int update)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!d3d || !vertexBuffer || !emitters.getHead())
        return;
    beginStates(d3d);
    // Read once, so that all emitters of the pass move by the same step.
    float step = Timer::frameFactor.load();
    D3D::Device::SwapChain* view = D3D::Device::currentView;
    vec3d cameraRight = view ? view->camera.right : vec3d(1.0f, 0.0f, 0.0f);
    vec3d cameraUp = view ? view->camera.up : vec3d(0.0f, 1.0f, 0.0f);
    bool masked = D3D::getDevice()->renderMask != 0;

    SCList<Emitter>::Node* next = nullptr;
    for (SCList<Emitter>::Node* node = emitters.getHead(); node; node = next) {
        next = node->next;
        Emitter* emitter = node->element;
        // Tested before the empty check, so a stopped emitter stays registered even without
        // particles.
        if (emitter->stopped)
            continue;
        // This skips the emitter's update as well as its drawing.
        if (masked && emitter->hiddenInReflections)
            continue;
        // An emitter whose last particle died in drawEmitter is dropped by the next render call
        // that reaches this check. Clearing stopped afterwards does not register it again.
        if (!emitter->particles.getHead()) {
            emitter->systemNode = nullptr;
            emitter->stopped = 1;
            node->unlink();
            if (emitter->deleteWhenEmpty)
                delete emitter;
            continue;
        }
        drawEmitter(d3d, emitter, update, step, cameraRight, cameraUp);
    }
    endStates(d3d);
}
