// The morris kind: a decoration becomes a nine men's morris board played against the
// engine. Its record in the function block is a lone 0.
#pragma once

#include "functions/Definitions.h"

class DecoManager::Functions::Morris : public EmptyDefinition
{
public:
    explicit Morris(Functions* block) : EmptyDefinition(block) {}
};
