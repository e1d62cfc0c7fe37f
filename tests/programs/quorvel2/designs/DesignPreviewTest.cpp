// Designs on the real device: the off-screen preview and its corner lights, the restored view
// light, the cube map, the preview dump, a room wearing a design, and the render lock.
#include "DesignFiles.h"
#include "RenderViewFixture.h"

#include "decorations/Design.h"
#include "resources/DesignResources.h"
#include "rooms/Room.h"
#include "rooms/RoomMesh.h"
#include "rooms/RoomPreview.h"
#include "rooms/RoomSettings.h"

#include "core/FileArray.h"
#include "core/Surface.h"
#include "render/RenderLock.h"
#include "render/StructTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <string.h>

namespace
{
    const vec3d kPreviewCentre(100.0f, 0.0f, 100.0f);

    // Channel means from 0 to 255 and, in pureClear, the number of pixels that are exactly the red
    // (255, 0, 0).
    struct Average {
        double r = 0, g = 0, b = 0;
        int pureClear = 0;
    };

    // Sums the pixels column by column and divides by their count, so the image must not be empty:
    // without pixels the means become 0/0, which is NaN. The caller below asserts the size 32 x 32
    // first.
    Average averageOf(const surface2d<Color24>& image)
    {
        Average out;
        for (int x = 0; x < image.width; ++x)
            for (int y = 0; y < image.height; ++y) {
                const Color24& c = image.columns[x][y];
                out.r += c.r;
                out.g += c.g;
                out.b += c.b;
                out.pureClear += c.r == 255 && c.g == 0 && c.b == 0;
            }
        const double n = double(image.width) * image.height;
        out.r /= n;
        out.g /= n;
        out.b /= n;
        return out;
    }

    class DesignPreview : public RenderViewFixture
    {
    protected:
        void SetUp() override
        {
            RenderViewFixture::SetUp();
            // A skipped base set-up leaves manager null. TearDown still runs then, and deleting a
            // null pointer does nothing.
            if (IsSkipped())
                return;
            manager = new Design(data.path());
            // The result is ignored because the folder may already exist; it has to be there
            // before a test writes a design file into it.
            CreateDirectoryW(manager->getFolder().getText(), nullptr);
        }
        void TearDown() override
        {
            delete manager;
            RenderViewFixture::TearDown();
        }

        // The preview of the design rendered at edge x edge.
        void preview(Design::Package* worn, int edge, surface2d<Color24>& image)
        {
            Room::Preview room(view, kPreviewCentre, worn, false, 1.0f, 60);
            room.addCornerLights();
            EXPECT_EQ(4, *room.getLights().getCountRef());
            room.renderToImage(image, intvec2d(edge, edge));
        }

        // "Blue silence" from the generated resource, loaded.
        Design::Package& blueSilence()
        {
            // The resource is written out as a file under the manager's own path for that name and
            // read back through the package, so the manager's list and the file agree. The tests
            // use the returned reference and do not delete the package.
            String path = manager->getPath(String(Design::defaultName));
            EXPECT_TRUE(writeBytes(path, resourceBytes(IDR_DEFAULT_DESIGN, RT_RCDATA)));
            Design::Package* package = new Design::Package(path);
            manager->getPackages().append(package);
            return package->load(false);
        }

        DataFolder data;
        Design* manager = nullptr;
    };
}

TEST_F(DesignPreview, PresetDesignsShowTheirTwoColours)
{
    struct Case {
        int32_t mode;
        const char* label;
    };
    Average yellow, cyan;
    for (const Case& c : {Case{2, "yellow-green"}, Case{4, "blue-cyan"}}) {
        // Nothing is written to or loaded from this path: the colours come from the mode through
        // applyPreset().
        Design::Package package(String(L"X:\\preset.tme"));
        package.mode = c.mode;
        package.applyPreset();
        surface2d<Color24> image;
        preview(&package, 32, image);
        ASSERT_EQ(32, image.width) << c.label;
        ASSERT_EQ(32, image.height) << c.label;
        Average a = averageOf(image);
        EXPECT_EQ(0, a.pureClear) << c.label << ": the box fills the picture";
        // The sum covers three channels, so 60 stands for a mean of 20 out of 255 in each.
        EXPECT_GT(a.r + a.g + a.b, 60.0) << c.label << ": the corner lights light the box";
        (c.mode == 2 ? yellow : cyan) = a;
    }
    // Mode 2: red and green over little blue; mode 4: green and blue over almost no red.
    EXPECT_LT(yellow.b * 2.0, yellow.r);
    // Ratios are compared instead of fixed levels, so the strength of the lights matters little:
    // with a mean blue of 40, red and green must both exceed 80.
    EXPECT_LT(yellow.b * 2.0, yellow.g);
    EXPECT_LT(cyan.r * 3.0, cyan.g);
    EXPECT_LT(cyan.r * 3.0, cyan.b);
}

