// Particle emitters on the real device: batches through the ring buffer, particle and emitter
// removal, motion, the reflection pass and the drawn quad.
#include "RenderViewFixture.h"
#include "RingRecorder.h"

#include "core/Color.h"
#include "core/Timer.h"
#include "nature/ParticleSystem.h"
#include "render/StructTexture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

typedef ParticleSystem::Particle Particle;
typedef ParticleSystem::Emitter Emitter;

// Lies outside the fixture because the callbacks are plain functions without access to it. SetUp
// sets it back to zero for each test.
int callbackCalls = 0;

// The return value decides the particle's fate: 1 keeps it and 0 removes it.
int keepParticle(Particle*)
{
    ++callbackCalls;
    return 1;
}

// Particles marked with callbackInts[0] = 1 die.
int killMarked(Particle* particle)
{
    // Counted before the decision, so a particle that dies in this call is included.
    ++callbackCalls;
    return particle->callbackInts[0] == 1 ? 0 : 1;
}

int countParticles(const Emitter& emitter)
{
    return *emitter.particles.getCountRef();
}

// Drives the view's own particle system and watches its ring buffer. Emitters register themselves
// with that system when they are constructed, so a test only creates them, renders a frame and
// looks at the recorded locks, the particles and the emitter list.
class ParticleSystemTest : public RenderViewFixture
{
protected:
    void SetUp() override
    {
        RenderViewFixture::SetUp();
        if (IsSkipped())
            return;
        system = view->particles;
        if (!system || !system->vertexBuffer || !system->indexBuffer)
            GTEST_SKIP() << "the view has no particle buffers";
        // The tests expect the first lock at a known place in the ring, whatever was drawn before.
        system->ringOffset = 0;
        callbackCalls = 0;
        Timer::frameFactor = 1.0f;
        D3D::getDevice()->renderMask = 0;
    }

    void TearDown() override
    {
        // Both values are shared beyond this fixture and some tests change them. Resetting them
        // here also covers a test that a failed assertion ended early.
        D3D::getDevice()->renderMask = 0;
        Timer::frameFactor = 1.0f;
        RenderViewFixture::TearDown();
    }

    // A started emitter of count particles, visible unless hidden, showing in reflections
    // unless hiddenInReflections.
    std::unique_ptr<Emitter> makeEmitter(int count, bool hidden, Emitter::UpdateFunction update = keepParticle,
                                         bool hiddenInReflections = false)
    {
        // The constructor creates all count particles at once, so they can be adjusted right away.
        // The emitter is destroyed at the end of the test body, before TearDown and before the
        // texture member it was given.
        std::unique_ptr<Emitter> emitter(new Emitter(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, view, texture, update,
                                                     count, 0, 0, hiddenInReflections ? 0 : 1, 0));
        for (SCList<Particle>::Node* node = emitter->particles.getHead(); node; node = node->next)
            node->element->hidden = hidden ? 1 : 0;
        // An emitter left stopped is neither run nor drawn, so it has to be started here.
        emitter->stopped = 0;
        return emitter;
    }

    // A non-zero update moves the particles and runs their callbacks before drawing; zero only
    // draws.
    void renderFrame(int update)
    {
        device->BeginScene();
        system->render(update);
        device->EndScene();
    }

    ParticleSystem* system = nullptr;
    StructTexture texture;
};

