// Fields of the function kinds' payloads: the tag loop, package meshes named by their
// name, colours and sounds stored whole; every value checked against the bytes left.
#pragma once

#include "core/Color.h"
#include "core/FileArray.h"
#include "core/String.h"
#include "decorations/DecoFunctions.h"
#include "base/TaggedRecord.h"

namespace FunctionRecords
{
    using namespace TaggedRecord;

    // Reads int32 tags until 0 or the end of the data and hands every other tag to field,
    // which reads the tag's value (a tag it does not know: nothing) and answers false when
    // the value ran past the data. False only then.
    template<class Field>
    bool readPayload(FileInterface& file, Field field)
    {
        return readTagLoop(file, field) >= 0;
    }

    // The payload of a definition that stores only its placement: the placement's tags and 0.
    bool writePlaced(DecoManager::Functions::BaseFunction& definition, FileInterface& file,
                     DecoManager::Functions::BaseFunction::Placement form);
    // Then finishPlacement.
    bool readPlaced(DecoManager::Functions::BaseFunction& definition, FileInterface& file,
                    DecoManager::Functions::BaseFunction::Placement form);

    // The mesh's name, or "Unassigned" for none.
    bool writeMesh(FileInterface& file, const DecoManager::Mesh* mesh);
    // A stored mesh name: "Unassigned" or a name the package lacks gives null.
    bool readMesh(FileInterface& file, const DecoManager::Functions& block, DecoManager::Mesh*& mesh);

    // Every entry of the list that is mesh becomes null.
    inline void forgetMesh(DecoManager::Mesh** meshes, int count, const DecoManager::Mesh* mesh)
    {
        for (int i = 0; i < count; ++i)
            if (meshes[i] == mesh)
                meshes[i] = nullptr;
    }

    // A sound brought by the package: int32 type (1 WAV, 2 Ogg, 0 other), then the file's
    // bytes as a data block.
    bool writeSound(FileInterface& file, int32_t type, FileArray& data);
    // False when the byte count is negative or runs past the data.
    bool readSound(FileInterface& file, int32_t& type, FileArray& data);
}
