// The program's modal calls: the engine's seam plus message boxes by language key.
#pragma once

#include "platform/Modal.h"

namespace Modal {

// messageBox with the current language's texts of the two keys.
int messageBoxKeys(HWND owner, const wchar_t* textKey, const wchar_t* captionKey, UINT type);

} // namespace Modal
