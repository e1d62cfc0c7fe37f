// A fake DirectInput device for the input tests: hands out a state the test writes, fails a
// chosen number of reads, and records the configuration calls and the force effects it makes.
#pragma once

#ifndef DIRECTINPUT_VERSION
#define DIRECTINPUT_VERSION 0x0800
#endif
#include <windows.h>
#include <dinput.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FakeEffect
{
    /* The function table: the object is used as the effect interface. */
    const void* table;
    LONG references;
    int startCalls;
    /* The parameters the effect was created with. */
    DWORD flags;
    DWORD duration;
    DWORD samplePeriod;
    DWORD gain;
    DWORD triggerButton;
    DWORD axisCount;
    DWORD axes[2];
    LONG directions[2];
    int withEnvelope;
    DIPERIODIC periodic;
    GUID type;
} FakeEffect;

typedef struct FakeInputDevice
{
    /* The function table: the object is used as the device interface (fakeDevice). */
    const void* table;
    LONG references;

    /* What GetDeviceState copies out. */
    BYTE state[256];
    DWORD lastReadSize;
    /* Reads that fail before reads succeed again. */
    int failingReads;
    int readCalls;
    int pollCalls;
    int acquireCalls;
    int unacquireCalls;
    HRESULT acquireResult;

    /* Configuration. */
    LPCDIDATAFORMAT dataFormat;
    int cooperativeCalls;
    DWORD cooperativeFlags[4];
    /* SetCooperativeLevel fails for DISCL_EXCLUSIVE when set. */
    int refuseExclusive;
    int forceFeedback;
    int periodicEffects;
    LONG rangeMin;
    LONG rangeMax;
    DWORD deadZone;
    DWORD saturation;
    DWORD bufferSize;
    HRESULT deadZoneResult;
    int saturationCalls;
    FakeEffect effects[2];
    int effectCount;
} FakeInputDevice;

/* The device interface of a fake. */
#define fakeDevice(fake) ((IDirectInputDevice8W*)(void*)(fake))

/* A fresh device with one reference, every result a success, nothing held. */
void initFakeInputDevice(FakeInputDevice* device);

#ifdef __cplusplus
}
#endif
