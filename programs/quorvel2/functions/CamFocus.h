// The camera focus kind: the tilt and extra distance under which the room camera follows a
// clicked decoration, and the dialog that sets them.
#pragma once

#include "decorations/DecoFunctions.h"
#include "platform/DialogTemplate.h"
#include "platform/DialogValueSlider.h"

#include <stdint.h>

class DecoManager::Functions::CamFocus : public Definition, public Template
{
public:
    // Tilt 0, distance 0.
    explicit CamFocus(Functions* block);
    // An open dialog goes with the definition.
    ~CamFocus() override;
    // Tags 1 (tilt), 2 (distance) and 0.
    bool write(FileInterface& file) override;
    bool read(FileInterface& file) override;
    bool getCameraFocus(int32_t& tiltOut, float& distanceOut) const override;

    // The dialog (resource 394, opened through Template::open): the two value editors.
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Degrees, -90 to 90.
    int32_t tilt;
    // Units, 0 to 5.
    float distance;
    Functions* owner;
    DialogTools::IntValueSlider tiltEditor;
    DialogTools::ValueSlider distanceEditor;

private:
    void setTexts();
};
