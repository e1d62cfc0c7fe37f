// Test tool: package files built record by record.
#include "PackageFiles.h"

#include "core/FileArray.h"
#include "scene/Mesh.h"
#include "scene/VertexData.h"

#include <gtest/gtest.h>

#include <stdio.h>

TempFolder::TempFolder()
{
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static int counter = 0;
    wchar_t name[MAX_PATH + 64];
    // The process id keeps test programs running side by side apart, and the counter keeps several
    // folders of one process apart. The name ends with a backslash, so file() and the destructor
    // can append to it directly.
    swprintf(name, MAX_PATH + 64, L"%lsdeco-%lu-%i\\", base, GetCurrentProcessId(), ++counter);
    CreateDirectoryW(name, nullptr);
    folder = name;
}

TempFolder::~TempFolder()
{
    // The subfolder goes before its parent, because RemoveDirectoryW only removes an empty folder.
    // A test that makes a subfolder of another name must remove it itself, or both stay behind.
    for (const wchar_t* sub : {L"Decorations\\", L""}) {
        String dir = folder.concatText(sub);
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW(dir.concatText(L"*").getText(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                // This also passes over the "." and ".." entries that the search returns.
                if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    DeleteFileW(dir.concatText(data.cFileName).getText());
            } while (FindNextFileW(find, &data));
            FindClose(find);
        }
        RemoveDirectoryW(dir.getText());
    }
}

String TempFolder::file(const wchar_t* name) const
{
    return folder.concatText(name);
}

bool writeBytes(const String& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = _wfopen(path.getText(), L"wb");
    if (!f)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the condition so that it happens even after a short write. Its
    // result counts too, since buffered bytes may only reach the disk there.
    return fclose(f) == 0 && ok;
}

std::vector<uint8_t> readBytes(const String& path)
{
    std::vector<uint8_t> out;
    FILE* f = _wfopen(path.getText(), L"rb");
    // A file that cannot be opened gives the same empty vector as an empty file, so a test that
    // must tell them apart has to check otherwise.
    if (!f)
        return out;
    uint8_t chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        out.insert(out.end(), chunk, chunk + n);
    fclose(f);
    return out;
}

Bytes shaderRecord()
{
    Bytes b;
    // Tagged fields: each tag is followed by its value, and a tag of 0 ends the record. Tag 1
    // holds 3, and tag 2 holds the 17 floats of the next two lines.
    b.i32(1).i32(3).i32(2);
    b.f32(1).f32(1).f32(1).f32(1).f32(0.6f).f32(0.6f).f32(0.6f).f32(1);
    b.f32(1).f32(1).f32(1).f32(1).f32(0).f32(0).f32(0).f32(0).f32(0);
    b.i32(3).u8(0).i32(4).i32(0).i32(5).u8(0).i32(6).i32(0).i32(7).i32(1).i32(8).f32(1).i32(0);
    return b;
}

Bytes shapeRecord()
{
    return Bytes().i32(1).vec(0, 0, 0).i32(2).vec(1, 1, 1).i32(3).vec(0, 0, 0).i32(4).i32(0).i32(0);
}

Bytes physicsRecord()
{
    Bytes b;
    b.i32(1).i32(1).i32(2).f32(0.45f).i32(3).f32(0.05f).i32(4).f32(0.1f).i32(5).f32(0.1f);
    // Tag 8 carries no value: tag 9 follows it at once.
    b.i32(6).f32(0.5f).i32(7).i32(1).i32(8).i32(9).i32(1).i32(10).i32(0);
    return b;
}

Bytes functionsRecord()
{
    Bytes b;
    // Tags 1 to 36 in order, each with an integer 0, except that 5, 6 and 10 hold a string and 30
    // holds 1. A value of the wrong kind would shift all the tags behind it.
    for (int32_t tag = 1; tag <= 36; ++tag) {
        b.i32(tag);
        if (tag == 5 || tag == 6 || tag == 10)
            b.str("");
        else
            b.i32(tag == 30 ? 1 : 0);
    }
    return b.i32(0);
}

