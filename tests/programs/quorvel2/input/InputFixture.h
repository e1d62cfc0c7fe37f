// A program window of the tests' own (a top-level window, no render view) with a shown room,
// whose neighbours are a recording WindowParts that answers as each test says.
#pragma once

#include "shell/Window.h"
#include "shell/WindowCommands.h"
#include "shell/WindowParts.h"

#include "core/Array.h"
#include "core/ArrayHeap.h"
#include "platform/ItemIDList.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

class RecordingParts : public WindowParts
{
public:
    typedef std::pair<Action, int> Act;

    void act(Window&, Action action, int argument) override { acts.push_back(Act(action, argument)); }
    int ask(Window&, Question question, int argument) override
    {
        asked.push_back(std::make_pair(question, argument));
        const auto found = answers.find(question);
        return found == answers.end() ? 0 : found->second;
    }
    bool dropFolder(Window&, String& path) override
    {
        path = String(folder.c_str());
        return !folder.empty();
    }
    void dropItems(Window&, ArrayHeap<ItemIDList>& items, Array<String>& targets, const ItemIDList&,
                   bool plain, DWORD effect) override
    {
        droppedCount = items.getCount();
        droppedEffect = effect;
        dropTargets.clear();
        for (int i = 0; i < (plain ? 1 : items.getCount()); ++i)
            dropTargets.push_back(targets.at(i)->getText());
        droppedPlain = plain;
    }
    void openWebPage(const String& page) override { pages.push_back(page.getText()); }
    int listDesigns(Window&, ArrayHeap<String>& names) override
    {
        names.resize(int(designs.size()));
        for (size_t i = 0; i < designs.size(); ++i)
            *names.at(int(i)) = String(designs[i].c_str());
        return shownDesign;
    }
    void listDecorationPackages(Window&, ArrayHeap<WindowCommands::MenuPackage>& list) override
    {
        list.resize(int(packages.size()));
        for (size_t i = 0; i < packages.size(); ++i)
            *list.at(int(i)) = packages[i];
    }

    // The acts recorded, without standby's wake and frame requests unless keepStandby.
    std::vector<Act> actsWithout(Action left) const
    {
        std::vector<Act> kept;
        for (const Act& a : acts)
            if (a.first != left)
                kept.push_back(a);
        return kept;
    }

    std::vector<Act> acts;
    std::vector<std::pair<Question, int>> asked;
    std::map<Question, int> answers;
    std::wstring folder;
    int droppedCount = 0;
    bool droppedPlain = false;
    DWORD droppedEffect = 0;
    std::vector<std::wstring> dropTargets;
    std::vector<std::wstring> pages;
    std::vector<std::wstring> designs;
    int shownDesign = -1;
    std::vector<WindowCommands::MenuPackage> packages;
};

// An input handler that records the events it hears and takes those it is told to.
class RecordingHandler : public GrabInterface
{
public:
    explicit RecordingHandler(const char* handlerName) : name(handlerName) {}

    bool onLeftButtonDown(InputContext&) override { return hear("leftDown"); }
    bool onDoubleClick(InputContext&) override { return hear("doubleClick"); }
    bool onRightButtonDown(InputContext&) override { return hear("rightDown"); }
    bool onContextMenu(InputContext&) override { return hear("contextMenu"); }
    bool onWheel(InputContext&, int notches) override
    {
        wheel.push_back(notches);
        return hear("wheel");
    }
    void onLeftButtonUp(InputContext&) override
    {
        hear("leftUp");
        if (removeOnLeftUp)
            removeOnLeftUp->removeInputHandler(this);
    }

    bool hear(const std::string& event)
    {
        log->push_back(name + ":" + event);
        return takes.count(event) != 0;
    }

    std::string name;
    std::map<std::string, int> takes;
    std::vector<std::string>* log = nullptr;
    std::vector<int> wheel;
    Window* removeOnLeftUp = nullptr;
};

class InputWindow : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Holds (or releases) keys in this thread's keyboard state.
    static void holdKeys(std::initializer_list<int> keys);
    static void releaseKeys();
    // Sends a message through the window procedure.
    LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Pumps this thread's messages for milliseconds.
    static void pump(unsigned milliseconds);

    RecordingParts parts;
    WindowParts* previousParts = nullptr;
    Room* room = nullptr;
    Window* window = nullptr;
};
