// Picture expectations of the scenario (see ScenarioPictures.h).
#include "ScenarioPictures.h"

#include "RootScreenShot.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The default design's colours A and B (red, green, blue).
const float colourA[3] = {34.0f, 92.0f, 216.0f};
const float colourB[3] = {13.0f, 156.0f, 239.0f};
// Largest distance of a pixel from the mixes of A and B, relative to its brightness.
const float colourTolerance = 0.2f;

// The top byte is dropped, so the ~0u mark of a covered pixel would read as white (255, 255, 255).
// Callers have to filter that mark out first.
void channels(uint32_t pixel, float c[3])
{
    c[0] = float((pixel >> 16) & 255);
    c[1] = float((pixel >> 8) & 255);
    c[2] = float(pixel & 255);
}

float dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Calls visit for the pixels within radius of (cx, cy) that are not covered; returns how many.
template<class Visit>
int around(const Picture& picture, float cx, float cy, int radius, Visit visit)
{
    int seen = 0;
    // Walks the square of side 2 * radius + 1 and keeps the disc inside it. The square starts from
    // the truncated centre, while the distance is measured from the exact one.
    for (int y = int(cy) - radius; y <= int(cy) + radius; ++y)
        for (int x = int(cx) - radius; x <= int(cx) + radius; ++x) {
            const uint32_t p = picture.at(x, y);
            if (p == ~0u || (x - cx) * (x - cx) + (y - cy) * (y - cy) > float(radius * radius))
                continue;
            ++seen;
            visit(p);
        }
    return seen;
}

} // namespace

RoomBox RoomBox::forView(int width, int height)
{
    // A window of 1600 x 800 has aspect 2, so x runs from -10 to 10 while y stays at -5 to 5 and z
    // at -1.9 to 8.1. A height of 0 falls back to a cube instead of dividing by zero.
    const float aspect = height > 0 ? float(width) / float(height) : 1.0f;
    return {-5.0f * aspect, 5.0f * aspect, -5.0f, 5.0f, 3.1f - 5.0f, 3.1f + 5.0f};
}

// A positive margin widens the box on all six sides, a negative one shrinks it; points exactly on
// the limit count as inside.
bool RoomBox::contains(float x, float y, float z, float margin) const
{
    return x >= minX - margin && x <= maxX + margin && y >= minY - margin && y <= maxY + margin &&
           z >= minZ - margin && z <= maxZ + margin;
}

bool inDesignColours(uint32_t pixel)
{
    float c[3];
    channels(pixel, c);
    const float length = std::sqrt(dot(c, c));
    // Without this test pure black would pass: its mix is a = b = 0 with a residual of 0, which is
    // within a tolerance of 0.
    if (std::max(c[0], std::max(c[1], c[2])) < 16.0f)
        return false;
    // Least squares c ≈ a·A + b·B with a, b ≥ 0.
    const float aa = dot(colourA, colourA), bb = dot(colourB, colourB), ab = dot(colourA, colourB);
    const float ca = dot(c, colourA), cb = dot(c, colourB);
    // Not zero, because A and B are not multiples of each other.
    const float determinant = aa * bb - ab * ab;
    float a = (ca * bb - cb * ab) / determinant;
    float b = (cb * aa - ca * ab) / determinant;
    // A negative weight means the best allowed mix lies on the edge where that weight is 0, so the
    // other one is fitted again alone. Pure red (255, 0, 0) gives b of about -2.1; b becomes 0 and
    // a becomes 8670 / 56276, about 0.15.
    if (a < 0.0f) {
        a = 0.0f;
        b = std::max(0.0f, cb / bb);
    } else if (b < 0.0f) {
        b = 0.0f;
        a = std::max(0.0f, ca / aa);
    }
    float residual = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float d = c[i] - a * colourA[i] - b * colourB[i];
        residual += d * d;
    }
    // Scaling the limit by the pixel's length treats dim and bright shades alike. White is
    // rejected: its residual is about 244 against a limit of about 88.
    return std::sqrt(residual) <= colourTolerance * length;
}

