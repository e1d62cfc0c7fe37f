// The mini tutorial's test fixture: a scene of icon stand-ins whose state the test moves,
// a practice desktop folder of real files, and helpers that answer the lesson thread's calls
// while waiting for what the lesson shows.
#pragma once

#include "shell/QVMiniTutorial.h"

#include "render/SwapChain.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>


// Lets a test play both the user and the shell for a lesson that runs on its own thread. The scene
// answers the lesson from plain fields that the test changes, and its desktop reading ties icons
// to real files in a temporary folder. The fixture builds the scene, a registry key, a main window
// and the tutorial for each test and takes them down in reverse dependence. After every change or
// hook call, a test waits through the pump helpers, which also answer the lesson thread's calls to
// this thread; sleeping without pumping could leave the lesson stuck.
const wchar_t kTestKey[] = L"Software\\QuorvelTests\\Tutorial";

// An icon as the lessons see it.
struct FakeIcon
{
    explicit FakeIcon(const vec3d& at) : centre(at) {}
    // The tests treat z = 1 as lying at rest and smaller values as lifted.
    vec3d centre;
    vec3d axis = vec3d(1.0f, 0.0f, 0.0f);
    bool selected = false;
    float scale = 1.0f;
    // Empty for an icon without a file behind it; desktopChanged then neither checks nor removes
    // it.
    std::wstring path;
    std::wstring name;
    // Returned as it is by clipboardMarks; tests set Scene::markCopied or Scene::markCut here
    // instead of using the clipboard.
    int marks = 0;
    bool resting = true;
};

// The result is only a token to pass through the tutorial and back into the scene. No QVEntity
// stands behind it, so calling a member on it would read a FakeIcon as something else.
inline QVEntity* handle(FakeIcon& icon)
{
    return reinterpret_cast<QVEntity*>(&icon);
}

// The way back from handle(), valid only for pointers that came from there and whose FakeIcon is
// still alive.
inline FakeIcon& fake(QVEntity* icon)
{
    return *reinterpret_cast<FakeIcon*>(icon);
}

// Scene whose answers are public fields, so a test changes what the lesson sees by assignment. The
// list holds bare pointers: icons made by desktopChanged are owned here, while a test's own icons
// must outlive their use by the lesson.
class FakeScene : public QVMiniTutorial::Scene
{
public:
    String text(const wchar_t* key) override
    {
        // The practice names are file names: no prefix.
        if (wcscmp(key, L"TestFile") == 0 || wcscmp(key, L"TestFolder") == 0)
            return String(wcscmp(key, L"TestFile") == 0 ? L"Test file" : L"Test folder");
        // Prefix plus key lets a test see which text was asked for and under which prefix: "EN:"
        // and the key "Title" give "EN:Title".
        return String(prefix.c_str()).concatText(key);
    }
    HKEY registryKey() override { return key; }
    HWND mainWindow() override { return window; }
    void requestFrame() override { frames++; }
    void wakeLoop() override { wakes++; }
    void openManual() override {}
    std::vector<QVEntity*> icons() override
    {
        std::vector<QVEntity*> result;
        for (FakeIcon* icon : list)
            result.push_back(handle(*icon));
        return result;
    }
    vec3d positionOf(QVEntity* icon) override { return fake(icon).centre; }
    void boundsOf(QVEntity* icon, OrientedBox& box) override
    {
        box.reset();
        box.center = fake(icon).centre;
        box.axis1 = fake(icon).axis;
        // The first axis turned by a quarter in the plane, so the box stays right-angled when a
        // test rotates the icon: (1, 0, 0) gives (0, 1, 0), and (0, 1, 0) gives (-1, 0, 0).
        box.axis2 = vec3d(-fake(icon).axis.y, fake(icon).axis.x, 0.0f);
        box.axis3 = vec3d(0.0f, 0.0f, 1.0f);
        box.half1 = box.half2 = 0.5f;
        box.half3 = 0.1f;
    }
    bool isSelected(QVEntity* icon) override { return fake(icon).selected; }
    float scaleOf(QVEntity* icon) override { return fake(icon).scale; }
    // Counts extraSelected on top, which lets a test have things selected that are not icons;
    // clearSelection resets both.
    int selectedCount() override { return selectedIconCount() + extraSelected; }
    int selectedIconCount() override
    {
        int n = 0;
        for (FakeIcon* icon : list)
            n += icon->selected ? 1 : 0;
        return n;
    }
    void clearSelection() override
    {
        for (FakeIcon* icon : list)
            icon->selected = false;
        extraSelected = 0;
    }
    String fullPath(QVEntity* icon) override { return String(fake(icon).path.c_str()); }
    intvec2d project(const vec3d& point) override
    {
        // Ten pixels per unit from the point (400, 300), the middle of the 800 by 600 main window,
        // with depth ignored: (-4, 0, 1) lands on (360, 300).
        return intvec2d(static_cast<int>(point.x * 10.0f) + 400, static_cast<int>(point.y * 10.0f) + 300);
    }
    bbox3d roomBox() override
    {
        bbox3d box;
        box.min = vec3d(-10.0f, -8.0f, -5.0f);
        box.max = vec3d(10.0f, 8.0f, 1.0f);
        return box;
    }
    vec3d freeSpot(const vec3d& nearPoint, int, float, float, float) override { return nearPoint; }
    bool cursorOverWidget() override { return overWidget; }

