/* The fake DirectInput device, in C where the function table can be filled by name; slots the
   input code never calls stay null. */
#include "FakeInputDevice.h"

#include <string.h>

/* Pattern for the effect types that deviceEnumEffects reports. Only the last byte differs from one
   reported type to the next. */
static const GUID fakePeriodicType = {0x13541c23, 0x8e33, 0x11d0, {0x9a, 0xd0, 0x00, 0xa0, 0xc9, 0xa0, 0x6e, 0x35}};

static FakeInputDevice* fromDevice(IDirectInputDevice8W* This)
{
    /* The cast holds because the table pointer is the first member of FakeInputDevice, which is
       where a COM caller looks for it. A field placed before it would break every call through the
       interface. */
    return (FakeInputDevice*)This;
}

static HRESULT STDMETHODCALLTYPE deviceQueryInterface(IDirectInputDevice8W* This, REFIID iid, void** out)
{
    (void)This;
    (void)iid;
    *out = NULL;
    /* COM wants the out pointer cleared on failure, so a caller cannot go on with a stale one. */
    return E_NOINTERFACE;
}

static ULONG STDMETHODCALLTYPE deviceAddRef(IDirectInputDevice8W* This)
{
    return (ULONG)++fromDevice(This)->references;
}

static ULONG STDMETHODCALLTYPE deviceRelease(IDirectInputDevice8W* This)
{
    /* Reaching zero frees nothing. The record belongs to the test, which can still read the count
       afterwards. */
    return (ULONG)--fromDevice(This)->references;
}

static HRESULT STDMETHODCALLTYPE deviceGetCapabilities(IDirectInputDevice8W* This, LPDIDEVCAPS caps)
{
    /* As with the real interface, the caller has to fill in dwSize before the call. */
    if (caps->dwSize != sizeof(DIDEVCAPS))
        return DIERR_INVALIDPARAM;
    caps->dwFlags = DIDC_ATTACHED | (fromDevice(This)->forceFeedback ? DIDC_FORCEFEEDBACK : 0);
    return DI_OK;
}

static HRESULT STDMETHODCALLTYPE deviceSetProperty(IDirectInputDevice8W* This, REFGUID property,
                                                   LPCDIPROPHEADER header)
{
    FakeInputDevice* d = fromDevice(This);
    /* Only properties of the whole device are accepted. dwHeaderSize is the size of the header
       alone, not of the DIPROPRANGE or DIPROPDWORD around it. */
    if (header->dwHow != DIPH_DEVICE || header->dwObj != 0 || header->dwHeaderSize != sizeof(DIPROPHEADER))
        return DIERR_INVALIDPARAM;
    /* The property names are addresses made from small numbers. */
    if (property == DIPROP_RANGE) {
        const DIPROPRANGE* range = (const DIPROPRANGE*)header;
        d->rangeMin = range->lMin;
        d->rangeMax = range->lMax;
        return DI_OK;
    }
    /* Both property structures begin with the header, so the header's address is also theirs. The
       remaining properties handled here carry one DWORD. */
    const DIPROPDWORD* word = (const DIPROPDWORD*)header;
    if (property == DIPROP_DEADZONE) {
        /* The value is recorded even when deadZoneResult is a failure, so a test can see what was
           asked for as well as how the caller reacts. */
        d->deadZone = word->dwData;
        return d->deadZoneResult;
    }
    if (property == DIPROP_SATURATION) {
        ++d->saturationCalls;
        d->saturation = word->dwData;
        return DI_OK;
    }
    if (property == DIPROP_BUFFERSIZE) {
        d->bufferSize = word->dwData;
        return DI_OK;
    }
    return DIERR_UNSUPPORTED;
}

static HRESULT STDMETHODCALLTYPE deviceAcquire(IDirectInputDevice8W* This)
{
    ++fromDevice(This)->acquireCalls;
    return fromDevice(This)->acquireResult;
}

static HRESULT STDMETHODCALLTYPE deviceUnacquire(IDirectInputDevice8W* This)
{
    ++fromDevice(This)->unacquireCalls;
    return DI_OK;
}

static HRESULT STDMETHODCALLTYPE deviceGetDeviceState(IDirectInputDevice8W* This, DWORD size, LPVOID data)
{
    FakeInputDevice* d = fromDevice(This);
    ++d->readCalls;
    d->lastReadSize = size;
    /* A failing read still counts in readCalls and leaves the caller's buffer untouched. With
       failingReads at 1, the first read returns DIERR_INPUTLOST and the second one copies the
       state. */
    if (d->failingReads > 0) {
        --d->failingReads;
        return DIERR_INPUTLOST;
    }
    /* Smaller sizes are fine and get the leading bytes, which lets one 256-byte buffer serve as
       keyboard, mouse or pad state. */
    if (size > sizeof(d->state))
        return DIERR_INVALIDPARAM;
    memcpy(data, d->state, size);
    return DI_OK;
}

static HRESULT STDMETHODCALLTYPE deviceSetDataFormat(IDirectInputDevice8W* This, LPCDIDATAFORMAT format)
{
    /* Only the pointer is kept. The format does not rearrange the state, so a test must write its
       bytes in the layout the reader expects. */
    fromDevice(This)->dataFormat = format;
    return DI_OK;
}

static HRESULT STDMETHODCALLTYPE deviceSetCooperativeLevel(IDirectInputDevice8W* This, HWND window, DWORD flags)
{
    FakeInputDevice* d = fromDevice(This);
    (void)window;
    /* The first four flag sets are kept, while the count goes on past them. A refused exclusive
       request is recorded too, so a second try with other flags lands in the next slot. */
    if (d->cooperativeCalls < 4)
        d->cooperativeFlags[d->cooperativeCalls] = flags;
    ++d->cooperativeCalls;
    if ((flags & DISCL_EXCLUSIVE) && d->refuseExclusive)
        return DIERR_UNSUPPORTED;
    return DI_OK;
}

