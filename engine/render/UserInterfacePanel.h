// A widget that draws one texture as a screen rectangle, with cropping, an anchor point, a
// texture transform and a per-texel opacity test for the mouse; and the screen line of menu
// separators.
#pragma once

#include "render/ShaderMethod.h"
#include "render/UserInterfaceWidget.h"

class UserInterface::Panel : public UserInterface::Widget
{
public:
    // The panel's material: the first texture and its stage-0 transform, clamped addressing,
    // optional alpha blending and the sampler filter.
    class Shader : public ShaderMethod
    {
    public:
        // CLAMP addressing, blending off, LINEAR filtering.
        Shader();
        ~Shader() override;
        virtual void begin(const Color& colour);
        virtual void end();

        int blend;
        int filter;
    };

    struct Crop
    {
        float left, right, top, bottom;
    };

    // Draws through shader, or through its own one when shader is null; the drawn size is the
    // level-0 size of the shader's first texture. Inserted at layer.
    Panel(D3D::Device::SwapChain* swapChain, Shader* shader, int layer, float targetAlpha, float fadeSpeed);

    Rect getRect() override;
    intvec2d getSize() override;
    // Not over an opaque texel at the layer's mouse position.
    bool isMouseThrough() override;
    void draw() override;

    void setSize(float newWidth, float newHeight);
    // Shows texture and takes the size of its top level; nothing for null.
    void setTexture(const StructTexture* texture);
    // Drawn at its own position plus the parent's, with the parent's opacity and visibility.
    void setParent(Widget* newParent) { parent = newParent; }
    // True when (x, y) lies in the last drawn rectangle (edges included) over a texel whose
    // alpha is not 0; also true when the texture cannot be described or read.
    bool isOpaqueAt(int y, int x);
    Shader* getShader() const { return shader; }

    Shader* shader;
    Shader ownShader;
    Crop crop;
    int showFrame;
    float width;
    float height;
    intvec2d drawnOrigin;
    intvec2d textureOrigin;
    Rect screenRect;
    Widget* parent;
    intvec2d savedPosition;
};

// A screen-space line: two vertices (x, y, z = 0, reciprocal w = 0).
struct ScreenLine
{
    struct Vertex
    {
        float x, y, z, rhw;
    };
    Vertex points[2];

    ScreenLine();
    ScreenLine(const vec2d& from, const vec2d& to);
};

// One line in the colour through the texture factor; blended when the colour is not opaque.
void drawScreenLine(const ScreenLine& line, const Color& colour);
