// Recording, applying and releasing a state-block pair.
#include "render/StateBlock.h"

#include "core/CrashTrace.h"
#include "render/Device.h"
#include "render/NotingDevice.h"

#include <map>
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
// noting one meanwhile); the states set go to keys.
IDirect3DStateBlock9* recordNoting(IDirect3DDevice9* device, StateBlock::Callback callback, void* data,
                                   std::vector<NotingDevice::Key>& keys)
{
    static NotingDevice noting;
    noting.attach(device, &keys);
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
    setBlock = recordNoting(device, callback, data, setKeys);
    saveBlock = recordNoting(device, callback, data, saveKeys);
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
    return true;
}

void StateBlock::begin()
{
    if (!saveBlock || !setBlock)
        return;
    if (depth++ > 0) {
        saveBlock->Capture();
        setBlock->Apply();
        return;
    }
    if (waiting.save && coverage != 0 && waiting.coverage == coverage) {
        // The same states: the values before the batch's first block are still held.
        restoring = waiting;
        waiting = Held();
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