Bytes lightRecord(int32_t textured, const std::string& texture)
{
    Bytes b;
    // Tag 3 is a blend of 20 and 3 by the 0.6 that tag 5 stores: 12 + 1.2 = 13.2. Changing one
    // without the other makes the two fields disagree.
    b.i32(1).vec(0, 0, 0).i32(2).vec(0, 0, 0).i32(3).f32(0.6f * 20.0f + (1.0f - 0.6f) * 3.0f);
    b.i32(4).u8(235).u8(245).u8(255).u8(255).i32(5).f32(0.6f).i32(6).f32(30).i32(7).i32(textured);
    // The texture name is written whatever textured says, so a record can carry a name while its
    // flag is 0.
    b.i32(8).str(texture).i32(9).i32(256).i32(10).i32(1).i32(11).f32(0).i32(12).i32(1).i32(13).i32(0);
    return b.i32(0);
}

// Builds a real mesh, has MeshTools write it, and puts that stream in the record as tag 2.
// Position and turn are stored apart, under tags 6 and 7, so the corners in the stream stay
// unmoved. The shader and shape records are nested whole, with their own end tags.
Bytes meshRecord(const std::string& name, const std::string& texture, float x, float y, float z, float degreesX)
{
    // The stream: marker, format, bounds, 3 indices, 3 vertices, an empty bone block.
    ::Mesh<EntityMeshVertex, 274> triangle(String(L"stream"));
    const float corners[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (int i = 0; i < 3; ++i) {
        VertexPointers* v = triangle.getVertex(i);
        for (int c = 0; c < 3; ++c)
            v->position[c] = corners[i][c];
        v->normal[2] = -1;
    }
    // The corners were written straight into their slots, so the count is set by hand to match
    // them.
    triangle.vertexCount() = 3;
    triangle.addTriangle(0, 1, 2);
    triangle.updateBounds();
    FileArray stream(256);
    // A failed expectation marks the test as failed but does not stop it; the record is still
    // built and returned.
    EXPECT_EQ(1, MeshTools::writeREM(triangle, stream));
    Bytes b;
    b.i32(1).i32(1).i32(2).raw(contentOf(stream)).i32(3).str(name).i32(4).str(texture).i32(5).i32(0);
    b.i32(6).vec(x, y, z).i32(7).vec(degreesX, 0, 0).i32(8).f32(1).i32(9).raw(shaderRecord()).i32(10).i32(1);
    b.i32(11).raw(shapeRecord()).i32(12).str("Internal01").i32(0);
    return b;
}

PackageFile PackageFile::typical()
{
    // The mesh under tag 6 refers to its texture by the name stored under tag 4, so the two
    // strings must change together. Tests usually start from this package and alter single records
    // through record().
    PackageFile f;
    std::vector<uint8_t> picture = {'B', 'M', 1, 2, 3, 4};
    std::vector<uint8_t> identity(32, 'q');
    f.records = {
        {1, Bytes().block({1, 2, 3, 4})},
        {2, Bytes().str("")},
        {3, Bytes().str("Lamp")},
        {4, Bytes().i32(1).str("ABCDEFGHIJ").block(picture)},
        {5, Bytes().i32(1)},
        {6, meshRecord("Body", "ABCDEFGHIJ")},
        {7, physicsRecord()},
        {8, Bytes().i32(0)},
        {9, Bytes()},
        {10, functionsRecord()},
        {11, Bytes().i32(0).i32(90).i32(0)},
        {12, Bytes().raw(identity)},
    };
    return f;
}

Bytes& PackageFile::record(int32_t tag)
{
    for (auto& r : records)
        if (r.first == tag)
            return r.second;
    // A missing tag is added behind the existing records, not in numeric order. The returned
    // reference points into the vector, so a later call that adds a record can invalidate it.
    records.emplace_back(tag, Bytes());
    return records.back().second;
}

std::vector<uint8_t> PackageFile::bytes() const
{
    Bytes b;
    // The version goes out as bare characters without length or terminator, four bytes for "v1.1".
    for (char c : version)
        b.u8(uint8_t(c));
    for (const auto& r : records)
        b.i32(r.first).raw(r.second);
    if (endTag)
        b.i32(0);
    return b.v;
}
