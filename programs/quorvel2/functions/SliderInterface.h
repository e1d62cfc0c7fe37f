// What a slider popup asks of its client: where to stand, the range and the position, and the
// position the user set.
#pragma once

#include "core/BoundingBox.h"

class SliderInterface
{
public:
    virtual ~SliderInterface() = default;
    // The box of the object beside which the popup stands (empty when there is none).
    virtual void getBounds(bbox3d& box) = 0;
    // The range and page size; they come in as 0, 100 and 5.
    virtual void getRange(int& minimum, int& maximum, int& pageSize) = 0;
    // The trackbar moved.
    virtual void setPosition(int position) = 0;
    virtual int getPosition() = 0;
};
