// Copy, cut and paste through the real OLE clipboard with files of the test's own desktop
// folder; the clipboard's drop effect, shell items and text; drop-target registration.
#include "platform/Clipboard.h"

#include "ClipboardTestTools.h"
#include "core/ArrayHeap.h"
#include "core/String.h"
#include "platform/ClipboardFormat.h"
#include "platform/ItemIDList.h"
#include "platform/OleDataObject.h"
#include "platform/OleDragDrop.h"
#include "platform/OleDropTarget.h"

#include <gtest/gtest.h>

#include <shlobj.h>

using namespace ClipboardTestTools;
using WinShell::OleDragDrop;

namespace {

// OLE for the test's thread; the clipboard is emptied before and after.
class OleClipboard : public testing::Test
{
protected:
    void SetUp() override
    {
        ole = OleInitialize(nullptr);
        ASSERT_TRUE(SUCCEEDED(ole));
        Clipboard::empty();
    }
    // Also runs when SetUp failed. The clipboard is emptied while OLE is still up, and
    // OleUninitialize is called only to match an OleInitialize that succeeded.
    void TearDown() override
    {
        Clipboard::empty();
        if (SUCCEEDED(ole))
            OleUninitialize();
    }

    // The formats of the data object, as enumerated.
    static std::vector<UINT> formatsOf(IDataObject* data)
    {
        std::vector<UINT> ids;
        IEnumFORMATETC* e = nullptr;
        if (FAILED(data->EnumFormatEtc(DATADIR_GET, &e)))
            return ids;
        FORMATETC f;
        // Asks for one format at a time; anything but S_OK ends the list. The order is kept, as
        // the tests compare it.
        while (e->Next(1, &f, nullptr) == S_OK)
            ids.push_back(f.cfFormat);
        e->Release();
        return ids;
    }

