// The placed light: following its decoration, flicker, range, hiding and the light dialog.
#include "decorations/DecorationLight.h"

#include "decorations/DecoLight.h"
#include "decorations/DecoPackage.h"
#include "decorations/Decoration.h"
#include "decorations/DecorationRoom.h"
#include "decorations/DecorationWindow.h"
#include "base/GlobalSettings.h"
#include "base/LanguageManager.h"

#include <commctrl.h>

#include <math.h>

// Gives a placed light its pose, range and visibility, and runs the dialog that changes its power.
// On update the stored local matrix is combined with the decoration's matrix, flicker is added,
// the range follows from the intensity, and the room box decides whether the light is disabled.
// The power field holds the chosen strength and intensity the one in effect, so code that changes
// power must also set intensity and call update. openDialog has to run first, because it remembers
// the room that the dialog's actions look up.
static float shadowQuality()
{
    return globalSettings ? globalSettings->shadowSoftness() : 0.0f;
}

DecorationLight::DecorationLight(Decoration* owner, DecoManager::Light& definition)
    : LightProj(definition.kind, definition.shadowResolution, shadowQuality()), decoration(owner),
      flickerAmount(0.0f), power(0.0f), defaultIntensity(definition.intensity), room(nullptr)
{
    // The slider holds the address of power, so by the time dialogProc calls setPower(power) the
    // field already carries the slider's value.
    powerSlider.init(100, &power, trackbarId, 0, 2, 0.0f, 1.0f, true);
    shadowMap.setEnabled(globalSettings && globalSettings->shadow != 0);
}

DecorationLight::~DecorationLight()
{
    close(0);
}

void DecorationLight::setFromDefinition(const DecoManager::Light& definition, float startPower)
{
    localMatrix.setRotationDegrees(definition.rotation.y, definition.rotation.x, definition.rotation.z);
    localMatrix.m41 = definition.position.x;
    localMatrix.m42 = definition.position.y;
    localMatrix.m43 = definition.position.z;
    setRange(definition.range);
    // A kind other than spot counts as a full 360 degrees, which makes the cone divisor in
    // update() exactly 1.
    coneAngle = definition.kind == kindSpot ? definition.coneAngle : 360.0f;
    colour = definition.colour;
    intensity = startPower;
    power = startPower;
    flickerAmount = definition.flicker;
    setting = definition.setting;
    texture.assign(definition.texture);
}

void DecorationLight::update()
{
    matrix3d parent = decoration->worldMatrix;
    // A wallpaper with a body takes the body's transform as parent instead of the decoration's own
    // matrix.
    if (decoration->hasFunction(FunctionManager::kindBit(DecoManager::Functions::Wallpaper)) &&
        decoration->getBody() && decoration->getBody()->hasBody())
        decoration->getBody()->getTransform(parent);
    // The pose is rebuilt from localMatrix each time, so the flicker offset added below never
    // piles up. Flicker must come after this line, and before the range, because it rewrites the
    // intensity.
    local.multiply(localMatrix, parent);
    if (flickerAmount > 0.001f)
        flickerStep();
    // The factor 0.0027777778 is 1/360. Intensity 1 with a 360 degree cone reaches 6; the same
    // intensity in a 90 degree cone reaches 24, and intensity 0.25 at 360 degrees reaches 3.
    setRange(sqrtf(intensity) * 6.0f / (coneAngle * 0.0027777778f));
    updateFrustum();
    bool visible = intensity >= 0.001f;
    if (visible) {
        const DecorationRoom* owner = DecorationRoom::get(decoration->getRoom());
        const vec3d p = getPosition();
        // Without a room the intensity alone decides.
        if (owner) {
            const bbox3d& box = owner->getRoomBox();
            visible = p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y &&
                      p.z >= box.min.z && p.z <= box.max.z;
        }
    }
    disabled = visible ? 0 : 1;
}

