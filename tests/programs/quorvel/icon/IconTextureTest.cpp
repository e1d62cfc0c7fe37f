// The icons' textures on a real device, read back: the style's base per width, the user's
// picture scaled to its master, the picture composed on the base with the style's alpha, the
// link arrow in the bottom-left quarter, the two selection looks and the shared reflection map.
#include "workspace/Icon.h"
#include "workspace/Workspace.h"

#include "DeviceWindow.h"
#include "ShellTestFiles.h"
#include "programs/quorvel/QuietWorkspaceHost.h"
#include "core/Resource.h"
#include "platform/ShellLink.h"
#include "render/Device.h"
#include "render/TextureLevelLock.h"
#include "render/UIFont.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using QuietHost = QuietWorkspaceHost;

// A 24-bit BMP of width x height in one colour (0xRRGGBB).
void writeBmp(const std::wstring& path, int width, int height, uint32_t colour)
{
    const int stride = (width * 3 + 3) & ~3;
    std::vector<uint8_t> file(54 + size_t(stride) * height);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = uint8_t(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, uint32_t(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    file[26] = 1;
    file[28] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &file[54 + size_t(y) * stride + size_t(x) * 3];
            p[0] = uint8_t(colour);
            p[1] = uint8_t(colour >> 8);
            p[2] = uint8_t(colour >> 16);
        }
    FILE* out = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(nullptr, out);
    fwrite(file.data(), 1, file.size(), out);
    fclose(out);
}

int widthOf(const StructTexture& texture)
{
    return texture.isEmpty() ? 0 : int(texture.getLevelDesc(0).Width);
}

// Level 0 as A8R8G8B8 words, rows top first.
std::vector<uint32_t> texels(const StructTexture& texture)
{
    std::vector<uint32_t> out;
    TextureLevelLock level(texture.getD3DTexture(), 0, D3DLOCK_READONLY);
    if (!level.isLocked() || level.bytes != 4)
        return out;
    for (int y = 0; y < level.height; ++y)
        for (int x = 0; x < level.width; ++x) {
            uint32_t word;
            memcpy(&word, level.texel(x, y), 4);
            out.push_back(word);
        }
    return out;
}

// A managed A8R8G8B8 texture of edge x edge with a full mip chain, level 0 from pixel(x, y).
template<class F> void makeTexture(StructTexture& texture, int edge, F pixel)
{
    texture.create(String(L"IconTestSource"), edge, edge, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    ASSERT_FALSE(texture.isEmpty());
    {
        TextureLevelLock level(texture.getD3DTexture(), 0, 0);
        ASSERT_TRUE(level.isLocked());
        for (int y = 0; y < edge; ++y)
            for (int x = 0; x < edge; ++x) {
                const uint32_t word = pixel(x, y);
                memcpy(level.texel(x, y), &word, 4);
            }
    }
    texture.buildMipLevels();
}

uint32_t argb(int a, int r, int g, int b)
{
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

class IconTextures : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!openDeviceWindow(L"QuorvelIconTest", L"Icons", WS_POPUP, 64, 64, nullptr,
                              D3D::Device::SwapChain::featureEntities, window, wrapper))
            return;
        ready = true;
    }

    static void TearDownTestSuite()
    {
        Icon::releaseShared();
        closeDeviceWindow(window, wrapper);
        ready = false;
    }

    void SetUp() override
    {
        if (!ready)
            GTEST_SKIP() << "no Direct3D device on this display";
        desktop = desktopPath();
        savedTransparency = Icon::Style::transparency;
        Icon::Style::setPicture(String());
        workspace.reset(new Workspace);
        workspace->host = &host;
        workspace->refresh(true, 2);
    }

    void TearDown() override
    {
        workspace.reset();
        for (const std::wstring& name : made)
            DeleteFileW((desktop + L"\\" + name).c_str());
        Icon::Style::transparency = savedTransparency;
        Icon::Style::setPicture(String());
    }

    Icon* iconOf(const std::wstring& name)
    {
        const std::wstring path = desktop + L"\\" + name;
        workspace->update(ItemIDList::fromPath(String(path.c_str())), ItemIDList(), SHCNE_CREATE);
        for (QVEntity* object : workspace->getIcons())
            if (object->isIcon() && _wcsicmp(static_cast<Icon*>(object)->path.getText(), path.c_str()) == 0)
                return static_cast<Icon*>(object);
        return nullptr;
    }

    static bool ready;
    static HWND window;
    static WinShell::Window* wrapper;
    std::wstring desktop;
    QuietHost host;
    std::unique_ptr<Workspace> workspace;
    std::vector<std::wstring> made;
    int savedTransparency = 0;
};

