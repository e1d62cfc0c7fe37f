// The quick room switcher of the global hot key: the rooms of the window under the cursor in a
// list in its middle; 300 ms after the last hot key message the window shows the picked room.
#pragma once

#include "dialogs/Dialog.h"

#include "core/DynArray.h"
#include "core/SCList.h"
#include "platform/DialogBitmap.h"
#include "platform/DialogTemplate.h"

#include <windows.h>

#include <stdint.h>

class FileInterface;
class Room;
class Window;
struct Image;

class Dialog::RoomManager : public Template
{
public:
    class Item;

    static const wchar_t className[];
    static constexpr int rowHeight = 45;
    static constexpr int listWidth = 250;
    static constexpr DWORD closeDelay = 300;
    static constexpr UINT timerInterval = 50;
    static constexpr uint16_t defaultPreviewResource = 163;
    static constexpr COLORREF backgroundColour = RGB(150, 150, 150);
    static constexpr COLORREF selectedFill = RGB(51, 153, 255);
    static constexpr COLORREF selectedBorder = RGB(19, 141, 255);
    static constexpr COLORREF hoveredFill = RGB(93, 155, 213);
    static constexpr COLORREF hoveredBorder = RGB(67, 136, 207);

    // The clock of the close time (timeGetTime); tests replace it.
    static DWORD (*clock)();

    RoomManager();
    // The window goes first (no room switch); the rows and brushes are freed.
    ~RoomManager() override;

    // Every hot key message: the close time moves 300 ms ahead. Without a list open, the
    // window under the cursor gets one of its rooms; a list already open keeps its window.
    void show();
    // Destroys the window and unregisters the class; the window is asked to show the selected
    // room (it refuses the shown one); the registry deletes the popup at the next update.
    void close(INT_PTR result) override;
    LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The picture of a room's stored preview: a 4-byte value, a 32-byte surface description
    // (Direct3D format in bytes 0-3, width in 24-27, height in 28-31), then the pixels. False
    // (image untouched) unless the format is one of R8G8B8, A8R8G8B8, X8R8G8B8, R5G6B5 and
    // 36 + width x height x its bytes per pixel fit the file. The image points into the file.
    static bool readPreview(FileInterface& preview, Image& image);

    Window* window;
    SCList<Item> rows;
    DWORD closeTime;
    DynArray<Room*> rooms;
    int32_t roomCount;
    int32_t selected;
    int32_t hovered;

private:
    void onCreate();
    void onPaint();
    HBRUSH brushOf(COLORREF colour);
    void moveSelection(int step);

    HBRUSH brushes[3];
    COLORREF brushColours[3];
};

// One listed room: its preview picture and its name.
class Dialog::RoomManager::Item
{
public:
    static constexpr int previewWidth = 58;
    static constexpr int previewHeight = 35;

    // The preview bitmap in parent, filled from the room's preview or, when that cannot be
    // read, from bitmap resource 163; the preview and name windows of row index.
    Item(Room* room, int index, HWND parent);

    Room* room;
    DialogTools::Bitmap preview;
    int32_t index;
    HWND previewWindow;
    HWND nameWindow;
    // The preview came from the room (not the default picture).
    bool ownPreview;
};
