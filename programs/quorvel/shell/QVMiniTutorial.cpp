// The mini tutorial: panel and menu, the dispatcher, the step texts, the lesson helpers and the
// hooks. The lessons of the icons are in QVMiniTutorialIcons.cpp.
#include "shell/QVMiniTutorial.h"

#include "render/SwapChain.h"
#include "render/UIFont.h"

#include <stdio.h>
#include <string>
#include <stdlib.h>
#include <wchar.h>


// Runs guided lessons from a menu panel on a thread of their own. runItem() finds the lesson by
// name and calls its routine, which learns what the user does from the flags in events; the hooks
// set these on the main thread, and only while lessonNumber is not zero. Work on the scene goes
// back to the main thread through onMain(). Step texts travel the same way: setStep() stores their
// keys under the lock and asks for a frame, and applyStepText() moves them into the text window.
DWORD QVMiniTutorial::pollMilliseconds = 40;

const wchar_t QVMiniTutorial::openStateValue[] = L"MiniTutorial";
const wchar_t QVMiniTutorial::startVariable[] = L"QUORVEL_TUTORIAL_LESSON";

// Caption keys in the order of the Slot enum, because refreshTexts() reads slots and slotKeys with
// the same index: Grab is number 7 in both. A new entry must go to the same place in both lists.
const wchar_t* const QVMiniTutorial::slotKeys[slotCount] = {
    L"Control", L"Selection", L"FileOperation", L"Wallpaper", L"ChangeCam", L"UserManual", L"Icon", L"Grab",
    L"Rotate", L"Lift", L"Scale", L"FlyCommand", L"Pin", L"Pile", L"Arrange", L"Fix", L"Menu", L"MainMenu",
    L"IconMenu", L"PileExtraMenu", L"IconExtraMenu", L"DesktopMenu", L"DesktopExtraMenu", L"ChangeBinStyle",
    L"WithCtrl", L"WithArrow", L"WithLetter", L"WithLasso", L"CutPaste", L"CopyPaste", L"DragAndDrop",
    L"ThrowIntoBin", L"ThrowIntoFolder2", L"NewWallpaper", L"ShowWallpaper"};

// A lesson's number is its index plus one, and it also indexes the routines in runItem(): "Grab"
// at index 1 is lesson 2 and runs lessonMoveIcon(). The first text is the name a menu item
// carries, the second the stem of the step texts' keys. An entry with a null name cannot be
// started by name or number.
const QVMiniTutorial::LessonEntry QVMiniTutorial::lessons[lessonCount] = {
    {nullptr, L"NoIconsFound"},
    {L"Grab", L"MoveIcon"},
    {L"Rotate", L"RotateIcon"},
    {L"Lift", L"LiftIcon"},
    {L"Scale", L"ScaleIcon"},
    {L"FlyCommand", L"FlyCommand"},
    {L"Pin", L"Pin"},
    {L"Pile", L"Pile"},
    {L"Arrange", L"Arrange"},
    {L"Fix", L"Fix"},
    {L"MainMenu", L"MainMenu"},
    {L"IconMenu", L"IconMenu"},
    {L"IconExtraMenu", L"IconExtraMenu"},
    {L"PileExtraMenu", L"PileExtraMenu"},
    {L"DesktopMenu", L"DesktopMenu"},
    {L"DesktopExtraMenu", L"DesktopExtraMenu"},
    {L"ChangeBinStyle", L"ChangeBinStyle"},
    {L"WithCtrl", L"SelCtrl"},
    {L"WithArrow", L"SelArrow"},
    {L"WithLetter", L"SelLetter"},
    {L"WithLasso", L"SelLasso"},
    {L"CutPasteQVToWin", L"CutPasteQVToWin"},
    {L"CopyPasteQVToWin", L"CopyPasteQVToWin"},
    {L"DragAndDropQVToWin", L"DragAndDropQVToWin"},
    {L"ThrowIntoBin", L"ThrowIntoBinQVToWin"},
    {L"ThrowIntoFolder", L"ThrowIntoFolderQVToWin"},
    {nullptr, L"NewWallpaper"},
    {nullptr, L"ShowWallpaper"},
    {L"ChangeCam", L"ChangeCamPos"}};

