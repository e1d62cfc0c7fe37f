// The engine's in-memory triangle mesh of vertex type T and vertex format N: source and posed
// vertex arrays, a 16-bit triangle index list, bounds, one texture, bones, a render copy for
// drawing from system memory, and (through MeshTools) the triangle tree. Builders, readers and
// uploaders reach it through MeshInterface, from its MeshTools, Primitive or Framer part alike.
#pragma once

#include "core/DynArray.h"
#include "core/Matrix.h"
#include "render/Device.h"
#include "render/FrameStatistics.h"
#include "scene/MeshTools.h"
#include "scene/Shaper.h"
#include "scene/VertexData.h"

#include <stdint.h>
#include <string.h>

template<class T, int N>
class Mesh : public MeshTools, public Shaper
{
public:
    typedef VertexData<T, N> Element;

    explicit Mesh(const String& meshName)
        : name(meshName), source(256, true), skinned(256, true), indices(512, false), numVertices(0),
          numIndices(0), renderCopy(1024, false), boneStack(32, false), scratchIndex(0)
    {
    }
    // The triangle tree is left to its owner.
    ~Mesh() override { clear(); }
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    String& getName() override { return name; }
    int getFVF() override { return N; }
    VertexPointers* getVertex(int i) override
    {
        Element* e = source.at(i);
        return e ? &e->pointers : &scratchVertex.pointers;
    }
    VertexPointers* getSkinnedVertex(int i) override
    {
        Element* e = skinned.at(i);
        return e ? &e->pointers : &scratchVertex.pointers;
    }
    int& vertexCount() override { return numVertices; }
    unsigned short* addIndex(int v) override
    {
        unsigned short* p = indices.at(numIndices);
        if (!p)
            return &scratchIndex;
        *p = static_cast<unsigned short>(v);
        ++numIndices;
        return p;
    }
    void addIndices(const unsigned short* values, int n, int base, bool reverse) override
    {
        if (!values || n <= 0 || numIndices < 0 || int64_t(numIndices) + n > 0x7fffffff ||
            !indices.ensureSize(numIndices + n))
            return;
        unsigned short* p = indices.getData() + numIndices;
        for (int i = 0; i < n; ++i)
            p[i] = static_cast<unsigned short>(base + values[reverse ? n - 1 - i : i]);
        numIndices += n;
    }
    void removeIndex(int position) override
    {
        int valid = validIndices();
        if (position < 0 || position >= numIndices)
            return;
        --numIndices;
        if (position < valid - 1)
            memmove(indices.getData() + position, indices.getData() + position + 1,
                    size_t(valid - 1 - position) * sizeof(unsigned short));
    }
    unsigned short* getIndex(int i) override
    {
        unsigned short* p = indices.at(i);
        return p ? p : &scratchIndex;
    }
    unsigned short* getIndices() override { return indices.getData(); }
    unsigned short* reserveIndices(int n) override
    {
        indices.ensureSize(n);
        return indices.getData();
    }
    int& indexCount() override { return numIndices; }
    void addTriangle(int a, int b, int c) override
    {
        if (numIndices < 0 || numIndices > 0x7fffffff - 3 || !indices.ensureSize(numIndices + 3))
            return;
        unsigned short* p = indices.getData() + numIndices;
        p[0] = static_cast<unsigned short>(a);
        p[1] = static_cast<unsigned short>(b);
        p[2] = static_cast<unsigned short>(c);
        numIndices += 3;
    }
    void removeTriangle(int t) override
    {
        if (t < 0 || int64_t(3) * t + 3 > numIndices)
            return;
        int valid = validIndices();
        int first = 3 * t;
        numIndices -= 3;
        if (first + 3 < valid)
            memmove(indices.getData() + first, indices.getData() + first + 3,
                    size_t(valid - first - 3) * sizeof(unsigned short));
    }
    void setBounds(const bbox3d& box) override { bounds = box; }
    bbox3d* getBounds() override { return &bounds; }
    void updateBounds() override
    {
        int n = validVertices();
        if (n <= 0)
            return;
        const float* p = source.getData()[0].pointers.position;
        vec3d first(p[0], p[1], p[2]);
        bounds.min = first;
        bounds.max = first;
        bounds.center = first;
        for (int i = 1; i < n; ++i) {
            p = source.getData()[i].pointers.position;
            vec3d q(p[0], p[1], p[2]);
            bounds.min.minimize(q);
            bounds.max.maximize(q);
        }
        bounds.updateCenter();
    }
    void setTexture(const StructTexture& handle) override { texture.assign(handle); }
    StructTexture* getTexture() override { return &texture; }
    Bone::Root* getBoneRoot() override { return &bones; }
    void applyBones() override { copyVertices(nullptr, numVertices, false, true); }

