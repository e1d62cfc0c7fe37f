// The program's cursor kinds.
#include "base/Control.h"

#include "base/GlobalSettings.h"

#include "platform/ModuleInstance.h"

// Keeps the current cursor kind and its handle, and calls the system when the kind changes. Kinds
// are mapped to resources by a table.
Control* control = nullptr;

HCURSOR(WINAPI* Control::loadCursor)(HINSTANCE, LPCWSTR) = LoadCursorW;
HCURSOR(WINAPI* Control::showCursor)(HCURSOR) = SetCursor;

namespace {

// Kinds 1 to 11; the first and last are system cursors.
const int cursorTable[11] = {32512, 200, 198, 215, 212, 213, 211, 210, 214, 248, 32649};

} // namespace

Control::Control() : cursor(nullptr), kind(0) {}

int Control::cursorResource(int kind)
{
    return kind >= 1 && kind <= 11 ? cursorTable[kind - 1] : 0;
}

void Control::setCursor(int newKind)
{
    // Replaced before the comparison, so repeated requests for other kinds stay without effect
    // once the arrow is shown.
    if (globalSettings && !globalSettings->dynMouseCursor)
        newKind = 1;
    if (newKind == kind)
        return;
    kind = newKind;
    if (kind >= 1 && kind <= 11) {
        // System cursors are loaded with a null instance, the others from the program's module.
        const bool system = kind == 1 || kind == 11;
        cursor = loadCursor(system ? nullptr : moduleInstance, MAKEINTRESOURCEW(cursorResource(kind)));
    }
    showCursor(cursor);
}
