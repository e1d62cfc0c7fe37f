// The mini games' score and clock panel in the top right corner: three minutes counted down
// from a whistle one second after the start, the points of the running game with applause for
// each, and the game's record, stored under the program's key the moment it is beaten.
#pragma once

#include "deskobjects/Game.h"

#include "platform/SoundFile.h"
#include "render/StructTexture.h"
#include "render/TextWidget.h"
#include "render/UserInterfacePanel.h"

#include <stdint.h>

class Game::Scoreboard : public UserInterface::Panel
{
public:
    enum ClockState { clockIdle = 0, clockStarted = 1, clockRunning = 2, clockOver = 3 };
    static const int gameSeconds = 180;

    // icon: the bitmap resource of the game's small icon; recordKey: the record's value name.
    // Without a view only the clock, the points and the record live (the texts are kept as
    // strings).
    Scoreboard(D3D::Device::SwapChain* view, uint16_t icon, const String& recordKey);
    ~Scoreboard() override;

    void startClock();
    // The clock: the whistle a second after the start, then the countdown to the end.
    void update() override;
    // True once when the time is over: the time and points are reset for the next game.
    bool takeTimeOver();
    // Counted only while the clock runs: applause, points and a beaten record stored at once.
    void addPoints(int n);
    void setRecord(int n);
    int getRecord() const { return record; }
    int getPoints() const { return points; }
    int getTimeLeft() const { return timeLeft; }
    int getClockState() const { return clockState; }
    // The label texts set and centred over x = 37 and x = 212.
    void updateLabels();
    void draw() override;

    // What the texts show.
    const wchar_t* timeString() const { return timeChars; }
    const wchar_t* pointsString() const { return pointsChars; }
    const wchar_t* recordString() const { return recordChars; }

    UserInterface::Text* pointsLabel;
    UserInterface::Text* recordLabel;

private:
    void showTime();
    void showNumbers();
    void paintPicture();
    void play(Audio::File* sound);

    int clockState;
    UserInterface::UIFont::Face* largeFont;
    UserInterface::UIFont::Face* smallFont;
    UserInterface::Text* timeText;
    UserInterface::Text* pointsText;
    UserInterface::Text* recordText;
    UserInterface::Panel* icon;
    StructTexture picture;
    StructTexture iconTexture;
    Audio::File* whistle;
    Audio::File* applause;
    int timeLeft;
    int points;
    int record;
    DWORD clockStart;
    String recordKey;
    wchar_t timeChars[16];
    wchar_t pointsChars[16];
    wchar_t recordChars[16];
};
