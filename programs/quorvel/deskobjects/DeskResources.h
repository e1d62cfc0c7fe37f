// The desk objects' shared resources: meshes read from the program's model resources through
// the import turn and a scale, sounds from WAV resources.
#pragma once

#include "core/Matrix.h"
#include "platform/SoundFile.h"
#include "scene/Entity.h"

class Shader;

#include <stdint.h>

namespace DeskResources {

// Axis rows X (0, 1, 0), Y (0, 0, -1), Z (-1, 0, 0), each times scale.
matrix3d importMatrix(float scale);
// Reads the REM resource into the mesh when it holds no vertices and indices yet, then gives
// it its triangle tree. False when the mesh stays empty.
bool loadMesh(EntityManager::Entity::SourceMesh& mesh, uint16_t id, float scale);
// Empties the mesh and frees its triangle tree.
void freeMesh(EntityManager::Entity::SourceMesh& mesh);
// The sound resource (WAV, or the type given) as a sound named name; null when missing.
Audio::File* loadSound(uint16_t id, const wchar_t* name, int type = Audio::File::Wav);
// Stops the sound's data, deletes it and its resource; sound becomes null.
void freeSound(Audio::File*& sound);
// Stage 0 draws the material's first texture times the diffuse colour, alpha from the diffuse;
// no blending, no alpha test; the material set. Nothing without a device.
void opaqueTextureStates(Shader& material);

} // namespace DeskResources
