// The icon and thumbnail worker as the shell drives it; no images here.
#pragma once

class FileImageManager
{
public:
    // Starts the worker.
    void start();
    // Stops the worker.
    void stop();
    // Hands finished images to their items (per frame).
    void update();
};

extern FileImageManager* fileImageManager;
