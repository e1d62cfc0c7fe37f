// Recording, applying and releasing a state-block pair.
#include "render/StateBlock.h"

#include "core/CrashTrace.h"
#include "render/Device.h"
#include "render/NotingDevice.h"

#include <map>
#include <memory>
#include <new>
#include <vector>

TRACE_FILE(L"render/StateBlock.cpp");

namespace {

// One recording of the callback; null when the device refuses.
IDirect3DStateBlock9* recordOnce(IDirect3DDevice9* device, StateBlock::Callback callback, void* data)
{
    if (FAILED(device->BeginStateBlock()))
        return nullptr;
    if (callback)
        callback(data);
    IDirect3DStateBlock9* block = nullptr;
    if (FAILED(device->EndStateBlock(&block)))
        return nullptr;
    return block;
}

// One recording with the callback's device calls noted (the engine's device stands for a
// noting one meanwhile); the states set go to keys, the calls with their values to calls.
IDirect3DStateBlock9* recordNoting(IDirect3DDevice9* device, StateBlock::Callback callback, void* data,
                                   std::vector<NotingDevice::Key>& keys, std::vector<uint8_t>& calls)
{
    static NotingDevice noting;
    noting.attach(device, &keys, &calls);
    D3D::Device::device = &noting;
    IDirect3DStateBlock9* block = recordOnce(device, callback, data);
    D3D::Device::device = device;
    noting.attach(device, nullptr);
    NotingDevice::normalize(keys);
    return block;
}

// The number of a set of states, the same for equal sets; 0 for none.
int coverageOf(const std::vector<NotingDevice::Key>& keys)
{
    static std::map<std::vector<NotingDevice::Key>, int> known;
    if (keys.empty())
        return 0;
    auto found = known.find(keys);
    if (found != known.end())
        return found->second;
    const int number = int(known.size()) + 1;
    known.emplace(keys, number);
    return number;
}

} // namespace

// A pair recorded once for every recording of the same calls with the same values.
struct StateBlock::Shared {
    IDirect3DStateBlock9* save = nullptr;
    IDirect3DStateBlock9* set = nullptr;
    int coverage = 0;
    // Recordings holding the pair.
    int users = 0;
    std::map<std::vector<uint8_t>, StateBlock::Shared*>::iterator entry;
};

namespace {

// The shared pairs by their recorded calls.
// Never destroyed: a device still holding blocks at exit (after a crash ended the run) is
// destroyed with the engine's statics, and its blocks leave this table then.
std::map<std::vector<uint8_t>, StateBlock::Shared*>& sharedPairs()
{
    static auto* pairs = new std::map<std::vector<uint8_t>, StateBlock::Shared*>;
    return *pairs;
}

// A save block held with its coverage (a reference of its own).
struct Held {
    IDirect3DStateBlock9* save = nullptr;
    int coverage = 0;
};

bool batching = false;
// Blocks begun and not yet ended.
int depth = 0;
// Between two draws of a batch: the values to bring back.
Held waiting;
// During the outermost draw: the values its end brings back.
Held restoring;

// A use begun and not yet ended: its set block, the save block holding values it brings back
// (null when it holds none), and whether it only set its states (its save block was held
// already: the use it is nested in brings them back).
struct Level {
    const StateBlock* block;
    // A reference of its own: the block may be recorded again or released before its end.
    IDirect3DStateBlock9* set;
    IDirect3DStateBlock9* holds;
    bool setOnly;
};
std::vector<Level> levels;

// Whether the save block holds values a use begun earlier brings back.
bool isHeld(IDirect3DStateBlock9* save)
{
    if (restoring.save == save)
        return true;
    for (const Level& level : levels)
        if (level.holds == save)
            return true;
    return false;
}

void applyAndDrop(Held& held)
{
    if (!held.save)
        return;
    held.save->Apply();
    held.save->Release();
    held = Held();
}

} // namespace

