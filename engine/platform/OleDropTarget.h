// The drop target base: decodes the dragged data on DragEnter and hands it to the derived
// class's two hooks.
#pragma once

#include "core/ArrayHeap.h"
#include "core/String.h"
#include "platform/ItemIDList.h"
#include "platform/OleDragDrop.h"

#include <shlobj.h>

class WinShell::OleDragDrop::DropTarget : public IDropTarget
{
public:
    DropTarget(const DropTarget&) = delete;
    DropTarget& operator=(const DropTarget&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // Decodes data; effect becomes DROPEFFECT_NONE when acceptDrag refuses, and is kept as
    // the answer of DragOver.
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keyState, POINTL point,
                                        DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    // onDrop with the state decoded at DragEnter, then the state is cleared.
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keyState, POINTL point,
                                   DWORD* effect) override;

    // Whether the dragged data can be dropped here.
    virtual bool acceptDrag(const ItemIDList& parent, ArrayHeap<ItemIDList>& items,
                            ArrayHeap<FILEDESCRIPTORW>& descriptors, const String& fileName,
                            const String& url) = 0;
    // The drop; items are relative to parent. effect: the value passed to Drop.
    virtual void onDrop(const ItemIDList& parent, ArrayHeap<ItemIDList>& items,
                        ArrayHeap<FILEDESCRIPTORW>& descriptors, const String& fileName,
                        const String& url, DWORD effect, int x, int y) = 0;

    // The effect to answer for the key state while the drag is accepted, offered being what
    // the base would answer (the source's allowed effects, or the value passed to Drop); the
    // base answers offered.
    virtual DWORD chooseEffect(DWORD keyState, DWORD offered)
    {
        (void)keyState;
        return offered;
    }

    // Clears the drop state and effect, reads every known format data offers, then asks
    // acceptDrag.
    bool readData(IDataObject* data);
    // Frees the parent, empties items, descriptors and both texts; effect 0.
    void reset();
    // True while a drag is over the target and accepted.
    bool isDragging() const { return effect != 0; }
    DWORD getEffect() const { return effect; }
    // The effects the source allowed at DragEnter; its "Preferred DropEffect", 0 without one.
    DWORD getAllowedEffects() const { return allowedEffects; }
    DWORD getPreferredEffect() const { return preferredEffect; }
    // The file-system path of the first dragged shell item; false when there is none.
    bool getFirstItemPath(wchar_t* path) const;

protected:
    // Reference count 1; registers the formats it reads.
    DropTarget();
    virtual ~DropTarget() {}

private:
    // Reads one medium of a known format into the drop state.
    void readFormat(CLIPFORMAT format, HGLOBAL block);

    volatile LONG refCount;
    DWORD effect;
    DWORD allowedEffects;
    DWORD preferredEffect;
    UINT dropEffect;
    UINT shellIdList, fileNameMap, fileNameMapW, fileGroupDescriptorW, url8, url16, mozUrl;
    ItemIDList parent;
    ArrayHeap<ItemIDList> items;
    ArrayHeap<FILEDESCRIPTORW> descriptors;
    String fileName;
    String url;
};
