// The graphics-quality dialog: eleven presets on one slider with a frame-rate detection, or
// the five settings one by one, applied at once to every window; a frame-rate meter.
#pragma once

#include "dialogs/Dialog.h"

#include "platform/DialogHyperLink.h"
#include "platform/DialogTemplate.h"
#include "platform/DialogValueSlider.h"

#include <windows.h>

#include <cstdint>

class Antialiasing;
class Window;

class Dialog::Performance : public Template
{
public:
    // One measured quality level.
    struct Sample
    {
        Sample() : level(0), fps(0.0f), score(0.0f) {}
        // score = |fps - target|.
        void scoreAgainst(float target);

        int32_t level;
        float fps;
        float score;
    };

    // Levels 0 to 10.
    static constexpr int levelCount = 11;

    // Needs globalSettings: the two sliders edit its quality level and shadow.
    Performance();
    // An open dialog's window goes first.
    ~Performance() override;

    // Opens the dialog modeless over the window (an open one comes to the front) and wakes
    // the window's standby.
    void open(Window* owner);
    // Destroys the window, asks the registry to delete this dialog and saves the settings.
    void close(INT_PTR result = 0) override;
    // Centred over the window's handle (size kept); nothing without a window.
    void placeOverOwner();

    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The preset of the level (-1: the stored quality level) into the settings, the controls
    // and every window.
    void applyLevel(int level);
    // Every window's room lights: shadow map on or off, softness for the window's view.
    void applyShadows();
    // The device record's multisampling from the setting; a device reset only on a change.
    void applyAntialiasing();
    // Target and level from the rates at levels 0 and 10 (level held to 0..10).
    void estimateLevel();
    void startMeasure();
    // Frames per second since startMeasure.
    float measuredFps() const;
    // The sample becomes the best when its score is at most the best so far.
    void takeBest(const Sample& sample);

    // Fills the record with the device's multisampling modes; tests replace it.
    static void (*queryMultisampling)(Antialiasing& modes);
    // The measurement's clock (timeGetTime); tests replace it.
    static DWORD (*clock)();

    Window* window;
    int32_t maxSamples;
    int32_t measureStartFrame;
    uint32_t measureStartTime;
    DialogTools::IntValueSlider qualitySlider;
    DialogTools::IntValueSlider shadowSlider;
    int32_t phase;
    Sample samples[levelCount];
    float bestScore;
    float target;
    int32_t low;
    int32_t high;
    int32_t level;
    int32_t bestLevel;
    DialogTools::HyperLink hyperlink;

private:
    enum TimerId { meterTimer = 0, measureTimer = 1, waitTimer = 2 };

    void initDialog();
    void setTexts();
    void updateControls();
    // Selects the combo box entry of the antialiasing setting; the selection stays when
    // there is none.
    void selectAntialiasingEntry();
    void onAntialiasingChosen();
    void startDetection();
    // The step at the end of a measurement; true when the detection ended.
    bool detectionStep(float fps);
    void endDetection();
    void refreshEnvMap();
};
