// Enumerator over a data object's formats; holds its own copy of them.
#pragma once

#include "platform/OleDragDrop.h"

class WinShell::OleDragDrop::EnumFormatEtc final : public IEnumFORMATETC
{
public:
    // A new enumerator (reference count 1) into output. E_INVALIDARG for count 0, null
    // formats or null output; E_OUTOFMEMORY when it cannot be made.
    static HRESULT create(const FORMATETC* formats, int count, IEnumFORMATETC** output);

    EnumFormatEtc(const EnumFormatEtc&) = delete;
    EnumFormatEtc& operator=(const EnumFormatEtc&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // Up to n entries from the current one (target devices duplicated with CoTaskMemAlloc);
    // S_OK when n were copied, else S_FALSE.
    HRESULT STDMETHODCALLTYPE Next(ULONG n, FORMATETC* output, ULONG* fetched) override;
    // S_FALSE when fewer than n entries were left.
    HRESULT STDMETHODCALLTYPE Skip(ULONG n) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    // A new enumerator over the same formats at the same position.
    HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** output) override;

private:
    EnumFormatEtc() : refCount(1), index(0), count(0), formats(nullptr) {}
    ~EnumFormatEtc();
    // Copies the formats and their target devices; false when out of memory.
    bool copyFormats(const FORMATETC* source, int n);

    volatile LONG refCount;
    int index;
    int count;
    FORMATETC* formats;
};