TEST_F(ParticleSystemTest, VisibleParticlesFillBatchesOf255QuadsAroundTheRing)
{
    // 8000 particles are 31 x 255 + 95, enough to go round the ring of four batches eight times.
    std::unique_ptr<Emitter> snow = makeEmitter(8000, false);
    RingRecorder recorder(device, system->vertexBuffer);
    ASSERT_TRUE(recorder.isActive());
    renderFrame(1);

    // 31 full batches of 255 quads and one of 95; the ring wraps every four batches.
    ASSERT_EQ(32u, recorder.locks.size());
    ASSERT_EQ(32u, recorder.draws.size());
    for (size_t i = 0; i < recorder.locks.size(); ++i) {
        SCOPED_TRACE(i);
        UINT offset = static_cast<UINT>(i % 4) * 1024;
        EXPECT_EQ(offset * 24, recorder.locks[i].offset);
        // A whole slot of 1024 vertices is locked even though 255 quads need only 1020, and the
        // last batch even fewer.
        EXPECT_EQ(1024u * 24, recorder.locks[i].size);
        EXPECT_EQ(offset == 0 ? static_cast<DWORD>(D3DLOCK_DISCARD) : static_cast<DWORD>(D3DLOCK_NOOVERWRITE),
                  recorder.locks[i].flags);
        EXPECT_EQ(1024u, recorder.draws[i].vertices);
        // Two triangles for each quad: 510 for a full batch and 190 for the 95 quads at the end.
        EXPECT_EQ(i + 1 < recorder.draws.size() ? 510u : 190u, recorder.draws[i].triangles);
    }
    // 32 batches end exactly after the eighth round, so the offset is back at 0.
    EXPECT_EQ(0, system->ringOffset);
    EXPECT_EQ(8000, callbackCalls);
}

TEST_F(ParticleSystemTest, HiddenParticlesLockOnceDrawNothingAndKeepTheOffset)
{
    std::unique_ptr<Emitter> emitter = makeEmitter(50, true);
    // Starting away from 0 tells an offset that was kept from one that was reset.
    system->ringOffset = 2048;
    RingRecorder recorder(device, system->vertexBuffer);
    ASSERT_TRUE(recorder.isActive());
    renderFrame(1);

    ASSERT_EQ(1u, recorder.locks.size());
    EXPECT_EQ(2048u * 24, recorder.locks[0].offset);
    EXPECT_EQ(static_cast<DWORD>(D3DLOCK_NOOVERWRITE), recorder.locks[0].flags);
    // The buffer is locked before it is known whether any particle is visible. With nothing
    // written there is no draw, and the slot is free for the next user.
    EXPECT_TRUE(recorder.draws.empty());
    EXPECT_EQ(2048, system->ringOffset);
    // Hidden particles are still updated; hiding only concerns the drawing.
    EXPECT_EQ(50, callbackCalls);
}

TEST_F(ParticleSystemTest, EachEmitterStartsANewBatch)
{
    std::unique_ptr<Emitter> first = makeEmitter(3, false);
    std::unique_ptr<Emitter> second = makeEmitter(5, false);
    RingRecorder recorder(device, system->vertexBuffer);
    ASSERT_TRUE(recorder.isActive());
    renderFrame(1);

    ASSERT_EQ(2u, recorder.locks.size());
    EXPECT_EQ(0u, recorder.locks[0].offset);
    EXPECT_EQ(static_cast<DWORD>(D3DLOCK_DISCARD), recorder.locks[0].flags);
    // The first emitter filled just 12 vertices, yet the second starts at the next slot of 1024: a
    // batch is not shared between emitters.
    EXPECT_EQ(1024u * 24, recorder.locks[1].offset);
    EXPECT_EQ(static_cast<DWORD>(D3DLOCK_NOOVERWRITE), recorder.locks[1].flags);
    ASSERT_EQ(2u, recorder.draws.size());
    EXPECT_EQ(6u, recorder.draws[0].triangles);
    EXPECT_EQ(10u, recorder.draws[1].triangles);
    EXPECT_EQ(2048, system->ringOffset);
}

