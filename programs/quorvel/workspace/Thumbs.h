// The thumbnail cache in its least form: nothing to save.
#pragma once

class Thumbs
{
public:
    static void save() {}
};