bool IconTextures::ready = false;
HWND IconTextures::window = nullptr;
WinShell::Window* IconTextures::wrapper = nullptr;

TEST_F(IconTextures, TheBaseIsScaledOncePerWidthAndTheMasterServesItsOwnWidth)
{
    Icon::Style::set(0, true);
    Icon::TexManager& pool = Icon::Style::textures;
    ASSERT_TRUE(pool.hasTextures());
    StructTexture* master = pool.getMaster();
    ASSERT_EQ(64, widthOf(*master)) << "the metal bitmap is 64 pixels wide";
    EXPECT_EQ(master, &pool.getTex(64));
    StructTexture& first = pool.getTex(96);
    EXPECT_EQ(96, widthOf(first));
    EXPECT_EQ(96, int(first.getLevelDesc(0).Height));
    EXPECT_EQ(&first, &pool.getTex(96)) << "96 twice makes one copy";
    EXPECT_EQ(2, pool.count());

    // The same style again without force keeps the pool; with force it is loaded anew.
    const int refreshes = Icon::Style::refreshes;
    Icon::Style::set(0, false);
    EXPECT_EQ(refreshes, Icon::Style::refreshes);
    EXPECT_EQ(2, pool.count());
    Icon::Style::set(0, true);
    EXPECT_EQ(refreshes + 1, Icon::Style::refreshes);
    EXPECT_EQ(1, pool.count());

    // Every style's master is loaded, A8R8G8B8; the average is that of the master.
    for (int style : {0, 1, 2, 4}) {
        SCOPED_TRACE(style);
        Icon::Style::set(style, false);
        ASSERT_NE(nullptr, pool.getMaster());
        EXPECT_EQ(64, widthOf(*pool.getMaster()));
        EXPECT_EQ(D3DFMT_A8R8G8B8, pool.getMaster()->getLevelDesc(0).Format);
        EXPECT_EQ(StructTexture::average(*pool.getMaster()).toARGB(), Icon::Style::average.toARGB());
        EXPECT_EQ(255, Icon::Style::average.a) << "the bitmaps are opaque";
    }
}

TEST_F(IconTextures, AUserPictureLargerThan256BecomesA256Master)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    struct Case
    {
        const wchar_t* file;
        int width, height;
        int masterWidth, masterHeight;
    };
    // The loader rounds a picture's sides up to powers of two; within 256 they stay.
    const Case cases[] = {{L"QuorvelIconStyleLarge.bmp", 1024, 768, 256, 256},
                          {L"QuorvelIconStyleSmall.bmp", 200, 100, 256, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.file));
        const std::wstring path = std::wstring(temp) + c.file;
        writeBmp(path, c.width, c.height, 0x3366CC);
        Icon::Style::setPicture(String(path.c_str()));
        Icon::Style::set(3, true);
        StructTexture* master = Icon::Style::textures.getMaster();
        ASSERT_NE(nullptr, master);
        ASSERT_FALSE(master->isEmpty());
        EXPECT_EQ(c.masterWidth, int(master->getLevelDesc(0).Width));
        EXPECT_EQ(c.masterHeight, int(master->getLevelDesc(0).Height));
        const Color mean = Icon::Style::average;
        EXPECT_NEAR(0x33, mean.r, 1);
        EXPECT_NEAR(0x66, mean.g, 1);
        EXPECT_NEAR(0xCC, mean.b, 1);
        DeleteFileW(path.c_str());
    }
    // A picture that cannot be read leaves an empty master and a zero average.
    Icon::Style::setPicture(String(L"C:\\no such picture.bmp"));
    Icon::Style::set(3, true);
    ASSERT_NE(nullptr, Icon::Style::textures.getMaster());
    EXPECT_TRUE(Icon::Style::textures.getMaster()->isEmpty());
    EXPECT_EQ(0u, Icon::Style::average.toARGB());
    // Without a picture: the white master at every width, also after another style's copies.
    Icon::Style::set(0, true);
    Icon::Style::textures.getTex(96);
    Icon::Style::setPicture(String());
    Icon::Style::set(3, true);
    for (int width : {32, 64, 96}) {
        SCOPED_TRACE(width);
        const std::vector<uint32_t> base = texels(Icon::Style::textures.getTex(width));
        ASSERT_EQ(size_t(width * width), base.size());
        EXPECT_EQ(0xFFFFFFFFu, base.front());
        EXPECT_EQ(0xFFFFFFFFu, base.back());
    }
}

