// The file-name label kind: the caption under each desktop icon. Its definition has no
// settings and is never stored.
#pragma once

#include "decorations/DecoFunctions.h"

class DecoManager::Functions::FilenameLabel : public BaseFunction
{
public:
    class Instance;

    explicit FilenameLabel(Functions* block) : BaseFunction(block) {}
    // No payload (the kind has no tag).
    bool write(FileInterface&) override { return true; }
    bool read(FileInterface&) override { return true; }
    void refresh() override {}
};
