// The accumulation's definition: its stored area and the area box.
#include "functions/Accumulation.h"

#include "decorations/DecoPackage.h"
#include "functions/FunctionRecords.h"

using namespace FunctionRecords;

// Keeps a decoration's area as a position, scales and a matrix, and derives an oriented box from
// them. Construction fits the area to the package's bounds and reading replaces it with stored
// values; both then rebuild the box. Later edits reach the box through refresh(), which acts only
// while an editor instance is set.
DecoManager::Functions::Accumulation::Accumulation(Functions* block) : BaseFunction(block), editorInstance(nullptr)
{
    coverPackage(*this);
    updateAreaBox();
}

void DecoManager::Functions::Accumulation::coverPackage(BaseFunction& definition)
{
    Package* package = definition.owner ? definition.owner->owner : nullptr;
    if (package && package->getMeshes().getHead()) {
        bbox3d box = package->getBoundingBox();
        definition.position = box.center;
        // A package 6 wide gets scale 6 x 0.5 / 0.3 = 10, and the half extent 0.3 x 10 = 3 is half
        // its width again.
        const float factor = 0.5f / 0.3f;
        definition.scale = vec3d(box.getSizeX() * factor, box.getSizeY() * factor, box.getSizeZ() * factor);
    }
    definition.updateMatrix();
}

bool DecoManager::Functions::Accumulation::write(FileInterface& file)
{
    return writePlaced(*this, file, positionSizes);
}

bool DecoManager::Functions::Accumulation::read(FileInterface& file)
{
    bool ok = readPlaced(*this, file, positionSizes);
    updateAreaBox();
    return ok;
}

void DecoManager::Functions::Accumulation::refresh()
{
    if (editorInstance)
        updateAreaBox();
}

void DecoManager::Functions::Accumulation::setEditorInstance(Instance* instance)
{
    editorInstance = instance;
    if (instance)
        updateAreaBox();
    refresh();
}

void DecoManager::Functions::Accumulation::updateAreaBox()
{
    boxFromTransform(areaBox);
}
