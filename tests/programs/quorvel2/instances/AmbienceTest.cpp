// The ambience kinds in a room: snow's flakes and switch, fire's sources, flames, lights and
// sounds, and the butterflies' releases from their hover box.
#include "FunctionKindsFixture.h"

#include "core/FileArray.h"
#include "core/Timer.h"
#include "decorations/DecoMesh.h"
#include "decorations/DecorationLight.h"
#include "functions/ButterfliesInstance.h"
#include "functions/ChristmasBalls.h"
#include "functions/FireInstance.h"
#include "functions/SnowInstance.h"
#include "functions/TeddyBearInstance.h"
#include "platform/DialogMenu.h"
#include "platform/SoundData.h"
#include "platform/SoundFile.h"
#include "resources/ChristmasBallsResources.h"
#include "resources/FireResources.h"

#include <stdlib.h>

#include <cmath>
#include <vector>

namespace {

// In F, names such as Fire and Snow stand for both a class and a value: kindBit(F::Fire) takes the
// value. That is why the tests write "class F::Fire" when they declare a variable; without the
// keyword the value would hide the class.
typedef DecoManager::Functions F;
typedef F::Snow::Instance SnowInstance;
typedef F::Fire::Instance FireInstance;
typedef F::Butterflies::Instance ButterfliesInstance;

// A step of one frame at 35 frames a second.
struct FrameFactor
{
    // The factor is global to the whole test program, so the old value is kept and put back by the
    // destructor, also when an ASSERT leaves the test early. Objects can be nested: the inner one
    // restores the outer one's value. A factor of 0 makes time stand still.
    explicit FrameFactor(float value) : saved(Timer::frameFactor.load()) { Timer::frameFactor.store(value); }
    ~FrameFactor() { Timer::frameFactor.store(saved); }
    float saved;
};

// The three extents differ (4, 2 and 8), so a mix-up of axes shows. In a room, z grows towards the
// floor, which makes max.z = 8 the floor and min.z = 0 the top.
bbox3d testBox()
{
    bbox3d box;
    box.min = vec3d(-2.0f, -1.0f, 0.0f);
    box.max = vec3d(2.0f, 1.0f, 8.0f);
    return box;
}

// A stand-alone emitter whose particles the tests step by hand.
struct HandEmitter
{
    explicit HandEmitter(void* owner, ParticleSystem::Emitter::UpdateFunction update)
        : emitter(3, 2, nullptr, StructTexture(), update, 0, 1, 0, 0, 0)
    {
        // A step function is static and receives only the particle, so its owner travels as an
        // address in the first word of the particle's emitter. The owner must live as long as the
        // emitter is stepped.
        emitter.callbackWords[0] = reinterpret_cast<uintptr_t>(owner);
    }
    ParticleSystem::Emitter emitter;
};

} // namespace

// ---- Snow.

TEST(SnowFlakes, FirstStepPlacesEachFlakeInTheBoxWithItsRanges)
{
    FrameFactor frame(1.0f);
    const bbox3d box = testBox();
    class F::Snow definition(nullptr);
    struct Case { int fallMode; bool fallsAlongZ, fallsAlongY; };
    // The third mode, 3, is neither of the two named ones and covers the path where a flake is
    // placed but gets no velocity.
    for (const Case& c : {Case{SnowInstance::fallRoom, true, false}, Case{SnowInstance::fallPreview, false, true},
                          Case{3, false, false}}) {
        SCOPED_TRACE(c.fallMode);
        // No view and no decoration are given: the test steps the flakes through its own emitter,
        // and the box supplies the only geometry needed.
        SnowInstance snow(definition, nullptr, nullptr, &box, nullptr, c.fallMode);
        HandEmitter hand(&snow, SnowInstance::flakeStep);
        // A fixed seed repeats the same random draws in each run, so the statistical limits below
        // cannot fail by chance from run to run.
        srand(7);
        int active = 0;
        for (int i = 0; i < 400; ++i) {
            ParticleSystem::Particle flake(&hand.emitter);
            // The particle is new, so this one call has to place it and draw its speed, size and
            // threshold.
            ASSERT_EQ(1, SnowInstance::flakeStep(&flake));
            EXPECT_GE(flake.position.x, box.min.x);
            EXPECT_LE(flake.position.x, box.max.x);
            EXPECT_GE(flake.position.y, box.min.y);
            EXPECT_LE(flake.position.y, box.max.y);
            EXPECT_GE(flake.position.z, box.min.z);
            EXPECT_LE(flake.position.z, box.max.z);
            if (c.fallsAlongZ) {
                // The fall speed is a whole number from 60 to 99 times 0.0009, that is 0.054 to
                // 0.0891 per frame; 1e-6 allows for float rounding.
                EXPECT_GE(flake.velocity.z, 60 * 0.0009f - 1e-6f);
                EXPECT_LE(flake.velocity.z, 99 * 0.0009f + 1e-6f);
            } else {
                EXPECT_NEAR(0.0f, flake.velocity.z, 0.02f) << "sways only a little";
            }
            if (c.fallsAlongY) {
                // The preview has y pointing up, so the same range of speeds appears with a minus
                // sign: -0.0891 to -0.054.
                EXPECT_LE(flake.velocity.y, -60 * 0.0009f + 1e-6f);
                EXPECT_GE(flake.velocity.y, -99 * 0.0009f - 1e-6f);
                EXPECT_NEAR(0.0f, flake.velocity.x, 0.02f) << "sways only a little";
            }
            if (!c.fallsAlongZ && !c.fallsAlongY) {
                EXPECT_TRUE(flake.velocity.isZero()) << "other modes neither fall nor sway";
            }
            // Half sizes run from 50 to 149 times 0.0002, that is 0.01 to 0.0298. Width and height
            // must be equal, so the flake stays square.
            EXPECT_GE(flake.halfSize.x, 50 * 0.0002f - 1e-6f);
            EXPECT_LE(flake.halfSize.x, 149 * 0.0002f + 1e-6f);
            EXPECT_EQ(flake.halfSize.x, flake.halfSize.y);
            // Each flake keeps its own threshold and takes part while the density reaches it. At a
            // density of 0.5, a flake with 0.3 is active and one with 0.7 is not.
            const float threshold = flake.callbackFloats[0];
            EXPECT_GT(threshold, 0.0f);
            EXPECT_LE(threshold, 1.0f);
            EXPECT_EQ(threshold <= snow.getDensity() ? 1 : 0, flake.callbackFlags[0]);
            EXPECT_EQ(1, flake.hidden) << "a flake shows only after its first wrap";
            active += flake.callbackFlags[0];
        }
        // With 400 flakes, half would be 200; the limits leave 50 on either side for the spread of
        // the random draws.
        EXPECT_GT(active, 150);
        EXPECT_LT(active, 250) << "about half the flakes take part";
    }
}

