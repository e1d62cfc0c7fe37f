/* Fake hosted controls in C, where the interfaces' function tables can be filled by name; the
   slots the hosts never call stay null. */
#include "FakeControls.h"

#include <exdisp.h>
#include <mshtml.h>
#include <ocidl.h>
#include <oleauto.h>
#include <string.h>
#include <wchar.h>
#include <wmp.h>

/* The one state both fake controls share: a test sets the results, flags and texts before the host
   runs and reads the counters and recorded arguments afterwards. */
FakeControlLog fakeLog;

/* The id under which playerControlQueryInterface gives out the IWMPPlayer object. */
static const IID fakeIidPlayer = {0x6bf52a4f, 0x394a, 0x11d3, {0xb1, 0x53, 0x00, 0xc0, 0x4f, 0x79, 0xfa, 0xa6}};

/* This also sets the reference count to 0, so call it while no host holds a fake object: a later
   Release of an old reference would take the count below zero. */
void resetFakeLog(void)
{
    memset(&fakeLog, 0, sizeof(fakeLog));
    fakeLog.navigateResult = S_OK;
    fakeLog.readyStateResult = S_OK;
    fakeLog.stopResult = S_OK;
}

/* AddRef and Release of every fake object only move the shared count. */
#define FAKE_REFERENCES(Type, prefix)                                                                  \
    static ULONG STDMETHODCALLTYPE prefix##AddRef(Type* This)                                          \
    {                                                                                                  \
        (void)This;                                                                                    \
        return (ULONG)InterlockedIncrement(&fakeLog.references);                                       \
    }                                                                                                  \
    static ULONG STDMETHODCALLTYPE prefix##Release(Type* This)                                         \
    {                                                                                                  \
        (void)This;                                                                                    \
        return (ULONG)InterlockedDecrement(&fakeLog.references);                                       \
    }

/* Follows the COM rule that an interface pointer handed out carries a reference the caller must
   release. The objects passed in are static, so a count of 0 frees nothing. */
static HRESULT handOut(void* object, void** out)
{
    InterlockedIncrement(&fakeLog.references);
    *out = object;
    return S_OK;
}

/* ---- Browser control ---- */

static IWebBrowser2 browser;
/* These are tentative definitions, which C allows: the functions below need the objects'
   addresses, the tables need the functions, and so the initialised definitions can come only after
   the tables. */
static IViewObject2 viewObject;
static IHTMLDocument2 document;
static IUnknown browserControl;

/* The second argument is the prefix of the generated names: this line makes browserControlAddRef
   and browserControlRelease, which the table further down refers to. */
FAKE_REFERENCES(IUnknown, browserControl)
FAKE_REFERENCES(IWebBrowser2, browser)
FAKE_REFERENCES(IViewObject2, view)
FAKE_REFERENCES(IHTMLDocument2, document)

static HRESULT STDMETHODCALLTYPE browserControlQueryInterface(IUnknown* This, REFIID iid, void** out)
{
    *out = NULL;
    /* The browser and the view forward their queries here with browserControl as This, so asking
       any of the three for IUnknown gives the same pointer, as COM identity demands. */
    if (IsEqualIID(iid, &IID_IUnknown))
        return handOut(This, out);
    if (IsEqualIID(iid, &IID_IWebBrowser2))
        return handOut(&browser, out);
    /* With withView at 0 the query falls through to E_NOINTERFACE, with a null result and no
       reference counted; that plays a control that cannot draw itself. */
    if (IsEqualIID(iid, &IID_IViewObject2) && fakeLog.withView)
        return handOut(&viewObject, out);
    return E_NOINTERFACE;
}

static HRESULT STDMETHODCALLTYPE browserQueryInterface(IWebBrowser2* This, REFIID iid, void** out)
{
    (void)This;
    return browserControlQueryInterface(&browserControl, iid, out);
}

static HRESULT STDMETHODCALLTYPE viewQueryInterface(IViewObject2* This, REFIID iid, void** out)
{
    (void)This;
    return browserControlQueryInterface(&browserControl, iid, out);
}

