// The placed label: its text widget, the plate drawn behind it, the layout on the
// definition's frame and the stored text. The text dialog is in LabelDialog.cpp.
#include "functions/LabelInstance.h"

#include "base/LanguageManager.h"
#include "decorations/BaseEntityData.h"
#include "decorations/Decoration.h"
#include "decorations/DecorationRoom.h"
#include "decorations/DecorationWindow.h"
#include "decorations/FunctionManager.h"
#include "functions/FunctionHost.h"
#include "resources/LabelResources.h"

#include "platform/DialogMenu.h"
#include "render/CoreDeviceBindings.h"
#include "render/Device.h"

#include <new>

typedef DecoManager::Functions::Label::Instance LabelInstance;

namespace {

// A wrap width no label reaches.
const int noWrap = 1 << 20;

} // namespace

LabelInstance* LabelInstance::create(Label& definition, D3D::Device::SwapChain* view, Decoration* decoration,
                                     BaseEntityData* data)
{
    return new (std::nothrow) Instance(definition, view, decoration, data);
}

LabelInstance::Instance(Label& owner, D3D::Device::SwapChain* view, Decoration* body, BaseEntityData* data)
    : text(nullptr), definition(owner), decoration(body), dialogWindow(nullptr), editFont(nullptr), definitionGone(0)
{
    // Without a font or a view there is no widget. The instance still exists, so the methods that
    // use text test it first and getText falls back to an empty string.
    if (definition.font && view) {
        // Lines break only at line feeds: the wrap width is never reached.
        text = new (std::nothrow) UserInterface::Text(view, definition.font, 90, noWrap, 0, 0.5f, 0.1f);
        if (text) {
            text->inScene = 1;
            text->visible = 1;
            text->depthTest = 1;
            text->filter = 2;
            text->colour = definition.textColour;
        }
    }
    // Both branches end in a layout, so the matrix and the corners are filled before the first
    // preRender whenever there is a widget.
    if (data)
        setText(data->text.getText());
    else
        layout();
}

LabelInstance::~Instance()
{
    // The dialog goes first, while text still exists, because its messages read and write the
    // text.
    if (hwnd && IsWindow(hwnd))
        close(0);
    delete text;
    // The flag is tested before the reference is used: after detachDefinition the definition may
    // already be destroyed. Otherwise its editor pointer must not be left pointing at this
    // instance.
    if (!definitionGone && definition.editorInstance == this)
        definition.editorInstance = nullptr;
}

LabelInstance* LabelInstance::of(Decoration* decoration)
{
    // The search is by the label's kind bit, which is what justifies the downcast. static_cast
    // also adjusts the address, as FuncInstInterface is the second base, and it keeps null as
    // null.
    FuncInstInterface* found =
        decoration ? decoration->getFunctions().findInstance(FunctionManager::kindBit(DecoManager::Functions::Kind::Label))
                   : nullptr;
    return static_cast<Instance*>(found);
}

void LabelInstance::onCommand(int command, Window* window)
{
    if (command != commandLabel)
        return;
    openTextDialog(window);
    if (window)
        FunctionHost::instance->clearMenuContext(window);
}

void LabelInstance::addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu& menu)
{
    menu.addItem(LanguageManager::getText(L"Label"), commandLabel, MF_ENABLED);
}

void LabelInstance::writeData(BaseEntityData& record)
{
    record.text = getText();
}

void LabelInstance::appendTooltip(String& tooltip)
{
    tooltip = getText();
}

void LabelInstance::setText(const wchar_t* value)
{
    if (!text)
        return;
    text->setText(value ? value : L"");
    // calc comes before layout, which reads the width, height and line count of the new text.
    text->calc();
    layout();
}

void LabelInstance::takeDialogText(const wchar_t* value)
{
    if (!text)
        return;
    wchar_t* buffer = text->getBufferForWrite();
    int i = 0;
    // Copies into the widget's own buffer and stops at index 39 at the latest, so the zero always
    // has a place. A null value empties the text.
    for (; value && value[i] && i < dialogCapacity - 1; ++i)
        buffer[i] = value[i];
    buffer[i] = 0;
    text->calc();
    layout();
}

void LabelInstance::takeTextColour()
{
    if (text && !definitionGone)
        text->colour = definition.textColour;
}