TEST(SnowFlakes, OnlyActiveFlakesShowAndThatAtTheirFirstWrap)
{
    FrameFactor frame(1.0f);
    const bbox3d box = testBox();
    class F::Snow definition(nullptr);
    SnowInstance snow(definition, nullptr, nullptr, &box, nullptr, SnowInstance::fallRoom);
    HandEmitter hand(&snow, SnowInstance::flakeStep);
    srand(11);
    int shown = 0, kept = 0;
    for (int i = 0; i < 200; ++i) {
        ParticleSystem::Particle flake(&hand.emitter);
        SnowInstance::flakeStep(&flake);
        // The flake is stepped by hand, so the test gives it an age itself; the next steps then
        // treat it as already placed and do not choose a new position.
        flake.age = 1.0f;
        const bool active = flake.callbackFlags[0] != 0;
        // Just short of the floor, at 7.99. This checks that being near the edge is not enough to
        // make an active flake visible.
        flake.position.z = box.max.z - 0.01f;
        SnowInstance::flakeStep(&flake);
        EXPECT_EQ(1, flake.hidden) << "no wrap yet";
        // Past the floor: an active flake comes in again at the top and shows; the others
        // stay where they are, hidden.
        flake.position.z = box.max.z + 0.5f;
        SnowInstance::flakeStep(&flake);
        // The wrap takes off the box height and keeps the overshoot: 8.5 becomes 0.5, not 0. The
        // tolerance of 1e-4 is far below the slowest fall of 0.054 per frame, so flakeStep may set
        // the velocity but must not apply it to the position.
        EXPECT_NEAR(active ? box.min.z + 0.5f : box.max.z + 0.5f, flake.position.z, 1e-4f);
        EXPECT_EQ(active ? 0 : 1, flake.hidden);
        shown += active ? 1 : 0;
        kept += active ? 0 : 1;
    }
    // Both kinds have to occur, or the checks in the loop would have covered only one of their two
    // branches.
    EXPECT_GT(shown, 0);
    EXPECT_GT(kept, 0);
}

TEST_F(FunctionKindsTest, SnowSwitchedOffStaysOffThroughTheRecordAndOnlyThenIdles)
{
    const bbox3d box = roomBox();
    class F::Snow definition(nullptr);
    // The null before the fall mode is the stored record: without one the instance is a new
    // placement and starts switched on.
    SnowInstance fresh(definition, view, nullptr, &box, nullptr, SnowInstance::fallRoom);
    EXPECT_TRUE(fresh.isOn()) << "a new placement snows";
    EXPECT_FALSE(fresh.canIdle());
    ASSERT_NE(nullptr, fresh.getEmitter());
    // The particles are a linked list, so they are counted by walking it; the whole number of
    // flakes must exist from the start.
    EXPECT_EQ(SnowInstance::flakeCount, [&] {
        int n = 0;
        for (auto* node = fresh.getEmitter()->particles.getHead(); node; node = node->next)
            ++n;
        return n;
    }());

    DialogMenu on;
    on.reset();
    fresh.addMenuItems(nullptr, shownBy, on);
    ASSERT_EQ(1, GetMenuItemCount(on.getMenu()));
    // GetMenuState returns -1 for a command it does not find, which has the checked bit set as
    // well. The item count is therefore asserted first, which at least rules out an empty menu.
    EXPECT_EQ(UINT(MF_CHECKED), GetMenuState(on.getMenu(), SnowInstance::commandSnow, MF_BYCOMMAND) & MF_CHECKED);

    // The command toggles. Switching off has to reach the host exactly once as a clear and once as
    // a wake.
    fresh.onCommand(SnowInstance::commandSnow, shownBy);
    EXPECT_FALSE(fresh.isOn());
    EXPECT_TRUE(fresh.canIdle());
    EXPECT_EQ(1u, functionHost.cleared.size());
    EXPECT_EQ(1u, functionHost.woken.size());
    DialogMenu off;
    off.reset();
    fresh.addMenuItems(nullptr, shownBy, off);
    ASSERT_EQ(1, GetMenuItemCount(off.getMenu()));
    EXPECT_EQ(0u, GetMenuState(off.getMenu(), SnowInstance::commandSnow, MF_BYCOMMAND) & MF_CHECKED);

    BaseEntityData record;
    // 0x8 is the bit snow uses for "on"; 0x100 stands for a bit of some other owner. Writing must
    // change only the first: 0x108 becomes 0x100 while snow is off.
    record.flags = 0x8 | 0x100;
    fresh.writeData(record);
    EXPECT_EQ(0x100, record.flags);
    // The constructor reads the state from the record, so this instance has to start switched off
    // although new placements start on.
    SnowInstance reloaded(definition, view, nullptr, &box, &record, SnowInstance::fallRoom);
    EXPECT_FALSE(reloaded.isOn());

    reloaded.onCommand(SnowInstance::commandSnow, shownBy);
    reloaded.writeData(record);
    // Switched on again, the bit returns beside the untouched one: 0x100 | 0x8 = 0x108.
    EXPECT_EQ(0x108, record.flags);
    SnowInstance again(definition, view, nullptr, &box, &record, SnowInstance::fallRoom);
    EXPECT_TRUE(again.isOn());
    EXPECT_FALSE(again.canIdle());
}