static HRESULT STDMETHODCALLTYPE devicePoll(IDirectInputDevice8W* This)
{
    ++fromDevice(This)->pollCalls;
    /* DI_NOEFFECT is a success code, though not equal to DI_OK, so a caller comparing with DI_OK
       would take it for a failure. */
    return DI_NOEFFECT;
}

static HRESULT STDMETHODCALLTYPE deviceEnumEffects(IDirectInputDevice8W* This, LPDIENUMEFFECTSCALLBACKW callback,
                                                   LPVOID data, DWORD type)
{
    FakeInputDevice* d = fromDevice(This);
    /* The effect type sits in the low byte with flags above it, hence the masking. DIEFT_ALL is
       zero and is compared unmasked. */
    if (DIEFT_GETTYPE(type) != DIEFT_PERIODIC && type != DIEFT_ALL)
        return DI_OK;
    for (int i = 0; i < d->periodicEffects; ++i) {
        DIEFFECTINFOW info;
        memset(&info, 0, sizeof(info));
        info.dwSize = sizeof(info);
        info.guid = fakePeriodicType;
        /* Gives each reported effect its own type: with periodicEffects at 2, the last bytes are
           0x35 and 0x36. */
        info.guid.Data4[7] = (BYTE)(0x35 + i);
        info.dwEffType = DIEFT_PERIODIC;
        if (callback(&info, data) == DIENUM_STOP)
            break;
    }
    return DI_OK;
}

/* ---- Effects ---- */

static FakeEffect* fromEffect(IDirectInputEffect* This)
{
    /* Relies on the table being the first member of FakeEffect, just as fromDevice does for the
       device. */
    return (FakeEffect*)This;
}

static ULONG STDMETHODCALLTYPE effectAddRef(IDirectInputEffect* This)
{
    return (ULONG)++fromEffect(This)->references;
}

static ULONG STDMETHODCALLTYPE effectRelease(IDirectInputEffect* This)
{
    return (ULONG)--fromEffect(This)->references;
}

static HRESULT STDMETHODCALLTYPE effectStart(IDirectInputEffect* This, DWORD iterations, DWORD flags)
{
    (void)iterations;
    (void)flags;
    ++fromEffect(This)->startCalls;
    return DI_OK;
}

/* A slot not named here is null, so the input code must not call it on a fake effect until a
   function is added. */
static IDirectInputEffectVtbl effectTable = {
    .AddRef = effectAddRef,
    .Release = effectRelease,
    .Start = effectStart,
};

static HRESULT STDMETHODCALLTYPE deviceCreateEffect(IDirectInputDevice8W* This, REFGUID type, LPCDIEFFECT effect,
                                                    LPDIRECTINPUTEFFECT* out, LPUNKNOWN outer)
{
    FakeInputDevice* d = fromDevice(This);
    (void)outer;
    *out = NULL;
    /* effects, axes and directions each hold two entries. effectCount does not go down when an
       effect is released, so a third creation fails until the device is initialised again. */
    if (d->effectCount >= 2 || effect->dwSize != sizeof(DIEFFECT) || effect->cAxes > 2)
        return DIERR_INVALIDPARAM;
    FakeEffect* e = &d->effects[d->effectCount++];
    memset(e, 0, sizeof(*e));
    e->table = &effectTable;
    e->references = 1;
    e->type = *type;
    e->flags = effect->dwFlags;
    e->duration = effect->dwDuration;
    e->samplePeriod = effect->dwSamplePeriod;
    e->gain = effect->dwGain;
    e->triggerButton = effect->dwTriggerButton;
    e->axisCount = effect->cAxes;
    /* The axes and directions are copied by value because the caller's arrays need not outlive
       this call. */
    for (DWORD i = 0; i < effect->cAxes; ++i) {
        e->axes[i] = effect->rgdwAxes[i];
        e->directions[i] = effect->rglDirection[i];
    }
    e->withEnvelope = effect->lpEnvelope != NULL;
    /* Parameters of another size are not copied, and periodic then keeps the zeros from the
       memset. */
    if (effect->cbTypeSpecificParams == sizeof(DIPERIODIC) && effect->lpvTypeSpecificParams)
        e->periodic = *(const DIPERIODIC*)effect->lpvTypeSpecificParams;
    *out = (IDirectInputEffect*)e;
    return DI_OK;
}

static IDirectInputDevice8WVtbl deviceTable = {
    .QueryInterface = deviceQueryInterface,
    .AddRef = deviceAddRef,
    .Release = deviceRelease,
    .GetCapabilities = deviceGetCapabilities,
    .SetProperty = deviceSetProperty,
    .Acquire = deviceAcquire,
    .Unacquire = deviceUnacquire,
    .GetDeviceState = deviceGetDeviceState,
    .SetDataFormat = deviceSetDataFormat,
    .SetCooperativeLevel = deviceSetCooperativeLevel,
    .CreateEffect = deviceCreateEffect,
    .EnumEffects = deviceEnumEffects,
    .Poll = devicePoll,
};

void initFakeInputDevice(FakeInputDevice* device)
{
    /* Also drops the counts, effects and settings of an earlier use, so a fake can be initialised
       again for the next test. */
    memset(device, 0, sizeof(*device));
    device->table = &deviceTable;
    device->references = 1;
    device->acquireResult = DI_OK;
    device->deadZoneResult = DI_OK;
}
