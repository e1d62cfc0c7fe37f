/*
 * Builds OLE data objects that offer a file group descriptor and a URL, and plays a drag with them
 * against a drop target by calling it directly, without a mouse. Each format gets its own global
 * block, filled by globalCopy and described by a matching pair in the format and medium arrays.
 */
#include "DropData.h"

#include "platform/OleDataObject.h"

#include <shlobj.h>
#include <stdint.h>
#include <string.h>
#include <wchar.h>

HGLOBAL globalCopy(const void* bytes, size_t size)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    memcpy(GlobalLock(block), bytes, size);
    GlobalUnlock(block);
    return block;
}

IDataObject* makeUrlData(const std::vector<std::wstring>& names, const std::wstring& url)
{
    FORMATETC formats[2] = {};
    STGMEDIUM media[2] = {};
    int count = 0;
    if (!names.empty()) {
        // The block is a UINT count followed at once by the descriptors. The vector starts zeroed,
        // so a name cut at MAX_PATH - 1 characters still ends in a null.
        std::vector<uint8_t> group(sizeof(UINT) + names.size() * sizeof(FILEDESCRIPTORW));
        *reinterpret_cast<UINT*>(group.data()) = UINT(names.size());
        FILEDESCRIPTORW* descriptors = reinterpret_cast<FILEDESCRIPTORW*>(group.data() + sizeof(UINT));
        for (size_t i = 0; i < names.size(); ++i)
            wcsncpy(descriptors[i].cFileName, names[i].c_str(), MAX_PATH - 1);
        formats[count] = {CLIPFORMAT(RegisterClipboardFormatW(CFSTR_FILEDESCRIPTORW)), nullptr, DVASPECT_CONTENT, -1,
                          TYMED_HGLOBAL};
        media[count].tymed = TYMED_HGLOBAL;
        media[count].hGlobal = globalCopy(group.data(), group.size());
        ++count;
    }
    // Without names the URL takes slot 0 and is the only format.
    formats[count] = {CLIPFORMAT(RegisterClipboardFormatW(CFSTR_INETURLW)), nullptr, DVASPECT_CONTENT, -1,
                      TYMED_HGLOBAL};
    media[count].tymed = TYMED_HGLOBAL;
    media[count].hGlobal = globalCopy(url.c_str(), (url.size() + 1) * sizeof(wchar_t));
    ++count;
    return new WinShell::OleDragDrop::DataObject(formats, media, count);
}

DWORD dragAndDrop(IDropTarget* target, IDataObject* data, POINTL at)
{
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    target->DragEnter(data, 0, at, &effect);
    // Drop works on a copy, so its answer can't overwrite the returned one.
    DWORD dropEffect = effect;
    if (effect != DROPEFFECT_NONE)
        target->Drop(data, 0, at, &dropEffect);
    else
        target->DragLeave();
    data->Release();
    return effect;
}
