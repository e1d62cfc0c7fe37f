// The advert: once per run the maker's campaign date is asked for, and until that day has
// passed a modeless window shows the advert page in an embedded browser.
#pragma once

#include "core/String.h"
#include "platform/DialogTemplate.h"
#include "platform/WebBrowser.h"

#include <windows.h>

#include <stdint.h>

class Date;

class Advert : public Template
{
public:
    static const int dialogId = 361;
    static const int browserArea = 1236;
    static const int neverShowCheck = 1257;
    // "ShowAdvert": 40 UTF-16 units.
    static const int storedBytes = 80;
    static const wchar_t campaignPath[];
    static const wchar_t showAgainMarker[];
    static const wchar_t neverShowMarker[];
    // The longest the set-up waits for the browser, both pages together (milliseconds).
    static int32_t setupLimit;

    // The browser is bound to the system's host when the window is first set up.
    Advert();
    ~Advert() override;

    // The campaign test: the end date fetched from the maker's web host; the window opened
    // (or brought to the front) while that day has not passed.
    void check();
    // The end date read from text of exactly "DD.MM.YYYY" with a real day of a real month.
    // False, end unchanged, for anything else.
    static bool readEndDate(const String& text, Date& end);
    // Days from today to end, every month counted as 31 days.
    static int daysUntil(const Date& end, const Date& today);
    // "http://" host[":" port] "/Advert/index.php?lang=" language name.
    static String pageAddress();
    // The 80 bytes of "ShowAdvert": md5Hex of version and the choice's marker as UTF-16LE,
    // then zeros.
    static void storedChoice(const String& version, bool never, uint8_t (&bytes)[storedBytes]);

    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // Stores the choice ("ShowAdvert") and closes the window.
    void onClose();

    WebBrowser browser;
};

extern Advert advert;
