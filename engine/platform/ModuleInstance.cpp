// The program's module instance handle.
#include "platform/ModuleInstance.h"

HINSTANCE moduleInstance = nullptr;
