// The four default packages ("ModernLamp", "ClassicBasket", "DefFile", "DefPile"), built in
// code and written through the package writer as "v1.0" files.
#pragma once

#include "core/String.h"

namespace DefaultPackages
{
    // One of the four names (exact comparison).
    bool isDefaultName(const String& name);
    // Builds the named default package and writes it to path (through a temporary file);
    // false for another name or when it could not be written.
    bool writeFile(const String& name, const String& path);
}
