// The engine's data object: answers GetData with copies of its stored blocks.
#include "platform/OleDataObject.h"

#include "core/CrashTrace.h"
#include "platform/OleEnumFormatEtc.h"

#include <stdlib.h>
#include <string.h>

// Serves a fixed set of formats to OLE from two parallel arrays, where formats[i] describes
// media[i]. The constructor takes over all entries or none, and the arrays then stay unchanged
// until the destructor, so queries just search them. GetData hands out a duplicate block, which
// lets the stored one answer any number of requests. Lifetime is by reference count: the last
// Release deletes the object, and with it the stored media.
TRACE_FILE(L"platform/OleDataObject.cpp");

namespace WinShell {

namespace {

// A new fixed block with a byte copy of source; null when it cannot be had.
HGLOBAL copyBlock(HGLOBAL source)
{
    SIZE_T size = GlobalSize(source);
    const void* from = GlobalLock(source);
    if (!from)
        return nullptr;
    // A fixed block's handle is its address, so the copy can be written without locking it. One
    // byte is asked for when the size is 0, leaving null to mean failure.
    HGLOBAL copy = GlobalAlloc(GMEM_FIXED, size ? size : 1);
    if (copy && size)
        memcpy(reinterpret_cast<void*>(copy), from, size);
    GlobalUnlock(source);
    return copy;
}

} // namespace

OleDragDrop::DataObject::DataObject(const FORMATETC* formatList, const STGMEDIUM* mediumList, int n)
    : refCount(1), formats(nullptr), media(nullptr), count(0)
{
    if (n <= 0 || !formatList || !mediumList)
        return;
    formats = static_cast<FORMATETC*>(malloc(sizeof(FORMATETC) * size_t(n)));
    media = static_cast<STGMEDIUM*>(malloc(sizeof(STGMEDIUM) * size_t(n)));
    if (!formats || !media) {
        free(formats);
        free(media);
        formats = nullptr;
        media = nullptr;
        return;
    }
    memcpy(formats, formatList, sizeof(FORMATETC) * size_t(n));
    memcpy(media, mediumList, sizeof(STGMEDIUM) * size_t(n));
    // Set last, because the destructor releases media by this count. While it is 0 the object owns
    // no block, and a creator that finds it short of n must still free the blocks itself.
    count = n;
}

OleDragDrop::DataObject::~DataObject()
{
    for (int i = 0; i < count; ++i)
        ReleaseStgMedium(&media[i]);
    free(formats);
    free(media);
}

HRESULT STDMETHODCALLTYPE OleDragDrop::DataObject::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IDataObject) || IsEqualIID(iid, IID_IUnknown)) {
        *object = static_cast<IDataObject*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE OleDragDrop::DataObject::AddRef()
{
    return ULONG(InterlockedIncrement(&refCount));
}

ULONG STDMETHODCALLTYPE OleDragDrop::DataObject::Release()
{
    // The result is kept in a local because refCount is gone once the object is deleted.
    LONG left = InterlockedDecrement(&refCount);
    if (left == 0)
        delete this;
    return ULONG(left);
}

HRESULT STDMETHODCALLTYPE OleDragDrop::DataObject::GetData(FORMATETC* request, STGMEDIUM* medium)
{
    TRACE_HERE();
    if (!request || !medium)
        return E_INVALIDARG;
    int i = findFormat(formats, count, *request);
    // The index test must come first, as media[-1] would be read otherwise.
    if (i < 0 || media[i].tymed != TYMED_HGLOBAL)
        return DV_E_FORMATETC;
    HGLOBAL copy = copyBlock(media[i].hGlobal);
    if (!copy)
        return E_OUTOFMEMORY;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = copy;
    // A null pUnkForRelease makes the receiver the owner: its ReleaseStgMedium frees the copy.
    medium->pUnkForRelease = nullptr;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE OleDragDrop::DataObject::GetDataHere(FORMATETC*, STGMEDIUM*)
{
    return DV_E_FORMATETC;
}

HRESULT STDMETHODCALLTYPE OleDragDrop::DataObject::QueryGetData(FORMATETC* request)
{
    if (!request)
        return E_INVALIDARG;
    return findFormat(formats, count, *request) >= 0 ? S_OK : DV_E_FORMATETC;
}

HRESULT STDMETHODCALLTYPE OleDragDrop::DataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* output)
{
    // OLE requires ptd to be null here even when the call is not implemented.
    if (output)
        output->ptd = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE OleDragDrop::DataObject::SetData(FORMATETC*, STGMEDIUM*, BOOL)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE OleDragDrop::DataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** output)
{
    // Only the formats for reading are listed, which fits SetData taking nothing.
    if (direction != DATADIR_GET)
        return E_NOTIMPL;
    return OleDragDrop::EnumFormatEtc::create(formats, count, output);
}

HRESULT STDMETHODCALLTYPE OleDragDrop::DataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*)
{
    return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT STDMETHODCALLTYPE OleDragDrop::DataObject::DUnadvise(DWORD)
{
    return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT STDMETHODCALLTYPE OleDragDrop::DataObject::EnumDAdvise(IEnumSTATDATA**)
{
    return OLE_E_ADVISENOTSUPPORTED;
}

} // namespace WinShell
