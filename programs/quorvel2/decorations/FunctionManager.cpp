// The function instances of a placed decoration and the broadcasts of its events.
#include "decorations/FunctionManager.h"

#include "decorations/BaseEntityData.h"
#include "decorations/DecoPackage.h"
#include "decorations/Decoration.h"
#include "decorations/DecorationRoom.h"
#include "base/LanguageManager.h"

#include "platform/DialogMenu.h"
#include "platform/ServiceSettings.h"
#include "platform/WebAddress.h"

#include <new>

namespace {

typedef DecoManager::Functions F;

// Indexed by Kind, so the rows must stay in the enum's order. The values do not follow that order
// (Snow is 0x4, Clock is 0x2), which is why a shift by the kind would not do. CamFocus has 0
// because it gets no instance; onClick handles it from the package's settings.
const int32_t kindBits[F::kindCount] = {
    0x1,      // Label
    0,        // CamFocus
    0x4,      // Snow
    0x2,      // Clock
    0x8,      // StickyNote
    0x10,     // Wallpaper
    0x20,     // Zozazodor
    0x40,     // URL
    0x80,     // RecycleBin
    0x100,    // Butterflies
    0x200,    // ChristmasBalls
    0x400,    // TeddyBear
    0x800,    // IconProjection
    0x1000,   // FilenameLabel
    0x2000,   // Tray
    0x4000,   // TranslateBox
    0x8000,   // Accumulation
    0x10000,  // Fire
    0x20000,  // Portal
    0x40000,  // WebRadio
    0x80000,  // MailCheck
    0x100000, // Weather
    0x200000, // TicTacToe
    0x400000, // Basketball
    0x800000, // DazeZoda
    0x1000000 // Morris
};

void openWithShell(const String& address)
{
    WinShell::openWebAddress(address.getText());
}

} // namespace

// A replaceable hook: onClick opens its page through this pointer, so assigning another function
// redirects it. openWithShell is the default.
void (*FunctionManager::openWebPage)(const String& address) = openWithShell;

// Gives 0 for a kind outside the enum's range as well as for CamFocus, so 0 means there is no bit
// to look for.
int32_t FunctionManager::kindBit(Kind kind)
{
    return kind >= 0 && kind < F::kindCount ? kindBits[kind] : 0;
}

FunctionManager::FunctionManager(Decoration* owner)
    : entries(1), count(0), kinds(0), fixation(nullptr), task(nullptr), pinListener(nullptr), decoration(owner)
{
}

FunctionManager::~FunctionManager()
{
    clear();
}

// Takes ownership of instance, even on failure: if no slot can be had, it is deleted here and
// neither count nor kinds changes. A null instance is accepted and still takes up an entry and
// sets its bit, so loops over the entries have to test the pointer.
void FunctionManager::add(int32_t bit, FuncInstInterface* instance)
{
    Function* entry = entries.at(count);
    if (!entry) {
        delete instance;
        return;
    }
    entry->instance = instance;
    entry->kind = bit;
    ++count;
    kinds |= bit;
}

// Linear search over the entries in use; the first match wins. Slots at count and beyond are
// ignored. If index is given it is written either way, with -1 for no match.
FunctionManager::Function* FunctionManager::find(int32_t bit, int* index)
{
    for (int i = 0; i < count; ++i) {
        Function* entry = entries.at(i);
        if (entry->kind == bit) {
            if (index)
                *index = i;
            return entry;
        }
    }
    if (index)
        *index = -1;
    return nullptr;
}

// Null can mean two things: there is no such entry, or there is one that was added without an
// instance.
FuncInstInterface* FunctionManager::findInstance(int32_t bit)
{
    Function* entry = find(bit);
    return entry ? entry->instance : nullptr;
}

// Leaves the manager empty but usable: pointers and counters are reset after the deletes, so a
// second call, or the destructor after an explicit call, finds nothing left to free. The slots
// stay in entries and are filled again from index 0.
void FunctionManager::clear()
{
    for (int i = 0; i < count; ++i) {
        Function* entry = entries.at(i);
        delete entry->instance;
        entry->instance = nullptr;
        entry->kind = 0;
    }
    count = 0;
    kinds = 0;
    delete fixation;
    fixation = nullptr;
    delete task;
    task = nullptr;
    delete pinListener;
    pinListener = nullptr;
}

