// A borderless popup of one to four drop-down lists beside a decoration's object; the client
// fills the lists and hears every choice.
#pragma once

#include "dialogs/Dialog.h"

#include "platform/DialogTemplate.h"

#include <windows.h>

#include <stdint.h>

class ComboBoxInterface;
class Window;

class Dialog::ComboBox : public Template
{
public:
    static const wchar_t className[];
    static constexpr int maxLists = 4;
    static constexpr int rowHeight = 25;
    static constexpr int firstListId = 10;

    ComboBox();
    // A window still alive goes first.
    ~ComboBox() override;

    // The window at (0, 0), width x (lists x 25), owned by the owner's window, filled and
    // placed beside the client's object. Nothing when the window exists.
    void open(Window* owner, ComboBoxInterface* client, int width, int lists);
    // The lists and the window go; the registry deletes the popup at the next update.
    void close(INT_PTR result) override;
    // A left press in window: the popup closes when window is its owner.
    void onWindowClicked(Window* window);
    // List index made when missing and filled by the client; -1 does nothing.
    void fillList(int index);
    LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    HWND lists[maxLists];
    int32_t listIds[maxLists];
    Window* owner;
    ComboBoxInterface* client;
    int32_t width;
    int32_t rowHeightPixels;
    int32_t listCount;

private:
    HBRUSH background;
};
