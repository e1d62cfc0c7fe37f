// The ball games' board: a popup at the top of the program window with the remaining time of
// the 90-second game, the points and the record. It blows the whistle at the start, plays
// applause for every score and stores a new record at once in the registry.
#pragma once

#include "dialogs/Popup.h"

#include "core/String.h"
#include "platform/AudioDevice.h"

#include <windows.h>

#include <stdint.h>

class Dialog::PopupScoreboard : public Dialog::Popup
{
public:
    enum GameState { idle = 0, starting = 1, running = 2, timeOver = 3 };
    static constexpr int width = 250;
    static constexpr int height = 110;
    static constexpr UINT_PTR clockTimer = 1;

    // The millisecond clock; tests replace it.
    static DWORD (*milliseconds)();
    // The record of the value under key: its int32 when the value is exactly 4 bytes of
    // REG_BINARY, else 0.
    static int32_t readRecord(HKEY key, const wchar_t* name);
    // The value as 4 bytes of REG_BINARY; false when it cannot be written.
    static bool writeRecord(HKEY key, const wchar_t* name, int32_t value);

    PopupScoreboard();
    ~PopupScoreboard() override;

    // Loads the picture, keeps the record's name, reads the record from the program's key and
    // slides in at the top of the owner's window.
    void setup(Window* owner, uint16_t pictureId, const wchar_t* recordName);
    // The count-down starts: one second of 1:30, then the whistle and 89 seconds.
    void start();
    // Only while running: applause, the points, and a record reached is stored at once.
    void addPoints(int points);
    // Once the time is over: the board is reset and true; else false.
    bool takeTimeOver();
    // The clock timer's step.
    void tick();

    LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // At 0.7 of the owner's right edge less the width, keeping its height.
    void placeOverOwner() override;
    // The base's windows and the six statics; the registry deletes the board.
    void destroyWindows() override;
    // The black boxes behind the time and the two values.
    void paint(PAINTSTRUCT& paintStruct, HDC dc) override;

    // "%i:%02i" of the remaining seconds.
    static String timeText(int seconds);

    int32_t gameState;
    int32_t remaining;
    int32_t points;
    int32_t record;
    DWORD phaseStart;
    String recordName;
    HWND timeWindow, pointsLabel, pointsValue, recordLabel, recordValue, pictureWindow;
    HBITMAP picture;

private:
    void showTime();
    void showPoints();
    void showRecord();
    void play(Audio::File*& file, uint16_t resource, const wchar_t* name);

    HFONT smallFont, largeFont;
    HBRUSH greyBrush, blackBrush;
    Audio::File* whistle;
    Audio::File* applause;
};