// Null when there is no decoration or it has no package. Callers must test for it and choose their
// own answer: needsBody and usesPackagePhysics then say true, extraMeshCount says 0.
const DecoManager::Functions* FunctionManager::settings() const
{
    DecoManager::Package* package = decoration ? decoration->getDecoPackage() : nullptr;
    return package ? &package->getFunctions() : nullptr;
}

// Does nothing for a kind the package does not define, so callers can run through a fixed list of
// kinds without asking first. A defined kind with no maker is still recorded, with a null
// instance, so that its bit is set.
void FunctionManager::create(Kind kind, const MakeArgs& args)
{
    const DecoManager::Functions* block = settings();
    F::Definition* definition = block ? block->getDefinition(kind) : nullptr;
    if (!definition)
        return;
    Maker maker = makers[kind];
    add(kindBit(kind), maker ? maker(*definition, args) : nullptr);
}

void FunctionManager::createFirst(BaseEntityData* data, EnvMap* envMap, bbox3d& packageBox)
{
    DecoManager::Package* package = decoration->getDecoPackage();
    if (!package)
        return;
    const DecorationRoom* room = DecorationRoom::get(decoration->getRoom());
    // The record and the environment map are handed on as they came; the room box is null when the
    // decoration is in no room.
    MakeArgs args = {decoration->getSwapChain(), decoration, data, envMap, room ? &room->getRoomBox() : nullptr};
    create(F::StickyNote, args);
    create(F::Wallpaper, args);
    // The test is on the package's definition, not on the instance, so the box is replaced even if
    // no instance was made. For packages that are neither this nor the recycle bin category, the
    // caller's packageBox stays untouched.
    if (package->getFunctions().getDefinition(F::Wallpaper))
        packageBox = package->getBoundingBox();
    create(F::Zozazodor, args);
    create(F::URL, args);
    create(F::RecycleBin, args);
    if (package->getCategoryId() == DecoManager::categorySysRecycleBin)
        packageBox = package->getBoundingBox();
    create(F::Butterflies, args);
    create(F::ChristmasBalls, args);
    create(F::TicTacToe, args);
    create(F::Basketball, args);
    // Here too the definition decides: such a decoration becomes immovable whether or not its
    // instance exists.
    if (package->getFunctions().getDefinition(F::Basketball))
        decoration->setMovable(false);
    create(F::DazeZoda, args);
    if (package->getFunctions().getDefinition(F::DazeZoda))
        decoration->setMovable(false);
}

// Makes the remaining kinds, this time without an environment map, and then restores the
// attachment and pin stored in the record. With a null data the kinds are still made, but nothing
// is restored.
void FunctionManager::createSecond(BaseEntityData* data)
{
    const DecorationRoom* room = DecorationRoom::get(decoration->getRoom());
    MakeArgs args = {decoration->getSwapChain(), decoration, data, nullptr, room ? &room->getRoomBox() : nullptr};
    static const Kind second[] = {F::Label,     F::Clock,        F::Snow,         F::TeddyBear, F::FilenameLabel,
                                  F::IconProjection, F::Tray,    F::TranslateBox, F::Accumulation,
                                  F::Fire,      F::Portal,       F::WebRadio,     F::MailCheck, F::Weather,
                                  F::Morris};
    for (Kind kind : second) {
        // These three kinds are left out when the decoration has no room; the others are made with
        // a null room box.
        if (!room && (kind == F::Snow || kind == F::FilenameLabel || kind == F::Tray))
            continue;
        create(kind, args);
    }
    if (!data)
        return;
    // This toggles, so it attaches only because no fixation exists yet at this point; with one
    // present, the same call would remove it. Afterwards a decoration with physics that lies
    // outside the room is placed again.
    if (data->flags & 0x100) {
        toggleFixation();
        if (decoration->hasPhysics() && decoration->isOutsideRoom())
            decoration->place(false);
    }
    // The same flags word also holds the pinned side, which pin decodes. The position is checked
    // again because pinning is a separate step after attaching.
    if (data->flags & 0x200) {
        pin(data);
        if (decoration->hasPhysics() && decoration->isOutsideRoom())
            decoration->place(false);
    }
}