namespace {

// Indexes into slots and slotKeys. The enum stops before the last two keys, for which buildMenu()
// makes no item.
enum Slot {
    slotControl, slotSelection, slotFileOperation, slotWallpaper, slotChangeCam, slotUserManual, slotIcon, slotGrab,
    slotRotate, slotLift, slotScale, slotFlyCommand, slotPin, slotPile, slotArrange, slotFix, slotMenu, slotMainMenu,
    slotIconMenu, slotPileExtraMenu, slotIconExtraMenu, slotDesktopMenu, slotDesktopExtraMenu, slotChangeBinStyle,
    slotWithCtrl, slotWithArrow, slotWithLetter, slotWithLasso, slotCutPaste, slotCopyPaste, slotDragAndDrop,
    slotThrowIntoBin, slotThrowIntoFolder2
};

// Carries a call from the lesson thread to the main thread; its lParam points to the caller's
// std::function.
const UINT messageCall = WM_APP + 1;
const wchar_t callWindowClass[] = L"QuorvelTutorialCalls";
constexpr int kPanelLayer = 30;
constexpr int kTextLayer = 34;

UserInterface::UIFont::Face* makeFont(const wchar_t* name)
{
    return UserInterface::UIFont::getShared().create(String(name), 8, 400, 0, -1.0f, vec2d(0.0f, 0.0f), 0.0f,
                                                     Color::ColorARGB(0, 0, 0, 0));
}

} // namespace

// Must run on the main thread: the thread recorded here is the one onMain() hands its calls to,
// and the call window created below belongs to it.
QVMiniTutorial::QVMiniTutorial(D3D::Device::SwapChain* swapChainArgument, Scene* sceneArgument)
    : MiniTutorial(swapChainArgument, kPanelLayer, 1.0f, 0.1f), scene(sceneArgument), itemFont(makeFont(L"Trebuchet MS")),
      textFont(makeFont(L"Tahoma")),
      textWindow(swapChainArgument, 450, 20, 9.0f, kTextLayer, String(), textFont, Color::ColorARGB(255, 40, 57, 72),
                 Color::ColorARGB(255, 255, 255, 255), 1.0f, 0.1f, 250, Color::ColorARGB(255, 209, 225, 238)),
      pointer(sceneArgument->mainWindow(), intvec2d(0, 0), 64, 3, RGB(255, 0, 0), false, true), lessonNumber(0),
      stepNumber(-1), firstTarget(nullptr), secondTarget(nullptr), pileMembers{nullptr, nullptr, nullptr}, pileSet(0),
      lessonWallpaper(nullptr), explorerWindow(nullptr), textPending(0), letterPending(0), pendingLetter(0),
      requestedLesson(0), callWindow(nullptr), mainThread(GetCurrentThreadId()), opened(0)
{
    setUpPanel(scene->text(L"MiniTutorial"), itemFont, Color::ColorARGB(255, 255, 255, 255), intvec2d(20, 20), 9.0f,
               Color::ColorARGB(255, 209, 225, 238));
    // Cleared before the menu is built, since several slots never get an item and refreshTexts()
    // tells them by null.
    for (MenuItem*& slot : slots)
        slot = nullptr;
    buildMenu();
    layout(true, openRight);
    textWindow.setTextColour(Color::ColorARGB(255, 50, 50, 50));

    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = callWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = callWindowClass;
    RegisterClassW(&windowClass);
    // A message-only window: it is never shown and exists to receive messageCall on the thread
    // that created it.
    callWindow = CreateWindowExW(0, callWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 windowClass.hInstance, nullptr);

    wchar_t value[16] = {};
    const DWORD length = GetEnvironmentVariableW(startVariable, value, 16);
    // Zero means the variable is unset or empty, and 16 or more that it did not fit the buffer;
    // both leave no lesson requested. Text that is not a number gives 0, which open() also takes
    // as none.
    if (length > 0 && length < 16)
        requestedLesson = _wtoi(value);
    // Set last, so the hooks do not reach an object that is still being built.
    TutorialHooks::current = this;
}

QVMiniTutorial::~QVMiniTutorial()
{
    // The hooks are detached first, and only when they still point here and not to another
    // tutorial.
    if (TutorialHooks::current == this)
        TutorialHooks::current = nullptr;
    // The thread goes before the pointer, the call window and the menu, all of which a running
    // lesson may use.
    stopLessonThread();
    pointer.stop();
    if (callWindow)
        DestroyWindow(callWindow);
    subItems.deleteAll();
    UserInterface::UIFont& fonts = UserInterface::UIFont::getShared();
    // The text window and the title are destroyed after this body, so they let go of their faces
    // before the fonts are released.
    textWindow.title.face = nullptr;
    textWindow.body.face = nullptr;
    title.face = nullptr;
    fonts.release(itemFont);
    fonts.release(textFont);
}

