// The window manager: the window list, the start of Direct3D, audio and the shared
// resources, the physics materials and the small shell queries.
#include "shell/WindowManager.h"

#include "base/GlobalSettings.h"
#include "base/LanguageManager.h"
#include "base/Modal.h"
#include "shell/Quorvel.h"
#include "shell/Window.h"

#include "decorations/DecoLight.h"
#include "dialogs/Dialog.h"
#include "dialogs/ResolutionChanged.h"
#include "items/FileImageManager.h"
#include "rooms/Room.h"
#include "rooms/RoomSettings.h"
#include "resources/ClockResources.h"
#include "resources/WindowResources.h"

#include "core/Resource.h"
#include "core/StartupSteps.h"
#include "platform/ModuleInstance.h"
#include "platform/SoundFile.h"
#include "platform/Window.h"
#include "render/Antialiasing.h"
#include "render/DirectGraphics.h"
#include "render/UIFont.h"
#include "scene/EntityManager.h"
#include "scene/PhysicsManager.h"

#include <shlobj.h>

namespace {

const int programIcon = 184;
// Milliseconds from the constructor to the first showing of each page: 5 seconds, 5 minutes and 15
// minutes. The advert pages later repeat at the longer intervals set in WindowManagerFrame.cpp.
const uint32_t quickGuideDelay = 5000;
const uint32_t advertPopupDelay = 300000;
const uint32_t advertPageDelay = 900000;

struct MaterialValues
{
    float friction;
    float restitution;
};
// The position in the table is the material number: initMaterials() stores entry 0 as material 0
// and so on. Each pair is friction first, then restitution.
const MaterialValues defaultMaterials[3] = {{1.0f, 1.0f}, {0.45f, 0.05f}, {0.5f, 0.83f}};

// timeGetTime counts milliseconds in 32 bits and wraps after about 49.7 days, so due times have to
// be compared by signed difference, as isDue() does, and not with a plain less-than.
DWORD systemClock()
{
    return timeGetTime();
}

WinShell::Multimonitor& refreshSystemMonitors()
{
    return WinShell::Multimonitor::instance().refresh();
}

// The resolution-changed question over the window; without the dialog registry the window stays.
int askResolutionDialog(Window* window, const WinShell::Multimonitor::Monitor&)
{
    // The fallback of 0 differs from IDYES, the one answer on which relayout() moves and resizes
    // the window.
    Dialog::ResolutionChanged* question = dialog ? dialog->createResolutionChanged() : nullptr;
    return question ? static_cast<int>(question->open(window)) : 0;
}

// The web popup of the dialog registry.
void openWebPopup(Window* owner, const wchar_t* page, int width, int height)
{
    if (dialog)
        dialog->openWebPopup(owner, page, width, height);
}

// The quick guide popup of the dialog registry.
void openQuickGuidePopup(Window* owner, const wchar_t* page)
{
    if (dialog)
        dialog->openPopupQuickGuide(Quorvel::webPage(page), owner);
}

// Each call makes a new object, which the manager keeps until deleteSound() disposes of it.
Audio::File* soundResource(uint16_t id, int type, const wchar_t* name)
{
    return new Audio::File(new Resource(id, RT_RCDATA), type, String(name), true);
}

// Takes the pointer by reference so that it ends up null. A second call, or a sound that was never
// made, does nothing.
void deleteSound(Audio::File*& sound)
{
    if (!sound)
        return;
    sound->close();
    delete sound;
    sound = nullptr;
}

} // namespace

// Must stand before calls, which is copied from it: statics of one source file are initialised in
// the order of their definitions.
const WindowManager::Calls WindowManager::systemCalls = {systemClock, refreshSystemMonitors, askResolutionDialog,
                                                         openWebPopup, openQuickGuidePopup};
// The changeable copy that the code goes through. The constructor already reads the clock from it,
// so a replacement clock must be in place before a manager is made to affect the first due times.
WindowManager::Calls WindowManager::calls = WindowManager::systemCalls;

// The constructor does not set this pointer; it stays null until whoever makes the manager assigns
// it.
WindowManager* windowManager = nullptr;

WindowManager::WindowManager()
    : deviceResetRequested(0), delayedRoom(nullptr), delayedRoomDue(0), windowToRemove(nullptr),
      pilesWindow(nullptr), roomToMove(nullptr), notifyDecoration(nullptr), deferredRelease(nullptr), waitingScreen(256, 247),
      collisionSound(nullptr), dragSound(nullptr), alarmSound(nullptr), materialCount(0), shellRect{0, 0, 0, 0}
{
    // One reading serves all three due times. The sums may wrap: with now at 0xFFFFF000, adding
    // 5000 gives 904, and the signed difference in isDue() still sees 5000 ms to go.
    const uint32_t now = calls.clock();
    advertPopupDue = now + advertPopupDelay;
    advertPageDue = now + advertPageDelay;
    quickGuideDue = now + quickGuideDelay;
}

