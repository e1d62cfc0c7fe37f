// A placed basket: the user carries a basketball from the front over the spot projected onto
// the floor, which catapults it at the ring; every ball that drops through the ring scores 1.
// The game window and the scoreboard run the game.
#pragma once

#include "core/BoundingBox.h"
#include "core/Color.h"
#include "core/DynArray.h"
#include "core/Matrix.h"
#include "core/Plane.h"
#include "core/Vector.h"
#include "decorations/CameraInterface.h"
#include "decorations/FuncInstInterface.h"
#include "decorations/Grab.h"
#include "functions/Basketball.h"
#include "functions/GameInterface.h"
#include "render/SwapChain.h"
#include "render/TextureProj.h"

#include <stdint.h>

class Decoration;

class DecoManager::Functions::Basketball::Instance : public TextureProj::InterfaceShader,
                                                     public GameInterface,
                                                     public CameraInterface,
                                                     public FuncInstInterface
{
public:
    // One per ball of the package in the room, in list order: armed while the ball was last
    // seen in front of the throw line.
    struct BallInfo
    {
        int32_t armed;
    };
    // What the step needs of one ball: its grab part (released when it is catapulted; its body
    // takes the impulse), whether the mouse holds it, and its centre.
    struct Ball
    {
        Grab::Interface* part;
        bool held;
        vec3d position;
    };
    enum Step { nothing = 0, catapulted = 1, scored = 2 };

    // The squared distance to the ring within which a ball scores.
    static constexpr float ringRadiusSquared = 0.12f;
    // A score marks the basket this long (ms).
    static constexpr uint32_t markTime = 2000;
    // The catapult's push.
    static constexpr float throwImpulse = -13.5f;

    // The millisecond clock (timeGetTime); tests replace it.
    static uint32_t (*clock)();

    // Null when it cannot be allocated.
    static Instance* create(Basketball& definition, D3D::Device::SwapChain* view, Decoration* decoration);
    // In a room: the basket moves to the back wall, the spot is projected, the ball is found
    // or added, the camera and the game window follow the game. Without a room (the editor's
    // preview) it only holds the definition.
    Instance(Basketball& definition, D3D::Device::SwapChain* view, Decoration* decoration);
    // The spot leaves the room; the ball goes when this instance added it (else its sound is
    // cleared); the camera returns; the game window forgets the game.
    ~Instance() override;
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // ---- GameInterface.
    int isReady() override { return ball != nullptr; }
    int getKind() override { return basketball; }
    bbox3d getArea() override { return area; }
    BasePackage* getPackage() override;
    // The basket leaves the room (which deletes this).
    void exit() override;

    // ---- CameraInterface: -50 degrees about x, at (0, -7.0, -1.7).
    matrix3d& getCameraMatrix(matrix3d& out) override;

    // ---- TextureProj::InterfaceShader: the spot added to the scene by its alpha.
    void setProjectionStates() override;

    // ---- FuncInstInterface.
    void onCommand(int, Window*) override {}
    void addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu&) override {}
    bool onClick(EntityManager::SubEntity*, Window*) override { return false; }
    void writeData(BaseEntityData&) override {}
    // Every ball of the package, the score mark, the end of the time, the spot.
    void update() override;

    // ---- The game, apart from the room.
    // The throw line (normal (0, 1, 0) through (0, -0.6, 0)) and the ring (basket + (0, -0.8,
    // 0.62)) from the basket's position.
    void setBasket(const vec3d& basketPosition);
    // The ball stands over the spot: between the projection's two side planes.
    bool isOverSpot(const vec3d& position) const;
    // One ball's step with its info: a carried armed ball crossing the line over the spot is
    // released and catapulted, an armed ball across the line is disarmed, a ball in front is
    // armed again; a ball in the ring scores once (again only after the mark or another ball
    // scored). Step bits.
    int stepBall(BallInfo& info, const Ball& ball, const void* identity);
    // The mark ends after its time: the last scorer is forgotten.
    void stepMark();
    // The scoreboard's time over: the start button shows again.
    void checkTimeOver();

    Decoration* getBall() const { return ball; }
    bool ballCreated() const { return ballAdded != 0; }
    const void* getLastScorer() const { return lastScorer; }
    const TextureProj& getSpot() const { return spot; }
    int getBallCount() const { return ballCount; }

private:
    Window* window() const;
    void updateSpot();

    Basketball& definition;
    D3D::Device::SwapChain* view;
    DecoManager::Package* ballPackage;
    EntityManager::SubEntity* markPart;
    Decoration* decoration;
    Decoration* ball;
    // Only compared: the ball that scored last.
    const void* lastScorer;
    int32_t ballAdded;
    TextureProj spot;
    DynArray<BallInfo> balls;
    int32_t ballCount;
    uint32_t markEnd;
    bbox3d area;
    plane3d throwLine;
    vec3d ring;
    int32_t spotAdded;
    int32_t cameraTaken;
    int32_t opened;
    int32_t marked;
    ColorValue savedGlow;
};
