// The function kinds' payloads in the package's function block, and the making of a
// kind's definition with its defaults.
#include "functions/Definitions.h"

#include "decorations/DecoPackage.h"
#include "functions/Accumulation.h"
#include "functions/Basketball.h"
#include "functions/Butterflies.h"
#include "functions/CamFocus.h"
#include "functions/ChristmasBalls.h"
#include "functions/Clock.h"
#include "functions/DazeZoda.h"
#include "functions/FilenameLabel.h"
#include "functions/Fire.h"
#include "functions/FunctionRecords.h"
#include "functions/IconProjection.h"
#include "functions/Label.h"
#include "functions/MailCheck.h"
#include "functions/Morris.h"
#include "functions/Portal.h"
#include "functions/RecycleBin.h"
#include "functions/Snow.h"
#include "functions/TeddyBear.h"
#include "functions/StickyNote.h"
#include "functions/TicTacToe.h"
#include "functions/TranslateBox.h"
#include "functions/Tray.h"
#include "functions/URL.h"
#include "functions/Wallpaper.h"
#include "functions/Weather.h"
#include "functions/WebRadio.h"
#include "functions/Zozazodor.h"

#include <new>

using namespace FunctionRecords;

// Makes the definition object of a function kind and moves the kinds' payloads between memory and
// the package file. A payload is a run of int32 tags, a tag's data following it, closed by a 0.
// Write and read of a kind must agree on tags and order, because nothing in the stream gives the
// length of a tag's data.
typedef DecoManager::Functions F;

// The enumerators share their names with the classes, hence the class keyword in each new
// expression: without it the name would mean the enumerator. The result is null when the
// allocation fails and for kindCount or a value outside the list, so callers have to test it.
F::Definition* F::createDefinition(Kind kind, Functions* owner)
{
    switch (kind) {
    case Label: return new (std::nothrow) class F::Label(owner);
    case CamFocus: return new (std::nothrow) class F::CamFocus(owner);
    case Snow: return new (std::nothrow) class F::Snow(owner);
    case Clock: return new (std::nothrow) class F::Clock(owner);
    case StickyNote: return new (std::nothrow) class F::StickyNote(owner);
    case Wallpaper: return new (std::nothrow) class F::Wallpaper(owner);
    case Zozazodor: return new (std::nothrow) class F::Zozazodor(owner);
    case URL: return new (std::nothrow) class F::URL(owner);
    case RecycleBin: return new (std::nothrow) class F::RecycleBin(owner);
    case Butterflies: return new (std::nothrow) class F::Butterflies(owner);
    case ChristmasBalls: return new (std::nothrow) class F::ChristmasBalls(owner);
    case TeddyBear: return new (std::nothrow) class F::TeddyBear(owner);
    case IconProjection: return new (std::nothrow) class F::IconProjection(owner);
    case FilenameLabel: return new (std::nothrow) class F::FilenameLabel(owner);
    case Tray: return new (std::nothrow) class F::Tray(owner);
    case TranslateBox: return new (std::nothrow) class F::TranslateBox(owner);
    case Accumulation: return new (std::nothrow) class F::Accumulation(owner);
    case Fire: return new (std::nothrow) class F::Fire(owner);
    case Portal: return new (std::nothrow) class F::Portal(owner);
    case WebRadio: return new (std::nothrow) class F::WebRadio(owner);
    case MailCheck: return new (std::nothrow) class F::MailCheck(owner);
    case Weather: return new (std::nothrow) class F::Weather(owner);
    case TicTacToe: return new (std::nothrow) class F::TicTacToe(owner);
    case Basketball: return new (std::nothrow) class F::Basketball(owner);
    case DazeZoda: return new (std::nothrow) class F::DazeZoda(owner);
    case Morris: return new (std::nothrow) class F::Morris(owner);
    case kindCount: break;
    }
    return nullptr;
}

bool PositionScaleDefinition::write(FileInterface& file)
{
    // The same positionScale argument goes to writePlaced here and readPlaced below; changing it
    // on one side alone would make the two disagree about the stored layout.
    return writePlaced(*this, file, positionScale);
}

bool PositionScaleDefinition::read(FileInterface& file)
{
    return readPlaced(*this, file, positionScale);
}

bool EmptyDefinition::write(FileInterface& file)
{
    // The end tag alone is the whole payload.
    return writeInt(file, 0);
}

bool EmptyDefinition::read(FileInterface& file)
{
    // The callback accepts every tag and consumes nothing after it, so values in front of the
    // closing 0 are passed over one int32 at a time: 7, 9, 0 ends at the 0.
    return readPayload(file, [](int32_t) { return true; });
}

F::Butterflies::Butterflies(Functions* block) : BaseFunction(block)
{
    // Half sizes, set before updateMatrix so that it works with them.
    scale = vec3d(0.3f, 0.3f, 0.3f);
    updateMatrix();
}

bool F::Butterflies::write(FileInterface& file)
{
    return writePlaced(*this, file, positionSizes);
}

bool F::Butterflies::read(FileInterface& file)
{
    return readPlaced(*this, file, positionSizes);
}

// The scale counts as half the box's size on each axis: position (1, 0, 2) with scale 0.3 gives
// min (0.7, -0.3, 1.7) and max (1.3, 0.3, 2.3). A negative scale would swap min and max.
bbox3d F::Butterflies::getHoverBox() const
{
    bbox3d box;
    vec3d::minus(box.min, position, scale);
    vec3d::plus(box.max, position, scale);
    return box;
}

bool F::ChristmasBalls::write(FileInterface& file)
{
    // The stream is 1, 3, 2, three mesh names, 0. The first failed write keeps all later ones from
    // running.
    bool ok = writeInt(file, 1) && writeInt(file, ballMeshCount) && writeInt(file, 2);
    for (Mesh* mesh : templates)
        ok = ok && writeMesh(file, mesh);
    return ok && writeInt(file, 0);
}

bool F::ChristmasBalls::read(FileInterface& file)
{
    return readPayload(file, [&](int32_t tag) {
        int32_t count;
        // The count is read only to move past it; the loop below takes its length from templates.
        if (tag == 1)
            return readInt(file, count);
        if (tag != 2)
            return true;
        // The reference lets readMesh fill the slot itself, so the stored order decides the slot.
        // After a failure the slots already read keep their new meshes.
        for (Mesh*& mesh : templates)
            if (!readMesh(file, *owner, mesh))
                return false;
        return true;
    });
}

void F::ChristmasBalls::onMeshRemoved(Mesh* mesh)
{
    // The slots are plain pointers, so a removed mesh has to be dropped before write or isTemplate
    // uses them again.
    forgetMesh(templates, ballMeshCount, mesh);
}

bool F::ChristmasBalls::isTemplate(const Mesh* mesh) const
{
    // Compares addresses, so an equal copy of a template does not count.
    for (const Mesh* ball : templates)
        if (ball == mesh)
            return true;
    return false;
}
