// Test hook: a view's frame and camera written on request (see FrameCapture.h).
#include "render/FrameCapture.h"

#include "core/FileArray.h"
#include "core/Image.h"
#include "core/ImageLoad.h"
#include "core/Surface.h"
#include "render/SwapChain.h"

#include <windows.h>

#include <cstdint>

// Answers a request for a frame by writing the view's picture and its camera to disk. The
// constructor fixes the target path once, and serve, called after a frame, treats the absence of
// that file as the request. Deleting the file therefore asks for another capture.
FrameCapture::FrameCapture()
{
    wchar_t value[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"QUORVEL_FRAME_CAPTURE", value, MAX_PATH);
    // A length of MAX_PATH or more means the value did not fit, so path stays empty and serve
    // declines.
    if (length > 0 && length < MAX_PATH)
        path = String(value);
}

bool FrameCapture::serve(D3D::Device::SwapChain* view, void (*prepare)(void* user), void* user)
{
    if (path.isEmpty() || GetFileAttributesW(path.getText()) != INVALID_FILE_ATTRIBUTES)
        return false;
    if (!view)
        return false;
    if (prepare)
        prepare(user);
    surface2d<Color24> frame;
    if (!view->captureImage(frame, -1, -1, true))
        return false;

    FileArray camera(256);
    const int32_t size[2] = {frame.width, frame.height};
    camera.write(size, sizeof size);
    const matrix3d& m = view->camera.viewProjection;
    const float values[16] = {m.m11, m.m12, m.m13, m.m14, m.m21, m.m22, m.m23, m.m24,
                              m.m31, m.m32, m.m33, m.m34, m.m41, m.m42, m.m43, m.m44};
    camera.write(values, sizeof values);
    String cameraPath(path);
    cameraPath.addText(L".camera");
    if (!camera.saveToFile(cameraPath))
        return false;

    // The picture is written last because its existence ends the request; if the camera file
    // fails, the next call tries again.
    Image image;
    image.fromSurfaceAs24Bit(frame, false);
    FileArray bitmap(1 << 20);
    const bool written = ImageLoad::writeBmp(image, bitmap) && bitmap.saveToFile(path);
    image.release();
    return written;
}