    // Empties the mesh for rebuilding: vertices, indices, counts, texture, bones and render
    // copy. The name, the skinned array and the triangle tree stay.
    void clear()
    {
        source.freeData();
        indices.freeData();
        numVertices = 0;
        numIndices = 0;
        texture.release();
        bones.clear();
        renderCopy.freeData();
    }

    // Writes the first n vertices (at most the vertex count) to out, posed by the bones: the
    // unposed copy of every vertex first when there are no bones or copyAll is set, then each
    // weighted vertex posed by its bone (blend or skin matrix), also into the skinned array when
    // toSkinned is set. The number of vertices handled. Weights naming a vertex past the count
    // are ignored.
    int copyVertices(T* out, int n, bool copyAll, bool toSkinned)
    {
        if (n > numVertices)
            n = numVertices;
        int valid = validVertices();
        if (n > valid)
            n = valid;
        if (n < 0)
            n = 0;
        bool hasBones = bones.bones.getHead() != nullptr;
        if (out && (!hasBones || copyAll))
            for (int i = 0; i < n; ++i)
                out[i] = source.getData()[i].vertex;
        if (!hasBones)
            return n;

        int top = 0;
        for (auto* node = bones.bones.getHead(); node; node = node->next)
            push(top, node->element);
        while (top > 0) {
            Bone* bone = boneStack.getData()[--top];
            poseWeights(*bone, out, n, toSkinned, valid);
            for (auto* node = bone->children.getHead(); node; node = node->next)
                push(top, node->element);
        }
        return n;
    }

    // Vertex buffer of the vertices (unposed copies, weighted ones posed); null without
    // vertices, without a device or when Direct3D refuses it.
    IDirect3DVertexBuffer9* createVertexBuffer(DWORD usage, D3DPOOL pool)
    {
        IDirect3DDevice9* device = D3D::Device::device;
        if (numVertices <= 0 || !device)
            return nullptr;
        IDirect3DVertexBuffer9* buffer = nullptr;
        UINT bytes = UINT(numVertices) * UINT(sizeof(T));
        if (FAILED(device->CreateVertexBuffer(bytes, usage, N, pool, &buffer, nullptr)) || !buffer)
            return nullptr;
        void* data = nullptr;
        if (SUCCEEDED(buffer->Lock(0, 0, &data, 0)) && data) {
            int written = copyVertices(static_cast<T*>(data), numVertices, true, false);
            if (written < numVertices)
                memset(static_cast<void*>(static_cast<T*>(data) + written), 0, size_t(numVertices - written) * sizeof(T));
            buffer->Unlock();
        }
        return buffer;
    }
    // 16-bit index buffer of the index list; null without indices, without a device or when
    // Direct3D refuses it.
    IDirect3DIndexBuffer9* createIndexBuffer(DWORD usage, D3DPOOL pool)
    {
        IDirect3DDevice9* device = D3D::Device::device;
        if (numIndices <= 0 || !device)
            return nullptr;
        IDirect3DIndexBuffer9* buffer = nullptr;
        UINT bytes = UINT(numIndices) * 2u;
        if (FAILED(device->CreateIndexBuffer(bytes, usage, D3DFMT_INDEX16, pool, &buffer, nullptr)) || !buffer)
            return nullptr;
        void* data = nullptr;
        if (SUCCEEDED(buffer->Lock(0, 0, &data, 0)) && data) {
            int valid = validIndices();
            memset(data, 0, bytes);
            if (valid > 0)
                memcpy(data, indices.getData(), size_t(valid) * 2u);
            buffer->Unlock();
        }
        return buffer;
    }

