// Shell folders: the desktop folder's items by kind, enumeration and counting of a folder
// of the test's own (files, subfolders, hidden files), names, attributes and icons of
// items, and sharing and releasing the folder interface.
#include "platform/ShellFolder.h"

#include "core/String.h"
#include "platform/ItemIDList.h"

#include "ComTest.h"
#include "ShellTestFiles.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Gathers the in-folder parsing names of the enumerated items and keeps the lists.
struct NameCollector : ShellFolder::EnumMethod
{
    // Only a reference is kept, so the folder must outlive the collector.
    explicit NameCollector(const ShellFolder& folder) : folder(folder) {}
    void onItem(ItemIDList& item, void* parameter) override
    {
        parameters.push_back(parameter);
        contexts.push_back(enumContext);
        // Count and name are read before the list is moved away at the end; after the move, item
        // no longer holds the list they describe.
        itemCounts.push_back(ItemIDList::countItems(item.getRaw()));
        // Starts empty because displayNameOf leaves the buffer alone on failure; a failed name is
        // then recorded as empty text and not as stray memory.
        wchar_t name[MAX_PATH] = L"";
        folder.displayNameOf(item, SHGDN_INFOLDER | SHGDN_FORPARSING, name);
        names.push_back(name);
        // Takes the list itself; the enumeration frees what is left.
        lists.push_back(std::move(item));
    }
    // The order of enumeration is the shell's choice, so comparisons need a sorted copy. The names
    // member itself stays unsorted, because its indices must keep matching those of lists.
    std::vector<std::wstring> sorted() const
    {
        std::vector<std::wstring> result = names;
        std::sort(result.begin(), result.end());
        return result;
    }

    const ShellFolder& folder;
    // The vectors run in parallel: onItem appends one entry to each, so index i describes the same
    // item in all of them. child() depends on this when it finds a name and returns the list at
    // the same index.
    std::vector<std::wstring> names;
    std::vector<void*> parameters;
    std::vector<INT_PTR> contexts;
    std::vector<int> itemCounts;
    std::vector<ItemIDList> lists;
};

// Accepts only items whose name ends in ".txt".
struct TextFilter : ShellFolder::EnumMethod
{
    explicit TextFilter(const ShellFolder& folder) : folder(folder) {}
    void onItem(ItemIDList&, void*) override { ++onItemCalls; }
    // Only count() asks this; enumerate passes items to onItem without it, as
    // CountAsksTheFilterAndNeverOnItem checks.
    bool accept(const ItemIDList& item) override
    {
        wchar_t name[MAX_PATH] = L"";
        folder.displayNameOf(item, SHGDN_INFOLDER | SHGDN_FORPARSING, name);
        size_t length = wcslen(name);
        // The length test comes first so that name + length - 4 cannot point before the buffer.
        // For "alpha.txt" the length is 9, and the comparison starts at offset 5. A bare ".txt"
        // has length 4 and is refused.
        return length > 4 && wcscmp(name + length - 4, L".txt") == 0;
    }
    const ShellFolder& folder;
    int onItemCalls = 0;
};

struct CountOnly : ShellFolder::EnumMethod
{
    // The item is not taken, so its list stays with the enumeration. The struct does not override
    // accept, which lets the tests see the default filter.
    void onItem(ItemIDList&, void*) override { ++calls; }
    int calls = 0;
};

// COM for the test's thread.
class ShellFolderCom : public ComTest
{
};

