// The label kind: a line of the user's text standing on a plate in the package's colours,
// placed on the model by the definition's frame; the definition's colour dialog.
#pragma once

#include "core/Color.h"
#include "core/OrientedBox.h"
#include "decorations/DecoFunctions.h"
#include "platform/DialogTemplate.h"
#include "render/UIFont.h"

#include <stdint.h>

class DecoManager::Functions::Label : public BaseFunction, public Template
{
public:
    class Instance;

    // The plate's two triangles over its four corners.
    static const uint16_t plateIndices[6];

    // The font ("Arial" 10) and the default colours.
    explicit Label(Functions* block);
    // The font and an open dialog go.
    ~Label() override;
    // Position, rotation, one scale, the background (tag 4) and text colour (tag 5), 0.
    bool write(FileInterface& file) override;
    // Unknown tags are passed over; then the matrix.
    bool read(FileInterface& file) override;
    // The editor instance takes the text colour and is laid out again; the editor box follows.
    void refresh() override;
    bool canMove() override { return true; }
    bool canScale() override { return true; }
    bool canRotate() override { return true; }

    void setEditorInstance(Instance* instance);
    Instance* getEditorInstance() const { return editorInstance; }
    // The picking box around the editor instance's plate (nothing without a text).
    void updateEditorBox();

    // The colour dialog (resource 408): background and text colour.
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    UserInterface::UIFont::Face* font;
    Color backgroundColour;
    Color textColour;
    Instance* editorInstance;
    OrientedBox editorBox;

private:
    void setTexts();
};
