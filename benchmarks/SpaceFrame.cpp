// A frame of a virtual space (its per-frame update and its drawing, presented) showing a
// folder of 1,000 files against one showing 28: only the visible items cost work. Prints the
// ratio (target at most 1.25).
#include "core/Camera.h"
#include "core/Resolution.h"
#include "core/String.h"
#include "items/FileImageManager.h"
#include "items/FolderManager.h"
#include "items/VirtualSpace.h"
#include "platform/ItemIDList.h"

#include "BenchDevice.h"
#include "FileKinds.h"
#include "RatioReporter.h"

#include <ole2.h>
#include <shlobj.h>
#include <stdio.h>

#include <string>

namespace {

// The camera's projection and the view size reported to the space both come from these two, so a
// change here keeps them in step.
const int width = 320, height = 240;
std::wstring root;

// The window's services for a space without a window: a camera above the room's front
// looking down at the floor (z grows towards the floor at 8.1).
class BenchLink : public VirtualSpaceManager::WindowLink
{
public:
    // Position plus the direction before it is normalised gives (0, 0, 7.4), just beside the
    // anchor (0, 0, 7.5) where spaceFrames opens its space, so the items lie near the middle of
    // the picture.
    BenchLink()
    {
        camera.position = vec3d(0.0f, -9.0f, -2.0f);
        vec3d direction(0.0f, 9.0f, 9.4f);
        direction.normalize();
        camera.setOrientation(&direction, vec3d(0.0f, 0.0f, -1.0f));
        camera.updateProjection(Resolution(width, height));
        camera.update();
    }
    // The window argument is ignored here and below, because spaceFrames opens its space without
    // one.
    const Camera* getCamera(Window*) override { return &camera; }
    intvec2d getViewSize(Window*) override { return intvec2d(width, height); }
    float getFloorDepth(FolderRoom*) override { return 8.1f; }

    Camera camera;
};

BenchDevice bench;
BenchLink link;

// The benchmark library may call a benchmark function several times while it settles the iteration
// count. A repeated call finds the folder there and CREATE_ALWAYS empties the old files, so the
// number of items stays the same.
std::wstring makeFolder(const std::wstring& name, int files)
{
    const std::wstring folder = root + L"\\" + name;
    CreateDirectoryW(folder.c_str(), nullptr);
    for (int i = 0; i < files; ++i) {
        const std::wstring path = folder + L"\\file" + std::to_wstring(i) + L".txt";
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
    return folder;
}

// No window sets the device up here, so the frame hands over the link camera's matrices itself.
// Presenting is part of the timed work.
void frame(VirtualSpace& space)
{
    IDirect3DDevice9* device = bench.device;
    device->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&link.camera.view));
    device->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&link.camera.projection));
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, D3DCOLOR_XRGB(64, 64, 64), 1.0f,
                  0);
    device->BeginScene();
    if (FileImageManager::instance())
        FileImageManager::instance()->update();
    space.updateIfChanged();
    space.render();
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

// Frames of a space on the folder of n files, opened and with its visible pictures loaded
// before the timing starts.
void spaceFrames(benchmark::State& state, int files)
{
    if (!bench.device) {
        state.SkipWithError("no Direct3D device");
        return;
    }
    const std::wstring folder = makeFolder(L"items" + std::to_wstring(files), files);
    // The handle is declared after the manager it points to, so it is destroyed first.
    VirtualSpaceManager manager(nullptr);
    VirtualSpaceManager::Handle handle(&manager);
    const vec3d anchor(0.0f, 0.0f, 7.5f);
    if (!handle.open(nullptr, &anchor, ItemIDList::fromPath(String(folder.c_str())), nullptr, nullptr)) {
        state.SkipWithError("the space did not open");
        return;
    }
    VirtualSpace& space = *handle.getSpace();
    // Sixty untimed frames with 5 ms pauses leave at least about 300 ms for opening and picture
    // loading; raise the count if either becomes slower.
    for (int i = 0; i < 60; ++i) {
        frame(space);
        Sleep(5);
    }
    for (auto _ : state)
        frame(space);
    state.counters["items"] = space.getItemCount();
    // The end counts as one past the last visible item. Compare this counter between the two runs:
    // if it differs, the ratio also measures that difference.
    state.counters["visible"] = space.getEndVisible() - space.getFirstVisible();
}

void BM_Small_SpaceFrame(benchmark::State& state)
{
    spaceFrames(state, 28);
}
BENCHMARK(BM_Small_SpaceFrame)->Unit(benchmark::kMicrosecond);

void BM_Large_SpaceFrame(benchmark::State& state)
{
    spaceFrames(state, 1000);
}
BENCHMARK(BM_Large_SpaceFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (!RatioReporter::initialize(argc, argv))
        return 1;
    OleInitialize(nullptr);
    FolderManager::classifyFolder = classifyByDescription;
    // Set before the runs, because a space asks this link for its camera, view size and floor
    // depth.
    VirtualSpaceManager::link = &link;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    root = std::wstring(temp) + L"qv-bench-space-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(root.c_str(), nullptr);
    // The result is not tested here, since spaceFrames looks at bench.device and skips the run
    // without one.
    bench.open(L"Space frame");
    FileImageManager::create(String(), String(L"bench"));
    RatioReporter reporter;
    reporter.runAll();
    reporter.printRatios("Frame of 1,000 items / frame of 28 items (target at most 1.25):", "BM_Large_", "BM_Small_");
    FileImageManager::destroy();
    SHFILEOPSTRUCTW removal = {};
    // SHFileOperationW reads a list of paths closed by an empty one, so the text needs two
    // terminators: this one and the one c_str() adds.
    std::wstring from = root + L'\0';
    removal.wFunc = FO_DELETE;
    removal.pFrom = from.c_str();
    removal.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationW(&removal);
    OleUninitialize();
    return 0;
}
