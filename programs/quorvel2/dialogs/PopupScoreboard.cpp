// The scoreboard of the ball games over the popup base.
#include "dialogs/PopupScoreboard.h"

#include "base/LanguageManager.h"
#include "base/ProgramHost.h"
#include "dialogs/DialogHost.h"
#include "resources/GameResources.h"

#include "core/CrashTrace.h"
#include "core/Resource.h"
#include "platform/ModuleInstance.h"
#include "platform/Sound2D.h"
#include "platform/SoundData.h"
#include "platform/SoundFile.h"

#include <mmsystem.h>

#include <new>
#include <stdio.h>

// Runs a timed score display as a small state machine driven by a window timer. setup loads the
// picture and the stored record and creates the window; start arms the timer, and tick compares
// the millisecond clock with phaseStart to move from starting to running to timeOver. Points count
// while the state is running, and a beaten record goes straight to the registry. takeTimeOver
// reports the end of a game to its caller once and resets the board. The show functions write the
// numbers into static controls, which windowProc creates and colours to match the boxes drawn by
// paint.
TRACE_FILE(L"dialogs/PopupScoreboard.cpp");

namespace {

// timeGetTime has the WINAPI calling convention, so it is wrapped in a plain function that the
// milliseconds pointer can hold.
DWORD systemMilliseconds()
{
    return timeGetTime();
}

// Null without a program host; readRecord then gives 0 and writeRecord returns false, so the board
// still works without storage.
HKEY programKey()
{
    return ProgramHost::instance ? ProgramHost::instance->getRegistryKey() : nullptr;
}

HFONT arialFont(int height, int weight)
{
    // A negative height asks for the character height instead of the cell height: 29 gives letters
    // sized to 29 units without the internal leading.
    return CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, L"Arial");
}

// The control keeps using the font without owning it, so the font must outlive the window. The
// picture control passes nullptr and is sent no font.
HWND makeStatic(HWND parent, DWORD style, int x, int y, int width, int height, HFONT font)
{
    HWND made = CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE | style, x, y, width, height, parent,
                                nullptr, programModule(), nullptr);
    if (made && font)
        SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return made;
}

// Takes the handle by reference to clear it. Children die with their parent, so a handle may
// already be stale here, which is why IsWindow is asked first.
void destroy(HWND& window)
{
    if (window && IsWindow(window))
        DestroyWindow(window);
    window = nullptr;
}

} // namespace

DWORD (*Dialog::PopupScoreboard::milliseconds)() = systemMilliseconds;

int32_t Dialog::PopupScoreboard::readRecord(HKEY key, const wchar_t* name)
{
    if (!key)
        return 0;
    uint8_t bytes[8] = {};
    DWORD type = 0, size = sizeof(bytes);
    // A longer value does not fit and fails; only exactly four bytes are a record.
    if (RegQueryValueExW(key, name, nullptr, &type, bytes, &size) != ERROR_SUCCESS || type != REG_BINARY || size != 4)
        return 0;
    // The low byte comes first: the bytes 2C 01 00 00 give 44 + 1 * 256 = 300.
    return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
}

bool Dialog::PopupScoreboard::writeRecord(HKEY key, const wchar_t* name, int32_t value)
{
    if (!key)
        return false;
    const uint32_t v = uint32_t(value);
    // Must mirror the byte order of readRecord: 300 becomes 2C 01 00 00.
    const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return RegSetValueExW(key, name, 0, REG_BINARY, bytes, sizeof(bytes)) == ERROR_SUCCESS;
}

String Dialog::PopupScoreboard::timeText(int seconds)
{
    wchar_t text[32];
    // 90 gives "1:30" and 65 gives "1:05"; the seconds are padded to two digits.
    _snwprintf(text, 32, L"%i:%02i", seconds / 60, seconds % 60);
    // _snwprintf writes no terminator when the text fills the buffer, so the last place is set by
    // hand.
    text[31] = 0;
    return String(text);
}

Dialog::PopupScoreboard::PopupScoreboard()
    : Popup(12), gameState(idle), remaining(90), points(0), record(0), phaseStart(0), timeWindow(nullptr),
      pointsLabel(nullptr), pointsValue(nullptr), recordLabel(nullptr), recordValue(nullptr), pictureWindow(nullptr),
      picture(nullptr), smallFont(nullptr), largeFont(nullptr), greyBrush(nullptr), blackBrush(nullptr),
      whistle(nullptr), applause(nullptr)
{
}