WindowManager::~WindowManager()
{
    emptyIconTexture.release();
    // The lights hold a pointer to the white texture, so it is taken from them before the texture
    // is released.
    DecoManager::Light::setWhiteTexture(nullptr);
    whiteTexture.release();
    trayMenu.reset();
    trayIcon.remove();
    // The default sounds are not deleted here; that is done by release(), which has to run first.
    windows.clear(true);
}

Window* WindowManager::findWindowByName(const String& name) const
{
    // An exact, case-sensitive match; the cheap length test spares most text comparisons. Without
    // a match the result is null, which createWindowForRoom() reads as a monitor that still has no
    // window.
    for (SCList<Window>::Node* node = windows.getHead(); node; node = node->next)
        if (node->element->getName().getLength() == name.getLength() &&
            wcscmp(node->element->getName().getText(), name.getText()) == 0)
            return node->element;
    return nullptr;
}

Window* WindowManager::getPrimaryWindow() const
{
    for (SCList<Window>::Node* node = windows.getHead(); node; node = node->next)
        if (node->element->isOnPrimaryMonitor())
            return node->element;
    // With no window on the primary monitor the first in the list stands in, so the result is null
    // only for an empty list.
    return windows.getHead() ? windows.getHead()->element : nullptr;
}

Window* WindowManager::getWindowUnderCursor() const
{
    POINT cursor;
    if (!GetCursorPos(&cursor))
        return nullptr;
    for (SCList<Window>::Node* node = windows.getHead(); node; node = node->next) {
        // Tests the monitor's whole area, not the window's visible part, so a cursor over another
        // program still finds the window of that monitor.
        const RECT& rect = node->element->getMonitor().monitorRect;
        if (cursor.x >= rect.left && cursor.x <= rect.right && cursor.y >= rect.top && cursor.y <= rect.bottom)
            return node->element;
    }
    return nullptr;
}

int WindowManager::countActiveWindows() const
{
    int count = 0;
    for (SCList<Window>::Node* node = windows.getHead(); node; node = node->next)
        if (node->element->getStandby().getState() == Standby::active)
            ++count;
    return count;
}

bool WindowManager::removeWindow(Window* window)
{
    // Compares pointers only, so null or an unknown window just gives false. The loop must end
    // with the removal, because the removed node can no longer supply its next.
    for (SCList<Window>::Node* node = windows.getHead(); node; node = node->next)
        if (node->element == window) {
            node->remove(true);
            return true;
        }
    return false;
}

void WindowManager::reparentWindows(HWND shellWindow)
{
    for (SCList<Window>::Node* node = windows.getHead(); node; node = node->next)
        SetParent(node->element->getHandle(), shellWindow);
}

void WindowManager::refreshMenuTexts()
{
    for (SCList<Window>::Node* node = windows.getHead(); node; node = node->next)
        node->element->refreshMenuTexts();
}

// Windows without a room are skipped. periodic() calls this without a backup on every 512th frame.
void WindowManager::saveAllRooms(bool backup)
{
    for (SCList<Window>::Node* node = windows.getHead(); node; node = node->next) {
        Room* room = node->element->getRoom();
        if (!room)
            continue;
        room->getSettings()->save(1);
        if (backup)
            room->getSettings()->backup();
    }
}

bool WindowManager::createWindowForRoom(Room* room)
{
    if (!room || findWindowByName(room->getSettings()->windowName))
        return false;
    Window* window = new Window(room);
    // The window is not in the list yet, so a failed one must be deleted here.
    if (!window->isWindow()) {
        delete window;
        return false;
    }
    windows.append(window);
    // The link is kept on both sides. When a window goes for good, handOverRooms() clears the
    // room's side so that it does not point to a deleted window.
    window->setRoom(room);
    room->setWindow(window);
    D3D::Device* device = D3D::getDevice();
    // Before start() has made the device this part is skipped, and start() then gives all listed
    // windows their views, scenes and menu bars. A window added later has to catch up on those
    // steps here.
    if (device->isCreated()) {
        D3D::Device::SwapChainNode* node = device->addSwapChain(*window, window, viewFeatures);
        if (node)
            window->attachSwapChain(node->element);
        window->initScene();
        window->enableMenuBar();
        window->hideWaitingScreen();
    }
    return true;
}

