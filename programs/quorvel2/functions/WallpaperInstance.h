// A placed wallpaper frame: the picture on the frame, the cross-fade to the next one, the
// lighting by distance, the modes (single picture, desktop background, folder cycle), the
// fly-to option and the picture worker.
#pragma once

#include "core/Material.h"
#include "core/Thread.h"
#include "decorations/FuncInstInterface.h"
#include "functions/Wallpaper.h"
#include "platform/DialogHyperLink.h"
#include "platform/DialogTab.h"
#include "platform/WallpaperWatcher.h"
#include "render/SwapChain.h"

#include <windows.h>

#include <atomic>
#include <stdint.h>

class Decoration;
class RenderTexture;
class Room;

class DecoManager::Functions::Wallpaper::Instance : public Tab, public FuncInstInterface, public Thread::Method
{
public:
    static constexpr int commandProperties = 30053;
    // The flags word's bits of the four options.
    static constexpr int32_t storedBit = 0x10;
    static constexpr int32_t desktopBit = 0x20;
    static constexpr int32_t flyToBit = 0x40;
    static constexpr int32_t cyclingBit = 0x80;
    static constexpr int32_t defaultWaitMs = 7000;
    // The fade's step per frame at frame factor 1 (20 frames).
    static constexpr float fadeStep = 0.05f;
    // Distance times this gives the far material's share.
    static constexpr float distanceFactor = 0.15f;

    // Null when it cannot be allocated.
    static Instance* create(Wallpaper& definition, D3D::Device::SwapChain* view, Decoration* decoration,
                            BaseEntityData* data);
    // The frame mesh on the decoration (the preview picture outside a room); with stored data
    // the desktop mode or the stored picture, and the options.
    Instance(Wallpaper& definition, D3D::Device::SwapChain* view, Decoration* decoration, BaseEntityData* data);
    // stopWatching, the worker stopped and waited for, then the rest.
    ~Instance() override;

    // ---- FuncInstInterface.
    void onCommand(int command, Window* window) override;
    void addMenuItems(EntityManager::SubEntity* hit, Window* window, DialogMenu& menu) override;
    bool onClick(EntityManager::SubEntity*, Window*) override { return false; }
    // The option bits, the picture's full path and waitMs.
    void writeData(BaseEntityData& record) override;
    void onCameraFocus() override { onCameraChange(); }
    void onCameraRelease() override { onCameraChange(); }
    // The frame's collision box.
    void onBuild() override;
    // The per-frame step: a due change begins, a fade goes on, the material follows the
    // camera's distance.
    void update() override;
    // A resting window is woken when a change is due.
    void onIdle() override;
    bool canIdle() const override { return isAtRest(); }

    // ---- The picture side.
    // Loads the file at once on the main thread (the worker stopped first) and shows it
    // without a fade; only in a room.
    void showPicture(const String& path);
    void setDesktopMode(bool on);
    void setCycling(bool on);
    // On clears the option on every other frame of the room.
    void setFlyTo(bool on);
    // The wallpaper view: every frame of the room with the fly-to option takes the camera
    // (mode 3) on take, and gives it back otherwise.
    static void takeCamera(Room* room, bool take);
    void startWatching();
    void stopWatching();
    // The worker's step: the next picture, or the desktop background after a change.
    int run(Thread* thread, int parameter) override;

    // No change while outside the view, fading or loading; then cycling's wait or a ready
    // desktop picture.
    bool needsChange() const;
    bool isFading() const { return fade < 1.0f; }
    bool isAtRest() const { return !needsChange() && !isFading(); }
    // 1024 while the room's camera follows the decoration, else 256.
    int pictureSize() const;
    // The picture is loaded again at the size for the camera and faded in.
    void onCameraChange();
    // near x (1 - t) + far x t with t = distance x 0.15 clamped to 0..1 (colours and power).
    static Material blendMaterial(const Material& nearMaterial, const Material& farMaterial, float distance);
    // The definition goes before the instance (editor preview).
    void detachDefinition() { definitionGone = 1; }
    bool isWorking() { return worker.hasHandle(); }
    // Stops the worker and waits for it (the watch is woken so the wait ends).
    void stopWorker();
    void startWorker();

    // ---- The properties dialog (resource 251, pages 252 and 253).
    // Opens it over the window (once).
    void openDialog(Window* window);
    // The pages show the options again.
    void refreshDialog();
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // A picture chosen in the dialog: desktop mode off, the picture shown.
    void choosePicture(const String& path);
    // A folder chosen in the dialog: its picture after current is loaded next and the folder
    // becomes current's.
    void chooseFolder(const ItemIDList& folder);

    // The millisecond clock (timeGetTime); tests replace it.
    static DWORD (*clock)();
    // What the desktop mode watches (by the Windows version); tests replace it.
    static WallpaperWatcher::Branch (*watchBranch)();

    int32_t storedFlag;
    int32_t desktopMode;
    int32_t flyTo;
    int32_t cycling;
    int32_t waitMs;
    PictureItem current;
    ItemIDList nextItem;
    RenderTexture* fadeTarget;
    PictureLoader loader;
    vec2d oldAspect;
    DWORD lastChange;
    std::atomic<int> changeReady;
    int32_t loading;
    float fade;
    Material nearMaterial;
    Material farMaterial;

private:
    EntityManager::SubEntity* frameEntity();
    Window* roomWindow() const;
    void beginChange();
    void stepFade();
    void endFade();
    void renderCrossFade();
    void applyAxisScale(const vec2d& aspect, bool rebuild);
    void commit();
    void setTexts();
    void fillGeneral(HWND page);
    void fillCycle(HWND page);
    void saveSettings();
    INT_PTR pageCommand(HWND page, int id, int code);
    static INT_PTR CALLBACK pageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

    Wallpaper& definition;
    D3D::Device::SwapChain* view;
    Decoration* decoration;
    Window* dialogWindow;
    Thread worker;
    WallpaperWatcher watcher;
    // The worker's size for the picture, taken on the main thread when it starts.
    int workerSize;
    int32_t definitionGone;
    DialogTools::HyperLink helpLink;
    int32_t filling;
};
