// The frame capture: asked for by an absent file, the program's preparation first, the
// camera file's bytes, and the frame as a bitmap that the system's own loader reads upright.
#include "RenderViewFixture.h"

#include "FileTestFolder.h"

#include "render/FrameCapture.h"

#include <cstring>
#include <memory>

namespace {

// Kept at file scope because the callback is a plain function; SetUp sets it back to zero for each
// test.
int prepareCalls = 0;

// Runs inside serve, so its check proves that the preparation comes before the bitmap is written.
// The user pointer must be the address of the wide string with the frame's path.
void countPrepare(void* user)
{
    ++prepareCalls;
    // The frame file is still absent while the program prepares.
    const std::wstring* path = static_cast<const std::wstring*>(user);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path->c_str()));
}

// Little-endian: the bytes 80 02 00 00 (hex) give 640. Each byte is widened to unsigned before its
// shift, so a high byte of 0x80 or more does not reach the sign bit of an int.
uint32_t readUint32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// The bits are copied with memcpy, since reading them through a float pointer would break the
// aliasing rules.
float readFloat(const std::vector<uint8_t>& bytes, size_t at)
{
    const uint32_t bits = readUint32(bytes, at);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A capture made while the variable names path.
struct CaptureFor
{
    // The variable is set just while the FrameCapture is constructed and removed right after. The
    // tests call serve later, so the path has to be picked up in the constructor, and no other
    // capture inherits the request.
    explicit CaptureFor(const std::wstring& path)
    {
        SetEnvironmentVariableW(L"QUORVEL_FRAME_CAPTURE", path.c_str());
        capture.reset(new FrameCapture);
        SetEnvironmentVariableW(L"QUORVEL_FRAME_CAPTURE", nullptr);
    }
    std::unique_ptr<FrameCapture> capture;
};

class FrameCaptureView : public RenderViewFixture
{
protected:
    void SetUp() override
    {
        RenderViewFixture::SetUp();
        prepareCalls = 0;
        framePath = folder / L"frame.bmp";
        // Top half red, bottom half blue on the back buffer.
        view->makeCurrent();
        const D3DPRESENT_PARAMETERS& parameters = view->presentParameters();
        const LONG width = LONG(parameters.BackBufferWidth);
        const LONG height = LONG(parameters.BackBufferHeight);
        D3DRECT top = {0, 0, width, height / 2};
        D3DRECT bottom = {0, height / 2, width, height};
        // The right and bottom edges of a D3DRECT are exclusive, so the two halves meet at height
        // / 2 without a gap or a shared row.
        device->Clear(1, &top, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
        device->Clear(1, &bottom, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    }
    void TearDown() override
    {
        // Presenting lets go of the back buffer reference that makeCurrent took, before the base
        // fixture tears down.
        view->present();
        RenderViewFixture::TearDown();
    }

    FileTestFolder folder;
    std::wstring framePath;
};

} // namespace

TEST_F(FrameCaptureView, WritesTheCameraAndAnUprightBitmap)
{
    CaptureFor asked(framePath);
    ASSERT_TRUE(asked.capture->serve(view, countPrepare, &framePath));
    EXPECT_EQ(1, prepareCalls);

    const D3DPRESENT_PARAMETERS& parameters = view->presentParameters();
    const std::vector<uint8_t> camera = FileTestFolder::readBytes(framePath + L".camera");
    // Two 32-bit sizes and sixteen floats: 8 + 64 = 72 bytes.
    ASSERT_EQ(8u + 16u * 4u, camera.size());
    EXPECT_EQ(parameters.BackBufferWidth, readUint32(camera, 0));
    EXPECT_EQ(parameters.BackBufferHeight, readUint32(camera, 4));
    const matrix3d& m = view->camera.viewProjection;
    const float expected[16] = {m.m11, m.m12, m.m13, m.m14, m.m21, m.m22, m.m23, m.m24,
                                m.m31, m.m32, m.m33, m.m34, m.m41, m.m42, m.m43, m.m44};
    // Value i sits at byte 8 + 4i, row by row: m34 is value 11, at byte 52. Exact equality holds
    // because the floats are stored bit for bit.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(expected[i], readFloat(camera, 8 + 4 * size_t(i))) << "matrix value " << i;
    // The view looks along +z with a perspective: the matrix is no identity.
    EXPECT_NE(0.0f, m.m34);

    // LR_CREATEDIBSECTION keeps the file's own pixel format instead of converting to the
    // display's, so the 24-bit check below speaks about the file.
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageW(nullptr, framePath.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    ASSERT_NE(nullptr, bitmap);
    BITMAP info = {};
    ASSERT_NE(0, GetObjectW(bitmap, sizeof info, &info));
    EXPECT_EQ(LONG(parameters.BackBufferWidth), info.bmWidth);
    EXPECT_EQ(LONG(parameters.BackBufferHeight), info.bmHeight);
    EXPECT_EQ(24, info.bmBitsPixel);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 3, 0));
    // The last red row and the first blue one, height / 2 - 1 and height / 2, pin the edge
    // exactly; a bitmap stored upside down would already fail at row 0.
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, info.bmWidth - 1, info.bmHeight / 2 - 1));
    EXPECT_EQ(RGB(0, 0, 255), GetPixel(dc, 3, info.bmHeight / 2));
    EXPECT_EQ(RGB(0, 0, 255), GetPixel(dc, info.bmWidth - 1, info.bmHeight - 1));
    // GDI does not delete a bitmap that is still selected into a device context, so the old object
    // goes back in first.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
}

TEST_F(FrameCaptureView, WritesNothingUnlessAskedForWithAView)
{
    {
        SCOPED_TRACE("no variable");
        FrameCapture unset;
        EXPECT_FALSE(unset.serve(view, countPrepare, &framePath));
    }
    CaptureFor asked(framePath);
    {
        SCOPED_TRACE("no view yet");
        EXPECT_FALSE(asked.capture->serve(nullptr, countPrepare, &framePath));
    }
    // A refused request must stop before the preparation and before either file is created.
    EXPECT_EQ(0, prepareCalls);
    EXPECT_TRUE(FileTestFolder::listNames(folder.getPath()).empty());

    ASSERT_TRUE(FileTestFolder::writeText(framePath, "earlier"));
    {
        SCOPED_TRACE("file present");
        EXPECT_FALSE(asked.capture->serve(view, countPrepare, &framePath));
    }
    EXPECT_EQ(0, prepareCalls);
    // The bitmap present means the frame is already served: no camera file may appear beside it.
    EXPECT_EQ(std::vector<std::wstring>{L"frame.bmp"}, FileTestFolder::listNames(folder.getPath()));

    // Taken away again, the file is asked for anew.
    ASSERT_TRUE(DeleteFileW(framePath.c_str()));
    // The same capture object serves again, as the file's absence is the request. The preparation
    // callback is optional, so null is accepted.
    EXPECT_TRUE(asked.capture->serve(view, nullptr, nullptr));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(framePath.c_str()));
}
