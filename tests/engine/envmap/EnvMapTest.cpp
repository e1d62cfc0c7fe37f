// Environment maps on the real device: faces rendered one per call, the minimum interval, the
// copy into every mip level, the busy guard, the shared flat target and the device reset.
#include "RenderViewFixture.h"

#include "core/FileArray.h"
#include "core/String.h"
#include "render/EnvMap.h"
#include "render/RenderTexture.h"
#include "render/SwapChain.h"
#include "scene/SpriteManager.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Checks how environment maps are created, rendered, released and restored on a Direct3D 9 device.
// Rendered maps get a FaceRecorder as their owner: update calls its renderEnvMap for a face, and
// the recorder derives the face from the device's view, stores the state it sees and clears the
// target to that face's colour. The tests then compare the recorded calls and the texels that
// cubeTexel reads back. A map needs create before update can render, and updateInScene puts the
// scene calls around update. The fixture replaces the global mip generation check and puts it back
// afterwards.
DWORD usageOf(IDirect3DCubeTexture9* cube)
{
    D3DSURFACE_DESC desc = {};
    cube->GetLevelDesc(0, &desc);
    return desc.Usage;
}

// One colour per face, so that a face read back tells which face it is.
const uint32_t kFaceColours[6] = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFF00u, 0x00FFFFu, 0xFF00FFu};

// Reads both matrices as consecutive floats with four to a row and compares only the upper 3 x 3
// part. The translation in the fourth row is left out, so a face view still matches after it has
// been moved to a map's centre.
bool sameRotation(const matrix3d& a, const matrix3d& b)
{
    const float* x = &a.m11;
    const float* y = &b.m11;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (std::fabs(x[row * 4 + column] - y[row * 4 + column]) > 1e-5f)
                return false;
    return true;
}

// The face whose rotation the device's current view has; -1 when none.
int currentFace()
{
    const matrix3d* view = D3D::getDevice()->getView();
    for (int face = 0; face < 6; ++face)
        if (view && sameRotation(*view, EnvMap::cubeFaceView(face)))
            return face;
    return -1;
}

// Records what the map hands the owner for each face and fills the face with its colour.
class FaceRecorder : public EnvMap::Interface
{
public:
    // The view and the frustums are copied because they change from face to face. The projection
    // is kept as a pointer, since the test compares its address with that of the shared cube
    // projection.
    struct Call {
        int face;
        matrix3d view;
        const matrix3d* projection;
        ViewFrustrum worldFrustum;
        ViewFrustrum localFrustum;
    };
    std::vector<Call> calls;
    // renderEnvMap reads the camera through this pointer, so it has to be set before the first
    // render. The fixture does so in SetUp.
    D3D::Device::SwapChain* view = nullptr;
    // Runs after the face has been cleared and while the map is still being rendered, so a test
    // can paint over the face or look at the device state at that moment.
    std::function<void()> during;

    void renderEnvMap() override
    {
        Call call;
        call.face = currentFace();
        call.view = *D3D::getDevice()->getView();
        call.projection = D3D::getDevice()->getProjection();
        call.worldFrustum = view->camera.worldFrustum;
        call.localFrustum = view->camera.localFrustum;
        calls.push_back(call);
        // Grey is not among the face colours, so a view that matches no face also shows up in the
        // texels.
        uint32_t colour = call.face >= 0 ? kFaceColours[call.face] : 0x808080u;
        // The clear goes to whatever target is set at this moment, so the colour reaches the cube
        // only if the map has set up the target for this face.
        D3D::Device::device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u | colour, 1.0f, 0);
        if (during)
            during();
    }

    std::vector<int> faces() const
    {
        std::vector<int> result;
        for (const Call& call : calls)
            result.push_back(call.face);
        return result;
    }
};

// Texel (x, y) of a level of one cube face as 0x00RRGGBB; ~0u when it cannot be read.
uint32_t cubeTexel(IDirect3DCubeTexture9* cube, int face, UINT level, int x = 0, int y = 0)
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!cube || !device)
        return ~0u;
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), level, &surface)))
        return ~0u;
    D3DSURFACE_DESC desc;
    surface->GetDesc(&desc);
    IDirect3DSurface9* copy = nullptr;
    uint32_t result = ~0u;
    // The surface is copied into system memory so that it can be locked for reading.
    // GetRenderTargetData requires the copy to have the same size and format as the source.
    if (SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                      nullptr))) {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(device->GetRenderTargetData(surface, copy)) &&
            SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            // Pitch is the length of a row in bytes and can be larger than the width times 4, so
            // the row is found in bytes before the texel is indexed as 32 bits.
            const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch;
            // With the top byte masked off, no texel that was read can equal ~0u, so a failed read
            // stays distinct from every colour.
            result = reinterpret_cast<const uint32_t*>(row)[x] & 0x00FFFFFFu;
            copy->UnlockRect();
        }
        copy->Release();
    }
    surface->Release();
    return result;
}

