// The engine's OLE objects: reference counts, the data object's answers, the format
// enumerator, the drop source's decisions, the drop target's decoding, and a drag through
// the replaceable drag loop.
#include "platform/OleDragDrop.h"

#include "ClipboardTestTools.h"
#include "core/ArrayHeap.h"
#include "core/String.h"
#include "platform/ClipboardFormat.h"
#include "platform/ItemIDList.h"
#include "platform/OleDataObject.h"
#include "platform/OleDropSource.h"
#include "platform/OleDropTarget.h"
#include "platform/OleEnumFormatEtc.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <vector>

using namespace ClipboardTestTools;
using WinShell::OleDragDrop;

namespace {

// Counts its releases; stands in as the release object of a stored medium, so that the
// data object's deletion shows.
struct ReleaseCounter : IUnknown
{
    // The counts returned by AddRef and Release are fixed, as the object lives on the stack and
    // must not be deleted by its count; only the calls of Release are recorded.
    int releases = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ++releases;
        return 1;
    }
};

// The aspect, the index -1 for all of the data and the null target device are the usual values for
// clipboard data. Tests that need a mismatch change one field of the result.
FORMATETC formatOf(UINT id, DWORD tymed = TYMED_HGLOBAL)
{
    FORMATETC f = {CLIPFORMAT(id), nullptr, DVASPECT_CONTENT, -1, tymed};
    return f;
}

// The releaser decides who frees the block. With null, ReleaseStgMedium frees it; with an object,
// it calls that object's Release instead and the block stays with its creator.
STGMEDIUM mediumOf(HGLOBAL block, IUnknown* releaser = nullptr)
{
    STGMEDIUM m;
    m.tymed = TYMED_HGLOBAL;
    m.hGlobal = block;
    m.pUnkForRelease = releaser;
    return m;
}

UINT registered(const wchar_t* name)
{
    return RegisterClipboardFormatW(name);
}

// A data object of (format, bytes) pairs in the given order.
OleDragDrop::DataObject* dataOf(const std::vector<std::pair<UINT, Bytes>>& entries)
{
    // Both vectors end with this function, so the data object has to keep its own copies of the
    // entries. The blocks themselves pass to it, since their media have no releaser.
    std::vector<FORMATETC> formats;
    std::vector<STGMEDIUM> media;
    for (const auto& e : entries) {
        formats.push_back(formatOf(e.first));
        media.push_back(mediumOf(blockOf(e.second)));
    }
    return new OleDragDrop::DataObject(formats.data(), media.data(), int(formats.size()));
}

// The terminator is part of the bytes: "x" gives two. Decoders that look for the end of the text
// inside the block depend on it.
Bytes text8(const char* text)
{
    return Bytes(text, text + strlen(text) + 1);
}

// wideBytes gets the terminator as part of the string, so that the block ends with a 16-bit zero.
Bytes text16(const std::wstring& text)
{
    return wideBytes(text + L'\0');
}

// Records what the hooks receive.
class RecordingTarget : public OleDragDrop::DropTarget
{
public:
    // The flag belongs to the test and is set by the destructor, as the target itself can no
    // longer be asked once its count has reached zero.
    explicit RecordingTarget(bool* deletedFlag = nullptr) : deleted(deletedFlag) {}
    ~RecordingTarget() override
    {
        if (deleted)
            *deleted = true;
    }

    bool acceptDrag(const ItemIDList& parent, ArrayHeap<ItemIDList>& items, ArrayHeap<FILEDESCRIPTORW>& descriptors,
                    const String& fileName, const String& url) override
    {
        // Everything is copied, because the arguments belong to the target's state and are cleared
        // after a drop. The item list is emptied first, so a later call does not add to the items
        // of an earlier one.
        ++accepts;
        parentBytes = bytesOf(parent);
        itemCount = items.getCount();
        itemBytes.clear();
        for (int i = 0; i < itemCount; ++i)
            itemBytes.push_back(bytesOf(*items.at(i)));
        descriptorCount = descriptors.getCount();
        seenName = fileName.getText();
        seenUrl = url.getText();
        // The test chooses this answer beforehand; it decides whether the drag counts as accepted.
        return answer;
    }
    void onDrop(const ItemIDList& parent, ArrayHeap<ItemIDList>& items, ArrayHeap<FILEDESCRIPTORW>&,
                const String&, const String& url, DWORD effect, int x, int y) override
    {
        // Drops are recorded in fields of their own, so that a test can tell what the drop handed
        // on from what acceptDrag saw at the start of the drag.
        ++drops;
        dropParent = bytesOf(parent);
        dropItems = items.getCount();
        dropUrl = url.getText();
        dropEffect = effect;
        dropX = x;
        dropY = y;
    }

