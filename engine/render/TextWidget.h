// The text widget: a line or block of text in a glyph face, laid out with word wrapping, a line
// limit with a trailing ellipsis and alignment, drawn as textured quads on the screen or, with its
// world matrix, in the scene.
#pragma once

#include "core/ArrayHeap.h"
#include "core/BoundingBox2d.h"
#include "core/DynArray.h"
#include "core/Matrix.h"
#include "render/UIFont.h"
#include "render/UserInterfaceWidget.h"

class UserInterface::Text : public UserInterface::Widget
{
public:
    enum Alignment { alignLeft = 0, alignCentre = 1, alignRight = 2 };
    // Characters in the buffer, the terminating zero included.
    static constexpr int kBufferSize = 512;

    struct Formatting
    {
        enum Kind { lineBreak = 0, skip = 1, dot = 2 };
        int32_t index;
        int32_t kind;
    };

    // An empty text in face, inserted at layer. wrapWidth below 1: no wrapping; maxLines 0 or
    // less: no line limit.
    Text(D3D::Device::SwapChain* swapChain, UIFont::Face* face, int layer, int wrapWidth, int maxLines,
         float targetAlpha, float fadeSpeed);
    ~Text() override;

    Rect getRect() override;
    intvec2d getSize() override;
    bool wantsRender() override;
    // Lays the text out when it changed (or while the layer updates everything).
    void update() override;
    void draw() override;
    // After draw has placed the area; after draw has drawn the glyphs.
    virtual void onPlaced();
    virtual void onDrawn();

    // Marks the text changed and returns its buffer: at most kBufferSize - 1 characters and the
    // terminating zero.
    wchar_t* getBufferForWrite();
    // Copies text into the buffer, cut to kBufferSize - 1 characters; null gives the empty text.
    void setText(const wchar_t* text);
    const wchar_t* getText() const { return characters.getData(); }
    UIFont::Face* getFont() const { return face; }
    float getWidth() const { return area.max.x - area.min.x; }
    float getHeight() const { return area.max.y - area.min.y; }
    int getLineCount() const { return lineCount; }
    int getLineWidth(int line) const;
    int getDrawCount() const { return drawCount; }
    int getFormattingCount() const { return formattingCount; }
    const Formatting* getFormatting(int index) const;

    // Lays the text out: right-to-left runs of a newly written text reordered for display, lines,
    // the ellipsis of a cut text and the area. Nothing without a face.
    void calc();
    // Moves the area to the position (parent's origin added), keeping its size.
    void placeArea();
    // Pixels from the area's left edge to the start of the line, by the alignment.
    int getLineOffset(int line);
    // The glyph of the character (added on first use); null when it has none.
    const UIFont::Face::Layer::TexCoord* getChar(wchar_t character, int* advance, int* layerIndex);

    float scale;
    int alignment;
    bbox2d area;
    int filter;
    int inScene;
    int depthTest;
    int alphaTest;
    matrix3d world;
    ArrayHeap<wchar_t> characters;
    int changed;
    DynArray<Formatting> formatting;
    DynArray<int32_t> lineWidths;
    int formattingCount;
    int lineCount;
    int drawCount;
    int maxLines;
    int wrapWidth;
    float lineSpacing;
    UIFont::Face* face;
    Widget* parent;
    intvec2d savedPosition;

private:
    void addFormatting(int index, int kind);
    void addLineWidth(int width);
    int advanceOf(int index);
    bool flushBatch(UIFont::Batch& batch, int stride, int quads, const StructTexture* texture);
    bool lockBatch(UIFont::Batch& batch, int stride);
};
