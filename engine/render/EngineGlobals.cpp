// The start-up order of the engine's process-wide objects, for all subsystems.
#include "render/EngineGlobals.h"

#include "core/EngineInit.h"
#include "core/Language.h"
#include "platform/ContextMenuClipboard.h"
#include "platform/Desktop.h"
#include "platform/Multimonitor.h"
#include "platform/OSVersion.h"
#include "platform/OleDragDrop.h"
#include "platform/SingleInstance.h"
#include "platform/SoundEventHandler.h"
#include "render/RenderTexture.h"
#include "render/TextureData.h"

namespace {

// Runs the engine's start-up steps once, in table order, before ordinary global objects are
// constructed. A global with an early priority calls start, and later calls return at once until
// shutdown clears the flag. The constant initialiser matters: the flag is already false before any
// constructor runs.
bool started = false;

// The results are dropped; the calls are made for their effect, at this place in the order.
void createTextures()
{
    TextureData::getList();
    TextureData::getEmpty();
    RenderTexture::getList();
}

void createSoundEvents() { Audio::SoundEventHandler::instance(); }
void createDesktop() { Desktop::instance(); }
void createLanguage() { Language::createInstance(); }
void createMonitors() { WinShell::Multimonitor::instance(); }
void createSingleInstance() { SingleInstance::instance(); }
void createOSVersion() { OSVersion::instance(); }
void createDragDrop() { WinShell::OleDragDrop::instance(); }
void connectMenuClipboard() { ContextMenuClipboard::install(); }

// After the core's square-root tables, in this order.
const EngineInit::Step steps[] = {
    {L"textures", createTextures},
    {L"sound events", createSoundEvents},
    {L"desktop", createDesktop},
    {L"language", createLanguage},
    {L"monitors", createMonitors},
    {L"single instance", createSingleInstance},
    {L"os version", createOSVersion},
    {L"drag and drop", createDragDrop},
    {L"menu clipboard", connectMenuClipboard},
};

struct GlobalsStartup {
    GlobalsStartup() { EngineGlobals::start(); }
};

// Lower numbers are constructed first and globals without a priority last, so this runs ahead of
// those. The steps table must therefore stay constant-initialised.
GlobalsStartup globalsStartup __attribute__((init_priority(102)));

}

void EngineGlobals::start()
{
    if (started)
        return;
    // Set before the steps run, so a step that calls start again returns at once and does not
    // repeat them.
    started = true;
    EngineInit::run(steps, int(sizeof steps / sizeof steps[0]));
}

// Undoes only the menu clipboard and language steps. A later start runs the whole table again.
void EngineGlobals::shutdown()
{
    ContextMenuClipboard::uninstall();
    Language::deleteInstance();
    started = false;
}

bool EngineGlobals::isStarted()
{
    return started;
}
