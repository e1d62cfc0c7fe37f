// What the news client asks of the program's windows and dialogs; the shell implements it.
#pragma once

#include "core/String.h"

class NewsHost
{
public:
    // The shell's implementation (tests put in their own); null shows nothing.
    static NewsHost* instance;

    virtual ~NewsHost() = default;

    // True while the information popup exists.
    virtual bool isPopupOpen() = 0;
    // The information popup on the main window with the title, text, link and picture (an
    // 80 x 80 picture in Base64, or empty).
    virtual void showPopup(const String& title, const String& text, const String& link, const String& picture) = 0;
    // The browser window on the main window with the address; number is its mode.
    virtual void openBrowser(const String& address, int number) = 0;
    // "http://" + the maker's web host + path (which starts with '/').
    virtual String webPage(const wchar_t* path) = 0;
};
