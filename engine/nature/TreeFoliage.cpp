// Foliage objects, branch content and leaves: their records, building and scene meshes.
#include "nature/TreeFoliage.h"

#include "core/DebugLog.h"
#include "core/FileInterface.h"
#include "core/Scalar.h"
#include "scene/StoredMesh.h"

#include <math.h>

namespace {

// The tag table of a placement record.
int placementFields(Tree::Bough::ObjectInfo& info, TreeField* out)
{
    // The table points into info itself, so the same table serves reading and writing. It is valid
    // only as long as that placement stays where it is.
    void* data[4] = {&info.transform, &info.mirror, &info.tint, &info.variant};
    // 64 + 4 + 4 + 4 are the 76 bytes of a placement; a changed member needs its size changed here
    // too.
    const uint8_t sizes[4] = {64, 4, 4, 4};
    for (int i = 0; i < 4; ++i)
        out[i] = TreeField{uint8_t(i + 1), sizes[i], data[i], nullptr, 0, 0};
    return 4;
}

// count placement records into the array from index 0.
void readPlacements(FileInterface& file, DynArray<Tree::Bough::ObjectInfo>& list, int count)
{
    for (int i = 0; i < count; ++i) {
        Tree::Bough::ObjectInfo* info = list.at(i);
        if (!info)
            return;
        *info = Tree::Bough::ObjectInfo{matrix3d(), 0, Color(), 0};
        // Built anew for each record, since its addresses belong to one list element.
        TreeField table[4];
        TreeRecord::readFields(file, table, placementFields(*info, table));
    }
}

void writePlacements(FileInterface& file, DynArray<Tree::Bough::ObjectInfo>& list, int count)
{
    // count must not exceed the placements held, as each element is dereferenced directly.
    for (int i = 0; i < count; ++i) {
        TreeField table[4];
        TreeRecord::writeFields(file, table, placementFields(*list.at(i), table));
    }
}

void writeInt(FileInterface& file, uint8_t tag, int32_t value)
{
    TreeRecord::writeTag(file, tag);
    TreeRecord::writeValue(file, &value, 4);
}

// A placement count: records are at least one byte each.
bool readPlacementCount(TreeRecord::Reader& reader, int32_t& count)
{
    return reader.readCount(count, 1);
}

// The quadratic Bezier weights of s.
void weights(float s, float w[3])
{
    // The weights add up to 1 for any s. For s = 0.5 they are 0.25, 0.5 and 0.25.
    w[0] = (1.0f - s) * (1.0f - s);
    w[1] = 2.0f * s * (1.0f - s);
    w[2] = s * s;
}

} // namespace

namespace TreeSurface {

// The point at (u across x, v along z) of the 3 x 3 control grid with six heights.
vec3d point(const float heights[6], float u, float v)
{
    // The control points are evenly spaced in x and z, so x comes out as 2u - 1 and z as 2v; only
    // y bends. At u = v = 0.5 with all six heights 1, the point is (0, 0.75, 1).
    float wu[3], wv[3];
    weights(u, wu);
    weights(v, wv);
    vec3d out;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const float w = wv[row] * wu[column];
            // Row 0 has no stored height and stays at 0, which pins the edge at z = 0. Rows 1 and
            // 2 use heights 0 to 2 and 3 to 5, so row 2, column 1 reads heights[4].
            const float h = row == 0 ? 0.0f : heights[(row - 1) * 3 + column];
            out.x += w * float(column - 1);
            out.y += w * h;
            out.z += w * float(row);
        }
    return out;
}

vec3d normal(const float heights[6], float u, float v)
{
    // The slopes come from two more points a small step away. At u or v = 1 the step goes past the
    // edge, where the polynomial still has a value, so borders need no special case.
    const vec3d p = point(heights, u, v);
    const vec3d pu = point(heights, u + 0.001f, v);
    const vec3d pv = point(heights, u, v + 0.001f);
    // a runs against u and b along v. Turning only one of them round, or swapping them in the
    // cross product, would flip the normal.
    vec3d a(p.x - pu.x, p.y - pu.y, p.z - pu.z), b(pv.x - p.x, pv.y - p.y, pv.z - p.z), n;
    a.normalize();
    b.normalize();
    vec3d::cross(n, a, b);
    return n.normalize();
}

// Random heights: bend + (0.5 - random) x bendRandom, drawn in order.
void drawHeights(const float bend[6], float bendRandom, float out[6])
{
    // With bend 0.2, bendRandom 0.4 and a draw of 0.25 the height is 0.2 + 0.25 x 0.4 = 0.3. Six
    // numbers are drawn even when bendRandom is 0, so the random sequence advances equally.
    for (int k = 0; k < 6; ++k)
        out[k] = bend[k] + (0.5f - randomFloat()) * bendRandom;
}

