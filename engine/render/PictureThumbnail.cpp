// The fitted picture thumbnail.
#include "render/PictureThumbnail.h"

#include "core/String.h"
#include "platform/ImageSummary.h"
#include "render/StructTexture.h"

namespace PictureThumbnail
{
    // Turns a picture file into a square thumbnail that shows the picture in its own aspect. make
    // loads the file stretched to the square, looks up the picture's real size and passes the
    // locked texels to fit, which takes the inner rectangle from fittedSize and picks the nearest
    // texel for each pixel while turning the rows over.
    void fittedSize(int edge, int width, int height, int& fittedWidth, int& fittedHeight)
    {
        const float ratio = (width > 0 && height > 0) ? float(width) / float(height) : 1.0f;
        fittedWidth = edge;
        fittedHeight = edge;
        // At edge 100, a 200 x 100 picture has ratio 2 and becomes 100 x 50; a 50 x 100 one has
        // 0.5 and becomes 50 x 100.
        if (ratio < 1.0f)
            fittedWidth = int(float(edge) * ratio);
        else
            fittedHeight = int(float(edge) / ratio);
        // 1000 x 1 at edge 100 truncates to height 0; fit divides by these sizes, so they must not
        // be 0.
        fittedWidth = fittedWidth < 1 ? 1 : fittedWidth;
        fittedHeight = fittedHeight < 1 ? 1 : fittedHeight;
    }

    bool fit(const Color* texels, int pitch, int edge, int width, int height, surface1d<Color>& out)
    {
        int fittedWidth = edge, fittedHeight = edge;
        fittedSize(edge, width, height, fittedWidth, fittedHeight);
        out.allocate(edge, edge);
        if (!out.pixels)
            return false;
        const int top = (edge - fittedHeight) / 2, left = (edge - fittedWidth) / 2;
        // For a 100 x 50 fit in edge 100, top is 25 and scaleY 2: output row 25 reads source row
        // 99, output row 74 reads row 1.
        const float scaleX = float(edge) / float(fittedWidth), scaleY = float(edge) / float(fittedHeight);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(texels);
        for (int i = 0; i < edge; ++i) {
            for (int j = 0; j < edge; ++j) {
                Color& target = out.pixel(j, i);
                if (j < left || j >= edge - left || i < top || i >= edge - top) {
                    target = Color();
                    continue;
                }
                // Odd margins leave one row or column more than the fit: stay on the picture.
                int row = edge - 1 - int(float(i - top) * scaleY);
                int column = int(float(j - left) * scaleX);
                // With a fitted height of 1 in edge 100, top is 49 and rows 49 and 50 are drawn;
                // row 50 gives 99 - 100 = -1, which becomes 0.
                row = row < 0 ? 0 : (row >= edge ? edge - 1 : row);
                column = column >= edge ? edge - 1 : column;
                target = reinterpret_cast<const Color*>(bytes + ptrdiff_t(row) * pitch)[column];
            }
        }
        return true;
    }

    bool make(const String& path, const ItemIDList* item, int edge, surface1d<Color>& out,
              CRITICAL_SECTION* lock)
    {
        if (lock)
            EnterCriticalSection(lock);
        // A bare texture: the texture registry is the main thread's.
        IDirect3DTexture9* texture =
            StructTexture::loadFileBare(path, edge, edge, 1, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, -1);
        // Released before the null check, so a failed load does not keep the lock.
        if (lock)
            LeaveCriticalSection(lock);
        if (!texture)
            return false;
        const intvec2d size = ImageSummary::pictureSize(path, item);
        D3DLOCKED_RECT locked;
        if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) {
            texture->Release();
            return false;
        }
        const bool done = fit(static_cast<const Color*>(locked.pBits), int(locked.Pitch), edge, size.x, size.y, out);
        texture->UnlockRect(0);
        texture->Release();
        return done;
    }
}