void LabelInstance::layout()
{
    if (!text || definitionGone)
        return;
    // Rows 1 to 3 are the frame's axes and row 4 its origin. The text is centred on the origin
    // along x and stands on it along y.
    const matrix3d& m = definition.transform;
    const vec3d x = m.getRow(1), y = m.getRow(2), z = m.getRow(3), t = m.getRow(4);
    const float k = fontScale;
    // An empty text has no extent: the plate shrinks to its margins.
    const bool empty = getText()[0] == 0;
    // Half the text's width. A width of 100 font units gives b = 100 * 0.5 * 0.007 = 0.35, and
    // margin = 0.39 from the centre to either side of the plate.
    const float b = empty ? 0.0f : text->getWidth() * 0.5f * k;
    const float margin = b + plateMargin;
    const float h = empty ? 0.0f : text->getHeight() * k;
    const int lines = text->getLineCount();
    // Text of several lines is lowered by the height of one line; a single line stays put. The
    // shift is added to y directly and not along a frame axis, so the scale has to be multiplied
    // in here.
    const float dy = lines > 1 ? -(h / float(lines)) * definition.scale.x : 0.0f;
    // The text starts at its upper left corner, b to the left and h up, and runs down from there,
    // hence the reversed y. Reversing z as well keeps the frame's handedness.
    textMatrix.setAxes(vec3d(x.x * k, x.y * k, x.z * k), vec3d(-y.x * k, -y.y * k, -y.z * k),
                       vec3d(-z.x * k, -z.y * k, -z.z * k),
                       vec3d(t.x - x.x * b + y.x * h, t.y - x.y * b + y.y * h + dy, t.z - x.z * b + y.z * h));
    const vec3d base(t.x + z.x * plateDepth, t.y + z.y * plateDepth, t.z + z.z * plateDepth);
    corners[0] = vec3d(base.x + x.x * margin, base.y + x.y * margin, base.z + x.z * margin);
    corners[1] = vec3d(base.x - x.x * margin, base.y - x.y * margin, base.z - x.z * margin);
    // The upper corners are the lower ones raised by h, with no margin above or below. For an
    // empty text h is 0, so the plate has no area.
    corners[2] = vec3d(corners[0].x + y.x * h, corners[0].y + y.y * h, corners[0].z + y.z * h);
    corners[3] = vec3d(corners[1].x + y.x * h, corners[1].y + y.y * h, corners[1].z + y.z * h);
    for (vec3d& corner : corners)
        corner.y += dy;
}

void LabelInstance::preRender(const matrix3d& world)
{
    if (!text || definitionGone)
        return;
    // The text matrix is applied first, then the decoration's world matrix. The plate's corners
    // are already in the decoration's space and need the world matrix alone.
    text->world.multiply(textMatrix, world);
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    D3D::setTransform(world, D3DTS_WORLD);
    // The vertices carry nothing but a position, so the plate's colour comes from the texture
    // factor.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    const Color& c = definition.backgroundColour;
    device->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(c.a, c.r, c.g, c.b));
    device->SetFVF(D3DFVF_XYZ);
    // Four corners and two triangles, drawn from this instance's memory. The stride relies on
    // vec3d being exactly three floats, as D3DFVF_XYZ expects.
    device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, Label::plateIndices, D3DFMT_INDEX16, corners,
                                   sizeof(vec3d));
    // Puts stage 0 back to using the texture; left on the factor, later textured drawing would
    // come out in the plate's colour.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
}

void LabelInstance::openTextDialog(Window* window)
{
    // Set before the early return, so that a dialog already open also reports its changes to the
    // window that asked last.
    dialogWindow = window;
    if (hwnd && IsWindow(hwnd)) {
        SetForegroundWindow(hwnd);
        return;
    }
    DecorationWindow* owner = DecorationWindow::get(window);
    HWND parent = owner ? owner->getOwnerHandle() : FunctionHost::instance->getHandle(window);
    open(IDD_LABEL_TEXT, parent, true);
}

void LabelInstance::saveRoom()
{
    if (DecorationRoom* room = DecorationRoom::get(decoration ? decoration->getRoom() : nullptr))
        room->saveRoomSettings();
}
