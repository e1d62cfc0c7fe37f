// The text widget: layout and drawing through the font system's batches.
#include "render/TextWidget.h"

#include "core/CrashTrace.h"
#include "core/StringConvert.h"
#include "render/SwapChain.h"

#include <math.h>
#include <string.h>

// Measures a wide-character buffer against a font face, then draws it as textured quads. Writing
// the text only marks it changed; update later runs calc, which records line breaks, skipped
// characters and dots as entries keyed by character index, together with line widths, a draw count
// and the covered area. draw replays those entries over the same buffer, so an update has to come
// between a text change and the next draw. Vertices go through shared font batches by way of
// lockBatch and flushBatch, with separate batches for scene and screen text.
TRACE_FILE(L"render/TextWidget.cpp");

UserInterface::Text::Text(D3D::Device::SwapChain* swapChainArgument, UIFont::Face* faceArgument, int layerArgument,
                          int wrapWidthArgument, int maxLinesArgument, float targetAlphaArgument,
                          float fadeSpeedArgument)
    : Widget(swapChainArgument, targetAlphaArgument, fadeSpeedArgument), scale(1.0f), alignment(alignLeft),
      filter(D3DTEXF_POINT), inScene(0), depthTest(0), alphaTest(0), characters(kBufferSize), changed(1),
      formatting(16), lineWidths(4), formattingCount(0), lineCount(0), drawCount(0), maxLines(maxLinesArgument),
      wrapWidth(wrapWidthArgument), lineSpacing(0.0f), face(faceArgument), parent(nullptr)
{
    area.setCorners(0.0f, 0.0f, 0.0f, 0.0f);
    // The character array may have no storage, so the terminator is written only when there is
    // some; the other methods test the pointer again.
    if (characters.getData())
        *characters.at(0) = 0;
    insertAt(layerArgument);
}

UserInterface::Text::~Text() {}

UserInterface::Widget::Rect UserInterface::Text::getRect()
{
    return Rect{static_cast<int>(area.min.x), static_cast<int>(area.min.y), static_cast<int>(area.max.x),
                static_cast<int>(area.max.y)};
}

intvec2d UserInterface::Text::getSize()
{
    Rect r = getRect();
    return intvec2d(r.right - r.left, r.bottom - r.top);
}

bool UserInterface::Text::wantsRender()
{
    return inScene != 0;
}

// A pass also runs while the owning interface is updating, even with unchanged text. Without a
// face nothing is measured and changed stays set, so layout happens once a face is present.
void UserInterface::Text::update()
{
    if ((changed || (userInterface && userInterface->updating)) && face)
        calc();
}

void UserInterface::Text::onPlaced() {}

void UserInterface::Text::onDrawn() {}

// Marks the layout stale before handing out the buffer, so direct writers need no further call.
// The buffer holds kBufferSize units including the terminator.
wchar_t* UserInterface::Text::getBufferForWrite()
{
    changed = 1;
    return characters.getData();
}

void UserInterface::Text::setText(const wchar_t* text)
{
    wchar_t* buffer = getBufferForWrite();
    if (!buffer)
        return;
    // At most kBufferSize - 1 units are copied, which leaves room for the terminator; longer input
    // is cut. A null text gives n = 0 and so an empty string.
    int n = 0;
    if (text)
        while (n < kBufferSize - 1 && text[n])
            ++n;
    if (n)
        memcpy(buffer, text, n * sizeof(wchar_t));
    buffer[n] = 0;
}

int UserInterface::Text::getLineWidth(int line) const
{
    if (line < 0 || line >= lineCount)
        return 0;
    return *const_cast<DynArray<int32_t>&>(lineWidths).at(line);
}

const UserInterface::Text::Formatting* UserInterface::Text::getFormatting(int index) const
{
    if (index < 0 || index >= formattingCount)
        return nullptr;
    return const_cast<DynArray<Formatting>&>(formatting).at(index);
}

void UserInterface::Text::addFormatting(int index, int kind)
{
    // Negative positions are dropped on purpose: the dots go to p - 3, p - 2 and p - 1, which fall
    // below zero when the text is cut within its first characters.
    if (index < 0)
        return;
    Formatting* entry = formatting.at(formattingCount);
    if (!entry)
        return;
    entry->index = index;
    entry->kind = kind;
    // The count grows only after the entry is stored, so indices below formattingCount refer to
    // filled entries.
    ++formattingCount;
}