void WindowManager::showStartError(Window* primary, const wchar_t* textKey)
{
    const RECT rect = primary->getRect();
    // A temporary popup at the primary window's position owns the message box. It is a local
    // object and must live until the modal call returns.
    WinShell::Window popup;
    popup.createPopup(rect.left, rect.top, rect.right, rect.bottom, nullptr);
    Modal::messageBoxKeys(popup.getHandle(), textKey, L"Error", MB_OK);
}

bool WindowManager::createDevice(Window* primary)
{
    D3D::Device* device = D3D::getDevice();
    device->limitTextureSize = 1;
    device->maxTextureSize = 2048;
    // Multisampling starts switched off and stays so when the settings are missing, the setting is
    // 0 or antialiasing is not available. These values must be set before the device is created
    // below.
    device->presentSettings.multiSampleType = D3DMULTISAMPLE_NONE;
    device->presentSettings.multiSampleQuality = 0;
    if (globalSettings && globalSettings->antialiasing > 0) {
        Antialiasing antialiasing;
        antialiasing.query(false);
        if (antialiasing.isAvailable()) {
            DWORD quality = static_cast<DWORD>(globalSettings->antialiasing);
            device->presentSettings.multiSampleType = antialiasing.selectType(quality);
            device->presentSettings.multiSampleQuality = quality;
        }
    }
    if (!device->create(*primary, primary, viewFeatures, false))
        return false;
    // The primary window takes the swap chain that came with the device; the others get an
    // additional one each. With three windows that is one main and two added chains.
    for (SCList<Window>::Node* node = windows.getHead(); node; node = node->next) {
        Window* window = node->element;
        if (window == primary) {
            window->attachSwapChain(device->getMainSwapChain());
            continue;
        }
        D3D::Device::SwapChainNode* view = device->addSwapChain(*window, window, viewFeatures);
        if (view)
            window->attachSwapChain(view->element);
    }
    setBloom(globalSettings && globalSettings->bloom != 0);
    return true;
}

bool WindowManager::initAudio(Window* primary)
{
    Audio::instance.init(16, primary->getHandle(), 1, DSSCL_PRIORITY, 44100);
    // Without global settings the sound stays off.
    Audio::instance.setActive(globalSettings && globalSettings->soundOutput != 0);
    collisionSound = soundResource(IDR_SOUND_COLLISION, Audio::File::Wav, L"SndDefColl");
    dragSound = soundResource(IDR_SOUND_DRAG, Audio::File::Wav, L"SndDefDrag");
    // Asked only at the end, so the default sound objects are made even when the device did not
    // open; start() reports the failure and carries on.
    return Audio::instance.isInitialised();
}

// The manager keeps ownership, so callers must not delete the result. After release() has cleared
// the pointer, another call would load the sound again.
Audio::File* WindowManager::getAlarmSound()
{
    if (!alarmSound)
        alarmSound = soundResource(IDR_SOUND_ALARM, Audio::File::Ogg, L"SndDefAlarm");
    return alarmSound;
}

