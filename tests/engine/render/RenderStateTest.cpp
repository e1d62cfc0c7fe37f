// State blocks, material records, vertex pointers, buffer pools, filled and repeated buffers,
// hardware lights and screen modes.
#include "DeviceFixture.h"

#include "render/BufferPool.h"
#include "render/DeviceBuffers.h"
#include "render/DeviceLight.h"
#include "render/DirectGraphics.h"
#include "render/ScreenResolution.h"
#include "render/ShaderMethod.h"
#include "render/StateBlock.h"

#include <vector>

namespace {

// ---- Buffer pools (no device needed for the ranges).

// The pool's ranges as (start, count, used) triples.
std::vector<int> ranges(const BufferPool& pool)
{
    // Three numbers for each range: a pool of 100 with its first 10 taken reads 0, 10, 1, 10, 90,
    // 0.
    std::vector<int> out;
    const BufferPool::Range* previous = nullptr;
    for (const BufferPool::Range* r = pool.first; r; r = r->next) {
        // The back links are checked along the way: the first range has no previous one, and each
        // later range must point to the one just passed.
        EXPECT_EQ(r->previous, previous);
        EXPECT_EQ(r->pool, &pool);
        out.insert(out.end(), {r->start, r->count, r->used});
        previous = r;
    }
    return out;
}

} // namespace

TEST(BufferPool, AllocatesFirstFitFromTheFrontOfAFreeRange)
{
    BufferPool pool;
    ASSERT_TRUE(pool.initRanges(100));
    BufferPool::Range* a = pool.allocate(10);
    BufferPool::Range* b = pool.allocate(20);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Each request is cut from the front of the free range, so 10 and 20 leave 100 - 30 = 70 free
    // from 30 on.
    EXPECT_EQ(ranges(pool), (std::vector<int>{0, 10, 1, 10, 20, 1, 30, 70, 0}));
    pool.free(a);
    // The freed hole of 10 is too small for 15: the tail serves it.
    BufferPool::Range* c = pool.allocate(15);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->start, 30);
    // 5 fits the hole at the front.
    BufferPool::Range* d = pool.allocate(5);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->start, 0);
    // The hole of 10 is now 5 used and 5 free, and the tail has shrunk from 70 to 55, starting at
    // 30 + 15 = 45.
    EXPECT_EQ(ranges(pool), (std::vector<int>{0, 5, 1, 5, 5, 0, 10, 20, 1, 30, 15, 1, 45, 55, 0}));
}

TEST(BufferPool, ExactFitMarksTheRangeUsedWithoutANewRecord)
{
    BufferPool pool;
    ASSERT_TRUE(pool.initRanges(64));
    // Kept to show that an exact fit hands out the very record that was free, with no empty
    // remainder behind it.
    BufferPool::Range* whole = pool.first;
    EXPECT_EQ(pool.allocate(64), whole);
    EXPECT_EQ(ranges(pool), (std::vector<int>{0, 64, 1}));
    EXPECT_EQ(pool.allocate(1), nullptr);
}

TEST(BufferPool, RefusesRequestsLargerThanAnyFreeRangeOrEmpty)
{
    BufferPool pool;
    ASSERT_TRUE(pool.initRanges(8));
    EXPECT_EQ(pool.allocate(9), nullptr);
    EXPECT_EQ(pool.allocate(0), nullptr);
    EXPECT_EQ(pool.allocate(-3), nullptr);
    // A refused request must not split or mark a range.
    EXPECT_EQ(ranges(pool), (std::vector<int>{0, 8, 0}));
}

TEST(BufferPool, FreeMergesWithFreeNeighbours)
{
    struct Case {
        const char* name;
        std::vector<int> freeOrder; // indices of the four 10-element ranges (the tail of 60 stays free)
        std::vector<int> expected;
    };
    // Four requests for 10 out of 100 give used ranges at 0, 10, 20 and 30 and a free one of 60 at
    // 40. In the first case 0 and 20 are freed before 10, which then has a free neighbour on both
    // sides.
    const Case cases[] = {
        // Between two free ranges: one free range covers all three.
        {"between", {0, 2, 1}, {0, 30, 0, 30, 10, 1, 40, 60, 0}},
        // Only the previous one free.
        {"after free", {0, 1}, {0, 20, 0, 20, 10, 1, 30, 10, 1, 40, 60, 0}},
        // Only the next one free: it starts at the freed start.
        {"before free", {2, 1}, {0, 10, 1, 10, 20, 0, 30, 10, 1, 40, 60, 0}},
        // First range with a used next one: stays a free range of its own.
        {"first alone", {0}, {0, 10, 0, 10, 10, 1, 20, 10, 1, 30, 10, 1, 40, 60, 0}},
        // The last used range merges with the free tail.
        {"into tail", {3}, {0, 10, 1, 10, 10, 1, 20, 10, 1, 30, 70, 0}},
        // Everything free again: one range.
        {"all", {1, 3, 0, 2}, {0, 100, 0}},
    };
    for (const Case& c : cases) {
        BufferPool pool;
        ASSERT_TRUE(pool.initRanges(100));
        BufferPool::Range* parts[4];
        for (auto& part : parts)
            part = pool.allocate(10);
        // Each part is freed once and its pointer not used again, because a merge can do away with
        // the record behind it.
        for (int i : c.freeOrder)
            pool.free(parts[i]);
        EXPECT_EQ(ranges(pool), c.expected) << c.name;
    }
}

