// Fields of the function kinds' payloads.
#include "functions/FunctionRecords.h"

#include "decorations/DecoMesh.h"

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

bool FunctionRecords::writeColor(FileInterface& file, const Color& colour)
{
    uint8_t bytes[4] = {colour.b, colour.g, colour.r, colour.a};
    return file.write(bytes, 4) == 4;
}

bool FunctionRecords::readColor(FileInterface& file, Color& colour)
{
    uint8_t bytes[4];
    if (file.read(bytes, 4) != 4)
        return false;
    colour.b = bytes[0];
    colour.g = bytes[1];
    colour.r = bytes[2];
    colour.a = bytes[3];
    return true;
}

bool FunctionRecords::writeSound(FileInterface& file, int32_t type, FileArray& data)
{
    return writeInt(file, type) && writeBlock(file, data);
}

bool FunctionRecords::readSound(FileInterface& file, int32_t& type, FileArray& data)
{
    int32_t stored;
    if (!readInt(file, stored) || !readBlock(file, data))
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
    bool ok = readPayload(file, [&](int32_t tag) { return definition.readPlacement(file, tag, form) >= 0; });
    definition.finishPlacement(form);
    return ok;
}
