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
    // Hears every renamable object that goes, so the rename dialog never keeps a gone target;
    // set by the dialogs.
    static inline void (*gone)(RenameInterface* object) = nullptr;

    virtual ~RenameInterface()
    {
        if (gone)
            gone(this);
    }
    // The object's name, the dialog's caption and its prompt.
    virtual void getRenameTexts(String& current, String& title, String& label) = 0;
    // The user confirmed newName; the object decides whether it is a valid name.
    virtual void applyRename(const String& newName) = 0;
    // The user cancelled.
    virtual void onRenameClosed() {}
};