    bool answer = true;
    bool* deleted;
    int accepts = 0, drops = 0;
    Bytes parentBytes;
    // The counts start at -1, which no call can produce, so a hook that was not called differs
    // from one that received no items.
    int itemCount = -1, descriptorCount = -1;
    std::vector<Bytes> itemBytes;
    std::wstring seenName, seenUrl;
    Bytes dropParent;
    int dropItems = -1;
    std::wstring dropUrl;
    DWORD dropEffect = 0;
    int dropX = 0, dropY = 0;
};

struct Callback : OleDragDrop::DropSource::Interface
{
    // Counts the questions, so that a test can see not only the drag's result but also whether the
    // callback was consulted for it.
    int asked = 0;
    HRESULT result = S_OK;
    HRESULT continueDrag() override
    {
        ++asked;
        return result;
    }
};

// Reads the count without changing it: Release answers the value that was there before AddRef. The
// caller must hold a reference, or this Release would delete the object.
ULONG countOf(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

} // namespace

// ---- Reference counts

TEST(OleObjects, CountFromOneAndDeleteThemselvesAtZero)
{
    // Each object starts with one reference, so AddRef gives 2 and two calls of Release give 1 and
    // 0. Deletion is seen from outside: through the releaser for the data object and through the
    // flag for the target.
    ReleaseCounter releaser;
    FORMATETC format = formatOf(CF_TEXT);
    STGMEDIUM medium = mediumOf(blockOf(text8("x")), &releaser);
    auto* data = new OleDragDrop::DataObject(&format, &medium, 1);
    EXPECT_EQ(data->AddRef(), 2u);
    EXPECT_EQ(data->Release(), 1u);
    EXPECT_EQ(releaser.releases, 0);
    EXPECT_EQ(data->Release(), 0u);
    // Deleting the object released its stored medium.
    EXPECT_EQ(releaser.releases, 1);
    // The medium had a releaser, so the data object called that and left the block alone; the test
    // still owns it.
    GlobalFree(medium.hGlobal);

    bool deleted = false;
    auto* target = new RecordingTarget(&deleted);
    EXPECT_EQ(target->AddRef(), 2u);
    EXPECT_EQ(target->Release(), 1u);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(target->Release(), 0u);
    EXPECT_TRUE(deleted);

    auto* source = new OleDragDrop::DropSource(nullptr);
    EXPECT_EQ(source->AddRef(), 2u);
    EXPECT_EQ(source->Release(), 1u);
    EXPECT_EQ(source->Release(), 0u);

    IEnumFORMATETC* formats = nullptr;
    ASSERT_EQ(OleDragDrop::EnumFormatEtc::create(&format, 1, &formats), S_OK);
    EXPECT_EQ(formats->AddRef(), 2u);
    EXPECT_EQ(formats->Release(), 1u);
    EXPECT_EQ(formats->Release(), 0u);
}

