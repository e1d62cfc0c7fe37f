// Test tools of the desktop items: a folder model and items of the test's own, a fake window,
// a scratch folder with files of known sizes and times, and the classification the room
// manager gives (file, folder, drive, registered items).
#pragma once

#include "core/String.h"
#include "ShellTestFiles.h"
#include "items/FolderManager.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// The test's classification: file-system files 2, folders 1, drives 0x2000, registered root
// items 4; anything else 0.
int testClassify(const ItemIDList& absolute, const ShellFolder* parent);

// A window of the test: a real top-level window, slots and settings the test sets.
class FakeWindow : public FolderWindow
{
public:
    FakeWindow();
    ~FakeWindow() override;

    HWND getHandle() override { return handle; }
    int takeNotifySlot(FolderManager* model) override;
    void freeNotifySlot(int message) override;
    void wake() override { ++wakes; }
    void forgetDropped() override { ++forgets; }
    void resetPointerState() override { ++resets; }
    void setPlacingAtCursor() override { ++placings; }
    void setMenuItem(void* item) override { menuItem = item; }
    void showTooltip(TooltipInterface* tooltip) override { shownTooltip = tooltip; }
    bool isDialogWindow(HWND window) override { return window && window == dialog; }
    bool isCoveredBySpace(const vec3d& point) override { return point.z > 100.0f; }
    // x and y as they are.
    bool projectToBackBuffer(const vec3d& point, vec2d& pixel) override;
    bool showsFileExtensions() override { return extensionsShown; }
    bool opensFoldersInSpaces() override { return foldersInSpaces; }
    void openRenameDialog(RenameInterface* object) override { renamed = object; }

    // Hands the window's queued shell notifications to their models; the number handed.
    int deliver(DWORD waitMs);

    HWND handle;
    HWND dialog = nullptr;
    FolderManager* slots[8] = {};
    int wakes = 0, forgets = 0, resets = 0, placings = 0, delivered = 0;
    void* menuItem = nullptr;
    TooltipInterface* shownTooltip = nullptr;
    RenameInterface* renamed = nullptr;
    bool extensionsShown = false;
    bool foldersInSpaces = true;
};

class TestFolder;

class TestItem : public FolderManager::Item
{
public:
    TestItem(FolderManager* manager, const ItemIDList& child) : Item(manager, child) {}
    void onRenamed() override { ++renames; }
    bool hitTest(const PointerContext*) override { return false; }
    bool getTooltipAnchor(vec3d& position) override
    {
        position = anchor;
        return hasAnchor;
    }
    std::wstring name() const
    {
        wchar_t buffer[ItemIDList::nameSize];
        return getDisplayName(buffer);
    }

    int renames = 0;
    vec3d anchor;
    bool hasAnchor = true;
};

class TestFolder : public FolderManager
{
public:
    TestFolder() : FolderManager(nullptr) {}
    ~TestFolder() override { clear(); }

    Item* createItem(const ItemIDList& child) override { return new TestItem(this, child); }
    void onFolderDeleted() override { ++folderDeletions; }
    void onKey(int) override {}
    void onItemsChanged(History&) override { ++itemChanges; }
    void onNavigated(History*, const ItemIDList*) override { ++navigations; }
    bool getTooltipAnchor(vec3d&) override { return false; }
    bool isRoomFolder() const override { return roomFolder; }

    TestItem* item(int i) { return static_cast<TestItem*>(getItems()[i]); }
    // The item of that display name; null when none.
    TestItem* find(const std::wstring& name);
    // Display names in item order.
    std::vector<std::wstring> names();
    // Shows the folder of a path and reloads.
    void show(const std::wstring& path);

    int folderDeletions = 0, itemChanges = 0, navigations = 0;
    bool roomFolder = false;
};

// COM, the test's classification and window, and a fresh scratch folder per test.
class ItemsTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Path of a name in the scratch folder.
    std::wstring at(const std::wstring& name) const { return folder + L"\\" + name; }
    // A file of size bytes with a last-write (and creation) time of the given day of 2020.
    void makeFile(const std::wstring& name, int size, int day = 1, DWORD attributes = FILE_ATTRIBUTE_NORMAL);
    // A shortcut file to a target path.
    void makeLink(const std::wstring& name, const std::wstring& target);
    // Waits until the model's watch brought the item of that name (or its absence); false
    // when it did not within the time.
    bool waitFor(TestFolder& model, const std::wstring& name, bool present, DWORD timeoutMs = 5000);

    std::wstring folder;
    FakeWindow* window = nullptr;

public:
    static FakeWindow* currentWindow;
};

// Counts the shell file operations, answers their confirmations with yes, and can answer
// them as aborted instead.
struct FileOperationSpy
{
    FileOperationSpy();
    ~FileOperationSpy();
    static int WINAPI call(LPSHFILEOPSTRUCTW operation);

    static int calls;
    static bool abort;
    static std::vector<std::wstring> sources;
    static UINT lastFunction;
    static FILEOP_FLAGS lastFlags;
    // Runs inside the operation (a nested request, for example).
    static void (*during)();
};
