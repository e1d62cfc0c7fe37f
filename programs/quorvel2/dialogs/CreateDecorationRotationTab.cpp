// The decoration editor's Initial rotation page: the package's three angles about X, Y and
// Z, each 0, 90, 180 or 270 degrees.
#include "dialogs/CreateDecoration.h"
#include "dialogs/CreateDecorationPageTools.h"

#include "resources/CreateDecorationResources.h"

using namespace CreateDecorationPage;

namespace {

void labelPage(HWND page)
{
    setItemText(page, IDC_ROTATION_X_GROUP, L"InitialRotationX");
    setItemText(page, IDC_ROTATION_Y_GROUP, L"InitialRotationY");
    setItemText(page, IDC_ROTATION_Z_GROUP, L"InitialRotationZ");
}

} // namespace

INT_PTR CALLBACK Dialog::CreateDecoration::rotationPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    CreateDecoration* self = CreateDecorationPage::editor();
    switch (message) {
    case WM_INITDIALOG:
        if (self)
            for (DialogTools::IntValueSlider& slider : self->rotationSliders)
                slider.attach(page);
        labelPage(page);
        return TRUE;
    case languageChanged:
        labelPage(page);
        return TRUE;
    default:
        break;
    }
    if (!self || !self->package)
        return FALSE;
    for (DialogTools::IntValueSlider& slider : self->rotationSliders)
        if (slider.handleMessage(page, wParam, message, lParam)) {
            // The whole working copy goes into the package.
            for (int axis = 0; axis < 3; ++axis)
                self->package->orientation[axis] = self->initialRotation[axis];
            break;
        }
    return FALSE;
}