TEST_F(DesignPreview, TheViewsLightIsAsBeforeAfterwards)
{
    // The fields set here get different values, so a light that comes back in part, or with its
    // colours mixed up, fails the comparison at the end.
    DirectionalLight light;
    light.direction = vec3d(0.0f, 1.0f, 0.0f);
    light.diffuse[0] = 0.1f;
    light.ambient[1] = 0.2f;
    light.specular[2] = 0.3f;
    view->light = light;
    {
        // The inner block ends the preview's life before the checks that follow it; the view's
        // light comes back when the preview is destroyed.
        Room::Preview room(view, kPreviewCentre, nullptr, false, 1.0f, 60);
        room.addCornerLights();
        surface2d<Color24> image;
        room.renderToImage(image, intvec2d(16, 16));
        EXPECT_NEAR(0.93f, view->light.diffuse[0], 1e-6f) << "the preview's own light while it lives";
    }
    EXPECT_EQ(0, memcmp(&light, &view->light, sizeof light));
    // The device keeps its own copy of light 0, so it is asked separately. Its direction has y =
    // -1 where the view's light has +1: the direction reaches the device negated.
    D3DLIGHT9 onDevice;
    ASSERT_TRUE(SUCCEEDED(device->GetLight(0, &onDevice)));
    EXPECT_FLOAT_EQ(0.1f, onDevice.Diffuse.r);
    EXPECT_FLOAT_EQ(-1.0f, onDevice.Direction.y);
}

TEST_F(DesignPreview, WithoutARenderTextureTheImageStaysUntouched)
{
    // A picture of 0 x 0 pixels gets no render texture. The size 4 x 4 and the marker 77 show
    // whether the image was resized or written all the same.
    surface2d<Color24> image(4, 4);
    image.columns[1][2].g = 77;
    Room::Preview room(view, kPreviewCentre, nullptr, false, 1.0f, 60);
    room.renderToImage(image, intvec2d(0, 0));
    ASSERT_EQ(4, image.width);
    EXPECT_EQ(77, image.columns[1][2].g);
    EXPECT_EQ(0, D3D::renderingNesting.load()) << "the lock is given back";
    EXPECT_EQ(0, D3D::renderingWanted.load());
}

TEST_F(DesignPreview, TheCubeMapResourceLoadsAsACube)
{
    Room::Preview room(view, kPreviewCentre, nullptr, true, 1.6666666f, 200);
    IDirect3DCubeTexture9* cube = room.getEnvMap().getTexture()->getCubeTexture();
    ASSERT_NE(nullptr, cube);
    D3DSURFACE_DESC desc;
    ASSERT_TRUE(SUCCEEDED(cube->GetLevelDesc(0, &desc)));
    EXPECT_EQ(16u, desc.Width);
    EXPECT_EQ(D3DFMT_A8R8G8B8, desc.Format);
}

TEST_F(DesignPreview, MakePreviewDumpsTheRenderedPicture)
{
    // The loaded package may already hold a preview, so it is emptied before makePreview(); the
    // bytes checked below then come from this rendering.
    Design::Package& package = blueSilence();
    package.preview.clear();
    package.makePreview(32);
    // Nine 32-bit integers make 36 bytes and 32 x 32 texels of 4 bytes make 4096, together 4132.
    ASSERT_EQ(4132, package.preview.size());
    Bytes header;
    header.i32(1).i32(21).i32(1).i32(0).i32(1).i32(0).i32(0).i32(32).i32(32);
    std::vector<uint8_t> bytes = contentOf(package.preview);
    EXPECT_EQ(header.v, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 36));
    // The dump reads back as a texture, and its texels are the room's blue, not the clear red.
    package.preview.seek(0, SeekStart);
    StructTexture texture;
    ASSERT_TRUE(texture.readRaw(package.preview));
    int blueish = 0;
    // Starts behind the 36 header bytes and takes one texel of 4 bytes at a time, with blue in its
    // first byte and red in its third.
    for (size_t at = 36; at + 4 <= bytes.size(); at += 4)
        blueish += bytes[at] > bytes[at + 2];
    EXPECT_GT(blueish, 32 * 32 / 2);
}