TEST(BufferPool, FreeIgnoresNullForeignAndFreeRanges)
{
    BufferPool pool, other;
    ASSERT_TRUE(pool.initRanges(10));
    ASSERT_TRUE(other.initRanges(10));
    BufferPool::Range* mine = pool.allocate(4);
    BufferPool::Range* theirs = other.allocate(4);
    pool.free(nullptr);
    // The range is in use, but in the other pool; freeing it here would break that pool's chain,
    // so the call must change nothing.
    pool.free(theirs);
    EXPECT_EQ(ranges(pool), (std::vector<int>{0, 4, 1, 4, 6, 0}));
    pool.free(mine);
    EXPECT_EQ(ranges(pool), (std::vector<int>{0, 10, 0}));
    // The range left by the merge is already free, and a second free leaves it alone.
    pool.free(pool.first);
    EXPECT_EQ(ranges(pool), (std::vector<int>{0, 10, 0}));
}

TEST(BufferPool, ProjectionPoolsRefuseMoreThan8192Indices)
{
    SCList<BufferPool> pools;
    // The request is refused before a pool is added or a buffer made, which is why this runs
    // without a device.
    EXPECT_EQ(BufferPool::allocateFromIndexPools(pools, 8193), nullptr);
    EXPECT_EQ(*pools.getCountRef(), 0);
}

// ---- Screen modes.

TEST(ScreenResolution, ListsEachSizeOnceSortedByWidthThenHeight)
{
    // 1024 x 768 comes three times, not side by side, so repeats have to be found wherever they
    // stand. Of the two heights at width 1024, 600 sorts first.
    const intvec2d raw[] = {{1024, 768}, {800, 600}, {1024, 768}, {1024, 600}, {1024, 768}, {640, 480}};
    ScreenResolution modes;
    modes.setModes(raw, 6);
    ASSERT_EQ(modes.getCount(), 4);
    const int expected[4][2] = {{640, 480}, {800, 600}, {1024, 600}, {1024, 768}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(modes.at(i).x, expected[i][0]);
        EXPECT_EQ(modes.at(i).y, expected[i][1]);
    }
}

TEST(ScreenResolution, NearestTakesTheSmallestDistanceBelow1024)
{
    const intvec2d raw[] = {{800, 600}, {1024, 768}, {1600, 1200}};
    ScreenResolution modes;
    modes.setModes(raw, 3);
    struct Case {
        intvec2d asked;
        intvec2d expected;
    };
    // Distance is the difference in width plus the difference in height: from 1000 x 700 to 1024 x
    // 768 it is 24 + 68 = 92. From 4000 x 3000 even the largest mode is 2400 + 1800 = 4200 away,
    // over the limit, so the first entry of the list is taken.
    const Case cases[] = {
        {{1000, 700}, {1024, 768}}, // 92 against 300
        {{912, 684}, {800, 600}},   // 196 against 196: the first wins
        {{4000, 3000}, {800, 600}}, // nothing closer than 1024: the smallest
        {{1600, 1200}, {1600, 1200}},
    };
    for (const Case& c : cases) {
        intvec2d got = modes.nearest(c.asked);
        EXPECT_EQ(got.x, c.expected.x) << c.asked.x << " x " << c.asked.y;
        EXPECT_EQ(got.y, c.expected.y) << c.asked.x << " x " << c.asked.y;
    }
}

TEST(ScreenResolution, EmptyListGivesZeroSize)
{
    // With no modes there is no first entry to fall back on, so the answer is 0 x 0.
    ScreenResolution modes;
    intvec2d got = modes.nearest(intvec2d(800, 600));
    EXPECT_EQ(got.x, 0);
    EXPECT_EQ(got.y, 0);
}

// ---- Light indices.

