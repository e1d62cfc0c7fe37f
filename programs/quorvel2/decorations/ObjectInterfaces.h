// What the window's tooltip and rename dialog ask of an object in the scene; decorations,
// designs and folder items implement them.
#pragma once

#include "core/Vector.h"

class String;

// An object with a tooltip in the scene.
class TooltipInterface
{
public:
    virtual ~TooltipInterface() {}
    virtual void getTooltipText(String& text) = 0;
    // The 3D point the tooltip is placed at; false when there is none.
    virtual bool getTooltipAnchor(vec3d& position) = 0;
};

// An object the rename dialog renames.
class RenameInterface
{
public:
    virtual ~RenameInterface() {}
    virtual void getRenameTexts(String& current, String& title, String& label) = 0;
    virtual void applyRename(const String& newName) = 0;
    virtual void onRenameClosed() {}
};
