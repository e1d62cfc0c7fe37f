// A placed sticky note: its title and body drawn on the note, its colour, the edit dialog and
// Save As.
#pragma once

#include "core/Color.h"
#include "core/Matrix.h"
#include "core/String.h"
#include "decorations/FuncInstInterface.h"
#include "functions/StickyNote.h"
#include "platform/DialogHyperLink.h"
#include "platform/DialogTemplate.h"
#include "render/SwapChain.h"
#include "render/TextWidget.h"

class Decoration;

class DecoManager::Functions::StickyNote::Instance : public Template, public FuncInstInterface
{
public:
    static const int commandSetText = 30035;
    static const int commandSaveAs = 30036;
    // Characters the dialog's edits hand over, the terminating zero included.
    static const int titleCapacity = 40;
    static const int bodyCapacity = 500;
    // The colour of a new note, as red, green, blue.
    static const Color24 defaultColor;

    // Null when it cannot be allocated.
    static Instance* create(StickyNote& definition, D3D::Device::SwapChain* view, Decoration* decoration,
                            BaseEntityData* data);
    // The note mesh on the decoration (painted in the stored colour), the font and both texts
    // with the stored title and body.
    Instance(StickyNote& definition, D3D::Device::SwapChain* view, Decoration* decoration, BaseEntityData* data);
    // The texts, the font and an open dialog go.
    ~Instance() override;

    // ---- FuncInstInterface.
    // "SetText" opens the edit dialog over the window, "SaveAs" saves the body.
    void onCommand(int command, Window* window) override;
    void addMenuItems(EntityManager::SubEntity* hit, Window* window, DialogMenu& menu) override;
    bool onClick(EntityManager::SubEntity*, Window*) override { return false; }
    // Text 1 the title, text 2 the body, the colour.
    void writeData(BaseEntityData& record) override;
    // The tooltip becomes the title.
    void appendTooltip(String& text) override;
    // Repaints the note in its colour.
    void refresh() override;
    // The note's collision box.
    void onBuild() override;
    // The texts show while the decoration is in its room's view.
    void update() override;
    // The texts follow the decoration.
    void preRender(const matrix3d& world) override;

    // At most 511 characters each; laid out again.
    void setTitle(const wchar_t* text);
    void setBody(const wchar_t* text);
    // The dialog's edits: at most 39 and 499 characters.
    void takeTitle(const wchar_t* text) { takeText(titleText, text, titleCapacity); }
    void takeBody(const wchar_t* text) { takeText(bodyText, text, bodyCapacity); }
    const wchar_t* getTitle() const { return titleText ? titleText->getText() : L""; }
    const wchar_t* getBody() const { return bodyText ? bodyText->getText() : L""; }
    // texture := the paper times the note's colour (nothing without the paper).
    void paintNote(StructTexture* texture);
    // Both texts placed on the note from the definition's matrix.
    void layoutTexts();
    // Asks for a file name (the title without the characters a file name cannot hold, and
    // ".txt") and writes the body there as UTF-8 with its byte-order mark; a failure is
    // reported and leaves an old file as it was.
    void saveAs();
    // The body's bytes as saveAs writes them.
    void encodeBody(FileArray& out) const;
    // The title reduced to a file name: without control characters and \ / : * ? " < > |,
    // then ".txt".
    static String defaultFileName(const wchar_t* title);
    // The edit dialog (resource 313).
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // The definition goes before the instance (editor preview).
    void detachDefinition() { definitionGone = 1; }

    Color24 noteColor;
    UserInterface::Text* titleText;
    UserInterface::Text* bodyText;
    matrix3d titleMatrix;
    matrix3d bodyMatrix;

private:
    void takeText(UserInterface::Text* text, const wchar_t* source, int capacity);
    void chooseColour();
    void setTexts();
    void saveRoom();
    // The decoration's note sub-entity (mesh kind 2), or null.
    EntityManager::SubEntity* noteEntity();
    static LRESULT CALLBACK titleEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);

    StickyNote& definition;
    Decoration* decoration;
    Window* dialogWindow;
    UserInterface::UIFont::Face* font;
    HFONT editFont;
    DialogTools::HyperLink helpLink;
    int32_t definitionGone;
};
