// Test tools of the virtual spaces.
#include "SpaceFixture.h"

#include "core/Resolution.h"
#include "core/Timer.h"

#include <algorithm>

// Supplies the camera, cursor and menu answers that a window would give, and opens real scratch
// folders as spaces. SetUp installs the link before it makes the manager, and TearDown undoes this
// in reverse. Tests open a space, settle it over a number of frames, aim with pointAt and look
// items up by display name.
FakeLink::FakeLink()
{
    // Above the room's front, looking down at the floor (z grows towards the floor).
    camera.position = vec3d(0.0f, -9.0f, -2.0f);
    // From the camera at (0, -9, -2) this passes through (0, 0, 7.4), close to the 7.5 depth where
    // the tests anchor their spaces.
    vec3d direction(0.0f, 9.0f, 9.4f);
    direction.normalize();
    camera.setOrientation(&direction, vec3d(0.0f, 0.0f, -1.0f));
    camera.updateProjection(Resolution(1024, 768));
    camera.update();
    context.target = nullptr;
    context.window = nullptr;
    context.view = nullptr;
    context.handlers = nullptr;
    context.handlerCount = 0;
    // Gives the context a valid ray before a test first aims.
    pointAt(vec3d(0.0f, 0.0f, 100.0f));
}

void FakeLink::removeInputHandler(Window*, GrabInterface* handler)
{
    handlers.erase(std::remove(handlers.begin(), handlers.end(), handler), handlers.end());
}

int FakeLink::trackMenu(Window*, HMENU menu)
{
    ++menus;
    // Cleared for each menu, so the list describes only the last one.
    checkedIds.clear();
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        UINT id = GetMenuItemID(menu, i);
        if (GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED)
            checkedIds.push_back(int(id));
    }
    return menuAnswer;
}

void FakeLink::pointAt(const vec3d& point)
{
    vec3d direction(point.x - camera.position.x, point.y - camera.position.y, point.z - camera.position.z);
    // Normalised first, so that farPoint lies exactly 100 from the camera however near the point
    // is. Only the direction to the point counts.
    direction.normalize();
    context.cursor.pickDirection = direction;
    context.farPoint = vec3d(camera.position.x + direction.x * 100.0f, camera.position.y + direction.y * 100.0f,
                             camera.position.z + direction.z * 100.0f);
}

void SpaceTest::SetUp()
{
    ItemsTest::SetUp();
    // A fixed factor makes fades advance by frame count and not by the time the machine takes.
    Timer::frameFactor = 1.0f;
    savedLink = VirtualSpaceManager::link;
    VirtualSpaceManager::link = &link;
    manager.reset(new VirtualSpaceManager(nullptr));
}

void SpaceTest::TearDown()
{
    // Handles point to the manager and must go before it; the anchors, which they were opened
    // with, live on until the fixture is destroyed.
    handles.clear();
    manager.reset();
    VirtualSpaceManager::link = savedLink;
    ItemsTest::TearDown();
}

std::wstring SpaceTest::makeFolder(const std::wstring& name, const std::vector<std::wstring>& files)
{
    // The result is ignored and parents are not created, so a nested name needs its parent made
    // first, as nav before nav\inner.
    CreateDirectoryW(at(name).c_str(), nullptr);
    for (const std::wstring& file : files)
        makeFile(name + L"\\" + file, 10);
    return at(name);
}

VirtualSpace* SpaceTest::open(const std::wstring& path, const vec3d& anchor)
{
    // Each anchor has its own allocation, so its address stays the same when the vector grows.
    anchors.emplace_back(new vec3d(anchor));
    handles.emplace_back(new VirtualSpaceManager::Handle(manager.get()));
    if (!handles.back()->open(nullptr, anchors.back().get(), ItemIDList::fromPath(String(path.c_str())), nullptr, 0))
        return nullptr;
    return handles.back()->getSpace();
}

void SpaceTest::settle(VirtualSpace* space, int frames)
{
    for (int i = 0; i < frames; ++i) {
        space->updateIfChanged();
        space->render();
    }
    // One more update, so the space has taken in what the last render step changed.
    space->updateIfChanged();
}

std::vector<std::wstring> SpaceTest::names(VirtualSpace* space)
{
    std::vector<std::wstring> result;
    wchar_t buffer[ItemIDList::nameSize];
    for (int i = 0; i < space->getItemCount(); ++i)
        result.push_back(space->getItems()[i]->getDisplayName(buffer));
    return result;
}

VirtualSpace::Item* SpaceTest::find(VirtualSpace* space, const std::wstring& name)
{
    wchar_t buffer[ItemIDList::nameSize];
    for (int i = 0; i < space->getItemCount(); ++i)
        if (name == space->getItems()[i]->getDisplayName(buffer))
            return static_cast<VirtualSpace::Item*>(space->getItems()[i]);
    return nullptr;
}

std::vector<std::wstring> SpaceTest::selected(VirtualSpace* space)
{
    std::vector<std::wstring> result;
    wchar_t buffer[ItemIDList::nameSize];
    for (int i = 0; i < space->getItemCount(); ++i)
        if (space->getItems()[i]->isSelected())
            result.push_back(space->getItems()[i]->getDisplayName(buffer));
    return result;
}
