// Readers of imported model files: MDL (versions 3 to 5), MD2 and OBJ. Each parses and checks
// the whole file before the mesh is touched; the mesh gets three vertices per triangle with
// the face normal.
#include "scene/MeshTools.h"

#include "core/DebugLog.h"
#include "core/DynArray.h"
#include "core/FileInterface.h"
#include "core/ImageBytes.h"
#include "render/Device.h"
#include "scene/ModelCursor.h"

#include <float.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

namespace {

// Turns imported model files into plain triangle lists in a mesh. The file type, taken from the
// name's extension, selects a reader, which works through a bounds-checked cursor or, for OBJ, a
// terminated copy of the text. The readers collect transformed corners in a Corners object and
// call its writeTo only once nothing can be refused any more. They then set the bounds, and the
// MDL reader also builds a texture from the last skin. A refusal is logged and returns 0.
const int kMaxVertices = 65535;
const int kMaxMd2Skins = 32;

// Returns the readers' failure value, so that logging and leaving fit in one return statement.
int refuse(const wchar_t* format, const wchar_t* why)
{
    DebugLog::write(L"Model file refused (%s): %s\r\n", format, why);
    return 0;
}

// One emitted vertex.
struct Corner {
    vec3d position;
    vec3d normal;
    float u, v;
};

// The emitted vertices of a reader, kept until the whole file has been checked.
class Corners
{
public:
    Corners() : list(1024, false), count(0) {}

    // Appends a triangle with its face normal normalize((b - a) x (c - a)); false when the mesh
    // would pass the vertex limit or out of memory.
    bool addTriangle(const vec3d p[3], const float uv[6], const vec3d& normal)
    {
        // Room for all three corners is secured before the first is stored, so a false return
        // leaves the list unchanged. The limit allows 21845 triangles, exactly 65535 corners.
        if (count + 3 > kMaxVertices || !list.ensureSize(count + 3))
            return false;
        for (int k = 0; k < 3; ++k) {
            Corner& c = list.getData()[count++];
            c.position = p[k];
            c.normal = normal;
            c.u = uv[2 * k];
            c.v = uv[2 * k + 1];
        }
        return true;
    }

    // Vertices and indices 0..count-1 into the mesh, both counts set.
    void writeTo(MeshTools& mesh)
    {
        // Corners are not shared between triangles, so vertex i simply gets index i. The limit in
        // addTriangle keeps i at 65534 or less, which fits the 16-bit index.
        for (int i = 0; i < count; ++i) {
            const Corner& c = list.getData()[i];
            VertexPointers* v = mesh.getVertex(i);
            memcpy(v->position, &c.position.x, 12);
            memcpy(v->normal, &c.normal.x, 12);
            v->texCoords[0] = c.u;
            v->texCoords[1] = c.v;
            *mesh.getIndex(i) = static_cast<unsigned short>(i);
        }
        mesh.vertexCount() = count;
        mesh.indexCount() = count;
    }