// ---- Fire.

namespace {

// The flame of a fresh particle of the source at phase t.
struct Flame
{
    Flame(F::Fire::Source& source, float scale, bool preview)
    {
        object.source = &source;
        // For a fire particle the owner word holds the Object, not the instance. It replaces the
        // null that hand was built with, because the Object's address is filled in only here.
        hand.emitter.callbackWords[0] = reinterpret_cast<uintptr_t>(&object);
        hand.emitter.callbackFlags[0] = preview ? 1 : 0;
        hand.emitter.callbackFloats[0] = scale;
        // Three different coordinates, so a test can tell which axis the flame has moved along.
        hand.emitter.callbackVectors[0] = vec3d(1.0f, 2.0f, 3.0f);
    }
    // Detaches the borrowed source before the object member is destroyed; the source belongs to
    // the test.
    ~Flame() { object.source = nullptr; }

    FireInstance::Object object;
    HandEmitter hand{nullptr, FireInstance::particleStep};
};

// A 16-bit mono WAV of a few samples.
void makeWav(FileArray& out)
{
    const int samples = 64;
    const uint32_t dataBytes = samples * 2;
    // The numbers are written in memory order, which is little-endian on Windows, as the RIFF
    // format requires.
    auto u32 = [&](uint32_t v) { out.write(&v, 4); };
    auto u16 = [&](uint16_t v) { out.write(&v, 2); };
    out.write("RIFF", 4);
    // The RIFF size counts everything after its own eight bytes: 36 bytes of header and 128 bytes
    // of samples give 164, for a file of 172 bytes.
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(22050);
    // Bytes per second must agree with the other fields: 22050 samples of 2 bytes, one channel,
    // make 44100.
    u32(44100);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    for (int i = 0; i < samples; ++i)
        u16(static_cast<uint16_t>(i * 300));
}

} // namespace

TEST(FireFlames, APhaseZeroFlameIsDarkAtTheEmitterAndAPhaseOneFlameHasItsFinalSize)
{
    // With a factor of 0 a step does not advance the phase, so the values put into
    // callbackFloats[0] below are evaluated exactly.
    FrameFactor frame(0.0f);
    F::Fire::Source source;
    source.setLooks(F::Fire::candle);
    struct Case { bool preview; };
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "placed");
        Flame flame(source, 2.0f, preview);
        ParticleSystem::Particle particle(&flame.hand.emitter);
        // This first step sets the new particle up and draws its random values. Only after it does
        // a phase written by the test have a size and a speed to work with.
        FireInstance::particleStep(&particle);
        EXPECT_EQ(1, particle.noMotion) << "the step alone moves the flame";
        // Phase 0: no intensity, at the emitter.
        particle.callbackFloats[0] = 0.0f;
        FireInstance::particleStep(&particle);
        EXPECT_EQ(0, particle.colour.r);
        EXPECT_EQ(0, particle.colour.g);
        EXPECT_EQ(0, particle.colour.b);
        EXPECT_FLOAT_EQ(1.0f, particle.position.x);
        EXPECT_FLOAT_EQ(2.0f, particle.position.y);
        EXPECT_FLOAT_EQ(3.0f, particle.position.z);
        // Phase 1: size1 x the emitter scale, risen by the whole height.
        particle.callbackFloats[0] = 1.0f;
        // Float 4 is the particle's final size and float 6 its rise, both before scaling. They are
        // read before the step so that the expectations rest on the drawn values.
        const float size1 = particle.callbackFloats[4];
        const float speed = particle.callbackFloats[6];
        FireInstance::particleStep(&particle);
        EXPECT_FLOAT_EQ(size1 * 2.0f, particle.halfSize.x);
        // With the candle's final size 0.60 and violence 0.10, the upper limit is 0.2 * 0.60 =
        // 0.12 and the lower 0.9 * 0.12 = 0.108: violence sets how far a flame may fall short of
        // the full size.
        EXPECT_GE(size1, (1.0f - source.violence) * 0.2f * source.finalSize - 1e-6f);
        EXPECT_LE(size1, 0.2f * source.finalSize + 1e-6f);
        // The rise is the emitter scale times the speed, here 2 * speed. Only the axis differs:
        // the preview has y up, while in a room up is towards smaller z.
        if (preview) {
            EXPECT_NEAR(2.0f + 2.0f * speed, particle.position.y, 1e-5f) << "rises along +y";
        } else {
            EXPECT_NEAR(3.0f - 2.0f * speed, particle.position.z, 1e-5f) << "rises along -z";
        }
    }
}

TEST(FireFlames, APhasePastOneStartsAgainWithFreshValues)
{
    F::Fire::Source source;
    Flame flame(source, 1.0f, false);
    ParticleSystem::Particle particle(&flame.hand.emitter);
    // Time stands still for the whole test except in the inner block, whose own FrameFactor
    // restores this 0 when it ends.
    FrameFactor stand(0.0f);
    FireInstance::particleStep(&particle);
    particle.callbackFloats[0] = 0.99f;
    {
        FrameFactor frame(1.0f);
        FireInstance::particleStep(&particle);
    }
    // One frame at factor 1 adds 0.035: 0.99 becomes 1.025, and taking off 1 leaves 0.025. The
    // remainder is kept instead of starting from 0.
    EXPECT_NEAR(0.99f + 0.035f - 1.0f, particle.callbackFloats[0], 1e-5f);
    EXPECT_EQ(1, particle.callbackFlags[1]) << "restarts at its next step";
    // Time stands again, so this step only carries out the restart and clears its flag.
    FireInstance::particleStep(&particle);
    EXPECT_EQ(0, particle.callbackFlags[1]);
}

