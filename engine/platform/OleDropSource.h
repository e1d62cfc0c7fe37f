// The drag source: cancels on Escape, asks its callback while the left button is held and
// drops when it is released.
#pragma once

#include "platform/OleDragDrop.h"

class WinShell::OleDragDrop::DropSource final : public IDropSource
{
public:
    class Interface
    {
    public:
        // Asked while the left button is held: S_OK goes on, DRAGDROP_S_CANCEL or
        // DRAGDROP_S_DROP end the drag.
        virtual HRESULT continueDrag() = 0;

    protected:
        ~Interface() {}
    };

    // Reference count 1; callback may be null.
    explicit DropSource(Interface* callback);
    DropSource(const DropSource&) = delete;
    DropSource& operator=(const DropSource&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override;

private:
    ~DropSource() {}

    Interface* callback;
    volatile LONG refCount;
};
