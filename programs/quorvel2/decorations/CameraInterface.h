// An object the room camera can follow: it gives the camera matrix to move towards.
#pragma once

#include "core/Matrix.h"

class CameraInterface
{
public:
    virtual ~CameraInterface() {}
    // The camera matrix (rows: x axis, y axis, viewing direction, position) into out; returns out.
    virtual matrix3d& getCameraMatrix(matrix3d& out) = 0;
};
