// The wallpaper objects' shared limits in their least form.
#pragma once

struct Wallpaper
{
    // The largest wallpaper texture size (256 or 512).
    static int currentMaxResolution;
    // Pictures may grow beyond their size to the limit.
    static int sizeExtend;
    // Times every wallpaper object was asked to load again.
    static int reloads;
    static void reloadAll() { ++reloads; }
};