    int size() const { return count; }

private:
    DynArray<Corner> list;
    int count;
};

// The corner order decides the side: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1). Callers pass corners
// that are already transformed, so the result needs no matrix.
vec3d faceNormal(const vec3d& a, const vec3d& b, const vec3d& c)
{
    vec3d e1, e2, n;
    vec3d::minus(e1, b, a);
    vec3d::minus(e2, c, a);
    vec3d::cross(n, e1, e2);
    return n.normalize();
}

// The packed vertex decoded with the file's second and third axes exchanged, then placed.
vec3d decode(const vec3d& scale, const vec3d& translate, float px, float py, float pz, const matrix3d& matrix)
{
    // Scale and translation stay with their file axis when the axes change places. With scale
    // (1,2,3), translation (0,0,10) and packed (5,6,7) the point is (5, 3*7+10, 2*6+0) = (5,31,12)
    // before the matrix.
    vec3d p(scale.x * px + translate.x, scale.z * pz + translate.z, scale.y * py + translate.y);
    return p.transformBy(matrix);
}

// Min and max of the corners, centre and sphere radius recomputed.
bbox3d boundsOf(const vec3d* points, int n)
{
    bbox3d box;
    if (n <= 0)
        return box;
    // The first point seeds both ends of the box, so the loop can start at the second.
    box.resetToPoint(points[0]);
    for (int i = 1; i < n; ++i) {
        box.min.minimize(points[i]);
        box.max.maximize(points[i]);
    }
    box.updateCenter();
    box.updateRadius();
    return box;
}

// Accepts the powers of two from 64 to 4096; 32, 100 and 8192 are turned down.
bool isMipSide(uint32_t side)
{
    for (uint32_t s = 64; s <= 4096; s *= 2)
        if (side == s)
            return true;
    return false;
}

// A skin of 5-6-5 pixels as a 1-5-5-5 texture (limited to the device's texture size while
// that limit is on) with its mip chain when wanted; an empty handle without a device.
void makeSkinTexture(StructTexture& texture, const uint8_t* pixels, uint32_t width, uint32_t height, bool mip)
{
    D3D::Device* device = D3D::getDevice();
    int tw = int(width), th = int(height);
    // Each side is cut on its own, so a skin with one oversized side changes its proportions in
    // the texture. Texture coordinates are fractions of the skin size and still fit.
    if (device && device->limitTextureSize) {
        tw = tw < device->maxTextureSize ? tw : device->maxTextureSize;
        th = th < device->maxTextureSize ? th : device->maxTextureSize;
    }
    texture.create(String(), tw, th, mip ? 0 : 1, 0, D3DFMT_A1R5G5B5, D3DPOOL_MANAGED);
    IDirect3DTexture9* d3d = texture.isEmpty() ? nullptr : texture.getD3DTexture();
    D3DLOCKED_RECT rect;
    // Without a texture or a lock there is nothing to fill, and the handle stays as create left
    // it.
    if (!d3d || FAILED(d3d->LockRect(0, &rect, nullptr, 0)))
        return;
    for (int y = 0; y < th; ++y) {
        // Rows are found through the pitch, which may be larger than the width times two bytes.
        uint16_t* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(rect.pBits) + size_t(y) * rect.Pitch);
        // Picks the nearest source row at or before the exact position: with height 1024 cut to
        // 256, row 3 reads source row 12. The 64-bit product keeps large sizes from wrapping.
        const uint32_t sy = uint32_t(uint64_t(y) * height / uint32_t(th));
        for (int x = 0; x < tw; ++x) {
            const uint32_t sx = uint32_t(uint64_t(x) * width / uint32_t(tw));
            const uint8_t* p = pixels + 2 * (size_t(sy) * width + sx);
            row[x] = MeshTools::skinPixel(uint16_t(p[0] | p[1] << 8));
        }
    }
    // The top level must be complete and unlocked before the smaller levels are built from it.
    d3d->UnlockRect(0);
    if (mip)
        texture.buildMipLevels();
}

} // namespace

uint16_t MeshTools::skinPixel(uint16_t p)
{
    // Red and the upper five bits of green move down by one, the lowest green bit is dropped, blue
    // stays, and the alpha bit is set to opaque. Pure green 0x07E0 becomes 0x03E0 | 0x8000 =
    // 0x83E0.
    return uint16_t(((p & 0xFFC0) >> 1) | 0x8000 | (p & 0x1F));
}

int MeshTools::modelTypeFromName(const String& name)
{
    // The position in this table plus one is the type number that readModel switches on, so the
    // order must not change without the switch. An unknown extension gives 0.
    static const wchar_t* const kTypes[] = {L"mdl", L"md2", L"obj", L"rem", L"tree", L"dae"};
    String extension(name.getExtension());
    extension.toLower();
    for (int i = 0; i < 6; ++i)
        if (wcscmp(extension.getText(), kTypes[i]) == 0)
            return i + 1;
    return 0;
}