bool sameFrustum(const ViewFrustrum& a, const ViewFrustrum& b)
{
    if (a.count != b.count)
        return false;
    for (int i = 0; i < a.count; ++i) {
        // For unit normals a dot product near 1 means the same direction. Planes are compared
        // index by index, so the same planes in another order count as different.
        if (std::fabs(a.planes[i].distance - b.planes[i].distance) > 1e-4f ||
            std::fabs(vec3d::dot(a.planes[i].normal, b.planes[i].normal) - 1.0f) > 1e-4f)
            return false;
    }
    return true;
}

// D3DOK_NOAUTOGEN is a success code: SUCCEEDED accepts it, and only a comparison with the value
// itself reveals that mip levels are not generated.
HRESULT answerNoAutoGen()
{
    return D3DOK_NOAUTOGEN;
}

// Installed by SetUp, so the tests do not depend on what the actual device reports.
HRESULT answerAutoGen()
{
    return D3D_OK;
}

class EnvMapTest : public RenderViewFixture
{
protected:
    void SetUp() override
    {
        RenderViewFixture::SetUp();
        // A skipped base SetUp returns here only because of this check, and nothing below may use
        // view in that case.
        if (IsSkipped())
            return;
        recorder2.view = view;
        EnvMap::checkAutoGen = answerAutoGen;
    }

    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp. Restoring the check does no harm then, but
        // view may be null and is tested before the light is reset.
        EnvMap::checkAutoGen = savedCheck;
        if (view)
            view->light.setDefaults();
        RenderViewFixture::TearDown();
    }

    // update inside a scene, as the program window calls it.
    static void updateInScene(EnvMap& map, const vec3d& centre, int minInterval, int* counter)
    {
        device->BeginScene();
        map.update(centre, minInterval, counter);
        device->EndScene();
    }

    FaceRecorder recorder2;
    // Initialised when the fixture is constructed, before SetUp installs its own answer, so it
    // holds the function that was set before the test.
    EnvMap::AutoGenCheck savedCheck = EnvMap::checkAutoGen;
};

} // namespace

TEST_F(EnvMapTest, WithoutCounterRendersAllSixFacesInOrderFromTheCentre)
{
    EnvMap map(&recorder2, EnvMap::kindDynamic, false);
    map.create(view, EnvMap::modeCopyLevels, 64, 0);
    ASSERT_NE(nullptr, map.getTexture()->getCubeTexture());
    // The stack depths and both frustums are noted before the update, so that a push without its
    // pop or a frustum left behind shows up afterwards.
    const int viewDepth = D3D::getDevice()->viewDepth;
    const int projectionDepth = D3D::getDevice()->projectionDepth;
    const ViewFrustrum worldBefore = view->camera.worldFrustum;
    const ViewFrustrum localBefore = view->camera.localFrustum;
    const vec3d centre(1.0f, 2.0f, -3.0f);

    updateInScene(map, centre, 0, nullptr);

    ASSERT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), recorder2.faces());
    for (const FaceRecorder::Call& call : recorder2.calls) {
        SCOPED_TRACE(call.face);
        // The address is compared, so the map has to hand the device the shared matrix itself and
        // not a copy.
        EXPECT_EQ(&EnvMap::cubeProjection(), call.projection);
        matrix3d expectedView = EnvMap::cubeFaceView(call.face);
        expectedView.setViewPosition(centre);
        EXPECT_NEAR(expectedView.m41, call.view.m41, 1e-4f);
        EXPECT_NEAR(expectedView.m42, call.view.m42, 1e-4f);
        EXPECT_NEAR(expectedView.m43, call.view.m43, 1e-4f);
        // The owner camera's frustums are the face's while it draws.
        ViewFrustrum world, local;
        // The world frustum comes from the view moved to the centre, the local one from the face's
        // rotation alone. They are therefore expected separately, as their plane distances differ
        // for a centre away from the origin.
        matrix3d viewProjection;
        ViewFrustrum::extractFromMatrix(viewProjection.multiply(expectedView, EnvMap::cubeProjection()), world);
        matrix3d faceProjection;
        ViewFrustrum::extractFromMatrix(
            faceProjection.multiply(EnvMap::cubeFaceView(call.face), EnvMap::cubeProjection()), local);
        EXPECT_TRUE(sameFrustum(world, call.worldFrustum));
        EXPECT_TRUE(sameFrustum(local, call.localFrustum));
    }
    // Stacks and frustums as before; the centre is kept for a later full render.
    EXPECT_EQ(viewDepth, D3D::getDevice()->viewDepth);
    EXPECT_EQ(projectionDepth, D3D::getDevice()->projectionDepth);
    EXPECT_TRUE(sameFrustum(worldBefore, view->camera.worldFrustum));
    EXPECT_TRUE(sameFrustum(localBefore, view->camera.localFrustum));
    // A depth of 1 means that no target of the map was left on the view's stack.
    EXPECT_EQ(1, view->getTargetDepth());
    EXPECT_FLOAT_EQ(centre.y, map.getLastCentre().y);
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(kFaceColours[face], cubeTexel(map.getTexture()->getCubeTexture(), face, 0)) << face;
}

