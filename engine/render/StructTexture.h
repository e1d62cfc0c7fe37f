// The texture handle every draw goes through: attached to a shared TextureData record, or
// empty (then it shows the default checkerboard). Textures loaded by name are shared and
// destroyed with their last handle. Safe to create, assign and release from several threads.
#pragma once

#include "platform/DialogTools.h"
#include "render/TextureData.h"

#include <d3d9.h>
#include <stdint.h>

class FileInterface;
class String;
struct Color;
struct Color24;
struct ColorValue;
struct Image;
struct matrix2d;
template<class T> class surface2d;

class StructTexture
{
public:
    // Empty handle.
    StructTexture();
    // Empty handle, then create with the same arguments.
    StructTexture(const String& name, int width, int height, UINT levels, DWORD usage,
                  D3DFORMAT format, D3DPOOL pool);
    // release.
    ~StructTexture();
    // Handles are shared only through assign.
    StructTexture(const StructTexture&) = delete;
    StructTexture& operator=(const StructTexture&) = delete;

    // Detaches from the record (destroying it with its last handle); the handle is empty.
    void release();
    bool isEmpty() const { return node == nullptr; }
    // Releases this handle, then attaches it to other's record (empty when other is).
    void assign(const StructTexture& other);
    // SetTexture(stage) with no texture while the record is busy, else its 2D texture,
    // else its cube texture.
    void bind(DWORD stage) const;
    // The record's 2D texture (the default texture for an empty handle).
    IDirect3DTexture9* getD3DTexture() const;
    // The record's cube texture or null.
    IDirect3DCubeTexture9* getCubeTexture() const;
    // The record; the empty record for an empty handle. Never null.
    TextureData* getRecord() const { return record; }
    // Description of the level of the 2D texture, or of the cube texture (which wins);
    // D3DFMT_UNKNOWN, D3DRTYPE_SURFACE and zeros when there is neither.
    D3DSURFACE_DESC getLevelDesc(UINT level) const;
    // Attaches to the oldest record whose name equals name (case-sensitive, no path
    // normalisation). False when no record has that name.
    bool attachByName(const String& name);
    // The handle takes the new record: the record gets a copy of name, this handle is
    // released and attached to it. For creating operations; false when out of memory (the
    // record is then destroyed and the handle unchanged).
    bool attachNew(TextureData* record, const String& name);

    // ---- Creating operations. Each leaves the handle unchanged when it fails and returns
    // this handle. -1 in width, height or filter is D3DX_DEFAULT.

    // Shares a texture of the same name unless noShare; else loadFile (filter default).
    StructTexture& load(const String& name, const Color24* colourKey, UINT levels,
                        D3DFORMAT format, D3DPOOL pool, int width, int height, bool noShare);
    // A picture file through D3DX, or through the imaging codecs for the layouts D3DX
    // misreads (fewer than eight bits per pixel, sixteen bits per channel). The extension
    // (lower-cased) must be bmp, dds, dib, hdr, jpg, jpeg, pfm, png, ppm or tga. Shares by
    // name unless noShare.
    StructTexture& loadFile(const String& name, int width, int height, const Color24* colourKey,
                            UINT levels, D3DFORMAT format, D3DPOOL pool, int filter, bool noShare);
    // The same picture file as a bare texture outside every registry, for a thread other than
    // the main one (the registries are the main thread's); null when it fails. The caller
    // releases it.
    static IDirect3DTexture9* loadFileBare(const String& name, int width, int height, UINT levels,
                                           D3DFORMAT format, D3DPOOL pool, int filter,
                                           const Color24* colourKey = nullptr);
    // The whole content of an open file (memory file, resource, archive entry), read as
    // loadFile reads a file; never shared.
    StructTexture& loadFromMemory(FileInterface& file, const String& name, int width, int height,
                                  const Color24* colourKey, UINT levels, D3DFORMAT format,
                                  D3DPOOL pool, int filter);
    // An RT_RCDATA resource of the program through loadFromMemory. The extension argument is
    // compared as given (case-sensitive). Shares by name unless noShare.
    StructTexture& loadResource(const String& name, const String& extension, uint16_t resourceId,
                                int width, int height, const Color24* colourKey, UINT levels,
                                D3DFORMAT format, D3DPOOL pool, int filter, bool noShare);
    // A cube texture from the whole content of an open file; never shared.
    StructTexture& loadCubeFromMemory(FileInterface& file, const String& name, int edge,
                                      const Color24* colourKey, UINT levels, D3DFORMAT format,
                                      D3DPOOL pool, int filter);
    // A picture resource decoded by the engine (Image::loadFromResource), then createFromImage.
    StructTexture& loadImage(const String& name, const String& imageType, uint16_t resourceId,
                             const Color* colourKey, UINT levels, bool powerOfTwo,
                             D3DFORMAT format, D3DPOOL pool);
    // The image's pixels (colour key: blue, green, red and tolerance in alpha) as level 0,
    // limited to the device's texture size while that limit is on; then the mip levels.
    StructTexture& createFromImage(const String& name, const Image* image, const Color* colourKey,
                                   UINT levels, bool powerOfTwo, D3DFORMAT format, D3DPOOL pool);
    // An icon composed over a background colour (null: transparent black), A8R8G8B8, managed,
    // power-of-two size. mask forces the icon's mask; icons without alpha use it anyway.
    StructTexture& createFromIcon(HICON icon, const String& name, const Color* background,
                                  UINT levels, bool mask);
    // CreateTexture; nothing unless the device is ready and width and height exceed 1.
    StructTexture& create(const String& name, int width, int height, UINT levels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool);
    // CreateCubeTexture; nothing unless the device is ready.
    StructTexture& createCube(const String& name, UINT edge, UINT levels, DWORD usage,
                              D3DFORMAT format, D3DPOOL pool);

