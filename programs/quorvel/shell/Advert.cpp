// The advert's campaign test, its window with the embedded browser and the stored choice.
#include "shell/Advert.h"

#include "shell/Quorvel.h"

#include "core/CrashTrace.h"
#include "core/Date.h"
#include "core/Language.h"
#include "core/MD5.h"
#include "core/Timer.h"
#include "platform/HTTPClient.h"
#include "platform/MediaPlayer.h"
#include "platform/Registry.h"
#include "platform/ServiceSettings.h"

#include <exdisp.h>

#include <string.h>

// Fetches a campaign date and, while that date has not passed, opens a window with the advert page
// and stores the user's choice when it closes. check() parses the reply with readEndDate and opens
// the dialog only when daysUntil is not negative. Opening leads to WM_INITDIALOG, which keeps the
// window handle, binds the browser host and loads the address from pageAddress. IDCANCEL leads to
// onClose, which reads the check box while the window still exists, writes the bytes made by
// storedChoice and then closes.
TRACE_FILE(L"shell/Advert.cpp");

const wchar_t Advert::campaignPath[] = L"/Advert/Campaign.dat";
const wchar_t Advert::showAgainMarker[] = L"ShowAgain";
const wchar_t Advert::neverShowMarker[] = L"NeverAgain";
int32_t Advert::setupLimit = 30000;

Advert advert;

namespace {

bool isDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

int daysInMonth(int month, int year)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    // The table starts at January, so month must already be 1 to 12; readEndDate tests that before
    // it calls.
    return days[month - 1];
}

} // namespace

Advert::Advert() : browser(nullptr, nullptr) {}

Advert::~Advert()
{
    if (hwnd && IsWindow(hwnd))
        DestroyWindow(hwnd);
}

bool Advert::readEndDate(const String& text, Date& end)
{
    const wchar_t* t = text.getText();
    // The length is tested first, so the fixed positions up to 9 lie inside the text.
    if (text.getLength() != 10 || t[2] != L'.' || t[5] != L'.')
        return false;
    for (int i : {0, 1, 3, 4, 6, 7, 8, 9})
        if (!isDigit(t[i]))
            return false;
    const int day = (t[0] - L'0') * 10 + (t[1] - L'0');
    const int month = (t[3] - L'0') * 10 + (t[4] - L'0');
    const int year = (t[6] - L'0') * 1000 + (t[7] - L'0') * 100 + (t[8] - L'0') * 10 + (t[9] - L'0');
    // The month test must come before daysInMonth, which indexes its table with it. 29.02.2023 is
    // refused here, 29.02.2024 passes.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(month, year))
        return false;
    end = Date(day, month, year);
    return true;
}

int Advert::daysUntil(const Date& end, const Date& today)
{
    // With 31 days for every month the sign stays right, though the count may not be exact: from
    // 28.02.2024 to 01.03.2024 gives 31 + 1 - 28 = 4. Two days of the month differ by at most 30,
    // so they never outweigh a month.
    return ((end.getYear() - today.getYear()) * 12 + end.getMonth() - today.getMonth()) * 31 + end.getDay() -
           today.getDay();
}

String Advert::pageAddress()
{
    const int32_t port = ServiceSettings::getInt(L"HttpPort", Network::HTTPClient::defaultPort);
    const Language* language = Language::instance();
    const String name = language ? language->getNameAt(language->getCurrent()) : String(L"Not Found");
    String address(L"http://");
    address.append(Quorvel::getWebHost());
    // The port is written only when it is valid and not the default, so a stored 0 or 70000 leaves
    // the address without one.
    if (port != Network::HTTPClient::defaultPort && port > 0 && port < 65536)
        address.append(String().format(L":%i", int(port)));
    address.addText(L"/Advert/index.php?lang=");
    address.append(name);
    return address;
}

void Advert::storedChoice(const String& version, bool never, uint8_t (&bytes)[storedBytes])
{
    memset(bytes, 0, sizeof bytes);
    const String digest = md5Hex(version.concatText(never ? neverShowMarker : showAgainMarker));
    const wchar_t* text = digest.getText();
    // Each character takes two bytes, low byte first. The 32 digits of an MD5 text fill bytes 0 to
    // 63, and 64 to 79 keep the zeros from memset.
    for (int i = 0; i < digest.getLength() && i < storedBytes / 2; ++i) {
        bytes[2 * i] = uint8_t(text[i] & 0xFF);
        bytes[2 * i + 1] = uint8_t(text[i] >> 8);
    }
}

void Advert::check()
{
    TRACE_HERE();
    Date end;
    const String text = Network::HTTPClient::requestText(Quorvel::getWebHost(), String(campaignPath));
    // A reply that is not exactly a date, such as an error page, ends the check without a window.
    if (!readEndDate(text, end))
        return;
    Date today;
    today.today();
    // On the end day itself the difference is 0, so the advert still opens.
    if (daysUntil(end, today) < 0)
        return;
    open(dialogId, quorvel ? quorvel->getWindow() : nullptr, true);
}

INT_PTR Advert::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        TRACE_HERE();
        hwnd = window;
        // The host is bound at the first set-up only; if hostInit stays null, the next opening
        // tries again.
        if (!browser.hostInit) {
            WinShell::bindAtlHost(L"Atl.dll", browser.hostInit, browser.getControl);
            if (browser.hostInit)
                browser.hostInit();
        }
        // Both waits together end within setupLimit: a page that never completes (no HTML
        // engine) cannot hold the main thread.
        const uint32_t start = timeGetTime();
        if (browser.create(0, 0, 0, 0, L"about:blank", true, true, GetDlgItem(window, browserArea))) {
            browser.waitReady(READYSTATE_COMPLETE, READYSTATE_COMPLETE, setupLimit);
            browser.setZoom(100);
            const String page = pageAddress();
            browser.navigate(page.getText());
            // The second wait gets what the first steps left over: after 12000 of 30000 ms, 18000
            // remain for the advert page.
            browser.waitReady(READYSTATE_COMPLETE, READYSTATE_COMPLETE,
                              setupLimit - clockDifference(timeGetTime(), start));
        }
        String caption;
        caption.format(L"Quorvel - %s", browser.getTitle().getText());
        SetWindowTextW(window, caption.getText());
        SetDlgItemTextW(window, neverShowCheck, Quorvel::getText(L"NeverShowAgain").getText());
        SetDlgItemTextW(window, IDCANCEL, Quorvel::getText(L"Close").getText());
        return 1;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            onClose();
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

void Advert::onClose()
{
    // A missing window or check box counts as not ticked.
    const bool never = hwnd && GetDlgItem(hwnd, neverShowCheck) && IsDlgButtonChecked(hwnd, neverShowCheck) == BST_CHECKED;
    uint8_t bytes[storedBytes];
    storedChoice(quorvel ? quorvel->getVersion() : String(), never, bytes);
    // Without a registry key nothing is stored, but the window still closes.
    if (quorvel && quorvel->getRegistryKey())
        WinShell::setRegistryValue(quorvel->getRegistryKey(), L"ShowAdvert", bytes, storedBytes, REG_BINARY);
    close(0);
}
