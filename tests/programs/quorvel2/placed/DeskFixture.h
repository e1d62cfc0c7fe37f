// A room of the placed tests showing a folder "desk" of its own: two text files and the folder
// "dest", each an icon with a body.
#pragma once

#include "PlacedFixture.h"

#include "items/IconManager.h"
#include "items/IconManagerIcon.h"
#include "rooms/RoomSettings.h"

#include <string>

// Folders 1, files 2.
inline int deskClassify(const ItemIDList& absolute, const ShellFolder*)
{
    wchar_t path[MAX_PATH];
    // A shell item without a file system path belongs to neither kind and gets 0.
    if (!absolute.getPath(path))
        return 0;
    return (GetFileAttributesW(path) & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 2;
}

// A non-zero result is how SHFileOperationW reports failure. Nothing on disk is touched, so a test
// that installs this sees a move that was refused outright.
inline int WINAPI refuseFileOperation(LPSHFILEOPSTRUCTW)
{
    return ERROR_ACCESS_DENIED;
}

// Prepares the folder on disk, loads it into the room and lets the icons get their bodies, so a
// test starts with three icons that can be used at once.
class DeskTest : public PlacedTest
{
protected:
    void SetUp() override
    {
        PlacedTest::SetUp();
        // A skip in the base SetUp returns only from that function, so the rest of the preparation
        // has to be stopped here.
        if (IsSkipped())
            return;
        savedClassify = FolderManager::classifyFolder;
        // Must be in place before the icons are loaded, so that the items are sorted into folders
        // and files by the rule above.
        FolderManager::classifyFolder = deskClassify;
        decoManager = manager;
        desk = folder / L"desk";
        CreateDirectoryW(desk.c_str(), nullptr);
        CreateDirectoryW((desk + L"\\dest").c_str(), nullptr);
        for (const wchar_t* name : {L"a.txt", L"b.txt"}) {
            HANDLE file = CreateFileW((desk + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, file);
            CloseHandle(file);
        }
        // The icon manager finds its folder through the room's settings, so this comes before
        // load.
        room->getSettings()->folder = String(desk.c_str());
        icons = room->getIconManager();
        icons->load(nullptr);
        run(40);
        for (const wchar_t* name : {L"a.txt", L"b.txt", L"dest"})
            ASSERT_NE(nullptr, body(name)) << "no icon body for " << std::wstring(name);
    }

    void TearDown() override
    {
        // Reset here so that a test may replace the file operation without restoring it, even when
        // an assertion ends it early.
        FolderManager::fileOperation = SHFileOperationW;
        FolderManager::classifyFolder = savedClassify;
        decoManager = nullptr;
        PlacedTest::TearDown();
    }

    IconManager::Icon* icon(const std::wstring& name)
    {
        wchar_t buffer[ItemIDList::nameSize];
        for (int i = 0; i < icons->getItemCount(); ++i)
            if (name == icons->getItems()[i]->getDisplayName(buffer))
                return static_cast<IconManager::Icon*>(icons->getItems()[i]);
        return nullptr;
    }
    // Null when the icon, its decoration or the rigid body does not exist. The lookup is done anew
    // on each call, so ask again after a step that may have replaced the decoration.
    Decoration* body(const std::wstring& name)
    {
        IconManager::Icon* found = icon(name);
        Decoration* decoration = found ? found->getDecoration() : nullptr;
        return decoration && decoration->getBody() && decoration->getBody()->hasBody() ? decoration : nullptr;
    }
    static vec3d centreOf(Decoration* decoration)
    {
        bbox3d box;
        decoration->getBounds(box);
        return vec3d(0.5f * (box.min.x + box.max.x), 0.5f * (box.min.y + box.max.y), 0.5f * (box.min.z + box.max.z));
    }
    bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

    // Selects the two text files and drops them onto the folder icon.
    void dropBothOnFolder()
    {
        // Clears what an earlier step left selected, so that exactly the two files are dropped.
        icons->unselectAll();
        icon(L"a.txt")->setSelected(true, false);
        icon(L"b.txt")->setSelected(true, false);
        ASSERT_EQ(1, icons->dropSelectedOn(icon(L"dest")));
    }

    int (*savedClassify)(const ItemIDList&, const ShellFolder*) = nullptr;
    std::wstring desk;
    IconManager* icons = nullptr;
};

