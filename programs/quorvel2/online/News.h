// The news client as the shell drives it: nothing to fetch here.
#pragma once

class News
{
public:
    // Per-frame work.
    void update() {}
};

extern News* news;
