// The practice files and folders of the file lessons on a real folder standing in for the
// desktop, their clean-up, and the file lessons driven by hooks, with a window of the Explorer
// class that the test opens and closes.
#include "TutorialFixture.h"

#include <stdio.h>
#include <wctype.h>

#include <thread>

namespace {

// Tests the file lessons against real files in a temporary folder, with icons and an Explorer
// window faked by the test. Some tests call the practice item helpers directly on a worker thread.
// The others start a whole lesson, then set icon state, call the hooks and move files as a user
// and the shell would, waiting for each step number before the next act. An act made too early
// would meet the wrong step, so the order of waits and hooks matters. The tests end by checking
// which files and icons are left.
std::wstring fileName(const std::wstring& path)
{
    // Without a backslash rfind gives npos, and npos + 1 wraps to 0, so a bare name comes back
    // whole.
    return path.substr(path.rfind(L'\\') + 1);
}

// Written in the temporary folder (the test desktop's own drive), then moved in whole: a lesson
// looking meanwhile never sees the file empty before its content arrives.
void writeFile(const std::wstring& path, const char* content)
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends its result with a backslash, so the name is appended directly. The process
    // id keeps two test runs at once apart, and one name is enough because each successful call
    // moves the file away again.
    const std::wstring writing = std::wstring(temp) + L"qvtutorial-writing-" + std::to_wstring(GetCurrentProcessId());
    HANDLE file = CreateFileW(writing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, content, DWORD(strlen(content)), &written, nullptr);
    CloseHandle(file);
    // The replace flag lets a test overwrite a file that is already there, as the copy test does
    // when it swaps the practice file with content for an empty one.
    ASSERT_TRUE(MoveFileExW(writing.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
}

// A file that can't be opened reads as "<missing>", so a check against "" passes only for a file
// that exists and is empty.
std::string readFile(const std::wstring& path)
{
    std::string text;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return "<missing>";
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, n);
    fclose(file);
    return text;
}

// True for folders as well as files, because only the presence of attributes is asked for.
bool exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

LRESULT CALLBACK plainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// An Explorer window as the lessons look for it: visible, of the class "CabinetWClass", titled
// with the folder's name.
HWND openExplorer(const std::wstring& title, const wchar_t* className = L"CabinetWClass")
{
    // Registering the same class a second time in this process fails, and the result is ignored
    // because the first registration still serves. The window belongs to the test's thread, so its
    // messages are handled while the test pumps.
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = plainWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, className, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

} // namespace

class TutorialFiles : public Tutorial
{
protected:
    // Runs body on a thread with COM, as the lesson thread runs the helpers, answering its
    // calls to the main thread meanwhile.
    void onLessonThread(const std::function<void()>& body)
    {
        // Set as the worker's last act, after OleUninitialize, so the pump keeps answering calls
        // during the COM shutdown too. Joining straight away instead would block this thread while
        // the worker may be waiting for it.
        std::atomic<int> done{0};
        std::thread worker([&] {
            OleInitialize(nullptr);
            body();
            OleUninitialize();
            done = 1;
        });
        pumpUntil([&] { return done.load() != 0; }, 30000);
        worker.join();
    }
    std::wstring onDesktop(const std::wstring& name) { return scene.desktop + L"\\" + name; }
    // The practice file's path of the running lesson: its icon's.
    std::wstring practiceFile()
    {
        // Matches on the name without a language prefix, as FakeScene::text hands it out. The
        // first match in list order wins, and an empty string means that no such icon exists now,
        // for instance after the file was moved away.
        for (FakeIcon* icon : scene.list)
            if (icon->path.find(L"Test file (") != std::wstring::npos)
                return icon->path;
        return std::wstring();
    }
    std::wstring practiceFolder()
    {
        for (FakeIcon* icon : scene.list)
            if (icon->path.find(L"Test folder (") != std::wstring::npos)
                return icon->path;
        return std::wstring();
    }
    // The shell moves the practice file into the folder (a paste or a drop).
    void moveIntoFolder(const std::wstring& file, const std::wstring& folder)
    {
        // MoveFileW doesn't replace an existing target, so a file of that name already in the
        // folder fails the assertion. The desktop is read again only after the move, which is when
        // the old path is gone and the icon is dropped and reported to the tutorial.
        ASSERT_TRUE(MoveFileW(file.c_str(), (folder + L"\\" + fileName(file)).c_str()));
        scene.desktopChanged();
    }
};

// Replays the random sequence: after the same seed, the first number must turn up in the folder's
// name and the second in the file's, so the two helpers have to be called in the order folder,
// file.
TEST_F(TutorialFiles, PracticeNamesFollowThePackAndTheRandomNumber)
{
    onLessonThread([&] {
        // The C runtime on Windows keeps the random state per thread, so seeding, helpers and the
        // expected values all have to run inside this one body.
        srand(7);
        const std::wstring folder = tutorial->makeTestFolderPath().getText();
        const std::wstring file = tutorial->makeTestFilePath().getText();
        srand(7);
        wchar_t expected[64];
        // Four upper-case hex digits with leading zeros: 255 would give "Test folder (00FF)".
        swprintf(expected, 64, L"Test folder (%04X)", unsigned(rand() & 0xFFFF));
        EXPECT_EQ(folder, onDesktop(expected));
        swprintf(expected, 64, L"Test file (%04X).txt", unsigned(rand() & 0xFFFF));
        EXPECT_EQ(file, onDesktop(expected));
    });
}

// Both names given to the helpers already exist with content. The helpers must pick other names
// and write those back into items, so that the clean-up works on the new paths and not on the
// user's.
TEST_F(TutorialFiles, ATakenNameIsNeverOverwrittenAndTheUsersFileSurvivesTheCleanUp)
{
    QVMiniTutorial::TestItems items;
    const std::wstring taken = onDesktop(L"Test file (1234).txt");
    const std::wstring takenFolder = onDesktop(L"Test folder (1234)");
    writeFile(taken, "the user's notes");
    CreateDirectoryW(takenFolder.c_str(), nullptr);
    writeFile(takenFolder + L"\\keep.txt", "keep");
    // The taken paths are handed in as if the random number had hit them, which makes the
    // collision certain instead of a matter of luck.
    items.file = String(taken.c_str());
    items.folder = String(takenFolder.c_str());
    tutorial->lessonNumber = QVMiniTutorial::numberCutPaste;
    onLessonThread([&] {
        QVEntity* file = tutorial->createTestFile(items, true);
        QVEntity* folder = tutorial->createTestFolder(items);
        // A failed ASSERT here leaves only the lambda, not the test; the checks after
        // onLessonThread still run.
        ASSERT_NE(file, nullptr);
        ASSERT_NE(folder, nullptr);
        EXPECT_TRUE(items.madeFile);
        EXPECT_TRUE(items.madeFolder);
        EXPECT_NE(std::wstring(items.file.getText()), taken);
        EXPECT_NE(std::wstring(items.folder.getText()), takenFolder);
        EXPECT_EQ(fake(file).path, std::wstring(items.file.getText()));
        EXPECT_EQ(readFile(items.file.getText()), "");
        tutorial->removeTestItems(items, true);
    });
    EXPECT_EQ(readFile(taken), "the user's notes");
    EXPECT_EQ(readFile(takenFolder + L"\\keep.txt"), "keep");
    // desktopItems sorts by name, so the file comes before the folder ("fi" before "fo") whatever
    // order the file system lists them in.
    EXPECT_EQ(desktopItems(), (std::vector<std::wstring>{L"Test file (1234).txt", L"Test folder (1234)"}));
    // The icons of the removed practice items are gone with them.
    EXPECT_EQ(scene.list.size(), 2u);
}

// Each case makes a fresh practice folder, fills it, runs the clean-up and checks whether the
// folder and its icon went. It may go only when it is empty or holds just an empty file with
// exactly the practice name; anything else counts as the user's work.
TEST_F(TutorialFiles, TheCleanUpDeletesThePracticeFolderOnlyWhenItHoldsNothingElse)
{
    const struct
    {
        const char* what;
        // Fills the folder; the practice file's name is given.
        std::function<void(const std::wstring& folder, const std::wstring& name)> fill;
        // Expected for the folder on disk and for its icon alike, so the two can't drift apart.
        bool folderGoes;
    } cases[] = {
        {"empty", [](const std::wstring&, const std::wstring&) {}, true},
        {"the empty practice file", [](const std::wstring& f, const std::wstring& n) { writeFile(f + L"\\" + n, ""); },
         true},
        {"the practice file and a second file",
         [](const std::wstring& f, const std::wstring& n) {
             writeFile(f + L"\\" + n, "");
             writeFile(f + L"\\other.txt", "");
         },
         false},
        {"a copy under another name",
         [](const std::wstring& f, const std::wstring&) { writeFile(f + L"\\Copy of it.txt", ""); }, false},
        {"the practice name with content",
         [](const std::wstring& f, const std::wstring& n) { writeFile(f + L"\\" + n, "typed in"); }, false},
        {"the practice name in other case",
         [](const std::wstring& f, const std::wstring& n) {
             // Windows would take both spellings for the same file, yet the clean-up has to
             // compare exactly: "TEST FILE (00FF).TXT" is not the practice file and keeps the
             // folder.
             std::wstring upper = n;
             for (wchar_t& c : upper)
                 c = wchar_t(towupper(c));
             writeFile(f + L"\\" + upper, "");
         },
         false},
        {"a folder of the practice name holding a file",
         [](const std::wstring& f, const std::wstring& n) {
             // The name alone must not be enough: here it belongs to a directory with a document
             // in it, which would be lost with the folder.
             CreateDirectoryW((f + L"\\" + n).c_str(), nullptr);
             writeFile(f + L"\\" + n + L"\\work.doc", "work");
         },
         false},
        {"a hidden file",
         [](const std::wstring& f, const std::wstring&) {
             writeFile(f + L"\\secret.txt", "");
             // Hidden after writing, so a listing that skips hidden items would wrongly see an
             // empty folder.
             SetFileAttributesW((f + L"\\secret.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
         },
         false},
    };
    tutorial->lessonNumber = QVMiniTutorial::numberCopyPaste;
    for (const auto& c : cases) {
        QVMiniTutorial::TestItems items;
        onLessonThread([&] {
            items.folder = tutorial->makeTestFolderPath();
            // Only the name is made here; no practice file is created on the desktop. The fill
            // function decides whether a file of that name appears inside the folder.
            items.file = tutorial->makeTestFilePath();
            ASSERT_NE(tutorial->createTestFolder(items), nullptr) << c.what;
        });
        c.fill(items.folder.getText(), fileName(items.file.getText()));
        // A second worker run, because the folder must be filled after it was created and before
        // the clean-up looks into it.
        onLessonThread([&] { tutorial->removeTestItems(items, true); });
        EXPECT_EQ(!exists(items.folder.getText()), c.folderGoes) << c.what;
        EXPECT_EQ(scene.iconOf(items.folder.getText()) == nullptr, c.folderGoes) << c.what;
        // Clears what a kept folder still holds, then the new reading drops its icon, so the next
        // case starts from an empty desktop. For a folder already gone this does nothing.
        removeTree(items.folder.getText());
        scene.desktopChanged();
    }
}

// The scene refuses every icon, so both items are created on disk but can't be shown. The helpers
// must return null, take their files away again and fade out the text window.
TEST_F(TutorialFiles, APracticeItemWithoutAnIconIsRemovedAgain)
{
    scene.showsIcon = [](const std::wstring&) { return false; };
    tutorial->lessonNumber = QVMiniTutorial::numberCutPaste;
    // No lesson is started here, so the window is opened by hand to give the fade-out check
    // something to observe.
    tutorial->textWindow.open();
    QVMiniTutorial::TestItems items;
    onLessonThread([&] {
        items.folder = tutorial->makeTestFolderPath();
        items.file = tutorial->makeTestFilePath();
        EXPECT_EQ(tutorial->createTestFolder(items), nullptr);
        EXPECT_EQ(tutorial->createTestFile(items, true), nullptr);
    });
    EXPECT_TRUE(desktopItems().empty());
    EXPECT_EQ(tutorial->textWindow.fadeState, UserInterface::Widget::fadeOutState);
}

TEST_F(TutorialFiles, ATestPileWhoseThirdIconNeverAppearsLeavesNoFile)
{
    int shown = 0;
    // The scene asks only about names without an icon, and asks again at each reading. The first
    // two questions are granted, and the third and all later ones refused, so the third file stays
    // without an icon however often the desktop is read.
    scene.showsIcon = [&](const std::wstring&) { return ++shown <= 2; };
    // Not through start(), which also insists that step 1 opens with its window; this lesson is
    // expected to end instead.
    ASSERT_TRUE(tutorial->startLessonNumber(QVMiniTutorial::numberPileExtraMenu));
    ASSERT_TRUE(lessonEnds());
    // makePile records its members here, so an empty list shows that no pile was built from the
    // two icons that did appear.
    EXPECT_TRUE(scene.piled.empty());
    EXPECT_TRUE(desktopItems().empty());
    EXPECT_EQ(tutorial->takeSkipCommand(), 0);
    EXPECT_EQ(tutorial->pileSet, 0);
}

TEST_F(TutorialFiles, CopyWaitsForExactlyOneEmptyFileOfThePracticeName)
{
    // Has no path, so desktopChanged leaves it in the list even though no file stands behind it.
    // It plays the user's own icon that the clean-up must not touch.
    FakeIcon user(vec3d(-4.0f, 0.0f, 1.0f));
    scene.list = {&user};
    start(QVMiniTutorial::numberCopyPaste);
    const std::wstring file = practiceFile();
    ASSERT_FALSE(file.empty());
    // Stands in for the copy command: the lesson reads the mark through clipboardMarks, and the
    // real clipboard isn't used.
    scene.iconOf(file)->marks = QVMiniTutorial::Scene::markCopied;
    ASSERT_TRUE(reachStep(2));
    const std::wstring folder = practiceFolder();
    ASSERT_FALSE(folder.empty());
    tutorial->onItemOpened(handle(*scene.iconOf(folder)));
    HWND explorer = openExplorer(fileName(folder));
    ASSERT_TRUE(reachStep(3));
    // A copy under another name, then one with content, then a second file: still waiting.
    writeFile(folder + L"\\other name.txt", "");
    // With the poll time cut to 5 ms, 100 ms leaves the lesson ample chances to advance wrongly
    // before the step is checked.
    pumpFor(100);
    EXPECT_EQ(tutorial->stepNumber.load(), 3);
    DeleteFileW((folder + L"\\other name.txt").c_str());
    writeFile(folder + L"\\" + fileName(file), "content");
    pumpFor(100);
    EXPECT_EQ(tutorial->stepNumber.load(), 3);
    // The second file has to be there before the practice file is emptied. The other way round,
    // the folder would for a moment hold exactly one empty practice file, and the lesson could
    // rightly end.
    writeFile(folder + L"\\second.txt", "");
    writeFile(folder + L"\\" + fileName(file), "");
    pumpFor(100);
    EXPECT_TRUE(tutorial->isLessonRunning());
    // Now exactly one empty file of the practice name is left, and that alone completes the
    // lesson.
    DeleteFileW((folder + L"\\second.txt").c_str());
    EXPECT_TRUE(endedWithSuccess());
    DestroyWindow(explorer);
    // The practice file, the folder and its copy are gone; the user's icon is left alone.
    EXPECT_TRUE(desktopItems().empty());
    EXPECT_EQ(scene.list, std::vector<FakeIcon*>{&user});
}

// Walks the cut lesson twice up to step 3: the first time the window is closed before the file has
// moved, which must lead back to the start; the second time the file leaves while the window is
// open, which is success.
TEST_F(TutorialFiles, CutEndsWhenTheIconLeavesWhileTheWindowIsOpenAndClosingItFirstStartsOver)
{
    start(QVMiniTutorial::numberCutPaste);
    const std::wstring file = practiceFile();
    scene.iconOf(file)->marks = QVMiniTutorial::Scene::markCut;
    ASSERT_TRUE(reachStep(2));
    const std::wstring folder = practiceFolder();
    tutorial->onItemOpened(handle(*scene.iconOf(folder)));
    HWND explorer = openExplorer(fileName(folder));
    ASSERT_TRUE(reachStep(3));
    // The pointer stands over the window, in screen coordinates.
    RECT rect = {};
    GetWindowRect(explorer, &rect);
    ASSERT_TRUE(pumpUntil([&] {
        // Only the horizontal centres are compared. The window is created at x = 100 with a width
        // of 400, so both should come to (100 + 500) / 2 = 300.
        RECT ring = {};
        return tutorial->pointer.getWindow() && GetWindowRect(tutorial->pointer.getWindow(), &ring) &&
               (ring.left + ring.right) / 2 == (rect.left + rect.right) / 2;
    }));
    DestroyWindow(explorer);
    // Started over: the file is still marked, so step 1 passes on to step 2 again.
    ASSERT_TRUE(pumpUntil([&] { return tutorial->stepNumber.load() != 3; }));
    ASSERT_TRUE(reachStep(2));
    // Either no pointer is shown, or its window hangs on the main window again instead of standing
    // over the Explorer window just closed.
    EXPECT_TRUE(pumpUntil([&] { return tutorial->pointer.getWindow() == nullptr || GetParent(tutorial->pointer.getWindow()) == scene.window; }));
    tutorial->onItemOpened(handle(*scene.iconOf(folder)));
    explorer = openExplorer(fileName(folder));
    ASSERT_TRUE(reachStep(3));
    // The window is still open at this moment; closing it first would start the lesson over, as
    // above.
    moveIntoFolder(file, folder);
    EXPECT_TRUE(endedWithSuccess());
    DestroyWindow(explorer);
    EXPECT_TRUE(desktopItems().empty());
}

TEST_F(TutorialFiles, CutWithoutAnExplorerWindowEndsAndCleansUp)
{
    start(QVMiniTutorial::numberCutPaste);
    const std::wstring file = practiceFile();
    scene.iconOf(file)->marks = QVMiniTutorial::Scene::markCut;
    ASSERT_TRUE(reachStep(2));
    // A window of the folder's name but another class is not the Explorer's.
    HWND other = openExplorer(fileName(practiceFolder()), L"QuorvelNotExplorer");
    tutorial->onItemOpened(handle(*scene.iconOf(practiceFolder())));
    ASSERT_TRUE(lessonEnds());
    DestroyWindow(other);
    // Giving up fades the text window just as success does, so this state doesn't tell the two
    // ends apart.
    EXPECT_EQ(tutorial->textWindow.fadeState, UserInterface::Widget::fadeOutState);
    EXPECT_TRUE(desktopItems().empty());
}

// Covers both ways out of step 3: a cancelled drag returns to the start, while a file that really
// moves into the folder completes the lesson.
TEST_F(TutorialFiles, ACancelledDragStartsOverAndADropEnds)
{
    start(QVMiniTutorial::numberDragAndDrop);
    const std::wstring folder = practiceFolder();
    ASSERT_FALSE(folder.empty());
    // The window is there before the hook is called, so the lesson's search can succeed on its
    // first look.
    HWND explorer = openExplorer(fileName(folder));
    tutorial->onItemOpened(handle(*scene.iconOf(folder)));
    ASSERT_TRUE(reachStep(2));
    const std::wstring file = practiceFile();
    ASSERT_FALSE(file.empty());
    tutorial->onDragOutStarted(handle(*scene.iconOf(file)));
    ASSERT_TRUE(reachStep(3));
    tutorial->onDragOutCancelled();
    // Started over; the window is still open, so step 1 passes at once.
    ASSERT_TRUE(pumpUntil([&] { return tutorial->stepNumber.load() != 3; }));
    ASSERT_TRUE(reachStep(2));
    // The cancelled drag moved nothing, so the file has the same path and icon and can be dragged
    // again.
    tutorial->onDragOutStarted(handle(*scene.iconOf(file)));
    ASSERT_TRUE(reachStep(3));
    moveIntoFolder(file, folder);
    EXPECT_TRUE(endedWithSuccess());
    DestroyWindow(explorer);
    EXPECT_TRUE(desktopItems().empty());
}

TEST_F(TutorialFiles, ThrowIntoBinWantsBothButtonsAndALiftOfFourTenths)
{
    start(QVMiniTutorial::numberThrowIntoBin);
    EXPECT_EQ(scene.basketShows, 1);
    FakeIcon* file = scene.iconOf(practiceFile());
    ASSERT_NE(file, nullptr);
    // Kept as a copy for the move and the check at the end, when the file is no longer on the
    // desktop.
    const std::wstring path = file->path;
    // The reference is taken at rest (z = 1).
    pumpFor(60);
    // A lift is a fall of z from the resting 1. With both buttons 0.65 is a lift of only 0.35,
    // below the 0.4 needed; the other two rows lift by a full 1.0 but hold one button only, so
    // step 1 must stay in all three.
    const struct
    {
        bool left, right;
        float z;
    } stays[] = {{true, true, 0.65f}, {true, false, 0.0f}, {false, true, 0.0f}};
    for (const auto& c : stays) {
        tutorial->events.left = c.left;
        tutorial->events.right = c.right;
        file->centre.z = c.z;
        pumpFor(80);
        EXPECT_EQ(tutorial->stepNumber.load(), 1) << c.left << c.right << c.z;
    }
    tutorial->events.left = 1;
    tutorial->events.right = 1;
    // A lift of 1 - 0.55 = 0.45 with both buttons down, just past the limit.
    file->centre.z = 0.55f;
    ASSERT_TRUE(reachStep(2));
    tutorial->onHeldOverWastebasket(handle(*file));
    ASSERT_TRUE(reachStep(3));
    // Away from the basket again: start over.
    tutorial->onHeldAwayFromWastebasket();
    ASSERT_TRUE(pumpUntil([&] { return tutorial->stepNumber.load() != 3; }));
    // The buttons are still down and the file is still at 0.55, so step 1 is met again without a
    // new act.
    ASSERT_TRUE(reachStep(2));
    tutorial->onHeldOverWastebasket(handle(*file));
    ASSERT_TRUE(reachStep(3));
    // Thrown in: the shell moved the file to the recycle bin (a folder of the test here).
    const std::wstring trash = scene.desktop + L"-trash";
    // Lies beside the practice desktop, not in it: for desktopChanged the file is gone, and the
    // lesson's clean-up has no reason to find it there.
    CreateDirectoryW(trash.c_str(), nullptr);
    ASSERT_TRUE(MoveFileW(path.c_str(), (trash + L"\\" + fileName(path)).c_str()));
    // The hook is called before the desktop is read again, so the throw is reported before the
    // icon's removal.
    tutorial->onWastebasketFilled();
    scene.desktopChanged();
    EXPECT_TRUE(endedWithSuccess());
    EXPECT_TRUE(exists(trash + L"\\" + fileName(path)));
    // TearDown removes only the desktop folder, so this one has to be cleared here.
    removeTree(trash);
}

// Here the buttons come through the mouse hooks instead of being set in events directly, so the
// path from hook to lesson is tested as well.
TEST_F(TutorialFiles, ThrowIntoFolderEndsWhenTheFileGoesIntoThePracticeFolder)
{
    start(QVMiniTutorial::numberThrowIntoFolder);
    FakeIcon* file = scene.iconOf(practiceFile());
    const std::wstring path = file->path;
    const std::wstring folder = practiceFolder();
    ASSERT_FALSE(folder.empty());
    // Gives the lesson time to take the resting height of 1 as its reference; the later 0.5 is
    // then a lift of 0.5, above the limit.
    pumpFor(60);
    tutorial->onLeftButtonDown();
    tutorial->onRightButtonDown();
    file->centre.z = 0.5f;
    ASSERT_TRUE(reachStep(2));
    tutorial->onHeldOverIcon(handle(*scene.iconOf(folder)));
    ASSERT_TRUE(reachStep(3));
    moveIntoFolder(path, folder);
    EXPECT_TRUE(endedWithSuccess());
    EXPECT_TRUE(desktopItems().empty());
}

// Runs four lessons one after another on the same tutorial object, hiding the text window at step
// 1 as a user closing it would. Each must have ended before the next can start.
TEST_F(TutorialFiles, AFileLessonClosedMidwayLeavesNothingBehind)
{
    for (int number : {QVMiniTutorial::numberCutPaste, QVMiniTutorial::numberDragAndDrop,
                       QVMiniTutorial::numberThrowIntoFolder, QVMiniTutorial::numberThrowIntoBin}) {
        start(number);
        // Makes sure that practice items were there at all; without this, the empty desktop at the
        // end would prove nothing.
        EXPECT_FALSE(desktopItems().empty()) << number;
        tutorial->textWindow.hide();
        ASSERT_TRUE(lessonEnds()) << number;
        EXPECT_TRUE(desktopItems().empty()) << number;
    }
}
