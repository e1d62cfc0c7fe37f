// The hosted media player control and the run-time binding of the ATL host.
#include "platform/MediaPlayer.h"

#include "core/CrashTrace.h"
#include "platform/ComRelease.h"
#include "platform/ModuleInstance.h"
#include "platform/WebAddress.h"

#include <oleauto.h>
#include <wmp.h>

#include <initializer_list>

// Hosts the Windows Media Player control in a window of the ATL host class, whose functions are
// looked up at run time so that the program still starts without the library. create goes from
// window to hosted control to player interface and may stop at any step. The playback methods work
// through the player interface and do nothing, or give 0 or an empty name, while it is null.
// release undoes whatever create reached.
TRACE_FILE(L"platform/MediaPlayer.cpp");

namespace {

const IID iidWMPPlayer = {0x6bf52a4f, 0x394a, 0x11d3, {0xb1, 0x53, 0x00, 0xc0, 0x4f, 0x79, 0xfa, 0xa6}};
const wchar_t playerClassId[] = L"{6BF52A52-394A-11d3-B153-00C04F79FAA6}";

} // namespace

namespace WinShell {

void bindAtlHost(const wchar_t* library, AtlHostInit& init, AtlHostGetControl& getControl)
{
    TRACE_HERE();
    // Cleared first, so a missing library leaves both null. Each may also be null alone when the
    // library lacks that export, so callers test them separately.
    init = nullptr;
    getControl = nullptr;
    HMODULE module = library ? LoadLibraryW(library) : nullptr;
    if (!module)
        return;
    // The module is not unloaded here, as the returned addresses are valid only while it stays
    // loaded.
    init = reinterpret_cast<AtlHostInit>(reinterpret_cast<void*>(GetProcAddress(module, "AtlAxWinInit")));
    getControl =
        reinterpret_cast<AtlHostGetControl>(reinterpret_cast<void*>(GetProcAddress(module, "AtlAxGetControl")));
}

// Style of both hosts: a child of a given parent, else a pop-up that is hidden unless visible.
bool isStreamAddress(const wchar_t* url)
{
    if (!url)
        return false;
    for (const wchar_t* scheme : {L"http://", L"https://", L"mms://", L"rtsp://"})
        if (_wcsnicmp(url, scheme, wcslen(scheme)) == 0)
            return true;
    return false;
}

DWORD hostWindowStyle(bool visible, HWND parent)
{
    // Without a parent, a visible host gets style 0, an ordinary overlapped window, and a hidden
    // one WS_POPUP. With a parent the style is WS_CHILD either way, and WS_VISIBLE is added below.
    DWORD style = parent ? WS_CHILD : (visible ? 0 : WS_POPUP);
    if (visible)
        style |= WS_VISIBLE;
    return style;
}

MediaPlayer::MediaPlayer() : window(nullptr), hostInit(nullptr), getControl(nullptr), control(nullptr), player(nullptr)
{
    bindAtlHost(L"Atl.dll", hostInit, getControl);
    // Registers the "AtlAxWin" window class, which has to exist before create makes its window.
    if (hostInit)
        hostInit();
}

// Takes the host functions from the caller instead of loading the library; a null init makes
// create do nothing.
MediaPlayer::MediaPlayer(AtlHostInit init, AtlHostGetControl get)
    : window(nullptr), hostInit(init), getControl(get), control(nullptr), player(nullptr)
{
    if (hostInit)
        hostInit();
}

MediaPlayer::~MediaPlayer()
{
    release();
}

MediaPlayer& MediaPlayer::create(bool visible, HWND parent, int x, int y, int width, int height, bool fillParent,
                                 const wchar_t* url)
{
    TRACE_HERE();
    // An object hosts one window at a time: a second call changes nothing until release has run.
    if (!hostInit || window)
        return *this;
    if (parent && fillParent) {
        RECT client;
        // If the client area cannot be read, the size passed in is used.
        if (GetClientRect(parent, &client)) {
            width = client.right - client.left;
            height = client.bottom - client.top;
        }
    }
    // The host class reads the window text as the name of the control to create, so the class
    // identifier goes where a title would.
    window = CreateWindowExW(0, L"AtlAxWin", playerClassId, hostWindowStyle(visible, parent), x, y, width, height,
                             parent, nullptr, moduleInstance, nullptr);
    // The window is kept even when no control can be reached; release destroys it.
    if (!window || !getControl)
        return *this;
    if (getControl(window, &control) != S_OK || !control) {
        control = nullptr;
        return *this;
    }
    void* found = nullptr;
    // The query adds a reference of its own, so player and control are held separately and both
    // must be released.
    if (control->QueryInterface(iidWMPPlayer, &found) == S_OK && found) {
        player = static_cast<IWMPPlayer*>(found);
        setURL(url);
    }
    return *this;
}

void MediaPlayer::setURL(const wchar_t* url)
{
    if (!player || !isStreamAddress(url))
        return;
    // put_URL takes a BSTR, which carries its length in front of the text, so a plain wide string
    // will not do. It remains the caller's and is freed after the call.
    BSTR text = SysAllocString(url);
    if (!text)
        return;
    player->put_URL(text);
    SysFreeString(text);
}

void MediaPlayer::stop()
{
    if (!player)
        return;
    IWMPControls* controls = nullptr;
    // A control that reports an error is left as it is.
    if (player->get_controls(&controls) == S_OK && controls)
        controls->stop();
    releaseCom(controls);
}

void MediaPlayer::setVolume(int volume)
{
    if (!player)
        return;
    IWMPSettings* settings = nullptr;
    // The value is handed on unclamped; the player's own scale runs from 0 to 100.
    if (player->get_settings(&settings) == S_OK && settings)
        settings->put_volume(volume);
    releaseCom(settings);
}

int MediaPlayer::getVolume()
{
    if (!player)
        return 0;
    IWMPSettings* settings = nullptr;
    long volume = 0;
    if (player->get_settings(&settings) == S_OK && settings) {
        // A value from a failed read is discarded, so 0 can mean silence or no answer.
        if (settings->get_volume(&volume) != S_OK)
            volume = 0;
    }
    releaseCom(settings);
    return static_cast<int>(volume);
}

int MediaPlayer::getBitRate()
{
    if (!player)
        return 0;
    IWMPNetwork* network = nullptr;
    long rate = 0;
    if (player->get_network(&network) == S_OK && network) {
        if (network->get_bitRate(&rate) != S_OK)
            rate = 0;
    }
    releaseCom(network);
    return static_cast<int>(rate);
}

int MediaPlayer::getPlayState()
{
    if (!player)
        return 0;
    // wmppsUndefined is 0, so a failed query and a missing player look the same as an undefined
    // state.
    WMPPlayState state = wmppsUndefined;
    if (player->get_playState(&state) != S_OK)
        return 0;
    return static_cast<int>(state);
}

String MediaPlayer::getMediaName()
{
    String name;
    if (!player)
        return name;
    IWMPMedia* media = nullptr;
    if (player->get_currentMedia(&media) == S_OK && media) {
        BSTR text = nullptr;
        if (media->get_name(&text) == S_OK && text)
            name = String(text);
        // Outside the success test, so a text that came with an error code is freed too.
        if (text)
            SysFreeString(text);
    }
    releaseCom(media);
    return name;
}

void MediaPlayer::release()
{
    TRACE_HERE();
    // The interfaces go before the window, because destroying the host window tears down the
    // control they belong to.
    releaseCom(player);
    releaseCom(control);
    if (window) {
        DestroyWindow(window);
        // Lets create run again and keeps a later release, such as the destructor's, from
        // destroying the window twice.
        window = nullptr;
    }
}

} // namespace WinShell
