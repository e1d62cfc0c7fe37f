// A face of the font system: its GDI font, cell layout and glyph layers.
#include "render/UIFont.h"

#include "core/CrashTrace.h"

#include <math.h>

// Builds one font face and turns its characters into texture cells. create makes the GDI font and
// fixes the margins and cell height, then pre-draws the printable ASCII range. Later characters
// are added when lookup misses: addGlyph picks a place in the current layer and paints the
// character into the shared DIB, copyGlyph converts it to texels, and find returns the stored
// coordinates. The map ties a character to a layer and a glyph index, and currentLayer -1 marks a
// face without layers. advance and cellWidth are working values of the glyph being added.
TRACE_FILE(L"render/UIFontFace.cpp");

UserInterface::UIFont::Face::Face(UIFont* ownerArgument, int sizeArgument, const Arguments& arguments)
    : flags(0), font(nullptr), size(0), currentLayer(-1), map(128), halo(0), fixed(0), haloExponent(0.0f), haloX(0),
      haloY(0), glyphX(0), glyphY(0), extraWidth(0), extraHeight(0), textHeight(0), advance(0), cellHeight(0),
      cellWidth(0), textHeightF(0.0f), cellHeightF(0.0f), fixedAdvance(0.0f), owner(ownerArgument)
{
    for (Layer*& layer : layers)
        layer = nullptr;
    create(sizeArgument, arguments);
}

UserInterface::UIFont::Face::~Face()
{
    clear();
}

// Deletes layers up to currentLayer, so it works on a fresh face, where that is -1, and can be
// called repeatedly.
void UserInterface::UIFont::Face::clear()
{
    if (font) {
        DeleteObject(font);
        font = nullptr;
    }
    for (int i = 0; i <= currentLayer && i < kMaxLayers; ++i) {
        delete layers[i];
        layers[i] = nullptr;
    }
    map.freeData();
    name = String();
    currentLayer = -1;
    flags = 0;
}

void UserInterface::UIFont::Face::create(int sizeArgument, const Arguments& arguments)
{
    TRACE_HERE();
    clear();
    name = arguments.name;
    flags = arguments.flags;
    size = sizeArgument;
    backgroundColour = arguments.backgroundColour;

    HDC dc = owner->getDC();
    // The size is in points at 96 dpi, and the minus sign selects character height instead of cell
    // height: size 12 becomes -16. flagBold overrides the weight argument.
    font = CreateFontW(-MulDiv(size, 96, 72), 0, 0, 0, (flags & flagBold) ? FW_BOLD : arguments.weight,
                       (flags & flagItalic) ? TRUE : FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, PROOF_QUALITY, VARIABLE_PITCH, name.getText());
    if (!font || !dc)
        return;
    SelectObject(dc, font);
    TEXTMETRICW metric;
    if (!GetTextMetricsW(dc, &metric))
        return;
    textHeight = metric.tmHeight;

    halo = (flags & flagHalo) ? 1 : 0;
    fixed = (flags & flagFixed) ? 1 : 0;
    fixedAdvance = arguments.fixedAdvance == -1.0f ? 0.8f * static_cast<float>(size) : arguments.fixedAdvance;
    haloExponent = arguments.haloExponent;

    if (halo) {
        extraWidth = extraHeight = 4;
        haloX = haloY = glyphX = glyphY = 2;
        // A start of 2 leaves room for the halo's reach of two texels. The offset moves the glyph
        // against the halo: x 3 gives glyphX -1, which the test below turns into glyphX 0, haloX 3
        // and extraWidth 5, so both stay inside the cell.
        glyphX -= static_cast<int>(arguments.haloOffset.x);
        glyphY += static_cast<int>(arguments.haloOffset.y);
        if (glyphX < 0) {
            extraWidth -= glyphX;
            haloX -= glyphX;
            glyphX = 0;
        }
        if (glyphY < 0) {
            extraHeight -= glyphY;
            haloY -= glyphY;
            glyphY = 0;
        }
        if (extraWidth < glyphX)
            extraWidth = glyphX;
        if (extraHeight < glyphY)
            extraHeight = glyphY;
    } else {
        extraWidth = extraHeight = 2;
        haloX = haloY = glyphX = glyphY = 1;
    }
    cellHeight = textHeight + extraHeight;
    textHeightF = static_cast<float>(textHeight);
    cellHeightF = static_cast<float>(cellHeight);

    if (!newLayer())
        return;
    for (wchar_t c = 32; c <= 126; ++c)
        addGlyph(c);
}

