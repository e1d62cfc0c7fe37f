// A program window of the tests' own (a top-level window, no render view) with a shown room,
// whose ports are strict recording fakes that answer as each test says.
#pragma once

#include "shell/Window.h"
#include "shell/WindowCommands.h"
#include "RecordingPorts.h"

#include "core/Array.h"
#include "core/ArrayHeap.h"
#include "platform/ItemIDList.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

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

    RecordingPorts ports;
    Room* room = nullptr;
    Window* window = nullptr;
};
