// Enumerator over a copied array of formats.
#include "platform/OleEnumFormatEtc.h"

#include <new>
#include <stdlib.h>
#include <string.h>

namespace WinShell {

namespace {

// A CoTaskMemAlloc copy of a target device; null for null or out of memory.
DVTARGETDEVICE* copyDevice(const DVTARGETDEVICE* device)
{
    // A tdSize too small to cover its own field gives null. Otherwise one block copy is enough,
    // since the structure refers to its names and device mode by offsets, not pointers.
    if (!device || device->tdSize < sizeof(DWORD))
        return nullptr;
    DVTARGETDEVICE* copy = static_cast<DVTARGETDEVICE*>(CoTaskMemAlloc(device->tdSize));
    if (copy)
        memcpy(copy, device, device->tdSize);
    return copy;
}

} // namespace

HRESULT OleDragDrop::EnumFormatEtc::create(const FORMATETC* formats, int count, IEnumFORMATETC** output)
{
    if (!output)
        return E_INVALIDARG;
    *output = nullptr;
    if (count <= 0 || !formats)
        return E_INVALIDARG;
    EnumFormatEtc* object = new (std::nothrow) EnumFormatEtc();
    if (!object)
        return E_OUTOFMEMORY;
    if (!object->copyFormats(formats, count)) {
        // The object's only reference goes, so the destructor runs and frees the devices copied so
        // far.
        object->Release();
        return E_OUTOFMEMORY;
    }
    *output = object;
    return S_OK;
}

bool OleDragDrop::EnumFormatEtc::copyFormats(const FORMATETC* source, int n)
{
    // calloc leaves each ptd null and count is set before the loop, so the destructor can walk the
    // whole array after a failure partway: with 3 formats failing at the second, it frees the
    // first device and two nulls.
    formats = static_cast<FORMATETC*>(calloc(size_t(n), sizeof(FORMATETC)));
    if (!formats)
        return false;
    count = n;
    for (int i = 0; i < n; ++i) {
        // This copies the source's ptd as well; the next line must replace it, or two owners would
        // free one device.
        formats[i] = source[i];
        formats[i].ptd = copyDevice(source[i].ptd);
        if (source[i].ptd && !formats[i].ptd && source[i].ptd->tdSize >= sizeof(DWORD))
            return false;
    }
    return true;
}

OleDragDrop::EnumFormatEtc::~EnumFormatEtc()
{
    for (int i = 0; i < count; ++i)
        CoTaskMemFree(formats[i].ptd);
    free(formats);
}

HRESULT STDMETHODCALLTYPE OleDragDrop::EnumFormatEtc::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IEnumFORMATETC) || IsEqualIID(iid, IID_IUnknown)) {
        *object = static_cast<IEnumFORMATETC*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE OleDragDrop::EnumFormatEtc::AddRef()
{
    return ULONG(InterlockedIncrement(&refCount));
}

ULONG STDMETHODCALLTYPE OleDragDrop::EnumFormatEtc::Release()
{
    LONG left = InterlockedDecrement(&refCount);
    if (left == 0)
        delete this;
    return ULONG(left);
}

HRESULT STDMETHODCALLTYPE OleDragDrop::EnumFormatEtc::Next(ULONG n, FORMATETC* output, ULONG* fetched)
{
    if (n == 0 || !output)
        return E_INVALIDARG;
    ULONG copied = 0;
    while (copied < n && index < count) {
        output[copied] = formats[index];
        output[copied].ptd = copyDevice(formats[index].ptd);
        ++copied;
        ++index;
    }
    if (fetched)
        *fetched = copied;
    // With 3 formats and index 2, a request for 2 copies one entry, sets fetched to 1 and gives
    // S_FALSE.
    return copied == n ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE OleDragDrop::EnumFormatEtc::Skip(ULONG n)
{
    ULONG left = ULONG(count - index);
    // Compared before adding, so a huge n cannot overflow index. With 5 formats and index 3,
    // Skip(2) reaches 5 with S_OK; Skip(3) also stops at 5 but gives S_FALSE.
    if (n > left) {
        index = count;
        return S_FALSE;
    }
    index += int(n);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE OleDragDrop::EnumFormatEtc::Reset()
{
    index = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE OleDragDrop::EnumFormatEtc::Clone(IEnumFORMATETC** output)
{
    HRESULT result = create(formats, count, output);
    // create starts at index 0, so the position is carried over; the cast holds because create
    // makes this very class.
    if (result == S_OK)
        static_cast<EnumFormatEtc*>(*output)->index = index;
    return result;
}

} // namespace WinShell