TEST_F(EnvMapTest, CounterRendersOneFaceAndAdvancesModuloSix)
{
    struct Case {
        int counter;
        std::vector<int> faces;
        int after;
    };
    // The counter becomes (counter + 1) % 6 whether or not a face was rendered. 5 wraps to 0, and
    // 6 renders nothing but becomes 7 % 6 = 1. C++ keeps the sign of the remainder, so -2 becomes
    // -1 and then 0, from where rendering starts.
    const Case cases[] = {
        {0, {0}, 1}, {3, {3}, 4}, {5, {5}, 0}, {-1, {}, 0}, {-2, {}, -1}, {6, {}, 1},
    };
    EnvMap map(&recorder2, EnvMap::kindDynamic, false);
    map.create(view, EnvMap::modeCopyLevels, 32, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        // One recorder serves all the cases, so the calls of the previous case have to go first.
        recorder2.calls.clear();
        int counter = c.counter;
        updateInScene(map, vec3d(0, 0, 0), 0, &counter);
        EXPECT_EQ(c.faces, recorder2.faces());
        EXPECT_EQ(c.after, counter);
    }
}

TEST_F(EnvMapTest, CounterFillsOnlyItsFace)
{
    EnvMap map(&recorder2, EnvMap::kindDynamic, false);
    map.create(view, EnvMap::modeCopyLevels, 32, 1);
    // A full render first gives each face its own colour, so a later change to the wrong face can
    // be seen.
    updateInScene(map, vec3d(0, 0, 0), 0, nullptr);
    // Paint face 3 over with another colour: only face 3 changes.
    recorder2.during = []() { D3D::Device::device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0); };
    int counter = 3;
    updateInScene(map, vec3d(0, 0, 0), 0, &counter);
    IDirect3DCubeTexture9* cube = map.getTexture()->getCubeTexture();
    EXPECT_EQ(0x102030u, cubeTexel(cube, 3, 0));
    EXPECT_EQ(kFaceColours[2], cubeTexel(cube, 2, 0));
    EXPECT_EQ(kFaceColours[4], cubeTexel(cube, 4, 0));
}

TEST_F(EnvMapTest, MinimumIntervalHoldsBackTheNextRender)
{
    EnvMap map(&recorder2, EnvMap::kindDynamic, false);
    map.create(view, EnvMap::modeCopyLevels, 32, 1);
    int counter = 0;
    // An interval of 0 makes sure that this first render happens, which sets the time the next
    // calls are measured from.
    updateInScene(map, vec3d(0, 0, 0), 0, &counter);
    ASSERT_EQ(1u, recorder2.calls.size());

    // Within the interval: nothing rendered, the counter and the centre stay.
    updateInScene(map, vec3d(5, 5, 5), 60000, &counter);
    EXPECT_EQ(1u, recorder2.calls.size());
    EXPECT_EQ(1, counter);
    EXPECT_FLOAT_EQ(0.0f, map.getLastCentre().x);

    // Once the interval has passed it renders again; an interval of 0 always renders.
    Sleep(80);
    // Sleeping 80 ms against an interval of 40 leaves room for a coarse system clock.
    updateInScene(map, vec3d(0, 0, 0), 40, &counter);
    EXPECT_EQ(2u, recorder2.calls.size());
    EXPECT_EQ(2, counter);
    updateInScene(map, vec3d(0, 0, 0), 0, &counter);
    EXPECT_EQ(3u, recorder2.calls.size());
    EXPECT_EQ(3, counter);
}