// Everyone hears the command; none can stop it. The order is instances, fixation, task, pin, and
// each listener pointer is read only when its turn comes, so one dropped by an earlier handler is
// skipped.
void FunctionManager::onCommand(int command, Window* window)
{
    for (int i = 0; i < count; ++i)
        if (FuncInstInterface* instance = entries.at(i)->instance)
            instance->onCommand(command, window);
    if (fixation)
        fixation->onCommand(command, window);
    if (task)
        task->onCommand(command, window);
    if (pinListener)
        pinListener->onCommand(command, window);
}

// Entries of the instances and listeners come first, followed by those the package's settings
// allow. Without settings the menu ends after the former.
void FunctionManager::addMenuItems(EntityManager::SubEntity* hit, Window* window, DialogMenu& menu)
{
    for (int i = 0; i < count; ++i)
        if (FuncInstInterface* instance = entries.at(i)->instance)
            instance->addMenuItems(hit, window, menu);
    if (fixation)
        fixation->addMenuItems(hit, window, menu);
    if (task)
        task->addMenuItems(hit, window, menu);
    if (pinListener)
        pinListener->addMenuItems(hit, window, menu);
    const DecoManager::Functions* block = settings();
    if (!block)
        return;
    if (block->Fix) {
        menu.addItem(LanguageManager::getText(L"Attach"), 30714,
                     FixationListener::canFix(decoration) ? MF_ENABLED : MF_GRAYED);
        // A fixation object exists only while the decoration is attached, so its presence alone
        // gives the check mark.
        menu.check(fixation != nullptr, 30714);
    }
    // Each size entry is greyed when it would change nothing: at the largest, the smallest or the
    // default scale.
    if (block->Resize) {
        menu.addItem(LanguageManager::getText(L"ScaleUp"), 30715, decoration->canGrow() ? MF_ENABLED : MF_GRAYED);
        menu.addItem(LanguageManager::getText(L"ScaleDown"), 30716,
                     decoration->canShrink() ? MF_ENABLED : MF_GRAYED);
        menu.addItem(LanguageManager::getText(L"DefSize"), 30717,
                     decoration->isDefaultScale() ? MF_GRAYED : MF_ENABLED);
    }
    bool framed = has(kindBit(F::Wallpaper)) || has(kindBit(F::Zozazodor)) || has(kindBit(F::URL)) ||
                  has(kindBit(F::StickyNote));
    // Left out entirely while pinned, rather than greyed. Otherwise it is offered for decorations
    // with an item and for the four kinds gathered in framed.
    if (!pinListener && (decoration->hasItem() || framed))
        menu.addItem(LanguageManager::getText(L"DefOrientation"), 30730,
                     decoration->isDefaultOrientation() ? MF_GRAYED : MF_ENABLED);
}

// The first one to take the click ends the search, so the order matters: instances, fixation,
// task, pin, then the package's own WebSearch and CamFocus. A package with both of these opens the
// page and leaves the camera alone.
bool FunctionManager::onClick(EntityManager::SubEntity* hit, Window* window)
{
    for (int i = 0; i < count; ++i)
        if (FuncInstInterface* instance = entries.at(i)->instance)
            if (instance->onClick(hit, window))
                return true;
    if (fixation && fixation->onClick(hit, window))
        return true;
    if (task && task->onClick(hit, window))
        return true;
    if (pinListener && pinListener->onClick(hit, window))
        return true;
    const DecoManager::Functions* block = settings();
    if (!block)
        return false;
    if (block->WebSearch) {
        openWebPage(ServiceSettings::getText(L"WebSearchPage", L"https://www.quorvel.com/search/"));
        return true;
    }
    if (block->getDefinition(F::CamFocus)) {
        DecorationRoom* room = DecorationRoom::get(decoration->getRoom());
        // A second click undoes the first: the focus ends if the camera already follows this
        // decoration and starts otherwise, also when there is no room.
        if (room && room->isCameraFollowing(decoration))
            decoration->endCameraFocus();
        else
            decoration->startCameraFocus();
        return true;
    }
    return false;
}

