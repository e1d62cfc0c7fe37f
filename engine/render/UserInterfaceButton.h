// A push button of the interface layer: a panel showing one of three software-painted faces of
// a shared style, a caption in the layer above and a four-state mouse machine with hooks.
#pragma once

#include "render/StructTexture.h"
#include "render/TextWidget.h"
#include "render/UserInterfacePanel.h"

class String;

class UserInterface::Button : public UserInterface::Panel
{
public:
    // The faces and caption offset shared by every button that shows it; owned by its creator.
    class Style
    {
    public:
        // All zero, empty handles.
        Style() = default;
        ~Style() { release(); }
        Style(const Style&) = delete;
        Style& operator=(const Style&) = delete;

        // Releases the three textures.
        void release();
        // Zero size and offset, textures released (before a rebuild).
        void clear();
        // Width and height non-zero and all three textures present.
        bool isComplete() const;

        intvec2d size;
        intvec2d textOffset;
        StructTexture normal;
        StructTexture pressed;
        StructTexture hover;
    };

    enum State { stateNormal = 0, statePressedOutside = 1, statePressedInside = 2, stateHover = 3 };
    enum Align { alignLeft = 0, alignCentre = 1, alignRight = 2, alignTop = 3, alignMiddle = 4, alignBottom = 5 };

    // A button on layer with its caption on layer + 1 (font may be null: no caption drawn).
    // Shows the style's normal face when the style is complete.
    Button(D3D::Device::SwapChain* swapChain, int layer, Style* style, const String& caption,
           UIFont::Face* font, int hAlign, int vAlign, float targetAlpha, float fadeSpeed);
    ~Button() override;

    intvec2d getSize() override;
    void show() override;
    void hide() override;
    bool wantsRender() override { return false; }
    bool onLeftDown() override;
    void onLeftHeld() override;
    void onLeftUp() override;
    int onHover(int taken) override;
    void update() override {}
    void draw() override;

    virtual void onLeave() {}
    virtual void onPress() {}
    virtual void onRelease() {}
    virtual void onHoverEnter() {}
    virtual void beforeDraw() {}
    virtual void afterDraw() {}

    // Paints the three faces of style (size, corner radius, outline = base halved, highlight =
    // base x 1.1, both with base's alpha) under the device lock; a complete style is returned
    // unchanged.
    static Style* createStyle(const Color& base, Style* style, const intvec2d& size, int radius,
                              const Color& fillNormal, const Color& fillHover, const Color& fillPressed);
    // texture becomes a one-level A8R8G8B8 texture of the painted surface (rows upside down
    // when flipRows), made under the device lock; false when it could not be made.
    static bool textureFromPaint(StructTexture& texture, const String& name, const surface2d<Color>& paint,
                                 bool flipRows);

    // Shows texture on the panel and takes its size.
    void showFace(const StructTexture& texture);
    // Pixel test at the layer's mouse position.
    bool isMouseOnButton();

    int locked;
    Style* style;
    Text caption;
    int hAlign;
    int vAlign;
    int state;
};
