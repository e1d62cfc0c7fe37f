// The device-side copy of a mesh: a vertex and a 16-bit index buffer in Direct3D's managed pool,
// bound once and drawn as a triangle list.
#pragma once

#include "core/DebugLog.h"
#include "render/Device.h"
#include "render/FrameStatistics.h"
#include "scene/Mesh.h"

#include <d3d9.h>

#include <stdint.h>

template<class T, int N>
class D3DMesh
{
public:
    D3DMesh()
        : vertexBuffer(nullptr), indexBuffer(nullptr), vertexCount(0), indexCount(0), startIndex(0), triangleCount(0)
    {
    }
    virtual ~D3DMesh() { releaseBuffers(); }
    D3DMesh(const D3DMesh&) = delete;
    D3DMesh& operator=(const D3DMesh&) = delete;

    // Releases both buffers and makes them again from the mesh (its posed vertices). A mesh
    // without vertices or indices, a failed creation, or an index naming a vertex past the count
    // leaves that buffer null. True when both buffers exist.
    virtual bool upload(Mesh<T, N>& mesh)
    {
        releaseBuffers();
        const int vertices = mesh.vertexCount();
        const int indices = mesh.indexCount();
        if (vertices <= 65536)
            vertexBuffer = createVertexBuffer(mesh, vertices);
        if (indicesInRange(mesh, vertices))
            indexBuffer = mesh.createIndexBuffer(D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED);
        vertexCount = vertices > 0 ? vertices : 0;
        indexCount = indices > 0 ? indices : 0;
        startIndex = 0;
        triangleCount = indexCount / 3;
        return vertexBuffer && indexBuffer;
    }

    // Sets the vertex format, stream 0 and the indices.
    virtual void bind()
    {
        IDirect3DDevice9* device = D3D::Device::device;
        if (!device)
            return;
        device->SetFVF(N);
        device->SetStreamSource(0, vertexBuffer, 0, sizeof(T));
        device->SetIndices(indexBuffer);
    }

    // Draws the bound buffers as a triangle list and adds the triangles to the frame's count;
    // nothing without both buffers or triangles.
    void drawTriangles()
    {
        IDirect3DDevice9* device = D3D::Device::device;
        if (!device || !vertexBuffer || !indexBuffer || triangleCount <= 0)
            return;
        if (SUCCEEDED(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(vertexCount), UINT(startIndex),
                                                   UINT(triangleCount))))
            D3D::FrameStatistics::add(triangleCount);
    }

    void releaseBuffers()
    {
        D3D::releaseInterface(&vertexBuffer);
        D3D::releaseInterface(&indexBuffer);
        vertexCount = indexCount = startIndex = triangleCount = 0;
    }

    IDirect3DVertexBuffer9* vertexBuffer;
    IDirect3DIndexBuffer9* indexBuffer;
    int32_t vertexCount;
    int32_t indexCount;
    int32_t startIndex;
    int32_t triangleCount;

private:
    // Managed, write-only buffer of the posed vertices (also written to the skinned array).
    static IDirect3DVertexBuffer9* createVertexBuffer(Mesh<T, N>& mesh, int vertices)
    {
        IDirect3DDevice9* device = D3D::Device::device;
        if (!device || vertices <= 0)
            return nullptr;
        IDirect3DVertexBuffer9* buffer = nullptr;
        if (FAILED(device->CreateVertexBuffer(UINT(vertices) * UINT(sizeof(T)), D3DUSAGE_WRITEONLY, N,
                                              D3DPOOL_MANAGED, &buffer, nullptr))
            || !buffer)
            return nullptr;
        void* data = nullptr;
        if (SUCCEEDED(buffer->Lock(0, 0, &data, 0)) && data) {
            T* out = static_cast<T*>(data);
            const int written = mesh.copyVertices(out, vertices, true, true);
            for (int i = written; i < vertices; ++i)
                out[i] = T();
            buffer->Unlock();
        }
        return buffer;
    }

    // Every index names one of the vertices; a mesh from a damaged file may not.
    static bool indicesInRange(Mesh<T, N>& mesh, int vertices)
    {
        const int n = mesh.indexCount();
        for (int i = 0; i < n; ++i) {
            const int v = *mesh.getIndex(i);
            if (v >= vertices) {
                DebugLog::write(L"Mesh \"%s\": index %d names vertex %d of %d; no index buffer", mesh.getName().getText(), i,
                                v, vertices);
                return false;
            }
        }
        return true;
    }
};