// Needs the device, so start() calls it after createDevice(). Direct3D restores textures of the
// managed pool itself after a device reset, so processDeferred() need not make them again.
void WindowManager::createDefaultTextures()
{
    whiteTexture.loadResource(String(L"DefLight"), String(L"bmp"), IDR_DEFAULT_LIGHT, -1, -1, nullptr, 1,
                              D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, -1, false);
    whiteTexture.makeWhiteAlphaMask();
    // Decoration lights without a picture of their own project the white texture.
    DecoManager::Light::setWhiteTexture(&whiteTexture);
    emptyIconTexture.create(String(L"EmptyIconTex"), 16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    emptyIconTexture.fill(Color(), 0, true);
}

// Makes no windows itself: they must have been added by createWindowForRoom() beforehand. On
// failure the windows stay listed, and a tray icon already added stays until release() or the
// destructor.
bool WindowManager::start()
{
    Window* primary = getPrimaryWindow();
    if (!primary || !primary->isWindow()) {
        // There is no usable window to place the message over, so it has no owner, unlike the
        // later errors.
        Modal::messageBoxKeys(nullptr, L"ErrorPrimaryWindow", L"Error", MB_OK);
        return false;
    }
    trayIcon.add(primary->getHandle(), LoadIconW(moduleInstance, MAKEINTRESOURCEW(programIcon)),
                 quorvel->getProductName());
    trayMenu.reset();
    // The texts are looked up at this moment, so the language must already be loaded.
    trayMenu.addItem(LanguageManager::getText(L"Settings"), commandSettings, 0);
    trayMenu.addSeparator();
    trayMenu.addItem(LanguageManager::getText(L"Info"), commandInfo, 0);
    trayMenu.addItem(LanguageManager::getText(L"Manual"), commandManual, 0);
    trayMenu.addSeparator();
    trayMenu.addItem(LanguageManager::getText(L"Exit"), commandExit, 0);

    if (!DirectGraphics::instance().init()) {
        showStartError(primary, L"ErrorDirect3D");
        return false;
    }
    StartupSteps::step(L"Direct3D");
    if (!createDevice(primary)) {
        // Undoes the successful init() above, which the earlier failure path does not need.
        DirectGraphics::instance().shutdown();
        showStartError(primary, L"ErrorDirect3DDevice");
        return false;
    }
    StartupSteps::step(L"device");
    if (!initAudio(primary))
        showStartError(primary, L"ErrorAudioDevice");
    StartupSteps::step(L"audio");
    createDefaultTextures();
    UserInterface::UIFont::getShared().addFontResource(IDR_INTERFACE_FONT);
    UserInterface::UIFont::getShared().addFontResource(IDR_CLOCK_DIGITS_FONT);
    if (FileImageManager* images = FileImageManager::instance()) {
        images->createShortcutTexture();
        images->start();
    }
    StartupSteps::step(L"default textures, font, file images");
    // Scenes come after the device, textures and fonts, and menu bars follow in a pass of their
    // own, once every window has its scene.
    for (SCList<Window>::Node* node = windows.getHead(); node; node = node->next)
        node->element->initScene();
    StartupSteps::step(L"scenes");
    for (SCList<Window>::Node* node = windows.getHead(); node; node = node->next)
        node->element->enableMenuBar();
    waitingScreen.close();
    StartupSteps::step(L"menu bars");
    return true;
}

void WindowManager::renderAll()
{
    for (SCList<Window>::Node* node = windows.getHead(); node; node = node->next)
        node->element->render();
}

void WindowManager::stopWindows()
{
    for (SCList<Window>::Node* node = windows.getHead(); node; node = node->next)
        node->element->closeWaitingScreen();
}

void WindowManager::release()
{
    deleteSound(collisionSound);
    deleteSound(dragSound);
    deleteSound(alarmSound);
    trayMenu.reset();
    trayIcon.remove();
    // The default textures are left alone here; the destructor releases them.
    windows.clear(true);
    if (FileImageManager* images = FileImageManager::instance()) {
        // The reverse of start(): the worker stops before its shortcut texture goes.
        images->stop();
        images->releaseShortcutTexture();
    }
}

void WindowManager::initMaterials(D3D::Device::SwapChain* view)
{
    // A view without physics leaves the material count unchanged.
    if (!view || !view->entities || !view->entities->physics)
        return;
    for (int index = 0; index < 3; ++index)
        view->entities->physics->setMaterial(index, defaultMaterials[index].friction,
                                             defaultMaterials[index].restitution);
    materialCount = 3;
}

// After initMaterials(), 0.45 and 0.05 give index 1. The values 0.3 and 0.3 are not found, go into
// slot 3 and raise the count to 4; asking for them again gives 3.
int WindowManager::getMaterial(D3D::Device::SwapChain* view, float friction, float restitution)
{
    if (!view || !view->entities || !view->entities->physics || !view->entities->physics->getSimulator())
        return 0;
    EntityManager::PhysicsManager* physics = view->entities->physics;
    for (int index = 0; index < materialCount; ++index) {
        PhysicsKit::Material material;
        // The floats are compared exactly, which works for values passed on unchanged. A value
        // that differs by rounding counts as a new material and takes another slot.
        if (physics->getSimulator()->getMaterial(index, material) && material.friction == friction &&
            material.restitution == restitution)
            return index;
    }
    // A full table falls back to material 0, the same answer as for a view without a simulator, so
    // callers cannot tell these cases from a real match with material 0.
    if (materialCount >= PhysicsKit::MaterialCount)
        return 0;
    physics->setMaterial(materialCount, friction, restitution);
    return materialCount++;
}

void WindowManager::setBloom(bool on)
{
    D3D::getDevice()->getBlurOverlay().create(on ? 256 : 0, 170, 100);
}

bool WindowManager::isShellDoubleClick()
{
    SHELLFLAGSTATE state = {};
    // Only the fields named by the mask are filled in, so no other field of state may be relied
    // on.
    SHGetSettings(&state, SSF_DOUBLECLICKINWEBVIEW);
    return state.fDoubleClickInWebView != 0;
}

void WindowManager::playDefaultSound()
{
    // Plays asynchronously, so the caller is not held up until the sound ends.
    sndPlaySoundW(L"Default", SND_ALIAS | SND_ASYNC);
}

bool WindowManager::isCursorShowing()
{
    CURSORINFO info = {};
    // GetCursorInfo fails unless the size is set beforehand; a failed call counts as a hidden
    // cursor.
    info.cbSize = sizeof(info);
    return GetCursorInfo(&info) && (info.flags & CURSOR_SHOWING) != 0;
}
