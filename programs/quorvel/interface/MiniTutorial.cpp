// The menu root's thread and sounds.
#include "interface/MiniTutorial.h"

#include <windows.h>

MiniTutorial::MiniTutorial(D3D::Device::SwapChain* swapChainArgument, int layerArgument, float targetAlphaArgument,
                           float fadeSpeedArgument)
    : MenuItem(swapChainArgument, layerArgument, targetAlphaArgument, fadeSpeedArgument), hoverSound(nullptr),
      clickSound(nullptr), thread(this, 0)
{
    root = this;
}

MiniTutorial::~MiniTutorial()
{
    thread.stop(true, INFINITE);
}