TEST(LightIndexPool, EightActiveLightsGiveIndicesOneToSevenFromOneUp)
{
    // Index 0 is not handed out, because pop returns 0 to say the pool is empty; 8 lights
    // therefore leave 7 indices.
    LightIndexPool::init(8);
    EXPECT_EQ(LightIndexPool::available(), 7);
    for (int expected = 1; expected <= 7; ++expected)
        EXPECT_EQ(LightIndexPool::pop(), expected);
    EXPECT_EQ(LightIndexPool::pop(), 0);
    // The pool is static and outlives the test, so it is emptied for the next one.
    LightIndexPool::clear();
}

TEST(LightIndexPool, OneActiveLightLeavesThePoolEmpty)
{
    // The one light would be index 0, which is kept back, so nothing is left to hand out.
    LightIndexPool::init(1);
    EXPECT_EQ(LightIndexPool::available(), 0);
    EXPECT_EQ(LightIndexPool::pop(), 0);
}

TEST(LightIndexPool, RefusesIndicesItNeverHeldAndOverfilling)
{
    LightIndexPool::init(3);
    // The pool holds 1 and 2 and is full, so even a valid index is refused.
    EXPECT_FALSE(LightIndexPool::push(1));
    int a = LightIndexPool::pop();
    // There is room for one now, so 0 and 3 are refused for their value: indices run from 1 to 2
    // here.
    EXPECT_FALSE(LightIndexPool::push(0));
    EXPECT_FALSE(LightIndexPool::push(3));
    EXPECT_TRUE(LightIndexPool::push(a));
    EXPECT_EQ(LightIndexPool::available(), 2);
    LightIndexPool::clear();
}

TEST(DeviceLight, NewLightIsAPointLightWithUnitLinearAttenuation)
{
    DeviceLight light;
    EXPECT_EQ(light.light.Type, D3DLIGHT_POINT);
    EXPECT_EQ(light.light.Attenuation1, 1.0f);
    EXPECT_EQ(light.light.Attenuation0, 0.0f);
    EXPECT_EQ(light.light.Diffuse.r, 0.0f);
    // Index 0 means that the light holds no device light yet.
    EXPECT_EQ(light.index, 0);
}

// ---- Vertex pointers.

TEST(VertexPointers, PointsAtTheComponentsTheFormatHas)
{
    alignas(4) uint8_t vertex[64] = {};
    struct Case {
        DWORD fvf;
        int position, normal, diffuse, texCoords; // byte offsets, -1 = the dummy
    };
    // The offsets follow the order of Direct3D's vertex format: 12 bytes for a plain position, 16
    // with RHW or one blend weight, 12 for the normal and 4 for the diffuse colour. Position,
    // normal and diffuse thus put the texture coordinates at 12 + 12 + 4 = 28. The position
    // pointer is set for plain XYZ, not for the two 16-byte forms.
    const Case cases[] = {
        {D3DFVF_XYZ, 0, -1, -1, -1},
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 0, 12, -1, 24},
        {D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, 0, -1, 12, 16},
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2, 0, 12, 24, 28},
        {D3DFVF_XYZRHW | D3DFVF_TEX1, -1, -1, -1, 16},
        {D3DFVF_XYZB1 | D3DFVF_NORMAL, -1, 16, -1, -1},
    };
    // Left unset, so that it shows the dummy addresses. The comparison relies on all objects
    // falling back to the same ones.
    VertexPointers dummy;
    for (const Case& c : cases) {
        VertexPointers p;
        p.set(vertex, c.fvf);
        auto at = [&](const void* pointer, const void* dummyPointer, int offset) {
            return offset < 0 ? pointer == dummyPointer : pointer == vertex + offset;
        };
        EXPECT_TRUE(at(p.position, dummy.position, c.position)) << std::hex << c.fvf;
        EXPECT_TRUE(at(p.normal, dummy.normal, c.normal)) << std::hex << c.fvf;
        EXPECT_TRUE(at(p.diffuse, dummy.diffuse, c.diffuse)) << std::hex << c.fvf;
        EXPECT_TRUE(at(p.texCoords, dummy.texCoords, c.texCoords)) << std::hex << c.fvf;
    }
}

