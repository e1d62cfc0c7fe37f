// The main object: construction, start-up in its fixed order, shut-down, the languages, the
// stored version, autostart, the tray menu, the fonts and the crash callback.
#include "shell/Quorvel.h"

#include "shell/Design.h"
#include "shell/QVMiniTutorial.h"
#include "shell/QuorvelXXO.h"
#include "shell/Settings.h"
#include "shell/Update.h"
#include "shell/UpdateInfo.h"
#include "shell/VersionCheck.h"
#include "workspace/Drop.h"
#include "workspace/Icon.h"
#include "workspace/QVCamera.h"
#include "workspace/Thumbs.h"
#include "deskobjects/Game.h"
#include "shell/QuorvelGames.h"

#include "core/CrashTrace.h"
#include "core/Date.h"
#include "core/DynArray.h"
#include "platform/AudioDevice.h"
#include "platform/Desktop.h"
#include "platform/Modal.h"
#include "platform/ModuleInstance.h"
#include "platform/Registry.h"
#include "platform/ServiceSettings.h"
#include "platform/ShellServices.h"
#include "platform/SingleInstance.h"
#include "render/Antialiasing.h"
#include "render/DirectGraphics.h"
#include "render/SwapChain.h"
#include "render/UIFont.h"

#include <commctrl.h>
#include <mmsystem.h>
#include <ole2.h>
#include <shlobj.h>

#include <new>
#include <string.h>

TRACE_FILE(L"shell/Quorvel.cpp");

Quorvel* quorvel = nullptr;

const wchar_t Quorvel::windowClassName[] = L"Quorvel Window Class";

// setupLanguages copies exactly languageCount (31) rows. A row added here needs that count raised
// too, and a count above the number of rows would leave entries with null names.
const Language::Pack Quorvel::languages[Quorvel::languageCount] = {
    {138, 225, L"German"},     {139, 108, L"English"},    {186, 222, L"Swedish"},   {187, 224, L"Hungarian"},
    {188, 109, L"French"},     {192, 104, L"Brazilian"},  {216, 223, L"Italian"},   {217, 114, L"Spanish"},
    {218, 226, L"Croatian"},   {219, 107, L"Dutch"},      {220, 112, L"Polish"},    {221, 113, L"Romanian"},
    {228, 118, L"Malay"},      {229, 119, L"Turkish"},    {230, 120, L"Albanian"},  {231, 121, L"Danish"},
    {232, 123, L"Catalan"},    {233, 122, L"Valencian"},  {234, 124, L"Afrikaans"}, {235, 125, L"Russian"},
    {236, 126, L"Esperanto"},  {237, 127, L"Indonesian"}, {238, 128, L"Bulgarian"}, {239, 129, L"ChineseS"},
    {240, 130, L"ChineseT"},   {241, 131, L"Hebrew"},     {242, 133, L"Serbian"},   {243, 132, L"Persian"},
    {244, 134, L"Arabic"},     {253, 136, L"Ukrainian"},  {259, 135, L"Greek"}};

// 240 tries with 250 ms between them make 239 pauses, so the search gives up after about 60
// seconds.
int Quorvel::shellSearchTries = 240;
DWORD Quorvel::shellSearchPause = 250;
DWORD(WINAPI* Quorvel::clock)() = timeGetTime;

namespace {

void refreshSystemMonitors()
{
    WinShell::Multimonitor::instance().refresh();
}

// The text after the first characters of a marker.
String afterMarker(const wchar_t* marker, int skip)
{
    return String(marker + skip);
}

const wchar_t versionMarker[] = L"__Version__:1.81";
const wchar_t productMarker[] = L"__ProductVersion__: Standard";
const wchar_t languageValue[] = L"Language";
const wchar_t versionValue[] = L"Version";

} // namespace

void (*Quorvel::refreshMonitors)() = refreshSystemMonitors;