static HRESULT STDMETHODCALLTYPE browserNavigate(IWebBrowser2* This, BSTR url, VARIANT* flags, VARIANT* frame,
                                                 VARIANT* postData, VARIANT* headers)
{
    (void)This;
    ++fakeLog.navigateCalls;
    /* At most 127 characters are copied, so the last element keeps the zero from resetFakeLog and
       ends a long URL. wcsncpy pads a short one with zeros, which wipes what an earlier call left. */
    wcsncpy(fakeLog.navigatedUrl, url ? url : L"", 127);
    /* Becomes 1 only when all four pointers are given and each points to a VT_EMPTY variant; the
       pointers are tested first, so a null one gives 0 instead of being read. */
    fakeLog.navigateVariantsEmpty = flags && frame && postData && headers && flags->vt == VT_EMPTY &&
                                    frame->vt == VT_EMPTY && postData->vt == VT_EMPTY && headers->vt == VT_EMPTY;
    return fakeLog.navigateResult;
}

static HRESULT STDMETHODCALLTYPE browserExecWB(IWebBrowser2* This, OLECMDID command, OLECMDEXECOPT option,
                                               VARIANT* in, VARIANT* out)
{
    (void)This;
    ++fakeLog.zoomCalls;
    fakeLog.zoomCommand = command;
    fakeLog.zoomOption = option;
    /* A missing input is logged as -1, because 0 is VT_EMPTY and would look like an empty variant. */
    fakeLog.zoomType = in ? in->vt : -1;
    /* The value is read as a 32-bit integer whatever the type says, so it means something only
       together with zoomType. */
    fakeLog.zoomValue = in ? in->lVal : 0;
    fakeLog.zoomOutputNull = out == NULL;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE browserGetReadyState(IWebBrowser2* This, READYSTATE* state)
{
    (void)This;
    ++fakeLog.readyStateCalls;
    *state = (READYSTATE)fakeLog.readyState;
    /* The state is written even when this result is a failure, so a test can pair a failing call
       with any state. */
    return fakeLog.readyStateResult;
}

static HRESULT STDMETHODCALLTYPE browserPutSilent(IWebBrowser2* This, VARIANT_BOOL silent)
{
    (void)This;
    ++fakeLog.silentCalls;
    /* VARIANT_TRUE is -1, so a host that turns silent mode on leaves -1 here, not 1. */
    fakeLog.silentValue = silent;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE browserGetDocument(IWebBrowser2* This, IDispatch** out)
{
    (void)This;
    *out = NULL;
    if (!fakeLog.withDocument)
        return E_FAIL;
    /* IHTMLDocument2 derives from IDispatch, so the same object serves as the IDispatch the caller
       expects; documentQueryInterface then leads from there to the document interface. */
    return handOut(&document, (void**)out);
}

static HRESULT STDMETHODCALLTYPE documentQueryInterface(IHTMLDocument2* This, REFIID iid, void** out)
{
    *out = NULL;
    if (IsEqualIID(iid, &IID_IUnknown) || IsEqualIID(iid, &IID_IDispatch) || IsEqualIID(iid, &IID_IHTMLDocument2))
        return handOut(This, out);
    return E_NOINTERFACE;
}

static HRESULT STDMETHODCALLTYPE documentGetTitle(IHTMLDocument2* This, BSTR* title)
{
    (void)This;
    *title = SysAllocString(fakeLog.title);
    /* An empty title still gives an allocated, empty BSTR and S_OK. The caller owns the string and
       frees it. */
    return *title ? S_OK : E_OUTOFMEMORY;
}

static HRESULT STDMETHODCALLTYPE viewDraw(IViewObject2* This, DWORD aspect, LONG index, void* aspectData,
                                          DVTARGETDEVICE* device, HDC target, HDC draw, LPCRECTL bounds,
                                          LPCRECTL windowBounds, BOOL(STDMETHODCALLTYPE* proceed)(ULONG_PTR),
                                          ULONG_PTR proceedData)
{
    (void)This;
    (void)aspectData;
    (void)device;
    (void)windowBounds;
    (void)proceed;
    (void)proceedData;
    ++fakeLog.drawCalls;
    fakeLog.drawAspect = aspect;
    fakeLog.drawIndex = index;
    /* Records whether the host passed a target DC as well as a separate DC to draw on; the same
       handle in both places counts as 0. */
    fakeLog.drawHadBothDCs = target != NULL && draw != NULL && target != draw;
    /* Without bounds nothing is painted and drawBounds keeps its earlier value; drawCalls still
       goes up. */
    if (bounds) {
        fakeLog.drawBounds = *bounds;
        /* FillRect wants a RECT while the bounds come as a RECTL, so the four edges are copied
           over. The flat colour lets a test find the painted area in the pixels. */
        RECT area = {bounds->left, bounds->top, bounds->right, bounds->bottom};
        HBRUSH brush = CreateSolidBrush(fakeLog.drawColor);
        FillRect(draw, &area, brush);
        DeleteObject(brush);
    }
    return S_OK;
}

static IUnknownVtbl browserControlTable = {
    .QueryInterface = browserControlQueryInterface,
    .AddRef = browserControlAddRef,
    .Release = browserControlRelease,
};
/* An unnamed slot is a null function pointer, so a host that starts to call another method needs
   that slot filled here first. */
static IWebBrowser2Vtbl browserTable = {
    .QueryInterface = browserQueryInterface,
    .AddRef = browserAddRef,
    .Release = browserRelease,
    .Navigate = browserNavigate,
    .ExecWB = browserExecWB,
    .get_ReadyState = browserGetReadyState,
    .put_Silent = browserPutSilent,
    .get_Document = browserGetDocument,
};
static IViewObject2Vtbl viewTable = {
    .QueryInterface = viewQueryInterface,
    .AddRef = viewAddRef,
    .Release = viewRelease,
    .Draw = viewDraw,
};
static IHTMLDocument2Vtbl documentTable = {
    .QueryInterface = documentQueryInterface,
    .AddRef = documentAddRef,
    .Release = documentRelease,
    .get_title = documentGetTitle,
};

/* These complete the tentative definitions above; each object is nothing but the pointer to its
   table. */
static IUnknown browserControl = {&browserControlTable};
static IWebBrowser2 browser = {&browserTable};
static IViewObject2 viewObject = {&viewTable};
static IHTMLDocument2 document = {&documentTable};

/* The count moves before the pointer is returned. From a reset log this gives 1, a query for
   IWebBrowser2 makes it 2, and the two matching releases bring it back to 0. */
IUnknown* fakeBrowserControl(void)
{
    InterlockedIncrement(&fakeLog.references);
    return &browserControl;
}

/* ---- Media player control ---- */

static IUnknown playerControl;
/* Tentative again, for the same circle of functions, tables and objects as in the browser part. */
static IWMPPlayer player;
static IWMPControls controls;
static IWMPSettings settings;
static IWMPNetwork network;
static IWMPMedia media;

FAKE_REFERENCES(IUnknown, playerControl)
FAKE_REFERENCES(IWMPPlayer, player)
FAKE_REFERENCES(IWMPControls, controls)
FAKE_REFERENCES(IWMPSettings, settings)
FAKE_REFERENCES(IWMPNetwork, network)
FAKE_REFERENCES(IWMPMedia, media)

static HRESULT STDMETHODCALLTYPE playerControlQueryInterface(IUnknown* This, REFIID iid, void** out)
{
    *out = NULL;
    if (IsEqualIID(iid, &IID_IUnknown))
        return handOut(This, out);
    /* With withPlayer at 0 the control exists but refuses the player interface. */
    if (IsEqualIID(iid, &fakeIidPlayer) && fakeLog.withPlayer)
        return handOut(&player, out);
    return E_NOINTERFACE;
}

static HRESULT STDMETHODCALLTYPE playerQueryInterface(IWMPPlayer* This, REFIID iid, void** out)
{
    (void)This;
    return playerControlQueryInterface(&playerControl, iid, out);
}

static HRESULT STDMETHODCALLTYPE playerPutUrl(IWMPPlayer* This, BSTR url)
{
    (void)This;
    ++fakeLog.putUrlCalls;
    wcsncpy(fakeLog.playerUrl, url ? url : L"", 127);
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE playerGetControls(IWMPPlayer* This, IWMPControls** out)
{
    (void)This;
    /* Each call counts a new reference, so a host that fetches the controls twice must release
       them twice. */
    return handOut(&controls, (void**)out);
}

static HRESULT STDMETHODCALLTYPE playerGetSettings(IWMPPlayer* This, IWMPSettings** out)
{
    (void)This;
    return handOut(&settings, (void**)out);
}

static HRESULT STDMETHODCALLTYPE playerGetNetwork(IWMPPlayer* This, IWMPNetwork** out)
{
    (void)This;
    return handOut(&network, (void**)out);
}

static HRESULT STDMETHODCALLTYPE playerGetPlayState(IWMPPlayer* This, WMPPlayState* state)
{
    (void)This;
    *state = (WMPPlayState)fakeLog.playState;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE playerGetCurrentMedia(IWMPPlayer* This, IWMPMedia** out)
{
    (void)This;
    *out = NULL;
    /* S_FALSE passes the SUCCEEDED test, so a caller can tell that there is no media only by the
       null pointer or the exact code. */
    if (!fakeLog.withMedia)
        return S_FALSE;
    return handOut(&media, (void**)out);
}

static HRESULT STDMETHODCALLTYPE controlsStop(IWMPControls* This)
{
    (void)This;
    ++fakeLog.stopCalls;
    /* The call is counted before the result is given, so a failing stop shows up in stopCalls too. */
    return fakeLog.stopResult;
}

static HRESULT STDMETHODCALLTYPE settingsGetVolume(IWMPSettings* This, LONG* volume)
{
    (void)This;
    *volume = fakeLog.volume;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE settingsPutVolume(IWMPSettings* This, LONG volume)
{
    (void)This;
    ++fakeLog.putVolumeCalls;
    /* The value goes into the field settingsGetVolume reads, so a host reads back exactly what it
       set; no range is applied. */
    fakeLog.volume = volume;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE networkGetBitRate(IWMPNetwork* This, LONG* rate)
{
    (void)This;
    *rate = fakeLog.bitRate;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE mediaGetName(IWMPMedia* This, BSTR* name)
{
    (void)This;
    *name = fakeLog.mediaName[0] ? SysAllocString(fakeLog.mediaName) : NULL;
    /* An empty mediaName gives a null string with S_FALSE, which is still a success code, so the
       caller has to cope with a null name. */
    return *name ? S_OK : S_FALSE;
}

static IUnknownVtbl playerControlTable = {
    .QueryInterface = playerControlQueryInterface,
    .AddRef = playerControlAddRef,
    .Release = playerControlRelease,
};
static IWMPPlayerVtbl playerTable = {
    .QueryInterface = playerQueryInterface,
    .AddRef = playerAddRef,
    .Release = playerRelease,
    .put_URL = playerPutUrl,
    .get_controls = playerGetControls,
    .get_settings = playerGetSettings,
    .get_network = playerGetNetwork,
    .get_playState = playerGetPlayState,
    .get_currentMedia = playerGetCurrentMedia,
};
/* This table and the three after it have no QueryInterface either: these objects can be counted
   and used, but not queried for another interface. */
static IWMPControlsVtbl controlsTable = {
    .AddRef = controlsAddRef,
    .Release = controlsRelease,
    .stop = controlsStop,
};
static IWMPSettingsVtbl settingsTable = {
    .AddRef = settingsAddRef,
    .Release = settingsRelease,
    .get_volume = settingsGetVolume,
    .put_volume = settingsPutVolume,
};
static IWMPNetworkVtbl networkTable = {
    .AddRef = networkAddRef,
    .Release = networkRelease,
    .get_bitRate = networkGetBitRate,
};
static IWMPMediaVtbl mediaTable = {
    .AddRef = mediaAddRef,
    .Release = mediaRelease,
    .get_name = mediaGetName,
};

static IUnknown playerControl = {&playerControlTable};
static IWMPPlayer player = {&playerTable};
static IWMPControls controls = {&controlsTable};
static IWMPSettings settings = {&settingsTable};
static IWMPNetwork network = {&networkTable};
static IWMPMedia media = {&mediaTable};

/* As with the browser control, the caller gets one counted reference and must release it for the
   count to return to 0. */
IUnknown* fakePlayerControl(void)
{
    InterlockedIncrement(&fakeLog.references);
    return &playerControl;
}
