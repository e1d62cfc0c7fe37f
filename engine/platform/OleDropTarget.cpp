// The drop target base: reads the dragged formats once on DragEnter.
#include "platform/OleDropTarget.h"

#include "core/CrashTrace.h"
#include "platform/ClipboardFormat.h"

// Receives OLE drags on behalf of a derived class. DragEnter has readData fetch the registered
// formats the source lists, readFormat decodes the known ones into members, and acceptDrag then
// decides. A nonzero effect marks an accepted drag from there on: DragOver answers from it without
// touching the data again, DragLeave zeroes it, and Drop passes the decoded members to onDrop.
TRACE_FILE(L"platform/OleDropTarget.cpp");

namespace WinShell {

// Registering the same name again gives the same number throughout the session, so these ids match
// those of a source in another process.
OleDragDrop::DropTarget::DropTarget()
    : refCount(1),
      effect(0),
      allowedEffects(0),
      preferredEffect(0),
      dropEffect(RegisterClipboardFormatW(ClipboardFormat::dropEffectName)),
      shellIdList(RegisterClipboardFormatW(ClipboardFormat::shellIdListName)),
      fileNameMap(RegisterClipboardFormatW(ClipboardFormat::fileNameMapName)),
      fileNameMapW(RegisterClipboardFormatW(ClipboardFormat::fileNameMapWName)),
      fileGroupDescriptorW(RegisterClipboardFormatW(ClipboardFormat::fileGroupDescriptorWName)),
      url8(RegisterClipboardFormatW(ClipboardFormat::urlName)),
      url16(RegisterClipboardFormatW(ClipboardFormat::urlWName)),
      mozUrl(RegisterClipboardFormatW(ClipboardFormat::mozFilePromiseUrlName))
{
}

HRESULT STDMETHODCALLTYPE OleDragDrop::DropTarget::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IDropTarget) || IsEqualIID(iid, IID_IUnknown)) {
        *object = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE OleDragDrop::DropTarget::AddRef()
{
    return ULONG(InterlockedIncrement(&refCount));
}

ULONG STDMETHODCALLTYPE OleDragDrop::DropTarget::Release()
{
    LONG left = InterlockedDecrement(&refCount);
    if (left == 0)
        delete this;
    return ULONG(left);
}

HRESULT STDMETHODCALLTYPE OleDragDrop::DropTarget::DragEnter(IDataObject* data, DWORD keyState, POINTL,
                                                               DWORD* answer)
{
    TRACE_HERE();
    if (!answer)
        return E_INVALIDARG;
    // Kept aside because the answer may be overwritten below; the member is set only after
    // readData, whose reset would zero it.
    const DWORD allowed = *answer;
    if (!readData(data))
        *answer = DROPEFFECT_NONE;
    // Holds the whole offer, not the chosen effect. With copy and move offered (1 | 2 = 3), a
    // chooseEffect that answers copy leaves 3 here, so a later DragOver can still choose move.
    effect = *answer;
    allowedEffects = allowed;
    if (effect)
        *answer = chooseEffect(keyState, effect);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE OleDragDrop::DropTarget::DragOver(DWORD keyState, POINTL, DWORD* answer)
{
    if (!answer)
        return E_INVALIDARG;
    *answer = effect ? chooseEffect(keyState, effect) : DROPEFFECT_NONE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE OleDragDrop::DropTarget::DragLeave()
{
    effect = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE OleDragDrop::DropTarget::Drop(IDataObject*, DWORD keyState, POINTL point, DWORD* answer)
{
    TRACE_HERE();
    if (!answer)
        return E_INVALIDARG;
    // The effect that this drop carries out is the one the source learns.
    if (effect)
        *answer = chooseEffect(keyState, *answer);
    // onDrop gets references to the members, so reset has to wait until it returns.
    onDrop(parent, items, descriptors, fileName, url, *answer, int(point.x), int(point.y));
    reset();
    return S_OK;
}

void OleDragDrop::DropTarget::reset()
{
    parent.clear();
    items.freeData();
    descriptors.freeData();
    fileName = String();
    url = String();
    effect = 0;
    allowedEffects = 0;
    preferredEffect = 0;
}

bool OleDragDrop::DropTarget::getFirstItemPath(wchar_t* path) const
{
    if (!path || items.getCount() <= 0)
        return false;
    path[0] = 0;
    // The items are relative to parent, so only the joined list can be turned into a full path.
    const ItemIDList full = ItemIDList::concat(parent, *items.at(0));
    return full.getPath(path) && path[0] != 0;
}

bool OleDragDrop::DropTarget::readData(IDataObject* data)
{
    TRACE_HERE();
    reset();
    IEnumFORMATETC* formats = nullptr;
    if (data && SUCCEEDED(data->EnumFormatEtc(DATADIR_GET, &formats)) && formats) {
        FORMATETC format;
        ULONG fetched = 0;
        while (formats->Next(1, &format, &fetched) == S_OK && fetched == 1) {
            wchar_t name[128];
            // Predefined formats such as CF_HDROP have no registered name: the call gives 0 and
            // their data is never fetched.
            bool registered = GetClipboardFormatNameW(format.cfFormat, name, 128) > 0;
            if (registered) {
                STGMEDIUM medium;
                ZeroMemory(&medium, sizeof medium);
                if (data->GetData(&format, &medium) == S_OK) {
                    if (medium.tymed == TYMED_HGLOBAL)
                        readFormat(format.cfFormat, medium.hGlobal);
                    // After a successful GetData the medium is this code's to release, whatever
                    // its type, so this stands outside the TYMED_HGLOBAL test.
                    ReleaseStgMedium(&medium);
                }
            }
            CoTaskMemFree(format.ptd);
        }
        formats->Release();
    }
    return acceptDrag(parent, items, descriptors, fileName, url);
}

void OleDragDrop::DropTarget::readFormat(CLIPFORMAT format, HGLOBAL block)
{
    UINT id = format;
    if (id == dropEffect) {
        // A value of -1 is taken as no preference; others are kept as effect bits.
        const int value = ClipboardFormat::readDword(block);
        preferredEffect = value == -1 ? 0 : DWORD(value);
    } else if (id == shellIdList) {
        ClipboardFormat::readShellIdList(block, parent, items);
    } else if (id == fileNameMap) {
        ClipboardFormat::readText8(block, fileName);
    } else if (id == fileNameMapW) {
        ClipboardFormat::readText16(block, fileName);
    } else if (id == fileGroupDescriptorW) {
        ClipboardFormat::readFileGroupDescriptor(block, descriptors);
    } else if (id == url8) {
        ClipboardFormat::readText8(block, url);
    } else if (id == url16) {
        // Taken only while url is empty, so an address read earlier stands; the url8 and mozUrl
        // branches have no such test and may replace one.
        if (url.isEmpty())
            ClipboardFormat::readText16(block, url);
    } else if (id == mozUrl) {
        ClipboardFormat::readText16(block, url);
    }
}

} // namespace WinShell
