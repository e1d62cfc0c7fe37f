// The 3D manipulation tool of the decoration editor's preview: it orbits and zooms the camera
// around a view target, shows move, scale and rotation handles on the edited object, captures
// the mouse while they are dragged, and draws an axis cross with a ground grid.
#pragma once

#include "core/Matrix.h"
#include "core/OrientedBox.h"
#include "core/Plane.h"
#include "core/String.h"
#include "platform/Cursor.h"
#include "render/Device.h"
#include "scene/EditorInterfaces.h"
#include "scene/Mesh.h"

#include <windows.h>

#include <cstdint>

class Editor {
public:
    enum Tool { toolMove = 1, toolScale = 2, toolRotate = 4 };

    // The editor's client.
    class Interface {
    public:
        virtual ~Interface() {}
        // A drag step changed the target.
        virtual void onEditorChanged() = 0;
        // A move or rotate drag ended.
        virtual void onEditorDone() = 0;
        // A left click that was not a drag.
        virtual void pickObject(const Cursor& mouse) = 0;
        virtual String getTitle() = 0;
    };

    // Something that can be selected in the preview.
    class Object {
    public:
        Object() : selected(0) {}
        virtual ~Object() {}
        virtual void getBox(OrientedBox& out) = 0;
        // The corner brackets in red when selected.
        void drawSelection();

        int32_t selected;
    };

    // The point the camera orbits; the move handle moves it while Ctrl is held.
    class ViewTarget : public vec3d, public EditorJustificationInterface {
    public:
        void getPosition(vec3d& out) override { out = *this; }
        void setPosition(const vec3d& position) override { assign(position); }
    };

    // The axis cross (x red, y green, z blue, each with an arrowhead and a mark) and the grid.
    class Axis {
    public:
        struct Vertex {
            vec3d position;
            uint32_t colour;
        };
        static const int kAxisVertices = 24;
        static const int kAxisIndices = 30;
        static const int kGridVertices = 240;

        // Axes 6 long scaled by 0.04 size; grid of side 3 size in the x-z plane.
        explicit Axis(float size);
        void draw();

        Vertex axisVertices[kAxisVertices];
        uint16_t axisIndices[kAxisIndices];
        Vertex gridVertices[kGridVertices];
    };

    // Screen step of a drag along a world axis: the mouse movement of the frame (pixels)
    // projected on the axis's screen direction, times s and 0.0009.
    static float screenStep(D3D::Device::SwapChain* view, const vec3d& axis, float s);
    // 0 none; 1, 2, 3 the axis; the highlight changes only through 0.
    static void applyHighlight(int32_t& highlight, int winner);

    // Move handle: three axes ending in cones.
    class Justification {
    public:
        struct VertexCone {
            vec3d position;
            vec3d normal;
        };
        typedef Mesh<VertexCone, D3DFVF_XYZ | D3DFVF_NORMAL> ConeMesh;

        Justification();
        Justification(const Justification&) = delete;
        Justification& operator=(const Justification&) = delete;

        void setTarget(EditorJustificationInterface* value) { target = value; }
        EditorJustificationInterface* getTarget() const { return target; }
        // Cone placements and hit boxes around the target's pivot.
        void update(float s);
        // Whether an axis lies under the ray; sets the highlight.
        bool hitTest(const vec3d& origin, const vec3d& direction, float s);
        // Moves the target along the highlighted axis by the frame's screen step.
        void drag(D3D::Device::SwapChain* view, float s);
        void draw(bool depthTest, float s);
        // World segment of axis k (0 x, 1 y, 2 z) at scale s.
        void getAxisSegment(int k, float s, vec3d& start, vec3d& end);

        float size;
        float lengthFactor;
        bsphere3d sphere;
        ConeMesh cone;
        Axis::Vertex lines[6];
        uint16_t lineIndices[6];
        EditorJustificationInterface* target;
        matrix3d conePlacements[3];
        bbox3d hitBoxes[3];
        int32_t highlight;
    };

    // Scale handle: a point on each scalable face of the target's box.
    class Scale {
    public:
        Scale() : highlight(0), target(nullptr) {}

        void setTarget(EditorScaleInterface* value) { target = value; }
        EditorScaleInterface* getTarget() const { return target; }
        bool hitTest(const vec3d& origin, const vec3d& direction, float s);
        // Changes the highlighted size by the screen step of its box axis, at least 0.001.
        void drag(D3D::Device::SwapChain* view, float s);
        void draw(bool depthTest, float s);
        // The handle point of axis k (0..2), false when the axis may not be scaled.
        bool getPoint(int k, vec3d& out);

        int32_t highlight;
        EditorScaleInterface* target;
    };