// The name selects the lesson in runItem() and must not be translated; the caption key only gives
// the shown text. The items that just group others get no name.
MenuItem* QVMiniTutorial::addItem(MenuItem* parent, const wchar_t* name, const wchar_t* captionKey)
{
    return parent->addSubItem(swapChain, scene->text(captionKey), itemFont, Color::ColorARGB(255, 70, 70, 70),
                              String(name));
}

void QVMiniTutorial::buildMenu()
{
    MenuItem* control = slots[slotControl] = addItem(this, L"", L"Control");
    // The items below a group are added only when the group itself could be made; the slots of the
    // others stay null.
    if (control) {
        MenuItem* icon = slots[slotIcon] = addItem(control, L"", L"Icon");
        if (icon) {
            slots[slotGrab] = addItem(icon, L"Grab", L"Grab");
            slots[slotRotate] = addItem(icon, L"Rotate", L"Rotate");
            slots[slotLift] = addItem(icon, L"Lift", L"Lift");
            slots[slotScale] = addItem(icon, L"Scale", L"Scale");
        }
        MenuItem* menu = slots[slotMenu] = addItem(control, L"", L"Menu");
        if (menu) {
            slots[slotMainMenu] = addItem(menu, L"MainMenu", L"MainMenu");
            slots[slotIconMenu] = addItem(menu, L"IconMenu", L"IconMenu");
            slots[slotIconExtraMenu] = addItem(menu, L"IconExtraMenu", L"IconExtraMenu");
            slots[slotDesktopMenu] = addItem(menu, L"DesktopMenu", L"DesktopMenu");
            slots[slotDesktopExtraMenu] = addItem(menu, L"DesktopExtraMenu", L"DesktopExtraMenu");
            slots[slotChangeBinStyle] = addItem(menu, L"ChangeBinStyle", L"ChangeBinStyle");
        }
    }
    MenuItem* selection = slots[slotSelection] = addItem(this, L"", L"Selection");
    if (selection) {
        slots[slotWithCtrl] = addItem(selection, L"WithCtrl", L"WithCtrl");
        slots[slotWithArrow] = addItem(selection, L"WithArrow", L"WithArrow");
        slots[slotWithLetter] = addItem(selection, L"WithLetter", L"WithLetter");
        slots[slotWithLasso] = addItem(selection, L"WithLasso", L"WithLasso");
    }
    MenuItem* files = slots[slotFileOperation] = addItem(this, L"", L"FileOperation");
    if (files) {
        // Here name and caption differ: "CutPasteQVToWin" finds lesson 22, while the panel shows
        // the text of "CutPaste".
        slots[slotCutPaste] = addItem(files, L"CutPasteQVToWin", L"CutPaste");
        slots[slotCopyPaste] = addItem(files, L"CopyPasteQVToWin", L"CopyPaste");
        slots[slotDragAndDrop] = addItem(files, L"DragAndDropQVToWin", L"DragAndDrop");
        slots[slotThrowIntoBin] = addItem(files, L"ThrowIntoBin", L"ThrowIntoBin");
        slots[slotThrowIntoFolder2] = addItem(files, L"ThrowIntoFolder", L"ThrowIntoFolder2");
    }
    slots[slotChangeCam] = addItem(this, L"ChangeCam", L"ChangeCam");
    // runItem() compares with this exact spelling, "UserManuel", so the two must change together.
    slots[slotUserManual] = addItem(this, L"UserManuel", L"UserManual");
}

void QVMiniTutorial::layoutMenu(int rebuild, int direction)
{
    layout(rebuild != 0, direction);
}

// ---- Opening, closing, texts

void QVMiniTutorial::open(bool byCommand)
{
    // Read before opened is set, so that a requested lesson starts on the first opening only.
    const int first = !opened;
    opened = 1;
    if (byCommand)
        saveOpenState(1);
    // A command shows the panel at once and has stored that wish above; any other opening follows
    // the stored state.
    if (byCommand || loadOpenState()) {
        showSubItems();
        scene->wakeLoop();
    }
    // Does not depend on the panel being shown: the requested lesson starts even when the stored
    // state keeps the panel closed.
    if (first && requestedLesson)
        startLessonNumber(requestedLesson);
}