// Returns the mesh it was given in all cases; the reader's 0 or 1 is not passed on. A null or
// closed file, or a type without a reader here, such as 5 or 6, leaves the mesh as it is.
MeshTools& MeshTools::readModel(const matrix3d& matrix, MeshTools& mesh, FileInterface* file, int type)
{
    if (!file || !file->isOpen())
        return mesh;
    switch (type) {
    case 1: readMDL(*file, mesh, matrix); break;
    case 2: readMD2(mesh, *file, matrix); break;
    case 3: readOBJ(*file, mesh, matrix); break;
    case 4: readREM(matrix, mesh, *file); break;
    default: break;
    }
    return mesh;
}

int MeshTools::readMDL(FileInterface& file, MeshTools& mesh, const matrix3d& matrix)
{
    const wchar_t* kind = L"MDL";
    ImageBytes bytes(file);
    if (!bytes.isValid())
        return refuse(kind, L"no bytes");
    ModelCursor in(bytes.begin(), bytes.size());
    const uint8_t* header = in.block(84);
    if (!header)
        return refuse(kind, L"short header");
    const char version = char(header[3]);
    if (version != '3' && version != '4' && version != '5')
        return refuse(kind, L"unknown version");
    // The fields start at byte 8. Those read below take 12 + 12 + 16 + 7 * 4 = 68 of the 76 bytes,
    // so this cursor cannot fail.
    ModelCursor h(header + 8, 76);
    const vec3d scale = h.vec();
    const vec3d translate = h.vec();
    h.skip(16);
    const uint32_t skinCount = h.u32();
    uint32_t skinWidth = h.u32(), skinHeight = h.u32();
    const uint32_t vertexCount = h.u32(), triangleCount = h.u32();
    h.u32();
    const uint32_t skinVertexCount = h.u32();

    // Skins: only version 5 stores them in a form this reader knows.
    if (skinCount > 0 && version != '5')
        return refuse(kind, L"skins of an older version");
    const uint8_t* skin = nullptr;
    int32_t skinType = 0;
    // Each skin overwrites the size and the pixel pointer, so the last one supplies both the
    // texture and the texture coordinate scale. Without skins the size from the header stays in
    // force. The test of the cursor ends the loop early when the file is shorter than its skin
    // count claims.
    for (uint32_t s = 0; s < skinCount && in.ok(); ++s) {
        skinType = in.s32();
        skinWidth = in.u32();
        skinHeight = in.u32();
        if (skinType != 2 && skinType != 10)
            return refuse(kind, L"skin type");
        skin = in.block(uint64_t(skinWidth) * skinHeight * 2);
    }
    // Both sides are divisors below, so zero has to be refused even when the file has no skin.
    if (skinWidth == 0 || skinHeight == 0)
        return refuse(kind, L"skin size");
    const uint8_t* skinVertices = in.block(uint64_t(skinVertexCount) * 4);
    const uint8_t* triangles = in.block(uint64_t(triangleCount) * 12);
    // A packed position takes 4 bytes in a frame of type 0 and 8 in any other, and the first skip
    // grows in the same way. Only the vertex block that follows directly is read, so the mesh gets
    // a single pose.
    const int32_t frameType = in.s32();
    in.skip(frameType == 0 ? 8 : 16);
    in.skip(16);
    const uint32_t packedBytes = frameType == 0 ? 4 : 8;
    const uint8_t* packed = in.block(uint64_t(vertexCount) * packedBytes);
    // A failed cursor stays failed, so this one test covers the reads since the header. It must
    // come before the block pointers are used, because a failed block is null.
    if (!in.ok())
        return refuse(kind, L"short file");
    // At most 21845 triangles pass, which also keeps the products 3 * triangleCount and
    // triangleCount * 12 in range.
    if (triangleCount > uint32_t(kMaxVertices / 3))
        return refuse(kind, L"too many vertices");

    const float uScale = 1.0f / float(skinWidth), vScale = 1.0f / float(skinHeight);
    Corners corners;
    // Keeps the placed corners a second time as plain points, the form boundsOf takes.
    DynArray<vec3d> points(1024, false);
    if (triangleCount > 0 && !points.ensureSize(int(3 * triangleCount)))
        return refuse(kind, L"out of memory");
    ModelCursor t(triangles, triangleCount * 12);
    for (uint32_t i = 0; i < triangleCount; ++i) {
        // A triangle record holds three position indices followed by three skin vertex indices, so
        // corner k uses entries k and 3 + k.
        int16_t index[6];
        for (int k = 0; k < 6; ++k)
            index[k] = t.s16();
        vec3d p[3];
        float uv[6];
        for (int k = 0; k < 3; ++k) {
            // The sign is tested first, because a negative index cast to unsigned would turn into
            // a huge number and hide what was wrong with it.
            if (index[k] < 0 || uint32_t(index[k]) >= vertexCount || index[3 + k] < 0 ||
                uint32_t(index[3 + k]) >= skinVertexCount)
                return refuse(kind, L"index past its count");
            // In the wide form each coordinate is two bytes, low byte first: 0x34, 0x12 gives
            // 4660. Building it from bytes needs no alignment of the file data.
            const uint8_t* v = packed + size_t(index[k]) * packedBytes;
            if (frameType == 0)
                p[k] = decode(scale, translate, v[0], v[1], v[2], matrix);
            else
                p[k] = decode(scale, translate, float(v[0] | v[1] << 8), float(v[2] | v[3] << 8),
                              float(v[4] | v[5] << 8), matrix);
            const uint8_t* s = skinVertices + size_t(index[3 + k]) * 4;
            // Skin coordinates are signed pixels and become fractions of the skin size: 64 on a
            // skin 256 wide gives 0.25.
            uv[2 * k] = float(int16_t(s[0] | s[1] << 8)) * uScale;
            uv[2 * k + 1] = float(int16_t(s[2] | s[3] << 8)) * vScale;
            points.getData()[3 * i + k] = p[k];
        }
        // The triangle count was checked above, so only memory can run out here.
        if (!corners.addTriangle(p, uv, faceNormal(p[0], p[1], p[2])))
            return refuse(kind, L"out of memory");
    }

    // The texture waits until all triangles have passed, so that a refused file does not replace
    // the mesh's texture. A file without skins leaves the present one in place. Skins of type 10
    // get a mip chain whatever their size; type 2 needs both sides accepted by isMipSide, so 128
    // by 256 gets one and 100 by 256 does not.
    if (skin) {
        StructTexture texture;
        makeSkinTexture(texture, skin, skinWidth, skinHeight,
                        skinType == 10 || (isMipSide(skinWidth) && isMipSide(skinHeight)));
        mesh.setTexture(texture);
    }
    corners.writeTo(mesh);
    // points and corners are filled in step, so the corner count is also the number of points.
    // Without triangles the box is a default one.
    mesh.setBounds(boundsOf(points.getData(), corners.size()));
    return 1;
}

