// The portal kind: a click switches the window to the room assigned to the placed
// decoration; its context menu assigns the room from a list of the window's other rooms.
#pragma once

#include "functions/Definitions.h"

class DecoManager::Functions::Portal : public EmptyDefinition
{
public:
    class Instance;

    explicit Portal(Functions* block) : EmptyDefinition(block) {}
};