// A folder on the desktop with two files, a hidden file and a subfolder; removed after.
class ShellFolderFiles : public ShellFolderCom
{
protected:
    void SetUp() override
    {
        // COM is set up before any shell call below, and TearDown undoes the steps in the opposite
        // order.
        ShellFolderCom::SetUp();
        path = desktopPath() + L"\\shell-folder";
        // Removes what an interrupted run may have left; otherwise CreateDirectoryW would fail
        // because the folder exists.
        removeTree(path);
        ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
        writeFile(path + L"\\alpha.txt", "data", FILE_ATTRIBUTE_NORMAL);
        writeFile(path + L"\\beta.dat", "data", FILE_ATTRIBUTE_NORMAL);
        writeFile(path + L"\\hidden.txt", "data", FILE_ATTRIBUTE_HIDDEN);
        ASSERT_TRUE(CreateDirectoryW((path + L"\\sub").c_str(), nullptr));
        // The inner file must not show up in the folder's own enumeration, so the expected total
        // stays at four items: two plain files, one hidden file and sub.
        writeFile(path + L"\\sub\\inner.txt", "data", FILE_ATTRIBUTE_NORMAL);
        // The list is absolute, counted from the desktop. Tests join it with a child's relative
        // list to get the absolute list of that child.
        list = ItemIDList::fromPath(path.c_str());
        ASSERT_FALSE(list.isEmpty());
        folder = ShellFolder::fromItemIDList(list);
        ASSERT_FALSE(folder.isEmpty());
    }
    void TearDown() override
    {
        // The interface has to be let go while COM is still up. Left to the member's destructor,
        // the release would come after the base TearDown.
        folder.release();
        removeTree(path);
        ShellFolderCom::TearDown();
    }
    // The item of the folder with the given in-folder name (empty when absent).
    ItemIDList child(const wchar_t* name)
    {
        // Hidden items are included so that hidden.txt can be found too. The match is moved out of
        // the local collector, which frees the remaining lists when it goes out of scope.
        NameCollector all(folder);
        folder.enumerate(all, ShellFolder::itemFlags(true), nullptr, 0);
        for (size_t i = 0; i < all.names.size(); ++i)
            if (all.names[i] == name)
                return std::move(all.lists[i]);
        return ItemIDList();
    }

    std::wstring path;
    ItemIDList list;
    ShellFolder folder;
};

} // namespace

TEST_F(ShellFolderFiles, EnumeratesItemsByTheFlags)
{
    struct FlagCase {
        DWORD flags;
        // Names must be written in sorted order, because they are compared with sorted().
        std::vector<std::wstring> names;
    };
    const FlagCase cases[] = {
        {ShellFolder::itemFlags(false), {L"alpha.txt", L"beta.dat", L"sub"}},
        {ShellFolder::itemFlags(true), {L"alpha.txt", L"beta.dat", L"hidden.txt", L"sub"}},
        {SHCONTF_FOLDERS, {L"sub"}},
        {SHCONTF_NONFOLDERS, {L"alpha.txt", L"beta.dat"}},
        {SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, {L"alpha.txt", L"beta.dat", L"hidden.txt"}},
    };
    for (const FlagCase& c : cases) {
        NameCollector collector(folder);
        folder.enumerate(collector, c.flags, nullptr, 0);
        EXPECT_EQ(collector.sorted(), c.names) << "flags " << c.flags;
        // count() walks the same items as enumerate, so both must agree for each set of flags; a
        // null filter counts everything.
        EXPECT_EQ(folder.count(c.flags, nullptr), int(c.names.size())) << "flags " << c.flags;
    }
    EXPECT_EQ(ShellFolder::itemFlags(false), DWORD(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS));
    EXPECT_EQ(ShellFolder::itemFlags(true), DWORD(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN));
}

TEST_F(ShellFolderFiles, ItemsComeRelativeWithTheCallersParameterAndContext)
{
    NameCollector collector(folder);
    // A value that differs from the 42 passed below, so the check on contexts shows that enumerate
    // stored its own argument before the first onItem call.
    collector.enumContext = -5;
    int parameter = 0;
    folder.enumerate(collector, ShellFolder::itemFlags(false), &parameter, 42);
    ASSERT_EQ(collector.names.size(), 3u);
    for (size_t i = 0; i < collector.names.size(); ++i) {
        EXPECT_EQ(collector.parameters[i], &parameter);
        EXPECT_EQ(collector.contexts[i], 42);
        // One item means that the list is relative to the folder; an absolute list would also hold
        // the items leading to it.
        EXPECT_EQ(collector.itemCounts[i], 1);
        // The folder's list and the item make the item's absolute list.
        std::wstring full = path + L"\\" + collector.names[i];
        EXPECT_TRUE(ItemIDList::isEqual(ItemIDList::concat(list, collector.lists[i]),
                                        ItemIDList::fromPath(full.c_str())))
            << narrow(full);
    }
    // The lists the receiver took stay its own after the enumeration.
    for (const ItemIDList& item : collector.lists)
        EXPECT_GT(ItemIDList::getSize(item.getRaw()), 2);
}

