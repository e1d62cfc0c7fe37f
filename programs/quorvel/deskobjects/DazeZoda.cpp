// The goal-wall game: the wall and net, the ball's reset, aiming, charging and the shot through
// the scene's physics, the holes' points, the camera's view, the record line and the aim arrow.
#include "deskobjects/DazeZoda.h"

#include "deskobjects/Decoration.h"
#include "deskobjects/DeskResources.h"
#include "deskobjects/Scoreboard.h"
#include "deskobjects/XXO.h"
#include "workspace/QVEntity.h"

#include "core/Resource.h"
#include "platform/Sound2D.h"
#include "platform/SoundData.h"
#include "render/Device.h"
#include "render/Shader.h"
#include "render/SwapChain.h"
#include "scene/MeshTools.h"
#include "scene/Physics.h"
#include "scene/PhysicsKit.h"
#include "scene/PhysicsNoise.h"
#include "scene/Shadow.h"
#include "scene/SubEntity.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

// Runs the goal-wall game on one ball through four states. start puts the ball in place and enters
// aiming, a left press enters charging, the release shoots and enters inFlight, and step returns
// to aiming when the flight time is over. step also works out the aim from the mouse ray, tests
// the two holes and passes points to the scoreboard, whose clock ends the game. The constructor
// borrows or creates the ball and claims a play area, and the destructor undoes both. Wall, net
// and ground knock are shared between games, while the scoreboard, record line and shot sound
// belong to one game.
const wchar_t* const Game::DazeZoda::recordValue = L"GameDazeZodaRecord";

