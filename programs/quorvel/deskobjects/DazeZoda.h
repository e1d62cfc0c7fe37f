// The goal-wall game: a wall with a net at the back of the room and the user's soccer ball in
// front of it. The cursor behind the ball aims, holding the left button builds the strength,
// releasing it shoots; the lower-left hole counts 1 point, the upper-right hole 2, for three
// minutes on the scoreboard clock.
#pragma once

#include "deskobjects/Game.h"

#include "platform/SoundFile.h"
#include "render/StructTexture.h"
#include "render/TextWidget.h"

#include <stdint.h>

class Game::DazeZoda : public Game::GameMethods, public Game::GameEntity
{
public:
    enum State { idle = 0, aiming = 1, charging = 2, inFlight = 3 };
    static const wchar_t* const recordValue;
    // Power per millisecond of the held button.
    static constexpr float powerPerMillisecond = 0.0011f;
    static constexpr float slowestShot = 7.0f;
    static constexpr float shotRange = 10.0f;
    // Milliseconds after a shot until the ball is put back.
    static const DWORD flightTime = 1300;
    // Squared distance from a hole's middle within which the ball scores.
    static constexpr float holeReach = 0.14f;

    DazeZoda();
    ~DazeZoda() override;

    void onLeftDown() override;
    void onLeftUp() override;
    void lateFrame() override {}
    void updateTexts() override;
    void onLightChanged() override {}
    void start() override;
    void end() override;
    void step() override;
    bool allowsIdle() override { return state == idle || state == inFlight; }
    void getCameraMatrix(matrix3d& out) override;
    void refreshRecord() override;
    bool isDeletable() override { return true; }
    bool isGameBall(Decoration* object) override { return object && object == ball; }
    String getTitle() override;
    String getInfo() override;

    // Draws the record text's place and the aim arrow.
    void preRender() override;

    // The ball put back in front of the wall, still.
    void resetBall();
    // The middles of the holes (1 point, 2 points).
    vec3d holeOne() const;
    vec3d holeTwo() const;
    // The ball's collision radius.
    float ballRadius() const;
    // The arrow's colour for the power (alpha, red, green, blue from blue to red).
    static Color arrowColour(float power);

    EntityManager::SubEntity* wallPart;
    EntityManager::SubEntity* netPart;
    Decoration* ball;
    Decoration* lastScored;
    vec3d aim;
    float power;
    int state;
    int ballCreated;
    bbox3d area;
    DWORD stamp;
    Scoreboard* scoreboard;
    UserInterface::Text* recordText;
    Audio::File* shotSound;
    // The floor's z (the room box's largest z).
    float zmax;

private:
    void drawArrow();
};
