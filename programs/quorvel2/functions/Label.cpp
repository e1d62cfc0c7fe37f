// The label's definition: its payload, the editor's picking box and the colour dialog.
#include "functions/Label.h"

#include "base/LanguageManager.h"
#include "functions/FunctionRecords.h"
#include "functions/LabelInstance.h"
#include "resources/LabelResources.h"

#include "core/DynArray.h"

using namespace FunctionRecords;

// Holds a label's font, placement and two colours, stores them as tagged fields and lets the user
// choose the colours in a dialog. A chosen colour goes straight into the definition and on through
// refresh, which updates the editor instance and then measures the picking box from its corners.
// The editor instance is only pointed to: the destructor tells it to detach and does not delete
// it. The font is taken from the shared fonts and released there.
typedef class DecoManager::Functions::Label LabelDefinition;

namespace {

const UINT languageChanged = WM_USER + 20;

} // namespace

// Two triangles over four corners, sharing the edge between corners 1 and 2.
const uint16_t LabelDefinition::plateIndices[6] = {0, 1, 2, 2, 1, 3};

LabelDefinition::Label(Functions* block)
    : BaseFunction(block), font(nullptr), backgroundColour(Color::ColorARGB(255, 249, 243, 179)),
      textColour(Color::ColorARGB(255, 0, 0, 0)), editorInstance(nullptr)
{
    font = UserInterface::UIFont::getShared().create(String(L"Arial"), 10, 400, 1, -1.0f, vec2d(0.0f, 0.0f), 0.3f,
                                                     Color());
}

LabelDefinition::~Label()
{
    // Closed first, while the colours that dialogProc draws and changes still exist.
    if (hwnd && IsWindow(hwnd))
        close(0);
    if (editorInstance)
        editorInstance->detachDefinition();
    if (font)
        UserInterface::UIFont::getShared().release(font);
}

bool LabelDefinition::write(FileInterface& file)
{
    // writePlacement rather than writePlaced, which would put the closing 0 before the colours and
    // end the reader's loop too early.
    return writePlacement(file, positionRotationScale) && writeInt(file, 4) && writeColor(file, backgroundColour) &&
           writeInt(file, 5) && writeColor(file, textColour) && writeInt(file, 0);
}

bool LabelDefinition::read(FileInterface& file)
{
    bool ok = readPayload(file, [&](int32_t tag) {
        if (tag == 4)
            return readColor(file, backgroundColour);
        if (tag == 5)
            return readColor(file, textColour);
        // Tags other than 4 and 5 go to the placement; a negative answer stops the loop as a
        // failure.
        return readPlacement(file, tag, positionRotationScale) >= 0;
    });
    finishPlacement(positionRotationScale);
    return ok;
}

void LabelDefinition::refresh()
{
    if (!editorInstance)
        return;
    editorInstance->takeTextColour();
    // Comes before the box, which is measured from the instance's corners.
    editorInstance->layout();
    updateEditorBox();
}

void LabelDefinition::setEditorInstance(Instance* instance)
{
    editorInstance = instance;
    updateEditorBox();
}

void LabelDefinition::updateEditorBox()
{
    // Without an instance or its text there is nothing to measure, and the previous box stays.
    if (!editorInstance || !editorInstance->text)
        return;
    const vec3d* c = editorInstance->corners;
    vec3d across, up;
    vec3d::minus(across, c[0], c[1]);
    vec3d::minus(up, c[2], c[0]);
    const float halfWidth = 0.5f * across.length(), halfHeight = 0.5f * up.length();
    vec3d x = transform.getRow(1), y = transform.getRow(2), z = transform.getRow(3);
    const vec3d t = transform.getRow(4);
    x.normalize();
    y.normalize();
    z.normalize();
    // The transform's origin is the middle of the lower edge, so the centre lies half the height
    // up: 0.1 for a label 0.2 high. The shift of 0.0025 along z equals the half depth, so the box
    // spans 0 to 0.005 in front of the origin.
    const vec3d centre(t.x + y.x * halfHeight + z.x * 0.0025f, t.y + y.y * halfHeight + z.y * 0.0025f,
                       t.z + y.z * halfHeight + z.z * 0.0025f);
    matrix3d axes;
    axes.setAxes(x, y, z, centre);
    editorBox.setFromCorners(axes, vec3d(-halfWidth, -halfHeight, -0.0025f), vec3d(halfWidth, halfHeight, 0.0025f));
    box = editorBox;
}

void LabelDefinition::setTexts()
{
    SetWindowTextW(hwnd, LanguageManager::getText(L"Label").getText());
    SetDlgItemTextW(hwnd, IDC_LABEL_BACKGROUND_TEXT, LanguageManager::getText(L"Background").getText());
    SetDlgItemTextW(hwnd, IDC_LABEL_TEXT_TEXT, LanguageManager::getText(L"Text").getText());
}

INT_PTR LabelDefinition::dialogProc(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
    // Handled like the start of the dialog, so an open one takes its texts again.
    case languageChanged:
        setTexts();
        return 1;
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item->CtlID == IDC_LABEL_BACKGROUND)
            return drawPreviewButton(nullptr, item, &backgroundColour);
        if (item->CtlID == IDC_LABEL_TEXT)
            return drawPreviewButton(nullptr, item, &textColour);
        break;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDC_LABEL_BACKGROUND || id == IDC_LABEL_TEXT) {
            // A reference, so the choice lands in the definition's own field.
            Color& colour = id == IDC_LABEL_BACKGROUND ? backgroundColour : textColour;
            DynArray<Color> customs(16);
            if (chooseColor(customs, colour, hwnd, 0)) {
                // Repainting brings WM_DRAWITEM, which draws the button in the new colour.
                InvalidateRect(GetDlgItem(hwnd, id), nullptr, TRUE);
                setModified();
                refresh();
            }
            return 1;
        }
        // Colours are applied as they are picked, so neither button has anything left to copy
        // here.
        if (id == IDOK || id == IDCANCEL) {
            close(id);
            return 1;
        }
        break;
    }
    default:
        break;
    }
    return 0;
}