TEST_F(DesignPreview, ARoomWearsItsDesignsSurfacesColoursAndName)
{
    Design::Package& blue = blueSilence();
    Room room(String(L"DesignTestRoom"), 1);
    room.getMesh()->create(view, vec3d(0.0f, 0.0f, 3.1f), 1.0f);
    room.applyDesign(&blue, true);
    room.getMesh()->recordStateBlock();
    EXPECT_EQ(&blue, room.getDesign());
    EXPECT_TRUE(stringsEqual(String(Design::defaultName), room.getSettings()->designName));
    EXPECT_EQ(blue.iconSurface.toARGB(), room.getSelectionColour(0).toARGB());
    EXPECT_EQ(blue.iconText.toARGB(), room.getSelectionColour(1).toARGB());
    // Every surface shows the recoloured pattern.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(D3DFMT_A8R8G8B8, room.getMesh()->getSurfaceTexture(i).getLevelDesc(0).Format) << i;

    // Lit by a white test light, the floor's texels lie between the design's two colours.
    lookAlongZ(view);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
    device->BeginScene();
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    // Full white ambient light with light 0 switched off makes the brightness independent of the
    // way a surface faces, so the texels can be compared with the design's colours directly.
    device->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFFu);
    device->LightEnable(0, FALSE);
    room.getMesh()->render(view, false, 0);
    device->EndScene();
    const D3DPRESENT_PARAMETERS& p = view->presentParameters();
    const Color& a = blue.colorInside;
    const Color& b = blue.colorOutside;
    // Takes the two bounds in either order and allows 6 levels of rounding on both sides: between
    // 200 and 100, the value 94 passes and 93 fails.
    auto between = [](int v, int x, int y) { return v >= std::min(x, y) - 6 && v <= std::max(x, y) + 6; };
    int inside = 0;
    const int samples = 5;
    for (int i = 0; i < samples; ++i)
        for (int j = 0; j < samples; ++j) {
            // Samples the middles of a 5 x 5 grid, which keeps clear of the picture's edges: at a
            // width of 640 the columns are 64, 192, 320, 448 and 576.
            uint32_t pixel = capturedPixel(view, int(p.BackBufferWidth) * (2 * i + 1) / (2 * samples),
                                           int(p.BackBufferHeight) * (2 * j + 1) / (2 * samples));
            const int r = int(pixel >> 16 & 0xFF), g = int(pixel >> 8 & 0xFF), bl = int(pixel & 0xFF);
            inside += between(r, a.r, b.r) && between(g, a.g, b.g) && between(bl, a.b, b.b);
        }
    EXPECT_EQ(samples * samples, inside);
}

TEST(RenderLock, NestsAndWaitsWhileTheDeviceIsBusy)
{
    // The flag is set before the thread starts, so the lock below meets a busy device and has to
    // wait until the thread clears it.
    D3D::renderingBusy.store(1);
    std::thread release([] {
        Sleep(50);
        D3D::renderingBusy.store(0);
    });
    D3D::lockRendering();
    EXPECT_EQ(0, D3D::renderingBusy.load()) << "the lock waited for the busy flag";
    // A std::thread that is still joinable when destroyed ends the program, so the check before
    // this one must not be a fatal one.
    release.join();
    D3D::lockRendering();
    EXPECT_EQ(2, D3D::renderingNesting.load());
    D3D::unlockRendering();
    EXPECT_EQ(1, D3D::renderingWanted.load());
    D3D::unlockRendering();
    EXPECT_EQ(0, D3D::renderingWanted.load());
    // The two locks are already paired off here; a count that fell to -1 would upset the next
    // lock.
    D3D::unlockRendering();
    EXPECT_EQ(0, D3D::renderingNesting.load()) << "an extra unlock counts nothing";
}

TEST_F(DesignPreview, AnOlderDesignIsSavedAgainAsVersion11WithAPreview)
{
    Bytes old;
    old.u8('v').u8('1').u8('.').u8('0').i32(1).i32(0).i32(2).i32(0);
    // The three colours differ so that they can be told apart after saving: the one under 5 comes
    // back as iconSurface at the end.
    colour(old.i32(3), 0x11111111u);
    colour(old.i32(4), 0x22222222u);
    colour(old.i32(5), 0x33333333u);
    old.i32(10).i32(2).i32(0);
    String path = manager->getPath(String(L"Old"));
    ASSERT_TRUE(writeBytes(path, old.v));
    // The file was written after the manager was created, so find() needs this new scan to know
    // the design.
    manager->rescan();
    Design::Package* package = manager->find(String(L"Old"));
    ASSERT_TRUE(Design::loadForSwitch(package));
    // The mark "v1.0" reads as version 10, and "v1.1" as 11.
    EXPECT_EQ(10, package->getVersion());

    Design::refreshOldPackage(package);
    EXPECT_EQ(11, package->getVersion());
    std::vector<uint8_t> saved = readBytes(path);
    Bytes start;
    start.u8('v').u8('1').u8('.').u8('1').i32(32).i32(4132);
    // Fatal, because the next line takes 12 bytes from the start and must not run past the end of
    // a shorter file.
    ASSERT_GT(saved.size(), start.v.size());
    EXPECT_EQ(start.v, std::vector<uint8_t>(saved.begin(), saved.begin() + 12));
    // A fresh package reads the saved file, so the colour checked below comes from the disk and
    // not from the package already in memory.
    Design::Package reread(path);
    reread.load(false);
    EXPECT_TRUE(reread.isLoaded());
    EXPECT_EQ(0x33333333u, reread.iconSurface.toARGB());

    // A "v1.1" design is left as it is.
    Design::refreshOldPackage(package);
    EXPECT_EQ(saved, readBytes(path));
}
