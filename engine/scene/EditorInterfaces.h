// What the editor's handles drive: an object that can be moved, scaled or turned answers the
// matching interface (bones, decoration meshes, decoration-function editors).
#pragma once

#include "core/Matrix.h"
#include "core/OrientedBox.h"
#include "core/Vector.h"

// Target of the move handle.
class EditorJustificationInterface {
public:
    virtual ~EditorJustificationInterface() {}
    // World position that the handle changes.
    virtual void getPosition(vec3d& out) = 0;
    virtual void setPosition(const vec3d& position) = 0;
    // Where the handle is drawn; by default the position.
    virtual void getPivot(vec3d& out) { getPosition(out); }
};

// Target of the rotation handle. Angles in degrees about x, y and z, applied as the rotation
// matrix3d::setRotationDegrees(y, x, z) inside the reference frame.
class EditorRotationInterface {
public:
    virtual ~EditorRotationInterface() {}
    virtual void getRotation(vec3d& angles) = 0;
    // World point the rings are centred on.
    virtual void getCenter(vec3d& out) = 0;
    virtual void setRotation(const vec3d& angles) = 0;
    // Frame the angles are relative to (only its 3x3 part is used); by default the world.
    virtual void getReferenceMatrix(matrix3d& out) { out.setIdentity(); }
};

// Target of the scale handle.
class EditorScaleInterface {
public:
    enum Axis { kAxisX = 1, kAxisY = 2, kAxisZ = 4 };

    virtual ~EditorScaleInterface() {}
    // Bit set of the axes that may be scaled (kAxisX, kAxisY, kAxisZ); by default all three.
    virtual int getScaleAxes() { return kAxisX | kAxisY | kAxisZ; }
    // World box of the target: the handle points sit on its faces.
    virtual void getBox(OrientedBox& out) = 0;
    virtual float getSizeX() = 0;
    virtual float getSizeY() = 0;
    virtual float getSizeZ() = 0;
    virtual void setSizeX(float size) = 0;
    virtual void setSizeY(float size) = 0;
    virtual void setSizeZ(float size) = 0;
};