bool StateBlock::record(Callback callback, void* data)
{
    TRACE_HERE();
    release();
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return false;
    std::vector<NotingDevice::Key> setKeys, saveKeys;
    std::vector<uint8_t> setCalls, saveCalls;
    setBlock = recordNoting(device, callback, data, setKeys, setCalls);
    saveBlock = recordNoting(device, callback, data, saveKeys, saveCalls);
    if (!isRecorded()) {
        release();
        return false;
    }
    // A set of states that could not be noted whole (or two recordings that differ) shares
    // with no other.
    try {
        coverage = setKeys == saveKeys ? coverageOf(setKeys) : 0;
    } catch (const std::bad_alloc&) {
        coverage = 0;
    }
    if (coverage == 0 || setCalls.empty() || setCalls != saveCalls)
        return true;
    // The same calls with the same values as a held pair: that pair, and these blocks go.
    try {
        auto& pairs = sharedPairs();
        auto found = pairs.find(setCalls);
        if (found != pairs.end()) {
            D3D::releaseInterface(&saveBlock);
            D3D::releaseInterface(&setBlock);
            shared = found->second;
        } else {
            std::unique_ptr<Shared> made(new Shared);
            made->save = saveBlock;
            made->set = setBlock;
            made->coverage = coverage;
            made->entry = pairs.emplace(std::move(setCalls), made.get()).first;
            shared = made.release();
        }
    } catch (const std::bad_alloc&) {
        return true;
    }
    ++shared->users;
    saveBlock = shared->save;
    setBlock = shared->set;
    coverage = shared->coverage;
    return true;
}

void StateBlock::begin()
{
    if (!saveBlock || !setBlock)
        return;
    if (depth > 0 && isHeld(saveBlock)) {
        // A shared pair whose save block holds the values of a use this one is nested in: that
        // use covers the same states and brings them back; this one's end sets its states again.
        setBlock->AddRef();
        levels.push_back(Level{this, setBlock, nullptr, true});
        setBlock->Apply();
        return;
    }
    setBlock->AddRef();
    levels.push_back(Level{this, setBlock, saveBlock, false});
    if (depth++ > 0) {
        saveBlock->Capture();
        setBlock->Apply();
        return;
    }
    if (waiting.save && coverage != 0 && waiting.coverage == coverage) {
        // The same states: the values before the batch's first block are still held.
        restoring = waiting;
        waiting = Held();
        levels.back().holds = restoring.save;
        setBlock->Apply();
        return;
    }
    applyAndDrop(waiting);
    saveBlock->Capture();
    setBlock->Apply();
    saveBlock->AddRef();
    restoring.save = saveBlock;
    restoring.coverage = coverage;
}

void StateBlock::end()
{
    // The use this end closes: the innermost, when it is this block's (also when the block was
    // released or recorded again meanwhile).
    bool setOnly = false;
    if (!levels.empty() && levels.back().block == this) {
        setOnly = levels.back().setOnly;
        levels.back().set->Release();
        levels.pop_back();
    }
    if (setOnly) {
        if (!levels.empty())
            levels.back().set->Apply();
        return;
    }
    if (!saveBlock)
        return;
    if (depth == 0 || --depth > 0 || !restoring.save) {
        saveBlock->Apply();
        return;
    }
    if (batching && restoring.coverage != 0) {
        waiting = restoring;
        restoring = Held();
        return;
    }
    applyAndDrop(restoring);
}

void StateBlock::release()
{
    if (shared) {
        saveBlock = setBlock = nullptr;
        if (--shared->users == 0) {
            D3D::releaseInterface(&shared->save);
            D3D::releaseInterface(&shared->set);
            sharedPairs().erase(shared->entry);
            delete shared;
        }
        shared = nullptr;
    }
    D3D::releaseInterface(&saveBlock);
    D3D::releaseInterface(&setBlock);
    coverage = 0;
}

void StateBlock::beginBatch()
{
    batching = true;
}

void StateBlock::endBatch()
{
    batching = false;
    applyAndDrop(waiting);
}

void StateBlock::restoreHeld()
{
    applyAndDrop(waiting);
}
