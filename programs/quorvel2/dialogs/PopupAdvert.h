// The web popup: a popup that shows a page of the maker's web server through the embedded
// web browser over a window, closed by its "X".
#pragma once

#include "dialogs/Popup.h"

#include "core/String.h"

class WebBrowser;
class Window;

class Dialog::PopupAdvert : public Dialog::Popup
{
public:
    // The popup's size when the page gives none, and the browser's inset in the body.
    static constexpr int defaultWidth = 420;
    static constexpr int defaultHeight = 340;
    static constexpr int inset = 10;
    // Corner radius of the popup.
    static constexpr int cornerRadius = 12;

    PopupAdvert();
    // The browser goes before the windows.
    ~PopupAdvert() override;

    // Shows the page (http or https; another address shows an empty page) centred over the
    // owner's window, sliding in from below; width and height above 0 are the page's size.
    // A popup that is shown keeps its page and comes to the front.
    void open(Window* ownerWindow, const String& address, int width, int height);
    // The browser and the windows go, then the registry deletes the popup.
    void destroyWindows() override;

    WebBrowser* browser;
    String url;
};