namespace {

// A plain factor of 35, worked out at compile time where possible: the record line's 0.15 becomes
// 5.25.
constexpr float perFrame(float step)
{
    return step * 35.0f;
}

struct Shared
{
    EntityManager::Entity::SourceMesh wall{String(L"DazeZoda")};
    EntityManager::Entity::SourceMesh net{String(L"DazeZodaNet")};
    StructTexture wallTexture;
    StructTexture netTexture;
    // The ball's ground knock during and after the game (the ball keeps it).
    Audio::File* basketHit = nullptr;
};

Shared& shared()
{
    static Shared s;
    return s;
}

// Model x becomes -x, model y becomes -z, model z becomes -y, scaled.
bool loadModel(EntityManager::Entity::SourceMesh& mesh, uint16_t id)
{
    // A mesh with any content is not read again, and it counts as usable only if it has indices.
    if (mesh.vertexCount() != 0 || mesh.indexCount() != 0)
        return mesh.indexCount() != 0;
    const float k = 0.0061f;
    matrix3d turn;
    // The three negative entries with two axes swapped have a positive determinant, so this is a
    // turn with a scale and not a mirror: triangles keep their winding. Model point (100, 200,
    // 300) lands at (-0.61, -1.83, -1.22).
    turn.set(-k, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -k, 0.0f, 0.0f, -k, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    Resource model(id, MAKEINTRESOURCEW(10));
    if (!model.isOpen())
        return false;
    const int read = MeshTools::readREM(turn, mesh, model);
    // Closed before the result is tested, so the failing path does not leave the resource open.
    model.close();
    if (read != 1 || mesh.indexCount() == 0) {
        // A half-read mesh must be emptied, or the check at the top would take it for a loaded one
        // next time.
        mesh.clear();
        return false;
    }
    MeshTools::buildTriangleTree(mesh);
    return true;
}

// The net: alpha-tested, repeated seven times across, supersampled where drivers offer it.
void renderNet(EntityManager::Entity*, void*, Shader& material)
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    material.textures[0].bind(0);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // The alpha is the texture's own, so the material cannot move texels across the test limit.
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    // With the "greater" comparison a texel of alpha 30 is dropped and one of 31 is drawn.
    device->SetRenderState(D3DRS_ALPHAREF, 30);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    D3DMATRIX repeat = {};
    // The scale applies to both directions: coordinates 0 to 1 become 0 to 7. This needs the wrap
    // addressing above, since clamping would show the texture once and smear its edge.
    repeat._11 = 7.0f;
    repeat._22 = 7.0f;
    repeat._33 = 1.0f;
    repeat._44 = 1.0f;
    device->SetTransform(D3DTS_TEXTURE0, &repeat);
    // Without this flag the device ignores the texture matrix.
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    // "SSAA": the four-character code by which drivers supersample alpha-tested texels.
    device->SetRenderState(D3DRS_ADAPTIVETESS_Y, 1094800211u);
    device->SetMaterial(reinterpret_cast<const D3DMATERIAL9*>(&material.material));
    material.applyCullMode();
}

vec3d positionOf(const QVEntity& object)
{
    return vec3d(object.worldMatrix.m41, object.worldMatrix.m42, object.worldMatrix.m43);
}

// Returns a + b * k. A negative k steps back along b, which is how drawArrow places the tail.
vec3d sum(const vec3d& a, const vec3d& b, float k)
{
    return vec3d(a.x + b.x * k, a.y + b.y * k, a.z + b.z * k);
}

float squaredDistance(const vec3d& a, const vec3d& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

void play(Audio::File* sound)
{
    // A sound that could not be loaded is null here, and the game then goes on silently.
    if (!sound)
        return;
    Audio::SoundData* data = Audio::SoundData::acquire(sound, 1, 2, 1);
    Audio::Sound2D::playOnce(Audio::SoundData::setupBuffers(data, false, true, false, false), 1.0f);
}

void rerenderShadow(QVEntity& object)
{
    if (object.shadow && D3D::Device::device)
        object.shadow->renderImage(true);
}

// Gives null for a missing ball, missing physics or a missing body, so callers need just this one
// test.
PhysicsKit::Body* bodyOf(Decoration* ball)
{
    return ball && ball->physics ? ball->physics->getKitBody() : nullptr;
}

} // namespace

Game::DazeZoda::DazeZoda()
    : GameEntity(Game::host ? Game::host->view() : nullptr), wallPart(nullptr), netPart(nullptr), ball(nullptr),
      lastScored(nullptr), aim(0.0f, 0.0f, 0.0f), power(0.0f), state(idle), ballCreated(0), stamp(0),
      scoreboard(nullptr), recordText(nullptr), shotSound(nullptr), zmax(0.0f)
{
    D3D::Device::SwapChain* view = Game::host ? Game::host->view() : nullptr;
    area.clear();
    scoreboard = new Scoreboard(view, 337, String(recordValue));
    // The record line exists only with a view and a device, which is why its uses elsewhere test
    // it for null.
    if (view && D3D::Device::device) {
        recordText = new UserInterface::Text(view, Game::largeFont, Game::layer, 0, 0, 0.9f, perFrame(0.15f));
    }
    shotSound = DeskResources::loadSound(338, L"BallShoot01", Audio::File::Ogg);

    Shared& s = shared();
    if (view && D3D::Device::device) {
        if (loadModel(s.wall, 335)) {
            wallPart = addMesh(s.wall, false, true, false, false, ShaderCallback(XXO::renderBoard, nullptr),
                               DrawCallback());
            if (s.wallTexture.isEmpty())
                s.wallTexture.loadResource(String(L"DazeZoda"), String(L"dds"), 351, -1, -1, nullptr, 0,
                                           D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, -1, false);
            if (wallPart) {
                wallPart->material.material.diffuse = ColorValue::ColorValueARGB(1.0f, 0.85f, 0.85f, 0.85f);
                wallPart->material.material.ambient = ColorValue::ColorValueARGB(1.0f, 0.4f, 0.4f, 0.4f);
                wallPart->material.textures[0].assign(s.wallTexture);
                wallPart->updateShader();
            }
        }
        if (loadModel(s.net, 336)) {
            netPart = addMesh(s.net, false, true, false, false, ShaderCallback(renderNet, nullptr), DrawCallback());
            if (s.netTexture.isEmpty()) {
                // The key is a cyan passed with the bitmap load. Loading and bleeding both sit
                // inside the isEmpty test, so a net texture that is already filled is not
                // processed a second time.
                const Color key = Color::ColorARGB(10, 0, 255, 255);
                s.netTexture.loadImage(String(L"DazeZodaNet"), String(L"bmp"), 326, &key, 0, false,
                                       D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
                if (!s.netTexture.isEmpty())
                    s.netTexture.bleedIntoTransparent();
            }
            if (netPart) {
                netPart->material.material.diffuse = ColorValue::ColorValueARGB(1.0f, 0.9f, 0.9f, 0.9f);
                netPart->material.material.ambient = ColorValue::ColorValueARGB(1.0f, 0.9f, 0.9f, 0.9f);
                netPart->material.textures[0].assign(s.netTexture);
                netPart->updateShader();
            }
        }
    }

    const bbox3d room = Game::host ? Game::host->roomBox() : QVEntity::roomBox;
    // The room's far z is kept because the wall here and the ball in resetBall are both placed
    // from it.
    zmax = room.max.z;
    worldMatrix.setIdentity();
    worldMatrix.m41 = 0.0f;
    // Both holes are computed from this matrix, so moving the wall moves the scoring points with
    // it.
    worldMatrix.m42 = 3.7f;
    worldMatrix.m43 = zmax;
    if (view)
        setShadow(1);
    update();
    if (recordText) {
        recordText->colour = Color::ColorARGB(255, 255, 255, 255);
        recordText->fadeIn();
    }

    // The play area is the room narrowed to x from -3 to 3 and z from 5 on, with the room's y
    // range kept. Centre and radius are derived values and must be renewed after the limits are
    // changed.
    area = room;
    area.min.x = -3.0f;
    area.max.x = 3.0f;
    area.min.z = 5.0f;
    area.updateCenter();
    area.updateRadius();

    // The call also reports in ballCreated whether the ball was made for the game, which decides
    // in the destructor whether it is deleted.
    ball = Game::findBall(1, ballCreated);
    if (ball && ball->physics && ball->physics->noise) {
        if (!s.basketHit)
            s.basketHit = DeskResources::loadSound(331, L"BasketHit", Audio::File::Wav);
        if (s.basketHit)
            ball->physics->noise->setTerrainSound(s.basketHit);
    }
    if (ball)
        ball->setScale(0.85f);
    // Comes last because it needs both the finished area and the ball. The destructor passes the
    // same area to restoreArea.
    Game::hideArea(ball, area);
}

Game::DazeZoda::~DazeZoda()
{
    Game::restoreArea(area);
    if (ball) {
        ball->setScale(0.85f);
        // resetBall leaves the body inactive until a shot, so a game closed while aiming would
        // otherwise leave a desk ball that cannot be grabbed.
        if (ball->physics && ball->physics->hasBody())
            ball->physics->setActive(true);
        // A scored ball has its shadow switched off, and this brings it back for the desk.
        ball->setShadow(true, 2, false);
    }
    if (ballCreated) {
        // The ball is looked up in the list before it is deleted. The break has to follow at once,
        // since the loop is walking the very list the object belonged to.
        for (Decoration* object : Decoration::list)
            if (object->isBall() && object == ball) {
                object->detach();
                delete object;
                // Its record goes with it.
                Decoration::saveAll();
                break;
            }
        ball = nullptr;
    }
    delete recordText;
    delete scoreboard;
    DeskResources::freeSound(shotSound);
    setShadow(0);
}

vec3d Game::DazeZoda::holeOne() const
{
    // With the wall at (0, 3.7, zmax) this is (-1.5, 4.2, zmax - 0.6). A hit here is worth one
    // point.
    return vec3d(worldMatrix.m41 - 1.5f, worldMatrix.m42 + 0.5f, worldMatrix.m43 - 0.6f);
}

vec3d Game::DazeZoda::holeTwo() const
{
    // The two-point hole, on the opposite side and two units further from zmax: (1.5, 4.2, zmax -
    // 2.6).
    return vec3d(worldMatrix.m41 + 1.5f, worldMatrix.m42 + 0.5f, worldMatrix.m43 - 2.6f);
}

float Game::DazeZoda::ballRadius() const
{
    // Without a ball or a collision piece the radius is 0, and lengths derived from it shrink to
    // nothing instead of failing.
    if (!ball || !ball->mainPiece)
        return 0.0f;
    return ball->mainPiece->effectiveValues().diameter * 0.5f;
}

void Game::DazeZoda::resetBall()
{
    const float r = ballRadius();
    // The ball starts at a slightly different x each time: a random value of 0.2 gives 0.3 and one
    // of 0.5 gives the middle.
    const float x = (0.5f - Game::random()) * 1.0f;
    if (!bodyOf(ball))
        return;
    // Starting from the ball's own matrix keeps its rotation; just the position is replaced.
    matrix3d m = ball->worldMatrix;
    m.m41 = x;
    m.m42 = -4.0f;
    m.m43 = zmax - 0.54f * r;
    ball->physics->setTransform(m);
    // Motion is cleared before the body is put to rest, because end and the destructor activate it
    // again without setting a velocity and leftover motion could come back.
    ball->physics->setVelocity(vec3d(0.0f, 0.0f, 0.0f));
    ball->physics->setAngularMomentum(vec3d(0.0f, 0.0f, 0.0f));
    ball->physics->setActive(false);
    // step and drawArrow read the position from worldMatrix, so it has to be brought in line with
    // the body right away.
    ball->physics->forceSync = 1;
    ball->physics->syncFromBody();
    // Also undoes the shadow being switched off by a score. The image is rendered again for the
    // new place.
    ball->setShadow(true, 2, false);
    rerenderShadow(*ball);
}

void Game::DazeZoda::onLeftDown()
{
    // Presses while idle or in flight are ignored, so a second shot cannot start before the ball
    // is back.
    if (state != aiming)
        return;
    // In charging the stamp marks the press, and onLeftUp sets it again to mark the shot.
    stamp = Game::clock();
    state = charging;
}

void Game::DazeZoda::onLeftUp()
{
    if (state != charging)
        return;
    PhysicsKit::Body* body = bodyOf(ball);
    if (!body)
        return;
    // step lets the power grow past 1 while the button is held, so it is capped here. Half power
    // gives slowestShot plus half of shotRange.
    power = std::min(power, 1.0f);
    ball->physics->setActive(true);
    const float speed = slowestShot + shotRange * power;
    // The shot is bent towards smaller z than the arrow shows, the direction in which the holes
    // lie from zmax. An aim of (0, 1, 0) becomes about (0, 0.894, -0.447) after normalising, so
    // the speed is unaffected.
    vec3d direction(aim.x, aim.y, aim.z - 0.5f);
    direction.normalize();
    ball->physics->setVelocity(vec3d(direction.x * speed, direction.y * speed, direction.z * speed));
    // The spin (0, 2, 0) as angular momentum of the body's inertia.
    const vec3d inertia = body->getInertiaTensor();
    ball->physics->setAngularMomentum(vec3d(0.0f, 2.0f * inertia.y, 0.0f));
    ball->physics->wake();
    state = inFlight;
    stamp = Game::clock();
    // step writes the power only while charging, so without this the next arrow would start in the
    // colour of the last shot.
    power = 0.0f;
    play(shotSound);
}

void Game::DazeZoda::start()
{
    // The ball has to be in place before aiming begins, since the aim is measured from its
    // position.
    resetBall();
    state = aiming;
    scoreboard->startClock();
    if (recordText)
        recordText->fadeOut();
}

void Game::DazeZoda::end()
{
    // Idle blocks the mouse handlers and hides the arrow. The body is activated again so that the
    // ball can be handled on the desk.
    state = idle;
    if (ball) {
        if (ball->physics && ball->physics->hasBody())
            ball->physics->setActive(true);
        ball->setShadow(true, 2, false);
    }
}

void Game::DazeZoda::step()
{
    if (!ball)
        return;
    // Half the ball's radius. For a radius of 0.2 it is 0.1, and the aiming plane lies 0.3 behind
    // the ball's centre.
    const float h = ballRadius() * 0.5f;
    const DWORD now = Game::clock();
    const vec3d at = positionOf(*ball);
    // The charge follows the time since the press and is not limited here; arrowColour clamps it
    // for display and onLeftUp for the shot.
    if (state == charging)
        power = float(now - stamp) * powerPerMillisecond;
    if (state == aiming || state == charging) {
        vec3d origin(0.0f, 0.0f, 0.0f), direction(0.0f, 0.0f, 0.0f);
        if (Game::host)
            Game::host->mouseRay(origin, direction);
        const vec3d a(at.x, at.y, at.z - 0.6f);
        // The aiming plane: normal (0, 1, 0) through the point 3h behind the ball.
        const float planeY = at.y - 3.0f * h;
        vec3d p(0.0f, 0.0f, 0.0f);
        // A ray parallel to the plane never meets it; the point then stays at the origin and is
        // limited below like any other. Otherwise, with the origin at y = -8.7, the plane at -4.3
        // and a direction y of 0.5, t is 4.4 / 0.5 = 8.8.
        if (direction.y != 0.0f) {
            const float t = (planeY - origin.y) / direction.y;
            p = sum(origin, direction, t);
        }
        // Sideways the point stays within 0.9 of the ball, while the z limits are fixed room
        // coordinates. For a ball at x = 0.2 a mouse point at x = 2 is pulled back to 1.1.
        p.x = std::max(at.x - 0.9f, std::min(at.x + 0.9f, p.x));
        p.z = std::max(6.98f, std::min(8.8f, p.z));
        // Aiming works like a sling: the direction runs from the mouse point to the ball, so
        // moving the mouse right turns the shot left.
        aim = vec3d(a.x - p.x, a.y - p.y, a.z - p.z);
        aim.normalize();
    }
    if (state == inFlight) {
        // The flight ends on time alone, whether or not the ball has scored. Clearing lastScored
        // lets the next shot count.
        if (now - stamp > flightTime) {
            resetBall();
            state = aiming;
            lastScored = nullptr;
        }
        // A ball stopped in a hole would otherwise earn points again on each step until it is
        // reset.
        if (lastScored != ball) {
            // Read again because resetBall may just have moved the ball, which makes the position
            // taken at the top stale.
            const vec3d where = positionOf(*ball);
            int scored = 0;
            // holeReach is compared with a squared distance, so it is the square of the allowed
            // distance. A reach of 0.5 would be written as 0.25.
            if (squaredDistance(where, holeOne()) < holeReach)
                scored = 1;
            else if (squaredDistance(where, holeTwo()) < holeReach)
                scored = 2;
            if (scored) {
                lastScored = ball;
                if (ball->physics) {
                    ball->physics->setVelocity(vec3d(0.0f, 0.0f, 0.0f));
                    ball->physics->setAngularMomentum(vec3d(0.0f, 0.0f, 0.0f));
                }
                scoreboard->addPoints(scored);
                ball->setShadow(false, 2, false);
            }
        }
    }
    scoreboard->update();
    if (scoreboard->takeTimeOver()) {
        // The game is ended before the texts are built, and the record line, faded out by start,
        // then comes back with them.
        Game::onGameEnd();
        updateTexts();
        if (recordText)
            recordText->fadeIn();
    }
}

void Game::DazeZoda::getCameraMatrix(matrix3d& out)
{
    // The camera is fixed for the whole game. It stands behind the ball as seen from the wall:
    // camera at y = -8.7, ball at -4, wall at 3.7.
    out.setRotationX(-69.0f);
    out.m41 = 0.0f;
    out.m42 = -8.7f;
    out.m43 = 2.6f;
}

void Game::DazeZoda::refreshRecord()
{
    scoreboard->setRecord(0);
}

String Game::DazeZoda::getTitle()
{
    return Game::host ? Game::host->text(L"DazeZoda") : String(L"DazeZoda");
}

String Game::DazeZoda::getInfo()
{
    return Game::host ? Game::host->text(L"DazeZodaInfo") : String(L"DazeZodaInfo");
}

void Game::DazeZoda::updateTexts()
{
    const String format = Game::host ? Game::host->text(L"Record2") : String(L"Record2");
    wchar_t line[256];
    // The language text holds one %i; anything else in it is shown as it stands.
    const wchar_t* mark = wcsstr(format.getText(), L"%i");
    // The text is used as a format only if "%i" is its first and last percent sign, because
    // swprintf gets a single argument and a further specifier would read one that is not there.
    // "Record: %i" passes, while "100% %i" and "%i %s" are printed literally.
    if (mark && !wcschr(mark + 2, L'%') && wcschr(format.getText(), L'%') == mark)
        swprintf(line, 256, format.getText(), scoreboard->getRecord());
    else
        swprintf(line, 256, L"%ls", format.getText());
    if (recordText) {
        recordText->setText(line);
        recordText->calc();
    }
    scoreboard->updateLabels();
}

Color Game::DazeZoda::arrowColour(float value)
{
    // Blends from blue at no power to red at full power. A value of 0.25 gives red 63 and blue
    // 191, as the casts cut off the fraction.
    const float t = std::max(0.0f, std::min(1.0f, value));
    return Color::ColorARGB(255, int(255.0f * t), 0, int(255.0f * (1.0f - t)));
}

void Game::DazeZoda::preRender()
{
    if (recordText && Game::host) {
        // Centred again before each rendering, so it follows the window size. A text 200 wide in a
        // view 800 wide starts at x = 300, and a height of 40 in 600 gives y = 280 - 200 = 80.
        recordText->position.x = int((float(Game::host->viewWidth()) - recordText->getWidth()) * 0.5f);
        recordText->position.y = int((float(Game::host->viewHeight()) - recordText->getHeight()) * 0.5f - 200.0f);
    }
    if (state == aiming || state == charging)
        drawArrow();
}

void Game::DazeZoda::drawArrow()
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device || !ball)
        return;
    const vec3d d = aim;
    vec3d s, u;
    // The two cross products leave in u the part of the x axis that is perpendicular to the aim.
    // For an aim of (0, 1, 0) it is (1, 0, 0), so the arrow's width always lies sideways.
    vec3d::cross(s, d, vec3d(1.0f, 0.0f, 0.0f));
    s.normalize();
    vec3d::cross(u, s, d);
    u.normalize();
    const vec3d b = positionOf(*ball);
    const float h = ballRadius() * 0.5f;
    // Points 0 to 6 are the head and shaft in front of the ball, from the tip at 1.6 back to h.
    // Points 7 to 11 are the notched tail behind it, starting at -h, which leaves a gap around the
    // centre.
    const vec3d w[12] = {
        sum(b, d, 1.6f),
        sum(sum(b, d, 1.23f), u, 0.2f),
        sum(sum(b, d, 1.23f), u, 0.13f),
        sum(sum(b, d, h), u, 0.13f),
        sum(sum(b, d, h), u, -0.13f),
        sum(sum(b, d, 1.23f), u, -0.13f),
        sum(sum(b, d, 1.23f), u, -0.2f),
        sum(sum(b, d, -h), u, 0.13f),
        sum(sum(b, d, -0.6f), u, 0.13f),
        sum(b, d, -0.45f),
        sum(sum(b, d, -0.6f), u, -0.13f),
        sum(sum(b, d, -h), u, -0.13f),
    };
    // Two closed outlines over the points of w: seven lines for the front and five for the tail.
    // Twelve pairs fill exactly the 24 line vertices, so a new line needs a larger array and draw
    // count.
    static const int lines[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 0},
                                     {7, 8}, {8, 9}, {9, 10}, {10, 11}, {11, 7}};
    static const int triangles[6][3] = {{0, 1, 6}, {5, 2, 3}, {3, 4, 5}, {7, 9, 11}, {9, 10, 11}, {9, 7, 8}};
    vec3d lineVertices[24];
    for (int i = 0; i < 12; ++i) {
        lineVertices[2 * i] = w[lines[i][0]];
        lineVertices[2 * i + 1] = w[lines[i][1]];
    }
    vec3d triangleVertices[18];
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 3; ++k)
            triangleVertices[3 * i + k] = w[triangles[i][k]];

    Color c = arrowColour(power);
    D3DMATRIX identity = {};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    // The points are already in world coordinates, so a world matrix left from an entity would
    // move them a second time.
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // The colour comes from the texture factor, which is why the vertices carry a position and
    // nothing else.
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetFVF(D3DFVF_XYZ);
    // The outline is drawn opaque. The fill that follows uses the same colour at alpha 127, about
    // half transparent.
    c.a = 255;
    device->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(c.a, c.r, c.g, c.b));
    device->DrawPrimitiveUP(D3DPT_LINELIST, 12, lineVertices, sizeof(vec3d));
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    DWORD cull = D3DCULL_CCW;
    // The current mode is read so that it can be put back after the fill, which is drawn without
    // culling to be visible from both sides. The preset value serves if the query fails.
    device->GetRenderState(D3DRS_CULLMODE, &cull);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    c.a = 127;
    device->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(c.a, c.r, c.g, c.b));
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 6, triangleVertices, sizeof(vec3d));
    // Fog was switched off for the arrow, and the view sets its own fog state again.
    if (Game::host && Game::host->view())
        Game::host->view()->applyFog();
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, cull);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    // Stage 0 goes back to texture times the current colour. These are fixed values and not saved
    // ones, so a state newly changed above needs its own line here.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
}