    String itemName(QVEntity* icon) override { return String(fake(icon).name.c_str()); }
    RECT trayRect() override { return tray; }
    void showWastebasket() override
    {
        basketShown = true;
        ++basketShows;
    }
    bool wastebasketPosition(vec3d& at) override
    {
        // The position is written even while the basket isn't shown; callers have to go by the
        // return value.
        at = basket;
        return basketShown;
    }
    int clipboardMarks(QVEntity* icon) override { return fake(icon).marks; }
    bool isResting(QVEntity* icon) override { return fake(icon).resting; }
    bool makePile(QVEntity* const members[3]) override
    {
        // Records the three members and claims success without moving an icon, so tests can read
        // from piled whether and with what a pile was made.
        piled.assign(members, members + 3);
        return true;
    }
    String desktopPath() override { return String(desktop.c_str()); }
    // The desktop folder read again: a new item gets an icon (unless showsIcon refuses it), an
    // icon whose item is gone is removed.
    void desktopChanged() override
    {
        ++desktopReads;
        // The index advances only when an icon stays, because erase moves the next one into the
        // freed place.
        for (size_t i = 0; i < list.size();) {
            FakeIcon* icon = list[i];
            if (!icon->path.empty() && GetFileAttributesW(icon->path.c_str()) == INVALID_FILE_ATTRIBUTES) {
                // Taken out of the list before the tutorial is told, so a callback that asks for
                // icons() no longer meets it. The icon itself lives on in owned, or in the test,
                // which keeps the handle passed on valid.
                list.erase(list.begin() + static_cast<long>(i));
                if (tutorial)
                    tutorial->onIconRemoved(handle(*icon));
                continue;
            }
            ++i;
        }
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((desktop + L"\\*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            return;
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = desktop + L"\\" + name;
            const bool known = std::any_of(list.begin(), list.end(), [&](FakeIcon* icon) { return icon->path == path; });
            // showsIcon is asked only about items without an icon. A refused item gets no record
            // and is asked about again at the next reading, so a test can also let an icon appear
            // late.
            if (known || (showsIcon && !showsIcon(name)))
                continue;
            // Places new icons in a row by the number ever made: the first at x = 3, the second at
            // x = 4. As owned doesn't shrink, a new icon isn't put on the starting place of an
            // earlier one.
            owned.emplace_back(new FakeIcon(vec3d(3.0f + static_cast<float>(owned.size()), 2.0f, 1.0f)));
            owned.back()->path = path;
            owned.back()->name = name;
            list.push_back(owned.back().get());
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    // The icon of a practice item, null when it has none.
    FakeIcon* iconOf(const std::wstring& path)
    {
        for (FakeIcon* icon : list)
            if (icon->path == path)
                return icon;
        return nullptr;
    }

    std::wstring prefix = L"EN:";
    HKEY key = nullptr;
    HWND window = nullptr;
    std::atomic<int> frames{0};
    int wakes = 0;
    std::vector<FakeIcon*> list;
    int extraSelected = 0;
    bool overWidget = false;
    RECT tray = {0, 0, 0, 0};
    bool basketShown = false;
    int basketShows = 0;
    vec3d basket = vec3d(-6.0f, 5.0f, 1.0f);
    std::vector<QVEntity*> piled;
    std::wstring desktop;
    std::atomic<int> desktopReads{0};
    std::function<bool(const std::wstring&)> showsIcon;
    // Keeps icons alive after they leave the list, because tests and the tutorial may still hold
    // pointers to them.
    std::vector<std::unique_ptr<FakeIcon>> owned;
    // Null until SetUp has built the tutorial and again during TearDown; desktopChanged then skips
    // the removal hook.
    QVMiniTutorial* tutorial = nullptr;
};

class Tutorial : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears what an earlier run may have left behind if it stopped before TearDown, so that
        // each test starts with an empty key.
        RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &scene.key,
                                  nullptr),
                  ERROR_SUCCESS);
        scene.window = CreateWindowExW(0, L"STATIC", L"main", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
        // Static, so it holds beyond this test; TearDown sets it to 40. The short time lets the
        // brief waits in the tests cover many polls.
        QVMiniTutorial::pollMilliseconds = 5;
        view.reset(new D3D::Device::SwapChain(D3D::Device::SwapChain::featureUserInterface, nullptr, nullptr, nullptr));
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        static int folders = 0;
        // Process id and running number make the folder unique: the second test of process 4711
        // gets "qvtutorial-4711-2". It is still removed first, as process ids are used again.
        scene.desktop = std::wstring(temp) + L"qvtutorial-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(++folders);
        removeTree(scene.desktop);
        CreateDirectoryW(scene.desktop.c_str(), nullptr);
        tutorial.reset(new QVMiniTutorial(view.get(), &scene));
        scene.tutorial = tutorial.get();
    }
    void TearDown() override
    {
        // Cut before the tutorial is destroyed, so a desktop reading during its destruction
        // doesn't call back into it.
        scene.tutorial = nullptr;
        // Goes first among the resources, because the tutorial was given the view and the scene,
        // whose window, key and folder are released only below.
        tutorial.reset();
        removeTree(scene.desktop);
        view.reset();
        QVMiniTutorial::pollMilliseconds = 40;
        DestroyWindow(scene.window);
        RegCloseKey(scene.key);
        RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
    }

