// The tutorial's lessons on file operations between the room and an Explorer window, and the
// practice files and folders they make on the desktop and remove again.
#include "shell/QVMiniTutorial.h"

#include "platform/ShellServices.h"

#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

namespace {

// Fresh names tried when a practice name is already taken.
constexpr int kNameTries = 16;

// A missing or unreadable path yields INVALID_FILE_ATTRIBUTES, which has every bit set, the
// directory bit included. Without the first test such a path would count as a folder.
bool isFolder(const String& path)
{
    const DWORD attributes = GetFileAttributesW(path.getText());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// False for a missing path as well as for a folder, so callers can use it to ask whether a file
// they made is still where they put it.
bool isFile(const String& path)
{
    const DWORD attributes = GetFileAttributesW(path.getText());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// An empty file at path, never over an existing one: a taken name is replaced by a fresh one.
bool makeEmptyFile(String& path, const std::function<String()>& freshName)
{
    // The first attempt uses the caller's name and later ones ask freshName. Because path is
    // passed by reference, the caller ends up holding the name that was really created, or the
    // last one tried on failure.
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        if (attempt > 0)
            path = freshName();
        // CREATE_NEW makes the existence test and the creation one step, so a file that appears in
        // between is not overwritten. Nothing is written before the handle is closed, which leaves
        // the zero size that folderHoldsOnly looks for.
        HANDLE file = CreateFileW(path.getText(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return true;
        }
        const DWORD error = GetLastError();
        // Only a name collision is worth another attempt. Another error, such as a denied access,
        // would most likely meet the next name too.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

// Counts what an enumeration delivers and keeps the latest item. With a count of 1, last is the
// folder's only item, which is the one case folderHoldsOnly reads it for. The item is moved out of
// the caller's variable.
class LastItem : public ShellFolder::EnumMethod
{
public:
    void onItem(ItemIDList& item, void*) override
    {
        ++count;
        last = std::move(item);
    }
    int count = 0;
    ItemIDList last;
};

} // namespace

// ---- Practice objects

String QVMiniTutorial::makeTestFolderPath()
{
    wchar_t name[MAX_PATH + 64];
    // _snwprintf writes no terminator when the text fills the given count, so the last element is
    // set by hand below. The suffix is four hex digits: a random value of 26 gives "(001A)".
    _snwprintf(name, MAX_PATH + 63, L"%ls\\%ls (%04X)", scene->desktopPath().getText(),
               scene->text(L"TestFolder").getText(), unsigned(rand() & 0xFFFF));
    name[MAX_PATH + 63] = 0;
    return String(name);
}

// Built like the folder's path, with .txt behind the suffix. The name may already be taken, as
// nothing is checked here; makeEmptyFile deals with that.
String QVMiniTutorial::makeTestFilePath()
{
    wchar_t name[MAX_PATH + 64];
    _snwprintf(name, MAX_PATH + 63, L"%ls\\%ls (%04X).txt", scene->desktopPath().getText(),
               scene->text(L"TestFile").getText(), unsigned(rand() & 0xFFFF));
    name[MAX_PATH + 63] = 0;
    return String(name);
}

// The scene is told of the change before the wait starts, so that it can pick up the new item.
// Callers take a null result as failure and clean up.
QVEntity* QVMiniTutorial::iconOfNewItem(const String& path)
{
    onMain([this] { scene->desktopChanged(); });
    return waitForIcon(path);
}

// Returns the icon of the practice file, or null after fading the text window and removing what
// was made, so a caller has only to return. withFolder decides whether that removal covers the
// practice folder too.
QVEntity* QVMiniTutorial::createTestFile(TestItems& items, bool withFolder)
{
    // The lesson's own file, still there, is used again.
    if (!(items.madeFile && isFile(items.file)))
        items.madeFile = makeEmptyFile(items.file, [this] { return makeTestFilePath(); });
    QVEntity* icon = items.madeFile ? iconOfNewItem(items.file) : nullptr;
    if (!icon) {
        fadeTextWindow();
        removeTestItems(items, withFolder);
    }
    return icon;
}

// Follows the same contract as createTestFile, except that a failure removes both practice items.
// A folder made earlier and still present is used again; otherwise up to 16 names are tried, the
// first being the one already in items.
QVEntity* QVMiniTutorial::createTestFolder(TestItems& items)
{
    if (!(items.madeFolder && isFolder(items.folder))) {
        items.madeFolder = false;
        for (int attempt = 0; attempt < kNameTries; ++attempt) {
            if (attempt > 0)
                items.folder = makeTestFolderPath();
            if (CreateDirectoryW(items.folder.getText(), nullptr)) {
                items.madeFolder = true;
                break;
            }
            // Only a taken name leads to another attempt; after a different error madeFolder stays
            // false and the code below cleans up.
            if (GetLastError() != ERROR_ALREADY_EXISTS)
                break;
        }
    }
    QVEntity* icon = items.madeFolder ? iconOfNewItem(items.folder) : nullptr;
    if (!icon) {
        fadeTextWindow();
        removeTestItems(items, true);
    }
    return icon;
}

// Removes only what the flags say was made here. The file on the desktop goes first; the folder
// follows only if withFolder is set and it holds nothing but, at most, the practice file. Calling
// it again after a removal does no harm, since the flags are cleared.
void QVMiniTutorial::removeTestItems(TestItems& items, bool withFolder)
{
    if (items.madeFile && isFile(items.file))
        DeleteFileW(items.file.getText());
    items.madeFile = false;
    onMain([this] { scene->desktopChanged(); });
    if (!withFolder || !items.madeFolder)
        return;
    const ItemIDList list = ItemIDList::fromPath(items.folder);
    const ShellFolder folder = ShellFolder::fromItemIDList(list);
    // The deletion below takes the folder's contents with it, so this check protects anything the
    // user put there. With something else inside, the folder stays and madeFolder remains set.
    // Empty is accepted here, as the file may not have reached the folder.
    if (!list.isEmpty() && !folder.isEmpty() && folderHoldsOnly(list, folder, items.file.getFileName(), true)) {
        WinShell::fileOperation(items.folder, String(), FO_DELETE, FOF_SILENT | FOF_NOCONFIRMATION);
        items.madeFolder = false;
    }
    onMain([this] { scene->desktopChanged(); });
}

// Returns 1 if the folder's single item is an empty file with exactly this name, otherwise 0. A
// folder without items gives 1 only with allowEmpty: removal accepts that, while the wait for a
// pasted copy must not.
int QVMiniTutorial::folderHoldsOnly(const ItemIDList& folderList, const ShellFolder& folder, const String& name,
                                    bool allowEmpty)
{
    if (folder.isEmpty())
        return 0;
    LastItem items;
    // Hidden items are asked for too, so a plain hidden file next to the practice file raises the
    // count to 2 and gives 0.
    folder.enumerate(items, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, nullptr, 0);
    if (items.count == 0)
        return allowEmpty ? 1 : 0;
    if (items.count > 1)
        return 0;
    wchar_t itemName[ItemIDList::nameSize] = {};
    // The parsing name relative to the folder keeps the extension even where Explorer hides it, so
    // it can be compared with the file name taken from the path.
    folder.displayNameOf(items.last, SHGDN_INFOLDER | SHGDN_FORPARSING, itemName);
    if (wcscmp(itemName, name.getText()) != 0)
        return 0;
    WIN32_FIND_DATAW data = {};
    if (FAILED(ItemIDList::concat(folderList, items.last).getFindData(data)))
        return 0;
    // A folder of that name may hold anything: only an empty file counts.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return 0;
    // Both halves of the size must be zero. A file of exactly 4 GB has a low half of 0 and a high
    // half of 1, and would pass as empty on the low half alone.
    return data.nFileSizeLow == 0 && data.nFileSizeHigh == 0 ? 1 : 0;
}

// The practice files go away with the pile on whatever path its owner leaves. An earlier
// deleteFiles has cleared the flags, so this second call then finds nothing to do.
QVMiniTutorial::TestPile::~TestPile()
{
    deleteFiles();
}

void QVMiniTutorial::TestPile::deleteFiles()
{
    for (int i = 0; i < 3; ++i) {
        if (made[i] && isFile(paths[i]))
            DeleteFileW(paths[i].getText());
        made[i] = false;
    }
}

// Works in three stages, files, icons, then the pile itself, and made carries the first failure
// past the rest. On failure the files are deleted at once; on success they stay until the TestPile
// is destroyed or told to delete them.
bool QVMiniTutorial::createTestPile(TestPile& pile)
{
    bool made = true;
    for (int i = 0; i < 3 && made; ++i) {
        pile.paths[i] = makeTestFilePath();
        // The result goes into the flag of this file and into the loop condition. If the second
        // file fails, made[0] is true and made[1] false, so the cleanup deletes just the first.
        made = pile.made[i] = makeEmptyFile(pile.paths[i], [this] { return makeTestFilePath(); });
    }
    onMain([this] { scene->desktopChanged(); });
    for (int i = 0; i < 3 && made; ++i) {
        pile.icons[i] = waitForIcon(pile.paths[i]);
        made = pile.icons[i] != nullptr;
    }
    if (made) {
        // Checking the icons and piling them happen in one call on the main thread, so that the
        // list checked is the one the pile is built from. The lambda sets made, which is read
        // right afterwards.
        onMain([&] {
            // An icon may have gone since it was found.
            const std::vector<QVEntity*> all = scene->icons();
            for (QVEntity* icon : pile.icons)
                if (std::find(all.begin(), all.end(), icon) == all.end())
                    made = false;
            if (made)
                made = scene->makePile(pile.icons);
            if (made) {
                // The members and the flag that announces them change under one lock, with pileSet
                // written after all three members are in place.
                std::lock_guard<std::mutex> guard(lock);
                for (int i = 0; i < 3; ++i)
                    pileMembers[i] = pile.icons[i];
                pileSet = 1;
            }
        });
    }
    if (!made) {
        pile.deleteFiles();
        onMain([this] { scene->desktopChanged(); });
    }
    return made;
}

// ---- The Explorer window

BOOL CALLBACK QVMiniTutorial::findExplorerWnd(HWND window, LPARAM tutorialArgument)
{
    // EnumWindows passes the tutorial back through the LPARAM. Returning TRUE goes on to the next
    // window; FALSE ends the enumeration once explorerWindow is set.
    QVMiniTutorial* tutorial = reinterpret_cast<QVMiniTutorial*>(tutorialArgument);
    if (!IsWindowVisible(window))
        return TRUE;
    wchar_t text[261] = {};
    GetWindowTextW(window, text, 261);
    if (wcscmp(text, tutorial->testFolderName.getText()) != 0)
        return TRUE;
    wchar_t className[261] = {};
    GetClassNameW(window, className, 261);
    // The title alone could belong to another program's window, so the class must match too.
    // CabinetWClass is the class of Explorer's folder windows.
    if (wcscmp(className, L"CabinetWClass") != 0)
        return TRUE;
    tutorial->explorerWindow = window;
    return FALSE;
}

// Blocks the calling thread while the window comes up: 16 tries with 100 ms after each miss, about
// 1.6 seconds at most. The name and the cleared handle must be set first, as the callback reads
// one and fills the other.
bool QVMiniTutorial::findExplorerWindow(const String& folderPath)
{
    testFolderName = folderPath.getFileName();
    explorerWindow = nullptr;
    for (int attempt = 0; attempt < 16 && !explorerWindow; ++attempt) {
        EnumWindows(findExplorerWnd, reinterpret_cast<LPARAM>(this));
        if (!explorerWindow)
            Sleep(100);
    }
    return explorerWindow != nullptr;
}

// The user can close the window at any time, so the stored handle is tested anew on each call.
bool QVMiniTutorial::explorerWindowOpen()
{
    return explorerWindow && IsWindow(explorerWindow) && IsWindowVisible(explorerWindow);
}

// An owned window is tied to its owner's place in the window order. The pointer gives up its owner
// and becomes topmost so that it can show above Explorer; pointBackFromExplorer must undo this
// before the pointer is used in the scene again.
void QVMiniTutorial::pointIntoExplorer()
{
    pointer.setOwner(nullptr);
    pointer.setTopmost(true);
    pointer.moveTo(0, 0);
    pointer.thread.start(0);
}

void QVMiniTutorial::pointBackFromExplorer()
{
    pointer.stop();
    pointer.setOwner(scene->mainWindow());
    pointer.setTopmost(false);
}

void QVMiniTutorial::pointAtExplorer()
{
    // Aims at the middle of the window: edges at 100 and 900 give x = 500. If the window has gone,
    // GetWindowRect fails and the pointer stays where it was.
    RECT rect = {0, 0, 0, 0};
    if (explorerWindow && GetWindowRect(explorerWindow, &rect))
        pointer.moveTo((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
}

// ---- The lessons

void QVMiniTutorial::lessonCutCopyPaste(bool cut)
{
    const wchar_t* key = cut ? L"CutPasteQVToWin" : L"CopyPasteQVToWin";
    const int mark = cut ? Scene::markCut : Scene::markCopied;
    TestItems items;
    items.folder = makeTestFolderPath();
    items.file = makeTestFilePath();
    // firstTarget is shared, so it is read under the lock, on the main thread where the scene is
    // asked. Without a target there are no marks and the answer is false.
    auto marked = [this, mark] {
        int marks = 0;
        onMain([&] {
            std::lock_guard<std::mutex> guard(lock);
            marks = firstTarget ? scene->clipboardMarks(firstTarget) : 0;
        });
        return (marks & mark) != 0;
    };
    // A pass that goes wrong resets the events and starts again at step 1, keeping targets that
    // are still set. A failed waitUntil leaves the loop for the removal at the end.
    for (;;) {
        if (!target(0)) {
            QVEntity* icon = createTestFile(items, true);
            if (!icon)
                return;
            setTarget(0, icon);
        }
        pointer.thread.start(0);
        setStep(key, 1);
        openTextWindow();
        if (!waitUntil([&] { return events.targetReplaced || marked(); }, [this] { pointAtTarget(0); }))
            break;
        if (events.targetReplaced) {
            resetEvents(false);
            continue;
        }
        if (!target(1)) {
            QVEntity* icon = createTestFolder(items);
            if (!icon)
                return;
            setTarget(1, icon);
        }
        setStep(key, 2);
        // Losing the mark ends this step too, for instance when something else goes onto the
        // clipboard; the lesson then returns to step 1.
        if (!waitUntil([&] { return events.targetReplaced || !marked() || events.secondOpened; },
                       [this] { pointAtTarget(1); }))
            break;
        if (events.targetReplaced || !marked()) {
            resetEvents(false);
            continue;
        }
        pointer.stop();
        if (!findExplorerWindow(items.folder)) {
            fadeTextWindow();
            removeTestItems(items, true);
            return;
        }
        pointIntoExplorer();
        setStep(key, 3);
        const ItemIDList list = ItemIDList::fromPath(items.folder);
        const ShellFolder folder = ShellFolder::fromItemIDList(list);
        const String name = items.file.getFileName();
        auto copied = [&] { return folderHoldsOnly(list, folder, name, false) != 0; };
        // A copy is recognised by the file's arrival in the folder. A cut is recognised by its
        // target going away, so copied is not polled for it.
        if (!waitUntil([&] { return !explorerWindowOpen() || events.targetReplaced || (!cut && copied()); },
                       [this] { pointAtExplorer(); }))
            break;
        // The cut file's icon left the desktop with the paste; a copy must have arrived.
        if (explorerWindowOpen() && (cut || copied())) {
            onMain([this] { scene->wakeLoop(); });
            fadeTextWindow();
            // After a cut the file lies in the practice folder and not at items.file, so it is
            // removed along with that folder.
            removeTestItems(items, true);
            return;
        }
        explorerWindow = nullptr;
        pointBackFromExplorer();
        resetEvents(false);
    }
    removeTestItems(items, true);
}

// The folder comes first here: it has to be open before the file is made and dragged. That is why
// target 1 is set up before target 0.
void QVMiniTutorial::lessonDragAndDrop()
{
    TestItems items;
    items.folder = makeTestFolderPath();
    items.file = makeTestFilePath();
    for (;;) {
        if (!target(1)) {
            QVEntity* icon = createTestFolder(items);
            if (!icon)
                return;
            setTarget(1, icon);
        }
        pointer.thread.start(0);
        setStep(L"DragAndDropQVToWin", 1);
        openTextWindow();
        // A window still open from an earlier pass satisfies this at once, so the user need not
        // open the folder again after a drag that failed.
        if (!waitUntil([this] { return events.targetReplaced || events.secondOpened || explorerWindowOpen(); },
                       [this] { pointAtTarget(1); }))
            break;
        if (events.targetReplaced) {
            resetEvents(false);
            continue;
        }
        if (!target(0)) {
            // Its failure leaves the folder on the desktop, as the lesson's end removes it.
            QVEntity* icon = createTestFile(items, false);
            if (!icon) {
                removeTestItems(items, true);
                return;
            }
            setTarget(0, icon);
        }
        setStep(L"DragAndDropQVToWin", 2);
        if (!explorerWindowOpen() && !findExplorerWindow(items.folder)) {
            fadeTextWindow();
            removeTestItems(items, true);
            return;
        }
        if (!waitUntil([this] { return events.firstDraggedOut || !explorerWindowOpen() || events.targetReplaced; },
                       [this] { pointAtTarget(0); }))
            break;
        if (!explorerWindowOpen()) {
            explorerWindow = nullptr;
            resetEvents(false);
            continue;
        }
        pointIntoExplorer();
        setStep(L"DragAndDropQVToWin", 3);
        // The flag going out means the drag ended without a drop outside. If the target is
        // replaced while the flag is still set, the file has left the desktop, which the next test
        // takes as success.
        if (!waitUntil([this] { return !events.firstDraggedOut || events.targetReplaced; },
                       [this] { pointAtExplorer(); }))
            break;
        if (events.firstDraggedOut) {
            onMain([this] { scene->wakeLoop(); });
            fadeTextWindow();
            removeTestItems(items, true);
            return;
        }
        pointBackFromExplorer();
        resetEvents(false);
    }
    removeTestItems(items, true);
}

// The lift is the reference minus the current z, so it grows as z falls: a reference of 5.0 and a
// z of 4.5 give 0.5. Without a first target z stays at the reference and the lift is 0.
float QVMiniTutorial::liftOf(float reference)
{
    float z = reference;
    onMain([&] {
        std::lock_guard<std::mutex> guard(lock);
        if (firstTarget)
            z = scene->positionOf(firstTarget).z;
    });
    return reference - z;
}

void QVMiniTutorial::lessonThrow(bool intoBin)
{
    const wchar_t* key = intoBin ? L"ThrowIntoBinQVToWin" : L"ThrowIntoFolderQVToWin";
    TestItems items;
    if (!intoBin)
        items.folder = makeTestFolderPath();
    items.file = makeTestFilePath();
    if (intoBin)
        onMain([this] { scene->showWastebasket(); });
    float reference = 0.0f;
    auto filled = [this, intoBin] { return intoBin && events.wastebasketFilled.load() != 0; };
    // Both mouse buttons must be down and the icon at least 0.4 above its resting height, so
    // letting go of either ends the lift.
    auto lifted = [&] { return events.left && events.right && liftOf(reference) >= 0.4f; };
    auto over = [&] { return intoBin ? events.firstOverWastebasket.load() != 0 : events.dropOnSecond.load() != 0; };
    auto succeed = [&] {
        onMain([this] { scene->wakeLoop(); });
        fadeTextWindow();
        // The thrown file stays in the recycle bin.
        if (!intoBin)
            removeTestItems(items, true);
    };
    for (;;) {
        if (!target(0)) {
            QVEntity* icon = createTestFile(items, !intoBin);
            if (!icon)
                return;
            setTarget(0, icon);
        }
        if (!intoBin && !target(1)) {
            QVEntity* icon = createTestFolder(items);
            if (!icon)
                return;
            setTarget(1, icon);
        }
        pointer.thread.start(0);
        setStep(key, 1);
        openTextWindow();
        if (reference == 0.0f) {
            // The resting height is the base for the 0.4 threshold. Measured while a new icon was
            // still moving, it would shift that threshold for the whole lesson.
            if (!waitUntil(
                    [this] {
                        bool resting = false;
                        onMain([&] {
                            std::lock_guard<std::mutex> guard(lock);
                            resting = firstTarget && scene->isResting(firstTarget);
                        });
                        return resting;
                    },
                    [this] { pointAtTarget(0); }))
                break;
            // liftOf(0) is 0 - z, so the negation yields z itself: a resting z of 5.0 comes back
            // as -5.0 and is stored as 5.0. Later passes skip the measurement unless the value is
            // 0.
            reference = liftOf(0.0f) * -1.0f;
        }
        if (!waitUntil([&] { return filled() || events.targetReplaced || lifted(); }, [this] { pointAtTarget(0); }))
            break;
        if (filled()) {
            succeed();
            return;
        }
        if (events.targetReplaced) {
            resetEvents(false);
            continue;
        }
        setStep(key, 2);
        // The wastebasket's position is asked for on each poll, so the pointer follows it; while
        // it has none to give, the pointer is left where it is.
        auto pointAtGoal = [this, intoBin] {
            if (!intoBin) {
                pointAtTarget(1);
                return;
            }
            vec3d at;
            bool shown = false;
            onMain([&] { shown = scene->wastebasketPosition(at); });
            if (shown)
                point(at);
        };
        if (!waitUntil([&] { return !lifted() || filled() || over() || events.targetReplaced; }, pointAtGoal))
            break;
        if (filled()) {
            succeed();
            return;
        }
        if (lifted() && !events.targetReplaced) {
            pointer.stop();
            setStep(key, 3);
            if (!waitUntil([&] { return !over() || filled() || (!intoBin && events.targetReplaced); }))
                break;
            // For a folder, over still being set means the wait ended because the target was
            // replaced, so the icon vanished while over the folder. For the bin only filled
            // counts.
            if (filled() || (!intoBin && over())) {
                succeed();
                return;
            }
        }
        resetEvents(false);
    }
    removeTestItems(items, !intoBin);
}