void UserInterface::Text::addLineWidth(int width)
{
    int32_t* entry = lineWidths.at(lineCount);
    if (!entry)
        return;
    *entry = width;
    ++lineCount;
}

const UserInterface::UIFont::Face::Layer::TexCoord* UserInterface::Text::getChar(wchar_t character, int* advance,
                                                                                  int* layerIndex)
{
    CrashTrace::setLastString(L"Text::getChar");
    if (!face)
        return nullptr;
    return face->lookup(character, advance, layerIndex);
}

// Gives 0 for a negative index or a character without a glyph, which lets the dot placement look
// back past the start of a short text. There is no upper check: the index must lie inside the
// buffer.
int UserInterface::Text::advanceOf(int index)
{
    if (index < 0)
        return 0;
    int advance = 0;
    return getChar(characters.getData()[index], &advance, nullptr) ? advance : 0;
}

void UserInterface::Text::calc()
{
    CrashTrace::setLastString(L"Text::calc");
    wchar_t* text = characters.getData();
    if (!face || !text)
        return;
    // A text written past the buffer's end is cut at its last unit.
    text[kBufferSize - 1] = 0;
    // Reordering is limited to newly written text; a pass caused only by the interface updating
    // works on the buffer as the earlier pass left it.
    if (changed)
        reorderRightToLeft(-1, text);

    int dotAdvance = 0;
    getChar(L'.', &dotAdvance, nullptr);
    const int ellipsisWidth = 3 * dotAdvance;

    formattingCount = 0;
    lineCount = 0;
    int lineWidth = 0;
    // Width of the characters since the last break candidate, which becomes the start of the next
    // line on a wrap. It is -1 after such a wrap, until the next space or line feed restarts it.
    int wordWidth = 0;
    int breakIndex = -1;
    int widthAtBreak = 0;
    int maxLineWidth = 0;
    bool truncated = false;
    int cut = 0;
    bool cutAtBreak = false;

    int length = 0;
    for (int i = 0; text[i]; ++i) {
        length = i + 1;
        const wchar_t c = text[i];
        int m = 0;
        // Characters the face has no glyph for take no width. This test comes first, so carriage
        // returns and line feeds act only if the lookup finds them.
        if (!getChar(c, &m, nullptr))
            continue;
        if (c == 13) {
            addFormatting(i, Formatting::skip);
            continue;
        }
        if (wordWidth >= 0)
            wordWidth += m;
        // widthAtBreak is taken before the space itself is added, so a line ending here does not
        // count it.
        if (c == 32 || c == 10) {
            breakIndex = i;
            wordWidth = 0;
            widthAtBreak = lineWidth;
        }
        // A line must stay strictly below wrapWidth. With wrapWidth 50 and 10 per character, "abc
        // defg" reaches 40 after the space; d would make 50, so the line ends at the space with
        // width 30 and the next starts at 10 for d. A wrapWidth below 1 turns off wrapping, line
        // feeds included.
        if (wrapWidth < 1 || (lineWidth + m < wrapWidth && c != 10)) {
            lineWidth += m;
            continue;
        }
        // Reached when another line would exceed maxLines. The last permitted line is stored once,
        // and the loop then goes on without adding entries. A maxLines of 0 or less never matches,
        // so it sets no limit.
        if (!truncated && lineCount + 1 == maxLines) {
            truncated = true;
            cutAtBreak = breakIndex >= 0;
            cut = cutAtBreak ? breakIndex : i;
            if (cutAtBreak)
                lineWidth = widthAtBreak;
            addLineWidth(lineWidth);
        }
        // No space to break at: the word is split, and character i itself opens the new line, so
        // it gets a break but no skip.
        if (breakIndex < 0) {
            if (!truncated) {
                addFormatting(i, Formatting::lineBreak);
                addLineWidth(lineWidth);
            }
            maxLineWidth = lineWidth > maxLineWidth ? lineWidth : maxLineWidth;
            lineWidth = m;
        } else {
            if (!truncated) {
                // The space or line feed gets both entries: it is not drawn, yet it still moves
                // the pen to the next line.
                addFormatting(breakIndex, Formatting::skip);
                addFormatting(breakIndex, Formatting::lineBreak);
                addLineWidth(widthAtBreak);
            }
            maxLineWidth = widthAtBreak > maxLineWidth ? widthAtBreak : maxLineWidth;
            lineWidth = wordWidth;
            wordWidth = -1;
            breakIndex = -1;
        }
    }

    if (truncated && lineCount > 0) {
        int32_t* last = lineWidths.at(lineCount - 1);
        int p = cut;
        // After a cut at a space, the line is refilled with following characters while it stays
        // below the widest line so far, so the dots land nearer the edge.
        if (cutAtBreak) {
            while (p < length) {
                const int m = advanceOf(p);
                if (*last + m >= maxLineWidth)
                    break;
                *last += m;
                ++p;
            }
        }
        // Chooses what the three dots replace. With dots 4 wide the ellipsis is 12: two characters
        // of 10 give 20, so p moves on and the dots cover those two and the next position,
        // changing the width by -8. Two of 5 give only 10, so a third is taken and the change is
        // -3.
        int w2 = advanceOf(p - 1) + advanceOf(p - 2);
        if (w2 < ellipsisWidth)
            w2 += advanceOf(p - 3);
        else
            ++p;
        *last += ellipsisWidth - w2;
        addFormatting(p - 3, Formatting::dot);
        addFormatting(p - 2, Formatting::dot);
        addFormatting(p - 1, Formatting::dot);
        drawCount = p;
        // The area covers the last line with its dots.
        maxLineWidth = *last > maxLineWidth ? *last : maxLineWidth;
    } else {
        // The final line has no break entry of its own. Empty text also ends here, giving one line
        // of width 0 and a drawCount of 0.
        addLineWidth(lineWidth);
        maxLineWidth = lineWidth > maxLineWidth ? lineWidth : maxLineWidth;
        drawCount = length;
    }

    float left, top;
    if (parent) {
        Rect parentRect = parent->getRect();
        left = static_cast<float>(position.x + parentRect.left);
        top = static_cast<float>(position.y + parentRect.top);
    } else {
        left = static_cast<float>(position.x - 1);
        top = static_cast<float>(position.y - 1);
    }
    area.setCorners(left, top, left + static_cast<float>(maxLineWidth) + 1.0f,
                    top + face->textHeightF * static_cast<float>(lineCount) + 1.0f);
    changed = 0;
}

