// The DazeZoda kind: a goal wall with two holes at which the user shoots a soccer ball for 90
// seconds; the definition is a plain record without settings.
#pragma once

#include "functions/Definitions.h"

class DecoManager::Functions::DazeZoda : public EmptyDefinition
{
public:
    class Instance;

    explicit DazeZoda(Functions* block) : EmptyDefinition(block) {}
};