TEST_F(EnvMapTest, MapsThatCannotRenderDoNothing)
{
    // The three cases share one counter. It must still be 2 at the end, so a map that cannot
    // render must not advance it either.
    int counter = 2;
    {
        // A static map gets no cube from create, even though it has an owner and a size.
        EnvMap staticMap(&recorder2, EnvMap::kindStatic, false);
        staticMap.create(view, EnvMap::modeCopyLevels, 32, 1);
        EXPECT_TRUE(staticMap.getTexture()->isEmpty());
        updateInScene(staticMap, vec3d(0, 0, 0), 0, &counter);
    }
    {
        EnvMap sizeless(&recorder2, EnvMap::kindDynamic, false);
        sizeless.create(view, EnvMap::modeCopyLevels, 0, 1);
        updateInScene(sizeless, vec3d(0, 0, 0), 0, &counter);
    }
    {
        // This map never went through create, so update has to cope with a map that has neither
        // view nor texture.
        EnvMap never(&recorder2, EnvMap::kindDynamic, false);
        updateInScene(never, vec3d(0, 0, 0), 0, &counter);
    }
    EXPECT_TRUE(recorder2.calls.empty());
    EXPECT_EQ(2, counter);
}

TEST_F(EnvMapTest, CopyModeFillsEveryMipLevel)
{
    EnvMap map(&recorder2, EnvMap::kindDynamic, false);
    map.create(view, EnvMap::modeCopyLevels, 64, 0);
    IDirect3DCubeTexture9* cube = map.getTexture()->getCubeTexture();
    ASSERT_NE(nullptr, cube);
    // An edge of 64 has the levels 64, 32, 16, 8, 4, 2 and 1. The last argument of create was 0,
    // which gives the full chain here.
    ASSERT_EQ(7u, cube->GetLevelCount());
    ASSERT_NE(nullptr, map.getRenderTexture());
    // In copy mode the faces are drawn into the flat render texture, and the map has no depth
    // surface of its own.
    EXPECT_EQ(nullptr, map.getDepthSurface());
    updateInScene(map, vec3d(0, 0, 0), 0, nullptr);
    for (UINT level = 0; level < 7; ++level) {
        SCOPED_TRACE(level);
        D3DSURFACE_DESC desc;
        cube->GetLevelDesc(level, &desc);
        EXPECT_EQ(64u >> level, desc.Width);
        // A face has one colour throughout, so scaling it down cannot change the value and exact
        // comparison works down to the 1 x 1 level.
        EXPECT_EQ(kFaceColours[1], cubeTexel(cube, 1, level));
        EXPECT_EQ(kFaceColours[5], cubeTexel(cube, 5, level));
    }
}

TEST_F(EnvMapTest, AutoMipmapModeRendersIntoTheCubeWithItsOwnDepth)
{
    EnvMap map(&recorder2, EnvMap::kindDynamic, false);
    map.create(view, EnvMap::modeAutoMipmap, 64, 0);
    EXPECT_EQ(EnvMap::modeAutoMipmap, map.getMode());
    // This mode is the reverse of copy mode: there is no flat target in between, so the map needs
    // its own depth surface to go with the cube faces.
    EXPECT_EQ(nullptr, map.getRenderTexture());
    EXPECT_NE(nullptr, map.getDepthSurface());
    IDirect3DCubeTexture9* cube = map.getTexture()->getCubeTexture();
    ASSERT_NE(nullptr, cube);
    // The usage flag can be expected because the fixture's check always answers that generation is
    // supported.
    EXPECT_NE(0u, usageOf(cube) & D3DUSAGE_AUTOGENMIPMAP);
    updateInScene(map, vec3d(0, 0, 0), 0, nullptr);
    EXPECT_EQ(6u, recorder2.calls.size());
    EXPECT_EQ(kFaceColours[4], cubeTexel(cube, 4, 0));
}

TEST_F(EnvMapTest, DeviceWithoutCubeMipGenerationFallsBackToCopyMode)
{
    EnvMap::checkAutoGen = answerNoAutoGen;
    EnvMap map(&recorder2, EnvMap::kindDynamic, false);
    map.create(view, EnvMap::modeAutoMipmap, 64, 0);
    // getMode reports the mode in use after create, not the one that was asked for.
    EXPECT_EQ(EnvMap::modeCopyLevels, map.getMode());
    ASSERT_NE(nullptr, map.getRenderTexture());
    EXPECT_EQ(EnvMap::kRenderTextureKey, map.getRenderTexture()->key);
    EXPECT_EQ(nullptr, map.getDepthSurface());
    ASSERT_NE(nullptr, map.getTexture()->getCubeTexture());
    // The cube must also be made without the flag, since its levels are now filled by copying.
    EXPECT_EQ(0u, usageOf(map.getTexture()->getCubeTexture()) & D3DUSAGE_AUTOGENMIPMAP);
}

