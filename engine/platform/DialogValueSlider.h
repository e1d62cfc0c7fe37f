// Value editors of settings dialogs: a trackbar and a read-only text kept in step with a
// float, an integer, two floats or a vector.
#pragma once

#include "platform/DialogTools.h"

#include <windows.h>

#include <stdint.h>

struct vec2d;
struct vec3d;

// One trackbar (range 0..steps) standing for a number between minimum and maximum.
class DialogTools::Slider
{
public:
    // What the last message did.
    enum { Unchanged = 0, Changed = 1, Released = 2 };

    Slider();
    // The trackbar's range 0..steps, page size steps / 10.
    void setSteps();
    // Puts the trackbar at the position standing for v (clamped to the range); value
    // becomes the number that position stands for.
    void show(float v);
    // changeState for the message: Changed when the trackbar's WM_NOTIFY finds a new
    // position, Released on its TB_ENDTRACK, else Unchanged.
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    HWND dialog;
    int32_t changeState;
    int32_t trackbarId;
    int32_t steps;
    float minimum, maximum;
    float value;
};

// A float editor.
class DialogTools::ValueSlider
{
public:
    ValueSlider();
    // steps below 1 become 1; value starts at minimum.
    void init(int steps, float* target, int trackbarId, int textId, int decimals, float minimum,
              float maximum, bool live);
    // Binds the editor to the dialog, shows *target and writes the text.
    void attach(HWND dialog);
    // Shows *target and writes the text.
    void refresh(HWND dialog);
    // Feeds a dialog message; a changed value goes to *target and the text. Live editors:
    // true when the value changed; others: true when the thumb was let go.
    bool handleMessage(HWND dialog, WPARAM wParam, UINT message, LPARAM lParam);
    void writeText();

    float* target;
    int32_t textId;
    int32_t decimals;
    int32_t live;
    Slider slider;
};

// An integer editor, in plain steps or in doublings.
class DialogTools::IntValueSlider
{
public:
    IntValueSlider();
    void init(int steps, int32_t* target, int trackbarId, int textId, int minimum, int maximum,
              bool live, bool powerOfTwo);
    void attach(HWND dialog);
    void refresh(HWND dialog);
    bool handleMessage(HWND dialog, WPARAM wParam, UINT message, LPARAM lParam);
    void writeText();

    int32_t* target;
    int32_t textId;
    int32_t live;
    int32_t powerOfTwo;
    Slider slider;

private:
    void showTarget();
};

// Two floats, one trackbar each.
class DialogTools::Vec2ValueSlider
{
public:
    Vec2ValueSlider();
    void init(int steps, const int (&trackbarIds)[2], vec2d* target, int textId, int decimals,
              float minimum, float maximum, bool live);
    void attach(HWND dialog);
    void refresh(HWND dialog);
    bool handleMessage(HWND dialog, WPARAM wParam, UINT message, LPARAM lParam);
    void writeText();

    vec2d* target;
    int32_t textId;
    int32_t decimals;
    int32_t live;
    Slider sliders[2];
};

// A vector, one trackbar per component.
class DialogTools::Vec3ValueSlider
{
public:
    Vec3ValueSlider();
    void init(int steps, const int (&trackbarIds)[3], vec3d* target, int textId, int decimals,
              float minimum, float maximum, bool live);
    void attach(HWND dialog);
    void refresh(HWND dialog);
    bool handleMessage(HWND dialog, WPARAM wParam, UINT message, LPARAM lParam);
    void writeText();

    vec3d* target;
    int32_t textId;
    int32_t decimals;
    int32_t live;
    Slider sliders[3];
};