TEST(FireSources, PresetsAddingAndRemovingKeepTheListWithinItsBounds)
{
    class F::Fire fire(nullptr);
    float looks[6];
    fire.getSource(0)->setLooks(F::Fire::candle);
    fire.getSource(0)->getLooks(looks);
    const float candle[6] = {0.15f, 0.20f, 0.05f, 0.60f, 0.10f, 0.50f};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(candle[i], looks[i]);

    // A new fire has one source. Removing it is refused with -1 and the list stays as it is;
    // otherwise the result is the index of the new current source.
    EXPECT_EQ(-1, fire.removeSource(0)) << "the last source stays";
    EXPECT_EQ(1, fire.getSourceCount());
    F::Fire::Source* second = fire.addSource();
    F::Fire::Source* third = fire.addSource();
    ASSERT_NE(nullptr, third);
    // Of the sources 0, 1 and 2 the middle one goes, so the third moves down to index 1, and that
    // index is returned.
    EXPECT_EQ(1, fire.removeSource(1)) << "the successor becomes current";
    EXPECT_EQ(third, fire.getSource(1));
    (void)second;
    // Now index 1 is the last of two. Nothing moves into its place, so the current source falls
    // back to 0.
    EXPECT_EQ(0, fire.removeSource(1)) << "without a successor the predecessor";
    // addSource returns null once the list is full, which ends the loop. Without that limit it
    // would not stop.
    while (fire.addSource()) {
    }
    EXPECT_EQ(int(F::Fire::maxSources), fire.getSourceCount());
}

TEST_F(FunctionKindsTest, FireFollowsItsLightAndRestartsWithFreshFlames)
{
    // The test fire carries a light beside its one source.
    DecoManager::Package* hearth = testPackage(L"TestFire");
    ASSERT_NE(nullptr, hearth);
    auto* fire = static_cast<class F::Fire*>(hearth->getFunctions().getDefinition(F::Fire));
    ASSERT_NE(nullptr, fire);
    // The sound goes into the package's definition before the decoration is placed, because the
    // instance works from this definition.
    fire->getSource(0)->soundType = 1;
    makeWav(fire->getSource(0)->soundData);
    BaseEntityData stored;
    stored.matrix.m43 = 5.0f;
    Decoration* decoration = place(hearth, 4, &stored, false);
    ASSERT_NE(nullptr, decoration);
    auto* instance = static_cast<FireInstance*>(
        decoration->getFunctions().findInstance(FunctionManager::kindBit(F::Fire)));
    ASSERT_NE(nullptr, instance);
    ASSERT_EQ(1, instance->getObjectCount());
    FireInstance::Object* object = instance->getObject(0);
    // A source follows a light of its decoration or has a flicker of its own, not both: with a
    // light found, ownFlicker has to stay null.
    ASSERT_NE(nullptr, object->light) << "the hearth's light is the nearest";
    EXPECT_EQ(nullptr, object->ownFlicker);

    object->light->setPower(1.0f);
    // The light's power is looked at in preRender, so each change of setPower in this test takes
    // effect only with the next such call.
    instance->preRender(decoration->worldMatrix);
    ParticleSystem::Emitter* burning = object->emitter;
    ASSERT_NE(nullptr, burning);
    EXPECT_EQ(0, burning->stopped);

    object->light->setPower(0.0f);
    instance->preRender(decoration->worldMatrix);
    EXPECT_EQ(nullptr, object->emitter) << "switched off at the next frame";
    EXPECT_EQ(nullptr, object->sound);

    // Half power is enough to burn again; the fire does not wait for full brightness.
    object->light->setPower(0.5f);
    instance->preRender(decoration->worldMatrix);
    ASSERT_NE(nullptr, object->emitter);
    // Flag 0 still being clear shows that no particle carries its state over from before the
    // switch-off.
    for (auto* node = object->emitter->particles.getHead(); node; node = node->next)
        EXPECT_EQ(0, node->element->callbackFlags[0]) << "fresh particles";
}

TEST_F(FunctionKindsTest, FireObjectsFollowTheSourceList)
{
    class F::Fire fire(nullptr);
    // The last argument is the decoration. Without one there is no light to follow, so the object
    // needs its own flicker and burns all the time.
    FireInstance preview(fire, view, nullptr);
    EXPECT_EQ(1, preview.getObjectCount());
    EXPECT_NE(nullptr, preview.getObject(0)->ownFlicker) << "no light in the preview";
    EXPECT_NE(nullptr, preview.getObject(0)->emitter) << "burns without a light";
    fire.addSource();
    fire.addSource();
    // Adding a source does not touch the instance; update brings its objects in line with the
    // list, in the same order.
    preview.update();
    ASSERT_EQ(3, preview.getObjectCount());
    EXPECT_EQ(fire.getSource(2), preview.getObject(2)->source);

    // A read with as many sources replaces them: the objects follow the new ones.
    FileArray bytes(256);
    ASSERT_TRUE(fire.write(bytes));
    bytes.seek(0, 0);
    ASSERT_TRUE(fire.read(bytes));
    // The count is 3 before and after the read, so comparing counts would miss the change and
    // leave the objects with pointers to replaced sources. The update has to compare the sources
    // themselves.
    preview.update();
    ASSERT_EQ(3, preview.getObjectCount());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fire.getSource(i), preview.getObject(i)->source);
    EXPECT_EQ(nullptr, preview.getObject(0)->sound) << "the preview burns without sound";
}

