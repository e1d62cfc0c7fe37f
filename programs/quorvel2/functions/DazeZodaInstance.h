// A placed goal wall: the user aims behind the soccer ball, holds the left button for power
// and lets go to shoot; a ball that crosses the goal line inside the wall scores 2 on the left
// (upper) hole, 1 on the right (lower) one. The game window and the scoreboard run the game.
#pragma once

#include "core/BoundingBox.h"
#include "core/Matrix.h"
#include "core/OrientedBox.h"
#include "core/Plane.h"
#include "core/Vector.h"
#include "decorations/CameraInterface.h"
#include "decorations/FuncInstInterface.h"
#include "functions/DazeZoda.h"
#include "functions/GameInterface.h"
#include "platform/AudioDevice.h"
#include "render/SwapChain.h"

#include <stdint.h>

class Decoration;

class DecoManager::Functions::DazeZoda::Instance : public GameInterface, public CameraInterface, public FuncInstInterface
{
public:
    enum State { idle = 0, aiming = 1, charging = 2, inFlight = 3 };
    // Power per millisecond held: full power after about 0.9 s.
    static constexpr float powerRate = 0.0011f;
    // A shot's ball goes back to its start after this (ms).
    static constexpr uint32_t flightTime = 1300;

    // The millisecond clock (timeGetTime) and the engine's random number 0..1; tests replace
    // them.
    static uint32_t (*clock)();
    static float (*random)();

    // Null when it cannot be allocated.
    static Instance* create(DazeZoda& definition, D3D::Device::SwapChain* view, Decoration* decoration);
    // In a room: the wall moves to the back wall, the ball is found or added, the camera and
    // the game window follow the game. Without a room (the editor's preview) it only holds the
    // definition.
    Instance(DazeZoda& definition, D3D::Device::SwapChain* view, Decoration* decoration);
    // The ball goes when this instance added it; the camera returns; the game window forgets
    // the game.
    ~Instance() override;
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // ---- GameInterface.
    // The ball at its start, aiming.
    void start() override;
    int isReady() override { return ball != nullptr; }
    int getKind() override { return dazeZoda; }
    bbox3d getArea() override { return area; }
    BasePackage* getPackage() override;
    // Aiming: charging starts. Charging: the shot.
    void onMouseDown() override;
    void onMouseUp() override;
    // The ball's sound and scale back; the wall leaves the room (which deletes this).
    void exit() override;

    // ---- CameraInterface: -69 degrees about x, at (0, -8.7, 2.6).
    matrix3d& getCameraMatrix(matrix3d& out) override;

    // ---- FuncInstInterface.
    void onCommand(int, Window*) override {}
    void addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu&) override {}
    bool onClick(EntityManager::SubEntity*, Window*) override { return false; }
    void writeData(BaseEntityData&) override {}
    // The ball, the aim, the power, the goal and the end of the time; a frame soon.
    void update() override;
    // The aim arrow on the floor around the ball while aiming or charging.
    void preRender(const matrix3d& world) override;
    bool canIdle() const override { return state == idle; }

    // ---- The game, apart from the room.
    // The aim direction from the cursor's hit on the aiming plane: its x kept within ball x
    // +- 0.9 and its z within 6.98..8.8, then normalised (aim base - hit), the aim base
    // 0.6 before the ball along -z.
    static vec3d aimDirection(const vec3d& ballPosition, const vec3d& hit);
    // The impulse of a shot: normalised (aim - (0, 0, 0.5)) x (10 min(power, 1) + 7) x 0.8.
    static vec3d shotImpulse(const vec3d& aim, float power);
    // The goal's six face planes from its box; the goal line the -third-axis face moved 0.1
    // into the box; goalX decides which hole a ball scores in.
    void setGoal(const OrientedBox& box, float goalX);
    // The points (0, 1 or 2) of a ball that crossed the goal line from previous to position
    // inside the four faces of the first and second axes.
    int crossingPoints(const vec3d& previous, const vec3d& position) const;
    // Charging: the power grows with the time held.
    void charge();
    // The shot of the ball's body from its start: active, the impulse, the spin (0, 2, 0);
    // in flight from now, the power back to 0.
    void shoot(EntityManager::Physics* body);
    // In flight, every frame with the ball's position: a first crossing in this shot scores
    // (the ball drops straight down then); after the flight time it is aiming again with the
    // ball at its start. The position is kept for the next frame.
    void flightStep(const vec3d& position, EntityManager::Physics* body);
    // The scoreboard's time over: the start button shows again, idle, the ball's body active.
    void checkTimeOver();

    int getState() const { return state; }
    float getPower() const { return power; }
    const vec3d& getAim() const { return aim; }
    Decoration* getBall() const { return ball; }
    bool ballCreated() const { return ballAdded != 0; }
    void setAim(const vec3d& value) { aim = value; }
    void setPrevious(const vec3d& value) { previous = value; }

private:
    Window* window() const;
    // The ball is still a decoration of the ball package in the room.
    bool ballInRoom() const;
    void placeBallAtStart();
    void playShot();

    DazeZoda& definition;
    D3D::Device::SwapChain* view;
    DecoManager::Package* ballPackage;
    Decoration* decoration;
    Decoration* ball;
    // The ball scored in the current shot.
    int32_t scored;
    int32_t ballAdded;
    Audio::File* shotSound;
    vec3d aim;
    vec3d previous;
    float power;
    int32_t state;
    uint32_t stateTime;
    bbox3d area;
    plane3d faces[6];
    plane3d goalLine;
    float goalX;
    int32_t cameraTaken;
    int32_t opened;
};