int MeshTools::readMD2(MeshTools& mesh, FileInterface& file, const matrix3d& matrix)
{
    const wchar_t* kind = L"MD2";
    ImageBytes bytes(file);
    if (!bytes.isValid())
        return refuse(kind, L"no bytes");
    ModelCursor in(bytes.begin(), bytes.size());
    int32_t header[17];
    for (int i = 0; i < 17; ++i)
        header[i] = in.s32();
    // The sections are taken back to back from byte 68, behind the 17 header words: skins, texture
    // coordinates, triangles, frames.
    const int32_t skinWidth = header[2], skinHeight = header[3], frameSize = header[4], skinCount = header[5],
                  vertexCount = header[6], texCoordCount = header[7], triangleCount = header[8],
                  frameCount = header[10];
    if (!in.ok())
        return refuse(kind, L"short header");
    if (skinCount < 0 || skinCount > kMaxMd2Skins)
        return refuse(kind, L"skin count");
    // A frame needs 40 bytes of scale, translation and skipped data plus 4 per vertex, so 100
    // vertices need at least 440. The 64-bit sum cannot wrap, and passing it proves frameSize
    // positive for the unsigned casts below. The skin sides are divisors, and triangles without a
    // frame would have no positions.
    if (vertexCount < 0 || texCoordCount < 0 || triangleCount < 0 || frameCount < 0 || skinWidth == 0 ||
        skinHeight == 0 || int64_t(frameSize) < 40 + 4 * int64_t(vertexCount) ||
        (triangleCount > 0 && frameCount == 0))
        return refuse(kind, L"counts");
    if (triangleCount > kMaxVertices / 3)
        return refuse(kind, L"too many vertices");
    in.skip(uint64_t(skinCount) * 64);
    const uint8_t* texCoords = in.block(uint64_t(texCoordCount) * 4);
    const uint8_t* triangles = in.block(uint64_t(triangleCount) * 12);
    const uint8_t* frames = in.block(uint64_t(frameCount) * uint32_t(frameSize));
    if (!in.ok())
        return refuse(kind, L"short file");
    // Checks the indices of the whole file first, so the decoding loop can use them untested. A
    // record has three vertex indices and then three texture coordinate indices; the second group
    // is therefore read after each third vertex index, at i = 2, 5, 8 and so on.
    ModelCursor t(triangles, uint32_t(triangleCount) * 12);
    for (int i = 0; i < 3 * triangleCount; ++i) {
        const int16_t vertex = t.s16();
        if (vertex < 0 || vertex >= vertexCount)
            return refuse(kind, L"index past its count");
        if (i % 3 == 2) {
            for (int k = 0; k < 3; ++k) {
                const int16_t st = t.s16();
                if (st < 0 || st >= texCoordCount)
                    return refuse(kind, L"index past its count");
            }
        }
    }

    // Every frame writes the same vertices, so the mesh ends in the last frame: only that one
    // is decoded.
    DynArray<vec3d> points(1024, false);
    if (triangleCount > 0 && !points.ensureSize(3 * triangleCount))
        return refuse(kind, L"out of memory");
    Corners corners;
    if (frameCount > 0) {
        // Starts at the last frame: with 3 frames of 440 bytes that is offset 880. The frame size
        // was checked against the vertex count, so the block below is there.
        ModelCursor frame(frames + size_t(frameCount - 1) * uint32_t(frameSize), uint32_t(frameSize));
        const vec3d scale = frame.vec();
        const vec3d translate = frame.vec();
        frame.skip(16);
        const uint8_t* packed = frame.block(4 * uint64_t(vertexCount));
        ModelCursor tri(triangles, uint32_t(triangleCount) * 12);
        for (int i = 0; i < triangleCount; ++i) {
            int16_t index[6];
            for (int k = 0; k < 6; ++k)
                index[k] = tri.s16();
            vec3d p[3];
            float uv[6];
            for (int k = 0; k < 3; ++k) {
                // Of the four bytes of a packed vertex only the first three, the coordinates, are
                // used.
                const uint8_t* v = packed + 4 * size_t(index[k]);
                p[k] = decode(scale, translate, v[0], v[1], v[2], matrix);
                const uint8_t* s = texCoords + 4 * size_t(index[3 + k]);
                uv[2 * k] = float(int16_t(s[0] | s[1] << 8)) / float(skinWidth);
                uv[2 * k + 1] = float(int16_t(s[2] | s[3] << 8)) / float(skinHeight);
                points.getData()[3 * i + k] = p[k];
            }
            if (!corners.addTriangle(p, uv, faceNormal(p[0], p[1], p[2])))
                return refuse(kind, L"out of memory");
        }
    }
    corners.writeTo(mesh);
    // No frames also means no triangles, as checked above; the mesh is then emptied but keeps its
    // bounds.
    bbox3d bounds = frameCount > 0 ? boundsOf(points.getData(), corners.size()) : *mesh.getBounds();
    mesh.setBounds(bounds);
    return 1;
}