// Moves the area to the current position without measuring again. Width and height are read first
// because setCorners overwrites the corners.
void UserInterface::Text::placeArea()
{
    const float width = getWidth();
    const float height = getHeight();
    float left = static_cast<float>(position.x - 1);
    float top = static_cast<float>(position.y - 1);
    if (parent) {
        Rect parentRect = parent->getRect();
        left += static_cast<float>(parentRect.left);
        top += static_cast<float>(parentRect.top);
    }
    area.setCorners(left, top, left + width, top + height);
}

int UserInterface::Text::getLineOffset(int line)
{
    // A negative wrapWidth disables alignment altogether, while 0 only disables wrapping.
    if (wrapWidth < 0)
        return 0;
    const float lineWidth = static_cast<float>(getLineWidth(line));
    if (alignment == alignCentre) {
        // Rounds to the nearest whole unit, with exact halves going down: width 101 and line width
        // 45 give 27.5, hence 27. Using floorf keeps this right for negative offsets, when the
        // line is wider than the area.
        const float f = ((getWidth() - 1.0f) - lineWidth) / 2.0f;
        const float whole = floorf(f);
        return static_cast<int>(whole) + (f - whole > 0.5f ? 1 : 0);
    }
    if (alignment == alignRight)
        return static_cast<int>(getWidth() - lineWidth);
    return 0;
}

// On failure writePointer stays null, which flushBatch takes as nothing to unlock.
bool UserInterface::Text::lockBatch(UIFont::Batch& batch, int stride)
{
    batch.writePointer = nullptr;
    batch.vertexCount = 0;
    batch.triangleCount = 0;
    if (!batch.buffer)
        return false;
    // At the start of the buffer, discard gives fresh memory while the device may still read the
    // old contents. Further in, no-overwrite promises that vertices of earlier draws are left
    // alone, which holds because each drawn chunk moves fillPosition on.
    const DWORD flags = batch.fillPosition == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE;
    void* data = nullptr;
    if (FAILED(batch.buffer->Lock(static_cast<UINT>(batch.fillPosition * stride),
                                  static_cast<UINT>(batch.lockSize * stride), &data, flags)) ||
        !data)
        return false;
    batch.writePointer = data;
    return true;
}