    // Rotation handle: three rings, each open where it crosses the others.
    class Rotation {
    public:
        struct VertexRing {
            vec3d position;
            vec3d normal;
        };
        typedef Mesh<VertexRing, D3DFVF_XYZ | D3DFVF_NORMAL> RingMesh;
        enum State { idle = 0, dragX = 4, dragY = 5, dragZ = 6 };

        Rotation();
        ~Rotation();
        Rotation(const Rotation&) = delete;
        Rotation& operator=(const Rotation&) = delete;

        void setTarget(EditorRotationInterface* value) { target = value; }
        EditorRotationInterface* getTarget() const { return target; }
        // Ring placements in the target's frame, turned by the drag while one runs.
        void update(float s);
        bool hitTest(const vec3d& origin, const vec3d& direction, float s);
        // Starts turning the highlighted ring at the point of the ray on its plane.
        void beginDrag(const vec3d& origin, const vec3d& direction);
        // Turns the target by the angle between the start and the ray's point on the ring's plane.
        void drag(const vec3d& origin, const vec3d& direction, float s);
        // Back to highlighting (the editor ends the drag).
        void endDrag() { state = idle; }
        void draw(bool depthTest, float s);
        // The ring cylinder cut open at x = 0 and z = 0 (appended to ring).
        static void buildRing(RingMesh& ring, float ringSize);

        MeshTools::MeshTrace trace;
        float ringSize;
        RingMesh ring;
        EditorRotationInterface* target;
        matrix3d targetFrame;
        matrix3d ringPlacements[3];
        // 0 nothing, 1-3 ring highlighted, 4-6 ring dragged.
        int32_t state;
        plane3d dragPlane;
        plane3d signPlane;
        vec3d startDirection;
        vec3d currentDirection;
        vec3d startAngles;
        float startValue;
        float angle;

    private:
        // Frame of the target's rotation (and the drag) in its reference frame.
        void frameOf(const vec3d& angles, matrix3d& out);
    };

    // Registers the preview window with the input layer and sets the view's light to grey.
    Editor(D3D::Device::SwapChain* view, Interface* client, float size, int allowedTools);
    // Releases a capture still held and the input layer.
    virtual ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // Without rotation the current tools become move and scale.
    void setAllowedTools(int tools);
    // Rotation allowed: move and scale become rotation and back.
    void toggleTools();
    void resetTools() { currentTools = toolMove | toolScale; }
    int getCurrentTools() const { return currentTools; }
    void setEnabled(bool on) { enabled = on ? 1 : 0; }
    bool isEnabled() const { return enabled != 0; }
    void setZoom(float value) { zoom = value; }
    float getZoom() const { return zoom; }
    void setZoomRange(float minimum, float maximum)
    {
        zoomMinimum = minimum;
        zoomMaximum = maximum;
    }
    float getYaw() const { return yaw; }
    float getPitch() const { return pitch; }
    // On: the move handle moves the view target (its own target is kept); off: it gets it back.
    void setMoveViewTarget(bool on);
    bool hasTarget() const { return move.getTarget() || scale.getTarget(); }
    String getTitle();
    Justification& getMoveHandle() { return move; }
    Scale& getScaleHandle() { return scale; }
    Rotation& getRotationHandle() { return rotation; }
    ViewTarget& getViewTarget() { return viewTarget; }
    bool isMoving() const { return moving != 0; }
    bool isScaling() const { return scaling != 0; }
    bool isRotating() const { return rotating != 0; }
    bool isOrbiting() const { return orbiting != 0; }

    // Once per frame before drawing: mouse, zoom, hover, drags, camera.
    void update();
    // The preview window's mouse messages (button downs and ups).
    void onMouseMessage(UINT message);
    // The active handles when enabled, scaled by the squared zoom.
    void draw();
    void drawAxis() { axis.draw(); }
    // Clears target and depth (1) to the colour (0xAARRGGBB).
    void clearView(uint32_t colour);

private:
    bool active(int tool) const { return (allowedTools & currentTools & tool) != 0; }
    HWND window() const;
    // Hides the cursor and clips it to where it stands; false when it is outside the window.
    bool capture();
    void releaseCapture();
    // Ends a running drag; false when none ran.
    bool endDrag();
    void placeCamera();

    int32_t allowedTools;
    int32_t currentTools;
    D3D::Device::SwapChain* view;
    Interface* client;
    int32_t enabled;
    Cursor mouse;
    Axis axis;
    Justification move;
    Scale scale;
    Rotation rotation;
    int32_t moveHovered;
    int32_t scaleHovered;
    int32_t rotateHovered;
    int32_t moving;
    int32_t scaling;
    int32_t rotating;
    int32_t orbiting;
    int32_t lastCtrl;
    int32_t movingViewTarget;
    float yaw;
    float pitch;
    float zoom;
    float zoomMinimum;
    float zoomMaximum;
    RECT savedClip;
    int32_t captured;
    ViewTarget viewTarget;
    EditorJustificationInterface* savedMoveTarget;
};
