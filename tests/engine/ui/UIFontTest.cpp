// Glyph faces: which glyphs exist, their advances and cells, the halo layout, the glyph
// texels and the font list.
#include "UiDeviceFixture.h"

#include "render/UIFont.h"

#include <gtest/gtest.h>

#include <math.h>
#include <set>
#include <string>

namespace {

// Checks the glyph faces themselves: which characters have glyphs, how cells are measured and
// packed into 256-texel layers, and what is written into the textures. Metrics are compared with
// GDI measurements made separately by gdiAdvance. The metric tests create faces through ScopedFace
// and need no device fixture, whereas GlyphTexels builds on the device fixture because it locks
// the layer textures. All of them share one font system, so lists and handles changed by a test
// are restored before it ends.
typedef UserInterface::UIFont UIFont;
typedef UIFont::Face Face;
typedef Face::Layer::TexCoord TexCoord;

// A face of the shared font system, released at the end of the scope.
struct ScopedFace
{
    ScopedFace(const wchar_t* name, int size, int weight, uint32_t flags, float fixedAdvance = 0.0f,
               vec2d haloOffset = vec2d(0, 0), float haloExponent = 0.3f)
    {
        // Called for each face, so a test can run alone and in any order; init therefore has to
        // put up with repeated calls.
        UIFont::getShared().init();
        face = UIFont::getShared().create(String(name), size, weight, flags, fixedAdvance, haloOffset, haloExponent,
                                          Color());
    }
    ~ScopedFace() { UIFont::getShared().release(face); }
    Face* operator->() const { return face; }
    Face* face;
};

// The GDI width of one character in a font made the way the faces make theirs.
int gdiAdvance(const wchar_t* name, int size, int weight, wchar_t c)
{
    HDC dc = CreateCompatibleDC(nullptr);
    // The negative height asks for character height in pixels at 96 dpi: size 10 gives 13, size 12
    // gives 16.
    HFONT font = CreateFontW(-MulDiv(size, 96, 72), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, VARIABLE_PITCH, name);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE extent = {0, 0};
    GetTextExtentPoint32W(dc, &c, 1, &extent);
    // The font can be deleted only once it is no longer selected.
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return extent.cx;
}

TEST(GlyphFace, HasPrintableAsciiGlyphsAfterCreationAndAddsOthersOnFirstUse)
{
    ScopedFace face(L"Tahoma", 10, 400, 0);
    ASSERT_EQ(face->layerCount(), 1);
    // Creation fills in the 95 characters from 32 to 126. find only searches, while lookup adds a
    // missing glyph, so find has to be asked about 0xE9 before lookup is; afterwards it succeeds.
    for (wchar_t c = 32; c <= 126; ++c)
        EXPECT_NE(face->find(c, nullptr), nullptr) << int(c);
    EXPECT_EQ(face->find(127, nullptr), nullptr);
    EXPECT_EQ(face->find(0xE9, nullptr), nullptr);
    int advance = 0;
    EXPECT_NE(face->lookup(0xE9, &advance, nullptr), nullptr);
    EXPECT_EQ(advance, gdiAdvance(L"Tahoma", 10, 400, 0xE9));
    EXPECT_NE(face->find(0xE9, nullptr), nullptr);
}

TEST(GlyphFace, AdvancesAndCellsFollowGdiMetrics)
{
    ScopedFace face(L"Tahoma", 10, 400, 0);
    // The space is included: it has no visible texels but still needs a cell and an advance.
    for (wchar_t c : std::wstring(L"iW.m ")) {
        int advance = 0;
        const TexCoord* glyph = face->lookup(c, &advance, nullptr);
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(advance, gdiAdvance(L"Tahoma", 10, 400, c)) << char(c);
        EXPECT_EQ(glyph->cellWidth, advance + 2) << "cell = advance + the plain extra width";
        // Texture coordinates are fractions of a 256-texel layer, so the cell height is divided by
        // 256.
        EXPECT_FLOAT_EQ(glyph->vBottom - glyph->vTop, float(face->cellHeight) / 256.0f);
    }
    EXPECT_EQ(face->cellHeight, face->textHeight + 2);
}

TEST(GlyphFace, FixedAdvanceFaceCentresEachGlyphInItsAdvance)
{
    ScopedFace face(L"Tahoma", 12, 400, Face::flagFixed, 18.0f);
    for (wchar_t c : std::wstring(L"1iW:")) {
        int advance = 0;
        const TexCoord* glyph = face->lookup(c, &advance, nullptr);
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(advance, 18);
        // The space left over is halved and rounded down. A glyph 9 wide in an advance of 18 gets
        // offset floor(4.5) = 4 and rest 14; the two always add up to the fixed advance.
        const float offset = floorf((18.0f - glyph->advance) / 2.0f);
        EXPECT_FLOAT_EQ(glyph->fixedOffset, offset) << char(c);
        EXPECT_FLOAT_EQ(glyph->fixedRest, 18.0f - offset) << char(c);
    }
    ScopedFace automatic(L"Tahoma", 10, 400, Face::flagFixed, -1.0f);
    int advance = 0;
    automatic->lookup(L'W', &advance, nullptr);
    EXPECT_EQ(advance, 8) << "-1 takes 0.8 x size";
}

TEST(GlyphFace, HaloOffsetMovesTheGlyphInsideItsCell)
{
    struct Case
    {
        vec2d offset;
        int glyphX, glyphY, haloX, haloY, extraWidth, extraHeight;
    };
    // In these rows haloX - glyphX equals the x offset and haloY - glyphY the negated y offset,
    // with neither position below 0. For (3, 0) the glyph is at 0 and the halo at 3; for (-3, 3)
    // the halo stays at 2 and the glyph moves to 5. The extra size is the larger of halo position
    // + 2 and glyph position: 3 + 2 = 5 in the first case, 5 against 4 in the second.
    const Case cases[] = {
        {vec2d(0, 0), 2, 2, 2, 2, 4, 4},
        {vec2d(1, -1), 1, 1, 2, 2, 4, 4},
        {vec2d(3, 0), 0, 2, 3, 2, 5, 4},
        {vec2d(0, -4), 2, 0, 2, 4, 4, 6},
        {vec2d(-3, 3), 5, 5, 2, 2, 5, 5},
    };
    for (const Case& c : cases) {
        ScopedFace face(L"Tahoma", 10, 600, Face::flagHalo, 0.0f, c.offset, 0.32f);
        const std::string label = std::to_string(c.offset.x) + "," + std::to_string(c.offset.y);
        EXPECT_EQ(face->glyphX, c.glyphX) << label;
        EXPECT_EQ(face->glyphY, c.glyphY) << label;
        EXPECT_EQ(face->haloX, c.haloX) << label;
        EXPECT_EQ(face->haloY, c.haloY) << label;
        EXPECT_EQ(face->extraWidth, c.extraWidth) << label;
        EXPECT_EQ(face->extraHeight, c.extraHeight) << label;
    }
}

TEST(GlyphFace, CellsFillRowsThenNewLayersWithoutOverlapping)
{
    ScopedFace face(L"Tahoma", 40, 400, 0);
    ASSERT_GT(face->layerCount(), 1) << "95 large glyphs need more than one layer";
    const float texel = 1.0f / 256.0f;
    for (int l = 0; l < face->layerCount(); ++l) {
        Face::Layer* layer = face->getLayer(l);
        ASSERT_GT(layer->count, 0);
        // Replays the packing with a pen of its own, starting at the top left of each layer. Since
        // every cell has to lie exactly where the pen is, cells cannot overlap or leave gaps in a
        // row.
        float penX = 0.0f, penY = 0.0f;
        for (int g = 0; g < layer->count; ++g) {
            const TexCoord& cell = *layer->coords.at(g);
            // A cell that ends exactly at 256 still belongs to the row; only one that would pass
            // it starts the next.
            if (penX + cell.cellWidth > 256.0f) {
                penX = 0.0f;
                penY += float(face->cellHeight);
            }
            EXPECT_FLOAT_EQ(cell.uLeft, penX * texel) << l << "/" << g;
            EXPECT_FLOAT_EQ(cell.vTop, penY * texel) << l << "/" << g;
            // The right edge is drawn in by half a texel: a cell 20 wide at the start of a row
            // ends at 19.5 / 256.
            EXPECT_FLOAT_EQ(cell.uRight, (penX + cell.cellWidth - 0.5f) * texel);
            // A row that would run over the bottom has to go to a new layer instead.
            EXPECT_LE(cell.vBottom, 1.0f);
            penX += cell.cellWidth;
        }
    }
}

TEST(GlyphFace, FailedFontLeavesEveryCharacterWithoutGlyph)
{
    UIFont& fonts = UIFont::getShared();
    fonts.init();
    // Taking away the device context makes the font creation fail. It is put back before any
    // check, so a failing check cannot leave the shared system without it.
    HDC dc = fonts.dc;
    fonts.dc = nullptr;
    Face* face = fonts.create(String(L"Tahoma"), 10, 400, 0, 0.0f, vec2d(), 0.3f, Color());
    fonts.dc = dc;
    EXPECT_EQ(face->layerCount(), 0);
    EXPECT_EQ(face->lookup(L'A', nullptr, nullptr), nullptr);
    fonts.release(face);
}

TEST(GlyphFace, ReleaseRemovesOnlyFacesOfTheList)
{
    UIFont& fonts = UIFont::getShared();
    const int before = fonts.faceCount();
    ScopedFace kept(L"Tahoma", 10, 400, 0);
    Face* gone = fonts.create(String(L"Tahoma"), 11, 400, 0, 0.0f, vec2d(), 0.3f, Color());
    EXPECT_EQ(fonts.faceCount(), before + 2);
    fonts.release(gone);
    EXPECT_EQ(fonts.faceCount(), before + 1);
    // The face is no longer in the list, so this second release must leave the count alone.
    fonts.release(gone);
    EXPECT_EQ(fonts.faceCount(), before + 1);
}

TEST(FontNames, EnumeratesEachFamilyOnceAndOnlyOnce)
{
    UIFont& fonts = UIFont::getShared();
    DynArray<String>& names = fonts.getFontNames();
    const int count = fonts.getFontNameCount();
    ASSERT_GT(count, 0);
    std::set<std::wstring> seen;
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(seen.insert(names.at(i)->getText()).second) << "duplicate family";
    // The marker shows whether the list is built anew: another enumeration would overwrite it. The
    // real name is kept here and put back at the end, because the list is shared.
    String first = *names.at(0);
    *names.at(0) = String(L"marker");
    EXPECT_EQ(&fonts.getFontNames(), &names);
    EXPECT_EQ(fonts.getFontNameCount(), count);
    EXPECT_STREQ(names.at(0)->getText(), L"marker") << "the second call does not enumerate again";
    *names.at(0) = first;
}

// Reads glyph cells back from the layer textures. The texels come row by row, so texel (x, y) is
// at y * cellWidth + x and the first cellWidth entries are the top row. A missing glyph or a
// failed lock gives an empty result and leaves cellWidth untouched, so callers check for empty
// first.
class GlyphTexels : public UiDeviceFixture
{
protected:
    // The A4R4G4B4 texels of the glyph's cell.
    static std::vector<uint16_t> cellTexels(Face* face, wchar_t c, int* cellWidth)
    {
        std::vector<uint16_t> texels;
        int layerIndex = -1;
        const TexCoord* glyph = face->lookup(c, nullptr, &layerIndex);
        if (!glyph)
            return texels;
        IDirect3DTexture9* texture = face->getLayer(layerIndex)->texture.getD3DTexture();
        D3DLOCKED_RECT locked;
        if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
            return texels;
        // Adding 0.5 rounds to the nearest texel, so a coordinate stored slightly below 37 / 256
        // still gives 37 and not 36.
        const int x0 = int(glyph->uLeft * 256.0f + 0.5f);
        const int y0 = int(glyph->vTop * 256.0f + 0.5f);
        *cellWidth = int(glyph->cellWidth);
        for (int y = 0; y < face->cellHeight; ++y) {
            // Pitch is in bytes and may exceed the width of a row, so the step is made on a byte
            // pointer before the cast to 16-bit texels.
            const uint16_t* row =
                reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(locked.pBits) + (y0 + y) * locked.Pitch);
            texels.insert(texels.end(), row + x0, row + x0 + *cellWidth);
        }
        texture->UnlockRect(0);
        return texels;
    }
};

