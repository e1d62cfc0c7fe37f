// What a decoration asks of the folder item it is the body of (an icon's file or folder). The
// items' code implements it.
#pragma once

#include "core/String.h"

class Window;

class DecorationItem
{
public:
    virtual ~DecorationItem() {}

    // Selected among its folder's items.
    virtual bool isItemSelected() const = 0;
    // Cut to the clipboard or hidden: its body is drawn faded.
    virtual bool isFaded() const = 0;
    // The names its decoration's record keeps: the display name and the stored file name.
    virtual String getRecordDisplayName() const = 0;
    virtual String getRecordFileName() const = 0;
    // The pick under the cursor hit its body: it is the hovered item.
    virtual void hoverBody() = 0;
    // A right press on its body: it becomes hovered and, unless selected already, the only
    // selected item; then a short click (held false) runs its right click, a held press shows
    // its own menu over window.
    virtual void rightPressOnBody(Window* window, bool held) = 0;
    // A double click on its body: it opens.
    virtual void openFromBody() = 0;
};