    // The bytes of a format of the OLE clipboard; empty when it is not there.
    static Bytes oleClipboardBytes(UINT format)
    {
        IDataObject* data = nullptr;
        if (FAILED(OleGetClipboard(&data)))
            return Bytes();
        FORMATETC request = {CLIPFORMAT(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium;
        Bytes bytes;
        if (data->GetData(&request, &medium) == S_OK) {
            // The bytes are copied out before the medium is released, since the release may free
            // the block.
            if (medium.tymed == TYMED_HGLOBAL)
                bytes = contentOf(medium.hGlobal);
            ReleaseStgMedium(&medium);
        }
        data->Release();
        return bytes;
    }

    // Starts as a failure, so TearDown does not uninitialise OLE unless SetUp got that far.
    HRESULT ole = E_FAIL;
};

// Puts bytes on the clipboard in a format through the Win32 clipboard.
bool putOnClipboard(UINT format, const Bytes& bytes)
{
    if (!OpenClipboard(nullptr))
        return false;
    EmptyClipboard();
    // Once this succeeds the system owns the block, so it is not freed here.
    bool put = SetClipboardData(format, blockOf(bytes)) != nullptr;
    CloseClipboard();
    return put;
}

} // namespace

TEST_F(OleClipboard, CopiedDesktopFilesArePastedBack)
{
    ShellFiles files;
    ASSERT_TRUE(files.add(L"copy one.txt"));
    ASSERT_TRUE(files.add(L"copy two.txt"));
    ArrayHeap<ItemIDList> items;
    fillArray(items, files.lists);
    ItemIDList desktop = ItemIDList::fromSpecialFolder(CSIDL_DESKTOP);

    OleDragDrop::DataObject* data = OleDragDrop::createDataObject(items, desktop, DROPEFFECT_COPY);
    ASSERT_NE(data, nullptr);
    UINT shellIdList = RegisterClipboardFormatW(ClipboardFormat::shellIdListName);
    // The order counts: the comparison below is of whole vectors, with the shell list first and
    // the wide file name last.
    std::vector<UINT> offered = {shellIdList, CF_HDROP, RegisterClipboardFormatW(ClipboardFormat::dropEffectName),
                                 RegisterClipboardFormatW(ClipboardFormat::fileNameName),
                                 RegisterClipboardFormatW(ClipboardFormat::fileNameWName)};
    EXPECT_EQ(formatsOf(data), offered);
    // With the flag on, the call also gives up the caller's reference, so data is not used or
    // released after this.
    ASSERT_TRUE(OleDragDrop::setClipboard(data, true));

    // Link is added to the effect asked for: 1 | 4 = 5.
    EXPECT_EQ(Clipboard::readDropEffect(), DROPEFFECT_COPY | DROPEFFECT_LINK);
    ArrayHeap<ItemIDList> pasted;
    ASSERT_TRUE(Clipboard::readShellItems(pasted));
    ASSERT_EQ(pasted.getCount(), 2);
    for (int i = 0; i < 2; ++i) {
        wchar_t name[MAX_PATH];
        pasted.at(i)->getDisplayName(name, SHGDN_FORPARSING);
        EXPECT_EQ(std::wstring(name), files.paths[i]);
    }

    // The file list and the names through the OLE clipboard.
    Bytes drop = oleClipboardBytes(CF_HDROP);
    // At least the 20 header bytes and two wide characters; the block may be larger than what was
    // written.
    ASSERT_GE(drop.size(), 24u);
    EXPECT_EQ(wordAt(drop, 0), 20u);
    EXPECT_EQ(wordAt(drop, 16), 1u);
    std::wstring names(reinterpret_cast<const wchar_t*>(drop.data() + 20), (drop.size() - 20) / 2);
    // The 3 counts one zero after each path and the one that ends the list. Whatever follows in
    // the block is left out of the comparison.
    EXPECT_EQ(names.substr(0, files.paths[0].size() + files.paths[1].size() + 3),
              files.paths[0] + L'\0' + files.paths[1] + L'\0' + L'\0');
    EXPECT_EQ(oleClipboardBytes(RegisterClipboardFormatW(ClipboardFormat::fileNameWName)),
              wideBytes(files.paths[0] + L'\0'));
}

TEST_F(OleClipboard, CutOffersMoveAndLink)
{
    ShellFiles files;
    ASSERT_TRUE(files.add(L"cut one.txt"));
    ArrayHeap<ItemIDList> items;
    fillArray(items, files.lists);
    OleDragDrop::DataObject* data =
        OleDragDrop::createDataObject(items, ItemIDList::fromSpecialFolder(CSIDL_DESKTOP), DROPEFFECT_MOVE);
    ASSERT_NE(data, nullptr);
    // The flag off: the caller's reference stays and is given up here.
    ASSERT_TRUE(OleDragDrop::setClipboard(data, false));
    // A count of zero shows that the clipboard kept no reference to the object, yet the effect can
    // still be read from it afterwards.
    EXPECT_EQ(data->Release(), 0u);
    EXPECT_EQ(Clipboard::readDropEffect(), DROPEFFECT_MOVE | DROPEFFECT_LINK);
}

TEST_F(OleClipboard, ItemsOfTheAllUsersDesktopAreOfferedWithoutShellIdList)
{
    // Writing to this folder can need rights that the test's user lacks, so a failure to add the
    // file skips the test.
    ShellFiles common(CSIDL_COMMON_DESKTOPDIRECTORY);
    if (!common.add(L"common clip.txt"))
        GTEST_SKIP() << "the all-users desktop folder cannot be written here";
    ArrayHeap<ItemIDList> items;
    fillArray(items, common.lists);
    OleDragDrop::DataObject* data =
        OleDragDrop::createDataObject(items, ItemIDList::fromSpecialFolder(CSIDL_DESKTOP), DROPEFFECT_COPY);
    ASSERT_NE(data, nullptr);
    std::vector<UINT> offered = formatsOf(data);
    // The usual five formats without the shell list, so the file list moves to the front.
    EXPECT_EQ(offered.size(), 4u);
    EXPECT_EQ(offered[0], UINT(CF_HDROP));
    ASSERT_TRUE(OleDragDrop::setClipboard(data, true));

    ArrayHeap<ItemIDList> pasted(1);
    // Without a shell list there is nothing to paste as items, even though the file list is there.
    // The array keeps its one entry.
    EXPECT_FALSE(Clipboard::readShellItems(pasted));
    EXPECT_EQ(pasted.getCount(), 1);
    EXPECT_EQ(Clipboard::readDropEffect(), DROPEFFECT_COPY | DROPEFFECT_LINK);
}

TEST_F(OleClipboard, EmptySelectionMakesNoDataObject)
{
    ArrayHeap<ItemIDList> none;
    // No items give a null object, and setClipboard answers null with false, so a caller can pass
    // the result on unchecked.
    EXPECT_EQ(OleDragDrop::createDataObject(none, ItemIDList(), DROPEFFECT_COPY), nullptr);
    EXPECT_FALSE(OleDragDrop::setClipboard(nullptr, true));
}

TEST_F(OleClipboard, EmptyClipboardHasNoDropEffectNorItems)
{
    ASSERT_TRUE(Clipboard::empty());
    // -1 sets "no effect there" apart from a stored effect of 0.
    EXPECT_EQ(Clipboard::readDropEffect(), -1);
    ArrayHeap<ItemIDList> items(2);
    EXPECT_FALSE(Clipboard::readShellItems(items));
    // The two entries from before the call are still there, so a failed read does not clear the
    // array.
    EXPECT_EQ(items.getCount(), 2);
    EXPECT_TRUE(OleDragDrop::readClipboardText().isEmpty());
}

TEST_F(OleClipboard, DropEffectIsMinusOneWhileAnotherThreadHoldsTheClipboard)
{
    ASSERT_TRUE(putOnClipboard(RegisterClipboardFormatW(ClipboardFormat::dropEffectName), Bytes({5, 0, 0, 0})));
    ASSERT_EQ(Clipboard::readDropEffect(), 5);

    // Keeps the clipboard open in a second thread until done is set. The window is created and
    // destroyed in that thread, because a window can be destroyed only by the thread that made it.
    struct Holder {
        HANDLE opened, done;
        static DWORD WINAPI run(void* p)
        {
            Holder* h = static_cast<Holder*>(p);
            HWND owner = CreateWindowExW(0, L"STATIC", L"holder", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                         GetModuleHandleW(nullptr), nullptr);
            BOOL open = OpenClipboard(owner);
            // Set even when the clipboard could not be opened, so that the test does not sit out
            // its wait; the checks that follow would then fail.
            SetEvent(h->opened);
            WaitForSingleObject(h->done, 10000);
            if (open)
                CloseClipboard();
            DestroyWindow(owner);
            return 0;
        }
    } holder = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HANDLE thread = CreateThread(nullptr, 0, Holder::run, &holder, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(holder.opened, 10000);
    // The effect is still on the clipboard, but it cannot be opened, which gives the same -1 as a
    // missing effect.
    EXPECT_EQ(Clipboard::readDropEffect(), -1);
    EXPECT_FALSE(Clipboard::empty());
    SetEvent(holder.done);
    // The thread has closed the clipboard by the time it ends, so the last read can open it. That
    // read still finds 5, as the refused empty() removed nothing.
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    CloseHandle(holder.opened);
    CloseHandle(holder.done);
    EXPECT_EQ(Clipboard::readDropEffect(), 5);
}

TEST_F(OleClipboard, TextIsReadByteForByteAsLatin1)
{
    // The space after \xE9 ends the escape; a hex digit there would be taken into it.
    const char text[] = "caf\xE9 au lait";
    // sizeof counts the terminating zero, which is the byte that the reader drops.
    ASSERT_TRUE(putOnClipboard(CF_TEXT, Bytes(text, text + sizeof text)));
    String read = OleDragDrop::readClipboardText();
    EXPECT_EQ(std::wstring(read.getText()), L"caf\u00e9 au lait");
}

TEST_F(OleClipboard, HostileShellIdListOnTheClipboardIsRefused)
{
    Bytes hostile;
    // Three children need a header of 4 * 5 = 20 bytes, but the block has 18. The offset
    // 0xFFFFFF00 also lies far past the end, while 16 points at the two zero bytes added last.
    putWord(hostile, 0, 3);
    putWord(hostile, 4, 16);
    putWord(hostile, 8, 0xFFFFFF00u);
    putWord(hostile, 12, 16);
    hostile.push_back(0);
    hostile.push_back(0);
    ASSERT_TRUE(putOnClipboard(RegisterClipboardFormatW(ClipboardFormat::shellIdListName), hostile));
    ArrayHeap<ItemIDList> items;
    EXPECT_FALSE(Clipboard::readShellItems(items));
    EXPECT_EQ(items.getCount(), 0);
}

namespace {

// The least that makes a usable target: it accepts every drag and ignores the drop. The references
// that the test reads are counted by the base class.
class CountingTarget : public OleDragDrop::DropTarget
{
public:
    bool acceptDrag(const ItemIDList&, ArrayHeap<ItemIDList>&, ArrayHeap<FILEDESCRIPTORW>&, const String&,
                    const String&) override
    {
        return true;
    }
    void onDrop(const ItemIDList&, ArrayHeap<ItemIDList>&, ArrayHeap<FILEDESCRIPTORW>&, const String&,
                const String&, DWORD, int, int) override
    {
    }
};

// Release returns the count that is left, so the pair reads it without changing it: 1 goes to 2
// and back, and 1 is returned. The caller must hold a reference, or the Release would destroy the
// object.
ULONG countOf(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

} // namespace

TEST_F(OleClipboard, DropTargetIsRegisteredWithItsOwnReference)
{
    HWND window = CreateWindowExW(0, L"STATIC", L"drop", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    auto* target = new CountingTarget();
    EXPECT_TRUE(OleDragDrop::registerDropTarget(target, window));
    // OLE holds a reference; the one taken for the query was given back.
    EXPECT_GE(countOf(target), 2u);
    // Revoked while the window still exists. OLE gives its reference back here, which leaves the
    // test's own for the final Release.
    EXPECT_EQ(RevokeDragDrop(window), S_OK);
    EXPECT_EQ(countOf(target), 1u);
    EXPECT_FALSE(OleDragDrop::registerDropTarget(nullptr, window));
    DestroyWindow(window);
    EXPECT_EQ(target->Release(), 0u);
}

TEST(ClipboardViewer, JoinsAndLeavesTheChain)
{
    HWND window = CreateWindowExW(0, L"STATIC", L"viewer", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    Clipboard clipboard;
    EXPECT_EQ(clipboard.getNextViewer(), nullptr);
    clipboard.startViewer(window);
    // The system returns the first window of the chain, and a new viewer joins at the front.
    EXPECT_EQ(GetClipboardViewer(), window);
    clipboard.stopViewer(window);
    // Other programs may have viewers in the chain, so the test asks only that this window is no
    // longer first, not that there is none.
    EXPECT_NE(GetClipboardViewer(), window);
    DestroyWindow(window);
}
