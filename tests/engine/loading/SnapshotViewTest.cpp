// Snapshots taken from a real render view through the device's capture.
#include "LoadingTestFiles.h"
#include "RenderViewFixture.h"

#include "core/LoadingProgress.h"
#include "render/LoadingSnapshotView.h"

#include <gtest/gtest.h>

namespace {

class SnapshotOfView : public RenderViewFixture
{
protected:
    // Every render of the view clears its top half to top and its bottom half to bottom.
    static void paintHalves(uint32_t top, uint32_t bottom)
    {
        // The colours are captured by value because the callback runs later, when the view
        // renders. The whole target takes bottom together with a depth of 1; only then does the
        // rectangle overwrite the upper half, so the reverse order would lose top.
        recorder.onRenderBegin = [top, bottom]() {
            D3DVIEWPORT9 viewport;
            device->GetViewport(&viewport);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, bottom, 1.0f, 0);
            D3DRECT upper = {LONG(viewport.X), LONG(viewport.Y), LONG(viewport.X + viewport.Width),
                             LONG(viewport.Y + viewport.Height / 2)};
            device->Clear(1, &upper, D3DCLEAR_TARGET, top, 1.0f, 0);
        };
        view->makeCurrent();
        view->render(1, true, true, 0, 1, true, true, true, true);
    }

    // The saved snapshot's grey pixels, rows top first; empty when it does not decode.
    static std::vector<uint8_t> savedPicture(LoadingSnapshotView& source, const String& path)
    {
        LoadingProgress progress(256, kDefaultPictureId);
        LoadingProgress::Screen* screen = progress.addScreen(path);
        screen->setView(&source);
        // A failed save, like a failed decode, gives an empty vector, which the tests catch by
        // asserting the size before they index any pixel.
        if (!screen->saveSnapshot())
            return {};
        std::vector<uint8_t> bytes = readBytes(path);
        surface1d<unsigned char> picture;
        if (!LoadingProgress::decodePicture(bytes.data(), int32_t(bytes.size()), 256, 256, picture))
            return {};
        // The pixels are copied out because the decoded surface ends with this method.
        return std::vector<uint8_t>(picture.getData(), picture.getData() + 256 * 256);
    }
};

} // namespace

TEST_F(SnapshotOfView, WhiteViewSavesAllWhitePixels)
{
    paintHalves(0xFFFFFFFFu, 0xFFFFFFFFu);
    LoadingSnapshotView source(view);
    String path = testFilePath(L"white.ls");
    std::vector<uint8_t> pixels = savedPicture(source, path);
    ASSERT_EQ(256u * 256u, pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(255, pixels[i]) << "pixel " << i;
    // The view is presented only after the save, so the capture has to find a frame that is
    // rendered but not yet shown.
    view->present();
    DeleteFileW(path.getText());
}

TEST_F(SnapshotOfView, SnapshotKeepsTheTopRowOnTop)
{
    paintHalves(0xFFFFFFFFu, 0xFF000000u);
    LoadingSnapshotView source(view);
    String path = testFilePath(L"halves.ls");
    std::vector<uint8_t> pixels = savedPicture(source, path);
    ASSERT_EQ(256u * 256u, pixels.size());
    // Rows 10 and 245 mirror each other (255 - 10 = 245), so a picture saved upside down would
    // swap the two values.
    EXPECT_EQ(255, pixels[10 * 256 + 128]);
    EXPECT_EQ(0, pixels[245 * 256 + 128]);
    view->present();
    DeleteFileW(path.getText());
}

TEST_F(SnapshotOfView, ViewWithoutSwapChainSavesTheFailedCaptureGrey)
{
    // Without a view nothing can be captured, yet the save must still succeed and write a full
    // picture, here of grey 63.
    LoadingSnapshotView source(nullptr);
    String path = testFilePath(L"nochain.ls");
    std::vector<uint8_t> pixels = savedPicture(source, path);
    ASSERT_EQ(256u * 256u, pixels.size());
    EXPECT_EQ(63, pixels[0]);
    EXPECT_EQ(63, pixels[128 * 256 + 128]);
    DeleteFileW(path.getText());
}