bool UserInterface::Text::flushBatch(UIFont::Batch& batch, int stride, int quads, const StructTexture* texture)
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!batch.writePointer || !device)
        return false;
    // The buffer has to be unlocked before drawing from it, and also when there are no quads.
    batch.buffer->Unlock();
    batch.writePointer = nullptr;
    if (quads > 0) {
        if (texture)
            texture->bind(0);
        // The stream offset points at this chunk, so the same quad indices, starting from vertex
        // 0, serve every chunk.
        device->SetStreamSource(0, batch.buffer, static_cast<UINT>(batch.fillPosition * stride),
                                static_cast<UINT>(stride));
        batch.triangleCount = 2 * quads;
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(batch.lockSize), 0,
                                     static_cast<UINT>(batch.triangleCount));
        // A drawn chunk uses up its full lockSize however few quads it held. With capacity 1024
        // and lockSize 256, the fourth flush returns to 0 and the next lock discards. Capacity
        // should be a multiple of lockSize, or the last lock would run past the end.
        batch.fillPosition += batch.lockSize;
        if (batch.fillPosition >= batch.capacity)
            batch.fillPosition = 0;
    }
    return true;
}

void UserInterface::Text::draw()
{
    TRACE_HERE();
    // Fading advances before the early returns, so it continues for text that has nothing to draw.
    fadeStep();
    IDirect3DDevice9* device = D3D::Device::device;
    UIFont& fonts = UIFont::getShared();
    if (drawCount == 0 || !face || !device)
        return;
    UIFont::Batch& batch = inScene ? fonts.getSceneBatch() : fonts.getScreenBatch();
    const int stride = inScene ? static_cast<int>(sizeof(UIFont::SceneVertex))
                               : static_cast<int>(sizeof(UIFont::ScreenVertex));
    // The indices are checked before locking, so this return cannot leave the buffer locked.
    if (!fonts.getQuadIndices() || !lockBatch(batch, stride))
        return;

    // The position becomes absolute for the duration of the draw and is put back at the end; a
    // return added in between would make the offset pile up each frame. Alpha and visibility taken
    // from the parent are kept.
    if (parent) {
        savedPosition = position;
        Rect parentRect = parent->getRect();
        position.x += parentRect.left;
        position.y += parentRect.top;
        colour.a = parent->colour.a;
        visible = parent->visible;
    }
    const float width = getWidth();
    const float height = getHeight();
    const float left = static_cast<float>(position.x - 1);
    const float top = static_cast<float>(position.y - 1);
    area.setCorners(left, top, left + width, top + height);
    onPlaced();

    // Moves the origin back by half the growth so that scaling spreads from the centre: width 100
    // at scale 1.5 shifts x by 25.
    const float shiftX = scale != 1.0f ? width * 0.5f * (scale - 1.0f) : 0.0f;
    const float shiftY = scale != 1.0f ? height * 0.5f * (scale - 1.0f) : 0.0f;
    auto lineStart = [&](int line) {
        return static_cast<float>(position.x) + 0.5f + static_cast<float>(getLineOffset(line)) -
               static_cast<float>(face->glyphX) - shiftX;
    };
    float x = lineStart(0);
    float y = static_cast<float>(position.y) + 0.5f - static_cast<float>(face->glyphY + 1) - shiftY;

    IDirect3DStateBlock9* saved = fonts.getTextStates();
    IDirect3DStateBlock9* textStates = fonts.getTextStates2();
    // Capture must precede Apply, otherwise the text states would be recorded in place of the
    // caller's.
    if (saved)
        saved->Capture();
    if (textStates)
        textStates->Apply();
    device->SetIndices(fonts.getQuadIndices());
    // Screen vertices are already transformed and bypass the matrices; scene vertices need the
    // world transform set below. Neither format carries a colour, so the whole text takes it from
    // the texture factor.
    device->SetFVF((inScene ? D3DFVF_XYZ : D3DFVF_XYZRHW) | D3DFVF_TEX1);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, colour.toARGB());
    device->SetRenderState(D3DRS_ZENABLE, depthTest ? TRUE : FALSE);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, static_cast<DWORD>(filter));
    // Anisotropic filtering is kept for minification only, with linear used for magnification.
    device->SetSamplerState(0, D3DSAMP_MAGFILTER,
                            static_cast<DWORD>(filter == D3DTEXF_ANISOTROPIC ? D3DTEXF_LINEAR : filter));
    if (alphaTest) {
        device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        device->SetRenderState(D3DRS_ADAPTIVETESS_Y, MAKEFOURCC('S', 'S', 'A', 'A'));
        device->SetRenderState(D3DRS_ALPHAREF, 1);
    }
    if (inScene)
        device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&world));

    const wchar_t* text = characters.getData();
    int line = 0;
    int quads = 0;
    int batchLayer = -1;
    const StructTexture* batchTexture = nullptr;
    // Tells whether the batch is still locked. A failed relock ends the loop and skips the last
    // flush, but the state restoring below still runs.
    bool locked = true;
    for (int i = 0; i < drawCount && locked; ++i) {
        bool skipCharacter = false;
        wchar_t c = text[i];
        // Entries apply in array order; a carriage return before a wrap break can put them out of
        // character order, so every entry of this character is looked for.
        for (int k = 0; k < formattingCount; ++k) {
            const Formatting* entry = formatting.at(k);
            if ((entry->index & 0xFFFF) != i)
                continue;
            if (entry->kind == Formatting::lineBreak) {
                ++line;
                y += face->textHeightF + lineSpacing;
                x = lineStart(line);
            } else if (entry->kind == Formatting::skip) {
                skipCharacter = true;
            } else if (entry->kind == Formatting::dot) {
                // The dot replaces the character for this lookup only; the buffer keeps its text.
                c = L'.';
            }
        }
        if (skipCharacter)
            continue;
        CrashTrace::setLastString(L"Text::draw");
        int layerIndex = -1;
        const UIFont::Face::Layer::TexCoord* glyph = getChar(c, nullptr, &layerIndex);
        if (!glyph)
            continue;
        UIFont::Face::Layer* layer = face->getLayer(layerIndex);
        // One draw call uses one texture, so quads gathered for the previous layer are flushed
        // before switching. The first glyph only records its layer.
        if (batchLayer != layerIndex) {
            if (batchLayer >= 0 && quads > 0) {
                flushBatch(batch, stride, quads, batchTexture);
                quads = 0;
                locked = lockBatch(batch, stride);
                if (!locked)
                    break;
            }
            batchLayer = layerIndex;
            batchTexture = &layer->texture;
        }
        // Flushes before the chunk is completely full: with lockSize 256 this happens at 252
        // vertices, or 63 quads.
        if (batch.vertexCount + 4 >= batch.lockSize) {
            flushBatch(batch, stride, quads, batchTexture);
            quads = 0;
            locked = lockBatch(batch, stride);
            if (!locked)
                break;
        }
        // For a fixed face the pen step is split: fixedOffset before the quad, fixedRest after it.
        if (face->fixed)
            x += glyph->fixedOffset;
        const float w = glyph->cellWidth * scale;
        const float h = face->cellHeightF * scale;
        // Corners run bottom left, top left, top right, bottom right; the shared quad indices
        // depend on this order.
        const float corners[4][4] = {
            {x, y + h, glyph->uLeft, glyph->vBottom},
            {x, y, glyph->uLeft, glyph->vTop},
            {x + w, y, glyph->uRight, glyph->vTop},
            {x + w, y + h, glyph->uRight, glyph->vBottom},
        };
        if (inScene) {
            UIFont::SceneVertex* out = static_cast<UIFont::SceneVertex*>(batch.writePointer) + batch.vertexCount;
            for (const auto& v : corners)
                *out++ = UIFont::SceneVertex{v[0], v[1], 0.0f, v[2], v[3]};
        } else {
            UIFont::ScreenVertex* out = static_cast<UIFont::ScreenVertex*>(batch.writePointer) + batch.vertexCount;
            for (const auto& v : corners)
                *out++ = UIFont::ScreenVertex{v[0], v[1], depth, 1.0f, v[2], v[3]};
        }
        batch.vertexCount += 4;
        ++quads;
        x += scale * (face->fixed ? glyph->fixedRest : glyph->advance);
    }
    if (locked)
        flushBatch(batch, stride, quads, batchTexture);

    if (saved)
        saved->Apply();
    // These are set outright after the restore, so later drawing finds linear filtering and depth
    // testing off whatever the caller had before.
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    if (alphaTest) {
        device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        device->SetRenderState(D3DRS_ADAPTIVETESS_Y, 0);
    }
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    if (parent)
        position = savedPosition;
    // Runs with the parent-relative position back in place, unlike onPlaced, which sees the
    // absolute one.
    onDrawn();
}