double surfaceShare(const Frame& frame, const Picture& picture, const std::vector<const EntityRecord*>& bodies,
                    int& sampled)
{
    const RoomBox box = RoomBox::forView(picture.width, picture.height);
    // Points on each of the six faces, a grid inset by half a unit.
    std::vector<std::array<float, 3>> points;
    // Ten positions each way on six faces make 600 candidate points, before the filters below.
    const int steps = 9;
    for (int i = 0; i <= steps; ++i)
        for (int j = 0; j <= steps; ++j) {
            const float u = 0.05f + 0.9f * float(i) / steps, v = 0.05f + 0.9f * float(j) / steps;
            const float x = box.minX + (box.maxX - box.minX) * u, y = box.minY + (box.maxY - box.minY) * v;
            // Despite their names, yz is a z coordinate and xz a y coordinate. On the x faces v
            // already runs along z, so y has to follow u; with v for both, the points would lie on
            // a diagonal.
            const float yz = box.minZ + (box.maxZ - box.minZ) * v, xz = box.minY + (box.maxY - box.minY) * u;
            points.push_back({x, y, box.maxZ});
            points.push_back({x, y, box.minZ});
            points.push_back({box.minX, xz, yz});
            points.push_back({box.maxX, xz, yz});
            points.push_back({x, box.minY, yz});
            points.push_back({x, box.maxY, yz});
        }
    int matched = 0;
    sampled = 0;
    for (const auto& point : points) {
        float px, py;
        if (!frame.project(point[0], point[1], point[2], px, py) || px < 4 || py < 4 || px > picture.width - 5 ||
            py > picture.height - 5)
            continue;
        // Away from every body and from where a body covers the point on the picture.
        bool nearBody = false;
        for (const EntityRecord* body : bodies) {
            float bx, by;
            const float dx = body->x() - point[0], dy = body->y() - point[1], dz = body->z() - point[2];
            if (dx * dx + dy * dy + dz * dz < 1.5f * 1.5f ||
                (frame.project(body->x(), body->y(), body->z(), bx, by) &&
                 (bx - px) * (bx - px) + (by - py) * (by - py) < 60.0f * 60.0f))
                nearBody = true;
        }
        const uint32_t pixel = picture.at(int(px), int(py));
        if (nearBody || pixel == ~0u)
            continue;
        // Counted before the colour test, so sampled is the denominator of the share.
        ++sampled;
        if (inDesignColours(pixel))
            ++matched;
    }
    // A share of 0 can also mean that no point was usable; only sampled tells the two apart.
    return sampled ? double(matched) / sampled : 0.0;
}

bool bodyShown(const Frame& frame, const Picture& picture, const EntityRecord& body, std::string& why)
{
    float px, py;
    if (!frame.project(body.x(), body.y(), body.z(), px, py) || px < 0 || py < 0 || px >= picture.width ||
        py >= picture.height) {
        why = "its position lies outside the picture";
        return false;
    }
    int other = 0;
    // Near-black pixels count as other too, since inDesignColours rejects them.
    const int seen = around(picture, px, py, 10, [&](uint32_t p) { other += inDesignColours(p) ? 0 : 1; });
    why = std::to_string(other) + " of " + std::to_string(seen) + " pixels at (" + std::to_string(int(px)) + ", " +
          std::to_string(int(py)) + ") differ from the walls and floor";
    // At least half of the visible pixels must differ. The check of seen matters because 0 * 2 >=
    // 0 would accept a spot that is entirely covered.
    return seen > 0 && other * 2 >= seen;
}

bool pictureShown(const Frame& frame, const Picture& picture, const EntityRecord& body, uint32_t colour)
{
    float px, py;
    if (!frame.project(body.x(), body.y(), body.z(), px, py))
        return false;
    float want[3];
    channels(colour, want);
    const float wantLength = std::sqrt(dot(want, want));
    int hits = 0;
    around(picture, px, py, 40, [&](uint32_t p) {
        float c[3];
        channels(p, c);
        const float length = std::sqrt(dot(c, c));
        // The same hue at any brightness: a small angle between the colours.
        if (length > 40.0f && dot(c, want) / (length * wantLength) > 0.97f)
            ++hits;
    });
    return hits >= 12;
}