Quorvel::Quorvel()
    : instance(GetModuleHandleW(nullptr)), checkInterval(14400000), checkFirstDelay(300000), commandLine(L""), showCommand(SW_HIDE), shellWindow(nullptr),
      windowRect(), shellRect(), modalDialogs(), versionCheck(nullptr), exitCode(0), loopState(loopActive), redrawRequested(0), ready(0),
      wallpaperOffWanted(0), wallpaperOffSuppressed(0), fonts(), tutorial(nullptr), camera(nullptr), wastebasket(nullptr), cursorKind(0),
      cursorHandle(nullptr), lastVersionCheck(0), lastCursor(), fullScreenInFront(0), desktopVisible(1),
      cursorOnWindow(0), renderPaused(0), multimonitor(0), monitorChanged(0), dropTarget(nullptr), rightHeld(0),
      quietTicks(0), idlePeriod(0), quit(0), mainThreadId(GetCurrentThreadId()), freed(0), closing(0), wallpaperOff(0),
      oleStarted(0)
{
    // "__Version__:" has 12 characters and "__ProductVersion__: " has 20, so the parts left are
    // "1.81" and "Standard", and fullVersion becomes "1.81 Standard". A marker with another prefix
    // needs its count changed as well.
    version = afterMarker(versionMarker, 12);
    productVersion = afterMarker(productMarker, 20);
    fullVersion = version;
    fullVersion.addText(L" ");
    fullVersion.append(productVersion);
    const Date& built = ::getBuildDate();
    buildDate.format(L"%02i.%02i.%04i", built.getDay(), built.getMonth(), built.getYear());
    dataFolder = WinShell::getFolderPath(CSIDL_APPDATA);
    dataFolder.addText(L"\\");
    dataFolder.addText(getProductName());
    dataFolder.addText(L"\\");
    CreateDirectoryW(dataFolder.getText(), nullptr);
    // Set back so that the first check falls due after the short delay: now + 300000 - 14400000
    // lies 14100000 ms in the past, and 300000 ms later (5 minutes) the 4-hour interval is full.
    // The unsigned arithmetic may wrap without changing the difference.
    lastVersionCheck = clock() + DWORD(checkFirstDelay) - DWORD(checkInterval);
}

Quorvel::~Quorvel()
{
    // The first two calls repeat steps of free(), for an object whose run ended before free() or
    // never began. stopVersionCheck leaves a null pointer behind, so a second call does nothing.
    stopVersionCheck();
    trayIcon.remove();
    // The workspace lets go of the drop target before its reference is released. free() only
    // revokes the window's registration; the object's own reference ends here.
    workspace.drop = nullptr;
    if (dropTarget)
        dropTarget->Release();
}

const wchar_t* Quorvel::getProductName()
{
    return L"Quorvel";
}

String Quorvel::getWebHost()
{
    return ServiceSettings::getText(L"WebHost", L"www.quorvel.com");
}

int Quorvel::periodicVersionCheck()
{
    return checkForNewVersion(checkInterval);
}

int Quorvel::checkForNewVersion(int interval)
{
    // The answer of a finished request first: a frame never waits for the server.
    String reply;
    if (versionCheck && versionCheck->takeReply(reply)) {
        wchar_t path[MAX_PATH + 1] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        // compare runs on each answer taken, also while the notice is switched off. settings is
        // tested for null before it is asked, and only with the notice on does the dialog come up.
        if (update.compare(String(getProductName()), String(path), version, reply) && settings &&
            settings->getShowNewVersion())
            updateInfo.show(window.getHandle());
    }
    if (!settings || !settings->getShowNewVersion())
        return 1;
    const DWORD now = clock();
    // Unsigned subtraction stays right when the millisecond clock wraps: a last check at
    // 4294967000 and now at 704 give 1000 ms passed.
    if (now - lastVersionCheck < DWORD(interval))
        return 1;
    // A request still running (within its deadline) is not started twice.
    if (versionCheck && versionCheck->isRunning())
        return 1;
    // The time is noted before the request starts, so a failed allocation or an unanswered request
    // also waits a full interval before the next try.
    lastVersionCheck = now;
    if (!versionCheck)
        versionCheck = new (std::nothrow) VersionCheck;
    if (versionCheck)
        versionCheck->begin(getWebHost(), String(Update::versionFilePath));
    return 1;
}

