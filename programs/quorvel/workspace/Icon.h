// The icons' shared look in its least form: the caption and pointer switches, the colours and
// the material style, held for the icons that read them.
#pragma once

#include "core/String.h"

#include <stdint.h>

struct Icon
{
    static int fadeInFilenames;
    static float fadeInDistance;
    static int dynamicPointer;
    static int shortcutArrows;
    // A8R8G8B8.
    static uint32_t highlightColour;
    static uint32_t textHighlightColour;
    static uint32_t captionColour;
    static int captionWidth;

    // The icons' material: 0 metal, 1 wood, 2 ultraviolet, 3 the user's picture, 4 black glass.
    struct Style
    {
        static int number;
        static String picture;
        // How much of the room the icons reflect, 0 to 100.
        static int transparency;
        // Icons asked to reload their pictures (links only counted apart).
        static int refreshes;

        // Nothing when n is current and force is false.
        static void set(int n, bool force);
        static void setPicture(const String& path) { picture = path; }
        static const String& getPicture() { return picture; }
        static void refreshIcons(bool) { ++refreshes; }
    };
};