TEST_F(GlyphTexels, PlainGlyphIsWhiteWithItsIntensityAsAlpha)
{
    ScopedFace face(L"Tahoma", 14, 700, 0);
    int cellWidth = 0;
    std::vector<uint16_t> texels = cellTexels(face.face, L'H', &cellWidth);
    ASSERT_FALSE(texels.empty());
    int covered = 0;
    for (uint16_t t : texels) {
        // Texels that are wholly zero lie outside the glyph and carry no white, so the colour
        // check leaves them out.
        if (t == 0)
            continue;
        ++covered;
        EXPECT_EQ(t & 0x0FFF, 0x0FFF) << "colour is white";
    }
    EXPECT_GT(covered, 20);
    // The glyph lies one row down in its cell: the first row is empty.
    for (int x = 0; x < cellWidth; ++x)
        EXPECT_EQ(texels[x] >> 12, 0) << "top row of the cell, column " << x;
}

TEST_F(GlyphTexels, HaloGlyphHasADarkSurroundAndGreyLevelsFromTheGlyph)
{
    ScopedFace face(L"Tahoma", 14, 700, Face::flagHalo, 0.0f, vec2d(0, 0), 0.5f);
    int cellWidth = 0;
    std::vector<uint16_t> texels = cellTexels(face.face, L'I', &cellWidth);
    ASSERT_FALSE(texels.empty());
    int halo = 0, glyph = 0;
    for (uint16_t t : texels) {
        // Four bits per channel with alpha on top: 0x8000 is half-transparent black and counts as
        // halo, 0xFFFF is opaque white and counts as glyph. Values between are grey, with equal
        // red, green and blue.
        const int alpha = t >> 12, red = (t >> 8) & 15, green = (t >> 4) & 15, blue = t & 15;
        EXPECT_EQ(red, green);
        EXPECT_EQ(red, blue);
        if (alpha > 0 && red == 0)
            ++halo;
        if (red == 15)
            ++glyph;
    }
    EXPECT_GT(halo, 0) << "dark texels around the glyph";
    EXPECT_GT(glyph, 0) << "full-intensity glyph texels";
}

} // namespace
