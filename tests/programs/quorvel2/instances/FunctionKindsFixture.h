// Shared set-up of the sticky note, portal and camera focus tests: the function test
// packages, the English texts, and recording stand-ins for the window the room is shown in,
// the modal calls and the common dialogs.
#pragma once

#include "InstancesFixture.h"

#include "FunctionPackages.h"

#include "decorations/DecorationWindow.h"
#include "functions/FunctionHost.h"
#include "rooms/RoomHost.h"

#include "platform/Modal.h"

#include <string>
#include <vector>

// What the functions asked of the program's windows.
class RecordingFunctionHost : public FunctionHost
{
public:
    void wake(Window* window) override { woken.push_back(window); }
    EntityManager::SubEntity* getMenuMesh(Window*) override { return nullptr; }
    void setMenuMesh(Window*, EntityManager::SubEntity*) override {}
    void clearMenuContext(Window* window) override { cleared.push_back(window); }
    UserInterface::UIFont::Face* getDesignFont(Window*) override { return nullptr; }
    void requestDelEmptyPiles(Window*) override {}
    void requestFrame(Window*) override {}
    Audio::File* getAlarmSound() override { return nullptr; }
    void requestNotify(Decoration* decoration) override { notified = decoration; }
    void forgetNotify(const Decoration* decoration) override
    {
        if (notified == decoration)
            notified = nullptr;
    }
    void placeDialogNear(Window*, HWND, const OrientedBox&) override { ++placed; }
    String webPage(const wchar_t* path) override { return String(L"https://www.example.com").concatText(path); }

    std::vector<Window*> woken, cleared;
    Decoration* notified = nullptr;
    int placed = 0;
};

// The room switches the windows were asked for; every monitor name is the one window.
class RecordingRoomHost : public RoomHost
{
public:
    explicit RecordingRoomHost(Window* shown) : window(shown) {}
    void setRoom(Window*, Room*) override {}
    D3D::Device::SwapChain* getView(Window*) override { return view; }
    String getName(Window*) override { return String(L"TestMonitor"); }
    bool isSwitching(Window*) override { return false; }
    bool changeRoom(Window* target, Room* room, bool releaseCurrent, bool deleteCurrent) override
    {
        changes.push_back({target, room, releaseCurrent, deleteCurrent});
        return true;
    }
    bool changeDesign(Window*, BasePackage*) override { return false; }
    void applyDesign(Window*, const Design::Package&) override {}
    void deleteLoadingImage(Window*) override {}
    void coverWithPopup(Window*, WinShell::Window&) override {}
    bool createWindowForRoom(Room*) override { return false; }
    Window* findWindow(const String&) override { return window; }
    Window* getPrimaryWindow() override { return window; }
    int getWindowCount() override { return 1; }
    bool removeWindow(Window*) override { return false; }
    void requestRemoveWindow(Window*) override {}
    Room* getScheduledRoom() override { return nullptr; }
    void scheduleRoomAction(Room*, int) override {}
    void roomMoved(Room*) override {}
    void roomGone(Room*) override {}

    struct Change
    {
        Window* window;
        Room* room;
        bool releaseCurrent, deleteCurrent;
    };
    Window* window;
    // The view of every window (none unless a test sets it).
    D3D::Device::SwapChain* view = nullptr;
    std::vector<Change> changes;
};

class FunctionKindsTest : public InstancesTest
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The test package of that name, loaded for the view.
    DecoManager::Package* testPackage(const wchar_t* name);
    // A decoration of the package standing at position, turned by degrees about y.
    Decoration* stand(DecoManager::Package* source, const vec3d& position, float degrees = 0.0f);

    // The message boxes shown (text, caption, type); each answered with answer.
    struct Box
    {
        std::wstring text, caption;
        UINT type;
    };
    static std::vector<Box> boxes;
    static int answer;
    static int WINAPI recordBox(HWND, LPCWSTR text, LPCWSTR caption, UINT type);

    HWND item(HWND dialog, int id) const { return GetDlgItem(dialog, id); }
    static std::wstring textOf(HWND window);

    // Stands for the program window that shows the room; never dereferenced.
    static int windowStandIn;
    Window* shownBy = reinterpret_cast<Window*>(&windowStandIn);
    RecordingFunctionHost functionHost;
    RecordingRoomHost* roomHost = nullptr;

private:
    FunctionHost* savedFunctionHost = nullptr;
    RoomHost* savedRoomHost = nullptr;
    DecorationWindow* (*savedWindowOf)(Window*) = nullptr;
    Modal::MessageBoxFunction savedBox = nullptr;
    std::vector<DecoManager::Package*> loaded;
};