TEST_F(IconTextures, ThePictureIsComposedWithTheStyleAlphaAndThePictureAlpha)
{
    // White base, transparency 100: b = 254 (2.55 in single precision), c = trunc(254 x 0.17) = 43.
    EXPECT_EQ(254, Icon::styleAlpha(100));
    EXPECT_EQ(43, Icon::pictureAlpha(254));
    EXPECT_EQ(229, Icon::styleAlpha(90));
    EXPECT_EQ(0, Icon::styleAlpha(0));
    Icon::Style::setPicture(String());
    Icon::Style::set(3, true);
    Icon::Style::transparency = 100;
    made.push_back(L"composed.txt");
    writeFile(desktop + L"\\composed.txt", "c");
    Icon* icon = iconOf(L"composed.txt");
    ASSERT_NE(nullptr, icon);

    // Left half opaque red, right half clear.
    StructTexture source;
    makeTexture(source, 64, [](int x, int) { return x < 32 ? argb(255, 200, 0, 0) : argb(0, 0, 0, 0); });
    icon->updateTex(source);
    const std::vector<uint32_t> picture = texels(icon->pictureTexture());
    ASSERT_EQ(64u * 64u, picture.size());
    // Base texel: white, alpha 255 x 254 / 255 = 254. Over it the source with s = 255 or 0:
    // colour (source x s + base x (255 - s)) >> 8, alpha (43 x s + 254 x (255 - s)) >> 8.
    EXPECT_EQ(argb((43 * 255) >> 8, (200 * 255) >> 8, 0, 0), picture[10 * 64 + 5]);
    EXPECT_EQ(argb((254 * 255) >> 8, (255 * 255) >> 8, (255 * 255) >> 8, (255 * 255) >> 8), picture[10 * 64 + 50]);
    EXPECT_EQ(Icon::Style::average.toARGB() & 0x00FFFFFFu, icon->tint.toARGB() & 0x00FFFFFFu);
    EXPECT_EQ(254, icon->tint.a);

    // Transparency 0: the base vanishes, the picture with it (c = 0).
    Icon::Style::transparency = 0;
    icon->updateTex(source);
    const std::vector<uint32_t> clear = texels(icon->pictureTexture());
    ASSERT_EQ(64u * 64u, clear.size());
    EXPECT_EQ(0u, clear[10 * 64 + 5] >> 24);
    EXPECT_EQ(0u, clear[10 * 64 + 50] >> 24);
}

