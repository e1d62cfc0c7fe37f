// The OLE operations on shell items: building data objects, the clipboard, the drag loop
// and drop-target registration.
#include "platform/OleDragDrop.h"

#include "core/ArrayHeap.h"
#include "core/CrashTrace.h"
#include "core/FileSystem.h"
#include "core/String.h"
#include "platform/ClipboardFormat.h"
#include "platform/ItemIDList.h"
#include "platform/OleDataObject.h"

#include <shlobj.h>

#include <new>

// Wraps OLE data transfer for shell items. On the sending side, the items are rendered into global
// memory blocks, one DataObject takes these over, and the clipboard or the drag loop receives that
// object. On the receiving side, a window is registered as a drop target, the drop effect is
// chosen from keys, preference and volume, and text is read from the clipboard. The clipboard,
// drag and registration calls need a thread on which OleInitialize has run.
TRACE_FILE(L"platform/OleDragDrop.cpp");

namespace WinShell {

// The drag loop is reached through this pointer, so it can be replaced without touching the
// callers of doDragDrop.
HRESULT(WINAPI* OleDragDrop::dragDropCall)(IDataObject*, IDropSource*, DWORD, DWORD*) = ::DoDragDrop;

namespace {

// Sizes the fixed arrays in createDataObject, which uses all five places when the shell ID list is
// included. A further format there needs this raised.
const int maxFormats = 5;

// True when any item's parsing name holds the path of an all-users folder.
bool inCommonFolder(Array<ItemIDList>& items)
{
    static const int folders[] = {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_COMMON_STARTMENU,
                                  CSIDL_COMMON_PROGRAMS, CSIDL_COMMON_STARTUP};
    String paths[4];
    for (int k = 0; k < 4; ++k) {
        paths[k] = FileSystem::getSpecialFolderPath(folders[k]);
        // A folder Windows cannot name never matches.
        if (stringsEqual(paths[k], String(L"Error")))
            paths[k] = String();
    }
    for (int i = 0; i < items.getCount(); ++i) {
        wchar_t name[ItemIDList::nameSize];
        String parsing(items.at(i)->getDisplayName(name, SHGDN_FORPARSING));
        for (int k = 0; k < 4; ++k) {
            // The path may stand anywhere in the name, so items in subfolders match too.
            if (!paths[k].isEmpty() && parsing.find(paths[k], 0) >= 0)
                return true;
        }
    }
    return false;
}

} // namespace

OleDragDrop& OleDragDrop::instance()
{
    static OleDragDrop object;
    return object;
}

int OleDragDrop::findFormat(const FORMATETC* formats, int count, const FORMATETC& request)
{
    for (int i = 0; i < count; ++i) {
        const FORMATETC& f = formats[i];
        // Both tymed values are bit masks and one common bit is enough: a request for
        // TYMED_HGLOBAL | TYMED_ISTREAM (5) matches a stored TYMED_HGLOBAL (1). The target device
        // and lindex are not compared.
        if (f.cfFormat == request.cfFormat && f.dwAspect == request.dwAspect && (f.tymed & request.tymed))
            return i;
    }
    return -1;
}

OleDragDrop::DataObject* OleDragDrop::createDataObject(Array<ItemIDList>& items, const ItemIDList& folder,
                                                       DWORD effect)
{
    TRACE_HERE();
    if (items.getCount() <= 0)
        return nullptr;

    CLIPFORMAT ids[maxFormats];
    HGLOBAL blocks[maxFormats];
    int n = 0;
    // Items from an all-users folder go without the shell ID list, so n ends at 4 instead of 5.
    if (!inCommonFolder(items)) {
        ids[n] = CLIPFORMAT(RegisterClipboardFormatW(ClipboardFormat::shellIdListName));
        blocks[n++] = ClipboardFormat::writeShellIdList(items, folder);
    }
    // The file names come from the items' full lists (the items are relative to folder).
    ArrayHeap<ItemIDList> full(items.getCount());
    for (int i = 0; i < full.getCount(); ++i)
        *full.at(i) = ItemIDList::concat(folder, *items.at(i));
    ids[n] = CF_HDROP;
    // If full holds fewer entries than items, the null stored here makes the completeness check
    // below fail.
    blocks[n++] = full.getCount() == items.getCount() ? ClipboardFormat::writeDropFiles(full) : nullptr;
    ids[n] = CLIPFORMAT(RegisterClipboardFormatW(ClipboardFormat::dropEffectName));
    // Link is always added to the stored effect: DROPEFFECT_COPY (1) becomes 5.
    blocks[n++] = ClipboardFormat::writeDword(effect | DROPEFFECT_LINK);
    ids[n] = CLIPFORMAT(RegisterClipboardFormatW(ClipboardFormat::fileNameName));
    blocks[n++] = full.getCount() > 0 ? ClipboardFormat::writeFileName(*full.at(0)) : nullptr;
    ids[n] = CLIPFORMAT(RegisterClipboardFormatW(ClipboardFormat::fileNameWName));
    blocks[n++] = full.getCount() > 0 ? ClipboardFormat::writeFileNameW(*full.at(0)) : nullptr;

    // Every format or none: a data object missing a block would answer with nothing.
    bool complete = true;
    // An id of 0 means the format could not be registered and counts as missing, like a null
    // block.
    for (int i = 0; i < n; ++i)
        complete = complete && blocks[i] && ids[i];
    if (!complete) {
        for (int i = 0; i < n; ++i) {
            if (blocks[i])
                GlobalFree(blocks[i]);
        }
        return nullptr;
    }

    FORMATETC formats[maxFormats];
    STGMEDIUM media[maxFormats];
    for (int i = 0; i < n; ++i) {
        formats[i].cfFormat = ids[i];
        formats[i].ptd = nullptr;
        formats[i].dwAspect = DVASPECT_CONTENT;
        formats[i].lindex = -1;
        formats[i].tymed = TYMED_HGLOBAL;
        media[i].tymed = TYMED_HGLOBAL;
        media[i].hGlobal = blocks[i];
        media[i].pUnkForRelease = nullptr;
    }
    // The nothrow form gives null instead of an exception, which would skip the code that frees
    // the blocks.
    DataObject* object = new (std::nothrow) DataObject(formats, media, n);
    if (!object || object->getCount() != n) {
        // Out of memory: the object took none of the blocks.
        if (object)
            object->Release();
        for (int i = 0; i < n; ++i)
            GlobalFree(blocks[i]);
        return nullptr;
    }
    // The caller holds the single reference and must release it, or let setClipboard do so.
    return object;
}

DWORD OleDragDrop::chooseDropEffect(DWORD allowed, DWORD supported, DWORD keyState, DWORD preferred,
                                    bool sameVolume)
{
    const DWORD usable = allowed & supported;
    const bool ctrl = (keyState & MK_CONTROL) != 0, shift = (keyState & MK_SHIFT) != 0;
    const bool alt = (keyState & MK_ALT) != 0;
    const DWORD byVolume = sameVolume ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    DWORD wanted = byVolume;
    // The key pair must be tested before Ctrl alone, or Ctrl+Shift would mean copy. Keys outrank
    // the preference, which counts only when it names exactly one of copy and move: 5 (copy and
    // link) means copy, 3 (copy and move) leaves the choice to the volume.
    if ((ctrl && shift) || alt)
        wanted = DROPEFFECT_LINK;
    else if (ctrl)
        wanted = DROPEFFECT_COPY;
    else if (shift)
        wanted = DROPEFFECT_MOVE;
    else if ((preferred & (DROPEFFECT_COPY | DROPEFFECT_MOVE)) == DROPEFFECT_COPY)
        wanted = DROPEFFECT_COPY;
    else if ((preferred & (DROPEFFECT_COPY | DROPEFFECT_MOVE)) == DROPEFFECT_MOVE)
        wanted = DROPEFFECT_MOVE;
    // With no keys or preference, the same volume and usable 5 (copy and link), wanted is move
    // (2). It fails here and again as byVolume, so the result is copy.
    if (usable & wanted)
        return wanted;
    if (usable & byVolume)
        return byVolume;
    if (usable & DROPEFFECT_COPY)
        return DROPEFFECT_COPY;
    if (usable & DROPEFFECT_MOVE)
        return DROPEFFECT_MOVE;
    // Gives DROPEFFECT_LINK, or 0 (DROPEFFECT_NONE) when the two sides share no effect.
    return usable & DROPEFFECT_LINK;
}

bool OleDragDrop::onSameVolume(const wchar_t* first, const wchar_t* second)
{
    wchar_t a[MAX_PATH], b[MAX_PATH];
    // Compares volume mount points rather than drive letters, so a volume mounted in a folder
    // differs from the drive around it. A failed lookup counts as different volumes, which makes
    // copy the default instead of move.
    if (!first || !second || !GetVolumePathNameW(first, a, MAX_PATH) || !GetVolumePathNameW(second, b, MAX_PATH))
        return false;
    return lstrcmpiW(a, b) == 0;
}

bool OleDragDrop::setClipboard(IDataObject* data, bool release)
{
    TRACE_HERE();
    if (!data)
        return false;
    HRESULT set = OleSetClipboard(data);
    // The clipboard holds its own reference by now. The caller's is given up even when setting
    // failed, so with release set a caller must not use data afterwards.
    if (release)
        data->Release();
    if (set != S_OK)
        return false;
    // Flushing renders the data into the clipboard and drops the object, so the contents outlast
    // the program.
    return OleFlushClipboard() == S_OK;
}

HRESULT OleDragDrop::doDragDrop(IDataObject* data, IDropSource* source, DWORD allowed, DWORD* effect)
{
    TRACE_HERE();
    // A finished drop and a cancelled one return different success codes, DRAGDROP_S_DROP and
    // DRAGDROP_S_CANCEL, so SUCCEEDED alone does not tell them apart.
    return dragDropCall(data, source, allowed, effect);
}

bool OleDragDrop::registerDropTarget(IUnknown* object, HWND window)
{
    if (!object)
        return false;
    IDropTarget* target = nullptr;
    if (FAILED(object->QueryInterface(IID_IDropTarget, reinterpret_cast<void**>(&target))) || !target)
        return false;
    // RegisterDragDrop keeps a reference of its own.
    HRESULT result = RegisterDragDrop(window, target);
    target->Release();
    return SUCCEEDED(result);
}

String OleDragDrop::readClipboardText()
{
    TRACE_HERE();
    String text;
    IDataObject* data = nullptr;
    if (FAILED(OleGetClipboard(&data)) || !data)
        return text;
    FORMATETC format = {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium;
    ZeroMemory(&medium, sizeof medium);
    if (data->GetData(&format, &medium) == S_OK) {
        if (medium.tymed == TYMED_HGLOBAL)
            ClipboardFormat::readText8(medium.hGlobal, text);
        // Must follow the reading, since it may free the block; it also runs for a medium of
        // another kind, which is released unread.
        ReleaseStgMedium(&medium);
    }
    data->Release();
    return text;
}

} // namespace WinShell