void Quorvel::stopVersionCheck()
{
    delete versionCheck;
    versionCheck = nullptr;
}

String Quorvel::getText(const wchar_t* key)
{
    // Usable before setupLanguages has made the instance: the caller then gets the missing-text
    // marker and needs no null test.
    Language* language = Language::instance();
    if (!language)
        return Language::missingText();
    const String* text = language->getText(nullptr, -1, String(key), false);
    return text ? *text : Language::missingText();
}

int Quorvel::messageBoxKeys(HWND owner, const wchar_t* textKey, const wchar_t* captionKey, UINT type)
{
    const String text = getText(textKey);
    const String caption = getText(captionKey);
    return Modal::messageBox(owner, text.getText(), caption.getText(), type);
}

void Quorvel::setupLanguages()
{
    if (!Language::instance())
        Language::createInstance();
    Language* language = Language::instance();
    if (!language)
        return;
    DynArray<Language::Pack> packs;
    for (int i = 0; i < languageCount; ++i) {
        Language::Pack* pack = packs.at(i);
        if (pack)
            *pack = languages[i];
    }
    language->addPacks(languageCount, packs);
    const String kept(L"MyLanguage");
    language->setWantedKeys(&kept, 1);
    // A stored choice wins and ends the set-up. Otherwise the language is only made current and
    // nothing is stored, so askLanguage still recognises a first run and can show its dialog in
    // that language.
    if (language->hasSavedSelection(getRegistryKey(), languageValue)) {
        language->loadSelection(getRegistryKey(), languageValue);
        return;
    }
    // A first run follows the user's language; the choice is stored by the language dialog.
    const int32_t userLanguage = language->getDefaultLanguage();
    if (userLanguage >= 0)
        language->select(userLanguage);
}

void Quorvel::askLanguage()
{
    Language* language = Language::instance();
    if (!language || language->hasSavedSelection(getRegistryKey(), languageValue))
        return;
    // Cancel keeps the language shown last and stores nothing.
    if (chooseLanguage())
        language->saveSelection(getRegistryKey(), languageValue);
}

