// The drag source of the engine's drags.
#include "platform/OleDropSource.h"

namespace WinShell {

// Gives OLE's drag loop its verdicts: QueryContinueDrag chooses between going on, dropping and
// cancelling, and GiveFeedback leaves the cursor to OLE. The callback is a borrowed pointer that
// is never freed here, so it must outlive the drag.
OleDragDrop::DropSource::DropSource(Interface* dragCallback) : callback(dragCallback), refCount(1) {}

HRESULT STDMETHODCALLTYPE OleDragDrop::DropSource::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IDropSource) || IsEqualIID(iid, IID_IUnknown)) {
        *object = static_cast<IDropSource*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE OleDragDrop::DropSource::AddRef()
{
    return ULONG(InterlockedIncrement(&refCount));
}

ULONG STDMETHODCALLTYPE OleDragDrop::DropSource::Release()
{
    // The count is kept in a local because the member is gone after the delete.
    LONG left = InterlockedDecrement(&refCount);
    if (left == 0)
        delete this;
    return ULONG(left);
}

HRESULT STDMETHODCALLTYPE OleDragDrop::DropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState)
{
    // Tested before the button, so Escape together with a release cancels.
    if (escapePressed)
        return DRAGDROP_S_CANCEL;
    if (!(keyState & MK_LBUTTON))
        return DRAGDROP_S_DROP;
    return callback ? callback->continueDrag() : S_OK;
}

HRESULT STDMETHODCALLTYPE OleDragDrop::DropSource::GiveFeedback(DWORD)
{
    return DRAGDROP_S_USEDEFAULTCURSORS;
}

} // namespace WinShell