TEST_F(IconTextures, OnWindowsSevenTheLinkArrowCoversTheBottomLeftQuarter)
{
    Icon::Style::setPicture(String());
    Icon::Style::set(3, true);
    Icon::Style::transparency = 100;
    Icon::quarterArrow = 1;
    Icon::shortcutArrows = 1;
    // A known arrow: opaque black, 64 wide, so that the quarter is a 32-pixel copy of it.
    StructTexture& arrowMaster = Icon::linkArrows().reset();
    makeTexture(arrowMaster, 64, [](int, int) { return argb(255, 0, 0, 0); });

    made.push_back(L"arrow target.txt");
    made.push_back(L"Arrow.lnk");
    writeFile(desktop + L"\\arrow target.txt", "t");
    IShellLinkW* link = nullptr;
    WinShell::createShellLink(&link);
    ASSERT_NE(nullptr, link);
    WinShell::setShortcutPath(&link, String((desktop + L"\\arrow target.txt").c_str()));
    WinShell::saveShortcut(&link, String((desktop + L"\\Arrow.lnk").c_str()));
    link->Release();
    Icon* linked = iconOf(L"Arrow.lnk");
    ASSERT_NE(nullptr, linked);
    ASSERT_TRUE(linked->link);

    auto compose = [&](Icon* icon) {
        StructTexture source;
        makeTexture(source, 64, [](int, int) { return argb(0, 0, 0, 0); });
        icon->updateTex(source);
        return texels(icon->pictureTexture());
    };
    const std::vector<uint32_t> arrowed = compose(linked);
    ASSERT_EQ(64u * 64u, arrowed.size());
    // Inside the quarter the black arrow drawn over the clear source leaves alpha
    // (255 x 255) >> 8 = 254, which then covers the base; outside the source stays clear and
    // the white base shows.
    const uint32_t underArrow = argb((43 * 254 + 254 * 1) >> 8, (255 * 1) >> 8, (255 * 1) >> 8, (255 * 1) >> 8);
    const uint32_t bare = argb((254 * 255) >> 8, 254, 254, 254);
    for (const auto& p : std::vector<std::pair<int, int>>{{0, 63}, {31, 32}, {10, 50}})
        EXPECT_EQ(underArrow, arrowed[size_t(p.second) * 64 + p.first]) << p.first << "," << p.second;
    for (const auto& p : std::vector<std::pair<int, int>>{{32, 32}, {31, 31}, {63, 0}, {63, 63}, {0, 0}})
        EXPECT_EQ(bare, arrowed[size_t(p.second) * 64 + p.first]) << p.first << "," << p.second;

    // Without the arrow switch, or on a system before Vista (the arrow must be the picture's
    // size, here it is), the quarter stays bare or the whole picture is covered.
    Icon::shortcutArrows = 0;
    EXPECT_EQ(bare, compose(linked)[50 * 64 + 10]);
    Icon::shortcutArrows = 1;
    Icon::quarterArrow = 0;
    const std::vector<uint32_t> whole = compose(linked);
    EXPECT_EQ(underArrow, whole[0]);
    EXPECT_EQ(underArrow, whole[63 * 64 + 63]);
    Icon::quarterArrow = 1;
    Icon::linkArrows().clear();
}

// The alpha of the "Icon Select" picture as the program stores it: a 64 x 64 A8R8G8B8 DDS
// (128 header bytes, then BGRA rows top first).
std::vector<uint8_t> selectPictureAlpha()
{
    std::vector<uint8_t> alpha;
    Resource resource(WidgetEntity::highlightResource, MAKEINTRESOURCEW(10));
    if (!resource.isOpen() || resource.size() != 128 + 64 * 64 * 4)
        return alpha;
    const uint8_t* bytes = resource.data();
    for (int i = 0; i < 64 * 64; ++i)
        alpha.push_back(bytes[128 + i * 4 + 3]);
    resource.close();
    return alpha;
}

