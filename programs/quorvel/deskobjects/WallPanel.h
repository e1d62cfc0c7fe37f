// What the web-link panels and the picture board share: a thin box hanging on a wall whose
// front shows a picture, its animation job and wall fixation, a grab or (with Shift) a scaling
// on a left press, the hover cursor and the shared bounds.
#pragma once

#include "deskobjects/Decoration.h"
#include "workspace/Job.h"

#include "render/StructTexture.h"

class WallPanel : public Decoration
{
public:
    WallPanel(EntityManager* scene, const String& name);
    ~WallPanel() override;

    Job* getJob() override { return &job; }
    Fixation* getFixation() override { return &fixation; }
    bool isBusy() const override;
    // The object's box with its half-extents times 0.75, 0.75 and 1.05.
    void getBounds(OrientedBox& box) const override;
    void frame() override;

    // The panels' meshes freed (shut-down).
    static void freeSharedResources();

protected:
    // The panel box of size (width, height, depth) named name; the front shows picture (with
    // clamped addressing only the last two faces built take the picture). Nothing without a
    // view or device. The mesh is shared by name with the other panels of that name.
    void buildPanel(const wchar_t* name, const vec3d& size, bool pictureFront);
    // Places the object, then its body: one box of its bounds, the scale, its limits, mass
    // factor 2 and the shadow. False (the object hidden) when it could not be placed.
    bool placeAndBuild(int mode, float startScale, float minScale, float maxScale);
    // Left press: a grab, or with Shift a scaling. Hover: the cursor.
    void pressOrHover(EntityManager::PickEvent& event);
    // The panel's first texture becomes picture.
    void showPicture(StructTexture& picture);

    EntityManager::SubEntity* panel;
    bbox3d panelBox;
    Job job;
    Fixation fixation;
};