TEST_F(FunctionKindsTest, TwoPackagesOwnFireSoundsStayApart)
{
    DecoManager::Package* lamp = package(L"ModernLamp", DecoManager::categoryRoomLight);
    DecoManager::Package* other = testPackage(FunctionPackages::names[0]);
    ASSERT_NE(nullptr, lamp);
    ASSERT_NE(nullptr, other);
    class F::Fire first(&lamp->getFunctions()), second(&other->getFunctions());
    for (class F::Fire* fire : {&first, &second}) {
        fire->addSource();
        for (int i = 0; i < 2; ++i) {
            fire->getSource(i)->soundType = 1;
            // All four sources get identical samples, so nothing in their content can tell them
            // apart; names and loaded data must still differ.
            makeWav(fire->getSource(i)->soundData);
        }
    }
    std::vector<String> names;
    std::vector<Audio::SoundData*> loaded;
    for (class F::Fire* fire : {&first, &second})
        for (int i = 0; i < 2; ++i) {
            Audio::File* file = fire->getSoundFile(i);
            ASSERT_NE(nullptr, file);
            // A second call must return the same file object, otherwise its name and identity
            // could not be relied on.
            EXPECT_EQ(fire->getSoundFile(i), file) << "made once";
            names.push_back(file->name);
            loaded.push_back(Audio::SoundData::acquire(file, 1, 4, 1));
            ASSERT_NE(nullptr, loaded.back());
        }
    // Compares each pair once: four sounds give six pairs, within one package as well as across
    // the two.
    for (size_t a = 0; a < names.size(); ++a)
        for (size_t b = a + 1; b < names.size(); ++b) {
            EXPECT_TRUE(stringsDiffer(names[a], names[b])) << a << " " << b;
            EXPECT_NE(loaded[a], loaded[b]) << a << " " << b;
        }
}

// ---- Butterflies.

namespace {

// The time the butterflies see. It is a global because the clock is a plain function pointer,
// which cannot carry a captured variable.
uint32_t butterflyNow = 0;

uint32_t butterflyClock()
{
    return butterflyNow;
}

} // namespace

class ButterflyReleases : public FunctionKindsTest
{
protected:
    void SetUp() override
    {
        FunctionKindsTest::SetUp();
        // The clock is static and shared by all instances, so the real one is kept and put back in
        // TearDown; later tests would otherwise run on a stopped clock.
        saved = ButterfliesInstance::clock;
        ButterfliesInstance::clock = butterflyClock;
        butterflyNow = 100000;
    }
    void TearDown() override
    {
        ButterfliesInstance::clock = saved;
        FunctionKindsTest::TearDown();
    }
    // Frames at 35 a second up to the time (ms after the build), none later; the free
    // butterflies.
    int runUntil(ButterfliesInstance& instance, uint32_t start, uint32_t until)
    {
        // 1000 / 35 is integer division, so a frame is 28 ms. The condition looks one frame ahead
        // and never passes the limit: for 1500 the last frame is at 53 * 28 = 1484 ms. The time
        // continues from the previous call, so the limits of successive calls must rise.
        while (butterflyNow + 1000 / 35 - start <= until) {
            butterflyNow += 1000 / 35;
            instance.update();
        }
        return ButterfliesInstance::countOf(instance.getFreeSwarm());
    }
    uint32_t (*saved)() = nullptr;
};

TEST_F(ButterflyReleases, OneLeavesTheHoverBoxEveryOneAndAHalfSeconds)
{
    DecoManager::Package* lamp = package(L"ModernLamp", DecoManager::categoryRoomLight);
    ASSERT_NE(nullptr, lamp);
    class F::Butterflies definition(&lamp->getFunctions());
    Decoration* decoration = stand(lamp, vec3d(0.0f, 0.0f, 4.0f));
    ASSERT_NE(nullptr, decoration);
    // The swarms need the view's insects; without them the checks below would have nothing to
    // count.
    ASSERT_NE(nullptr, view->insects);
    const uint32_t start = butterflyNow;
    ButterfliesInstance instance(definition, view, decoration);
    ASSERT_NE(nullptr, instance.getHoverSwarm());
    EXPECT_EQ(11, ButterfliesInstance::countOf(instance.getHoverSwarm()));
    EXPECT_EQ(0, ButterfliesInstance::countOf(instance.getFreeSwarm()));
    EXPECT_FALSE(instance.canIdle());

    EXPECT_EQ(0, runUntil(instance, start, 1500)) << "none before 1.5 s";
    // Exactly one more frame runs, at 54 * 28 = 1512 ms, the first one past 1.5 s. The next, at
    // 1540, would be beyond the limit.
    EXPECT_EQ(1, runUntil(instance, start, 1530));
    EXPECT_EQ(10, ButterfliesInstance::countOf(instance.getHoverSwarm()));
    const int after11 = runUntil(instance, start, 11000);
    // Seven releases of 1.5 s take 10.5 s. Waiting for whole frames delays them a little, so one
    // fewer is accepted.
    EXPECT_GE(after11, 6);
    EXPECT_LE(after11, 7);
    // Eleven releases need about 16.5 s, so 20 s leaves room for the frame delays and also shows
    // that nothing goes wrong once the box is empty.
    EXPECT_EQ(11, runUntil(instance, start, 20000));
    EXPECT_EQ(0, ButterfliesInstance::countOf(instance.getHoverSwarm())) << "the hover box is empty";
    EXPECT_EQ(ButterfliesInstance::freeCeiling, instance.getFreeSwarm()->box.max.z);
}