TEST_F(EnvMapTest, MapBeingRenderedBindsAsNoTexture)
{
    EnvMap map(&recorder2, EnvMap::kindDynamic, false);
    map.create(view, EnvMap::modeCopyLevels, 32, 1);
    StructTexture reader;
    // The reader is a second handle on the map's texture, like that of a material which shows the
    // map while the map itself is being drawn.
    reader.assign(*map.getTexture());
    // The start value is a pointer that is not null, so finding null afterwards proves that the
    // callback ran and that the stage was empty. The value is never dereferenced unless GetTexture
    // has replaced it.
    IDirect3DBaseTexture9* boundDuring = reinterpret_cast<IDirect3DBaseTexture9*>(1);
    recorder2.during = [&]() {
        reader.bind(1);
        device->GetTexture(1, &boundDuring);
        // GetTexture adds a reference to what it returns, so a texture that is found has to be
        // released again.
        if (boundDuring)
            boundDuring->Release();
    };
    int counter = 0;
    updateInScene(map, vec3d(0, 0, 0), 0, &counter);
    EXPECT_EQ(nullptr, boundDuring);

    // Afterwards the map binds as its cube again.
    reader.bind(1);
    IDirect3DBaseTexture9* boundAfter = nullptr;
    device->GetTexture(1, &boundAfter);
    EXPECT_EQ(static_cast<IDirect3DBaseTexture9*>(map.getTexture()->getCubeTexture()), boundAfter);
    if (boundAfter)
        boundAfter->Release();
    // The stage would otherwise keep its reference to the cube after the map is gone.
    device->SetTexture(1, nullptr);
}

TEST_F(EnvMapTest, ReleasedMapLeavesItsFlatTargetForTheNextMapOfItsSize)
{
    RenderTexture* first = nullptr;
    {
        EnvMap map(&recorder2, EnvMap::kindDynamic, false);
        map.create(view, EnvMap::modeCopyLevels, 48, 0);
        first = map.getRenderTexture();
        ASSERT_NE(nullptr, first);
        EXPECT_TRUE(map.isListed());
        map.release();
        EXPECT_FALSE(map.isListed());
        EXPECT_TRUE(map.getTexture()->isEmpty());
        // Releasing the map drops its cube and its list entry but leaves its pointer to the flat
        // target as it was.
        EXPECT_EQ(first, map.getRenderTexture());
    }
    bool stillListed = false;
    // The map is destroyed by now, so first is only compared with the listed elements and not
    // dereferenced.
    for (RenderTexture::List::Node* node = RenderTexture::getList().getHead(); node; node = node->next)
        stillListed = stillListed || node->element == first;
    EXPECT_TRUE(stillListed);
    EnvMap next(&recorder2, EnvMap::kindDynamic, false);
    next.create(view, EnvMap::modeCopyLevels, 48, 0);
    // The same mode and the same edge of 48 must lead to the same target, so no second one is
    // made.
    EXPECT_EQ(first, next.getRenderTexture());
}

TEST_F(EnvMapTest, ListHoldsEveryCreatedMapUntilReleased)
{
    EnvMap a(&recorder2, EnvMap::kindDynamic, false);
    // Static maps are listed as well, even without an owner to draw them.
    EnvMap b(nullptr, EnvMap::kindStatic, false);
    a.create(view, EnvMap::modeCopyLevels, 32, 1);
    b.create(view, EnvMap::modeCopyLevels, 32, 1);
    // A second create does not list a map twice.
    a.create(view, EnvMap::modeCopyLevels, 32, 1);
    std::vector<EnvMap*> listed;
    for (SCList<EnvMap>::Node* node = EnvMap::getList().getHead(); node; node = node->next)
        listed.push_back(node->element);
    // The comparison includes the order: maps are appended as they are created, and the second
    // create of a leaves it in its first place.
    EXPECT_EQ((std::vector<EnvMap*>{&a, &b}), listed);
    a.release();
    ASSERT_NE(nullptr, EnvMap::getList().getHead());
    EXPECT_EQ(&b, EnvMap::getList().getHead()->element);
    EXPECT_EQ(nullptr, EnvMap::getList().getHead()->next);
}