TEST(RepeatedIndexCopies, CapsCopiesSoEveryIndexFitsSixteenBits)
{
    struct Case {
        int highest, copies, expected;
    };
    // The limit is 65536 / (highest + 1) copies, as each copy moves its indices up by highest + 1.
    // With highest 65535 a single copy uses up the whole range.
    const Case cases[] = {
        {3, 10, 10},
        {3, 16384, 16384},   // last index 16383 x 4 + 3 = 65535
        {3, 16385, 16384},
        {3, 100000, 16384},
        {0, 70000, 65536},   // one index per copy, 0 .. 65535
        {65535, 5, 1},
        {5, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(D3D::repeatedIndexCopies(c.highest, c.copies), c.expected) << c.highest << " " << c.copies;
}

// ---- On the device.

namespace {

class RenderStates : public DeviceFixture
{
};

DWORD renderState(IDirect3DDevice9* device, D3DRENDERSTATETYPE state)
{
    // A start value that none of the tests expects, so a failed read does not pass for a real
    // state.
    DWORD value = 0xdeadbeef;
    device->GetRenderState(state, &value);
    return value;
}

std::vector<uint16_t> readIndices(IDirect3DIndexBuffer9* buffer)
{
    std::vector<uint16_t> out;
    D3DINDEXBUFFER_DESC desc;
    void* data = nullptr;
    // The null check comes first, as the other two tests call through the pointer. A failure at
    // any of them gives an empty list, which then fails the caller's comparison.
    if (!buffer || FAILED(buffer->GetDesc(&desc)) || FAILED(buffer->Lock(0, 0, &data, D3DLOCK_READONLY)))
        return out;
    const uint16_t* indices = static_cast<const uint16_t*>(data);
    // The size is in bytes and an index takes two of them.
    out.assign(indices, indices + desc.Size / 2);
    buffer->Unlock();
    return out;
}

void setFogAndFactor(void* data)
{
    // The device itself comes in as the user data, so the callback needs no global.
    IDirect3DDevice9* device = static_cast<IDirect3DDevice9*>(data);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x11223344);
}

} // namespace

TEST_F(RenderStates, StateBlockSetsItsStatesAndBringsTheOldOnesBack)
{
    StateBlock block;
    ASSERT_TRUE(block.record(setFogAndFactor, device));
    EXPECT_TRUE(block.isRecorded());

    // Set to values other than the recorded ones, after recording: begin has to save what the
    // device holds at that moment, not what it held during record.
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xaabbccdd);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    block.begin();
    EXPECT_EQ(renderState(device, D3DRS_FOGENABLE), DWORD(TRUE));
    EXPECT_EQ(renderState(device, D3DRS_TEXTUREFACTOR), 0x11223344u);
    // Changed between begin and end to show that end brings back just the two states the callback
    // set.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    block.end();
    EXPECT_EQ(renderState(device, D3DRS_FOGENABLE), DWORD(FALSE));
    EXPECT_EQ(renderState(device, D3DRS_TEXTUREFACTOR), 0xaabbccddu);
    // States outside the callback are not covered.
    EXPECT_EQ(renderState(device, D3DRS_ZWRITEENABLE), DWORD(FALSE));
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);

    block.release();
    EXPECT_EQ(block.saveBlock, nullptr);
    EXPECT_EQ(block.setBlock, nullptr);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    // With both blocks gone, begin has nothing to apply and fog stays off.
    block.begin();
    EXPECT_EQ(renderState(device, D3DRS_FOGENABLE), DWORD(FALSE));
}

namespace {

// Shader callbacks as the engine's owners write them: through the engine's device.
struct FogAndFactor {
    DWORD fog;
    DWORD factor;
};

// The data must point to a FogAndFactor. Its values go into the block while it is recorded, and
// begin later applies them without this callback.
void setFogAndFactorOnTheEngine(void* data)
{
    const FogAndFactor* values = static_cast<const FogAndFactor*>(data);
    D3D::Device::device->SetRenderState(D3DRS_FOGENABLE, values->fog);
    D3D::Device::device->SetRenderState(D3DRS_TEXTUREFACTOR, values->factor);
}

void clearZWriteOnTheEngine(void*)
{
    // Touches one state that the fog blocks leave alone, so blocks covering different states can
    // follow each other in a batch.
    D3D::Device::device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
}

} // namespace

