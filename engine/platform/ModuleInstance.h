// The program's module instance handle, which windows of the engine are created with.
#pragma once

#include <windows.h>

// Set by the program's entry point before any window is created; null until then.
extern HINSTANCE moduleInstance;

// The module windows and resources are made from: moduleInstance, or the program's own before
// the entry point set it.
inline HINSTANCE programModule()
{
    return moduleInstance ? moduleInstance : GetModuleHandleW(nullptr);
}