Dialog::PopupScoreboard::~PopupScoreboard()
{
    // The windows go before the fonts, brushes and bitmap they draw with. The base version is
    // named explicitly because the board's own override would ask the registry to delete an object
    // that is already being destroyed.
    Popup::destroyWindows();
    timeWindow = pointsLabel = pointsValue = recordLabel = recordValue = pictureWindow = nullptr;
    if (picture)
        DeleteObject(picture);
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(smallFont), static_cast<HGDIOBJ>(largeFont),
                           static_cast<HGDIOBJ>(greyBrush), static_cast<HGDIOBJ>(blackBrush)})
        if (object)
            DeleteObject(object);
    for (Audio::File* file : {whistle, applause})
        if (file) {
            file->close();
            delete file;
        }
}

void Dialog::PopupScoreboard::setup(Window* ownerWindow, uint16_t pictureId, const wchar_t* name)
{
    TRACE_HERE();
    if (picture)
        DeleteObject(picture);
    picture = static_cast<HBITMAP>(LoadImageW(programModule(), MAKEINTRESOURCEW(pictureId), IMAGE_BITMAP, 0, 0, 0));
    recordName = String(name);
    record = readRecord(programKey(), name);
    RECT area = {0, 0, 0, 0};
    if (ownerWindow)
        GetWindowRect(DialogHost::instance->getHandle(ownerWindow), &area);
    const int ownerWidth = area.right - area.left;
    // Starts at the owner's right edge and ends 30 percent of the owner's width further left than
    // its own width. An owner from 0 to 1000 gives a start x of 1000 and an end x of 1000 - 250 -
    // 300 = 450.
    create(ownerWindow, intvec2d(width, height), intvec2d(area.right, 0),
           intvec2d(area.right - width - int(0.3f * float(ownerWidth)), 0), 0, false);
}

void Dialog::PopupScoreboard::start()
{
    gameState = starting;
    phaseStart = milliseconds();
    // Setting a timer with the same id replaces the old one, so a second start restarts the phase
    // without doubling the ticks. Without a window no timer runs and the state stays at starting.
    if (hwnd)
        SetTimer(hwnd, clockTimer, 20, nullptr);
}

void Dialog::PopupScoreboard::play(Audio::File*& file, uint16_t resource, const wchar_t* name)
{
    // The file is made at its first use and kept in the member passed by reference, so later plays
    // reuse it until the destructor closes and deletes it. A failed allocation leaves it null, and
    // the sound is skipped.
    if (!file)
        file = new (std::nothrow)
            Audio::File(new (std::nothrow) Resource(resource, RT_RCDATA), Audio::File::Ogg, String(name), true);
    if (file)
        Audio::Sound2D::playOnce(
            Audio::SoundData::setupBuffers(Audio::SoundData::acquire(file, 1, 4, 1), false, true, false, false), 1.0f);
}

void Dialog::PopupScoreboard::addPoints(int added)
{
    if (gameState != running)
        return;
    play(applause, IDR_SOUND_APPLAUSE, L"Applause01");
    points += added;
    // Equalling the record writes nothing. With a record of 10 and 8 points, adding 3 gives 11,
    // which is stored and shown.
    if (points > record) {
        record = points;
        writeRecord(programKey(), recordName.getText(), record);
        showRecord();
    }
    showPoints();
}

// The change back to idle makes a second call return false, so one finished game is reported once.
// The timer runs on until this call.
bool Dialog::PopupScoreboard::takeTimeOver()
{
    if (gameState != timeOver)
        return false;
    gameState = idle;
    remaining = 90;
    points = 0;
    showTime();
    showPoints();
    if (hwnd)
        KillTimer(hwnd, clockTimer);
    return true;
}

void Dialog::PopupScoreboard::tick()
{
    const DWORD now = milliseconds();
    // The unsigned difference stays right when the clock wraps past 32 bits: from 0xFFFFFFFB to 5
    // is 10 ms.
    const int32_t elapsed = int32_t(now - phaseStart);
    if (gameState == starting) {
        if (elapsed > 1000) {
            play(whistle, IDR_SOUND_WHISTLE, L"Whistle");
            gameState = running;
            remaining = 89;
            // The phase restarts here, so the 89 seconds are measured from the whistle and not
            // from start.
            phaseStart = now;
            showTime();
        }
    } else if (gameState == running) {
        // Whole seconds passed are taken off: 999 ms still leaves 89, 1000 ms leaves 88 and 89000
        // ms leaves 0.
        const int left = 89 - elapsed / 1000;
        // Ticks come far more often than the seconds change, so the text is set on a change alone.
        // A late tick can make left negative; it ends the game below but is not shown.
        if (left != remaining && left >= 0) {
            remaining = left;
            showTime();
        }
        if (left <= 0)
            gameState = timeOver;
    }
}

void Dialog::PopupScoreboard::showTime()
{
    if (timeWindow)
        SetWindowTextW(timeWindow, timeText(remaining).getText());
}

void Dialog::PopupScoreboard::showPoints()
{
    wchar_t text[16];
    _snwprintf(text, 16, L"%2i", points);
    text[15] = 0;
    if (pointsValue)
        SetWindowTextW(pointsValue, text);
}