TEST_F(RenderStates, DrawsInABatchSeeTheStatesTheyWouldSeeWithoutIt)
{
    ASSERT_EQ(D3D::Device::device, device);
    FogAndFactor firstValues{TRUE, 0x11111111}, secondValues{TRUE, 0x22222222};
    StateBlock first, second, zWrite;
    ASSERT_TRUE(first.record(setFogAndFactorOnTheEngine, &firstValues));
    ASSERT_TRUE(second.record(setFogAndFactorOnTheEngine, &secondValues));
    ASSERT_TRUE(zWrite.record(clearZWriteOnTheEngine, nullptr));
    // Each draw: its blocks (none: a draw that needs the states of before), and the fog,
    // factor and depth writing it sees.
    struct Draw {
        StateBlock* blocks;
        DWORD fog, factor, zWrite;
    };
    // The order covers the changes that can go wrong: a block after another with the same states,
    // the same block twice, a block with other states, and a draw with none. For zWrite the fog
    // must read FALSE again, so the states held from the block before it have to be undone first.
    const Draw draws[] = {
        {&first, TRUE, 0x11111111, TRUE},  {&second, TRUE, 0x22222222, TRUE}, {&zWrite, FALSE, 0xaabbccdd, FALSE},
        {&first, TRUE, 0x11111111, TRUE},  {&first, TRUE, 0x11111111, TRUE},  {nullptr, FALSE, 0xaabbccdd, TRUE},
        {&second, TRUE, 0x22222222, TRUE},
    };
    // The first round, without a batch, sets the standard; the second must show each draw the same
    // states.
    for (bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "in a batch" : "alone");
        device->SetRenderState(D3DRS_FOGENABLE, FALSE);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xaabbccdd);
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        if (batch)
            StateBlock::beginBatch();
        for (size_t i = 0; i < sizeof draws / sizeof draws[0]; ++i) {
            const Draw& draw = draws[i];
            // A draw without a block does not pass through begin, so it has to ask for the held
            // states to be undone itself. Outside a batch there are none to undo.
            if (draw.blocks)
                draw.blocks->begin();
            else
                StateBlock::restoreHeld();
            EXPECT_EQ(renderState(device, D3DRS_FOGENABLE), draw.fog) << i;
            EXPECT_EQ(renderState(device, D3DRS_TEXTUREFACTOR), draw.factor) << i;
            EXPECT_EQ(renderState(device, D3DRS_ZWRITEENABLE), draw.zWrite) << i;
            if (draw.blocks)
                draw.blocks->end();
        }
        if (batch)
            StateBlock::endBatch();
        // A batch may put off the work of end, so the starting states are sure to be back only
        // after endBatch.
        EXPECT_EQ(renderState(device, D3DRS_FOGENABLE), DWORD(FALSE));
        EXPECT_EQ(renderState(device, D3DRS_TEXTUREFACTOR), 0xaabbccddu);
        EXPECT_EQ(renderState(device, D3DRS_ZWRITEENABLE), DWORD(TRUE));
    }
    // A block released while its values are held leaves them to the batch.
    StateBlock::beginBatch();
    first.begin();
    first.end();
    first.release();
    // Fog is still on although the block is gone: the batch keeps what it needs to restore the old
    // states at its end.
    EXPECT_EQ(renderState(device, D3DRS_FOGENABLE), DWORD(TRUE));
    StateBlock::endBatch();
    EXPECT_EQ(renderState(device, D3DRS_FOGENABLE), DWORD(FALSE));
    EXPECT_EQ(renderState(device, D3DRS_TEXTUREFACTOR), 0xaabbccddu);
}

TEST_F(RenderStates, ShaderMethodCullSettingsSelectTheDeviceModes)
{
    D3D::Device* owner = D3D::getDevice();
    ShaderMethod shader;
    EXPECT_EQ(shader.cullSetting, 3);
    // 127 has its lowest seven bits set.
    EXPECT_EQ(shader.callbackMask, 127);
    struct Case {
        int setting;
        DWORD expected;
    };
    const Case cases[] = {
        {1, D3DCULL_NONE},
        {2, DWORD(owner->otherCullMode)},
        {3, DWORD(owner->defaultCullMode)},
        {7, D3DCULL_NONE}, // unknown settings leave the mode as it was (NONE from the case before)
    };
    // Starts from a mode other than NONE, so the first case has to make a change to pass.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    for (const Case& c : cases) {
        // The case before left the default mode, so NONE is set here by hand; it must still be
        // there after applyCullMode.
        if (c.setting == 7)
            device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        shader.cullSetting = c.setting;
        shader.applyCullMode();
        EXPECT_EQ(renderState(device, D3DRS_CULLMODE), c.expected) << c.setting;
    }
}

