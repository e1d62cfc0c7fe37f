// Recording, applying and releasing a state-block pair.
#include "render/StateBlock.h"

#include "core/CrashTrace.h"
#include "render/Device.h"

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

} // namespace

bool StateBlock::record(Callback callback, void* data)
{
    TRACE_HERE();
    release();
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return false;
    setBlock = recordOnce(device, callback, data);
    saveBlock = recordOnce(device, callback, data);
    if (!isRecorded()) {
        release();
        return false;
    }
    return true;
}

void StateBlock::begin()
{
    if (!saveBlock || !setBlock)
        return;
    saveBlock->Capture();
    setBlock->Apply();
}

void StateBlock::end()
{
    if (saveBlock)
        saveBlock->Apply();
}

void StateBlock::release()
{
    D3D::releaseInterface(&saveBlock);
    D3D::releaseInterface(&setBlock);
}
