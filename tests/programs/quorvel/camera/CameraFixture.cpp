// The camera tests' layer, room and key.
#include "CameraFixture.h"

#include "platform/Registry.h"

namespace {

const wchar_t keyPath[] = L"Software\\QuorvelCameraTest";

String keyText(const wchar_t* key)
{
    return String(key);
}

} // namespace

void CameraLayer::SetUp()
{
    view.reset(new D3D::Device::SwapChain(D3D::Device::SwapChain::featureUserInterface, nullptr, nullptr, nullptr));
    surface.createFor(nullptr, 1920, 1080);
    // Clears what an aborted run left behind, so each test begins with an empty key.
    RegDeleteTreeW(HKEY_CURRENT_USER, keyPath);
    RegCreateKeyW(HKEY_CURRENT_USER, keyPath, &key);
    QVCamera::viewSizeOverride = intvec2d(800, 600);
    QVCamera::textOf = keyText;
}

void CameraLayer::TearDown()
{
    // The camera goes first, as it was built on the view and the key released below.
    camera.reset();
    view.reset();
    RegCloseKey(key);
    RegDeleteTreeW(HKEY_CURRENT_USER, keyPath);
    // The clip rectangle belongs to the whole desktop and would outlast the test.
    ClipCursor(nullptr);
}

QVCamera& CameraLayer::makeCamera()
{
    // Made on first use, so a test can fill the key beforehand.
    if (!camera)
        camera.reset(new QVCamera(view.get(), &surface, key));
    return *camera;
}

std::vector<uint8_t> CameraLayer::storedBytes(const wchar_t* name) const
{
    // A value above 64 bytes fails with ERROR_MORE_DATA and reads as empty.
    std::vector<uint8_t> bytes(64);
    DWORD size = DWORD(bytes.size());
    if (RegQueryValueExW(key, name, nullptr, nullptr, bytes.data(), &size) != ERROR_SUCCESS)
        return {};
    bytes.resize(size);
    return bytes;
}

void CameraLayer::mouse(int x, int y, bool left, DWORD now)
{
    view->userInterface->dispatch(intvec2d(x, y), left, false, true, now);
}