void QVMiniTutorial::hide()
{
    // Stored as closed, so the next opening without a command leaves the panel hidden.
    saveOpenState(0);
    MiniTutorial::hide();
}

void QVMiniTutorial::saveOpenState(int value)
{
    HKEY key = scene->registryKey();
    // Written as the raw bytes of an int; loadOpenState() accepts only a value of exactly this
    // size.
    if (key)
        RegSetValueExW(key, openStateValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

int QVMiniTutorial::loadOpenState()
{
    int value = 1;
    DWORD size = sizeof(value);
    DWORD type = 0;
    HKEY key = scene->registryKey();
    // A missing key or value, or one of another size, falls through to 1, so the panel opens as
    // long as nothing valid was stored.
    if (key && RegQueryValueExW(key, openStateValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                   ERROR_SUCCESS &&
        size == sizeof(value))
        return value;
    return 1;
}

void QVMiniTutorial::refreshTexts()
{
    title.setText(scene->text(L"MiniTutorial").getText());
    title.calc();
    for (int i = 0; i < slotCount; ++i)
        if (slots[i])
            MenuItem::setCaption(slots[i], scene->text(slotKeys[i]), false);
    layout(true, openRight);
    // A running lesson sends its current step and letter through setStep() again, which brings the
    // new language into the text window in the middle of a lesson. Without a lesson the number is
    // 0 and nothing is sent.
    const int number = lessonNumber.load();
    if (number >= 1 && number <= lessonCount)
        setStep(lessons[number - 1].stepKey, stepNumber.load(), lessonLetter.load());
}

// Builds the text keys from the lesson's stem and the step: "MoveIcon" with step 2 gives
// "MoveIconTitleB" and "MoveIconB". Outside steps 1 to 4 no letter is added. A letter other than
// zero is kept for the "%c" in the text.
void QVMiniTutorial::setStep(const wchar_t* key, int step, wchar_t letter)
{
    stepNumber = step;
    static const wchar_t* const letters[4] = {L"A", L"B", L"C", L"D"};
    const wchar_t letterArgument = letter;
    const wchar_t* stepLetter = step >= 1 && step <= 4 ? letters[step - 1] : L"";
    {
        // The lock keeps the two keys and the letter together, so applyStepText() cannot pair the
        // title of one step with the text of another.
        std::lock_guard<std::mutex> guard(lock);
        titleKey = String(key).concatText(L"Title").concatText(stepLetter);
        textKey = String(key).concatText(stepLetter);
        textPending = 1;
        lessonLetter = letterArgument;
        if (letterArgument) {
            letterPending = 1;
            pendingLetter = letterArgument;
        }
    }
    // Asked for after the lock is released, since applyStepText() takes the same lock.
    scene->requestFrame();
}

void QVMiniTutorial::applyStepText()
{
    String titleText;
    String bodyText;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Without a new step the window keeps its texts, so calling this repeatedly costs little.
        if (!textPending)
            return;
        titleText = scene->text(titleKey.getText());
        bodyText = scene->text(textKey.getText());
        if (letterPending) {
            // The letter takes the text's first "%c"; a language pack's text is never a format.
            std::wstring text = bodyText.getText();
            const size_t at = text.find(L"%c");
            // Two characters make way for one: "Press %c" with K becomes "Press K". A text without
            // the mark stays as it is.
            if (at != std::wstring::npos)
                text.replace(at, 2, 1, pendingLetter);
            bodyText = String(text.c_str());
        }
        textPending = 0;
        letterPending = 0;
        pendingLetter = 0;
    }
    // The window is changed outside the lock, from the local copies, so a lesson calling setStep()
    // does not wait for it.
    textWindow.setTitle(titleText);
    textWindow.setText(bodyText);
}

// ---- The lesson thread

bool QVMiniTutorial::startLessonNumber(int number)
{
    // Numbers are checked before the table is read. Within the range, 1, 27 and 28 are refused
    // because their entries have no name.
    if (number < 1 || number > lessonCount || !lessons[number - 1].name)
        return false;
    return startLesson(nullptr, String(lessons[number - 1].name));
}

// Runs one menu choice to its end: the events are cleared, the lesson's routine is called and
// returns when the lesson is over, then the shared lesson state is reset. An unknown name runs no
// routine but still gets the reset.
void QVMiniTutorial::runItem(MenuItem*, const String& name)
{
    resetEvents(true);
    typedef void (QVMiniTutorial::*Routine)();
    // Indexed by lesson number, with entry 0 unused, and therefore tied to the order of the
    // lessons table. A null entry marks a lesson without a routine, which the call below skips.
    static const Routine routines[lessonCount + 1] = {
        nullptr, nullptr, &QVMiniTutorial::lessonMoveIcon, &QVMiniTutorial::lessonRotateIcon,
        &QVMiniTutorial::lessonLiftIcon, &QVMiniTutorial::lessonScaleIcon, &QVMiniTutorial::lessonFlyCommand,
        &QVMiniTutorial::lessonPin, &QVMiniTutorial::lessonPile, &QVMiniTutorial::lessonArrange,
        &QVMiniTutorial::lessonFix, &QVMiniTutorial::lessonMainMenu, &QVMiniTutorial::lessonIconMenu,
        &QVMiniTutorial::lessonIconExtraMenu, &QVMiniTutorial::lessonPileExtraMenu,
        &QVMiniTutorial::lessonDesktopMenu, &QVMiniTutorial::lessonDesktopExtraMenu,
        &QVMiniTutorial::lessonChangeBinStyle, &QVMiniTutorial::lessonSelCtrl, &QVMiniTutorial::lessonSelArrow,
        &QVMiniTutorial::lessonSelLetter, &QVMiniTutorial::lessonSelLasso, &QVMiniTutorial::lessonCutPaste,
        &QVMiniTutorial::lessonCopyPaste, &QVMiniTutorial::lessonDragAndDrop, &QVMiniTutorial::lessonThrowIntoBin,
        &QVMiniTutorial::lessonThrowIntoFolder, nullptr, nullptr, &QVMiniTutorial::lessonChangeCamPos};
    if (stringsEqual(name, String(L"UserManuel"))) {
        onMain([this] { scene->openManual(); });
    } else {
        for (int number = 1; number <= lessonCount; ++number) {
            const wchar_t* lessonName = lessons[number - 1].name;
            if (!lessonName || !stringsEqual(name, String(lessonName)))
                continue;
            // Set before the routine starts, because the hooks ignore everything while the number
            // is 0.
            lessonNumber = number;
            if (routines[number])
                (this->*routines[number])();
            break;
        }
    }
    // Done on the main thread, where the hooks run too, so none of them can see the targets half
    // cleared. The number goes back to 0 in the same call, which turns the hooks off.
    onMain([this] {
        std::lock_guard<std::mutex> guard(lock);
        firstTarget = nullptr;
        secondTarget = nullptr;
        pileMembers[0] = pileMembers[1] = pileMembers[2] = nullptr;
        pileSet = 0;
        lessonWallpaper = nullptr;
        explorerWindow = nullptr;
        lessonNumber = 0;
        stepNumber = -1;
    });
    // The pointer goes back to the main window and out of the topmost windows, so the next lesson
    // starts from a known state.
    pointer.stop();
    pointer.setOwner(scene->mainWindow());
    pointer.setTopmost(false);
}

// The lParam points to a function object owned by the waiting caller. It stays valid because
// SendMessageW() does not return before this procedure has.
LRESULT CALLBACK QVMiniTutorial::callWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == messageCall) {
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Runs the call directly when already on the main thread or without a call window, else sends it
// there and waits. Because it waits, the lambdas can safely write to the caller's locals by
// reference. The caller must not hold the lock: some calls take it, as do hooks on the main
// thread, and both sides would wait for each other.
void QVMiniTutorial::onMain(const std::function<void()>& call)
{
    if (GetCurrentThreadId() == mainThread || !callWindow) {
        call();
        return;
    }
    SendMessageW(callWindow, messageCall, 0, reinterpret_cast<LPARAM>(&call));
}

// ---- Helpers

void QVMiniTutorial::resetEvents(bool withKeys)
{
    // Without keys, what is held down and the last letter survive the reset, so a lesson can clear
    // the other events while the user keeps a button pressed.
    if (withKeys) {
        events.left = 0;
        events.right = 0;
        events.shift = 0;
        events.ctrl = 0;
        events.arrowSelect = 0;
        events.pinned = 0;
        events.letter = 0;
    }
    events.fixed = 0;
    events.iconMenuOnFirst = 0;
    events.extraMenuOnFirst = 0;
    events.extraMenuOnPile = 0;
    events.extraMenuShownOnFirst = 0;
    events.extraMenuShownOnPile = 0;
    events.trayMenu = 0;
    events.desktopMenu = 0;
    events.desktopExtraMenu = 0;
    events.cameraAtWallpaper = 0;
    events.firstOverWastebasket = 0;
    events.wastebasketFilled = 0;
    events.wastebasketMenu = 0;
    events.firstDraggedOut = 0;
    events.firstOpened = 0;
    events.secondOpened = 0;
    events.targetReplaced = 0;
    events.pileLost = 0;
    events.wallpaperRemoved = 0;
    events.cameraPreset = 0;
}

void QVMiniTutorial::showNoIconsFound()
{
    lessonNumber = numberNoIcons;
    setStep(L"NoIconsFound", 1);
    openTextWindow();
    // Shown for up to 333 times 30 ms, about 10 seconds, and less when the thread is stopped or
    // the window closes.
    for (int i = 0; i < 333 && isLessonThreadRunning() && textWindowShown(); ++i)
        Sleep(30);
    fadeTextWindow();
}

// Compares the distance of the icons to a point on the floor at x and y and leaves out the first
// target. Gives null when there is no other icon.
QVEntity* QVMiniTutorial::nearestOtherIcon(float x, float y)
{
    QVEntity* nearest = nullptr;
    onMain([&] {
        const vec3d at(x, y, scene->roomBox().max.z);
        float best = 0.0f;
        // Guards firstTarget, which onIconRemoved() can replace. It is taken inside the call and
        // not before onMain().
        std::lock_guard<std::mutex> guard(lock);
        for (QVEntity* icon : scene->icons()) {
            if (icon == firstTarget)
                continue;
            const vec3d p = scene->positionOf(icon);
            // The squared distance gives the same order as the real one, so no root is needed.
            const float d = (p.x - at.x) * (p.x - at.x) + (p.y - at.y) * (p.y - at.y) + (p.z - at.z) * (p.z - at.z);
            // The first candidate is taken whatever its distance, so the starting 0 in best never
            // takes part in a comparison.
            if (!nearest || d < best) {
                nearest = icon;
                best = d;
            }
        }
    });
    return nearest;
}

// Looks up to ten times, 250 ms apart, so an icon has about 2.5 seconds to appear before null is
// returned. Each look is a separate onMain() call, which leaves the main thread free in between.
// The paths must match in upper and lower case too.
QVEntity* QVMiniTutorial::waitForIcon(const String& path)
{
    for (int pass = 0; pass < 10; ++pass) {
        QVEntity* found = nullptr;
        onMain([&] {
            for (QVEntity* icon : scene->icons())
                if (wcscmp(scene->fullPath(icon).getText(), path.getText()) == 0) {
                    found = icon;
                    break;
                }
        });
        if (found)
            return found;
        Sleep(250);
    }
    return nullptr;
}

intvec2d QVMiniTutorial::screenPointOf(const vec3d& at)
{
    intvec2d result(0, 0);
    onMain([&] { result = scene->project(at); });
    return result;
}

vec3d QVMiniTutorial::floorPoint()
{
    bbox3d box;
    onMain([&] { box = scene->roomBox(); });
    // The middle of the room in x and y, at its largest z: a box from -4 to 4, -3 to 3 and up to z
    // 5 gives (0, 0, 5).
    return vec3d((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, box.max.z);
}

vec3d QVMiniTutorial::wallPoint()
{
    bbox3d box;
    onMain([&] { box = scene->roomBox(); });
    // A point on the room's side of largest y, 1.4 beside the middle and 1.6 off the floor's z:
    // with x from -4 to 4, a largest y of 3 and a largest z of 5 it is (1.4, 3, 3.4).
    return vec3d((box.min.x + box.max.x) * 0.5f + 1.4f, box.max.y, box.max.z - 1.6f);
}

vec3d QVMiniTutorial::iconsCentre()
{
    vec3d sum(0.0f, 0.0f, 0.0f);
    onMain([&] {
        const std::vector<QVEntity*> all = scene->icons();
        for (QVEntity* icon : all) {
            const vec3d p = scene->positionOf(icon);
            sum = vec3d(sum.x + p.x, sum.y + p.y, sum.z + p.z);
        }
        // Icons at x 1 and 3 give 2. With none the sum stays at the origin, and the division by
        // zero is avoided.
        if (!all.empty()) {
            const float n = static_cast<float>(all.size());
            sum = vec3d(sum.x / n, sum.y / n, sum.z / n);
        }
    });
    return sum;
}

void QVMiniTutorial::readKeyStates()
{
    // GetKeyState() is negative while the key is down. It answers from the input state of the
    // calling thread.
    events.left = GetKeyState(VK_LBUTTON) < 0 ? 1 : 0;
    events.right = GetKeyState(VK_RBUTTON) < 0 ? 1 : 0;
    events.shift = GetKeyState(VK_SHIFT) < 0 ? 1 : 0;
    events.ctrl = GetKeyState(VK_CONTROL) < 0 ? 1 : 0;
}

// ---- Hooks (main thread)

void QVMiniTutorial::onLeftButtonDown()
{
    // A press over a widget, such as the tutorial's own panel, does not count as part of the
    // lesson. The release is taken wherever it happens, so the flag cannot stay set.
    if (lessonNumber && !scene->cursorOverWidget())
        events.left = 1;
}

void QVMiniTutorial::onLeftButtonUp()
{
    if (lessonNumber)
        events.left = 0;
}

void QVMiniTutorial::onRightButtonDown()
{
    if (lessonNumber && !scene->cursorOverWidget())
        events.right = 1;
}

void QVMiniTutorial::onRightButtonUp()
{
    if (lessonNumber)
        events.right = 0;
}

void QVMiniTutorial::onShiftDown()
{
    if (lessonNumber)
        events.shift = 1;
}

void QVMiniTutorial::onShiftUp()
{
    if (lessonNumber)
        events.shift = 0;
}

void QVMiniTutorial::onCtrlDown()
{
    if (lessonNumber)
        events.ctrl = 1;
}

void QVMiniTutorial::onCtrlUp()
{
    if (lessonNumber)
        events.ctrl = 0;
}

void QVMiniTutorial::onArrowKeySelect()
{
    if (lessonNumber)
        events.arrowSelect = 1;
}

void QVMiniTutorial::onLetterTyped(wchar_t character)
{
    // Holds just the last character; a later one replaces it.
    if (lessonNumber)
        events.letter = character;
}

void QVMiniTutorial::onIconMenuOpened(QVEntity* object)
{
    // The object is tested for null first, since a null firstTarget would otherwise match it. The
    // other hooks that compare targets do the same.
    if (lessonNumber)
        events.iconMenuOnFirst = object && object == firstTarget ? 1 : 0;
}

void QVMiniTutorial::onIconExtraMenuOpened(QVEntity* icon)
{
    if (!lessonNumber)
        return;
    // Held so that the target and the pile members are compared as one consistent set.
    std::lock_guard<std::mutex> guard(lock);
    events.extraMenuOnFirst = icon && icon == firstTarget ? 1 : 0;
    // The "shown" flag outlives the menu, while onIconExtraMenuClosed() clears the one for the
    // open menu. A lesson can thus tell that the menu was opened even after it closed.
    if (events.extraMenuOnFirst)
        events.extraMenuShownOnFirst = 1;
    if (pileSet) {
        events.extraMenuOnPile =
            icon && (icon == pileMembers[0] || icon == pileMembers[1] || icon == pileMembers[2]) ? 1 : 0;
        if (events.extraMenuOnPile)
            events.extraMenuShownOnPile = 1;
    }
}

void QVMiniTutorial::onIconExtraMenuClosed()
{
    if (!lessonNumber)
        return;
    events.extraMenuOnFirst = 0;
    events.extraMenuOnPile = 0;
}

void QVMiniTutorial::onTrayMenuOpened()
{
    if (lessonNumber)
        events.trayMenu = 1;
}

void QVMiniTutorial::onDesktopMenuOpened()
{
    if (lessonNumber)
        events.desktopMenu = 1;
}

void QVMiniTutorial::onDesktopExtraMenuOpened()
{
    if (lessonNumber)
        events.desktopExtraMenu = 1;
}

void QVMiniTutorial::onDesktopExtraMenuClosed()
{
    if (lessonNumber)
        events.desktopExtraMenu = 0;
}

void QVMiniTutorial::onWallpaperFocused(Wallpaper* wallpaper)
{
    // Moving on to another wallpaper clears the flag, so it tells where the camera is now and not
    // where it has been.
    if (lessonNumber)
        events.cameraAtWallpaper = wallpaper && wallpaper == lessonWallpaper.load() ? 1 : 0;
}

void QVMiniTutorial::onWallpaperUnfocused()
{
    if (lessonNumber)
        events.cameraAtWallpaper = 0;
}

void QVMiniTutorial::setLessonWallpaper(Wallpaper* wallpaper)
{
    if (lessonNumber)
        lessonWallpaper = wallpaper;
}

void QVMiniTutorial::onCameraPresetChosen()
{
    if (lessonNumber)
        events.cameraPreset = 1;
}

void QVMiniTutorial::onHeldOverWastebasket(QVEntity* icon)
{
    if (lessonNumber)
        events.firstOverWastebasket = icon && icon == firstTarget ? 1 : 0;
}

void QVMiniTutorial::onHeldAwayFromWastebasket()
{
    if (lessonNumber)
        events.firstOverWastebasket = 0;
}

void QVMiniTutorial::onWastebasketFilled()
{
    if (lessonNumber)
        events.wastebasketFilled = 1;
}

void QVMiniTutorial::onWastebasketMenuOpened()
{
    if (lessonNumber)
        events.wastebasketMenu = 1;
}

void QVMiniTutorial::onWastebasketMenuClosed()
{
    if (lessonNumber)
        events.wastebasketMenu = 0;
}

void QVMiniTutorial::onHeldOverIcon(QVEntity* icon)
{
    if (lessonNumber)
        events.dropOnSecond = icon && icon == secondTarget ? 1 : 0;
}

void QVMiniTutorial::onHeldOverNothing()
{
    if (lessonNumber)
        events.dropOnSecond = 0;
}

void QVMiniTutorial::onDragOutStarted(QVEntity* icon)
{
    if (lessonNumber)
        events.firstDraggedOut = icon && icon == firstTarget ? 1 : 0;
}

void QVMiniTutorial::onDragOutCancelled()
{
    if (lessonNumber)
        events.firstDraggedOut = 0;
}

void QVMiniTutorial::onItemOpened(QVEntity* icon)
{
    if (!lessonNumber)
        return;
    // Opening an icon that is neither target clears both flags, which hold the last opening only.
    events.firstOpened = icon && icon == firstTarget ? 1 : 0;
    events.secondOpened = icon && icon == secondTarget ? 1 : 0;
}

// Keeps the lesson's pointers from outliving a removed icon. A lost target is answered with a new
// first target and targetReplaced, a lost pile member by dropping the whole pile and setting
// pileLost.
void QVMiniTutorial::onIconRemoved(QVEntity* icon)
{
    if (!lessonNumber || !icon)
        return;
    std::lock_guard<std::mutex> guard(lock);
    if (icon == firstTarget || icon == secondTarget) {
        // Searched here and not through nearestOtherIcon(), which takes the same non-recursive
        // lock and would hang.
        const vec3d at(0.0f, 0.0f, scene->roomBox().max.z);
        QVEntity* nearest = nullptr;
        float best = 0.0f;
        for (QVEntity* other : scene->icons()) {
            // The removed icon may still be in the scene's list, so it is left out by name along
            // with the present first target.
            if (other == firstTarget || other == icon)
                continue;
            const vec3d p = scene->positionOf(other);
            const float d = (p.x - at.x) * (p.x - at.x) + (p.y - at.y) * (p.y - at.y) + (p.z - at.z) * (p.z - at.z);
            if (!nearest || d < best) {
                nearest = other;
                best = d;
            }
        }
        // The second target must not outlive its icon either.
        if (icon == secondTarget)
            secondTarget = nullptr;
        // Null when no other icon is left.
        firstTarget = nearest;
        events.targetReplaced = 1;
    }
    // One missing member makes the pile useless to the lesson, so all three pointers go together.
    if (pileSet && (icon == pileMembers[0] || icon == pileMembers[1] || icon == pileMembers[2])) {
        pileMembers[0] = pileMembers[1] = pileMembers[2] = nullptr;
        pileSet = 0;
        events.pileLost = 1;
    }
}

void QVMiniTutorial::onWallpaperRemoved(Wallpaper* wallpaper)
{
    if (!lessonNumber || !wallpaper)
        return;
    if (lessonWallpaper.load() == wallpaper) {
        // Cleared so that the lesson does not go on with a pointer to the removed wallpaper; the
        // flag tells it why.
        lessonWallpaper = nullptr;
        events.wallpaperRemoved = 1;
    }
}

int QVMiniTutorial::takeSkipCommand()
{
    // Reads and clears in one atomic step, so each command is taken once and one arriving
    // meanwhile is not lost.
    if (events.skipCommand.exchange(0))
        return 1;
    return 0;
}