TEST(OleObjects, AnswerOnlyTheirOwnInterfaceAndIUnknown)
{
    FORMATETC format = formatOf(CF_TEXT);
    STGMEDIUM medium = mediumOf(blockOf(text8("x")));
    auto* data = new OleDragDrop::DataObject(&format, &medium, 1);
    auto* target = new RecordingTarget();
    auto* source = new OleDragDrop::DropSource(nullptr);
    IEnumFORMATETC* formats = nullptr;
    ASSERT_EQ(OleDragDrop::EnumFormatEtc::create(&format, 1, &formats), S_OK);

    // Pairs each object with the one interface it has besides IUnknown, so that the same checks
    // run for all four.
    struct Case {
        IUnknown* object;
        REFIID own;
    } cases[] = {{data, IID_IDataObject}, {target, IID_IDropTarget}, {source, IID_IDropSource},
                 {formats, IID_IEnumFORMATETC}};
    for (const Case& c : cases) {
        void* answer = nullptr;
        ASSERT_EQ(c.object->QueryInterface(c.own, &answer), S_OK);
        EXPECT_EQ(answer, static_cast<void*>(c.object));
        // QueryInterface has to add a reference for the pointer it hands out: 1 becomes 2, and the
        // next line gives it back.
        EXPECT_EQ(countOf(c.object), 2u);
        c.object->Release();
        ASSERT_EQ(c.object->QueryInterface(IID_IUnknown, &answer), S_OK);
        c.object->Release();
        // A pointer that is not null, so that the check after the refusal proves that
        // QueryInterface cleared it.
        answer = &answer;
        EXPECT_EQ(c.object->QueryInterface(IID_IStream, &answer), E_NOINTERFACE);
        EXPECT_EQ(answer, nullptr);
        // Back at one, which shows that the refused request added no reference. The Release that
        // follows is the last and deletes the object.
        EXPECT_EQ(countOf(c.object), 1u);
        c.object->Release();
    }
}

// ---- Data object

TEST(OleDataObject, GetDataGivesIndependentCopiesOfHeldFormatsOnly)
{
    UINT effectFormat = registered(ClipboardFormat::dropEffectName);
    OleDragDrop::DataObject* data = dataOf({{CF_TEXT, text8("hello")}, {effectFormat, Bytes({5, 0, 0, 0})}});

    FORMATETC request = formatOf(CF_TEXT);
    STGMEDIUM first, second;
    ASSERT_EQ(data->GetData(&request, &first), S_OK);
    ASSERT_EQ(data->GetData(&request, &second), S_OK);
    EXPECT_EQ(first.tymed, DWORD(TYMED_HGLOBAL));
    EXPECT_EQ(first.pUnkForRelease, nullptr);
    EXPECT_NE(first.hGlobal, second.hGlobal);
    EXPECT_EQ(contentOf(first.hGlobal), text8("hello"));
    // Changes the first copy after both were made. If the two shared memory, or either were the
    // stored block, the second would no longer read "hello".
    static_cast<char*>(GlobalLock(first.hGlobal))[0] = 'J';
    GlobalUnlock(first.hGlobal);
    EXPECT_EQ(contentOf(second.hGlobal), text8("hello"));
    ReleaseStgMedium(&first);
    ReleaseStgMedium(&second);

    FORMATETC missing = formatOf(CF_UNICODETEXT);
    STGMEDIUM medium;
    EXPECT_EQ(data->GetData(&missing, &medium), DV_E_FORMATETC);
    EXPECT_EQ(data->QueryGetData(&missing), DV_E_FORMATETC);
    // Format, medium and aspect must all fit. Each of these requests differs in one field from an
    // entry that is held, and is refused for that field alone.
    FORMATETC wrongMedium = formatOf(CF_TEXT, TYMED_ISTREAM);
    EXPECT_EQ(data->GetData(&wrongMedium, &medium), DV_E_FORMATETC);
    FORMATETC wrongAspect = formatOf(CF_TEXT);
    wrongAspect.dwAspect = DVASPECT_ICON;
    EXPECT_EQ(data->QueryGetData(&wrongAspect), DV_E_FORMATETC);
    // The media are a set of bits, so a request that allows several is met when one of them is
    // held.
    FORMATETC anyMedium = formatOf(effectFormat, TYMED_HGLOBAL | TYMED_ISTREAM);
    EXPECT_EQ(data->QueryGetData(&anyMedium), S_OK);

    EXPECT_EQ(data->GetDataHere(&request, &medium), DV_E_FORMATETC);
    EXPECT_EQ(data->SetData(&request, &medium, FALSE), E_NOTIMPL);
    FORMATETC canonical = request;
    // A pointer that is not null, since GetCanonicalFormatEtc has to clear ptd even when it
    // answers E_NOTIMPL; a caller might otherwise try to free it.
    canonical.ptd = reinterpret_cast<DVTARGETDEVICE*>(&canonical);
    EXPECT_EQ(data->GetCanonicalFormatEtc(&request, &canonical), E_NOTIMPL);
    EXPECT_EQ(canonical.ptd, nullptr);
    IEnumFORMATETC* formats = nullptr;
    EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, &formats), E_NOTIMPL);
    DWORD connection = 0;
    EXPECT_EQ(data->DAdvise(&request, 0, nullptr, &connection), OLE_E_ADVISENOTSUPPORTED);
    EXPECT_EQ(data->DUnadvise(0), OLE_E_ADVISENOTSUPPORTED);
    EXPECT_EQ(data->EnumDAdvise(nullptr), OLE_E_ADVISENOTSUPPORTED);
    // The count reaches zero, so none of the calls above kept a reference to the data object.
    EXPECT_EQ(data->Release(), 0u);
}

