// The teddy bear kind: present or not, no payload; the decoration editor's preview instance.
#pragma once

#include "functions/Definitions.h"

class DecoManager::Functions::TeddyBear : public PresenceDefinition
{
public:
    class Instance;

    explicit TeddyBear(Functions* block) : PresenceDefinition(block), preview(nullptr) {}

    // The editor's preview instance; not owned.
    Instance* preview;
};
