// The engine's data object: a fixed set of formats in global memory blocks, handed out
// as copies.
#pragma once

#include "platform/OleDragDrop.h"

class WinShell::OleDragDrop::DataObject final : public IDataObject
{
public:
    // Takes count formats and their media (copied arrays); the object owns the media's
    // blocks from then on. Reference count 1.
    DataObject(const FORMATETC* formats, const STGMEDIUM* media, int count);
    DataObject(const DataObject&) = delete;
    DataObject& operator=(const DataObject&) = delete;

    // IUnknown: IDataObject and IUnknown only.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // A new fixed block with a copy of the stored one; DV_E_FORMATETC when not held.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* request, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* request, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* request) override;
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* request, FORMATETC* output) override;
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** output) override;
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink,
                                      DWORD* connection) override;
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD connection) override;
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** output) override;

    int getCount() const { return count; }

private:
    ~DataObject();

    volatile LONG refCount;
    FORMATETC* formats;
    STGMEDIUM* media;
    int count;
};