// All write into the same record in turn, so for a field set by two of them the later one wins;
// the listeners come after the instances.
void FunctionManager::writeData(BaseEntityData& record)
{
    for (int i = 0; i < count; ++i)
        if (FuncInstInterface* instance = entries.at(i)->instance)
            instance->writeData(record);
    if (fixation)
        fixation->writeData(record);
    if (task)
        task->writeData(record);
    if (pinListener)
        pinListener->writeData(record);
}

// For calls whose result is not needed. It relies on the members count and entries, skips entries
// without an instance, and does not reach fixation, task or pinListener; a function that wants
// those must call them itself, as update does.
#define FOR_EACH_INSTANCE(call)                                                                                        \
    for (int i = 0; i < count; ++i)                                                                                    \
        if (FuncInstInterface* instance = entries.at(i)->instance)                                                     \
            instance->call;

void FunctionManager::appendTooltip(String& text) { FOR_EACH_INSTANCE(appendTooltip(text)) }
void FunctionManager::onMouseDown(const MouseRecord& record) { FOR_EACH_INSTANCE(onMouseDown(record)) }
void FunctionManager::onRelease() { FOR_EACH_INSTANCE(onRelease()) }

// Stops at the first instance that takes the press, so later ones do not hear it. The three
// listeners are not asked.
bool FunctionManager::onControlClick(Window* window)
{
    for (int i = 0; i < count; ++i)
        if (FuncInstInterface* instance = entries.at(i)->instance)
            if (instance->onControlClick(window))
                return true;
    return false;
}
void FunctionManager::refresh() { FOR_EACH_INSTANCE(refresh()) }
void FunctionManager::onCameraFocus() { FOR_EACH_INSTANCE(onCameraFocus()) }
void FunctionManager::onCameraRelease() { FOR_EACH_INSTANCE(onCameraRelease()) }
void FunctionManager::onBuild() { FOR_EACH_INSTANCE(onBuild()) }
void FunctionManager::postUpdate() { FOR_EACH_INSTANCE(postUpdate()) }
void FunctionManager::onIdle() { FOR_EACH_INSTANCE(onIdle()) }
void FunctionManager::onHidden() { FOR_EACH_INSTANCE(onHidden()) }
void FunctionManager::preRender(const matrix3d& world) { FOR_EACH_INSTANCE(preRender(world)) }
void FunctionManager::onRemove() { FOR_EACH_INSTANCE(onRemove()) }

void FunctionManager::update()
{
    FOR_EACH_INSTANCE(update())
    if (fixation)
        fixation->step();
    // A false from step means the task is over. It is deleted here, after step has returned, so
    // the object is not destroyed inside its own method. Until then canIdle keeps answering false.
    if (task && !task->step()) {
        delete task;
        task = nullptr;
    }
    if (pinListener)
        pinListener->step();
}

#undef FOR_EACH_INSTANCE

// Asks the package's definitions rather than the instances, so the answer is the same before and
// after the instances are made.
bool FunctionManager::needsBody() const
{
    const DecoManager::Functions* block = settings();
    return !block || (!block->getDefinition(F::TeddyBear) && !block->getDefinition(F::DazeZoda) &&
                      !block->getDefinition(F::Basketball));
}

bool FunctionManager::usesPackagePhysics() const
{
    const DecoManager::Functions* block = settings();
    return !block || (!block->getDefinition(F::StickyNote) && !block->getDefinition(F::TicTacToe));
}

