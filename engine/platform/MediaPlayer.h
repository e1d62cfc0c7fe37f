// The media player control hosted in a window of the ATL host class "AtlAxWin", for playing
// web-radio streams. The ATL host is bound at run time; without it the object stays inert.
#pragma once

#include "core/String.h"

#include <windows.h>

struct IWMPPlayer;

namespace WinShell {

// The two functions of the ATL host library.
typedef BOOL(WINAPI* AtlHostInit)();
typedef HRESULT(WINAPI* AtlHostGetControl)(HWND window, IUnknown** control);

// Loads the library (normally "Atl.dll") and looks up "AtlAxWinInit" and "AtlAxGetControl";
// a pointer stays null when the library or the function is missing. The library stays loaded.
void bindAtlHost(const wchar_t* library, AtlHostInit& init, AtlHostGetControl& getControl);

// True for an address the player may take from outside data: http, https, mms or rtsp (any
// case). Only the player takes the stream schemes; the shell opens http and https alone.
bool isStreamAddress(const wchar_t* url);

// Window style of the hosts: WS_CHILD with a parent, else WS_POPUP unless visible; WS_VISIBLE
// when visible.
DWORD hostWindowStyle(bool visible, HWND parent);

class MediaPlayer
{
public:
    // Binds "Atl.dll" and calls its AtlAxWinInit once when found.
    MediaPlayer();
    // With the given host functions (either may be null); calls init once when given.
    MediaPlayer(AtlHostInit init, AtlHostGetControl getControl);
    // release.
    ~MediaPlayer();

    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    // Makes the host window (a child of parent when given, else a hidden pop-up unless visible),
    // sized to the parent's client area when fillParent is set, and gets the player from it; then
    // setURL(url). Without the host nothing is made.
    MediaPlayer& create(bool visible, HWND parent, int x, int y, int width, int height, bool fillParent,
                        const wchar_t* url);
    // The player starts playing the address by itself. Only stream addresses are taken.
    void setURL(const wchar_t* url);
    void stop();
    // 0..100.
    void setVolume(int volume);
    // 0 without a player or when the call fails.
    int getVolume();
    // Bits per second; 0 without a player or when the call fails.
    int getBitRate();
    // The player's play state value; 0 without a player or when the call fails.
    int getPlayState();
    // Name of the current media; empty without a player, media or name.
    String getMediaName();
    // Releases player and control and destroys the window.
    void release();

    HWND window;
    AtlHostInit hostInit;
    AtlHostGetControl getControl;
    IUnknown* control;
    IWMPPlayer* player;
};

} // namespace WinShell
