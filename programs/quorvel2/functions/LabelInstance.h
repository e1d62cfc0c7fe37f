// A placed label: the user's text in 3D on a plate in the package's colours, and the dialog
// in which it is typed.
#pragma once

#include "core/Matrix.h"
#include "core/String.h"
#include "decorations/FuncInstInterface.h"
#include "functions/Label.h"
#include "platform/DialogHyperLink.h"
#include "platform/DialogTemplate.h"
#include "render/SwapChain.h"
#include "render/TextWidget.h"

class Decoration;

class DecoManager::Functions::Label::Instance : public Template, public FuncInstInterface
{
public:
    static const int commandLabel = 30030;
    // Characters the text dialog hands over, the terminating zero included.
    static const int dialogCapacity = 40;
    // The text's scale in the frame: world units per font unit.
    static constexpr float fontScale = 0.007f;
    // The plate's margin on either side, and how far it lies behind the text.
    static constexpr float plateMargin = 0.04f;
    static constexpr float plateDepth = 0.005f;

    // Null when it cannot be allocated.
    static Instance* create(Label& definition, D3D::Device::SwapChain* view, Decoration* decoration,
                            BaseEntityData* data);
    // The text widget (none without the definition's font) with the stored text 9.
    Instance(Label& definition, D3D::Device::SwapChain* view, Decoration* decoration, BaseEntityData* data);
    // The text and an open dialog go.
    ~Instance() override;

    // The instance of decoration, or null.
    static Instance* of(Decoration* decoration);

    // ---- FuncInstInterface.
    // "Label" opens the text dialog over the window.
    void onCommand(int command, Window* window) override;
    void addMenuItems(EntityManager::SubEntity* hit, Window* window, DialogMenu& menu) override;
    bool onClick(EntityManager::SubEntity*, Window*) override { return false; }
    // Text 9 = the text.
    void writeData(BaseEntityData& record) override;
    // The tooltip becomes the text.
    void appendTooltip(String& text) override;
    // The plate under the text, and the text on the decoration.
    void preRender(const matrix3d& world) override;

    // Opens the text dialog (resource 314) over the window (may be null).
    void openTextDialog(Window* window);
    // The text unchanged (at most 511 characters); laid out again.
    void setText(const wchar_t* value);
    // As the dialog hands it over: at most 39 characters.
    void takeDialogText(const wchar_t* value);
    const wchar_t* getText() const { return text ? text->getText() : L""; }
    // Text matrix and plate corners from the text's size and the definition's frame.
    void layout();
    // The text takes the definition's text colour.
    void takeTextColour();
    // The definition goes before the instance (editor preview).
    void detachDefinition() { definitionGone = 1; }

    // The text dialog.
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    UserInterface::Text* text;
    matrix3d textMatrix;
    // c0, c1 at the baseline (right, left), c2, c3 above them, in the decoration's space.
    vec3d corners[4];

private:
    void setTexts();
    void saveRoom();

    Label& definition;
    Decoration* decoration;
    Window* dialogWindow;
    HFONT editFont;
    DialogTools::HyperLink helpLink;
    int32_t definitionGone;
};
