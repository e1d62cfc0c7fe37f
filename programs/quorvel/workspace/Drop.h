// The main window's OLE drop target in its least form: it refuses every drop.
#pragma once

#include <ole2.h>

class Drop
{
public:
    Drop();
    ~Drop();
    Drop(const Drop&) = delete;
    Drop& operator=(const Drop&) = delete;

    // The target that RegisterDragDrop takes.
    IDropTarget* getTarget();

private:
    class Target;
    Target* target;
};
