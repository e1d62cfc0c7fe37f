// What the workspace asks of the program: the desktop-icon flags, the theme list, the drag's
// settings and cursor, and the main loop.
#include "shell/Quorvel.h"

#include "deskobjects/Ball.h"
#include "deskobjects/Decoration.h"
#include "deskobjects/Game.h"
#include "deskobjects/UserBoard.h"

#include "shell/Settings.h"

#include <stdlib.h>

namespace {

// Answers the workspace's questions and requests by passing them on to the settings, the main
// program object and the desk objects. The adapter keeps no state of its own: its methods look at
// the globals settings and quorvel at each call. While the one they need is null they do nothing
// or return a neutral value such as false, zero or an empty text. Quorvel::workspaceHost hands out
// the single instance.
class QuorvelWorkspaceHost final : public Workspace::Host
{
public:
    void systemIcons(int32_t shown[8]) override
    {
        if (!settings())
            return;
        // The second bound protects the caller's array of eight; entries past the icon count keep
        // the values the caller put there.
        for (int i = 0; i < Settings::SystemIcons::count && i < 8; ++i)
            shown[i] = settings()->systemIcons.shown[i];
    }

    bool rereadSystemIcons() override
    {
        Settings* s = settings();
        if (!s)
            return false;
        // No refresh while the settings dialog exists, but a change recorded earlier is still
        // taken below.
        if (!s->getDialog())
            s->systemIcons.refresh();
        return s->systemIcons.takeChanged() != 0;
    }

    bool takeTheme(const String& name) override
    {
        Settings* s = settings();
        if (!s)
            return false;
        // Rebuilt before the search, so the name is looked up among the themes present now.
        s->clearThemeList();
        s->buildThemeList();
        Theme* theme = s->findTheme(name);
        if (!theme)
            return false;
        // The file is read first, then copied into the current theme and applied. An unknown name
        // has returned above and leaves the current theme as it was.
        theme->readFile();
        s->getCurrentTheme().copyValues(*theme);
        s->getCurrentTheme().apply();
        return true;
    }

    String themesFolder() override { return settings() ? settings()->getThemesFolder() : String(); }

    bool throwsIntoFolders() override { return settings() && settings()->getThrowIntoFolder() != 0; }

    void setCursor(int kind) override
    {
        if (quorvel)
            quorvel->setCursor(kind);
    }

    void wakeLoop() override
    {
        if (quorvel)
            quorvel->wake();
    }

    // _wtof reads the leading number: "1.42 beta" gives 1.42, and a text without a number gives 0.
    float programVersion() override { return quorvel ? float(_wtof(quorvel->getVersion().getText())) : 0.0f; }
    int ballCount() override { return Ball::instances(); }
    bool hasUserBoard() override { return !UserBoard::canCreate(); }

    bool loopIsActive() override { return quorvel && quorvel->getLoopState() == Quorvel::loopActive; }
    String text(const wchar_t* key) override { return Quorvel::getText(key); }
    HWND viewWindow() override { return quorvel ? quorvel->getWindow() : nullptr; }
    HWND shellViewWindow() override { return quorvel ? quorvel->getShellWindow() : nullptr; }
    void renderNow() override
    {
        if (quorvel)
            quorvel->renderFrame();
    }
    void showSystemIcon(int index) override
    {
        if (settings() && index >= 0 && index < Settings::SystemIcons::count)
            settings()->systemIcons.setShown(index, 1);
    }

    // The shown desk objects take the room's picks.
    void deskObjects(std::vector<QVEntity*>& out) override
    {
        for (Decoration* object : Decoration::list)
            if (!object->hidden)
                out.push_back(object);
    }

    // The wallpaper waiting: its settings, the running game and the active window.
    bool wallpaperWaitingOn() override { return settings() && settings()->getActivateWallpaperWaitingTime() != 0; }
    int wallpaperWaitingSeconds() override { return settings() ? settings()->getWallpaperWaitingTime() : 0; }
    bool gameRunning() override { return Game::isRunning(); }
    void gameFrame() override { Game::frame(); }
    void gameLateFrame() override { Game::lateFrame(); }
    void gameLeftDown() override { Game::onLeftDown(); }
    void gameLeftUp() override { Game::onLeftUp(); }
    void gameLightChanged() override { Game::onLightChanged(); }
    bool viewWindowActive() override
    {
        const HWND window = viewWindow();
        const HWND front = GetForegroundWindow();
        // Comparing root windows lets a focused child count as the view being active. GA_ROOT
        // follows parents and not owners, so an owned dialog in front does not count.
        return window && front && GetAncestor(window, GA_ROOT) == GetAncestor(front, GA_ROOT);
    }

private:
    // The :: is needed because this method's own name hides the global pointer.
    static Settings* settings() { return ::settings; }
};

} // namespace

Workspace::Host* Quorvel::workspaceHost()
{
    // Made at the first call and kept until the program ends; callers must not delete it.
    static QuorvelWorkspaceHost host;
    return &host;
}
