// The decoration editor's page values: their starting values and the slider editors bound
// to them.
#include "dialogs/CreateDecoration.h"

#include "decorations/DecoPhysics.h"

#include "resources/CreateDecorationResources.h"

// Binds the editor's sliders to the values they edit and gives those values their start. Each
// slider receives the address of its value, so the bound field has to outlive it. Most addresses
// lie in the editor itself, but the physics sliders point into the package present at the time of
// the call. initEditorValues then fills some of the bound fields and refreshes the rotation
// sliders where their page exists.
void Dialog::CreateDecoration::initSliders()
{
    mipmapSlider.init(6, &mipmapLevels, IDC_MESH_MIPMAP, IDC_MESH_MIPMAP_TEXT, 0, 6, true, false);
    gouraudSlider.init(100, &gouraudFactor, IDC_MESH_GOURAUD, IDC_MESH_GOURAUD_TEXT, 2, 0.0f, 1.0f, false);
    scalingSlider.init(200, &textureScaling, IDC_SHADER_SCALING, IDC_SHADER_SCALING_TEXT, 1, 1.0f, 10.0f, true);
    specularSlider.init(200, &specularPower, IDC_SHADER_POWER, IDC_SHADER_POWER_TEXT, 1, 0.0f, 70.0f, true);
    transparencySlider.init(100, &transparency, IDC_SHADER_TRANSPARENCY, IDC_SHADER_TRANSPARENCY_TEXT, 2, 0.0f, 1.0f,
                            true);
    alphaSlider.init(255, &alphaReference, IDC_SHADER_ALPHAREF, IDC_SHADER_ALPHAREF_TEXT, 0, 255, true, false);
    reflectionSlider.init(255, &reflectionPower, IDC_SHADER_REFLECTION, IDC_SHADER_REFLECTION_TEXT, 0, 255, true,
                          false);
    DecoManager::Physics* physics = package ? &package->getPhysics() : nullptr;
    // Without a package the five physics sliders still need somewhere to write. The array is
    // static so that their pointers stay valid after this function returns.
    static float unbound[5];
    frictionSlider.init(100, physics ? &physics->friction : &unbound[0], IDC_PHYS_FRICTION, IDC_PHYS_FRICTION_TEXT, 2,
                        0.0f, 1.0f, true);
    restitutionSlider.init(100, physics ? &physics->restitution : &unbound[1], IDC_PHYS_RESTITUTION,
                           IDC_PHYS_RESTITUTION_TEXT, 2, 0.0f, 1.0f, true);
    linearSlider.init(100, physics ? &physics->linearDamping : &unbound[2], IDC_PHYS_LINEAR, IDC_PHYS_LINEAR_TEXT, 2,
                      0.0f, 1.0f, true);
    angularSlider.init(100, physics ? &physics->angularDamping : &unbound[3], IDC_PHYS_ANGULAR,
                       IDC_PHYS_ANGULAR_TEXT, 2, 0.0f, 1.0f, true);
    massSlider.init(200, physics ? &physics->density : &unbound[4], IDC_PHYS_MASS, IDC_PHYS_MASS_TEXT, 2, 0.0f,
                    25.0f, false);
    powerSlider.init(100, &lightPower, IDC_LIGHT_POWER, IDC_LIGHT_POWER_TEXT, 2, 0.0f, 1.0f, true);
    coneSlider.init(100, &coneAngle, IDC_LIGHT_ANGLE, IDC_LIGHT_ANGLE_TEXT, 1, 1.0f, 110.0f, true);
    flickerSlider.init(100, &flicker, IDC_LIGHT_FLICKER, IDC_LIGHT_FLICKER_TEXT, 2, 0.0f, 1.0f, false);
    shadowSlider.init(3, &shadowResolution, IDC_LIGHT_SHADOW, IDC_LIGHT_SHADOW_TEXT, 64, 67, false, true);
    static const int trackbars[3] = {IDC_ROTATION_X, IDC_ROTATION_Y, IDC_ROTATION_Z};
    static const int texts[3] = {IDC_ROTATION_X_TEXT, IDC_ROTATION_Y_TEXT, IDC_ROTATION_Z_TEXT};
    // Three steps over 0 to 270 allow 0, 90, 180 and 270. The sliders edit the working copy
    // initialRotation; rotationPageProc copies it into the package.
    for (int axis = 0; axis < 3; ++axis)
        rotationSliders[axis].init(3, &initialRotation[axis], trackbars[axis], texts[axis], 0, 270, true, false);
}

void Dialog::CreateDecoration::initEditorValues()
{
    gouraudFactor = 0.2f;
    diffuse = ambient = specular = Color::ColorARGB(255, 127, 127, 127);
    lightColour = Color::ColorARGB(255, 127, 127, 127);
    lightPower = 0.0f;
    coneAngle = 0.0f;
    // Without a package the three angles start at 0. They are set before the refresh below, which
    // shows them.
    for (int axis = 0; axis < 3; ++axis)
        initialRotation[axis] = package ? package->orientation[axis] : 0;
    // The test keeps pages[pageRotation] from being read before that page has been added. In that
    // case the angles are still set, just not shown.
    if (this->pageCount > pageRotation)
        for (DialogTools::IntValueSlider& slider : rotationSliders)
            slider.refresh(pages[pageRotation]);
}