bool UserInterface::UIFont::Face::newLayer()
{
    // Stops at 255 layers, so the highest index is 254 and no real layer collides with kNoLayer.
    if (currentLayer + 1 >= kMaxLayers)
        return false;
    Layer* layer = new Layer();
    layer->texture.create(name, owner->glyphTextureSize, owner->glyphTextureSize, 1, 0, D3DFMT_A4R4G4B4,
                          D3DPOOL_MANAGED);
    layers[++currentLayer] = layer;
    return true;
}

void UserInterface::UIFont::Face::addGlyph(wchar_t character)
{
    TRACE_HERE();
    if (currentLayer < 0)
        return;
    Map* entry = map.at(character);
    if (!entry || entry->layer != kNoLayer)
        return;
    HDC dc = owner->getDC();
    uint32_t* bits = owner->dibBits;
    if (!dc || !bits)
        return;
    // The DC is shared by the faces, so the last selected font may belong to another one.
    SelectObject(dc, font);
    SIZE extent = {0, 0};
    GetTextExtentPoint32W(dc, &character, 1, &extent);
    advance = extent.cx;
    cellWidth = advance + extraWidth;
    const int textureSize = owner->glyphTextureSize;
    // A cell that cannot fit an empty layer would only open layer after layer.
    if (cellWidth > textureSize || cellHeight > textureSize)
        return;

    Layer* layer = layers[currentLayer];
    // Cells fill the layer in rows of equal height. With penX 250 and a cell 12 wide, 262 exceeds
    // 256 and the pen moves to the start of the next row; when no row is left, a new layer starts
    // with its pen at 0, 0.
    if (layer->penX + cellWidth > textureSize) {
        layer->penX = 0;
        layer->penY += cellHeight;
    }
    if (layer->penY + cellHeight > textureSize) {
        if (!newLayer())
            return;
        layer = layers[currentLayer];
    }
    Layer::TexCoord* coord = layer->coords.at(layer->count);
    if (!coord)
        return;
    // Marked after the layer and coordinate slot are secured, so a failure above leaves the
    // character unmapped and a later lookup tries again.
    entry->layer = static_cast<uint8_t>(currentLayer);
    entry->glyph = layer->count;

    const int raster = owner->rasterSize;
    ZeroMemory(bits, static_cast<size_t>(raster) * raster * sizeof(uint32_t));
    SetBkColor(dc, RGB(backgroundColour.r, backgroundColour.g, backgroundColour.b));
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, nullptr, &character, 1, nullptr);
    // GDI may batch its output; without the flush the DIB could be read before the character is in
    // it.
    GdiFlush();
    copyGlyph(layer);

    const float scale = 1.0f / static_cast<float>(textureSize);
    coord->uLeft = static_cast<float>(layer->penX) * scale;
    coord->vTop = static_cast<float>(layer->penY) * scale;
    coord->uRight = static_cast<float>(layer->penX + cellWidth) * scale - 0.5f * scale;
    coord->vBottom = static_cast<float>(layer->penY + cellHeight) * scale;
    coord->advance = static_cast<float>(advance);
    coord->cellWidth = static_cast<float>(cellWidth);
    // Centres the glyph in a fixed advance: 16 against a glyph advance of 9 gives an offset of 3
    // and a rest of 13, which add up to 16 again.
    coord->fixedOffset = floorf((fixedAdvance - static_cast<float>(advance)) / 2.0f);
    coord->fixedRest = fixedAdvance - coord->fixedOffset;
    layer->penX += cellWidth;
    ++layer->count;
}

namespace {

// The red byte of the raster at (x, y); positions off the raster read its last row or column.
inline int rasterRed(const uint32_t* bits, int raster, int x, int y)
{
    // A margin position of -1 reads the far edge, 127 on a raster of 128, which shows background
    // as long as the character does not reach that far.
    if (x < 0 || x >= raster)
        x = raster - 1;
    if (y < 0 || y >= raster)
        y = raster - 1;
    return static_cast<int>((bits[y * raster + x] >> 16) & 0xFF);
}

struct HaloTap
{
    int dx, dy, weight;
};

// The 5 x 5 neighbourhood without its corners; the weights sum to 48.
const HaloTap haloTaps[] = {
    {0, 0, 8},   {-1, 0, 4}, {1, 0, 4},  {0, -1, 4},  {0, 1, 4},  {-1, -1, 2}, {1, -1, 2},
    {-1, 1, 2},  {1, 1, 2},  {-2, 0, 2}, {2, 0, 2},   {0, -2, 2}, {0, 2, 2},   {-2, -1, 1},
    {-2, 1, 1},  {2, -1, 1}, {2, 1, 1},  {-1, -2, 1}, {1, -2, 1}, {-1, 2, 1},  {1, 2, 1},
};

} // namespace

