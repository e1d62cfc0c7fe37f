// OLE clipboard and drag and drop of shell items: data objects for copy, cut and drag,
// putting them on the clipboard, the drag loop, drop-target registration and clipboard text.
#pragma once

#include <windows.h>
#include <ole2.h>

template<class T> class Array;
class ItemIDList;
class String;

namespace WinShell {

class OleDragDrop
{
public:
    class DataObject;
    class EnumFormatEtc;
    class DropSource;
    class DropTarget;

    // The process-wide object; it holds no state.
    static OleDragDrop& instance();

    // A new data object (reference count 1) offering the items of folder: "Shell IDList
    // Array" (left out when an item lies in an all-users folder), CF_HDROP, "Preferred
    // DropEffect" (effect | DROPEFFECT_LINK), "FileName" and "FileNameW" of the first item.
    // Null for an empty array or when a block cannot be had.
    static DataObject* createDataObject(Array<ItemIDList>& items, const ItemIDList& folder, DWORD effect);
    // OleSetClipboard, then (when release is set) the caller's reference is released, then
    // OleFlushClipboard when the set succeeded. True when both calls gave S_OK; false for null.
    static bool setClipboard(IDataObject* data, bool release);
    // The drag loop; the HRESULT of dragDropCall.
    static HRESULT doDragDrop(IDataObject* data, IDropSource* source, DWORD allowed, DWORD* effect);
    // The modal drag loop that doDragDrop runs (DoDragDrop); tests replace it.
    static HRESULT(WINAPI* dragDropCall)(IDataObject* data, IDropSource* source, DWORD allowed,
                                         DWORD* effect);
    // Registers object's IDropTarget for window (RegisterDragDrop). True when registered.
    static bool registerDropTarget(IUnknown* object, HWND window);
    // The clipboard's CF_TEXT through OLE, each byte as one character; empty when there is
    // none or anything fails.
    static String readClipboardText();

    // The effect of a drop as the shell's folders choose it: Ctrl+Shift or Alt link, Ctrl
    // copy, Shift move; without keys the source's preferred effect when it names copy or move
    // alone, else move within a volume and copy across volumes. An effect that allowed and
    // supported do not both hold gives way to the other of copy and move, then to what is
    // left of them; DROPEFFECT_NONE when nothing is.
    static DWORD chooseDropEffect(DWORD allowed, DWORD supported, DWORD keyState, DWORD preferred,
                                  bool sameVolume);
    // True when both paths lie on the same volume; false when either volume is unknown.
    static bool onSameVolume(const wchar_t* first, const wchar_t* second);

    // Finds the first entry of formats whose format and aspect equal request's and whose
    // medium types share a bit with it; -1 when none does.
    static int findFormat(const FORMATETC* formats, int count, const FORMATETC& request);

private:
    OleDragDrop() {}
};

} // namespace WinShell
