// The root of a menu tree shown as a small panel with a caption and a close button: its
// sounds, the layout of the whole menu, dragging by the title strip, the receiver of chosen
// items and the worker thread that runs the chosen lesson.
#pragma once

#include "core/Thread.h"
#include "interface/MenuItem.h"
#include "platform/AudioDevice.h"
#include "render/StructTexture.h"

#include <atomic>

class MiniTutorial : public MenuItem, public Thread::Method
{
public:
    // The button that fades its panel out.
    class CloseButton : public UserInterface::Button
    {
    public:
        CloseButton(D3D::Device::SwapChain* swapChain, int layer, MiniTutorial* panel);
        void onRelease() override;

        MiniTutorial* panel;
    };

    struct Vertex
    {
        float x, y, z, rhw;
    };
    struct TexturedVertex
    {
        float x, y, z, rhw, u, v;
    };

    // Pixels that stay inside the window when the panel is dragged against an edge.
    static constexpr int kKeepInside = 7;

    MiniTutorial(D3D::Device::SwapChain* swapChain, int layer, float targetAlpha, float fadeSpeed);
    // Stops the lesson thread and waits for it.
    ~MiniTutorial() override;

    // The panel's look: caption in font and colour, position, border width and the panel
    // colour from which the dark and light colours derive; the border texture is painted when
    // a device exists.
    void setUpPanel(const String& captionText, UserInterface::UIFont::Face* font, const Color& captionColour,
                    const intvec2d& at, float border, const Color& panelColour);

    // Lays the whole menu out (rebuild repaints the styles; direction 0 left, 2 right).
    virtual void layoutMenu(int rebuild, int direction) = 0;
    // Every pressed item with its name, before anything else.
    virtual void onItemChosen(MenuItem* item, const String& name) = 0;
    // The chosen leaf's lesson, on the lesson thread.
    virtual void runItem(MenuItem* item, const String& name);

    // Caption width + 2 borders + the close button + 7.
    int minimumWidth();
    // Width from the widest first-level caption, the sub items placed below the title strip.
    void layout(bool rebuild, int direction);
    // The title strip, the close button's place and the plate's quads from the position.
    void buildGeometry();
    // The close button fades the panel, the caption and the open items out.
    void fadeOutPanel();
    // A fade began: the owner keeps frames coming until it ends.
    virtual void onFadeStarted() {}

    // Starts the lesson of name on the lesson thread unless one runs (main thread).
    bool startLesson(MenuItem* item, const String& name);
    // Asks the lesson thread to stop and waits for it, answering messages that the thread
    // sends to this one meanwhile (main thread).
    void stopLessonThread();
    // False once the lesson thread was asked to stop; every wait of a lesson tests it.
    bool isLessonThreadRunning() const { return !thread.isStopRequested(); }
    bool isLessonRunning() { return thread.hasHandle(); }

    int run(Thread* thread, int parameter) override;

    Rect getRect() override;
    intvec2d getSize() override { return intvec2d(width, height); }
    bool isMouseThrough() override;
    bool onLeftDown() override;
    void onLeftHeld() override;
    void onLeftUp() override;
    int onHover(int taken) override;
    void draw() override;
    void showSubItems() override;
    void hide() override;

    // Played by the items; not owned.
    Audio::SoundData* hoverSound;
    Audio::SoundData* clickSound;
    Thread thread;
    UserInterface::Text title;
    CloseButton closeButton;
    int dragging;
    int width;
    int height;
    Rect titleRect;
    intvec2d dragOffset;
    float borderWidth;
    StructTexture edgeTexture;
    Vertex plate[24];
    TexturedVertex corners[8];
    Color dark;
    Color light;
    Color panel;
    // The lesson name when no item starts it.
    String lessonName;
};
