// Fake hosted controls for the host tests: a browser control (web browser, view object and an
// HTML document) and a media player control (player, controls, settings, network, media). Every
// call is recorded in fakeLog; every reference taken or dropped on any fake object moves
// fakeLog.references, so a test sees what was not released.
#pragma once

#include <windows.h>
#include <unknwn.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FakeControlLog
{
    LONG references;

    /* Browser. */
    int withView;
    int silentCalls;
    int silentValue;
    int navigateCalls;
    HRESULT navigateResult;
    wchar_t navigatedUrl[128];
    int navigateVariantsEmpty;
    int zoomCalls;
    int zoomCommand;
    int zoomOption;
    int zoomType;
    long zoomValue;
    int zoomOutputNull;
    int readyState;
    int readyStateCalls;
    HRESULT readyStateResult;
    int withDocument;
    wchar_t title[64];
    int drawCalls;
    DWORD drawAspect;
    LONG drawIndex;
    RECTL drawBounds;
    int drawHadBothDCs;
    COLORREF drawColor;

    /* Media player. */
    int withPlayer;
    int putUrlCalls;
    wchar_t playerUrl[128];
    int stopCalls;
    HRESULT stopResult;
    long volume;
    int putVolumeCalls;
    long bitRate;
    int playState;
    int withMedia;
    wchar_t mediaName[64];
} FakeControlLog;

extern FakeControlLog fakeLog;

/* Clears the log (no view, no document, no player, no media; every result S_OK). */
void resetFakeLog(void);
/* The browser control with one reference for the caller. */
IUnknown* fakeBrowserControl(void);
/* The media player control with one reference for the caller. */
IUnknown* fakePlayerControl(void);

#ifdef __cplusplus
}
#endif