TEST_F(IconTextures, TheSelectionLooksTakeTheColourAndEveryIconFollowsAChange)
{
    Icon::initShared();
    const uint32_t first = argb(0x80, 0xFF, 0x80, 0x00);
    Icon::setHighlightColour(first);
    const std::vector<uint8_t> alpha = selectPictureAlpha();
    ASSERT_EQ(64u * 64u, alpha.size());
    ASSERT_NE(alpha.front(), alpha[32 * 64 + 32]) << "the picture's alpha varies, so keeping it shows";

    // A: the colour everywhere with the picture's own alpha.
    std::vector<uint32_t> a = texels(WidgetEntity::highlightA);
    ASSERT_EQ(64u * 64u, a.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(argb(alpha[i], 0xFF, 0x80, 0x00), a[i]) << "texel " << i;

    // B: 32 x 32, the colour (alpha included) in a frame three texels wide, clear inside.
    const std::vector<uint32_t> b = texels(WidgetEntity::highlightB);
    ASSERT_EQ(32u * 32u, b.size());
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool inside = x >= 3 && x <= 28 && y >= 3 && y <= 28;
            ASSERT_EQ(inside ? 0u : first, b[size_t(y) * 32 + x]) << x << "," << y;
        }

    // Icons in the room show A; a new colour reaches the icons that exist, and B is the other look.
    ASSERT_TRUE(workspace->setup());
    made.push_back(L"selected.txt");
    writeFile(desktop + L"\\selected.txt", "x");
    made.push_back(L"other.txt");
    writeFile(desktop + L"\\other.txt", "x");
    Icon* one = iconOf(L"selected.txt");
    Icon* two = iconOf(L"other.txt");
    ASSERT_NE(nullptr, one);
    ASSERT_NE(nullptr, two);
    ASSERT_NE(nullptr, one->highlightPart);
    const uint32_t second = argb(0xC0, 0x10, 0x20, 0xF0);
    Icon::setHighlightColour(second);
    for (Icon* icon : {one, two}) {
        const std::vector<uint32_t> shown = texels(icon->highlightPart->material.textures[2]);
        ASSERT_EQ(64u * 64u, shown.size());
        EXPECT_EQ(argb(alpha[0], 0x10, 0x20, 0xF0), shown[0]);
        EXPECT_EQ(argb(alpha[32 * 64 + 32], 0x10, 0x20, 0xF0), shown[32 * 64 + 32]);
    }
    one->applyHighlightB();
    EXPECT_EQ(WidgetEntity::highlightB.getRecord(), one->highlightPart->material.textures[2].getRecord());
    EXPECT_EQ(second, texels(one->highlightPart->material.textures[2])[0]);
    one->applyHighlightA();
    EXPECT_EQ(WidgetEntity::highlightA.getRecord(), one->highlightPart->material.textures[2].getRecord());
    Icon::setHighlightColour(Icon::highlightColour);
    workspace->free();
}

// Draws each face of the map in one colour and counts the faces.
struct FacePainter : EnvMap::Interface
{
    void renderEnvMap() override
    {
        ++faces;
        D3D::Device::device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060u, 1.0f, 0);
    }
    int faces = 0;
};

TEST_F(IconTextures, EveryIconReflectsTheOneSharedMapOfTheRoom)
{
    D3D::Device::SwapChain* view = D3D::getDevice()->getMainSwapChain();
    ASSERT_NE(nullptr, view);
    {
        FacePainter painter;
        Icon::createReflection(view, &painter);
        StructTexture* map = Icon::reflectionTexture();
        ASSERT_NE(nullptr, map);
        ASSERT_NE(nullptr, map->getCubeTexture()) << "a cube map";
        EXPECT_EQ(64u, map->getLevelDesc(0).Width);
        Icon::updateReflection(0);
        EXPECT_EQ(6, painter.faces) << "forced: all six faces";
        Icon::updateReflection(100000);
        EXPECT_EQ(6, painter.faces) << "within its interval the map is not drawn again";
        Icon::releaseShared();
        EXPECT_EQ(nullptr, Icon::reflectionTexture()) << "the map goes with the shared state";
    }

    // In the room every icon reflects the room's one map, those of the first enumeration and
    // one made later.
    made.push_back(L"early.txt");
    writeFile(desktop + L"\\early.txt", "x");
    ASSERT_TRUE(workspace->setup());
    Icon::createReflection(view, workspace.get());
    StructTexture* map = Icon::reflectionTexture();
    ASSERT_NE(nullptr, map);
    Icon* early = iconOf(L"early.txt");
    made.push_back(L"late.txt");
    writeFile(desktop + L"\\late.txt", "x");
    Icon* late = iconOf(L"late.txt");
    ASSERT_TRUE(early && late);
    for (Icon* icon : {early, late}) {
        ASSERT_NE(nullptr, icon->highlightPart);
        EXPECT_EQ(map->getRecord(), icon->highlightPart->material.textures[1].getRecord());
    }
    workspace->free();
}

