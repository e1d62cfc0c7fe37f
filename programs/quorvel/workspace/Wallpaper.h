// A picture frame of the room: a file's picture loaded downscaled, cross-faded into a new one
// whose proportions the frame takes on the way, following the Windows wallpaper through a
// watcher thread or cycling through its folder's pictures; the target of the wallpaper view.
#pragma once

#include "workspace/WidgetEntity.h"

#include "core/Material.h"
#include "core/Matrix.h"
#include "core/String.h"
#include "core/Thread.h"
#include "platform/ItemIDList.h"
#include "platform/ShellFolder.h"
#include "platform/WallpaperWatcher.h"
#include "render/StructTexture.h"

#include <windows.h>

#include <stdint.h>

#include <atomic>
#include <vector>

class FileInterface;
class RenderTexture;
class Workspace;

class Wallpaper : public WidgetEntity, public ShellFolder::EnumMethod, public Thread::Method
{
public:
    // A picture being brought in: the worker fills the file's bytes and sizes, the main
    // thread makes the texture (Direct3D is the main thread's).
    struct Picture
    {
        Picture();
        void clear();
        bool isLoaded() const { return width > 0 && !bytes.empty(); }

        ItemIDList item;
        String path;
        // The picture file's last write time; a rewritten file differs.
        FILETIME written;
        std::vector<uint8_t> bytes;
        // The texture's size: the picture's own fitted into the resolution.
        int width;
        int height;
        // The proportions in a unit square: (1, h / w) or (w / h, 1).
        float size[2];
        StructTexture texture;
    };

    // The view resolution: the focused wallpaper's in the wallpaper view.
    static const int viewResolution = 1024;
    // The fade's progress per frame step (20 steps at frame factor 1).
    static constexpr float fadeSpeed = 0.05f;
    static const int defaultCycleInterval = 3000;

    // The "WallpaperMaxRes" setting (256 until the settings are read).
    static int maxResolution;
    // The "WallpaperMaxSizeExtend" setting.
    static int sizeExtend;
    // Times every wallpaper was asked to load again.
    static int reloads;
    // Every wallpaper there is, in the order made.
    static std::vector<Wallpaper*> all;
    static Wallpaper* focused;
    static Wallpaper* flyTarget;
    static Wallpaper* mainWallpaper;
    // The clock of the cycle and the last change (timeGetTime; the tests put in their own).
    static DWORD (*clock)();
    // What the watcher waits on (the system's branch; the tests pin one).
    static WallpaperWatcher::Branch (*watchBranch)();
    // The user camera's mode (2 is the wallpaper view); null: no camera.
    static int (*cameraMode)();
    // Asks the camera for a mode (leaving the view goes back to 1); null: no camera.
    static void (*setCameraMode)(int mode);
    // A side view (mode 4) kept as the camera's return mode; null: no camera.
    static void (*keepCameraSide)();
    // The camera back to its return mode (a side view kept, else 1); null: no camera.
    static void (*returnCamera)();
    // A new frame wanted of the main window.
    static void (*redraw)();

    // The frame of the picture item (empty: none yet), placed by mode; an empty name becomes
    // "[WALLPAPER_%04i]" from the counter "WPID" of key (null: no counter).
    Wallpaper(EntityManager* scene, const ItemIDList& picture, int mode, const String& name, HKEY key);
    ~Wallpaper() override;

    // ---- QVEntity and WidgetEntity
    // Into and out of the owner's object list.
    void attach() override;
    void detach() override;
    bool isWallpaper() const override { return true; }
    bool isResting() const override { return QVEntity::isResting() && !isFading(); }
    bool isBusy() const override { return WidgetEntity::isBusy() || needsNewPicture(); }
    String getName() const override { return name; }
    vec3d localSize() const override { return vec3d(1.0f, 1.0f, 0.025f); }
    // Once per full frame: a new picture taken, the fade stepped, the material by distance,
    // the pinned cycling frame silenced; then the widget's frame.
    void tick() override;
    // A left press grabs the frame like an icon; a double click shows the selection's first
    // frame in the wallpaper view (the frame itself unless Ctrl kept another selection).
    void onPick(EntityManager::SubEntity* hit, EntityManager::PickEvent& event) override;

    // ---- ShellFolder::EnumMethod: the pictures of a folder.
    bool accept(const ItemIDList& item) override;
    void onItem(ItemIDList& item, void* parameter) override;

    // ---- The switches (the records restore them in this order).
    void setMain(bool on);
    void setFollowWindows(bool on);
    void setFlyTarget(bool on);
    void setCycle(bool on);
    void setCycleInterval(int milliseconds) { cycleInterval = milliseconds; }
    bool isMain() const { return mainMark != 0; }
    bool followsWindows() const { return followMark != 0; }
    bool isFlyTarget() const { return flyTargetMark != 0; }
    bool cycles() const { return cycleMark != 0; }
    int getCycleInterval() const { return cycleInterval; }

    // The shown picture's file path (empty before the first).
    String getPicturePath() const { return currentPath; }
    // The current picture read again through the watcher.
    void reload();
    // The picture shown at once, without a fade.
    void loadNow(const ItemIDList& item);
    bool needsNewPicture() const;
    // The watcher's picture waits to be shown (a reload would drop it).
    bool holdsNewPicture() const { return pictureReady.load() != 0; }
    bool isFading() const { return fadeProgress < 1.0f; }
    float getFadeProgress() const { return fadeProgress; }
    // Ends the watcher: its wait is interrupted, never a handle closed under it.
    void stopWatcher();
    bool isWatcherRunning() const { return const_cast<Thread&>(thread).hasHandle(); }
    // The resolution this frame loads at now: 1024 while the wallpaper view shows it.
    int currentMaxResolution() const;
    // The camera that makes the frame fill a view of the aspect height / width.
    matrix3d viewCamera(float fieldOfView, float aspectHeightByWidth) const;