TEST_F(ShellFolderFiles, CountAsksTheFilterAndNeverOnItem)
{
    TextFilter filter(folder);
    // Without hidden items only alpha.txt passes, as beta.dat and sub have other endings. With
    // them hidden.txt passes as well, which gives 2.
    EXPECT_EQ(folder.count(ShellFolder::itemFlags(false), &filter), 1);
    EXPECT_EQ(folder.count(ShellFolder::itemFlags(true), &filter), 2);
    EXPECT_EQ(filter.onItemCalls, 0);

    // The default filter takes every item; enumerate does not consult it.
    CountOnly every;
    EXPECT_EQ(folder.count(ShellFolder::itemFlags(true), &every), 4);
    EXPECT_EQ(every.calls, 0);
    // The filter accepts just two of the four items, yet onItem runs four times, since enumerate
    // does not ask accept.
    folder.enumerate(filter, ShellFolder::itemFlags(true), nullptr, 0);
    EXPECT_EQ(filter.onItemCalls, 4);
}

TEST_F(ShellFolderFiles, EmptyFolderEnumeratesNothingButTakesTheContext)
{
    ShellFolder empty;
    // A default-constructed ShellFolder is the desktop, so an empty one has to be made by
    // releasing it.
    empty.release();
    ASSERT_TRUE(empty.isEmpty());
    CountOnly method;
    empty.enumerate(method, ShellFolder::itemFlags(true), nullptr, 7);
    EXPECT_EQ(method.calls, 0);
    // The context is stored even though there is nothing to enumerate, so a receiver does not keep
    // the value of an earlier call.
    EXPECT_EQ(method.enumContext, 7);
    EXPECT_EQ(empty.count(ShellFolder::itemFlags(true), nullptr), 0);

    // A folder without items.
    ShellFolder sub = ShellFolder::fromItemIDList(ItemIDList::fromPath((path + L"\\sub").c_str()));
    // The file is deleted after the folder was bound, and the enumeration reads the folder as it
    // is at the time of the call.
    ASSERT_TRUE(DeleteFileW((path + L"\\sub\\inner.txt").c_str()));
    sub.enumerate(method, ShellFolder::itemFlags(true), nullptr, 0);
    EXPECT_EQ(method.calls, 0);
    EXPECT_EQ(sub.count(ShellFolder::itemFlags(true), nullptr), 0);
}

TEST_F(ShellFolderFiles, AttributesOfFilesFoldersAndHiddenFiles)
{
    const ULONG mask = SFGAO_FILESYSTEM | SFGAO_FOLDER | SFGAO_HIDDEN | SFGAO_STREAM;
    ULONG file = folder.getAttributesOf(child(L"alpha.txt"), mask);
    EXPECT_TRUE(file & SFGAO_FILESYSTEM);
    EXPECT_FALSE(file & (SFGAO_FOLDER | SFGAO_HIDDEN));
    ULONG sub = folder.getAttributesOf(child(L"sub"), mask);
    EXPECT_TRUE(sub & SFGAO_FOLDER);
    EXPECT_TRUE(sub & SFGAO_FILESYSTEM);
    EXPECT_TRUE(folder.getAttributesOf(child(L"hidden.txt"), mask) & SFGAO_HIDDEN);

    EXPECT_EQ(folder.getAttributesOf(ItemIDList(), mask), 0u);
    ShellFolder empty;
    empty.release();
    // The child comes from the bound folder and is valid, so the zero can only be due to the empty
    // folder.
    EXPECT_EQ(empty.getAttributesOf(child(L"alpha.txt"), mask), 0u);
}