TEST_F(ButterflyReleases, APlacedDecorationWithButterfliesHoldsTheRoomAwake)
{
    DecoManager::Package* pot = testPackage(L"TestButterflies");
    ASSERT_NE(nullptr, pot);
    Decoration* decoration = stand(pot, vec3d(0.0f, 0.0f, 4.0f));
    ASSERT_NE(nullptr, decoration);
    // Here the decoration makes the instance itself from the package's functions, unlike the other
    // tests, which build one by hand.
    EXPECT_NE(nullptr, decoration->getFunctions().findInstance(FunctionManager::kindBit(F::Butterflies)));
    run(2);
    EXPECT_FALSE(decoration->canIdle());
    // One decoration that cannot idle is enough to keep the entity manager from letting the room
    // sleep.
    EXPECT_EQ(0, room->getEntityManager()->allAllowSleep());
}

TEST_F(ButterflyReleases, ADecorationInNoRoomKeepsThemAll)
{
    DecoManager::Package* lamp = package(L"ModernLamp", DecoManager::categoryRoomLight);
    ASSERT_NE(nullptr, lamp);
    class F::Butterflies definition(&lamp->getFunctions());
    BaseEntityData data;
    // The null after the view is the room. Nothing else about the butterflies differs from the
    // first release test.
    Decoration outside(view, nullptr, lamp, nullptr, &data, 4, false, true, nullptr);
    const uint32_t start = butterflyNow;
    ButterfliesInstance instance(definition, view, &outside);
    // The same 20 s that emptied the hover box above: without a room, no butterfly may leave.
    EXPECT_EQ(0, runUntil(instance, start, 20000));
    EXPECT_EQ(11, ButterfliesInstance::countOf(instance.getHoverSwarm()));
}

// ---- The teddy bear.