// A subdivision that keeps the surface within 16-bit indices.
bool usable(int n, int m)
{
    // The factor 2 leaves room for a front and a back in one mesh. 180 x 180 passes with 181 x 181
    // x 2 = 65522 vertices, and 181 x 181 fails with 66248. The lower bounds keep build from
    // dividing by zero.
    return n >= 1 && m >= 1 && int64_t(n + 1) * (m + 1) * 2 <= 65535;
}

// Vertices and triangles of the surface into mesh (front only), appended.
void build(Tree::SourceMesh& mesh, const float heights[6], int n, int m, bool back)
{
    // Everything is numbered from the vertices already present, so a second call can add the other
    // side to the same mesh.
    const int v0 = mesh.vertexCount();
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= m; ++j) {
            const float u = float(j) / float(m), v = float(i) / float(n);
            const vec3d p = point(heights, u, v);
            vec3d nrm = normal(heights, u, v);
            if (back)
                nrm.scale(-1.0f);
            // The texture's v runs against the surface's v: the pinned edge gets 1 and the far
            // edge 0.
            Tree::Bough::putVertex(mesh, v0 + i * (m + 1) + j, p, nrm, u, 1.0f - v);
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) {
            // k is the cell's first corner, k + 1 its neighbour along u and k + m + 1 the one
            // along v. With v0 = 0 and m = 2, cell (1, 1) has k = 4 and the front triangles 4, 5,
            // 7 and 5, 8, 7. The back reverses the winding to match its negated normals.
            const int k = v0 + i * (m + 1) + j;
            if (back) {
                mesh.addTriangle(k, k + m + 1, k + 1);
                mesh.addTriangle(k + 1, k + m + 1, k + m + 2);
            } else {
                mesh.addTriangle(k, k + 1, k + m + 1);
                mesh.addTriangle(k + 1, k + m + 2, k + m + 1);
            }
        }
    // putVertex leaves the count to its caller, so it is set once here, after all vertices are
    // written.
    mesh.vertexCount() = v0 + (n + 1) * (m + 1);
}

} // namespace TreeSurface

namespace TreeTexture {

// False has two meanings. With reader.refused set, the whole load must stop; without it only this
// texture is lost and callers read on with the next tag.
bool read(TreeRecord::Reader& reader, StructTexture& texture, bool skipLevels, D3DFORMAT rawFormat)
{
    FileInterface& file = reader.file;
    if (reader.version == 11) {
        int32_t header[2];
        if (!TreeRecord::readValue(file, header, 8))
            return false;
        // The second header value is the number of bytes after the header. It is checked before it
        // is used as a distance: a negative one would move backwards and a large one past the end.
        if (header[1] < 0 || int64_t(header[1]) > TreeRecord::bytesLeft(file)) {
            DebugLog::write(L"Tree file refused: a texture of %i bytes passes the end\r\n", int(header[1]));
            reader.refused = true;
            return false;
        }
        // readDDS starts at the header, so the eight bytes read for the check are given back.
        file.seek(-8, SeekCurrent);
        const int32_t after = file.tell() + 8 + header[1];
        const bool read = texture.readDDS(file, skipLevels ? -1 : 0);
        // The position is set from the stored size, whatever readDDS consumed or returned. A
        // texture starting at 200 with 1000 bytes after its header continues at 1208.
        file.seek(after, SeekStart);
        return read;
    }
    StructTexture raw;
    // This form gives no size here to skip by, so a failed read refuses the file instead of going
    // on from an unknown position.
    if (!raw.readRaw(file)) {
        reader.refused = true;
        return false;
    }
    return texture.convert(raw, rawFormat, -1);
}

void write(FileInterface& file, uint8_t tag, const StructTexture& texture)
{
    TreeRecord::writeTag(file, tag);
    // With nothing to store, the file steps back over the one-byte tag and the next tag overwrites
    // it. Callers must therefore write another tag afterwards; the closing 0 is enough.
    if (texture.isEmpty() || !texture.writeDDS(file))
        file.seek(-1, SeekCurrent);
}

} // namespace TreeTexture

