// Test tool: decoration packages with the sticky note, portal, camera focus, label, web link
// and translate box functions, built in code and written through the program's package writer.
#pragma once

#include "core/String.h"

#include <stdint.h>

namespace FunctionPackages
{
    // "TestNote" (a board carrying the note), "TestPortal" (a door), "TestFocus" (a box with
    // camera focus, tilt 0 and distance 0) and "TestFocusFar" (tilt -90, distance 5).
    extern const wchar_t* const names[4];
    // "TestLabel" (a plate carrying a label), "TestLink" (a board carrying a web link's frame)
    // and "TestTranslate" (a long block whose left half is a translate box).
    extern const wchar_t* const deskNames[3];

    // Builds the package of that name and writes it to path; false for another name or
    // when it could not be written.
    bool writeFile(const String& name, const String& path);
    // Every package of names into folder (ending with a backslash) as "<name>.dec".
    bool writeAll(const String& folder);
}