    // Draws the mesh from system memory as an indexed triangle list: the render copy receives
    // the vertices (weighted ones posed); withMaterial sets a default white material first,
    // withTexture binds the mesh's texture (when it has one) on stage 0. Nothing without a
    // device, without triangles, or when an index names a vertex past the count.
    void draw(bool withMaterial, bool withTexture)
    {
        IDirect3DDevice9* device = D3D::Device::device;
        int n = validVertices();
        int triangles = validIndices() / 3;
        if (!device || n <= 0 || triangles <= 0 || !renderCopy.ensureSize(n))
            return;
        const unsigned short* list = indices.getData();
        for (int i = 0; i < 3 * triangles; ++i)
            if (list[i] >= n)
                return;
        copyVertices(renderCopy.getData(), n, true, false);
        if (withMaterial) {
            D3DMATERIAL9 material = {};
            material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
            material.Ambient = {0.6f, 0.6f, 0.6f, 1.0f};
            material.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
            device->SetMaterial(&material);
        }
        device->SetFVF(N);
        device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
        if (withTexture && !texture.isEmpty())
            texture.bind(0);
        if (SUCCEEDED(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(n), UINT(triangles), list,
                                                     D3DFMT_INDEX16, renderCopy.getData(), sizeof(T))))
            D3D::FrameStatistics::add(triangles);
        device->SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);
    }

    // Appends source's vertices and triangles (indices offset by target's vertex count) to
    // target and merges the bounds. Nothing when the result would pass 65,536 vertices, which
    // 16-bit indices cannot reach. When both carry different textures and the format has
    // texture coordinates, target's texture becomes both side by side and every texture
    // coordinate is moved into its mesh's part; when they cannot be combined, target keeps
    // its texture and the coordinates stay.
    static void append(Mesh& target, Mesh& source)
    {
        if (&target == &source)
            return;
        int sv = source.validVertices();
        int si = source.validIndices();
        int base = target.numVertices;
        if (base < 0 || int64_t(base) + sv > 65536)
            return;
        if (sv > 0 && !target.source.ensureSize(base + sv))
            return;
        if (si > 0 && !target.indices.ensureSize(target.numIndices + si))
            return;
        // Combined before anything changes; assigned once the geometry is in.
        StructTexture combined;
        matrix2d targetMap, sourceMap;
        const bool combine = (N & D3DFVF_TEXCOUNT_MASK) != 0 && !target.texture.isEmpty() &&
                             !source.texture.isEmpty() && target.texture.getRecord() != source.texture.getRecord() &&
                             combined.combineSideBySide(target.texture, source.texture, &targetMap, &sourceMap);
        for (int i = 0; i < sv; ++i)
            target.source.getData()[base + i] = source.source.getData()[i];
        target.addIndices(source.indices.getData(), si, base, false);
        target.numVertices = base + sv;
        if (sv > 0)
            target.bounds.merge(source.bounds);
        if (!combine)
            return;
        Element* vertices = target.source.getData();
        const int n = target.validVertices();
        for (int i = 0; i < n; ++i)
            mapTexCoords(vertices[i].pointers.texCoords, i < base ? targetMap : sourceMap);
        target.texture.assign(combined);
    }

    // MeshTools::splitByPlane between meshes of this type; front or back may be null.
    static void splitByPlane(Mesh* front, Mesh* back, Mesh& source, const plane3d& plane)
    {
        MeshTools::splitByPlane(front ? static_cast<MeshTools*>(front) : nullptr,
                                back ? static_cast<MeshTools*>(back) : nullptr, static_cast<MeshTools&>(source),
                                plane);
    }

    // The render copy (grown to the vertex count and filled by copyVertices before a draw).
    DynArray<T>& getRenderCopy() { return renderCopy; }

private:
    // (u, v, 1) times the transform.
    static void mapTexCoords(float* uv, const matrix2d& m)
    {
        const float u = uv[0], v = uv[1];
        uv[0] = u * m.m11 + v * m.m21 + m.m31;
        uv[1] = u * m.m12 + v * m.m22 + m.m32;
    }
    // Vertices and indices that the counts name and the arrays really hold.
    int validVertices() const
    {
        int n = numVertices < source.getCount() ? numVertices : source.getCount();
        return n > 0 ? n : 0;
    }
    int validIndices() const
    {
        int n = numIndices < indices.getCount() ? numIndices : indices.getCount();
        return n > 0 ? n : 0;
    }
    void push(int& top, Bone* bone)
    {
        Bone** slot = boneStack.at(top);
        if (slot) {
            *slot = bone;
            ++top;
        }
    }
    void poseWeights(Bone& bone, T* out, int n, bool toSkinned, int valid)
    {
        int count = bone.weightCount < bone.weights.getCount() ? bone.weightCount : bone.weights.getCount();
        for (int w = 0; w < count; ++w) {
            const Bone::Vertex& weight = *bone.weights.at(w);
            int v = weight.vertex;
            if (v >= valid)
                continue;
            const matrix3d& m = weight.blend ? bone.blendMatrix : bone.skinMatrix;
            Element posed(source.getData()[v]);
            float* p = posed.pointers.position;
            vec3d position(p[0], p[1], p[2]);
            position.transformBy(m);
            p[0] = position.x;
            p[1] = position.y;
            p[2] = position.z;
            float* nm = posed.pointers.normal;
            vec3d normal(nm[0], nm[1], nm[2]);
            normal.rotateBy(m);
            nm[0] = normal.x;
            nm[1] = normal.y;
            nm[2] = normal.z;
            if (position.x < -10.0f || position.x > 10.0f || position.y < -10.0f || position.y > 10.0f ||
                position.z < -10.0f || position.z > 10.0f)
                MeshTools::poseOutOfRange();
            if (out && v < n)
                out[v] = posed.vertex;
            if (toSkinned) {
                Element* target = skinned.at(v);
                if (target)
                    target->vertex = posed.vertex;
            }
        }
    }

    String name;
    DynArray<Element> source;
    DynArray<Element> skinned;
    DynArray<unsigned short> indices;
    int numVertices;
    int numIndices;
    bbox3d bounds;
    StructTexture texture;
    BoneAnim bones;
    DynArray<T> renderCopy;
    DynArray<Bone*> boneStack;
    // Where accesses go when an array cannot grow.
    Element scratchVertex;
    unsigned short scratchIndex;
};