// A view with the interface layer, where icons get their captions.
class IconCaptions : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ready = openDeviceWindow(L"QuorvelIconCaptionTest", L"Captions", WS_POPUP, 64, 64, nullptr,
                                 D3D::Device::SwapChain::featureEntities | D3D::Device::SwapChain::featureUserInterface,
                                 window, wrapper);
    }

    static void TearDownTestSuite()
    {
        Icon::releaseShared();
        if (ready)
            closeDeviceWindow(window, wrapper);
        ready = false;
    }

    void SetUp() override
    {
        if (!ready)
            GTEST_SKIP() << "no Direct3D device on this display";
        desktop = desktopPath();
        workspace.reset(new Workspace);
        workspace->host = &host;
    }

    void TearDown() override
    {
        if (workspace)
            workspace->free();
        workspace.reset();
        Icon::setFonts(nullptr, nullptr);
        for (UserInterface::UIFont::Face* face : faces)
            UserInterface::UIFont::getShared().release(face);
        for (const std::wstring& name : made)
            DeleteFileW((desktop + L"\\" + name).c_str());
    }

    UserInterface::UIFont::Face* face(int size, uint32_t flags)
    {
        faces.push_back(UserInterface::UIFont::getShared().create(String(L"Tahoma"), size, 400, flags, -1.0f,
                                                                  vec2d(0.0f, 0.0f), 0.3f, Color()));
        return faces.back();
    }

    void release(UserInterface::UIFont::Face* gone)
    {
        faces.erase(std::remove(faces.begin(), faces.end(), gone), faces.end());
        UserInterface::UIFont::getShared().release(gone);
    }

    static bool ready;
    static HWND window;
    static WinShell::Window* wrapper;
    std::wstring desktop;
    QuietHost host;
    std::unique_ptr<Workspace> workspace;
    std::vector<std::wstring> made;
    std::vector<UserInterface::UIFont::Face*> faces;
};

bool IconCaptions::ready = false;
HWND IconCaptions::window = nullptr;
WinShell::Window* IconCaptions::wrapper = nullptr;

// The program makes its two faces again when the theme's font is applied (a dialog's Cancel
// does): the captions made with the old faces must not draw with them once they are freed.
TEST_F(IconCaptions, NewFontsReachEveryCaptionBeforeTheOldFacesAreFreed)
{
    UserInterface::UIFont::Face* oldSelected = face(10, 0);
    UserInterface::UIFont::Face* oldNormal = face(10, 4);
    Icon::setFonts(oldSelected, oldNormal);
    made.push_back(L"captioned.txt");
    writeFile(desktop + L"\\captioned.txt", "x");
    ASSERT_TRUE(workspace->setup());
    const std::wstring path = desktop + L"\\captioned.txt";
    workspace->update(ItemIDList::fromPath(String(path.c_str())), ItemIDList(), SHCNE_CREATE);
    Icon* icon = nullptr;
    for (QVEntity* object : workspace->getIcons())
        if (object->isIcon() && _wcsicmp(static_cast<Icon*>(object)->path.getText(), path.c_str()) == 0)
            icon = static_cast<Icon*>(object);
    ASSERT_NE(nullptr, icon);
    ASSERT_EQ(oldNormal, icon->captionFace());

    UserInterface::UIFont::Face* newSelected = face(14, 0);
    UserInterface::UIFont::Face* newNormal = face(14, 4);
    Icon::setFonts(newSelected, newNormal);
    release(oldSelected);
    release(oldNormal);
    EXPECT_EQ(newNormal, icon->captionFace());
    icon->setSelected(true);
    EXPECT_EQ(newSelected, icon->captionFace()) << "a selected caption takes the first face";
    icon->setSelected(false);
    EXPECT_EQ(newNormal, icon->captionFace());
}

} // namespace