void Tree::Branch::Leaf::buildSurface()
{
    const int n = shape.subdivision.first, m = shape.subdivision.second;
    positions.freeData();
    SourceMesh surface(String(L"Leaf"));
    float heights[6];
    // The heights are drawn before the subdivision is tested, so an unusable leaf advances the
    // random sequence as well. Its positions stay empty and an empty surface is uploaded.
    TreeSurface::drawHeights(shape.bend, shape.bendRandom, heights);
    if (TreeSurface::usable(n, m)) {
        TreeSurface::build(surface, heights, n, m, false);
        // The positions are kept apart from the mesh because placeLeaves transforms them for every
        // placement.
        if (positions.resize(surface.vertexCount()))
            for (int i = 0; i < surface.vertexCount(); ++i) {
                const float* p = surface.getVertex(i)->position;
                positions.at(i)->set(p[0], p[1], p[2]);
            }
    }
    mesh.upload(surface);
}

bool Tree::Branch::Leaf::read(TreeRecord::Reader& reader)
{
    uint8_t tag;
    // Tag 0 or the end of the file ends the record. Neither is an error, so a shortened leaf keeps
    // what was read.
    while (TreeRecord::readTag(reader.file, tag) && tag != 0) {
        if (tag == 1)
            shape.read(reader.file);
        else if (tag == 2 && !TreeTexture::read(reader, texture, false, D3DFMT_DXT3) && reader.refused)
            return false;
    }
    return true;
}

void Tree::Branch::Leaf::write(FileInterface& file)
{
    TreeRecord::writeTag(file, 1);
    shape.write(file);
    TreeTexture::write(file, 2, texture);
    TreeRecord::writeTag(file, 0);
}

Tree::Branch::Branch() : placements(64), placementCount(0), positions(256), positionCount(0) {}

void Tree::Branch::clear()
{
    // The table only borrows pointers to the leaves, so it is emptied before the list that holds
    // them.
    leafTable.freeData();
    leaves.clear(true);
    placements.freeData();
    placementCount = 0;
    bough.clear();
    positions.freeData();
    positionCount = 0;
    woodMesh.releaseBuffers();
    shadeTexture.release();
}

void Tree::Branch::refreshLeafTable()
{
    // Table order is list order, and a placement's variant is an index into it. The table has to
    // be refreshed whenever the leaf list changes, or it would keep old pointers.
    leafTable.resize(*leaves.getCountRef());
    int i = 0;
    for (SCList<Leaf>::Node* node = leaves.getHead(); node && i < leafTable.getCount(); node = node->next)
        *leafTable.at(i++) = node->element;
}

