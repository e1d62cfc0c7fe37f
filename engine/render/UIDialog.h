// In-scene dialogs of the interface layer: a framed window with a title bar, rounded upper
// corners and a close button, dragged by its title; and the text dialog that grows to its text.
#pragma once

#include "render/StructTexture.h"
#include "render/TextWidget.h"
#include "render/UserInterfaceButton.h"

class String;

class UserInterface::UIDialog : public UserInterface::Widget
{
public:
    static constexpr int kTitleHeight = 25;
    static constexpr int kBorder = 7;

    // The button that fades its dialog out when released over it.
    class CloseButton : public UserInterface::Button
    {
    public:
        CloseButton(D3D::Device::SwapChain* swapChain, int layer, UIDialog* dialog);
        void onRelease() override;

        // The one close-button style of the program, painted on first use (under the device
        // lock) and kept while complete.
        static Style* sharedStyle();
        // Releases the shared style's textures (shut-down).
        static void releaseSharedStyle();

        UIDialog* dialog;
    };

    struct Vertex
    {
        float x, y, z, rhw;
    };
    struct TexturedVertex
    {
        float x, y, z, rhw, u, v;
    };

    // Hidden at alpha 0 at (x, y), inserted at layer; title and close button on layer + 1.
    UIDialog(D3D::Device::SwapChain* swapChain, int x, int y, const intvec2d& size, float edgeSize, int layer,
             const String& title, UIFont::Face* font, const Color& base, const Color& client,
             const Color& titleColour, float targetAlpha, float fadeSpeed);
    ~UIDialog() override;

    Rect getRect() override;
    intvec2d getSize() override { return size; }
    bool wantsRender() override { return false; }
    // Outside x..x + width, y..y + height (bounds inside).
    bool isMouseThrough() override;
    // Starts a drag when the pointer is on the title bar.
    bool onLeftDown() override;
    void onLeftHeld() override;
    void onLeftUp() override;
    int onHover(int taken) override;
    void update() override {}
    void draw() override;
    // Shows the close button and the title and fades in.
    virtual void open();

    void setTitle(const String& text);
    void setPosition(int x, int y);
    // Title bar, frame lines, faces and corner quads from the position and size.
    void layout();

    Text title;
    CloseButton closeButton;
    int dragging;
    intvec2d size;
    Rect titleRect;
    intvec2d dragOffset;
    float edgeSize;
    StructTexture edgeTexture;
    Vertex lines[16];
    Vertex faces[24];
    TexturedVertex corners[8];
    Color dark;
    Color light;
    Color base;
    Color client;
};

class UserInterface::TextDialog : public UserInterface::UIDialog
{
public:
    // A dialog width x 30 with the body text at (10, 28), wrapped at width - 17.
    TextDialog(D3D::Device::SwapChain* swapChain, int x, int y, float edgeSize, int layer, const String& title,
               UIFont::Face* font, const Color& base, const Color& titleColour, float targetAlpha,
               float fadeSpeed, int width, const Color& client);
    ~TextDialog() override;

    // Lays the text out; the height becomes trunc(text height) + 38.
    void setText(const String& text);
    void setTextColour(const Color& colour);
    void open() override;

    Text body;
};
