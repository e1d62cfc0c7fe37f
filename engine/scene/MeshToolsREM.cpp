// The engine's own mesh file: geometry and the bone block, read and written.
#include "scene/MeshTools.h"

#include "core/DebugLog.h"
#include "core/FileArray.h"
#include "core/FileInterface.h"
#include "core/ImageBytes.h"
#include "core/OrientedBox.h"
#include "scene/ModelCursor.h"
#include "scene/ModelFields.h"

#include <d3d9.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Reads and writes the engine's mesh file: format word, bounds, counts, indices and vertex
// records, then the bone block. Reading checks geometry and bones in local objects first, so a
// refused header, index or bone block leaves the mesh's geometry and bones as they were. It then
// places positions, normals and bounds by the given matrix and hands the bones over. Writing
// builds the geometry in memory, with the record layout that reading derives from the same format
// word, and appends the bones.
const uint8_t kMarker = 0x0A;
const uint32_t kMaxVertices = 65535;

// Components of a vertex record of a format, in their order.
struct RecordLayout {
    bool position, normal, diffuse, texture;
    uint32_t bytes;

    // The flags must stay declared before bytes, since members are initialised in declaration
    // order and the sum uses them. Format 0x112 has position, normal and texture: 12 + 12 + 8 = 32
    // bytes. However many texture sets the format names, one pair of floats is counted.
    explicit RecordLayout(uint32_t fvf)
        : position((fvf & 0x400E) == D3DFVF_XYZ), normal((fvf & D3DFVF_NORMAL) != 0),
          diffuse((fvf & D3DFVF_DIFFUSE) != 0), texture((fvf & 0xF00) != 0),
          bytes((position ? 12 : 0) + (normal ? 12 : 0) + (diffuse ? 4 : 0) + (texture ? 8 : 0))
    {
    }
};

int refuse(const wchar_t* why)
{
    DebugLog::write(L"Mesh file refused: %s\r\n", why);
    return 0;
}

void put(uint8_t*& out, const void* value, size_t bytes)
{
    memcpy(out, value, bytes);
    out += bytes;
}

} // namespace

int MeshTools::readREM(const matrix3d& matrix, MeshTools& mesh, FileInterface& file)
{
    const int32_t start = file.tell();
    ImageBytes bytes(file);
    file.seek(start, SeekStart);
    if (!bytes.isValid())
        return refuse(L"no bytes");
    ModelCursor in(bytes.begin(), bytes.size());
    // Without the marker the first byte already belongs to the format word, so a new cursor reads
    // it again. An empty file also comes this way and is caught by the header check.
    const bool older = in.u8() != kMarker;
    if (older)
        in = ModelCursor(bytes.begin(), bytes.size());

    const RecordLayout layout(in.u32());
    bbox3d stored;
    stored.center = in.vec();
    stored.radius = in.f32();
    stored.radiusSquared = in.f32();
    stored.min = in.vec();
    stored.max = in.vec();
    const uint32_t indexCount = in.u32();
    const uint32_t vertexCount = in.u32();
    if (!in.ok())
        return refuse(L"short header");
    if (vertexCount > kMaxVertices)
        return refuse(L"too many vertices");
    const uint8_t* indexBytes = in.block(uint64_t(indexCount) * 2);
    const uint8_t* records = in.block(uint64_t(vertexCount) * layout.bytes);
    if (!in.ok())
        return refuse(L"short geometry");
    // With no vertices, even index 0 is refused.
    for (uint32_t i = 0; i < indexCount; ++i)
        if (uint32_t(indexBytes[2 * i] | indexBytes[2 * i + 1] << 8) >= vertexCount)
            return refuse(L"index past the vertices");

    // Parsed apart from the mesh, so a bad block can still be refused without harm to the mesh's
    // own bones.
    BoneAnim parsed;
    uint32_t consumed = in.tell();
    if (!older) {
        FileArray block(const_cast<uint8_t*>(bytes.begin()) + consumed, in.left(), false);
        if (!parsed.readBlock(block))
            return refuse(L"bone block");
        consumed += uint32_t(block.tell());
    }
    // The last step that can refuse; from here on the mesh is changed.
    if (indexCount > 0 && !mesh.reserveIndices(int(indexCount)))
        return refuse(L"out of memory");

    OrientedBox box, placed;
    box.setFromBBox(stored);
    box.transform(placed, matrix);
    bbox3d bounds;
    bounds.setFromOBB(placed);
    mesh.setBounds(bounds);

    mesh.indexCount() = int(indexCount);
    mesh.vertexCount() = int(vertexCount);
    if (indexCount > 0)
        memcpy(mesh.getIndices(), indexBytes, size_t(indexCount) * 2);

    // Unit rows and a zero translation keep the matrix's scale and offset out of the normals.
    matrix3d normals;
    normals.setAxes(matrix.getRow(1).normalized(), matrix.getRow(2).normalized(), matrix.getRow(3).normalized(),
                    vec3d());
    ModelCursor record(records, vertexCount * layout.bytes);
    // The cursor moves through the components in file order, so these steps must keep the order
    // used in writeREM.
    for (uint32_t i = 0; i < vertexCount; ++i) {
        VertexPointers* v = mesh.getVertex(int(i));
        if (layout.position) {
            vec3d p = record.vec();
            vec3d::transform(p, p, matrix);
            memcpy(v->position, &p.x, 12);
        }
        if (layout.normal) {
            vec3d n = record.vec();
            n.rotateBy(normals);
            memcpy(v->normal, &n.x, 12);
        }
        if (layout.diffuse)
            *v->diffuse = record.u32();
        if (layout.texture) {
            v->texCoords[0] = record.f32();
            v->texCoords[1] = record.f32();
        }
    }
    if (!older) {
        BoneAnim* anim = static_cast<BoneAnim*>(mesh.getBoneRoot());
        anim->takeOver(parsed);
        anim->pose(mesh);
    }
    // Leaves the file just behind the consumed bytes, so that a caller can read on from there.
    file.seek(start + int32_t(consumed), SeekStart);
    return 1;
}

