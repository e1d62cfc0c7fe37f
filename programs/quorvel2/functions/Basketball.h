// The Basketball kind: a basket at the back wall into which the user catapults a carried ball
// for 90 seconds; the definition is a plain record without settings.
#pragma once

#include "functions/Definitions.h"

class DecoManager::Functions::Basketball : public EmptyDefinition
{
public:
    class Instance;

    explicit Basketball(Functions* block) : EmptyDefinition(block) {}
};