TEST_F(ShellFolderFiles, DisplayNamesLeaveTheBufferOnFailure)
{
    wchar_t name[MAX_PATH];
    // On success the result is the caller's own buffer, which lets the call be used directly in an
    // expression.
    EXPECT_EQ(folder.displayNameOf(child(L"alpha.txt"), SHGDN_NORMAL, name), name);
    EXPECT_STREQ(name, L"alpha.txt");
    EXPECT_STREQ(folder.displayNameOf(child(L"sub"), SHGDN_FORPARSING, name), (path + L"\\sub").c_str());
    // An empty child names the folder itself.
    EXPECT_STREQ(folder.displayNameOf(ItemIDList(), SHGDN_FORPARSING, name), path.c_str());

    ShellFolder empty;
    empty.release();
    wcscpy(name, L"kept");
    const wchar_t* result = empty.displayNameOf(child(L"alpha.txt"), SHGDN_NORMAL, name);
    // On failure the result is a separate empty string and the buffer keeps its old text. Callers
    // must therefore use the returned pointer and not assume that the buffer was filled.
    EXPECT_NE(result, name);
    EXPECT_STREQ(result, L"");
    EXPECT_STREQ(name, L"kept");
}

TEST_F(ShellFolderFiles, IconIndexComesFromTheFolderOrIsMissing)
{
    // -1 marks a missing index, because 0 is a valid position in the system image list.
    EXPECT_EQ(folder.getIconIndex(ItemIDList()), -1);
    ShellFolder empty;
    empty.release();
    EXPECT_EQ(empty.getIconIndex(child(L"alpha.txt")), -1);

    // Where the folder answers, its index is the system image list's.
    IShellIcon* icons = nullptr;
    // Not every folder offers IShellIcon, so the expected index depends on this query. On success
    // it adds a reference, which the else branch releases.
    HRESULT hr = folder.getInterface()->QueryInterface(IID_IShellIcon, reinterpret_cast<void**>(&icons));
    int index = folder.getIconIndex(child(L"alpha.txt"));
    if (FAILED(hr)) {
        EXPECT_EQ(index, -1);
    } else {
        icons->Release();
        SHFILEINFOW info;
        memset(&info, 0, sizeof info);
        // The shell looks up the icon from an absolute list, so the folder's list and the child
        // are joined first.
        ItemIDList::concat(list, child(L"alpha.txt")).getFileInfo(SHGFI_SYSICONINDEX, info);
        EXPECT_EQ(index, info.iIcon);
    }
}

TEST_F(ShellFolderFiles, CopiesShareTheFolderAndReleaseTheirOwnReference)
{
    ShellFolder copy(folder);
    EXPECT_EQ(copy.getInterface(), folder.getInterface());
    ShellFolder assigned;
    assigned = folder;
    EXPECT_EQ(assigned.getInterface(), folder.getInterface());
    // Assigning to itself must not drop the reference before taking it again; the interface has to
    // be the same and still usable afterwards.
    assigned.assign(assigned);
    EXPECT_EQ(assigned.getInterface(), folder.getInterface());

    // Each holder owns one reference: the others keep working after one lets go.
    folder.release();
    copy.release();
    EXPECT_EQ(assigned.count(ShellFolder::itemFlags(true), nullptr), 4);

    ShellFolder moved(std::move(assigned));
    // A move hands over the reference without adding one, so the source must end up empty;
    // otherwise both destructors would release the same reference.
    EXPECT_TRUE(assigned.isEmpty());
    EXPECT_EQ(moved.count(ShellFolder::itemFlags(true), nullptr), 4);
    ShellFolder target;
    target = std::move(moved);
    EXPECT_TRUE(moved.isEmpty());
    EXPECT_EQ(target.count(ShellFolder::itemFlags(true), nullptr), 4);
}

