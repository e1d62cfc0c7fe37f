// A notice that slides in at the top right of a window: a title, optionally an 80 x 80
// picture with a text, and optionally a web link that a click opens.
#pragma once

#include "dialogs/Popup.h"

#include "core/DynArray.h"
#include "core/String.h"

class Dialog::PopupInfo : public Dialog::Popup
{
public:
    static constexpr int width = 320;
    static constexpr int height = 195;
    static constexpr int pictureSize = 80;
    // The bytes of an 80 x 80 picture of 24-bit pixels (blue, green, red).
    static constexpr int pictureBytes = pictureSize * pictureSize * 3;
    static constexpr uint16_t iconResource = 197;

    PopupInfo();
    ~PopupInfo() override;

    // Stores the texts and slides in from the owner's right edge; a popup already shown keeps
    // its window (the texts are replaced, not shown).
    void show(Window* owner, const String& title, const String& text, const String& link, const String& picture,
              bool closeButton);
    LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // The end point follows the owner's right edge; the window moves there.
    void placeOverOwner() override;
    // The base's windows, then the texts and the picture; the registry deletes the popup.
    void destroyWindows() override;

    // The picture's bytes from Base64 text (both alphabets, up to "="): true only when exactly
    // pictureBytes decode.
    static bool decodePicture(const String& text, DynArray<char>& bytes);

    String title;
    String text;
    String link;
    String picture;
    HWND titleWindow;
    HWND textWindow;
    HWND pictureWindow;
    DialogTools::Bitmap pictureBitmap;

private:
    void onCreate(HWND window, WPARAM wParam, LPARAM lParam);
    void destroyOwnWindows();

    HFONT font;
    HBRUSH background;
};