// ---- Format enumerator

TEST(OleEnumFormatEtc, NextSkipResetAndCloneWalkTheFormats)
{
    // Three different formats, so that cfFormat alone tells the position of each answer.
    FORMATETC list[3] = {formatOf(CF_TEXT), formatOf(CF_HDROP), formatOf(CF_UNICODETEXT)};
    IEnumFORMATETC* e = nullptr;
    ASSERT_EQ(OleDragDrop::EnumFormatEtc::create(list, 3, &e), S_OK);

    FORMATETC out[4];
    ULONG fetched = 99;
    EXPECT_EQ(e->Next(2, out, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(out[1].cfFormat, CF_HDROP);

    IEnumFORMATETC* clone = nullptr;
    ASSERT_EQ(e->Clone(&clone), S_OK);
    // Two of the three were fetched, so a request for four gets one. S_FALSE means fewer than
    // asked for, and fetched tells how many entries of out are valid.
    EXPECT_EQ(e->Next(4, out, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(out[0].cfFormat, CF_UNICODETEXT);
    EXPECT_EQ(e->Next(1, out, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    // The clone kept the position of the moment it was made.
    EXPECT_EQ(clone->Next(1, out, nullptr), S_OK);
    EXPECT_EQ(out[0].cfFormat, CF_UNICODETEXT);
    clone->Release();

    EXPECT_EQ(e->Reset(), S_OK);
    EXPECT_EQ(e->Skip(2), S_OK);
    EXPECT_EQ(e->Next(1, out, nullptr), S_OK);
    EXPECT_EQ(out[0].cfFormat, CF_UNICODETEXT);
    EXPECT_EQ(e->Reset(), S_OK);
    EXPECT_EQ(e->Skip(4), S_FALSE);
    // The sum of position and step must not wrap: at position 3, adding 0xFFFFFFFF gives 2 in 32
    // bits, which lies inside the list. The Next below shows that the enumerator stayed at its
    // end.
    EXPECT_EQ(e->Skip(0xFFFFFFFFu), S_FALSE);
    EXPECT_EQ(e->Next(1, out, &fetched), S_FALSE);

    EXPECT_EQ(e->Next(0, out, &fetched), E_INVALIDARG);
    EXPECT_EQ(e->Next(1, nullptr, &fetched), E_INVALIDARG);
    e->Release();

    // Starts as a pointer that is not null, so that the failed create is seen to clear it.
    IEnumFORMATETC* none = reinterpret_cast<IEnumFORMATETC*>(&list);
    EXPECT_EQ(OleDragDrop::EnumFormatEtc::create(list, 0, &none), E_INVALIDARG);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(OleDragDrop::EnumFormatEtc::create(nullptr, 1, &none), E_INVALIDARG);
    EXPECT_EQ(OleDragDrop::EnumFormatEtc::create(list, 1, nullptr), E_INVALIDARG);
}

TEST(OleEnumFormatEtc, TargetDevicesAreCopiedForEveryAnswer)
{
    // The block is longer than DVTARGETDEVICE itself, whose size is 16 bytes. The mark at index 20
    // therefore arrives only if the copy is made by tdSize and not by the size of the structure.
    BYTE deviceBytes[24] = {};
    DVTARGETDEVICE* device = reinterpret_cast<DVTARGETDEVICE*>(deviceBytes);
    device->tdSize = sizeof deviceBytes;
    deviceBytes[20] = 0x5A;
    FORMATETC format = formatOf(CF_TEXT);
    format.ptd = device;
    IEnumFORMATETC* e = nullptr;
    ASSERT_EQ(OleDragDrop::EnumFormatEtc::create(&format, 1, &e), S_OK);
    deviceBytes[20] = 0;  // the enumerator holds its own copy

    FORMATETC out;
    ASSERT_EQ(e->Next(1, &out, nullptr), S_OK);
    ASSERT_NE(out.ptd, nullptr);
    // Neither the caller's block nor a shared one may be handed out, because whoever receives the
    // answer frees it with CoTaskMemFree, as is done below.
    EXPECT_NE(out.ptd, device);
    EXPECT_EQ(out.ptd->tdSize, DWORD(sizeof deviceBytes));
    EXPECT_EQ(reinterpret_cast<BYTE*>(out.ptd)[20], 0x5A);
    CoTaskMemFree(out.ptd);
    e->Release();
}

// ---- Drop source

TEST(OleDropSource, EscapeCancelsHeldButtonAsksAndReleaseDrops)
{
    // Escape is looked at before the button: in the first case the button is still held, but the
    // drag is cancelled and the callback is not asked. Without a callback a held button simply
    // lets the drag go on.
    struct Case {
        const char* name;
        BOOL escape;
        DWORD keys;
        bool withCallback;
        HRESULT expected;
        int asked;
    } cases[] = {
        {"escape", TRUE, MK_LBUTTON, true, DRAGDROP_S_CANCEL, 0},
        {"held, callback goes on", FALSE, MK_LBUTTON, true, S_OK, 1},
        {"held, no callback", FALSE, MK_LBUTTON | MK_SHIFT, false, S_OK, 0},
        {"released", FALSE, MK_SHIFT, true, DRAGDROP_S_DROP, 0},
    };
    for (const Case& c : cases) {
        Callback callback;
        auto* source = new OleDragDrop::DropSource(c.withCallback ? &callback : nullptr);
        EXPECT_EQ(source->QueryContinueDrag(c.escape, c.keys), c.expected) << c.name;
        EXPECT_EQ(callback.asked, c.asked) << c.name;
        EXPECT_EQ(source->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
        source->Release();
    }
    // While the button is held, the callback's answer is the source's answer, so a program can end
    // the drag from there.
    Callback refusing;
    refusing.result = DRAGDROP_S_CANCEL;
    auto* source = new OleDragDrop::DropSource(&refusing);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_LBUTTON), DRAGDROP_S_CANCEL);
    source->Release();
}

// ---- Drop target

TEST(OleDropTarget, DecodesShellItemsDescriptorsAndNamesOnDragEnter)
{
    Bytes parentList = rawList({12});
    Bytes childList = rawList({8});
    // The list starts with the number of items, followed by the offsets of the parent and of each
    // item. With one item that is 3 * 4 = 12 bytes, so the parent lies at 12 and the child right
    // behind it.
    Bytes idList;
    putWord(idList, 0, 1);
    putWord(idList, 4, 12);
    putWord(idList, 8, uint32_t(12 + parentList.size()));
    idList.insert(idList.end(), parentList.begin(), parentList.end());
    idList.insert(idList.end(), childList.begin(), childList.end());
    // A count of one and a single descriptor filled with zeros; only the number of descriptors is
    // checked.
    Bytes group;
    putWord(group, 0, 1);
    group.resize(4 + sizeof(FILEDESCRIPTORW));

    // The data holds the file name in both widths, and the wide one is expected in the end. The
    // text and the unknown format must not disturb the decoding.
    OleDragDrop::DataObject* data = dataOf({
        {CF_TEXT, text8("ignored")},
        {registered(ClipboardFormat::shellIdListName), idList},
        {registered(ClipboardFormat::fileGroupDescriptorWName), group},
        {registered(ClipboardFormat::fileNameMapName), text8("old name")},
        {registered(ClipboardFormat::fileNameMapWName), text16(L"new name")},
        {registered(L"Some Other Format"), text8("x")},
    });
    auto* target = new RecordingTarget();
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    POINTL point = {10, 20};
    EXPECT_EQ(target->DragEnter(data, MK_LBUTTON, point, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY | DROPEFFECT_MOVE));
    EXPECT_TRUE(target->isDragging());
    EXPECT_EQ(target->accepts, 1);
    EXPECT_EQ(target->parentBytes, parentList);
    ASSERT_EQ(target->itemCount, 1);
    EXPECT_EQ(target->itemBytes[0], childList);
    EXPECT_EQ(target->descriptorCount, 1);
    EXPECT_EQ(target->seenName, L"new name");
    EXPECT_EQ(target->seenUrl, L"");

    // Starts at zero, so the effect answered can only be the one remembered from DragEnter.
    DWORD over = 0;
    EXPECT_EQ(target->DragOver(MK_LBUTTON, point, &over), S_OK);
    EXPECT_EQ(over, DWORD(DROPEFFECT_COPY | DROPEFFECT_MOVE));

    // The drop hands on the state decoded at DragEnter and the effect it is given.
    DWORD dropEffect = DROPEFFECT_MOVE;
    POINTL at = {33, 44};
    // No data object is passed, which shows that Drop relies on what DragEnter decoded and does
    // not read the data again.
    EXPECT_EQ(target->Drop(nullptr, 0, at, &dropEffect), S_OK);
    EXPECT_EQ(dropEffect, DWORD(DROPEFFECT_MOVE));
    EXPECT_EQ(target->drops, 1);
    EXPECT_EQ(target->dropParent, parentList);
    EXPECT_EQ(target->dropItems, 1);
    EXPECT_EQ(target->dropEffect, DWORD(DROPEFFECT_MOVE));
    EXPECT_EQ(target->dropX, 33);
    EXPECT_EQ(target->dropY, 44);
    EXPECT_FALSE(target->isDragging());

    // The state is cleared after the drop.
    target->answer = true;
    // Reading from no object passes the state as it stands to acceptDrag, so the hook now records
    // what the drop has left: no items, no parent and no name.
    EXPECT_TRUE(target->readData(nullptr));
    EXPECT_EQ(target->itemCount, 0);
    EXPECT_TRUE(target->parentBytes.empty());
    EXPECT_EQ(target->seenName, L"");
    target->Release();
    data->Release();
}

TEST(OleDropTarget, RefusedDragAnswersNoneUntilLeft)
{
    OleDragDrop::DataObject* data = dataOf({{registered(ClipboardFormat::urlName), text8("http://a/")}});
    auto* target = new RecordingTarget();
    target->answer = false;
    DWORD effect = DROPEFFECT_COPY;
    POINTL point = {0, 0};
    EXPECT_EQ(target->DragEnter(data, MK_LBUTTON, point, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    // Offers a copy, so that DROPEFFECT_NONE must have been written by the target. The refusal
    // given at DragEnter holds for the moves after it, without acceptDrag being asked again by the
    // caller.
    DWORD over = DROPEFFECT_COPY;
    target->DragOver(0, point, &over);
    EXPECT_EQ(over, DWORD(DROPEFFECT_NONE));
    EXPECT_FALSE(target->isDragging());

    // The next DragEnter asks the hook anew, so an earlier refusal does not stick to the target.
    // Leaving then ends the drag without a drop.
    target->answer = true;
    effect = DROPEFFECT_LINK;
    target->DragEnter(data, MK_LBUTTON, point, &effect);
    EXPECT_TRUE(target->isDragging());
    EXPECT_EQ(target->DragLeave(), S_OK);
    EXPECT_FALSE(target->isDragging());
    EXPECT_EQ(target->drops, 0);
    target->Release();
    data->Release();
}

TEST(OleDropTarget, EightBitUrlWinsInEitherOrderAndFilePromiseReplacesIt)
{
    UINT url8 = registered(ClipboardFormat::urlName);
    UINT url16 = registered(ClipboardFormat::urlWName);
    UINT moz = registered(ClipboardFormat::mozFilePromiseUrlName);
    // Each case has its own target, so no URL can remain from the case before. The two orders of
    // narrow and wide give the same result, which shows that the width decides there and not the
    // place in the list.
    struct Case {
        const char* name;
        std::vector<std::pair<UINT, Bytes>> entries;
        std::wstring expected;
    } cases[] = {
        {"wide first", {{url16, text16(L"http://wide/")}, {url8, text8("http://narrow/")}}, L"http://narrow/"},
        {"narrow first", {{url8, text8("http://narrow/")}, {url16, text16(L"http://wide/")}}, L"http://narrow/"},
        {"wide alone", {{url16, text16(L"http://wide/")}}, L"http://wide/"},
        {"file promise last", {{url8, text8("http://narrow/")}, {moz, text16(L"http://promise/")}}, L"http://promise/"},
        {"none", {{CF_TEXT, text8("http://text/")}}, L""},
    };
    for (const Case& c : cases) {
        OleDragDrop::DataObject* data = dataOf(c.entries);
        auto* target = new RecordingTarget();
        EXPECT_TRUE(target->readData(data)) << c.name;
        EXPECT_EQ(target->seenUrl, c.expected) << c.name;
        target->Release();
        data->Release();
    }
}

TEST(OleDropTarget, HostileShellIdListGivesAnEmptyState)
{
    Bytes hostile;
    // The count is chosen so that 32-bit arithmetic wraps: (0x40000000 + 1) * 4 is 0x100000004, of
    // which 4 remains, and that would seem to fit into the eight bytes filled here. The decoder
    // must refuse the list and still offer the drag, with no items.
    putWord(hostile, 0, 0x40000000u);
    putWord(hostile, 4, 8);
    OleDragDrop::DataObject* data = dataOf({{registered(ClipboardFormat::shellIdListName), hostile}});
    auto* target = new RecordingTarget();
    DWORD effect = DROPEFFECT_COPY;
    POINTL point = {0, 0};
    EXPECT_EQ(target->DragEnter(data, MK_LBUTTON, point, &effect), S_OK);
    EXPECT_EQ(target->accepts, 1);
    EXPECT_EQ(target->itemCount, 0);
    EXPECT_TRUE(target->parentBytes.empty());
    target->Release();
    data->Release();
}

// ---- Drag and drop through the replaceable drag loop

namespace {

// A drag loop that plays a user: the button is held for `moves` polls (or Escape is
// pressed), then released over the target.
struct ScriptedDrag
{
    static IDropTarget* target;
    static bool pressEscape;
    static int polls;

    // Has the signature of DoDragDrop and can therefore stand in for it. It makes the calls in the
    // usual order: DragEnter, then a question to the source and a DragOver in turn, and at last
    // either Drop or DragLeave.
    static HRESULT WINAPI run(IDataObject* data, IDropSource* source, DWORD allowed, DWORD* effect)
    {
        POINTL point = {5, 7};
        DWORD answer = allowed;
        target->DragEnter(data, MK_LBUTTON, point, &answer);
        for (polls = 1;; ++polls) {
            // The button is reported as held in polls 1 and 2 and as released in poll 3. A drag
            // without Escape thus asks the callback twice and moves over the target twice before
            // the drop.
            HRESULT next = source->QueryContinueDrag(pressEscape, polls < 3 ? MK_LBUTTON : 0);
            if (next == DRAGDROP_S_CANCEL) {
                target->DragLeave();
                *effect = DROPEFFECT_NONE;
                return DRAGDROP_S_CANCEL;
            }
            if (next == DRAGDROP_S_DROP)
                break;
            // The effect is both input and output, so the allowed effects are put in again before
            // each move; otherwise the target would be offered only its own last answer.
            answer = allowed;
            target->DragOver(MK_LBUTTON, point, &answer);
        }
        // The target refused at its last move. Releasing the button then counts as leaving and not
        // as a drop.
        if (answer == DROPEFFECT_NONE) {
            target->DragLeave();
            *effect = DROPEFFECT_NONE;
            return DRAGDROP_S_CANCEL;
        }
        // A drop carries one effect where possible: of copy and move together, 1 | 2 = 3, the move
        // is taken. Without a move, the answer is passed on as it is.
        DWORD dropped = answer & DROPEFFECT_MOVE ? DWORD(DROPEFFECT_MOVE) : answer;
        target->Drop(data, 0, point, &dropped);
        *effect = dropped;
        return DRAGDROP_S_DROP;
    }
};
IDropTarget* ScriptedDrag::target = nullptr;
bool ScriptedDrag::pressEscape = false;
int ScriptedDrag::polls = 0;

class OleDragLoop : public testing::Test
{
protected:
    void SetUp() override
    {
        com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // The real drag loop is saved before it is replaced, and TearDown puts it back, because
        // the pointer is shared by the whole program.
        saved = OleDragDrop::dragDropCall;
        OleDragDrop::dragDropCall = ScriptedDrag::run;
        // Static as well, so a test that pressed Escape would otherwise cancel the drag of the
        // next one. The target is not reset here; each test has to set it before it starts a drag.
        ScriptedDrag::pressEscape = false;
    }
    void TearDown() override
    {
        OleDragDrop::dragDropCall = saved;
        if (SUCCEEDED(com))
            CoUninitialize();
    }
    HRESULT com = E_FAIL;
    HRESULT(WINAPI* saved)(IDataObject*, IDropSource*, DWORD, DWORD*) = nullptr;
};

} // namespace

// Runs the whole way from files to a drop: their item lists go into a data object, through the
// replaced loop to the target, and are compared there byte for byte and in order.
TEST_F(OleDragLoop, DraggedDesktopFilesArriveAtTheTarget)
{
    ShellFiles files;
    ASSERT_TRUE(files.add(L"drag one.txt"));
    ASSERT_TRUE(files.add(L"drag two.txt"));
    ArrayHeap<ItemIDList> items;
    fillArray(items, files.lists);
    ItemIDList desktop = ItemIDList::fromSpecialFolder(CSIDL_DESKTOP);

    OleDragDrop::DataObject* data = OleDragDrop::createDataObject(items, desktop, DROPEFFECT_MOVE);
    ASSERT_NE(data, nullptr);
    auto* target = new RecordingTarget();
    ScriptedDrag::target = target;
    Callback callback;
    auto* source = new OleDragDrop::DropSource(&callback);
    DWORD effect = 0;
    EXPECT_EQ(OleDragDrop::doDragDrop(data, source, DROPEFFECT_MOVE | DROPEFFECT_COPY, &effect), DRAGDROP_S_DROP);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_MOVE));
    // One question for each poll with the button held; the third poll reports the release and is
    // decided without the callback.
    EXPECT_EQ(callback.asked, 2);
    ASSERT_EQ(target->drops, 1);
    ASSERT_EQ(target->dropItems, 2);
    EXPECT_EQ(target->itemBytes[0], bytesOf(files.lists[0]));
    EXPECT_EQ(target->itemBytes[1], bytesOf(files.lists[1]));
    EXPECT_EQ(target->dropX, 5);

    source->Release();
    target->Release();
    // Zero shows that neither the drag nor the target kept a reference to the data object.
    EXPECT_EQ(data->Release(), 0u);
}

TEST_F(OleDragLoop, EscapeCancelsWithoutAskingTheCallback)
{
    ShellFiles files;
    ASSERT_TRUE(files.add(L"drag esc.txt"));
    ArrayHeap<ItemIDList> items;
    fillArray(items, files.lists);
    OleDragDrop::DataObject* data =
        OleDragDrop::createDataObject(items, ItemIDList::fromSpecialFolder(CSIDL_DESKTOP), DROPEFFECT_MOVE);
    ASSERT_NE(data, nullptr);
    auto* target = new RecordingTarget();
    ScriptedDrag::target = target;
    ScriptedDrag::pressEscape = true;
    Callback callback;
    auto* source = new OleDragDrop::DropSource(&callback);
    // Starts as a copy, so that the DROPEFFECT_NONE expected below must have been written during
    // the drag.
    DWORD effect = DROPEFFECT_COPY;
    EXPECT_EQ(OleDragDrop::doDragDrop(data, source, DROPEFFECT_MOVE | DROPEFFECT_COPY, &effect), DRAGDROP_S_CANCEL);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    EXPECT_EQ(callback.asked, 0);
    EXPECT_EQ(target->drops, 0);
    // The target had accepted the drag at DragEnter, so this shows that the cancelled loop reached
    // it through DragLeave.
    EXPECT_FALSE(target->isDragging());
    source->Release();
    target->Release();
    data->Release();
}