void DecorationLight::flickerStep()
{
    float strength = flickerAmount * decoration->getScale();
    LightProj::Flicker::update(strength);
    local.m41 += LightProj::Flicker::offset.x;
    local.m42 += LightProj::Flicker::offset.y;
    local.m43 += LightProj::Flicker::offset.z;
    // Starts from power, not from the last intensity, so steps do not compound: power 0.8,
    // brightness 0.5 and scale 2 give 0.8.
    intensity = power * brightness * decoration->getScale();
}

void DecorationLight::openDialog(Window* window)
{
    DecorationWindow* shown = DecorationWindow::get(window);
    room = shown ? shown->getRoom() : nullptr;
    open(dialogId, shown ? shown->getOwnerHandle() : nullptr, true);
}

void DecorationLight::wakeWindow()
{
    DecorationRoom* owner = DecorationRoom::get(room);
    if (DecorationWindow* shown = DecorationWindow::get(owner ? owner->getWindow() : nullptr))
        shown->wake();
}

void DecorationLight::setCheckBoxText(HWND dialog)
{
    bool on = power > 0.001f;
    CheckDlgButton(dialog, checkBoxId, on ? BST_CHECKED : BST_UNCHECKED);
    // The label names what a click will do, so a light that is on reads "TurnOff".
    SetDlgItemTextW(dialog, checkBoxId, LanguageManager::getText(on ? L"TurnOff" : L"TurnOn").getText());
}

void DecorationLight::switchPower(bool on)
{
    // Switching on restores the intensity given at construction, not an earlier dimmed value.
    power = on ? defaultIntensity : 0.0f;
    intensity = power;
    update();
}

void DecorationLight::setPower(float value)
{
    power = value;
    intensity = value;
    update();
    DecoManager::Package* package = decoration->getDecoPackage();
    DecorationRoom* owner = DecorationRoom::get(room);
    SCList<BaseEntity>* list = owner ? owner->getEntityList() : nullptr;
    // Unless this is a room light in a known room, only this light changes.
    if (!list || !package || package->getCategoryId() != DecoManager::categoryRoomLight)
        return;
    for (SCList<BaseEntity>::Node* node = list->getHead(); node; node = node->next) {
        Decoration* other = static_cast<Decoration*>(node->element);
        DecoManager::Package* otherPackage = other->getDecoPackage();
        if (!otherPackage || otherPackage->getCategoryId() != DecoManager::categoryRoomLight)
            continue;
        for (SCList<DecorationLight>::Node* l = other->getLights().getHead(); l; l = l->next) {
            l->element->power = value;
            l->element->intensity = value;
            l->element->update();
        }
    }
}

INT_PTR DecorationLight::dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    DecoManager::Package* package = decoration->getDecoPackage();
    bool sliderMode = package && package->getFunctions().LightDimming;
    switch (message) {
    case WM_INITDIALOG:
        // Only one of the two controls survives, matching the package's LightDimming setting.
        if (sliderMode) {
            DestroyWindow(GetDlgItem(dialog, checkBoxId));
            powerSlider.attach(dialog);
        } else {
            DestroyWindow(GetDlgItem(dialog, trackbarId));
            setCheckBoxText(dialog);
        }
        SetWindowTextW(dialog, LanguageManager::getText(L"LightPower").getText());
        return TRUE;
    case 0x414:
        SetWindowTextW(dialog, LanguageManager::getText(L"LightPower").getText());
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            if (DecorationRoom* owner = DecorationRoom::get(room))
                owner->saveRoomSettings();
            close(0);
            return TRUE;
        }
        if (LOWORD(wParam) == checkBoxId && !sliderMode) {
            switchPower(IsDlgButtonChecked(dialog, checkBoxId) == BST_CHECKED);
            // Must follow switchPower, since the label is derived from power.
            setCheckBoxText(dialog);
            wakeWindow();
            return TRUE;
        }
        break;
    default:
        break;
    }
    if (sliderMode && powerSlider.handleMessage(dialog, wParam, message, lParam)) {
        setPower(power);
        wakeWindow();
        return TRUE;
    }
    return 0;
}
