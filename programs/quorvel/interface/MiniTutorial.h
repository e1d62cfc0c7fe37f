// The root of a menu tree: its sounds, the layout of the whole menu, the receiver of chosen
// items and the worker thread that runs the chosen lesson.
#pragma once

#include "core/Thread.h"
#include "interface/MenuItem.h"
#include "platform/AudioDevice.h"

class MiniTutorial : public MenuItem, public Thread::Method
{
public:
    MiniTutorial(D3D::Device::SwapChain* swapChain, int layer, float targetAlpha, float fadeSpeed);
    // Stops the lesson thread and waits for it.
    ~MiniTutorial() override;

    // Lays the whole menu out (rebuild repaints the styles; direction 0 left, 2 right).
    virtual void layoutMenu(int rebuild, int direction) = 0;
    // Every pressed item with its name.
    virtual void onItemChosen(MenuItem* item, const String& name) = 0;

    // Played by the items; not owned.
    Audio::SoundData* hoverSound;
    Audio::SoundData* clickSound;
    Thread thread;
};