    // Recomputes levels 1 and up of the 2D texture from level 0 (alpha-weighted, 4-byte and
    // A1R5G5B5 texels; other formats are left alone).
    void buildMipLevels();

    // Bytes of one texel of the format; 0 for formats not listed.
    static int bytesPerTexel(D3DFORMAT format);

    // ---- Operations on an existing texture. Each does nothing on an empty handle (the
    // creating ones: on an empty source), and skips a level it cannot lock.

    // Called for every texel of level 0, row by row: texel bytes, column, row, level-0 description.
    typedef void (*Generator)(uint8_t* texel, int column, int row, const D3DSURFACE_DESC& desc);

    // This handle becomes a new managed texture ("Empty") with the source's pixels in format;
    // levels -1 takes the source's level count. False (handle unchanged) on failure.
    bool convert(const StructTexture& source, D3DFORMAT format, int levels);
    // This handle becomes a new texture (empty name) equal to the lockable source at level 0,
    // with its size, level count, usage, format and pool, mip levels rebuilt. False (handle
    // unchanged) on failure.
    bool copy(const StructTexture& source);

    // Level count, level-0 description (8 x u32) and the level-0 texel rows without padding.
    // False, with nothing written, for an empty handle, a format without a known texel size
    // or a level that cannot be locked; false after a short write.
    bool writeRaw(FileInterface& file) const;
    // Reads what writeRaw wrote into a new managed texture ("Unnamed") with usage 0, then
    // rebuilds its mip levels. Refuses (false, handle unchanged) unknown formats, sizes
    // outside 1 to maxRawEdge, level counts beyond the size's chain and truncated texels.
    // Nothing is read while the device is not ready.
    bool readRaw(FileInterface& file);
    // Level count, byte size N and the texture as an N-byte DDS image (written from the locked
    // levels when D3DX cannot save it); false (nothing written) when neither can, false after
    // a short write.
    bool writeDDS(FileInterface& file) const;
    // Reads what writeDDS wrote into a new managed texture ("Empty"). levelsFlag -1 skips the
    // stored level count and lets D3DX choose; otherwise the stored count is used. False
    // (handle unchanged) when N exceeds the remaining bytes or maxDDSBytes, or D3DX fails.
    bool readDDS(FileInterface& file, int levelsFlag);

    // fillRect over the whole level without subtraction.
    void fill(const Color& colour, UINT level, bool allChannels);
    // Fills rows firstRow..lastRow and columns firstColumn..lastColumn of the level (-1: the
    // level's first or last; firsts clamp to Width - 2 / Height - 2). 2-byte texels take the
    // converted colour; 4-byte texels take the colour (alpha only with allChannels), or with
    // subtract lose it per byte, floored at 0. Other formats are left alone.
    void fillRect(int firstRow, int lastRow, int firstColumn, int lastColumn, const Color& colour, UINT level,
                  bool allChannels, bool subtract);
    // Level 0 only: every 4-byte texel's alpha becomes its red.
    void copyRedToAlpha();
    // copyRedToAlpha, then level 0 white keeping that alpha. Mip levels are not rebuilt.
    void makeWhiteAlphaMask();
    // Once per record, A8R8G8B8 only: every transparent texel next to an opaque one (eight
    // neighbours, wrapping at the edges) takes that texel's colour with alpha 0.
    void bleedIntoTransparent();
    // Every level: alpha of the 4-byte texels of the outer rows and columns.
    void setBorderAlpha(uint8_t alpha);
    // Every level: each channel of every 4-byte texel times the factor, limited to 0..255.
    void multiply(const ColorValue& factor);
    // The generator for every texel of level 0.
    void generate(Generator generator);

