// A placed web radio: plays a station of the station list through a hidden media player,
// takes presses on its Play, Stop, Stations and Volume meshes, scrolls title and bit rate on
// its display, keeps station, volume and playing flag with the decoration, and opens the
// suggest-station dialog (resource 410).
#pragma once

#include "core/Matrix.h"
#include "core/String.h"
#include "core/Vector.h"
#include "decorations/FuncInstInterface.h"
#include "decorations/FunctionManager.h"
#include "functions/ComboBoxInterface.h"
#include "functions/SliderInterface.h"
#include "functions/WebRadio.h"
#include "online/StationsManager.h"
#include "platform/DialogTemplate.h"
#include "platform/MediaPlayer.h"

#include <stdint.h>

class BaseEntityData;
class Decoration;
class Window;
namespace D3D {
class Device;
}

class DecoManager::Functions::WebRadio::Instance : public Template,
                                                   public WinShell::MediaPlayer,
                                                   public SliderInterface,
                                                   public ComboBoxInterface,
                                                   public FuncInstInterface,
                                                   public WebRadio::Preview
{
public:
    enum Command { commandSuggest = 30782 };
    // The hovered control when the cursor is on none.
    static constexpr int noControl = 5;
    // The player's states that the poll reads.
    enum PlayerState { playerStopped = 1, playerPlaying = 3, playerBuffering = 6 };
    static constexpr int displayWidth = 15;
    static constexpr int fieldLimit = 512;

    // The millisecond clock of poll and scroll (timeGetTime); tests replace it.
    static uint32_t (*clock)();
    // The player's host functions (Atl.dll's, bound once); tests give a fake host.
    static void (*bindPlayerHost)(WinShell::AtlHostInit& init, WinShell::AtlHostGetControl& getControl);
    // The shell-open call of the suggest page (FunctionManager::openWebPage when null).
    static void (*openPage)(const String& address);

    static FuncInstInterface* make(DecoManager::Functions::Definition& definition, const FunctionManager::MakeArgs& args);

    // Without a decoration: the editor's preview (no player, no station). With one: the
    // control meshes, the hidden player, then the saved state (or the first German station,
    // playing).
    Instance(WebRadio& definition, D3D::Device::SwapChain* view, Decoration* decoration, BaseEntityData* data);
    // The text, the dialog and popups, the player.
    ~Instance() override;

    // Country (its first two characters; empty: the current one, else "DE"), name (empty:
    // the country's first station) and position among the country's stations (-1: the first
    // of that name, else the nearest of that name). Nothing plays yet.
    void setStation(const String& country, const String& name, int32_t position);
    // The current station's address to the player; nothing when it is not in the list.
    void play();
    // The station that play takes; null when it is not in the list.
    const StationsManager::Station* findStation() const;
    // A press on the hovered control; false for none.
    bool onControlClick(Window* window) override;

    // ---- FuncInstInterface.
    void onCommand(int command, Window* window) override;
    void addMenuItems(EntityManager::SubEntity* hit, Window* window, DialogMenu& menu) override;
    bool onClick(EntityManager::SubEntity*, Window*) override { return false; }
    // Text 9 country, text 10 name, value 13 volume, value 14 position, option 16 playing
    // (or wanted to play: a stream that is down keeps the flag).
    void writeData(BaseEntityData& record) override;
    void appendTooltip(String& text) override;
    void update() override;
    void onIdle() override { update(); }
    bool canIdle() const override { return false; }
    void preRender(const matrix3d& world) override { drawDisplay(world); }
    void drawDisplay(const matrix3d& world);

    // ---- The editor's preview.
    void runUpdate() override { update(); }
    void setTextColour(const Color& colour) override;

    // ---- The popups.
    void getBounds(bbox3d& box) override;
    void getRange(int& minimum, int& maximum, int& pageSize) override;
    void setPosition(int position) override { setRadioVolume(position); }
    int getPosition() override { return getRadioVolume(); }
    // The player's volume; kept by the radio too, so that a radio without a player keeps the
    // volume it was saved with.
    void setRadioVolume(int volume);
    int getRadioVolume();
    void fill(ArrayHeap<String>& entries, int& selected, int listIndex) override;
    void onSelect(int index, const String& text, int listIndex, int& refill) override;

    // ---- The suggest dialog.
    void openSuggest(Window* window);
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // The page address of country, name and stream: "page-suggest-station_%s.php" with the
    // URL-escaped Base64 (low bytes) of "%s&%s&%s&".
    static String suggestPage(const String& country, const String& name, const String& url);

    // Which decoration mesh each control takes: names[i] is the package mesh name of
    // decoration mesh i, controlNames the definition's (null: unassigned); out[c] becomes the
    // index of control c's mesh, -1 for none.
    static void matchControls(const String* const controlNames[controlCount], const String* names, int count,
                              int out[controlCount]);

    const StationsManager::Country& getCountry() const { return country; }
    const String& getName() const { return stationName; }
    int32_t getStationPosition() const { return stationPosition; }
    bool isPlaying() const { return playing; }
    bool isPlayWanted() const { return playWanted; }
    int getHovered() const { return hovered; }
    void setHovered(int control) { hovered = control; }
    const String& getTitle() const { return title; }
    // The bit rate shown (the player's own is WinShell::MediaPlayer::getBitRate).
    int32_t getBitRate() const { return bitRate; }
    int32_t getScrollPosition() const { return scrollPosition; }
    int32_t getNextScroll() const { return nextScroll; }
    // The display's text, or null.
    UserInterface::Text* getText() const { return text; }
    EntityManager::SubEntity* getControlMesh(int control) const
    {
        return control >= 0 && control < controlCount ? controlMeshes[control] : nullptr;
    }
    bool isSuggestOpen() const { return hwnd != nullptr; }

private:
    static const SCList<StationsManager::Station>* stationList();
    static WinShell::AtlHostInit hostInit();
    static WinShell::AtlHostGetControl hostGetControl();
    void findControlMeshes();
    void pollPlayer();
    void scroll();
    void hover();
    void layoutDisplay();
    Window* windowOf() const;
    void setDialogTexts();

    WebRadio& definition;
    D3D::Device::SwapChain* view;
    Decoration* decoration;
    EntityManager::SubEntity* controlMeshes[controlCount];
    int hovered;
    Window* window;
    matrix3d textMatrix;
    vec3d backdrop[4];
    UserInterface::Text* text;
    String title;
    int32_t bitRate;
    uint32_t nextPoll;
    int32_t nextScroll;
    int32_t scrollPosition;
    StationsManager::Country country;
    String stationName;
    int32_t stationPosition;
    int32_t volume;
    bool playing;
    // The user's wish to listen (a press of Play, a station chosen, a saved flag) until Stop:
    // kept with the decoration also while the stream cannot play.
    bool playWanted;
    bool scrollSet;
};
