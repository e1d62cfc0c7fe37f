// The render-state record of a decoration mesh: texture addressing and scale, material,
// alpha test, environment reflection, culling and the wireframe edge pass.
#pragma once

#include "core/Material.h"
#include "decorations/DecoManager.h"

#include <stdint.h>

class EnvMap;
class FileInterface;
class ShaderMethod;

class DecoManager::Shader
{
public:
    // The defaults: clamp, scale 1, the default material, no alpha test, reflection mode 0
    // with power 0, culling on, no edge pass.
    Shader();

    // Tags 1 to 8 and the closing 0; false when the file took fewer bytes.
    bool write(FileInterface& file) const;
    // Reads tags until 0 or a failed read; unknown tags carry no value. Fields without a tag
    // keep their values. False when the record ended without its tag 0.
    bool read(FileInterface& file);

    // Sets the device states for a mesh drawn with this record. With a target, culling and
    // the texture scale go into the target instead of the device.
    void apply(EnvMap* envMap, ShaderMethod* target) const;
    // Undoes apply (the stage-0 texture transform is left as apply set it).
    static void end();

    int32_t addressMode;
    float textureScale;
    Material material;
    uint8_t alphaReference;
    int32_t reflectionMode;
    uint8_t reflectionPower;
    int32_t backfaceCulling;
    int32_t enhanceEdges;
};