TEST_F(RenderStates, ShaderMethodTextureTransformsOnlyForFlaggedStages)
{
    ShaderMethod shader;
    // Stage 1 alone is flagged, while stages 0 and 2 keep their disabled setting and show that
    // they are passed over.
    shader.textureTransformFlags[1] = D3DTTFF_COUNT2;
    // With two coordinates the third row of a Direct3D texture matrix is the shift, so this moves
    // u by 0.5.
    shader.textureMatrices[1].m31 = 0.5f;
    // All three stages start disabled, so any flag found later was set by the call under test.
    for (DWORD stage = 0; stage < 3; ++stage)
        device->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    shader.applyTextureTransforms();
    DWORD flags[3];
    for (DWORD stage = 0; stage < 3; ++stage)
        device->GetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, &flags[stage]);
    EXPECT_EQ(flags[0], DWORD(D3DTTFF_DISABLE));
    EXPECT_EQ(flags[1], DWORD(D3DTTFF_COUNT2));
    EXPECT_EQ(flags[2], DWORD(D3DTTFF_DISABLE));
    D3DMATRIX m;
    device->GetTransform(D3DTS_TEXTURE1, &m);
    EXPECT_FLOAT_EQ(m._31, 0.5f);

    // Changed first, so that resetStates is seen to bring the cull mode back as well as the
    // texture flags.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    shader.resetStates();
    device->GetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, &flags[1]);
    EXPECT_EQ(flags[1], DWORD(D3DTTFF_DISABLE));
    EXPECT_EQ(renderState(device, D3DRS_CULLMODE), DWORD(D3D::getDevice()->defaultCullMode));
}

TEST_F(RenderStates, ShaderMethodTextureAddressIsStoredAndSetOnSamplerZero)
{
    ShaderMethod shader;
    shader.setTextureAddress(D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP);
    EXPECT_EQ(shader.addressU[0], int(D3DTADDRESS_CLAMP));
    EXPECT_EQ(shader.addressV[0], int(D3DTADDRESS_WRAP));
    DWORD u = 0, v = 0;
    device->GetSamplerState(0, D3DSAMP_ADDRESSU, &u);
    device->GetSamplerState(0, D3DSAMP_ADDRESSV, &v);
    EXPECT_EQ(u, DWORD(D3DTADDRESS_CLAMP));
    EXPECT_EQ(v, DWORD(D3DTADDRESS_WRAP));
    // Leaves sampler 0 on WRAP, which is Direct3D's default, instead of the clamp from above.
    shader.setTextureAddress(D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
}

TEST_F(RenderStates, FilledBuffersHoldTheirData)
{
    const uint16_t indices[5] = {4, 3, 2, 1, 0};
    IDirect3DIndexBuffer9* indexBuffer = D3D::createFilledIndexBuffer(5, indices);
    ASSERT_NE(indexBuffer, nullptr);
    EXPECT_EQ(readIndices(indexBuffer), (std::vector<uint16_t>{4, 3, 2, 1, 0}));
    // The caller owns the returned buffer and has to release it.
    indexBuffer->Release();

    const float vertices[6] = {1, 2, 3, 4, 5, 6};
    // Two vertices of 12 bytes make the 24 bytes checked below; the sixth float, at index 5, is
    // the last of them.
    IDirect3DVertexBuffer9* vertexBuffer = D3D::createFilledVertexBuffer(2, vertices, 12, D3DFVF_XYZ);
    ASSERT_NE(vertexBuffer, nullptr);
    D3DVERTEXBUFFER_DESC desc;
    vertexBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 24u);
    EXPECT_EQ(desc.FVF, DWORD(D3DFVF_XYZ));
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    void* data = nullptr;
    ASSERT_EQ(vertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<float*>(data)[5], 6.0f);
    vertexBuffer->Unlock();
    vertexBuffer->Release();

    // No elements or no data gives null rather than an empty or unfilled buffer.
    EXPECT_EQ(D3D::createFilledIndexBuffer(0, indices), nullptr);
    EXPECT_EQ(D3D::createFilledVertexBuffer(2, nullptr, 12, D3DFVF_XYZ), nullptr);
}

TEST_F(RenderStates, RepeatedIndexBufferOffsetsEachCopyByHighestPlusOne)
{
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    // The highest index is 3, so copy k adds 4k: the third copy turns 0, 1, 2, 2, 1, 3 into 8, 9,
    // 10, 10, 9, 11.
    IDirect3DIndexBuffer9* buffer = D3D::getDevice()->createRepeatedIndexBuffer(quad, 6, 3);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(readIndices(buffer), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 8, 9, 10, 10, 9, 11}));
    buffer->Release();
}

TEST_F(RenderStates, RepeatedIndexBufferIsCappedAtSixteenBits)
{
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    // 20000 copies would need indices up to 79999. The cap of 16384 makes the last copy start at
    // 16383 x 4 = 65532 and end at 65535.
    IDirect3DIndexBuffer9* buffer = D3D::getDevice()->createRepeatedIndexBuffer(quad, 6, 20000);
    ASSERT_NE(buffer, nullptr);
    std::vector<uint16_t> indices = readIndices(buffer);
    ASSERT_EQ(indices.size(), size_t(16384) * 6);
    EXPECT_EQ(indices.back(), 65535);
    EXPECT_EQ(indices[indices.size() - 6], 65532);
    buffer->Release();
    EXPECT_EQ(D3D::getDevice()->createRepeatedIndexBuffer(quad, 0, 4), nullptr);
}