TEST_F(ParticleSystemTest, DeadParticlesGoAtOnceAndTheEmptyEmitterAtTheNextRender)
{
    std::unique_ptr<Emitter> emitter = makeEmitter(6, false, killMarked);
    int index = 0;
    // Marks the particles at index 0 and 3, so the head and one from the middle are removed and
    // four stay.
    for (SCList<Particle>::Node* node = emitter->particles.getHead(); node; node = node->next, ++index)
        node->element->callbackInts[0] = index % 3 == 0 ? 1 : 0;
    renderFrame(1);
    EXPECT_EQ(4, countParticles(*emitter));
    for (SCList<Particle>::Node* node = emitter->particles.getHead(); node; node = node->next)
        EXPECT_EQ(0, node->element->callbackInts[0]);

    // Now all of them die in one pass, so the walk through the list has to go on although each
    // node it visits is removed.
    for (SCList<Particle>::Node* node = emitter->particles.getHead(); node; node = node->next)
        node->element->callbackInts[0] = 1;
    renderFrame(1);
    EXPECT_EQ(0, countParticles(*emitter));
    // The render that removed the last particle leaves the emitter in the system; only the next
    // one finds it empty, unlinks it and marks it stopped. The object itself still belongs to the
    // test.
    EXPECT_NE(nullptr, emitter->systemNode);
    EXPECT_EQ(0, emitter->stopped);

    renderFrame(1);
    EXPECT_EQ(nullptr, emitter->systemNode);
    EXPECT_EQ(1, emitter->stopped);
    EXPECT_EQ(nullptr, system->emitters.getHead());
}

TEST_F(ParticleSystemTest, AnEmptyEmitterThatDeletesItselfLeavesTheList)
{
    // The final argument makes the emitter delete itself, so it is held by a raw pointer: a
    // unique_ptr would delete it a second time. After the render the pointer must not be used.
    Emitter* emitter = new Emitter(D3DBLEND_ONE, D3DBLEND_ONE, view, texture, keepParticle, 0, 0, 0, 1, 1);
    emitter->stopped = 0;
    ASSERT_EQ(emitter, system->emitters.getHead()->element);
    renderFrame(1);
    EXPECT_EQ(nullptr, system->emitters.getHead());
}

// Two particles with equal velocity differ only in noMotion. With a time step of 2, the velocity
// (1, 2, -3) takes the first to (2, 4, -6).
TEST_F(ParticleSystemTest, ParticlesMoveByTheTimeStepUnlessTheCallbackMovesThem)
{
    std::unique_ptr<Emitter> emitter = makeEmitter(2, false);
    Particle* moving = emitter->particles.getHead()->element;
    Particle* still = emitter->particles.getTail()->element;
    moving->velocity = vec3d(1.0f, 2.0f, -3.0f);
    still->velocity = vec3d(1.0f, 2.0f, -3.0f);
    still->noMotion = 1;
    Timer::frameFactor = 2.0f;

    renderFrame(1);
    EXPECT_FLOAT_EQ(2.0f, moving->age);
    EXPECT_FLOAT_EQ(2.0f, moving->position.x);
    EXPECT_FLOAT_EQ(4.0f, moving->position.y);
    EXPECT_FLOAT_EQ(-6.0f, moving->position.z);
    // With noMotion set the system leaves the age alone too, so both are up to the callback.
    EXPECT_FLOAT_EQ(0.0f, still->age);
    EXPECT_TRUE(still->position.isZero());

    // Without updating nothing moves and no callback runs.
    callbackCalls = 0;
    renderFrame(0);
    EXPECT_FLOAT_EQ(2.0f, moving->position.x);
    EXPECT_EQ(0, callbackCalls);
}

TEST_F(ParticleSystemTest, ReflectionPassSkipsHiddenEmittersAndRunsNoCallbacks)
{
    std::unique_ptr<Emitter> hidden = makeEmitter(4, false, keepParticle, true);
    std::unique_ptr<Emitter> shown = makeEmitter(4, false, keepParticle, false);
    // A non-zero mask marks the reflection pass, in which emitters created without the reflection
    // flag are left out.
    D3D::getDevice()->renderMask = 1;
    RingRecorder recorder(device, system->vertexBuffer);
    ASSERT_TRUE(recorder.isActive());
    renderFrame(0);

    ASSERT_EQ(1u, recorder.locks.size());
    ASSERT_EQ(1u, recorder.draws.size());
    // Only the four quads of the shown emitter; the hidden one does not even lock the buffer.
    EXPECT_EQ(8u, recorder.draws[0].triangles);
    EXPECT_EQ(0, callbackCalls);

    // Unmasked, both are drawn again.
    D3D::getDevice()->renderMask = 0;
    recorder.clear();
    renderFrame(0);
    EXPECT_EQ(2u, recorder.draws.size());
}

