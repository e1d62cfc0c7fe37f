// The previous desktop's options in their least form: the defaults, held in memory.
#pragma once

#include "core/String.h"

#include <windows.h>

#include <stdint.h>

class Settings
{
public:
    // The caption font: face name, height, flags (1 bold, 2 italic, 4 the second font).
    struct FontRecord
    {
        wchar_t faceName[32];
        int32_t height;
        int32_t flags;
    };

    Settings();

    // The options of the registry and the theme named on the command line; the defaults here.
    void load(const wchar_t* commandLine);

    const String& getDisplayDevice() const { return displayDevice; }
    void setDisplayDevice(const String& name) { displayDevice = name; }
    // The modeless settings dialog; null while it is closed.
    HWND getDialog() const { return dialog; }
    void openDialog() {}

    // The display device's name, "Multimonitor" for all monitors.
    String displayDevice;
    int antialiasing;
    int bloom;
    int sound;
    int fadeInFilenames;
    int dynMousePointer;
    int wallpaperKeystroke;
    FontRecord font;
    HWND dialog;
};

extern Settings* settings;