void Dialog::PopupScoreboard::showRecord()
{
    wchar_t text[16];
    _snwprintf(text, 16, L"%2i", record);
    text[15] = 0;
    if (recordValue)
        SetWindowTextW(recordValue, text);
}

void Dialog::PopupScoreboard::placeOverOwner()
{
    if (!owner || !hwnd)
        return;
    RECT area, own;
    GetWindowRect(DialogHost::instance->getHandle(owner), &area);
    GetWindowRect(hwnd, &own);
    // The result is cut to whole pixels: a right edge of 1001 and a board 250 wide give 751 * 0.7
    // = 525.7, so x is 525.
    const int x = int(float(area.right - (own.right - own.left)) * 0.7f);
    SetWindowPos(hwnd, nullptr, x, own.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Dialog::PopupScoreboard::destroyWindows()
{
    Popup::destroyWindows();
    for (HWND* window : {&timeWindow, &pointsLabel, &pointsValue, &recordLabel, &recordValue, &pictureWindow})
        destroy(*window);
    // Deletion is left to the registry, because this may run inside a call on the board itself.
    if (dialog)
        dialog->requestDestroy(popupScoreboardBit);
}

void Dialog::PopupScoreboard::paint(PAINTSTRUCT&, HDC dc)
{
    const int centre = (body.left + body.right) / 2;
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(WHITE_PEN));
    // The white outline is 100 by 40; the time control of 98 by 38 is placed one pixel further in,
    // so it does not cover the frame.
    Rectangle(dc, centre - 50, body.top, centre + 50, body.top + 40);
    const RECT boxes[2] = {{body.left + 7, body.bottom - 47, body.left + 60, body.bottom - 12},
                           {body.right - 60, body.bottom - 47, body.right - 7, body.bottom - 12}};
    for (const RECT& box : boxes)
        FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // The device context gets its former objects back; the stock brush and pen need no deletion.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}

LRESULT Dialog::PopupScoreboard::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        Popup::windowProc(window, message, wParam, lParam);
        // Fonts survive the window, so a window created again reuses them.
        if (!smallFont)
            smallFont = arialFont(11, FW_MEDIUM);
        if (!largeFont)
            largeFont = arialFont(29, FW_BOLD);
        pointsLabel = makeStatic(window, SS_CENTER, body.left + 7, body.top + 28, 53, 15, smallFont);
        recordLabel = makeStatic(window, SS_CENTER, body.right - 60, body.top + 28, 53, 15, smallFont);
        pointsValue = makeStatic(window, SS_RIGHT | SS_CENTERIMAGE, body.left + 10, body.bottom - 47, 47, 35, largeFont);
        recordValue =
            makeStatic(window, SS_RIGHT | SS_CENTERIMAGE, body.right - 57, body.bottom - 47, 47, 35, largeFont);
        timeWindow = makeStatic(window, SS_CENTER | SS_CENTERIMAGE, (body.left + body.right - 98) / 2, body.top + 1, 98,
                                38, largeFont);
        pictureWindow = makeStatic(window, SS_BITMAP, (body.left + body.right - 40) / 2, body.bottom - 45, 40, 40, nullptr);
        // setup loads the bitmap before it calls create, so the picture is ready when this message
        // arrives.
        if (pictureWindow && picture)
            SendMessageW(pictureWindow, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
        if (pointsLabel)
            SetWindowTextW(pointsLabel, LanguageManager::getText(L"Points").getText());
        if (recordLabel)
            SetWindowTextW(recordLabel, LanguageManager::getText(L"Record").getText());
        showTime();
        showPoints();
        showRecord();
        return 0;
    }
    case WM_TIMER:
        if (wParam == clockTimer) {
            tick();
            return 0;
        }
        break;
    // The returned brush fills the control's background. Windows does not free it, so both brushes
    // are made once and kept for the destructor; the transparent mode lets them show behind the
    // letters.
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        HWND control = reinterpret_cast<HWND>(lParam);
        SetBkMode(dc, TRANSPARENT);
        if (control == pointsLabel || control == recordLabel) {
            SetTextColor(dc, RGB(255, 255, 255));
            if (!greyBrush)
                greyBrush = CreateSolidBrush(bodyColour);
            return reinterpret_cast<LRESULT>(greyBrush);
        }
        if (control == timeWindow || control == pointsValue || control == recordValue) {
            SetTextColor(dc, control == timeWindow ? RGB(229, 115, 2) : RGB(255, 0, 0));
            if (!blackBrush)
                blackBrush = CreateSolidBrush(RGB(0, 0, 0));
            return reinterpret_cast<LRESULT>(blackBrush);
        }
        break;
    }
    default:
        break;
    }
    return Popup::windowProc(window, message, wParam, lParam);
}