    // Answers the lesson thread's calls until the condition holds; false after the time.
    bool pumpUntil(const std::function<bool()>& condition, DWORD milliseconds = 5000)
    {
        const DWORD start = GetTickCount();
        for (;;) {
            MSG message;
            // PeekMessageW also delivers messages that other threads send to windows of this one,
            // which is how a waiting lesson thread gets its answer. The queue is emptied before
            // each look at the condition, so the condition sees the effects.
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
            if (condition())
                return true;
            // Unsigned subtraction stays right when the tick count wraps round to 0. The condition
            // is tested before the time, so it gets at least one look even with a limit of 0.
            if (GetTickCount() - start > milliseconds)
                return false;
            Sleep(2);
        }
    }
    // Lets the lesson run some passes without expecting anything.
    void pumpFor(DWORD milliseconds)
    {
        pumpUntil([] { return false; }, milliseconds);
    }
    bool reachStep(int step)
    {
        // Sees the step number only between pumps, so a step that the lesson passes within that
        // gap can be missed. Tests therefore wait for steps where the lesson has to wait for them.
        return pumpUntil([&] { return tutorial->stepNumber.load() == step; });
    }
    // The step shown with its window open (the lesson opens it after posting the step).
    bool reachOpenStep(int step)
    {
        return pumpUntil([&] { return tutorial->stepNumber.load() == step && tutorial->textWindow.isVisible(); });
    }
    bool lessonEnds()
    {
        return pumpUntil([&] { return !tutorial->isLessonRunning(); });
    }
    // Ended by success: the text window was faded out by the lesson, not closed.
    bool endedWithSuccess()
    {
        return lessonEnds() && tutorial->textWindow.fadeState == UserInterface::Widget::fadeOutState;
    }
    std::wstring shownTitle()
    {
        // Applies the step's text before reading the title. shownText reads the body as it stands,
        // so it relies on the text having been applied already.
        tutorial->applyStepText();
        return tutorial->textWindow.title.getText();
    }
    std::wstring shownText()
    {
        return tutorial->textWindow.body.getText();
    }
    void start(int number)
    {
        // A failed ASSERT returns from this helper only; the calling test goes on with its next
        // line.
        ASSERT_TRUE(tutorial->startLessonNumber(number));
        ASSERT_TRUE(reachOpenStep(1));
    }

    static void removeTree(const std::wstring& folder)
    {
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = data.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring path = folder + L"\\" + name;
                // Folders are emptied by recursion before their own removal, since
                // RemoveDirectoryW takes only empty ones. A folder that doesn't exist falls
                // through without harm, which SetUp relies on.
                if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    removeTree(path);
                else
                    DeleteFileW(path.c_str());
            } while (FindNextFileW(find, &data));
            // Closed before the folder is removed, because an open search handle can keep it from
            // going away.
            FindClose(find);
        }
        RemoveDirectoryW(folder.c_str());
    }
    // The items of the practice desktop, sorted.
    std::vector<std::wstring> desktopItems()
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((scene.desktop + L"\\*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = data.cFileName;
                if (name != L"." && name != L"..")
                    names.push_back(name);
            } while (FindNextFileW(find, &data));
            FindClose(find);
        }
        // The order of a directory listing depends on the file system, so it is sorted to let
        // tests compare with a fixed list. Hidden items are included, and items inside subfolders
        // are not.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declared before the view and the tutorial, so it is destroyed after them even if TearDown
    // didn't get to release them.
    FakeScene scene;
    std::unique_ptr<D3D::Device::SwapChain> view;
    std::unique_ptr<QVMiniTutorial> tutorial;
};