bool captionShown(const Frame& frame, const Picture& picture, const Picture& reference, const EntityRecord& body)
{
    float px, py;
    if (!frame.project(body.x(), body.y(), body.z(), px, py))
        return false;
    int hits = 0;
    for (int y = int(py); y <= int(py) + 80; ++y)
        for (int x = int(px) - 60; x <= int(px) + 60; ++x) {
            // Both pictures are read at the same coordinates, so the comparison holds only if they
            // share size and camera view.
            const uint32_t p = picture.at(x, y), before = reference.at(x, y);
            if (p == ~0u || before == ~0u)
                continue;
            float c[3], b[3];
            channels(p, c);
            channels(before, b);
            // Light lettering blended over the room: every channel brighter than before.
            const float low = std::min(c[0], std::min(c[1], c[2]));
            const float lowBefore = std::min(b[0], std::min(b[1], b[2]));
            // The weakest channel decides, so a strongly blue wall is not taken for lettering.
            // White blended half over (34, 92, 216) gives about (144, 173, 235): the lowest
            // channel rises from 34 to 144, a hit.
            if (low >= 120.0f && low - lowBefore >= 40.0f)
                ++hits;
        }
    return hits >= 12;
}

double captionCovered(const Frame& frame, const Picture& picture, const EntityRecord& body)
{
    float px, py;
    if (!frame.project(body.x(), body.y(), body.z(), px, py))
        return 0.0;
    int covered = 0, all = 0;
    // These bounds must stay the same as in captionShown, or the share describes another region.
    for (int y = int(py); y <= int(py) + 80; ++y)
        for (int x = int(px) - 60; x <= int(px) + 60; ++x) {
            ++all;
            covered += picture.at(x, y) == ~0u ? 1 : 0;
        }
    return double(covered) / all;
}

namespace {

struct Covering
{
    HWND desktopWindow;
    std::vector<RECT> rects;
};

BOOL CALLBACK collectCovering(HWND window, LPARAM data)
{
    Covering* covering = reinterpret_cast<Covering*>(data);
    // Stops the walk before the desktop window's own rectangle is stored; windows further down
    // cannot cover it.
    if (window == covering->desktopWindow)
        return FALSE;
    RECT rect;
    // Hidden windows have a rectangle as well but cover nothing.
    if (IsWindowVisible(window) && GetWindowRect(window, &rect))
        covering->rects.push_back(rect);
    return TRUE;
}

} // namespace

bool windowPicture(HWND window, HWND desktopWindow, Picture& picture, std::string& why)
{
    RootScreenShot shot;
    if (!shot.take()) {
        why = "screenshot: " + shot.why();
        return false;
    }
    RECT client;
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    // Top-level windows above the stand-in's (EnumWindows walks from the top).
    Covering covering = {desktopWindow, {}};
    // EnumWindows also returns FALSE when the callback ends the walk, so its result is not a sign
    // of failure here.
    EnumWindows(collectCovering, reinterpret_cast<LPARAM>(&covering));
    // A client rectangle starts at (0, 0), so right and bottom are the width and height.
    picture.width = client.right;
    picture.height = client.bottom;
    // Everything starts as covered; the loop fills in only the pixels that no collected rectangle
    // contains.
    picture.pixels.assign(size_t(picture.width) * size_t(picture.height), ~0u);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const POINT at = {origin.x + x, origin.y + y};
            bool covered = false;
            for (const RECT& rect : covering.rects)
                covered = covered || PtInRect(&rect, at);
            if (!covered)
                picture.pixels[size_t(y) * picture.width + x] = shot.pixel(at.x, at.y);
        }
    return true;
}
