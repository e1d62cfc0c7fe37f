// The snow kind: present or not, no payload; the decoration editor's preview instance.
#pragma once

#include "functions/Definitions.h"

class DecoManager::Functions::Snow : public PresenceDefinition
{
public:
    class Instance;

    explicit Snow(Functions* block) : PresenceDefinition(block), preview(nullptr) {}

    // The editor's preview instance; not owned.
    Instance* preview;
};