// Relies on addGlyph having painted the DIB and set cellWidth, with the pen still at the new cell.
// The size is cut to both the raster and the texture, so no write leaves the texture.
void UserInterface::UIFont::Face::copyGlyph(Layer* layer)
{
    if (layer->texture.isEmpty())
        return;
    IDirect3DTexture9* texture = layer->texture.getD3DTexture();
    if (!texture)
        return;
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0)))
        return;
    const int raster = owner->rasterSize;
    const int textureSize = owner->glyphTextureSize;
    const uint32_t* bits = owner->dibBits;
    int width = cellWidth < raster ? cellWidth : raster;
    int height = cellHeight < raster ? cellHeight : raster;
    if (layer->penX + width > textureSize)
        width = textureSize - layer->penX;
    if (layer->penY + height > textureSize)
        height = textureSize - layer->penY;
    for (int y = 0; y < height; ++y) {
        uint16_t* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(locked.pBits) +
                                                    static_cast<ptrdiff_t>(layer->penY + y) * locked.Pitch) +
                        layer->penX;
        for (int x = 0; x < width; ++x) {
            uint16_t texel;
            if (!halo) {
                // The top four bits become alpha over white: red 200 gives 12 and the texel
                // 0xCFFF.
                int i = rasterRed(bits, raster, x, y - haloY) >> 4;
                texel = i ? static_cast<uint16_t>((i << 12) | 0x0FFF) : 0;
            } else {
                int sum = 0;
                for (const HaloTap& tap : haloTaps)
                    sum += tap.weight * rasterRed(bits, raster, x - haloX + tap.dx, y - haloY + tap.dy);
                // A fully white neighbourhood sums to 48 * 255 = 12240 and becomes 1530 here; the
                // exponent then maps this towards the 4-bit range, with 15 as the cap.
                sum >>= 3;
                int g = static_cast<int>(powf(static_cast<float>(sum), haloExponent));
                if (g > 15)
                    g = 15;
                int t = rasterRed(bits, raster, x - glyphX, y - glyphY) >> 4;
                if (g == 0 && t == 0) {
                    texel = 0;
                } else {
                    // Blends halo strength g with glyph strength t, which is also the grey level,
                    // so the halo is black where t is 0. g 8 and t 5 give (80 + 25) >> 4 = 6 and
                    // the texel 0x6555.
                    int alpha = ((g * (15 - t) + t * t) >> 4) & 15;
                    texel = static_cast<uint16_t>((alpha << 12) | (t << 8) | (t << 4) | t);
                }
            }
            row[x] = texel;
        }
    }
    texture->UnlockRect(0);
}

const UserInterface::UIFont::Face::Layer::TexCoord* UserInterface::UIFont::Face::find(wchar_t character,
                                                                                      int* layerIndex)
{
    Map* entry = map.at(character);
    if (!entry || entry->layer == kNoLayer || entry->layer > currentLayer)
        return nullptr;
    Layer* layer = layers[entry->layer];
    if (entry->glyph >= layer->count)
        return nullptr;
    if (layerIndex)
        *layerIndex = entry->layer;
    return layer->coords.at(entry->glyph);
}

const UserInterface::UIFont::Face::Layer::TexCoord* UserInterface::UIFont::Face::lookup(wchar_t character,
                                                                                        int* advanceOut,
                                                                                        int* layerIndex)
{
    const Layer::TexCoord* coord = find(character, layerIndex);
    if (!coord) {
        addGlyph(character);
        coord = find(character, layerIndex);
    }
    if (!coord)
        return nullptr;
    // The fraction is cut: a fixed advance of 12.8 is returned as 12.
    if (advanceOut)
        *advanceOut = static_cast<int>(fixed ? fixedAdvance : coord->advance);
    return coord;
}