bool Tree::Branch::read(TreeRecord::Reader& reader)
{
    leafTable.freeData();
    leaves.clear(true);
    placements.freeData();
    placementCount = 0;
    // Leaves are read only after their count: if tag 2 came before tag 1, the count would still be
    // 0 and no leaf would be read.
    int32_t leafCount = 0;
    uint8_t tag;
    while (TreeRecord::readTag(reader.file, tag) && tag != 0) {
        switch (tag) {
        case 1:
            if (!reader.readCount(leafCount, 1) && reader.refused)
                return false;
            break;
        case 2:
            for (int i = 0; i < leafCount; ++i) {
                Leaf* leaf = new Leaf;
                // The leaf joins the list before it is read, so a refused file leaves it with an
                // owner.
                leaves.append(leaf);
                if (!leaf->read(reader))
                    return false;
                // The surface is not in the file. It is rebuilt from the leaf's shape with newly
                // drawn heights.
                leaf->buildSurface();
            }
            refreshLeafTable();
            break;
        case 3:
            if (!readPlacementCount(reader, placementCount) && reader.refused)
                return false;
            break;
        case 4:
            readPlacements(reader.file, placements, placementCount);
            break;
        case 5:
            if (!bough.read(reader))
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

void Tree::Branch::write(FileInterface& file)
{
    // Both counts go out ahead of their records, because read uses each count to know how many
    // records follow.
    writeInt(file, 1, *leaves.getCountRef());
    TreeRecord::writeTag(file, 2);
    for (SCList<Leaf>::Node* node = leaves.getHead(); node; node = node->next)
        node->element->write(file);
    writeInt(file, 3, placementCount);
    TreeRecord::writeTag(file, 4);
    writePlacements(file, placements, placementCount);
    TreeRecord::writeTag(file, 5);
    bough.write(file);
    TreeRecord::writeTag(file, 0);
}

void Tree::Branch::buildWood(Param& param)
{
    // Rings come first, since the mesh is made from them; this step also sets the bounds that
    // placeLeaves passes on. Wood positions are appended at positionCount, so callers reset it
    // beforehand.
    Bough::generateNodes(bough, param.bough, bounds);
    SourceMesh wood(String(L"Wood"));
    Bough::generateMesh(bough, &wood, nullptr, &positions, &positionCount, param.bough);
    woodMesh.upload(wood);
}

void Tree::Branch::buildFromParams(SourceMesh& card, StructTexture* target, Param& param, const StructTexture& bark)
{
    // The order matters: roots need the bones, placements need the bounds from buildWood, and the
    // impostor comes last, after wood and leaves have added their positions.
    positionCount = 0;
    Bough::genBones(bough, param.bough);
    Bough::generateRoots(param.bough, bough);
    buildWood(param);
    // A count of 0 makes placeLeaves distribute the leaves anew instead of keeping the old
    // placements.
    placementCount = 0;
    placeLeaves(param);
    makeImpostor(card, target, param, bark);
}

void Tree::Branch::buildFromStored(SourceMesh& card, StructTexture* target, Param& param, const StructTexture& bark)
{
    // Bones and placements are used as loaded. Only a branch with no stored placements gets new
    // ones in placeLeaves.
    positionCount = 0;
    buildWood(param);
    placeLeaves(param);
    makeImpostor(card, target, param, bark);
}

void Tree::Branch::placeLeaves(Param& param)
{
    refreshLeafTable();
    const int leafCount = leafTable.getCount();
    if (leafCount == 0)
        return;
    if (placementCount == 0) {
        // The placement step is told how many leaves there are to choose from.
        param.leafPlacement.variantCount = leafCount;
        placementCount = Bough::placeObjects(bough, placements, param.leafPlacement, bounds);
    }
    for (int i = 0; i < placementCount; ++i) {
        const ObjectInfo& info = *placements.at(i);
        // A stored variant may not fit the present leaves. With three leaves, variant 5 falls back
        // to leaf 0.
        const Leaf& leaf = **leafTable.at(info.variant >= 0 && info.variant < leafCount ? info.variant : 0);
        for (int k = 0; k < leaf.positions.getCount() && positionCount < Bough::maxPositions; ++k) {
            vec3d p;
            vec3d::transform(p, *leaf.positions.at(k), info.transform);
            // The count grows only when a slot was obtained, so the positions stay without gaps.
            if (vec3d* slot = positions.at(positionCount)) {
                *slot = p;
                ++positionCount;
            }
        }
    }
}

Tree::Foliage::Foliage(Tree* tree, const String& objectName, bool isAutomatic)
    : owner(tree), name(objectName), editor(nullptr), card(String(L"Card")), placementCounts{0, 0, 0},
      automatic(isAutomatic ? 1 : 0)
{
    for (int i = 0; i < 3; ++i) {
        meshByVariant[i] = new StoredMesh(nullptr, true);
        // The one use stands for this foliage's own hold, which the destructor gives up through
        // release.
        meshByVariant[i]->uses = 1;
    }
    setMeshNames();
}

Tree::Foliage::~Foliage()
{
    delete editor;
    branch.clear();
    card.clear();
    texture.release();
    for (int i = 0; i < 3; ++i)
        meshByVariant[i]->release();
}

void Tree::Foliage::setMeshNames()
{
    const wchar_t letters[3] = {L'A', L'B', L'C'};
    // Seed 0x1A2B and name Oak give A1A2BOak for variant 0. The names must be set again after the
    // seed or the name changes.
    for (int i = 0; i < 3; ++i)
        meshByVariant[i]->name.format(L"%c%X%s", letters[i], owner->seed, name.getText());
}

Tree::StoredMesh* Tree::Foliage::meshOf(int variant)
{
    // Any variant other than 1 or 2 counts as 0; buildMesh applies the same rule.
    return meshByVariant[variant == 1 || variant == 2 ? variant : 0];
}

bool Tree::Foliage::read(TreeRecord::Reader& reader)
{
    // Counts left from earlier content would otherwise apply to a placement list whose count tag
    // is absent.
    for (int i = 0; i < 3; ++i)
        placementCounts[i] = 0;
    uint8_t tag;
    while (TreeRecord::readTag(reader.file, tag) && tag != 0) {
        switch (tag) {
        case 1:
            if (!name.readFrom(reader.file, 0)) {
                reader.refused = true;
                return false;
            }
            break;
        case 2: param.read(reader.file); break;
        case 3:
            if (!branch.read(reader))
                return false;
            break;
        case 4:
        case 8:
        case 10:
            // Tags 4, 8 and 10 hold the counts of variants 0, 1 and 2, and tags 5, 9 and 11 their
            // placements. Each count has to come before its list.
            if (!readPlacementCount(reader, placementCounts[tag == 4 ? 0 : tag == 8 ? 1 : 2]) && reader.refused)
                return false;
            break;
        case 5:
        case 9:
        case 11: {
            const int v = tag == 5 ? 0 : tag == 9 ? 1 : 2;
            readPlacements(reader.file, placementsByVariant[v], placementCounts[v]);
            break;
        }
        case 6:
            // The flag makes buildFromStored keep this texture instead of rendering a new one.
            if (TreeTexture::read(reader, texture, false, D3DFMT_DXT1))
                param.textureStored = 1;
            else if (reader.refused)
                return false;
            break;
        case 7: TreeRecord::readValue(reader.file, &automatic, 4); break;
        default: break;
        }
    }
    return true;
}

void Tree::Foliage::write(FileInterface& file)
{
    TreeRecord::writeTag(file, 1);
    name.writeTo(file, 0);
    TreeRecord::writeTag(file, 2);
    param.write(file);
    TreeRecord::writeTag(file, 3);
    branch.write(file);
    writeInt(file, 4, placementCounts[0]);
    TreeRecord::writeTag(file, 5);
    writePlacements(file, placementsByVariant[0], placementCounts[0]);
    // The stored texture goes out bled and as one level of DXT1.
    StructTexture stored;
    // Without a stored texture, or when a conversion fails, stored stays empty and the tag is
    // taken back. The bleeding works on an uncompressed copy, so the texture in memory is
    // unchanged.
    if (param.textureStored) {
        StructTexture copy;
        if (copy.convert(texture, D3DFMT_A8R8G8B8, 1)) {
            copy.bleedIntoTransparent();
            stored.convert(copy, D3DFMT_DXT1, 1);
        }
    }
    TreeTexture::write(file, 6, stored);
    writeInt(file, 7, automatic);
    for (int v = 1; v < 3; ++v) {
        // Variant 1 gets tags 8 and 9, variant 2 tags 10 and 11, matching read.
        writeInt(file, uint8_t(6 + 2 * v), placementCounts[v]);
        TreeRecord::writeTag(file, uint8_t(7 + 2 * v));
        writePlacements(file, placementsByVariant[v], placementCounts[v]);
    }
    TreeRecord::writeTag(file, 0);
}

void Tree::Foliage::buildFromStored()
{
    // A stored texture needs no new rendering, so no target is passed. Otherwise wood and leaves
    // are rebuilt and the impostor is given the texture as its target.
    if (param.textureStored)
        branch.makeImpostor(card, nullptr, param.branch, owner->barkTexture);
    else
        branch.buildFromStored(card, &texture, param.branch, owner->barkTexture);
    // Only the owner's current variant is built here. The names follow because loading may have
    // changed the foliage's name.
    buildMesh(owner->variant);
    setMeshNames();
}

void Tree::Foliage::buildMesh(int variant)
{
    const int v = variant == 1 || variant == 2 ? variant : 0;
    const int cardVertices = card.vertexCount();
    int count = placementCounts[v];
    // Leaves the variant's mesh as it was, and keeps the division below from meeting a zero.
    if (count <= 0 || cardVertices <= 0)
        return;
    // 16-bit indices: placements beyond them are left out.
    if (int64_t(count) * cardVertices > 65535)
        count = 65535 / cardVertices;
    SourceMesh mesh(String(L"Foliage"));
    const int cardIndices = card.indexCount();
    for (int p = 0; p < count; ++p) {
        const matrix3d& m = placementsByVariant[v].at(p)->transform;
        const int base = p * cardVertices;
        for (int i = 0; i < cardVertices; ++i) {
            VertexPointers* from = card.getVertex(i);
            vec3d position(from->position[0], from->position[1], from->position[2]);
            vec3d normal(from->normal[0], from->normal[1], from->normal[2]);
            position.transformBy(m);
            // The normal takes only the rotation, without the translation, and is normalized in
            // case the placement scales.
            normal.rotateBy(m);
            normal.normalize();
            Bough::putVertex(mesh, base + i, position, normal, from->texCoords[0], from->texCoords[1]);
        }
        // The card's indices are shifted to this copy's vertices: with 20 vertices per card,
        // placement 2 starts at 40.
        mesh.addIndices(card.getIndices(), cardIndices, base, false);
    }
    // Set before the bounds and the build, since putVertex does not count the vertices it writes.
    mesh.vertexCount() = count * cardVertices;
    mesh.updateBounds();
    meshByVariant[v]->build(mesh, true);
}