int MeshTools::writeREM(MeshTools& mesh, FileInterface& file)
{
    const uint32_t fvf = uint32_t(mesh.getFVF());
    const RecordLayout layout(fvf);
    const int indexCount = mesh.indexCount() > 0 ? mesh.indexCount() : 0;
    const int vertexCount = mesh.vertexCount() > 0 ? mesh.vertexCount() : 0;
    // Marker, format, box and two counts take 57 bytes. With 3 indices and 3 vertices of 32 bytes
    // the size is 57 + 6 + 96 = 159. It must match the put calls below exactly.
    const size_t size = 1 + 4 + 44 + 4 + 4 + size_t(indexCount) * 2 + size_t(vertexCount) * layout.bytes;
    uint8_t* image = static_cast<uint8_t*>(malloc(size));
    if (!image)
        return 0;
    uint8_t* out = image;
    const bbox3d& box = *mesh.getBounds();
    const uint32_t counts[2] = {uint32_t(indexCount), uint32_t(vertexCount)};
    put(out, &kMarker, 1);
    put(out, &fvf, 4);
    put(out, &box.center, 12);
    put(out, &box.radius, 4);
    put(out, &box.radiusSquared, 4);
    put(out, &box.min, 12);
    put(out, &box.max, 12);
    put(out, counts, 8);
    for (int i = 0; i < indexCount; ++i)
        put(out, mesh.getIndex(i), 2);
    for (int i = 0; i < vertexCount; ++i) {
        VertexPointers* v = mesh.getVertex(i);
        if (layout.position)
            put(out, v->position, 12);
        if (layout.normal)
            put(out, v->normal, 12);
        if (layout.diffuse)
            put(out, v->diffuse, 4);
        if (layout.texture)
            put(out, v->texCoords, 8);
    }
    const bool written = file.write(image, int32_t(size)) == int32_t(size);
    free(image);
    if (!written)
        return 0;
    // The bones are collected in memory first; a failure here returns 0 with the geometry already
    // in the file.
    FileArray bones(4096);
    if (!static_cast<BoneAnim*>(mesh.getBoneRoot())->write(bones, mesh))
        return 0;
    return file.write(bones.getBuffer(), bones.size()) == bones.size() ? 1 : 0;
}
