// The desk objects' meshes and sounds from the program's resources.
#include "deskobjects/DeskResources.h"

#include "core/Resource.h"
#include "render/Device.h"
#include "render/Shader.h"
#include "platform/SoundData.h"
#include "scene/MeshTools.h"

// Reads meshes and sounds from the program's resources, frees them again, and sets the device
// states for opaque textured parts. loadMesh sends each model through this matrix, and the sound
// functions work as a pair, since a sound keeps its resource until freeSound. The matrix swaps
// axes as well as scaling: with scale 0.5 the point (1, 2, 3) becomes (-1.5, 0.5, -1).
matrix3d DeskResources::importMatrix(float scale)
{
    matrix3d m;
    m.set(0.0f, scale, 0.0f, 0.0f, 0.0f, 0.0f, -scale, 0.0f, -scale, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    return m;
}

bool DeskResources::loadMesh(EntityManager::Entity::SourceMesh& mesh, uint16_t id, float scale)
{
    if (mesh.vertexCount() == 0 && mesh.indexCount() == 0) {
        Resource model(id, MAKEINTRESOURCEW(10));
        if (!model.isOpen())
            return false;
        const int read = MeshTools::readREM(importMatrix(scale), mesh, model);
        model.close();
        if (read != 1 || mesh.indexCount() == 0) {
            // Dropping a partly read mesh leaves it empty, so a later call tries the resource
            // again instead of taking it as loaded.
            mesh.clear();
            return false;
        }
        MeshTools::buildTriangleTree(mesh);
    }
    return mesh.indexCount() != 0;
}

void DeskResources::freeMesh(EntityManager::Entity::SourceMesh& mesh)
{
    MeshTools::freeTriangleTree(mesh);
    mesh.clear();
}

Audio::File* DeskResources::loadSound(uint16_t id, const wchar_t* name, int type)
{
    Resource* data = new Resource(id, MAKEINTRESOURCEW(10));
    if (!data->isOpen()) {
        delete data;
        return nullptr;
    }
    // The resource stays open and goes with the sound; freeSound closes and deletes it through the
    // sound's file pointer.
    return new Audio::File(data, type, String(name), true);
}

void DeskResources::freeSound(Audio::File*& sound)
{
    if (!sound)
        return;
    // Its sounds stop and its data goes before the resource it reads.
    Audio::SoundData::release(sound);
    // Fetched first, because the pointer is gone once the sound is deleted.
    FileInterface* data = sound->file;
    delete sound;
    sound = nullptr;
    if (data) {
        data->close();
        delete data;
    }
}

void DeskResources::opaqueTextureStates(Shader& material)
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    material.textures[0].bind(0);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetMaterial(reinterpret_cast<const D3DMATERIAL9*>(&material.material));
}
