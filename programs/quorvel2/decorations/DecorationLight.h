// A light of a placed decoration: projects onto the room and its objects, follows the
// decoration, flickers, hides itself outside the room, and offers the light dialog (179)
// that switches it on and off or dims it.
#pragma once

#include "core/Matrix.h"
#include "decorations/DecoManager.h"
#include "platform/DialogTemplate.h"
#include "platform/DialogValueSlider.h"
#include "render/TextureProjLight.h"

class Decoration;
class Room;
class Window;

class DecorationLight : public LightProj, public LightProj::Flicker, public Template
{
public:
    // The dialog and its controls.
    enum { dialogId = 179, trackbarId = 1153, checkBoxId = 1267 };

    // The projection of the definition's kind and shadow resolution, the shadow quality from
    // the global shadows setting; the placed decoration then copies the definition's values
    // (setFromDefinition).
    DecorationLight(Decoration* decoration, DecoManager::Light& definition);
    // Closes the dialog; the projection detaches itself from its receivers.
    ~DecorationLight() override;

    // Pose, range, cone, colour, flicker, lens flare and texture of the definition; power and
    // intensity both become power.
    void setFromDefinition(const DecoManager::Light& definition, float power);
    // Follows the decoration, flickers, sets the range from the intensity and cone, and hides
    // below intensity 0.001 or outside the room box.
    virtual void update();
    // One flicker step: offset and brightness from the amount times the decoration's scale.
    virtual void flickerStep();
    // Opens the light dialog modeless for the window (to the front when it is open).
    void openDialog(Window* window);
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Switches the light on (the definition's intensity) or off, taking the power as the
    // intensity at once: the check box's action.
    void switchPower(bool on);
    // The slider's action: intensity and power of this light (and of every room light of the
    // room when this is one), then update.
    void setPower(float value);

    float getPower() const { return power; }
    float getFlickerAmount() const { return flickerAmount; }
    Decoration* getDecoration() const { return decoration; }
    const matrix3d& getLocalMatrix() const { return localMatrix; }

private:
    void setCheckBoxText(HWND dialog);
    // The standby of the window showing the dialog's room leaves its idle state.
    void wakeWindow();

    Decoration* decoration;
    matrix3d localMatrix;
    float flickerAmount;
    float power;
    float defaultIntensity;
    Room* room;
    DialogTools::ValueSlider powerSlider;
};