namespace {

bool isNumberStart(char c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The zero byte counts as a separator so that scans also stop at the terminator behind the text.
bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0;
}

// The OBJ text, ending in a terminator, walked by one position.
struct ObjText {
    char* p;
    // Points at the terminator, which can be read and, for a moment, written by number().
    char* end;

    // The next number on the line: bytes up to a digit, sign or point are skipped, the text up
    // to the next blank or line end is converted. 0, staying at the line feed, when the line
    // (or the text) ends first.
    float number()
    {
        while (p < end && *p != '\n' && !isNumberStart(*p))
            ++p;
        // The line feed is not consumed, so a line with too few numbers gives 0 for the rest
        // instead of taking them from the next line.
        if (p >= end || *p == '\n')
            return 0.0f;
        char* start = p;
        while (p < end && !isSeparator(*p))
            ++p;
        // The token is ended with a zero just for the conversion. The old byte must come back,
        // since it may be the line feed that ends the caller's line.
        const char kept = *p;
        *p = 0;
        const float value = strtof(start, nullptr);
        *p = kept;
        return value;
    }

    // A 1-based index field at p made 0-based; -1 when the field holds no number. Stops at '/',
    // a blank or the line end.
    long index()
    {
        // strtol leaves its end pointer at the start when it finds no digits, which tells an empty
        // field from a number. In "7//5" the middle field gives -1 and p stays at the second
        // slash. A field of 0 gives -1 as well.
        char* after = p;
        const long value = strtol(p, &after, 10);
        const bool found = after != p;
        p = after;
        while (p < end && *p != '/' && !isSeparator(*p))
            ++p;
        return found ? value - 1 : -1;
    }
};

} // namespace

