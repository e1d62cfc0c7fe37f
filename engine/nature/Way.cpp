// The process-wide roads object; without roads every step has nothing to do.
#include "nature/Way.h"

Way& Way::instance()
{
    static Way way;
    return way;
}

void Way::update() {}

void Way::render(int) {}
