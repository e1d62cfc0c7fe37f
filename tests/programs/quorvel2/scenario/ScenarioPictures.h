// Expectations of the scenario's pictures, computed from the room's geometry (a box of
// 10·aspect × 10 × 10 around (0, 0, 3.1), the floor at z = 8.1, up is −z) and the default
// design's two colours; the frame's camera places them on the picture.
#pragma once

#include "ScenarioSession.h"

#include <string>
#include <vector>

struct RoomBox
{
    float minX, maxX, minY, maxY, minZ, maxZ;
    // The room of a window with this width and height.
    static RoomBox forView(int width, int height);
    bool contains(float x, float y, float z, float margin) const;
};

// True when the pixel is a shade of the design's colours: a non-negative mix of colour A and
// colour B (lit more or less brightly) within a tolerance, and not black.
bool inDesignColours(uint32_t pixel);

// Share of the wall and floor sample points (inset from the edges, away from the bodies, on the
// picture) whose pixels are in the design's colours; sampled gets their number. Pixels ~0u
// (covered) are not sampled.
double surfaceShare(const Frame& frame, const Picture& picture, const std::vector<const EntityRecord*>& bodies,
                    int& sampled);

// Something other than the walls and floor is drawn where the body's position projects.
bool bodyShown(const Frame& frame, const Picture& picture, const EntityRecord& body, std::string& why);
// Pixels of the colour (0xRRGGBB, by hue) near where the body projects: its picture.
bool pictureShown(const Frame& frame, const Picture& picture, const EntityRecord& body, uint32_t colour);
// Light pixels (lettering) near and below where the body projects, brighter than on the
// reference picture taken with the cursor far from every body: its caption.
bool captionShown(const Frame& frame, const Picture& picture, const Picture& reference, const EntityRecord& body);
// Share of the caption's region (as captionShown looks at it) that other windows cover on the
// picture (pixels ~0u).
double captionCovered(const Frame& frame, const Picture& picture, const EntityRecord& body);

// The screenshot's part under the window's client area, pixels covered by other top-level
// windows set to ~0u.
bool windowPicture(HWND window, HWND desktopWindow, Picture& picture, std::string& why);