TEST_F(EnvMapTest, ShutdownEmptiesTheListAndLeavesMapsToTheirOwners)
{
    // Created with new so that the deletes at the end can show that shutdownAll only empties the
    // maps and does not destroy them. The two modes cover a map with its own depth surface and one
    // without.
    EnvMap* a = new EnvMap(&recorder2, EnvMap::kindDynamic, false);
    EnvMap* b = new EnvMap(&recorder2, EnvMap::kindDynamic, false);
    a->create(view, EnvMap::modeAutoMipmap, 32, 0);
    b->create(view, EnvMap::modeCopyLevels, 32, 1);
    EnvMap::shutdownAll();
    EXPECT_EQ(nullptr, EnvMap::getList().getHead());
    for (EnvMap* map : {a, b}) {
        EXPECT_TRUE(map->getTexture()->isEmpty());
        EXPECT_FALSE(map->isListed());
        EXPECT_EQ(nullptr, map->getDepthSurface());
    }
    int counter = 0;
    // After the shutdown an update must find nothing to render into and must not reach the owner.
    updateInScene(*a, vec3d(0, 0, 0), 0, &counter);
    EXPECT_TRUE(recorder2.calls.empty());
    delete a;
    delete b;
}

namespace {

// Notes whether the map's cube texture is gone at a point of the reset.
struct ResetProbe {
    EnvMap* map;
    // The -1 stands for a hook that never ran, which differs from 0, the cube still there, and 1,
    // the cube gone.
    int cubeGoneAfterRelease = -1;
};

// The hook receives its data as void pointer, so it must be registered with the address of a
// ResetProbe that lives until the hook is removed.
void probeAfterRelease(void* data)
{
    ResetProbe* probe = static_cast<ResetProbe*>(data);
    probe->cubeGoneAfterRelease = probe->map->getTexture()->getCubeTexture() == nullptr ? 1 : 0;
}

} // namespace

TEST_F(EnvMapTest, ResetReleasesRestoresAndRendersTheMapAgain)
{
    for (int mode : {EnvMap::modeCopyLevels, EnvMap::modeAutoMipmap}) {
        SCOPED_TRACE(mode);
        // The recorder is shared by both modes, and the counts of 6 and 12 below only hold when it
        // starts empty.
        recorder2.calls.clear();
        EnvMap map(&recorder2, EnvMap::kindDynamic, false);
        map.create(view, mode, 32, 0);
        const vec3d centre(0.5f, 1.5f, 2.5f);
        updateInScene(map, centre, 0, nullptr);
        ASSERT_EQ(6u, recorder2.calls.size());

        ResetProbe probe{&map};
        D3D::Device* owner = D3D::getDevice();
        // Registered after the map's own release step, so it runs after it.
        ASSERT_TRUE(owner->addResetHook(D3D::Device::releaseEnvironmentMaps, probeAfterRelease, &probe));
        // The result is kept and asserted only after the hook has been removed. A failed assertion
        // leaves the function, and the hook would then still point to the local probe.
        const bool reset = owner->reset(nullptr);
        owner->removeResetHook(D3D::Device::releaseEnvironmentMaps, probeAfterRelease, &probe);
        ASSERT_TRUE(reset);
        lookAlongZ(view);

        EXPECT_EQ(1, probe.cubeGoneAfterRelease);
        IDirect3DCubeTexture9* cube = map.getTexture()->getCubeTexture();
        ASSERT_NE(nullptr, cube);
        // The depth surface has to come back with the cube, but only in the mode that uses one.
        EXPECT_EQ(mode == EnvMap::modeAutoMipmap, map.getDepthSurface() != nullptr);
        // Rendered again in full from the last centre, so the faces show the scene at once.
        ASSERT_EQ(12u, recorder2.calls.size());
        // The x translation of a view is minus the centre's product with the view's first column.
        // For face 5 that column is (-1, 0, 0), so a centre x of 0.5 gives m41 = 0.5. This shows
        // that the reset used the last centre and not the origin.
        EXPECT_NEAR(-(centre.x * recorder2.calls[11].view.m11 + centre.y * recorder2.calls[11].view.m21 +
                      centre.z * recorder2.calls[11].view.m31),
                    recorder2.calls[11].view.m41, 1e-4f);
        EXPECT_EQ(kFaceColours[0], cubeTexel(cube, 0, 0));
        EXPECT_EQ(kFaceColours[5], cubeTexel(cube, 5, 0));
    }
}