TEST_F(RenderStates, ProjectionPoolsShareAPoolUntilItIsFull)
{
    SCList<BufferPool> pools;
    // 8000 + 192 = 8192 fills the first pool exactly, so the single index asked for further down
    // needs a second one.
    BufferPool::Range* a = BufferPool::allocateFromIndexPools(pools, 8000);
    BufferPool::Range* b = BufferPool::allocateFromIndexPools(pools, 192);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->pool, b->pool);
    EXPECT_EQ(*pools.getCountRef(), 1);
    ASSERT_NE(a->pool->indexBuffer, nullptr);
    D3DINDEXBUFFER_DESC desc;
    a->pool->indexBuffer->GetDesc(&desc);
    // 8192 indices of two bytes each.
    EXPECT_EQ(desc.Size, 16384u);
    EXPECT_EQ(desc.Format, D3DFMT_INDEX16);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    BufferPool::Range* c = BufferPool::allocateFromIndexPools(pools, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->pool, a->pool);
    EXPECT_EQ(*pools.getCountRef(), 2);
    // The ranges a, b and c are still in use here; deleting the list does not need them freed
    // first, and the pointers must not be used afterwards.
    BufferPool::deleteList(pools);
    EXPECT_EQ(*pools.getCountRef(), 0);
}

TEST_F(RenderStates, LightIndicesComeFromTheDeviceAndSwitchLightsOnAndOff)
{
    D3DCAPS9 caps;
    device->GetDeviceCaps(&caps);
    D3D::getDevice()->initLightIndices();
    // One less than the device's count, as index 0 is kept back, and at most 256 - 1 = 255. The
    // cap is applied before the cast, because the count is unsigned and could be too large for an
    // int.
    int expected = int(caps.MaxActiveLights > 256 ? 256 : caps.MaxActiveLights) - 1;
    EXPECT_EQ(LightIndexPool::available(), expected < 0 ? 0 : expected);
    if (expected < 1)
        GTEST_SKIP() << "the device offers one light";

    DeviceLight light;
    light.light.Diffuse.g = 0.5f;
    // Taking an index also copies the light's settings to the device and switches it on, so the
    // colour is set beforehand.
    ASSERT_TRUE(light.takeIndex());
    EXPECT_EQ(light.index, 1);
    // A light that already holds an index is refused a second one, which would lose the first.
    EXPECT_FALSE(light.takeIndex());
    BOOL enabled = FALSE;
    device->GetLightEnable(1, &enabled);
    EXPECT_TRUE(enabled);
    D3DLIGHT9 set;
    device->GetLight(1, &set);
    EXPECT_EQ(set.Type, D3DLIGHT_POINT);
    EXPECT_FLOAT_EQ(set.Diffuse.g, 0.5f);

    light.releaseIndex();
    EXPECT_EQ(light.index, 0);
    device->GetLightEnable(1, &enabled);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(LightIndexPool::available(), expected);
    // The index given back is the next one handed out. It is pushed back again so that the pool
    // ends full.
    EXPECT_EQ(LightIndexPool::pop(), 1);
    LightIndexPool::push(1);
}

TEST_F(RenderStates, ScreenModesOfTheAdapterAreDistinctAndSorted)
{
    ScreenResolution modes;
    modes.refresh(DirectGraphics::instance().direct3D);
    ASSERT_GT(modes.getCount(), 0);
    for (int i = 1; i < modes.getCount(); ++i) {
        const intvec2d& a = modes.at(i - 1);
        const intvec2d& b = modes.at(i);
        // Strictly smaller, so two equal neighbours fail as well as two in the wrong order.
        EXPECT_TRUE(a.x < b.x || (a.x == b.x && a.y < b.y)) << i;
    }
    modes.clear();
    EXPECT_EQ(modes.getCount(), 0);
}

namespace {

void setWorldThroughTheEngine(void* data)
{
    // Multiplies onto the current world matrix, so the outcome depends on the state at the time of
    // recording as well as on the data.
    D3D::Device::device->MultiplyTransform(D3DTS_WORLD, static_cast<const D3DMATRIX*>(data));
}

} // namespace