// One mesh for each listed kind the package defines, plus three for ChristmasBalls. A package with
// StickyNote and ChristmasBalls gives 1 + 3 = 4.
int FunctionManager::extraMeshCount() const
{
    const DecoManager::Functions* block = settings();
    if (!block)
        return 0;
    int n = 0;
    for (Kind kind : {F::StickyNote, F::Wallpaper, F::Zozazodor, F::URL, F::IconProjection, F::TicTacToe})
        if (block->getDefinition(kind))
            ++n;
    // The three ball meshes.
    if (block->getDefinition(F::ChristmasBalls))
        n += 3;
    return n;
}

// A running task or a single instance that refuses is enough to prevent idling; a fixation or a
// pin does not prevent it.
bool FunctionManager::canIdle() const
{
    if (task)
        return false;
    const Function* list = entries.getData();
    for (int i = 0; i < count; ++i) {
        const FuncInstInterface* instance = list[i].instance;
        if (instance && !instance->canIdle())
            return false;
    }
    return true;
}

void FunctionManager::toggleFixation()
{
    if (fixation) {
        delete fixation;
        fixation = nullptr;
        return;
    }
    fixation = new (std::nothrow) FixationListener(decoration);
    // The listener tries to attach while being built. If that failed it is dropped at once, which
    // keeps the rule that a non-null fixation means attached.
    if (fixation && !fixation->isFixed()) {
        delete fixation;
        fixation = nullptr;
    }
}

void FunctionManager::dropPin()
{
    delete pinListener;
    pinListener = nullptr;
}

// Bit 0x1000 is tested before 0x800 and wins if both are set; 0x2000 then picks one of the two
// sides. So 0x3000 gives 2, 0x1000 gives 3, 0x2800 gives 0 and 0x800 gives 1. With neither bit,
// 0x2000 alone means nothing and the result is 7, no stored side.
int FunctionManager::pinSideFromFlags(int32_t flags)
{
    if (flags & 0x1000)
        return (flags & 0x2000) ? 2 : 3;
    if (flags & 0x800)
        return (flags & 0x2000) ? 0 : 1;
    return 7;
}

// An existing pin is only anchored anew, and data is then ignored. Otherwise the record supplies
// the position and side; without one the listener gets a null position and side 7. A listener that
// does not become active is dropped, so a non-null pinListener means pinned.
void FunctionManager::pin(BaseEntityData* data)
{
    if (pinListener) {
        pinListener->reanchor(true);
        return;
    }
    int side = data ? pinSideFromFlags(data->flags) : 7;
    pinListener = new (std::nothrow) PinListener(decoration, data ? &data->position : nullptr, side);
    if (pinListener && !pinListener->isActive()) {
        delete pinListener;
        pinListener = nullptr;
    }
}

// Compares the facing vector with the axis of the pinned side: x for 0 and 1, y for 2 and 3, z for
// the rest and when there is no pin. Side 3 with a facing of (0, -1, 0) is true. The tests are
// strict, so a component of exactly 0 counts as not facing.
bool FunctionManager::isPinFacing() const
{
    vec3d f;
    decoration->getFacingVector(f);
    switch (pinListener ? pinListener->getSide() : 7) {
    case 0: return f.x > 0.0f;
    case 1: return f.x < 0.0f;
    case 2: return f.y > 0.0f;
    case 3: return f.y < 0.0f;
    default: return f.z > 0.0f;
    }
}

// A task still running is reused and started again with the new values, so there is at most one.
// If none can be allocated, the call has no effect.
void FunctionManager::startTask(int kind, const vec3d& point, const vec3d& direction, const vec3d& up, float scale,
                                TaskListener::Group* group)
{
    if (!task)
        task = new (std::nothrow) TaskListener(decoration);
    if (!task)
        return;
    // A scale of 0 stands for keeping the decoration's current scale.
    float target = scale != 0.0f ? scale : decoration->getScale();
    vec3d start;
    // Moves the point along direction by the decoration's height offset: point (0, 0, 2),
    // direction (0, 0, 1) and offset 0.5 give a start of (0, 0, 2.5). The shift equals the offset
    // only if direction has unit length.
    vec3d::scaled(start, direction, decoration->getHeightOffset());
    start.addAssign(point);
    task->start(kind, start, direction, up, target, group);
}