TEST_F(ShellFolderFiles, BindAndResetReplaceTheFolder)
{
    ShellFolder shell;
    wchar_t name[MAX_PATH];
    // The empty list names the folder itself, which shows that a new ShellFolder starts as the
    // desktop.
    EXPECT_STREQ(shell.displayNameOf(ItemIDList(), SHGDN_FORPARSING, name), desktopPath().c_str());

    EXPECT_EQ(shell.bind(list), S_OK);
    EXPECT_EQ(shell.count(ShellFolder::itemFlags(false), nullptr), 3);

    // A file is no folder: the bind fails and leaves the folder empty.
    ItemIDList file = ItemIDList::fromPath((path + L"\\alpha.txt").c_str());
    // The folder bound before is gone as well: after a failed bind the object does not fall back
    // to its previous folder, so callers must check the result or isEmpty.
    EXPECT_TRUE(FAILED(shell.bind(file)));
    EXPECT_TRUE(shell.isEmpty());
    EXPECT_TRUE(ShellFolder::fromItemIDList(ItemIDList()).isEmpty());

    // Starts from the empty state left by the failed bind, which shows that reset does not need a
    // folder to begin with.
    EXPECT_TRUE(shell.reset());
    EXPECT_STREQ(shell.displayNameOf(ItemIDList(), SHGDN_FORPARSING, name), desktopPath().c_str());
}

// The desktop shows the system's root items, the drives' root and the desktop's own files.
TEST_F(ShellFolderFiles, DesktopItemsHaveTheirKinds)
{
    // Both files lie next to the fixture's folder and not in it, so the tree removal in TearDown
    // does not reach them and the test deletes them at its end.
    std::wstring loose = desktopPath() + L"\\shell-folder-loose.txt";
    writeFile(loose, "data", FILE_ATTRIBUTE_NORMAL);
    std::wstring hidden = desktopPath() + L"\\shell-folder-hidden.txt";
    writeFile(hidden, "data", FILE_ATTRIBUTE_HIDDEN);

    ShellFolder desktop;
    struct Collect : ShellFolder::EnumMethod
    {
        // Taking the lists lets the loop below examine the items after the enumeration has ended.
        void onItem(ItemIDList& item, void*) override { items.push_back(std::move(item)); }
        std::vector<ItemIDList> items;
    };
    for (bool withHidden : {false, true}) {
        Collect collect;
        desktop.enumerate(collect, ShellFolder::itemFlags(withHidden), nullptr, 0);
        // Declared inside the loop so that the second pass has to find each item again and cannot
        // inherit a hit from the first.
        bool computer = false, trash = false, drive = false, looseFile = false, hiddenFile = false,
             ourFolder = false;
        for (const ItemIDList& item : collect.items) {
            wchar_t name[MAX_PATH];
            desktop.displayNameOf(item, SHGDN_FORPARSING, name);
            SHDESCRIPTIONID kind;
            memset(&kind, 0, sizeof kind);
            ASSERT_EQ(item.getDescriptionId(kind), S_OK) << narrow(name);
            switch (kind.dwDescriptionId) {
            case SHDID_ROOT_REGITEM:
                // Root items share one description id and are told apart by class id. The flags
                // are joined with |= because each item is tested in turn and a later mismatch must
                // not clear an earlier match.
                computer |= IsEqualGUID(kind.clsid, CLSID_MyComputer) != 0;
                trash |= IsEqualGUID(kind.clsid, CLSID_RecycleBin) != 0;
                break;
            case SHDID_COMPUTER_FIXED:
                drive = true;
                break;
            case SHDID_FS_FILE:
                // Windows paths ignore case, and the shell may spell the path differently from the
                // test.
                looseFile |= _wcsicmp(name, loose.c_str()) == 0;
                hiddenFile |= _wcsicmp(name, hidden.c_str()) == 0;
                break;
            case SHDID_FS_DIRECTORY:
                ourFolder |= _wcsicmp(name, path.c_str()) == 0;
                break;
            }
        }
        EXPECT_TRUE(computer);
        EXPECT_TRUE(trash);
        EXPECT_TRUE(drive);
        EXPECT_TRUE(looseFile);
        EXPECT_TRUE(ourFolder);
        // The hidden file must appear in exactly the pass that asked for hidden items; the other
        // finds are expected in both passes.
        EXPECT_EQ(hiddenFile, withHidden);
    }
    SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(hidden.c_str());
    DeleteFileW(loose.c_str());
}