// Recordings of the same calls with the same values hold one pair of device blocks (the
// device keeps a whole state copy per block); other values, or a call whose result depends
// on the states before, get a pair of their own. A shared pair lives until its last holder.
TEST_F(RenderStates, EqualRecordingsShareOnePairUntilTheLastHolderReleasesIt)
{
    ASSERT_EQ(D3D::Device::device, device);
    // The first two are separate objects with equal contents: sharing must go by the values
    // recorded, not by the address of the data.
    FogAndFactor values{TRUE, 0x11111111}, same{TRUE, 0x11111111}, other{TRUE, 0x22222222};
    StateBlock a, b, c;
    ASSERT_TRUE(a.record(setFogAndFactorOnTheEngine, &values));
    ASSERT_TRUE(b.record(setFogAndFactorOnTheEngine, &same));
    ASSERT_TRUE(c.record(setFogAndFactorOnTheEngine, &other));
    EXPECT_TRUE(a.sharesWith(b));
    EXPECT_EQ(a.setBlock, b.setBlock);
    EXPECT_FALSE(a.sharesWith(c));

    D3DMATRIX scale = {};
    scale._11 = scale._22 = scale._33 = scale._44 = 2.0f;
    StateBlock multiplied, again;
    ASSERT_TRUE(multiplied.record(setWorldThroughTheEngine, &scale));
    ASSERT_TRUE(again.record(setWorldThroughTheEngine, &scale));
    EXPECT_FALSE(multiplied.sharesWith(again)) << "a multiplied transform depends on the one before";

    // The first holder gone, the second still sets and brings back its states.
    a.release();
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xaabbccdd);
    b.begin();
    EXPECT_EQ(renderState(device, D3DRS_FOGENABLE), DWORD(TRUE));
    EXPECT_EQ(renderState(device, D3DRS_TEXTUREFACTOR), 0x11111111u);
    b.end();
    EXPECT_EQ(renderState(device, D3DRS_FOGENABLE), DWORD(FALSE));
    EXPECT_EQ(renderState(device, D3DRS_TEXTUREFACTOR), 0xaabbccddu);
    // A new recording after every holder let go makes a new pair.
    b.release();
    StateBlock d;
    ASSERT_TRUE(d.record(setFogAndFactorOnTheEngine, &values));
    // c still holds a pair of its own with another factor, which d must not pick up.
    EXPECT_FALSE(d.sharesWith(c));
    EXPECT_NE(d.setBlock, nullptr);
}

// Uses nested in one another, of one shared pair or of a pair held by the batch, still bring
// back at the outer end the states of before the outer use.
TEST_F(RenderStates, NestedUsesOfASharedPairBringBackTheOuterStates)
{
    ASSERT_EQ(D3D::Device::device, device);
    FogAndFactor firstValues{TRUE, 0x11111111}, secondValues{TRUE, 0x22222222};
    StateBlock first, firstAgain, second;
    ASSERT_TRUE(first.record(setFogAndFactorOnTheEngine, &firstValues));
    ASSERT_TRUE(firstAgain.record(setFogAndFactorOnTheEngine, &firstValues));
    ASSERT_TRUE(second.record(setFogAndFactorOnTheEngine, &secondValues));
    // The nesting below proves something only if these two really use one save block.
    ASSERT_TRUE(first.sharesWith(firstAgain));
    for (bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "in a batch" : "alone");
        // Both rounds start from the same states, which the checks at the end expect back.
        device->SetRenderState(D3DRS_FOGENABLE, FALSE);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xaabbccdd);
        if (batch) {
            StateBlock::beginBatch();
            // The batch holds the first pair's save block with the values of before.
            first.begin();
            first.end();
        }
        second.begin();
        EXPECT_EQ(renderState(device, D3DRS_TEXTUREFACTOR), 0x22222222u);
        firstAgain.begin();
        EXPECT_EQ(renderState(device, D3DRS_TEXTUREFACTOR), 0x11111111u);
        // The third use starts while firstAgain, with the same pair, is still open. Saving again
        // at this point would overwrite the kept 0x22222222 with 0x11111111, and the outer end
        // could not bring it back.
        first.begin();
        EXPECT_EQ(renderState(device, D3DRS_TEXTUREFACTOR), 0x11111111u);
        // The inner end must not restore yet: firstAgain is still in use, so its factor has to
        // stay.
        first.end();
        EXPECT_EQ(renderState(device, D3DRS_TEXTUREFACTOR), 0x11111111u);
        firstAgain.end();
        EXPECT_EQ(renderState(device, D3DRS_TEXTUREFACTOR), 0x22222222u) << "the outer use's states";
        // Outside a batch this brings back the starting states; inside one they are checked after
        // endBatch.
        second.end();
        if (batch)
            StateBlock::endBatch();
        EXPECT_EQ(renderState(device, D3DRS_FOGENABLE), DWORD(FALSE));
        EXPECT_EQ(renderState(device, D3DRS_TEXTUREFACTOR), 0xaabbccddu);
    }
}