namespace {

typedef F::TeddyBear::Instance BearInstance;

uint32_t bearNow = 0;

uint32_t bearClock()
{
    return bearNow;
}

// False for NaN as well as for infinity in any coordinate, so one call covers both results of a
// division by zero.
bool finite(const vec3d& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

class TeddyBears : public FunctionKindsTest
{
protected:
    void SetUp() override
    {
        FunctionKindsTest::SetUp();
        // A skip in the base SetUp leaves only that function, so this one has to ask and return
        // too, before it loads a package the skipped fixture may not be ready for.
        if (IsSkipped())
            return;
        saved = BearInstance::clock;
        BearInstance::clock = bearClock;
        bearNow = 500000;
        savedFactor = Timer::frameFactor.load();
        savedSeconds = Timer::frameSeconds.load();
        // Factor and seconds must describe the same frame: 1.0 stands for 1/35 s. Both are global
        // and are restored in TearDown.
        Timer::frameFactor.store(1.0f);
        Timer::frameSeconds.store(1.0f / 35.0f);
        srand(5);
        bear = testPackage(L"TestBear");
        // A fatal failure in SetUp keeps the test body from running, so no test works with a bear
        // that has no clips.
        ASSERT_NE(nullptr, BearInstance::findBearMesh(bear)) << "the clips came through the package file";
    }
    void TearDown() override
    {
        BearInstance::clock = saved;
        Timer::frameFactor.store(savedFactor);
        Timer::frameSeconds.store(savedSeconds);
        FunctionKindsTest::TearDown();
    }
    static BearInstance* instanceOf(Decoration* decoration)
    {
        // When the decoration has no bear, the null from findInstance survives the cast, and the
        // callers check for it.
        return static_cast<BearInstance*>(
            decoration->getFunctions().findInstance(FunctionManager::kindBit(F::TeddyBear)));
    }
    // Frames of 1/35 s until the state is reached or frames ran out; true when reached.
    bool stepUntil(BearInstance& instance, int state, int frames = 3000)
    {
        // The state is tested before each frame, so a bear already in it takes no step. The frame
        // limit stops a bear that never gets there: 3000 frames of 28 ms are 84 s of bear time.
        for (int i = 0; i < frames && instance.getState() != state; ++i) {
            bearNow += 1000 / 35;
            instance.update();
        }
        return instance.getState() == state;
    }
    // A loaded bear that sat down (its first step done).
    BearInstance* seatedBear(Decoration*& decoration)
    {
        // It stands on the floor, at max.z, so no fall comes first. The decoration is handed back
        // through the reference; on failure the result is null.
        decoration = stand(bear, vec3d(0.0f, 0.0f, roomBox().max.z));
        BearInstance* instance = decoration ? instanceOf(decoration) : nullptr;
        if (instance)
            instance->update();
        return instance;
    }

    DecoManager::Package* bear = nullptr;
    uint32_t (*saved)() = nullptr;
    float savedFactor = 1.0f, savedSeconds = 0.0f;
};

TEST_F(TeddyBears, ANewBearFallsFromAboveAndLandsSeated)
{
    Decoration* decoration = place(bear, 4, nullptr, false);
    ASSERT_NE(nullptr, decoration);
    BearInstance* instance = instanceOf(decoration);
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ(BearInstance::falling, instance->getState());
    // Smaller z is higher, so -5 lies above the room and falling means a growing m43.
    EXPECT_FLOAT_EQ(-5.0f, decoration->worldMatrix.m43) << "starts above the room";
    EXPECT_FALSE(instance->canIdle());
    float last = decoration->worldMatrix.m43;
    for (int i = 0; i < 20; ++i) {
        instance->update();
        EXPECT_GE(decoration->worldMatrix.m43, last) << "falls towards the floor (+z)";
        last = decoration->worldMatrix.m43;
    }
    ASSERT_TRUE(stepUntil(*instance, BearInstance::seated));
    // The fall must be clamped: a step that goes past the floor may not leave the bear below it.
    EXPECT_FLOAT_EQ(roomBox().max.z, decoration->worldMatrix.m43) << "on the floor, not below";
    EXPECT_FALSE(instance->getPlayer()->isPlaying()) << "the landing clip has ended";
}

TEST_F(TeddyBears, ALoadedBearSitsWhereItWasAndPicksAGoal)
{
    Decoration* decoration = stand(bear, vec3d(1.0f, 0.5f, roomBox().max.z));
    ASSERT_NE(nullptr, decoration);
    BearInstance* instance = instanceOf(decoration);
    ASSERT_NE(nullptr, instance);
    // A bear from stored data waits in this state until its first update, which seats it without a
    // fall.
    EXPECT_EQ(BearInstance::loaded, instance->getState());
    instance->update();
    EXPECT_EQ(BearInstance::seated, instance->getState());
    EXPECT_FLOAT_EQ(1.0f, decoration->worldMatrix.m41);
    EXPECT_FLOAT_EQ(0.5f, decoration->worldMatrix.m42);
    EXPECT_FLOAT_EQ(roomBox().max.z, decoration->worldMatrix.m43) << "does not fall";
    const vec3d goal = instance->getTarget();
    EXPECT_TRUE(finite(goal));
    // The distance is squared: 0.2 means the goal lies more than about 0.45 away from the bear.
    EXPECT_GT(vec3d::distanceSquared(goal, decoration->worldMatrix.getRow(4)), 0.2f) << "a goal away from it";
    // The length of a matrix row is the scale along that axis. Turning the bear must preserve it,
    // or it would grow or shrink.
    EXPECT_NEAR(0.3f, decoration->worldMatrix.getRow(1).length(), 1e-4f) << "the bear's scale";
}

TEST_F(TeddyBears, ANeighbourCloserThanTheRootOf1Point7WakesItWithin350Ms)
{
    Decoration* decoration = nullptr;
    BearInstance* instance = seatedBear(decoration);
    ASSERT_NE(nullptr, instance);
    ASSERT_EQ(BearInstance::seated, instance->getState());
    const vec3d here = decoration->worldMatrix.getRow(4);
    // 1.35 is beyond the root of 1.7 (about 1.304): it sits on.
    Decoration* distant = stand(bear, vec3d(here.x + 1.35f, here.y, here.z));
    ASSERT_NE(nullptr, distant);
    // 20 frames of 28 ms are 560 ms, longer than the 350 ms between looks at the neighbours, so at
    // least one look has taken place and found nothing near enough.
    for (int i = 0; i < 20; ++i) {
        bearNow += 1000 / 35;
        instance->update();
    }
    EXPECT_EQ(BearInstance::seated, instance->getState());
    // 1.2 squared is 1.44 and below 1.7, whereas 1.35 squared was 1.8225. Only the matrix is
    // changed, so the bear has to notice the new position by itself.
    distant->worldMatrix.m41 = here.x + 1.2f;
    const uint32_t came = bearNow;
    ASSERT_TRUE(stepUntil(*instance, BearInstance::gettingUp, 40));
    // The wait can overshoot by up to one frame, since time moves in steps of 28 ms: 350 + 28 =
    // 378 ms at most.
    EXPECT_LE(bearNow - came, 350u + 1000u / 35u);

    // Getting up, crawling and settling down ignore neighbours and clicks.
    MouseRecord press;
    press.event = 1;
    ASSERT_TRUE(stepUntil(*instance, BearInstance::crawling));
    instance->onMouseDown(press);
    instance->update();
    EXPECT_EQ(BearInstance::crawling, instance->getState());
}

TEST_F(TeddyBears, AClickWakesASeatedBear)
{
    Decoration* decoration = nullptr;
    BearInstance* instance = seatedBear(decoration);
    ASSERT_NE(nullptr, instance);
    ASSERT_EQ(BearInstance::seated, instance->getState());
    MouseRecord press;
    press.event = 1;
    // This click goes through the decoration's functions, as one in the room does, and the state
    // changes at once, without an update in between.
    decoration->getFunctions().onMouseDown(press);
    EXPECT_EQ(BearInstance::gettingUp, instance->getState());
}

TEST_F(TeddyBears, AGoalAtTheStartGivesNoNaNAndTheBearSitsAgain)
{
    Decoration* decoration = nullptr;
    BearInstance* instance = seatedBear(decoration);
    ASSERT_NE(nullptr, instance);
    // The way to the goal now has length zero. Making a direction of it by dividing by that length
    // would give NaN, which would spread into the matrix.
    instance->setTarget(decoration->worldMatrix.getRow(4));
    instance->wake();
    ASSERT_TRUE(stepUntil(*instance, BearInstance::crawling));
    instance->update();
    EXPECT_TRUE(finite(decoration->worldMatrix.getRow(4)));
    EXPECT_TRUE(finite(decoration->worldMatrix.getRow(1)));
    // Comparisons with NaN are false, so a spoiled distance could keep the bear crawling for ever;
    // the frame limit in stepUntil turns that into a failed test.
    ASSERT_TRUE(stepUntil(*instance, BearInstance::seated));
    EXPECT_TRUE(finite(decoration->worldMatrix.getRow(4)));
    EXPECT_TRUE(finite(instance->getTarget()));
}

// ---- The Christmas balls' dialog.

TEST_F(FunctionKindsTest, BallTemplatesArePickedOnlyWhileASelectWaits)
{
    class F::ChristmasBalls balls(nullptr);
    // One name has a folder part and one has none, to cover both forms the dialog has to show.
    DecoManager::Mesh first(nullptr, String(L"Balls\\Red")), second(nullptr, String(L"Gold"));
    // Set before the dialog opens, so its first display already has to show this template.
    balls.templates[0] = &first;
    balls.open(IDD_CHRISTMAS_BALLS, nullptr, true);
    ASSERT_TRUE(balls.hwnd && IsWindow(balls.hwnd));
    EXPECT_EQ(L"Red", textOf(item(balls.hwnd, IDC_BALLS_MESH_1))) << "the name after its last separator";
    EXPECT_EQ(L"No selection", textOf(item(balls.hwnd, IDC_BALLS_MESH_2)));
    EXPECT_EQ(L"Select...", textOf(item(balls.hwnd, IDC_BALLS_SELECT_2)));

    balls.onMeshPicked(&second);
    EXPECT_EQ(nullptr, balls.templates[1]) << "no Select waits";
    // SendMessageW returns only after the dialog has handled the command, so the Select is waiting
    // when the next line picks a mesh.
    SendMessageW(balls.hwnd, WM_COMMAND, IDC_BALLS_SELECT_2, 0);
    balls.onMeshPicked(&second);
    EXPECT_EQ(&second, balls.templates[1]);
    EXPECT_EQ(L"Gold", textOf(item(balls.hwnd, IDC_BALLS_MESH_2)));
    // The previous pick has used up the Select, so this one must be ignored, just like a pick
    // before any Select.
    balls.onMeshPicked(&first);
    EXPECT_EQ(&second, balls.templates[1]) << "one pick per Select";

    // Removing a template mesh leaves its ball mesh without one.
    balls.onMeshRemoved(&first);
    EXPECT_EQ(nullptr, balls.templates[0]);
    SendMessageW(balls.hwnd, WM_COMMAND, IDC_BALLS_UPDATE, 0);
    EXPECT_EQ(L"No selection", textOf(item(balls.hwnd, IDC_BALLS_MESH_1)));
    SendMessageW(balls.hwnd, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(balls.hwnd && IsWindow(balls.hwnd));
}

// ---- The fire's dialog.

namespace {

// The number a dialog's read-only edit shows.
float shownNumber(HWND dialog, int id)
{
    wchar_t text[32] = {};
    GetDlgItemTextW(dialog, id, text, 32);
    // An edit that is empty or missing leaves the buffer empty, and _wtof makes 0 of it.
    return float(_wtof(text));
}

} // namespace

TEST_F(FunctionKindsTest, TheFireDialogKeepsBetweenOneAndThirtyTwoSources)
{
    class F::Fire fire(nullptr);
    fire.open(IDD_FIRE, nullptr, true);
    ASSERT_TRUE(fire.hwnd && IsWindow(fire.hwnd));
    const HWND dialog = fire.hwnd;
    EXPECT_EQ(L"1", textOf(item(dialog, IDC_FIRE_SOURCE_COUNT)));
    EXPECT_FALSE(IsWindowEnabled(item(dialog, IDC_FIRE_REMOVE))) << "one source cannot be removed";
    EXPECT_TRUE(IsWindowEnabled(item(dialog, IDC_FIRE_ADD)));
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dialog, IDC_FIRE_SOUND_NONE));

    SendMessageW(dialog, WM_COMMAND, IDC_FIRE_CANDLE, 0);
    // The controls are listed in the order of the six values in getLooks and setLooks, so one
    // index serves the ids, the expected numbers and the source's values.
    const int texts[6] = {IDC_FIRE_BLUE_ZONE_TEXT, IDC_FIRE_SWIRL_TEXT, IDC_FIRE_DIFFRACTION_TEXT,
                          IDC_FIRE_FINAL_SIZE_TEXT, IDC_FIRE_VIOLENCE_TEXT, IDC_FIRE_FLICKER_TEXT};
    const float candle[6] = {0.15f, 0.20f, 0.05f, 0.60f, 0.10f, 0.50f};
    float looks[6];
    fire.getSource(0)->getLooks(looks);
    for (int i = 0; i < 6; ++i) {
        // The dialog shows a rounded text, hence the wider tolerance here than for the stored
        // value on the next line.
        EXPECT_NEAR(candle[i], shownNumber(dialog, texts[i]), 1e-4f) << i;
        EXPECT_FLOAT_EQ(candle[i], looks[i]) << i;
    }

    // Three sources, the second removed: the third becomes current.
    SendMessageW(dialog, WM_COMMAND, IDC_FIRE_ADD, 0);
    SendMessageW(dialog, WM_COMMAND, IDC_FIRE_ADD, 0);
    EXPECT_EQ(L"3", textOf(item(dialog, IDC_FIRE_SOURCE_COUNT)));
    EXPECT_EQ(2, fire.getCurrent()) << "an added source becomes current";
    F::Fire::Source* third = fire.getSource(2);
    // The swirl of 0.8 differs from the candle's 0.20, so the text further down shows which source
    // the dialog displays.
    const float open[6] = {0.15f, 0.8f, 0.9f, 0.5f, 0.6f, 0.7f};
    third->setLooks(open);
    // Makes the middle source current, because the Remove command acts on the current one.
    fire.setCurrent(1);
    SendMessageW(dialog, WM_COMMAND, IDC_FIRE_REMOVE, 0);
    EXPECT_EQ(2, fire.getSourceCount());
    EXPECT_EQ(third, fire.getSource(fire.getCurrent()));
    EXPECT_NEAR(0.8f, shownNumber(dialog, IDC_FIRE_SWIRL_TEXT), 1e-4f) << "the sliders show the new current";
    // Two sources are left, so one more may still be removed.
    EXPECT_TRUE(IsWindowEnabled(item(dialog, IDC_FIRE_REMOVE)));

    // Up to 32: Add is disabled there, as reading keeps no more.
    for (int i = 0; i < 40; ++i)
        SendMessageW(dialog, WM_COMMAND, IDC_FIRE_ADD, 0);
    EXPECT_EQ(int(F::Fire::maxSources), fire.getSourceCount());
    EXPECT_EQ(L"32", textOf(item(dialog, IDC_FIRE_SOURCE_COUNT)));
    EXPECT_FALSE(IsWindowEnabled(item(dialog, IDC_FIRE_ADD)));

    // Next wraps from the last to the first.
    fire.setCurrent(31);
    SendMessageW(dialog, WM_COMMAND, IDC_FIRE_NEXT, 0);
    EXPECT_EQ(0, fire.getCurrent());
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(fire.hwnd && IsWindow(fire.hwnd));
}