TEST_F(ParticleSystemTest, StoppedEmittersAreNeitherRunNorDrawn)
{
    std::unique_ptr<Emitter> emitter = makeEmitter(4, false);
    emitter->stopped = 1;
    RingRecorder recorder(device, system->vertexBuffer);
    ASSERT_TRUE(recorder.isActive());
    renderFrame(1);
    // Unlike an emitter whose particles are all hidden, a stopped one is passed over before the
    // lock.
    EXPECT_TRUE(recorder.locks.empty());
    EXPECT_EQ(0, callbackCalls);
}

TEST_F(ParticleSystemTest, QuadMapsTheTextureWithItsOriginAtTheTopLeft)
{
    // Quadrants: red top left, green top right, blue bottom left, white bottom right.
    texture.create(L"particle-quadrants", 2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    IDirect3DTexture9* d3dTexture = texture.getD3DTexture();
    ASSERT_NE(nullptr, d3dTexture);
    D3DLOCKED_RECT rect;
    ASSERT_EQ(D3D_OK, d3dTexture->LockRect(0, &rect, nullptr, 0));
    uint8_t* bits = static_cast<uint8_t*>(rect.pBits);
    reinterpret_cast<uint32_t*>(bits)[0] = 0xFFFF0000u;
    reinterpret_cast<uint32_t*>(bits)[1] = 0xFF00FF00u;
    // The second row starts Pitch bytes further on, which may be more than the 8 bytes that two
    // texels take.
    reinterpret_cast<uint32_t*>(bits + rect.Pitch)[0] = 0xFF0000FFu;
    reinterpret_cast<uint32_t*>(bits + rect.Pitch)[1] = 0xFFFFFFFFu;
    d3dTexture->UnlockRect(0);

    std::unique_ptr<Emitter> emitter = makeEmitter(1, false);
    Particle* particle = emitter->particles.getHead()->element;
    particle->position = vec3d(0.0f, 0.0f, 4.0f);

    // Black is the background against which the samples outside the quad are judged.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    // Point sampling gives each quadrant one flat colour; linear filtering would mix neighbours
    // and spoil the exact comparison.
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    renderFrame(1);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);

    const D3DPRESENT_PARAMETERS& parameters = view->presentParameters();
    intvec2d size(static_cast<int>(parameters.BackBufferWidth), static_cast<int>(parameters.BackBufferHeight));
    struct Case {
        float x, y;
        uint32_t colour;
    };
    // Points in world units around the particle's centre, on its plane at z = 4. Those 0.5 off the
    // centre fall inside the four quadrants, and those 1.5 off lie beyond the quad and must stay
    // black.
    const Case cases[] = {
        {-0.5f, 0.5f, 0xFF0000u}, {0.5f, 0.5f, 0x00FF00u}, {-0.5f, -0.5f, 0x0000FFu},
        {0.5f, -0.5f, 0xFFFFFFu}, {-1.5f, 0.0f, 0x000000u}, {0.0f, 1.5f, 0x000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        vec3d point(c.x, c.y, 4.0f);
        // Turns the point into pixel coordinates in place, so x and y afterwards name the pixel to
        // read.
        point.projectToScreen(view->camera.viewProjection, size);
        EXPECT_EQ(c.colour, capturedPixel(view, static_cast<int>(point.x), static_cast<int>(point.y)));
    }
    texture.release();
}

} // namespace
