// Fields of the function kinds' payloads.
#include "functions/FunctionRecords.h"

#include "decorations/DecoMesh.h"

// Writes and reads pieces that function payloads share: a mesh by its name, a sound as type and
// data block, and a placement closed by tag 0. Each reader takes the fields in the order its
// writer put them and answers false when a read fails.
bool FunctionRecords::writeMesh(FileInterface& file, const DecoManager::Mesh* mesh)
{
    return (mesh ? mesh->meshName : String(L"Unassigned")).writeTo(file, 0);
}

bool FunctionRecords::readMesh(FileInterface& file, const DecoManager::Functions& block, DecoManager::Mesh*& mesh)
{
    String name;
    if (!name.readFrom(file, 0))
        return false;
    mesh = stringsEqual(name, String(L"Unassigned")) ? nullptr : block.findMesh(name);
    return true;
}

bool FunctionRecords::writeSound(FileInterface& file, int32_t type, FileArray& data)
{
    return writeInt(file, type) && writeBlob(&data, file);
}

bool FunctionRecords::readSound(FileInterface& file, int32_t& type, FileArray& data)
{
    int32_t stored;
    if (!readInt(file, stored))
        return false;
    // A failed block read leaves type as it was, although data has already been emptied; type is
    // set only at the end.
    data.clear();
    if (!readBlob(data, file, false, false, 0))
        return false;
    type = stored;
    return true;
}

bool FunctionRecords::writePlaced(DecoManager::Functions::BaseFunction& definition, FileInterface& file,
                                  DecoManager::Functions::BaseFunction::Placement form)
{
    return definition.writePlacement(file, form) && writeInt(file, 0);
}

bool FunctionRecords::readPlaced(DecoManager::Functions::BaseFunction& definition, FileInterface& file,
                                 DecoManager::Functions::BaseFunction::Placement form)
{
    // A negative result from readPlacement ends the loop as a failure. finishPlacement runs even
    // then, on whatever was read so far.
    bool ok = readPayload(file, [&](int32_t tag) { return definition.readPlacement(file, tag, form) >= 0; });
    definition.finishPlacement(form);
    return ok;
}
