// Model files made in code for the reader tests and the fuzz runs: MDL, MD2 and OBJ images
// built field by field, and meshes with bones and animations for REM images.
#pragma once

#include "core/FileArray.h"
#include "scene/Mesh.h"
#include "scene/VertexData.h"

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace ModelFixtures {

typedef Mesh<EntityMeshVertex, 274> EntityMesh;

// Little-endian bytes appended field by field.
struct Bytes {
    std::vector<uint8_t> data;

    Bytes& u8(uint32_t v) { data.push_back(uint8_t(v)); return *this; }
    Bytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    Bytes& f32(float f)
    {
        uint32_t v;
        memcpy(&v, &f, 4);
        return u32(v);
    }
    Bytes& vec(float x, float y, float z) { return f32(x).f32(y).f32(z); }
    Bytes& text(const char* t, size_t n)
    {
        data.insert(data.end(), t, t + n);
        return *this;
    }
    Bytes& zeros(size_t n)
    {
        data.insert(data.end(), n, uint8_t(0));
        return *this;
    }
};

// A skin record of a version-5 MDL: type, size and width x height pixels of the value.
struct MdlSkin {
    int32_t type;
    uint32_t width, height;
    uint16_t pixel;
};

// An MDL of one or two triangles over four packed vertices (x = i, y = 2 i, z = 3 i scaled by
// (1, 2, 3) and moved by (10, 20, 30)), skin vertices (i x 8, i x 4) on a 64 x 32 skin.
inline std::vector<uint8_t> makeMdl(char version, int32_t frameType, const std::vector<MdlSkin>& skins,
                                    int triangles = 2)
{
    Bytes b;
    b.text("IDP", 3).u8(uint8_t(version)).u32(6);
    b.vec(1.0f, 2.0f, 3.0f).vec(10.0f, 20.0f, 30.0f).f32(5.0f).vec(0.0f, 0.0f, 0.0f);
    b.u32(uint32_t(skins.size())).u32(64).u32(32).u32(4).u32(uint32_t(triangles)).u32(1).u32(4).u32(0).u32(0);
    for (const MdlSkin& s : skins) {
        b.u32(uint32_t(s.type)).u32(s.width).u32(s.height);
        if (s.type == 2 || s.type == 10)
            for (uint32_t i = 0; i < s.width * s.height; ++i)
                b.u16(s.pixel);
    }
    for (int i = 0; i < 4; ++i)
        b.u16(uint32_t(i * 8)).u16(uint32_t(i * 4));
    const int corners[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int t = 0; t < triangles; ++t) {
        for (int k = 0; k < 3; ++k)
            b.u16(uint32_t(corners[t % 2][k]));
        for (int k = 0; k < 3; ++k)
            b.u16(uint32_t(corners[t % 2][k]));
    }
    b.u32(uint32_t(frameType)).zeros(frameType == 0 ? 8 : 16).text("frame\0\0\0\0\0\0\0\0\0\0\0", 16);
    for (int i = 0; i < 4; ++i) {
        if (frameType == 0)
            b.u8(uint32_t(i)).u8(uint32_t(2 * i)).u8(uint32_t(3 * i)).u8(0);
        else
            b.u16(uint32_t(i)).u16(uint32_t(2 * i)).u16(uint32_t(3 * i)).u8(0).u8(0);
    }
    return b.data;
}

// An MD2 of one triangle over three vertices and the given skin count; frame f moves every
// packed vertex (i, i + 1, 2 i) by translate (f, 0, 0).
inline std::vector<uint8_t> makeMd2(int frames, int skins = 1)
{
    const int vertices = 3;
    const int frameSize = 40 + 4 * vertices;
    Bytes b;
    b.text("IDP2", 4).u32(8).u32(64).u32(32).u32(uint32_t(frameSize)).u32(uint32_t(skins)).u32(vertices).u32(3);
    b.u32(1).u32(0).u32(uint32_t(frames)).zeros(24);
    for (int s = 0; s < skins; ++s)
        b.text("skin.pcx", 8).zeros(56);
    b.u16(0).u16(0).u16(32).u16(0).u16(64).u16(16);
    b.u16(0).u16(1).u16(2).u16(0).u16(1).u16(2);
    for (int f = 0; f < frames; ++f) {
        b.vec(1.0f, 1.0f, 1.0f).vec(float(f), 0.0f, 0.0f).text("frame", 5).zeros(11);
        for (int i = 0; i < vertices; ++i)
            b.u8(uint32_t(i)).u8(uint32_t(i + 1)).u8(uint32_t(2 * i)).u8(0);
    }
    return b.data;
}

inline std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A mesh of three triangles over five vertices of format 274 with a box of radius 1.
inline void fillMesh(MeshTools& mesh)
{
    for (int i = 0; i < 5; ++i) {
        VertexPointers* v = mesh.getVertex(i);
        const float p[3] = {0.5f * float(i), i % 2 ? -1.0f : 0.0f, 0.25f};
        const float n[3] = {0.0f, 1.0f, 0.0f};
        memcpy(v->position, p, 12);
        memcpy(v->normal, n, 12);
        v->texCoords[0] = 0.125f * float(i);
        v->texCoords[1] = 1.0f - 0.125f * float(i);
    }
    mesh.vertexCount() = 5;
    mesh.addTriangle(0, 1, 2);
    mesh.addTriangle(1, 3, 2);
    mesh.addTriangle(2, 3, 4);
    bbox3d box;
    box.min.set(0.0f, -1.0f, 0.25f);
    box.max.set(2.0f, 0.0f, 0.25f);
    box.updateCenter();
    mesh.setBounds(box);
}

// fillMesh with a root bone, two children (three bones), weights on every vertex and two
// animations ("wave" looping with three frames, "nod" with two).
inline void fillAnimatedMesh(EntityMesh& mesh)
{
    fillMesh(mesh);
    BoneAnim& anim = *static_cast<BoneAnim*>(mesh.getBoneRoot());
    anim.ensureDefault();
    Bone* root = anim.addRootBone(vec3d(0.0f, 1.0f, 0.0f), 1.0f);
    Bone* left = anim.addBone(root, 0.5f, true);
    Bone* right = anim.addBone(root, 0.75f, true);
    const struct {
        Bone* bone;
        int vertices[2];
    } weights[3] = {{root, {0, 1}}, {left, {2, 3}}, {right, {4, 2}}};
    for (const auto& w : weights) {
        w.bone->weights.resize(2);
        for (int k = 0; k < 2; ++k) {
            w.bone->weights.at(k)->vertex = uint16_t(w.vertices[k]);
            w.bone->weights.at(k)->blend = uint16_t(k);
        }
        w.bone->weightCount = 2;
    }
    const char* names[2] = {"wave", "nod"};
    for (int a = 0; a < 2; ++a) {
        BoneAnim::Animation* animation = new BoneAnim::Animation(&anim);
        animation->name = String(names[a]);
        animation->loop = a == 0 ? 1 : 0;
        anim.animations.append(animation);
        for (int f = 0; f < 3 - a; ++f) {
            left->setAngles(vec3d(10.0f * float(f), 0.0f, 5.0f));
            right->setAngles(vec3d(0.0f, -20.0f * float(f + a), 0.0f));
            anim.insertFrame(*animation, f);
        }
    }
}

// The REM image of a mesh.
inline std::vector<uint8_t> writeRem(MeshTools& mesh)
{
    FileArray file(1024);
    if (MeshTools::writeREM(mesh, file) != 1)
        return {};
    return std::vector<uint8_t>(file.getBuffer(), file.getBuffer() + file.size());
}

// Runs a reader over a copy of bytes held in a memory file.
template<class Reader>
int readFrom(const std::vector<uint8_t>& bytes, Reader reader)
{
    std::vector<uint8_t> copy(bytes);
    FileArray file(copy.empty() ? nullptr : copy.data(), uint32_t(copy.size()), false);
    return reader(file);
}

} // namespace ModelFixtures
