// The rubber-band selection of a window: a lasso or a rectangle in screen pixels, its fan of
// triangles, drawn as a filled, outlined polygon. The window's selection derives from it.
#pragma once

#include "core/Color.h"
#include "core/DynArray.h"
#include "core/Vector.h"
#include "render/UserInterface.h"

class UserInterface::AreaSelection
{
public:
    enum Mode { modeLasso = 0, modeRectangle = 1 };

    // Screen vertex of the outline.
    struct Dot
    {
        float x, y, z, rhw;
    };

    // Lasso mode, nothing collected.
    AreaSelection();
    virtual ~AreaSelection();
    AreaSelection(const AreaSelection&) = delete;
    AreaSelection& operator=(const AreaSelection&) = delete;

    // The outline has reached three points for the first time since begin.
    virtual void onBegin() = 0;
    // The outline and its triangles changed.
    virtual void onChange() = 0;

    void setMode(int newMode) { mode = newMode; }
    // Starts a gesture at point.
    void begin(const vec2d& point);
    // Takes the point when it lies more than 4 pixels from the last one.
    void addPoint(const vec2d& point);
    // 1 when the gesture never grew into an outline (a plain click), else 0; forgets the outline.
    int end();
    // The outline in lineColour over its fill in fillColour; nothing without an outline.
    void draw(const Color& lineColour, const Color& fillColour);

    // The outline points; getOutlineCount of them are in use.
    DynArray<vec2d>& getOutline() { return outline; }
    int getOutlineCount() const { return outlineCount; }
    // The fan triangles, three points each; getTriangleCount triangles.
    DynArray<vec2d>& getTriangles() { return triangles; }
    int getTriangleCount() const { return triangleCount; }
    int getDotCount() const { return dotCount; }

    int mode;
    DynArray<Dot> dots;
    vec2d lastPoint;
    DynArray<vec2d> outline;
    int outlineCount;
    DynArray<vec2d> triangles;
    int triangleCount;
    int dotCount;
    int beginPending;

private:
    bool append(const vec2d& point);
    void triangulate();
};