    // This texture (2D or cube, same level-0 size and format as the source) receives the
    // render target's level 0 (every face of a cube). False when nothing was copied.
    bool copyFromRenderTarget(const StructTexture& source);
    // This render-target texture's level 0 as width x height colours (alpha dropped);
    // false when it could not be read.
    bool copyToImage(surface2d<Color24>& surface) const;
    // Level 0 resampled into the dialog bitmap's buffer (rows flipped, 16-bit bitmaps
    // converted) and uploaded into its GDI bitmap; false when either side is empty or the
    // level cannot be read.
    bool copyToBitmap(DialogTools::Bitmap& bitmap) const;

    // Places other into this atlas: into the first free rectangle large enough, else by
    // growing the atlas side by side or stacked (power-of-two sizes). newTransform receives
    // other's texture-coordinate transform, oldTransform (on growing) the former content's.
    // other must have the atlas's format (on growing also its usage and pool). False when
    // nothing was placed; the atlas is then unchanged.
    bool addToAtlas(const StructTexture& other, matrix2d* oldTransform, matrix2d* newTransform);
    // This handle becomes a new managed texture (empty name, full mip chain) of left's
    // format, left's level 0 at the left and right's beside it (width the sum, height the
    // larger; texels below the shorter one are zero). The transforms (either may be null)
    // map each source's texture coordinates into its part. False (handle unchanged) when
    // the formats differ or have no known texel size, a level 0 cannot be locked or the
    // result would pass maxCombinedEdge.
    bool combineSideBySide(const StructTexture& left, const StructTexture& right, matrix2d* leftTransform,
                           matrix2d* rightTransform);

    // Draws source over every level of destination with source's alpha s, placed at
    // trunc(fx x (destination width - source width)) and likewise for y: colour = (source x s
    // + destination x (255 - s)) >> 8, alpha the same with alpha for the source value (s itself
    // when alpha is -1). With sameSize only textures of equal level-0 size blend. A8R8G8B8
    // only; nothing when either is empty, when source is larger than destination or has fewer
    // levels. Returns destination.
    static StructTexture& blend(StructTexture& destination, const StructTexture& source, int alpha, bool sameSize,
                                float fx, float fy);
    // Mean colour of level 0 of an A8R8G8B8 texture (each channel trunc(mean / 255 x 255));
    // the zero colour for an empty handle or when the level cannot be read.
    static Color average(const StructTexture& texture);
    // The record's texture replaced by one of width x height (same usage, format and pool; one
    // level when it had one, else a full chain) holding the old level 0 sampled bilinearly,
    // mip levels rebuilt. Nothing when the device is not ready, the handle is empty, the size
    // is unchanged or not above 0, or the new texture cannot be made (the old one stays).
    // A8R8G8B8 only. Returns texture.
    static StructTexture& resize(StructTexture& texture, int width, int height);

    // Largest width or height readRaw accepts.
    static const int maxRawEdge = 4096;
    // Largest width or height combineSideBySide makes.
    static const int maxCombinedEdge = 4096;
    // Largest DDS image readDDS accepts, in bytes.
    static const int32_t maxDDSBytes = 64 * 1024 * 1024;

private:
    friend class TextureData;

    // Attaches to record (lock held); false when out of memory.
    bool attachTo(TextureData* record);
    // Detaches (lock held).
    void releaseLocked();
    // A loaded record: attached to this handle under the name, or, with share, dropped for
    // a record of that name that another thread made meanwhile.
    void attachLoaded(TextureData* created, const String& name, bool share);
    // A registered record with the file's texture after the extension check; null on failure.
    static TextureData* loadRecord(const String& name, int width, int height, const Color24* colourKey,
                                   UINT levels, D3DFORMAT format, D3DPOOL pool, int filter);
    // A registered record with the texture of the file's whole content; null on failure.
    static TextureData* loadMemoryRecord(FileInterface& file, int width, int height, const Color24* colourKey,
                                         UINT levels, D3DFORMAT format, D3DPOOL pool, int filter);

    TextureData::HandleNode* node;
    TextureData* record;
};