int MeshTools::readOBJ(FileInterface& file, MeshTools& mesh, const matrix3d& matrix)
{
    const wchar_t* kind = L"OBJ";
    ImageBytes bytes(file);
    if (!bytes.isValid())
        return refuse(kind, L"no bytes");
    // The copy has one byte more than the file for the terminator, and it is writable, which
    // number() needs.
    char* text = static_cast<char*>(malloc(size_t(bytes.size()) + 1));
    if (!text)
        return refuse(kind, L"out of memory");
    memcpy(text, bytes.begin(), bytes.size());
    text[bytes.size()] = 0;
    ObjText in = {text, text + bytes.size()};

    DynArray<vec3d> positions(1024, false);
    DynArray<vec2d> texCoords(1024, false);
    // Position and texture index of each corner of the current face.
    DynArray<long> face(64, false);
    int positionCount = 0, texCoordCount = 0;
    Corners corners;
    // Reversed extremes, so the first position replaces both.
    vec3d low(FLT_MAX, FLT_MAX, FLT_MAX), high(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    // A fault ends the loop instead of returning at once, so that the text is freed in one place.
    const wchar_t* fault = nullptr;

    while (!fault && in.p < in.end) {
        // Looking one byte ahead is allowed even at the last character, because the terminator
        // follows it.
        const char c = in.p[0], next = in.p[1];
        if (c == '#' || c == 'g') {
            while (in.p < in.end && *in.p != '\r' && *in.p != '\n')
                ++in.p;
        } else if (c == 'v' && next == ' ') {
            in.p += 2;
            // Separate initialisers run from left to right, so the numbers are taken in file
            // order. The third axis is negated before the matrix: "v 1 2 3" becomes (1, 2, -3).
            const float x = in.number(), y = in.number(), z = in.number();
            vec3d p(x, y, -z);
            p.transformBy(matrix);
            vec3d* slot = positions.at(positionCount);
            if (!slot) {
                fault = L"out of memory";
                break;
            }
            *slot = p;
            ++positionCount;
            // The box grows with each position in the file, whether or not a face uses it.
            low.minimize(p);
            high.maximize(p);
        } else if (c == 'v' && next == 't') {
            in.p += 2;
            const float u = in.number(), v = in.number();
            vec2d* slot = texCoords.at(texCoordCount);
            if (!slot) {
                fault = L"out of memory";
                break;
            }
            // The vertical direction is turned round, since Direct3D counts v from the top: 0.25
            // is stored as 0.75.
            slot->set(u, 1.0f - v);
            ++texCoordCount;
        } else if (c == 'v' && next == 'n') {
            // The file's normals are read only to get past them; the mesh uses the face normals
            // computed below.
            in.p += 2;
            in.number();
            in.number();
            in.number();
        } else if (c == 'f' && next == ' ') {
            in.p += 2;
            int n = 0;
            for (;;) {
                while (in.p < in.end && (*in.p == ' ' || *in.p == '\t' || *in.p == '\r'))
                    ++in.p;
                if (in.p >= in.end || *in.p == '\n')
                    break;
                // The corner "7/2/5" gives position 6 and texture 1; its third field is read and
                // dropped.
                long position = in.index(), texture = -1;
                if (in.p < in.end && *in.p == '/') {
                    ++in.p;
                    texture = in.index();
                    if (in.p < in.end && *in.p == '/') {
                        ++in.p;
                        in.index();
                    }
                }
                // A face can use only positions that came before it in the file. Zero and negative
                // numbers end up below 0 here and are refused too.
                if (position < 0 || position >= positionCount) {
                    fault = L"face corner past the positions";
                    break;
                }
                if (!face.ensureSize(2 * n + 2)) {
                    fault = L"out of memory";
                    break;
                }
                face.getData()[2 * n] = position;
                face.getData()[2 * n + 1] = texture;
                ++n;
            }
            // With a fault, continue goes back to the loop condition, which ends the loop. Faces
            // of one or two corners are dropped without a fault.
            if (fault || n < 3)
                continue;
            const long* f = face.getData();
            const vec3d* pos = positions.getData();
            vec3d e1, e2, normal;
            // Entries 0, 2 and 4 are the positions of the first three corners, as the list
            // alternates position and texture. Taking both edges from the third corner gives the
            // same direction as faceNormal. The whole polygon shares this normal.
            vec3d::minus(e1, pos[f[0]], pos[f[4]]);
            vec3d::minus(e2, pos[f[2]], pos[f[4]]);
            vec3d::cross(normal, e1, e2);
            normal.normalize();
            // Splits the polygon into a fan around its first corner, n - 2 triangles in all: four
            // corners give 0,1,2 and 0,2,3.
            for (int k = 1; k + 1 < n && !fault; ++k) {
                const int fan[3] = {0, k, k + 1};
                vec3d p[3];
                float uv[6] = {};
                for (int j = 0; j < 3; ++j) {
                    p[j] = pos[f[2 * fan[j]]];
                    const long t = f[2 * fan[j] + 1];
                    // A missing or unknown texture index is not a fault; the corner keeps the
                    // coordinates (0, 0).
                    if (t >= 0 && t < texCoordCount) {
                        uv[2 * j] = texCoords.getData()[t].x;
                        uv[2 * j + 1] = texCoords.getData()[t].y;
                    }
                }
                if (!corners.addTriangle(p, uv, normal))
                    fault = L"too many vertices";
            }
        } else {
            // Moves on by one byte, which is also how the line ends left by the other branches are
            // passed.
            ++in.p;
        }
    }
    // Freed before the fault is looked at, so both ways out release the copy.
    free(text);
    if (fault)
        return refuse(kind, fault);

    corners.writeTo(mesh);
    bbox3d bounds = *mesh.getBounds();
    // Without a position low and high still hold their reversed start values, so zeros are stored
    // instead.
    if (positionCount > 0) {
        bounds.min = low;
        bounds.max = high;
    } else {
        bounds.min.setZero();
        bounds.max.setZero();
    }
    bounds.updateCenter();
    mesh.setBounds(bounds);
    return 1;
}
