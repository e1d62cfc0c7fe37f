// The stand-in ATL host of the host tests.
#include "FakeHost.h"

#include "platform/ModuleInstance.h"

namespace FakeHost {

IUnknown* hostedControl = nullptr;
int initCalls = 0;
int getControlCalls = 0;

BOOL WINAPI init()
{
    ++initCalls;
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = moduleInstance;
    windowClass.lpszClassName = L"AtlAxWin";
    // A class of this program comes before a global one of the same name; a second
    // registration fails harmlessly.
    RegisterClassExW(&windowClass);
    return TRUE;
}

HRESULT WINAPI getControl(HWND, IUnknown** control)
{
    ++getControlCalls;
    *control = nullptr;
    if (!hostedControl)
        return E_FAIL;
    hostedControl->AddRef();
    *control = hostedControl;
    return S_OK;
}

void reset()
{
    if (!moduleInstance)
        moduleInstance = GetModuleHandleW(nullptr);
    resetFakeLog();
    hostedControl = nullptr;
    initCalls = 0;
    getControlCalls = 0;
}

} // namespace FakeHost