TEST_F(EnvMapTest, SunSpriteFollowsTheViewLight)
{
    view->light.direction = vec3d(0, 0, 1);
    // These values tell truncation from rounding: 0.5 * 255 = 127.5 gives 0x7F and 0.25 * 255 =
    // 63.75 gives 0x3F, where rounding would give 0x80 and 0x40.
    view->light.diffuse[0] = 1.0f;
    view->light.diffuse[1] = 0.5f;
    view->light.diffuse[2] = 0.25f;
    EnvMap map(&recorder2, EnvMap::kindDynamic, true);
    map.create(view, EnvMap::modeCopyLevels, 32, 1);
    SpriteManager::Sprite* sun = map.getSunSprite();
    ASSERT_NE(nullptr, sun);
    // The sprite is hidden and belongs to no list, so the map has to look after it itself.
    EXPECT_EQ(1, sun->hidden);
    EXPECT_EQ(0, sun->alternativeProjection);
    EXPECT_EQ(nullptr, sun->listNode);
    ASSERT_NE(nullptr, map.getSunSettings());
    EXPECT_EQ(0, map.getSunSettings()->depthTest);
    EXPECT_EQ(0, map.getSunSettings()->depthWrite);
    ASSERT_FALSE(sun->texture.isEmpty());
    EXPECT_TRUE(sun->texture.getRecord()->hasName(String(L"SunTex")));

    // The sprite is placed 10 units from the centre along the light's direction: (1, 2, 3) + 10 *
    // (0, 0, 1) = (1, 2, 13). Its scale is 18, and the sign of the x axis is left open by fabs.
    map.placeSunSprite(vec3d(1, 2, 3));
    EXPECT_FLOAT_EQ(18.0f, sun->frame.m33);
    EXPECT_FLOAT_EQ(18.0f, std::fabs(sun->frame.m11));
    EXPECT_FLOAT_EQ(1.0f, sun->frame.m41);
    EXPECT_FLOAT_EQ(2.0f, sun->frame.m42);
    EXPECT_FLOAT_EQ(13.0f, sun->frame.m43);
    // Alpha 220, and each diffuse channel times 255 truncated.
    EXPECT_EQ(0xDCFF7F3Fu, map.getSunSettings()->textureFactor.toARGB());

    map.release();
    EXPECT_EQ(nullptr, map.getSunSprite());
}

TEST_F(EnvMapTest, SunIsDrawnIntoTheFaceItShinesFrom)
{
    SpriteManager::createQuad();
    view->light.direction = vec3d(0, 0, 1);
    view->light.diffuse[0] = view->light.diffuse[1] = view->light.diffuse[2] = 1.0f;
    // Painting the face black replaces its colour, so anything bright in the cube comes from the
    // sun. It also shows that the sun is drawn after the owner's own content.
    recorder2.during = []() { D3D::Device::device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0); };
    EnvMap map(&recorder2, EnvMap::kindDynamic, true);
    map.create(view, EnvMap::modeCopyLevels, 32, 1);
    updateInScene(map, vec3d(0, 0, 0), 0, nullptr);
    IDirect3DCubeTexture9* cube = map.getTexture()->getCubeTexture();
    ASSERT_NE(nullptr, cube);
    // Face 4 looks along +z, the way the light direction points, and texel (16, 16) is at the
    // middle of the 32 x 32 face.
    const uint32_t centre = cubeTexel(cube, 4, 0, 16, 16);
    EXPECT_GT(centre & 0xFF, 0x40u);
    EXPECT_EQ(0u, cubeTexel(cube, 4, 0, 0, 0));
    // The opposite face has to stay black, so the sun must not be drawn mirrored behind the
    // centre.
    EXPECT_EQ(0u, cubeTexel(cube, 5, 0, 16, 16));
}

TEST_F(EnvMapTest, ResetMakesTheCubeOfAMapThatHadNone)
{
    EnvMap map(&recorder2, EnvMap::kindDynamic, false);
    map.create(view, EnvMap::modeCopyLevels, 32, 1);
    // As when the cube could not be made at create.
    map.getTexture()->release();
    ASSERT_TRUE(map.getTexture()->isEmpty());
    ASSERT_TRUE(D3D::getDevice()->reset(nullptr));
    lookAlongZ(view);
    ASSERT_FALSE(map.getTexture()->isEmpty());
    // The name shows that the map got a record of its own, as an empty handle refers to the shared
    // empty record.
    EXPECT_TRUE(map.getTexture()->getRecord()->hasName(String(L"Dyn EnvMap")));
    EXPECT_NE(nullptr, map.getTexture()->getCubeTexture());
    // The shared record of empty handles never receives a cube.
    EXPECT_EQ(nullptr, TextureData::getEmpty()->cubeTexture);
    // Nothing in this test called update, so the colour can only come from the full render that
    // the reset does.
    EXPECT_EQ(kFaceColours[3], cubeTexel(map.getTexture()->getCubeTexture(), 3, 0));
}

