// Shared set-up of the instance tests: the placed-decoration room, its folder model on a
// scratch folder of files, decorations bound to those items, and frames drawn off screen.
#pragma once

#include "PlacedFixture.h"

#include "OffscreenTarget.h"

#include "items/IconManagerIcon.h"

#include <string>
#include <vector>

class InstancesTest : public PlacedTest
{
protected:
    static constexpr int side = 256;

    void SetUp() override;
    void TearDown() override;

    // Files of those names in the scratch folder, shown by the room's icon manager.
    void showFiles(const std::vector<std::wstring>& names);
    // The room's icon of the display name, or null.
    IconManager::Icon* icon(const std::wstring& displayName);
    // A decoration of the package at position, standing for item (may be null), without a
    // rigid body; its world matrix is the rotation about y by degrees, then the position.
    Decoration* standing(DecoManager::Package* source, const vec3d& position, float degrees,
                         FolderManager::Item* item);
    // A picture of w x h texels of colour left (left half) and right (right half).
    static void makePicture(StructTexture& texture, uint32_t left, uint32_t right);
    // Draws the decoration's sub-entities (and, with ui, the view's widgets) off screen.
    bool frame(OffscreenTarget& target, Decoration* decoration, bool ui);

    FileTestFolder files;
    Design::Package* design = nullptr;
};
