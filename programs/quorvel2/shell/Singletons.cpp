// Creation and deletion order of the singletons.
#include "shell/Singletons.h"

#include "base/Control.h"
#include "base/GlobalSettings.h"
#include "base/LanguageManager.h"
#include "shell/Processing.h"
#include "shell/Quorvel.h"
#include "shell/SignedPages.h"
#include "shell/WindowManager.h"

#include "decorations/DecoManager.h"
#include "decorations/Design.h"
#include "dialogs/Dialog.h"
#include "rooms/RoomCamera.h"
#include "items/FileImageManager.h"
#include "decorations/Grab.h"
#include "online/News.h"
#include "online/StationsManager.h"
#include "online/WeatherInstance.h"
#include "online/WebRadioInstance.h"
#include "online/MailCheckInstance.h"
#include "online/ZozazodorInstance.h"
#include "rooms/RoomManager.h"

#include "render/EngineGlobals.h"

namespace {

template<class T>
void make(T*& pointer)
{
    if (!pointer)
        pointer = new T();
}

void startStations()
{
    if (stationsManager)
        stationsManager->start();
}

template<class T>
void drop(T*& pointer)
{
    delete pointer;
    pointer = nullptr;
}

} // namespace

void Singletons::create()
{
    EngineGlobals::start();
    make(quorvel);
    make(control);
    make(processing);
    make(dialog);
    make(globalSettings);
    // Before the rooms: the room manager hands the decoration manager its hooks.
    make(decoManager);
    make(roomManager);
    make(windowManager);
    make(design);
    make(grab);
    make(news);
    FileImageManager::create(quorvel->getAppDataFolder().concatText(FileImageManager::cacheFileName),
                             quorvel->getVersion());
    make(languageManager);
    LanguageManager::languageDialogProc = Dialog::languageDialogProc;
    make(stationsManager);
    // The online kinds' instances live above the function table's folder.
    FunctionManager::makers[DecoManager::Functions::Weather] = DecoManager::Functions::Weather::Instance::make;
    FunctionManager::makers[DecoManager::Functions::Zozazodor] = DecoManager::Functions::Zozazodor::Instance::make;
    // The camera's menu and presets rest while a ball game's window is open.
    Room::Camera::isGameOpen = Dialog::isGameWindowOpen;
    // The e-mail notifier's instance lives above the function table's folder too.
    FunctionManager::makers[DecoManager::Functions::MailCheck] = DecoManager::Functions::MailCheck::Instance::make;
    // The web radio's instance too; each new radio definition starts the station list.
    FunctionManager::makers[DecoManager::Functions::WebRadio] = DecoManager::Functions::WebRadio::Instance::make;
    DecoManager::Functions::WebRadio::onCreated = startStations;
}

void Singletons::destroy()
{
    drop(globalSettings);
    drop(control);
    Room::Camera::isGameOpen = nullptr;
    drop(dialog);
    drop(processing);
    drop(windowManager);
    drop(roomManager);
    FileImageManager::destroy();
    drop(grab);
    drop(design);
    drop(decoManager);
    drop(news);
    SignedPages::release();
    drop(languageManager);
    DecoManager::Functions::WebRadio::onCreated = nullptr;
    drop(stationsManager);
}