void Quorvel::writeVersion()
{
    // "1.81" becomes the float with the bits 3FE7AE14, stored low byte first as 14 AE E7 3F. The
    // shifts fix this order, and readStoredVersion puts the bytes together the same way.
    const float value = float(_wtof(version.getText()));
    uint32_t bits = 0;
    memcpy(&bits, &value, 4);
    const uint8_t bytes[4] = {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
    WinShell::setRegistryValue(getRegistryKey(), versionValue, bytes, 4, REG_BINARY);
}

float Quorvel::readStoredVersion() const
{
    uint8_t bytes[4] = {};
    // On entry this is the buffer's size, on return the value's. A longer value makes the query
    // fail and a shorter one fails the size test; both give 0.0.
    DWORD size = 4;
    DWORD type = 0;
    if (!getRegistryKey() ||
        RegQueryValueExW(getRegistryKey(), versionValue, nullptr, &type, bytes, &size) != ERROR_SUCCESS || size != 4)
        return 0.0f;
    const uint32_t bits = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    float value = 0.0f;
    memcpy(&value, &bits, 4);
    return value;
}

void Quorvel::setAutostart(bool on)
{
    WinShell::setAutostart(getProductName(), on, HKEY_CURRENT_USER);
    WinShell::setStartupShortcut(getProductName(), on);
}

void Quorvel::buildTrayMenu()
{
    // Emptied first so that a rebuild does not add the items twice. The texts are those of the
    // language current at this call, so a change of language needs another call.
    trayMenu.reset();
    trayMenu.addItem(getText(L"Settings"), commandSettings, 0);
    trayMenu.addSeparator();
    trayMenu.addItem(getText(L"Info"), commandInfo, 0);
    trayMenu.addItem(getText(L"MiniTutorial"), commandTutorial, 0);
    trayMenu.addItem(getText(L"Keyboard_Layout"), commandKeyboardHelp, 0);
    trayMenu.addSeparator();
    trayMenu.addItem(getText(L"Exit"), commandExit, 0);
}

void Quorvel::setFonts()
{
    if (!settings)
        return;
    UserInterface::UIFont& shared = UserInterface::UIFont::getShared();
    UserInterface::UIFont::Face* old[2] = {fonts[0], fonts[1]};
    // The record's flag 4 is overridden in both directions: record flags 1 give 1 and 5, record
    // flags 6 give 2 and 6.
    for (int i = 0; i < 2; ++i) {
        // Weight 400: flag 1 of the record makes the face bold, flag 2 italic.
        const int32_t flags = i == 0 ? (settings->font.flags & ~4) : (settings->font.flags | 4);
        fonts[i] = shared.create(String(settings->font.faceName), settings->font.height, 400, uint32_t(flags), -1.0f,
                                 vec2d(0.0f, 0.0f), 0.3f, Color());
    }
    // The captions leave the old faces before they are freed.
    Icon::setFonts(fonts[0], fonts[1]);
    for (UserInterface::UIFont::Face* face : old)
        if (face)
            shared.release(face);
}

UserInterface::UIFont::Face* Quorvel::getFont(int second) const
{
    return fonts[second ? 1 : 0];
}

bool Quorvel::findShellWindow()
{
    Desktop& desktop = Desktop::instance();
    // A starting shell makes its view first and the view's icon list after it: the list, whose
    // icons are hidden next, is waited for a few more tries before the view is taken without it.
    int listTries = 8;
    for (int attempt = 0; attempt < shellSearchTries; ++attempt) {
        desktop.findWindows();
        // listTries counts down only while the view exists without its list. Eight such tries
        // fail, the ninth sees 0 and accepts the view alone, about 2 seconds later at 250 ms a
        // try. While there is no view, the left test keeps the count from running.
        if (IsWindow(desktop.hWndShellDLL) && (IsWindow(desktop.hWndSysListView) || listTries-- <= 0)) {
            shellWindow = desktop.hWndShellDLL;
            return true;
        }
        if (attempt + 1 < shellSearchTries)
            Sleep(shellSearchPause);
    }
    // Reached when the tries have run out. A view that appeared in the last few of them is still
    // taken, since only its list was being waited for.
    shellWindow = IsWindow(desktop.hWndShellDLL) ? desktop.hWndShellDLL : nullptr;
    return shellWindow != nullptr;
}

void Quorvel::addTrayIcon()
{
    trayIcon.add(window.getHandle(), LoadIconW(instance, MAKEINTRESOURCEW(iconResource)), String(getProductName()));
}

bool Quorvel::createDevice()
{
    D3D::Device* device = D3D::getDevice();
    device->limitTextureSize = 1;
    device->maxTextureSize = 2048;
    device->presentSettings.multiSampleType = D3DMULTISAMPLE_NONE;
    device->presentSettings.multiSampleQuality = 0;
    if (settings && settings->antialiasing) {
        Antialiasing antialiasing;
        antialiasing.query(false);
        // The switch itself goes to 0 when no antialiasing is available, so later readers of the
        // settings see what the adapter can do.
        settings->antialiasing = antialiasing.isAvailable() ? 1 : 0;
        DWORD quality = 0;
        device->presentSettings.multiSampleType = multisampling(quality);
        device->presentSettings.multiSampleQuality = quality;
    }
    return device->create(window, &workspace, 0x40F, false);
}

int Quorvel::run(HINSTANCE programInstance, const wchar_t* line, int show)
{
    instance = programInstance;
    moduleInstance = programInstance;
    commandLine = line ? line : L"";
    showCommand = show;
    // Taken again because run may be called on another thread than the constructor; afterCrash
    // compares against this id.
    mainThreadId = GetCurrentThreadId();
    // A non-zero result means that another instance runs. The test comes before anything is set
    // up, so this way out needs no free().
    if (SingleInstance::instance().acquire())
        return -1;
    InitCommonControls();
    // RegisterDragDrop needs OLE started on this thread. The result is kept because free() may
    // call OleUninitialize only after a successful start.
    oleStarted = SUCCEEDED(OleInitialize(nullptr));
    setupLanguages();
    askLanguage();
    installDesignUploads();
    if (workspace.isFirstRun())
        setAutostart(true);
    update.startCleanup();
    if (!settings)
        settings = new Settings;
    // Loaded before chooseMonitor, createDevice and setFonts, which all take their choices from
    // the settings.
    settings->load(commandLine);
    cursorKind = 1;
    cursorHandle = LoadCursorW(nullptr, IDC_ARROW);

    chooseMonitor();

    // From here on each failed step goes through free(), which gives back what was set up so far
    // and passes over the rest.
    if (!findShellWindow()) {
        messageBoxKeys(nullptr, L"ShellWndNotFound", L"ShellWndNotFoundHL", MB_ICONINFORMATION);
        free();
        return -1;
    }
    takeOverDesktop();
    if (!registerClass()) {
        Modal::messageBox(nullptr, L"Window Class could not be registered", L"Error", MB_ICONINFORMATION);
        free();
        return -1;
    }
    if (!createMainWindow()) {
        Modal::messageBox(nullptr, L"The Window could not be created. Program will quit.", L"Error",
                          MB_ICONINFORMATION);
        free();
        return -1;
    }
    wallpaperOffSuppressed = 0;
    switchWallpaperOff();
    pumpMessages();
    WinShell::refreshAutostart(getProductName(), HKEY_CURRENT_USER);
    const LONG_PTR exStyle = GetWindowLongPtrW(window.getHandle(), GWL_EXSTYLE);
    // In a mirrored window client x counts from the right edge. Taking the style off makes x run
    // from the left again, and the whole window is then invalidated to be painted in the new
    // layout.
    if (exStyle & WS_EX_LAYOUTRTL) {
        SetWindowLongPtrW(window.getHandle(), GWL_EXSTYLE, exStyle & ~LONG_PTR(WS_EX_LAYOUTRTL));
        InvalidateRect(window.getHandle(), nullptr, TRUE);
    }
    if (!dropTarget)
        dropTarget = new (std::nothrow) Drop(workspace, window.getHandle());
    if (dropTarget)
        RegisterDragDrop(window.getHandle(), dropTarget);
    workspace.drop = dropTarget;

    if (!DirectGraphics::instance().init()) {
        Modal::messageBox(nullptr, L"Direct3D could not be initialized", L"Error", 0);
        free();
        return -1;
    }
    if (!createDevice()) {
        // releaseDevice shuts Direct3D down only for a created device, so after a failed creation
        // it is done here before free().
        DirectGraphics::instance().shutdown();
        free();
        return -1;
    }
    Audio::instance.init(16, window.getHandle(), 1, DSSCL_PRIORITY, 44100);
    Audio::instance.setActive(settings->sound != 0);
    setFonts();
    addTrayIcon();
    workspace.surface.dataFolder = dataFolder;
    workspace.surface.shadow = settings->getShadow();
    workspace.surface.cornerLighting = settings->getRoomCornerLighting();
    workspace.surface.takenInLightOn = settings->getTakenInPointIllumination();
    workspace.host = workspaceHost();
    Thumbs::instance().load(dataFolder);
    Icon::viewWindow = window.getHandle();
    workspace.setup();
    // The desk objects' makers first: the wastebasket's set-up restores their records.
    setUpDeskObjects();
    QuorvelBoards::setUp(*this);
    QuorvelGames::setUp(*this);
    setUpWastebasket();
    workspace.watchDesktop(window.getHandle());
    // The room takes the current theme's look.
    settings->getCurrentTheme().applyToScene();
    // The tutorial and the camera are given view(), which is null without a device, so they are
    // made after createDevice.
    tutorial = new QVMiniTutorial(view(), QVMiniTutorial::programScene());
    QVCamera::textOf = &Quorvel::getText;
    camera = new QVCamera(view(), &workspace.surface, workspace.getKey());
    workspace.camera = camera;
    workspace.updateFrame(1, clock());
    writeVersion();
    buildTrayMenu();
    setBloom(settings->bloom != 0);
    ready = 1;
    renderFrame();
    mainLoop();
    free();
    return exitCode;
}

void Quorvel::chooseMonitor()
{
    refreshMonitors();
    WinShell::Multimonitor& monitors = WinShell::Multimonitor::instance();
    // "Multimonitor" counts only with several monitors. With a single one it is looked up below as
    // a device name like any other; if nothing matches, the primary monitor is taken and stored.
    multimonitor = stringsEqual(settings->getDisplayDevice(), String(L"Multimonitor")) && monitors.hasSeveral();
    if (multimonitor)
        return;
    const WinShell::Multimonitor::Monitor* chosen = &monitors.findByDeviceName(settings->getDisplayDevice());
    if (chosen->isEmpty()) {
        chosen = &monitors.getPrimary();
        settings->setDisplayDevice(String(chosen->deviceName));
    }
    monitor = *chosen;
}

void Quorvel::releaseDevice()
{
    if (D3D::Device::SwapChain* main = view())
        main->releaseGdiCopy(paintCopy);
    for (int i = 0; i < 2; ++i) {
        // The faces are released while the device still exists. Both pointers to each face are
        // then set to null, so neither the captions nor getFont can use a freed one.
        if (fonts[i])
            UserInterface::UIFont::getShared().release(fonts[i]);
        fonts[i] = nullptr;
        Icon::fonts[i] = nullptr;
    }
    D3D::Device* device = D3D::getDevice();
    if (device->isCreated()) {
        device->releaseAll();
        DirectGraphics::instance().shutdown();
    }
}

void Quorvel::free()
{
    // run calls free() on its failure paths and at its end; the flag makes a further call return
    // at once.
    if (freed)
        return;
    freed = 1;
    CrashTrace::setLastString(L"Quorvel::free");
    // The lesson thread is stopped first: its steps run on the main thread and use icons that are
    // freed further down. The tutorial object itself is deleted only after the workspace is freed.
    if (tutorial)
        tutorial->stopLessonThread();
    Game::shutDown();
    update.stopCleanup();
    stopVersionCheck();
    freeDesignUploads();
    releaseDesktop();
    restoreWallpaper();
    // The wastebasket's end saves and deletes every desk object; then their shared parts go.
    freeWastebasket();
    QuorvelBoards::free();
    freeDeskObjects();
    workspace.free();
    delete tutorial;
    tutorial = nullptr;
    workspace.camera = nullptr;
    delete camera;
    camera = nullptr;
    Thumbs::instance().close();
    Audio::instance.shutdown();
    releaseDevice();
    trayIcon.remove();
    // Revoking needs a live window, so it comes before destroyWindow.
    if (window.getHandle())
        RevokeDragDrop(window.getHandle());
    ready = 0;
    // A start that failed between registering the class and creating the window has only the class
    // to undo, which the second branch does.
    if (window.getHandle())
        window.destroyWindow(false);
    else if (window.windowClass.lpszClassName)
        UnregisterClassW(window.windowClass.lpszClassName, window.windowClass.hInstance);
    if (oleStarted)
        OleUninitialize();
    oleStarted = 0;
}

void Quorvel::afterCrash()
{
    Desktop& desktop = Desktop::instance();
    desktop.showIcons();
    desktop.restoreWallpaper();
    desktop.writeTileWallpaper();
    // A worker's crash leaves the shut-down to the main thread, woken from its idle wait.
    if (quorvel && GetCurrentThreadId() != quorvel->mainThreadId) {
        // The flag is set before the message is posted. The other way round the main thread could
        // wake, still read 0 and go back to waiting. WM_NULL carries no work; it only ends the
        // wait.
        quorvel->quit.store(1);
        PostThreadMessageW(quorvel->mainThreadId, WM_NULL, 0, 0);
    }
}
