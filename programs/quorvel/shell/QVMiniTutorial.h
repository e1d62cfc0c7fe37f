// The program's mini tutorial: the lesson menu on its panel, the dispatcher that runs a chosen
// lesson on the lesson thread, the step texts shown in an in-scene text window, the ring that
// points at what to handle, and the hooks through which the lessons hear the user.
#pragma once

#include "interface/MiniTutorial.h"
#include "interface/ScreenPointer.h"
#include "workspace/TutorialHooks.h"

#include "core/BoundingBox.h"
#include "core/OrientedBox.h"
#include "core/String.h"
#include "core/Vector.h"
#include "platform/ItemIDList.h"
#include "platform/ShellFolder.h"
#include "render/UIDialog.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class QVMiniTutorial : public MiniTutorial, public TutorialHooks
{
public:
    // What the tutorial reads and changes of the program. The lesson thread calls it only
    // through onMain, so every call runs on the main thread.
    class Scene
    {
    public:
        virtual ~Scene() {}
        virtual String text(const wchar_t* key) = 0;
        virtual HKEY registryKey() = 0;
        virtual HWND mainWindow() = 0;
        // A frame soon (called from any thread).
        virtual void requestFrame() = 0;
        // Frames keep coming while the interface fades (main thread).
        virtual void wakeLoop() {}
        virtual void openManual() = 0;
        // The icons of the workspace in its order.
        virtual std::vector<QVEntity*> icons() = 0;
        virtual vec3d positionOf(QVEntity* icon) = 0;
        virtual void boundsOf(QVEntity* icon, OrientedBox& box) = 0;
        virtual bool isSelected(QVEntity* icon) = 0;
        virtual float scaleOf(QVEntity* icon) = 0;
        virtual int selectedCount() = 0;
        virtual int selectedIconCount() = 0;
        virtual void clearSelection() = 0;
        // The item's parsing name under the desktop folder.
        virtual String fullPath(QVEntity* icon) = 0;
        // Client coordinates of the main window.
        virtual intvec2d project(const vec3d& point) = 0;
        virtual bbox3d roomBox() = 0;
        virtual vec3d freeSpot(const vec3d& nearPoint, int onWalls, float weight, float minDistance,
                               float margin) = 0;
        // The cursor lies over a visible in-scene widget.
        virtual bool cursorOverWidget() = 0;

        // ---- What the menu, selection and file lessons need besides (main thread).
        // The icon's item name (its first letter is what the letter selection types).
        virtual String itemName(QVEntity* icon) { return fullPath(icon).getFileName(); }
        // The notification-area icon's screen rectangle; all 0 when it cannot be had.
        virtual RECT trayRect()
        {
            RECT none = {0, 0, 0, 0};
            return none;
        }
        // The Recycle Bin switched on among the desktop icons and the wastebasket shown.
        virtual void showWastebasket() {}
        // The wastebasket's position; false while there is none.
        virtual bool wastebasketPosition(vec3d& /*at*/) { return false; }
        enum { markCut = 1, markCopied = 2 };
        // The icon's clipboard marks (markCut, markCopied).
        virtual int clipboardMarks(QVEntity* /*icon*/) { return 0; }
        // The icon's body has come to rest.
        virtual bool isResting(QVEntity* /*icon*/) { return true; }
        // The three icons made one pile, the first at the bottom; false when one is gone.
        virtual bool makePile(QVEntity* const /*members*/[3]) { return false; }
        // The desktop folder's file-system path.
        virtual String desktopPath() { return String(); }
        // The desktop folder's items changed: the workspace reads it again.
        virtual void desktopChanged() {}
    };

    // The practice objects of a file lesson. Only what the lesson created itself (made*) is
    // ever deleted again.
    struct TestItems
    {
        String folder;
        String file;
        bool madeFolder = false;
        bool madeFile = false;
    };

    // The pile lesson's three practice files and their icons; the files go with it.
    class TestPile
    {
    public:
        explicit TestPile(QVMiniTutorial& owner) : owner(owner) {}
        ~TestPile();
        TestPile(const TestPile&) = delete;
        TestPile& operator=(const TestPile&) = delete;
        // Deletes the files this pile created.
        void deleteFiles();

        QVMiniTutorial& owner;
        String paths[3];
        QVEntity* icons[3] = {nullptr, nullptr, nullptr};
        bool made[3] = {false, false, false};
    };

    // The running program's scene.
    static Scene* programScene();

    // The lessons' numbers (the dispatcher's table).
    enum Lesson {
        numberNone = 0, numberNoIcons = 1, numberGrab = 2, numberRotate = 3, numberLift = 4, numberScale = 5,
        numberFlyCommand = 6, numberPin = 7, numberPile = 8, numberArrange = 9, numberFix = 10, numberMainMenu = 11,
        numberIconMenu = 12, numberIconExtraMenu = 13, numberPileExtraMenu = 14, numberDesktopMenu = 15,
        numberDesktopExtraMenu = 16, numberChangeBinStyle = 17, numberSelCtrl = 18, numberSelArrow = 19,
        numberSelLetter = 20, numberSelLasso = 21, numberCutPaste = 22, numberCopyPaste = 23, numberDragAndDrop = 24,
        numberThrowIntoBin = 25, numberThrowIntoFolder = 26, numberChangeCamPos = 29, lessonCount = 29
    };
    static const int slotCount = 35;
    // The caption keys of the item slots, in slot order.
    static const wchar_t* const slotKeys[slotCount];
    // Item name and step key of lessons 1 to 29 (index = lesson number - 1).
    struct LessonEntry
    {
        const wchar_t* name;
        const wchar_t* stepKey;
    };
    static const LessonEntry lessons[lessonCount];
    // The value under the program's key that keeps the panel's open state.
    static const wchar_t openStateValue[];
    // The environment variable whose lesson number starts that lesson at the first open.
    static const wchar_t startVariable[];

    // Builds panel, menu, text window and pointer on the calling (main) thread; swapChain may
    // be a view without a device (tests).
    QVMiniTutorial(D3D::Device::SwapChain* swapChain, Scene* scene);
    ~QVMiniTutorial() override;

    // Shows the panel: byCommand stores the open state 1 first; otherwise nothing while the
    // stored state is 0. The first call also starts the lesson the environment asked for.
    void open(bool byCommand);
    void hide() override;
    void refreshTexts();
    // The posted step's texts into the text window (main thread, every frame).
    void applyStepText();
    void saveOpenState(int value);
    int loadOpenState();
    // The hooks are active only while a lesson runs; WM_USER + 13 and + 14 likewise.
    bool isArmed() const { return lessonNumber.load() != 0; }
    // Starts a lesson by its number as the dispatcher would (no menu item); false when one runs
    // or the number is unknown.
    bool startLessonNumber(int number);

    // ---- MiniTutorial
    void layoutMenu(int rebuild, int direction) override;
    void onFadeStarted() override { scene->wakeLoop(); }
    void onItemChosen(MenuItem*, const String&) override {}
    void runItem(MenuItem* item, const String& name) override;

    // ---- Helpers of the lessons (lesson thread)
    // The step number and the texts of the key's step (its title and text keys end in A to D).
    // A letter other than 0 fills the text's "%c".
    void setStep(const wchar_t* key, int step, wchar_t letter = 0);
    void resetEvents(bool withKeys);
    void showNoIconsFound();
    QVEntity* nearestOtherIcon(float x, float y);
    QVEntity* waitForIcon(const String& path);
    intvec2d screenPointOf(const vec3d& point);
    vec3d floorPoint();
    vec3d wallPoint();
    vec3d iconsCentre();
    void readKeyStates();
    // Runs call on the main thread and waits for it (directly when called there).
    void onMain(const std::function<void()>& call);

    // ---- The practice objects of the file lessons (lesson thread)
    String makeTestFolderPath();
    String makeTestFilePath();
    // The empty practice file (a new name while the path is taken by something not made
    // here); null after the clean-up when its icon does not appear. withFolder: that clean-up
    // may also remove the practice folder.
    QVEntity* createTestFile(TestItems& items, bool withFolder);
    // The practice folder, made only where nothing of that name exists; null after the
    // clean-up when its icon does not appear.
    QVEntity* createTestFolder(TestItems& items);
    // Deletes the practice file and, with withFolder, the practice folder when it holds
    // nothing but an empty file of the practice file's name.
    void removeTestItems(TestItems& items, bool withFolder);
    // 1 when the folder holds exactly one item, a file named name (case-sensitive) of size 0,
    // or nothing and allowEmpty; else 0.
    static int folderHoldsOnly(const ItemIDList& folderList, const ShellFolder& folder, const String& name,
                               bool allowEmpty);
    // Three practice files piled; false (nothing left behind) when one of them fails.
    bool createTestPile(TestPile& pile);
    // EnumWindows callback: a visible "CabinetWClass" window titled with the test-folder name.
    static BOOL CALLBACK findExplorerWnd(HWND window, LPARAM tutorial);

    // ---- The lessons of the menus, the selection and the camera
    void lessonMainMenu();
    void lessonIconMenu();
    void lessonIconExtraMenu();
    void lessonPileExtraMenu();
    void lessonDesktopMenu();
    void lessonDesktopExtraMenu();
    void lessonChangeBinStyle();
    void lessonSelCtrl();
    void lessonSelArrow();
    void lessonSelLetter();
    void lessonSelLasso();
    void lessonChangeCamPos();

    // ---- The lessons of the file operations
    void lessonCutCopyPaste(bool cut);
    void lessonCutPaste() { lessonCutCopyPaste(true); }
    void lessonCopyPaste() { lessonCutCopyPaste(false); }
    void lessonDragAndDrop();
    void lessonThrowIntoBin() { lessonThrow(true); }
    void lessonThrowIntoFolder() { lessonThrow(false); }

    // ---- The lessons of the icons
    void lessonMoveIcon();
    void lessonRotateIcon();
    void lessonLiftIcon();
    void lessonScaleIcon();
    void lessonFlyCommand();
    void lessonPin();
    void lessonPile();
    void lessonArrange();
    void lessonFix();

    // ---- TutorialHooks
    void onLeftButtonDown() override;
    void onLeftButtonUp() override;
    void onRightButtonDown() override;
    void onRightButtonUp() override;
    void onShiftDown() override;
    void onShiftUp() override;
    void onCtrlDown() override;
    void onCtrlUp() override;
    void onArrowKeySelect() override;
    void onLetterTyped(wchar_t character) override;
    void onIconMenuOpened(QVEntity* object) override;
    void onIconExtraMenuOpened(QVEntity* icon) override;
    void onIconExtraMenuClosed() override;
    void onTrayMenuOpened() override;
    void onDesktopMenuOpened() override;
    void onDesktopExtraMenuOpened() override;
    void onDesktopExtraMenuClosed() override;
    void onWallpaperFocused(Wallpaper* wallpaper) override;
    void onWallpaperUnfocused() override;
    void onCameraPresetChosen() override;
    void onHeldOverWastebasket(QVEntity* icon) override;
    void onHeldAwayFromWastebasket() override;
    void onWastebasketFilled() override;
    void onWastebasketMenuOpened() override;
    void onWastebasketMenuClosed() override;
    void onHeldOverIcon(QVEntity* icon) override;
    void onHeldOverNothing() override;
    void onDragOutStarted(QVEntity* icon) override;
    void onDragOutCancelled() override;
    void onItemOpened(QVEntity* icon) override;
    void onIconRemoved(QVEntity* icon) override;
    void onWallpaperRemoved(Wallpaper* wallpaper) override;
    int takeSkipCommand() override;
    void setLessonWallpaper(Wallpaper* wallpaper);
    Wallpaper* getLessonWallpaper() const { return lessonWallpaper.load(); }

    // The event flags.
    struct Events
    {
        std::atomic<int> left{0}, right{0}, shift{0}, ctrl{0}, arrowSelect{0};
        std::atomic<int> pinned{0}, piled{0}, fixed{0};
        std::atomic<int> iconMenuOnFirst{0}, extraMenuOnFirst{0}, extraMenuOnPile{0}, trayMenu{0};
        std::atomic<int> desktopMenu{0}, desktopExtraMenu{0}, cameraAtWallpaper{0}, wastebasketFilled{0};
        std::atomic<int> firstOverWastebasket{0}, wastebasketMenu{0}, dropOnSecond{0}, firstDraggedOut{0};
        std::atomic<int> firstOpened{0}, secondOpened{0}, targetReplaced{0}, pileLost{0};
        std::atomic<int> wallpaperRemoved{0}, cameraPreset{0}, letter{0}, skipCommand{0};
        // Raised when the extra menu opened on the first target or a pile member, and kept after
        // it closed: a menu shut before the lesson's next look still counts.
        std::atomic<int> extraMenuShownOnFirst{0}, extraMenuShownOnPile{0};
    };

    // What a lesson reads of its icons in one pass (on the main thread).
    struct Snapshot
    {
        bool hasFirst = false;
        vec3d centre, axis, corner;
        bool selected = false;
        float scale = 1.0f;
        bool hasSecond = false;
        vec3d secondCentre;
        int selectedCount = 0;
        int selectedIcons = 0;
    };
    Snapshot snapshot();

    Scene* scene;
    UserInterface::UIFont::Face* itemFont;
    UserInterface::UIFont::Face* textFont;
    UserInterface::TextDialog textWindow;
    ScreenPointer pointer;
    std::atomic<int> lessonNumber;
    std::atomic<int> stepNumber;
    MenuItem* slots[slotCount];
    // The lesson's objects; replaced on the main thread under lock.
    QVEntity* firstTarget;
    QVEntity* secondTarget;
    QVEntity* pileMembers[3];
    int pileSet;
    std::atomic<Wallpaper*> lessonWallpaper;
    HWND explorerWindow;
    String testFolderName;
    Events events;
    // The pending step, posted by the lesson thread and applied by the main thread.
    std::mutex lock;
    String titleKey;
    String textKey;
    int textPending;
    int letterPending;
    wchar_t pendingLetter;
    // The letter of the running lesson's text (0 none); a language change shows it again.
    std::atomic<wchar_t> lessonLetter{0};
    // The lesson the environment asked for, started at the first open (0 none).
    int requestedLesson;
    // The time the lessons sleep between their tests (40 ms; tests shorten it).
    static DWORD pollMilliseconds;

private:
    enum WaitEnd { waitHeld, waitEnded, waitReplaced };
    enum PointAt { pointNothing, pointCentre, pointCorner, pointSecond };
    // Repeats every poll until done holds for the pass's snapshot; points each pass. Ends
    // early when the thread stops, when watchWindow and the text window closed, or when
    // watchReplaced and the target was replaced.
    WaitEnd wait(const std::function<bool(const Snapshot&)>& done, PointAt point, bool watchWindow,
                 bool watchReplaced = true);
    // The thread stopped or the text window closed.
    bool mustEnd();
    void point(const vec3d& at);
    void openTextWindow();
    void fadeTextWindow();
    bool textWindowShown() const { return textWindow.isVisible(); }
    // Picks the lesson icon; false (after the empty-desktop message) when there is none.
    bool takeLessonIcon();
    // The shared shape of FlyCommand, Pin and Pile.
    void lessonShiftTarget(const wchar_t* key, int which);
    // Waits until done holds, running pass (the pointing work) on each vain pass; false when the
    // thread stopped or the text window closed.
    bool waitUntil(const std::function<bool()>& done, const std::function<void()>& pass = nullptr);
    // The first (0) or second (1) target, read and written on the main thread.
    QVEntity* target(int which);
    void setTarget(int which, QVEntity* icon);
    bool targetSelected(int which);
    // Points at the target's position; false without one.
    bool pointAtTarget(int which);
    vec3d freeSpotNear(const vec3d& nearPoint);
    // The one-step menu lessons: pointed at a free floor spot, ended by the flag.
    void lessonFloorMenu(const wchar_t* key, const std::atomic<int>& flag);
    // The practice file's or folder's icon after the desktop changed; null when absent.
    QVEntity* iconOfNewItem(const String& path);
    // Finds the Explorer window of the practice folder (about 1.6 s at most).
    bool findExplorerWindow(const String& folderPath);
    bool explorerWindowOpen();
    // The pointer in screen coordinates above every window, and back to the main window.
    void pointIntoExplorer();
    void pointBackFromExplorer();
    void pointAtExplorer();
    // The first target's height above its resting place (z grows downwards).
    float liftOf(float reference);
    // The shared shape of the two throw lessons.
    void lessonThrow(bool intoBin);
    void buildMenu();
    MenuItem* addItem(MenuItem* parent, const wchar_t* name, const wchar_t* captionKey);
    static LRESULT CALLBACK callWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND callWindow;
    DWORD mainThread;
    int opened;
};
