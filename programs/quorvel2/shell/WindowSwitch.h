// The cross-fade of a room or design change: a picture of the old view, the change made behind
// it, and the picture fading away.
#pragma once

#include "shell/Window.h"

#include "render/TextWidget.h"

class BasePackage;
class RenderTexture;

class Window::Switch
{
public:
    // The design change's steps in the design manager and the room; tests replace them.
    struct DesignSteps
    {
        // Loads the design package; false when it is damaged.
        bool (*load)(BasePackage* design);
        // The window's room takes the design with its settings.
        void (*apply)(Window* window, BasePackage* design);
        // A package of an older version gets a new preview picture and is saved.
        void (*refreshOldPackage)(BasePackage* design);
        // The window manager runs the room's delayed action after milliseconds.
        void (*scheduleDelayedAction)(Room* room, int milliseconds);
    };
    static DesignSteps steps;

    // Fade rate per time step.
    static constexpr float fadeRate = 0.05f;

    // A room change: the notice shows and the snapshot is taken.
    Switch(Window* window, Room* room, bool releaseCurrent, bool deleteCurrent);
    // A design change: the snapshot is taken.
    Switch(Window* window, BasePackage* design);
    ~Switch();
    Switch(const Switch&) = delete;
    Switch& operator=(const Switch&) = delete;

    // One frame: waits for the closed menu bar, then makes the change, then fades; false when
    // finished.
    bool step();
    // The fading picture over width x height.
    void draw(int width, int height);

    float getProgress() const { return progress; }
    int getAlpha() const { return alpha; }
    RenderTexture* getSnapshot() const { return snapshot; }
    UserInterface::Text* getText() const { return text; }

private:
    void takeView();
    void showLoadingText();
    void takeSnapshot();
    void changeRoom();
    // False when the design is damaged (after its message box).
    bool changeDesign();

    Window* window;
    Room* room;
    BasePackage* design;
    RenderTexture* snapshot;
    int viewWidth;
    int viewHeight;
    float aspect;
    float progress;
    UserInterface::UIFont::Face* font;
    UserInterface::Text* text;
    int alpha;
    int releaseCurrent;
    int deleteCurrent;
};
