// Finding a decoration's caption, tray and pile by their function kinds.
#include "items/IconFunctions.h"

#include "decorations/DecoFunctions.h"
#include "decorations/Decoration.h"
#include "decorations/FunctionManager.h"

namespace {

// The decoration's instance of the kind: the kind's class implements T.
template<class T>
T* instanceOf(Decoration* decoration, DecoManager::Functions::Kind kind)
{
    FuncInstInterface* found = decoration ? decoration->getFunctions().findInstance(FunctionManager::kindBit(kind)) : nullptr;
    return static_cast<T*>(found);
}

} // namespace

IconCaption* IconCaption::of(Decoration* decoration)
{
    return instanceOf<IconCaption>(decoration, DecoManager::Functions::Kind::FilenameLabel);
}

IconTray* IconTray::of(Decoration* decoration)
{
    return instanceOf<IconTray>(decoration, DecoManager::Functions::Kind::Tray);
}

PileArea* PileArea::of(Decoration* decoration)
{
    return instanceOf<PileArea>(decoration, DecoManager::Functions::Kind::Accumulation);
}