    // ---- The wallpaper view
    static void focus(Wallpaper* wallpaper, bool cameraAlreadySet);
    static void unfocus();

    // ---- Shared
    // Frames the room shows: a new resolution reloads every frame.
    static void setMaxResolution(int pixels);
    // Scale limits 1 to 6 (on) or 1 to 4; frames above the limit and the main one at it.
    static void setMaxSizeExtend(bool on);
    static void reloadAll();
    static void createFrameMesh();
    static void releaseFrameMesh();
    // "Wallpaper" of HKEY_CURRENT_USER\Control Panel\Desktop; empty when missing.
    static String windowsWallpaperPath();
    // jpg, jpeg, bmp, png and tga, in any case.
    static bool isPictureFile(const String& path);
    // Where the default frame hangs: 0.09 before the +y wall, centred, at height 3.
    static vec3d wallPosition(float wallY);
    // A main frame exists (the desktop's picture is shown on its wall).
    static bool hasActiveWallpaper() { return mainWallpaper != nullptr; }
    // The picture file read, its size taken from D3DX's image information and fitted into
    // resolution. False (the picture cleared) when the file cannot be read or measured.
    static bool readPicture(const String& path, int resolution, Picture& picture);
    // The texture made of the read bytes (main thread, with a device). False without one.
    static bool makeTexture(Picture& picture);
    // The picture after current among the folder's pictures in the shell's order; the first
    // when current is the last or not among them; empty when there is none.
    static ItemIDList nextPictureIn(const ItemIDList& folder, const ItemIDList& current);

    // ---- Thread::Method: one watcher pass.
    int run(Thread* thread, int parameter) override;

    // The room whose object list holds the frame; null outside one.
    Workspace* owner;
    // The frame's picture, near and far looks.
    EntityManager::SubEntity* part;
    Material nearMaterial;
    Material farMaterial;
    float distanceFactor;
    // The aspect before the fade.
    float fadeFrom[2];
    // Pictures taken over by the main thread (the tests count them).
    int pictureChanges;
    Picture newPicture;
    StructTexture oldTexture;
    StructTexture shownTexture;

    // The saved frames: "WP Count" and one "WP%03i" value each (workspace/WallpaperRecords.cpp).
    class Data;

private:
    void startWatcher();
    void beginChange();
    void stepFade();
    void endFade();
    void renderFade();
    void applyAspect(const float* to, bool rebuild);
    // The frame mesh's texture and its material.
    void showTexture(const StructTexture& texture);

    Thread thread;
    WallpaperWatcher watcher;
    String name;
    ItemIDList currentItem;
    String currentPath;
    FILETIME currentWritten;
    // The picture the watcher loads next (main thread sets it while the watcher is stopped).
    ItemIDList pending;
    String pendingPath;
    int pendingResolution;
    RenderTexture* blendTarget;
    int32_t cycleMark;
    int32_t mainMark;
    int32_t followMark;
    int32_t flyTargetMark;
    std::atomic<int> pictureReady;
    int32_t reloadRequested;
    DWORD lastChange;
    int cycleInterval;
    float fadeProgress;
    // The folder walk of nextPictureIn.
    std::vector<ItemIDList>* found;
};

class Wallpaper::Data
{
public:
    // The longest record stored; a longer one is not stored.
    static const int recordLimit = 570;
    // The version from which the default frame is no longer added beside a stored one.
    static constexpr float defaultFrameVersion = 1.51f;

    Data();

    // "WP%03i" of number.
    static String valueName(int number);
    // The record's bytes: int32 N1, N1 8-bit characters of the name (system code page), int32
    // N2, N2 UTF-16 units of the path, main, follow, fly target, cycle, interval (int32).
    std::vector<uint8_t> encode() const;
    // The fields from size bytes; missing fields read as 0. False when a text's length does
    // not fit the record.
    bool decode(const uint8_t* bytes, int size);
    void takeFrom(const Wallpaper& frame);
    void applyTo(Wallpaper& frame) const;

    // One value; a record longer than recordLimit is not stored and the stale value deleted.
    static bool save(const Wallpaper& frame, HKEY key, int number);
    static bool store(const Data& record, HKEY key, int number);
    // One value into this record; false when it is missing, longer than recordLimit or damaged.
    bool load(HKEY key, int number);
    // Every frame among objects as WP001, WP002 ... in list order, then "WP Count".
    static int saveAll(HKEY key, const std::vector<QVEntity*>& objects);

    // What loadAll asks of the workspace.
    class Maker
    {
    public:
        virtual ~Maker() {}
        // A frame of the picture (placement mode, name); null when none could be made.
        virtual Wallpaper* makeWallpaper(const ItemIDList& picture, int mode, const String& name) = 0;
        // The default frame hung on the +y wall, pinned and out of the selection.
        virtual void hangOnWall(Wallpaper& frame) = 0;
    };
    // The first stored frame made again, and the default frame on a first run, after an update
    // from before 1.51 or when none was made. programVersion: the running version.
    static void loadAll(HKEY key, float programVersion, Maker& maker);

    String name;
    String path;
    int32_t main;
    int32_t follow;
    int32_t flyTarget;
    int32_t cycle;
    int32_t interval;
};
