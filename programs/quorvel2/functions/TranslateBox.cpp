// The translate box's definition: its stored area and the area box.
#include "functions/TranslateBox.h"

#include "functions/Accumulation.h"
#include "functions/FunctionRecords.h"

using namespace FunctionRecords;

// Keeps areaBox in step with the stored placement: it is rebuilt after construction, after reading
// and, while an editor instance is set, on refresh.
DecoManager::Functions::TranslateBox::TranslateBox(Functions* block) : BaseFunction(block), editorInstance(nullptr)
{
    Accumulation::coverPackage(*this);
    boxFromTransform(areaBox);
}

bool DecoManager::Functions::TranslateBox::write(FileInterface& file)
{
    return writePlaced(*this, file, positionSizes);
}

bool DecoManager::Functions::TranslateBox::read(FileInterface& file)
{
    bool ok = readPlaced(*this, file, positionSizes);
    // Runs after a failed read too, so the box matches whatever transform is now held.
    boxFromTransform(areaBox);
    return ok;
}

void DecoManager::Functions::TranslateBox::refresh()
{
    if (editorInstance)
        boxFromTransform(areaBox);
}

void DecoManager::Functions::TranslateBox::setEditorInstance(Instance* instance)
{
    // Must be set before refresh, which does nothing without an instance.
    editorInstance = instance;
    if (instance)
        boxFromTransform(areaBox);
    refresh();
}
