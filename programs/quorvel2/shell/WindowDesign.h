// What a window takes from the design of its room: the selection texture and the font of
// its texts.
#pragma once

#include "render/StructTexture.h"
#include "render/UIFont.h"

struct WindowDesignLook
{
    // 16 x 16 texels in the design's selection colour ("SelectTexture").
    StructTexture selectTexture;
    // Made from the design's lettering; owned.
    UserInterface::UIFont::Face* font = nullptr;

    WindowDesignLook() = default;
    ~WindowDesignLook();
    WindowDesignLook(const WindowDesignLook&) = delete;
    WindowDesignLook& operator=(const WindowDesignLook&) = delete;
};