namespace {

// A DDS cube file of 16 x 16 A8R8G8B8 faces without mip levels; face 2 has colour, the others
// are black.
std::vector<uint8_t> makeCubeFile(uint32_t colour)
{
    const int edge = 16;
    // The pixels start after 128 bytes, 4 for the mark and 124 for the header. Six faces of 16 x
    // 16 texels with 4 bytes each take 6144 bytes, so the file has 6272. All fields not set below
    // stay 0.
    std::vector<uint8_t> file(128 + 6 * edge * edge * 4, 0);
    // Copies the bytes of the value as they lie in memory, which is the little-endian order that
    // the format uses.
    auto put = [&file](size_t offset, uint32_t value) { std::memcpy(&file[offset], &value, 4); };
    std::memcpy(&file[0], "DDS ", 4);
    put(4, 124);
    put(8, 0x100F);         // caps, height, width, pixel format
    put(12, edge);
    put(16, edge);
    put(20, edge * 4);
    put(76, 32);
    put(80, 0x41);          // RGB with alpha
    put(88, 32);
    // The four masks describe A8R8G8B8, so a colour written as 0xAARRGGBB can be stored without
    // conversion.
    put(92, 0x00FF0000u);
    put(96, 0x0000FF00u);
    put(100, 0x000000FFu);
    put(104, 0xFF000000u);
    put(108, 0x1008);       // texture, complex
    put(112, 0xFE00);       // cube map with all six faces
    // Faces are stored one after another in Direct3D's order, so face 2 is +Y. It starts at 128 +
    // 2 * 1024 = 2176.
    for (int face = 0; face < 6; ++face)
        for (int texel = 0; texel < edge * edge; ++texel)
            put(128 + (face * edge * edge + texel) * 4, face == 2 ? colour : 0xFF000000u);
    return file;
}

} // namespace

TEST_F(EnvMapTest, StaticMapLoadsItsCubeFileIntoTheManagedPool)
{
    std::vector<uint8_t> dds = makeCubeFile(0xFF3366CCu);
    FileArray file(dds.data(), static_cast<uint32_t>(dds.size()), false);
    // A static map can do without an owner, because its picture comes from the file and
    // renderEnvMap is never called for it.
    EnvMap map(nullptr, EnvMap::kindStatic, false);
    map.loadStatic(String(L"CreateDecoCubemap"), file);

    IDirect3DCubeTexture9* cube = map.getTexture()->getCubeTexture();
    ASSERT_NE(nullptr, cube);
    EXPECT_TRUE(map.getTexture()->getRecord()->hasName(String(L"CreateDecoCubemap")));
    D3DSURFACE_DESC desc;
    cube->GetLevelDesc(0, &desc);
    EXPECT_EQ(D3DPOOL_MANAGED, desc.Pool);
    EXPECT_EQ(D3DFMT_A8R8G8B8, desc.Format);
    EXPECT_EQ(16u, desc.Width);
    // The full chain from the file's edge.
    EXPECT_EQ(5u, cube->GetLevelCount());
    D3DLOCKED_RECT locked;
    // A texture in the managed pool can be locked directly, so the detour through a system memory
    // copy is not needed. Positive Y is face 2, the one that makeCubeFile gave the colour.
    ASSERT_TRUE(SUCCEEDED(cube->LockRect(D3DCUBEMAP_FACE_POSITIVE_Y, 0, &locked, nullptr, D3DLOCK_READONLY)));
    EXPECT_EQ(0xFF3366CCu, *static_cast<const uint32_t*>(locked.pBits));
    cube->UnlockRect(D3DCUBEMAP_FACE_POSITIVE_Y, 0);

    // A static map is never rendered.
    int counter = 1;
    // The counter is a valid face number here, so only the kind of the map can be what stops the
    // update and leaves the counter alone.
    updateInScene(map, vec3d(0, 0, 0), 0, &counter);
    EXPECT_EQ(1, counter);

    // Listed, it keeps its managed cube through a reset.
    map.create(view, EnvMap::modeCopyLevels, 16, 0);
    ASSERT_TRUE(map.isListed());
    // Direct3D keeps managed resources through a device reset. The map must therefore not release
    // or remake its cube, and the pointer has to be the same afterwards.
    ASSERT_TRUE(D3D::getDevice()->reset(nullptr));
    lookAlongZ(view);
    EXPECT_EQ(cube, map.getTexture()->getCubeTexture());
}

TEST_F(EnvMapTest, StaticMapFromABrokenFileStaysEmpty)
{
    // The text fills only the start of the array and the rest is 0. It lacks the mark that a DDS
    // file begins with.
    char junk[64] = "not a picture at all";
    FileArray file(junk, sizeof(junk), false);
    EnvMap map(nullptr, EnvMap::kindStatic, false);
    // Loading reports nothing to the caller here, so the empty texture handle is how a failure is
    // recognised.
    map.loadStatic(String(L"CreateDecoCubemap"), file);
    EXPECT_TRUE(map.getTexture()->isEmpty());
}
