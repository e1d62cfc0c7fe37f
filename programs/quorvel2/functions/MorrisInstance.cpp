// The placed morris board: stones as decorations, the user's moves with the mouse, the
// engine's answer and its animation, the result text and the busy indicator.
#include "functions/MorrisInstance.h"

#include "base/LanguageManager.h"
#include "decorations/BaseEntityData.h"
#include "decorations/Decoration.h"
#include "decorations/DecorationRoom.h"
#include "functions/FunctionHost.h"

#include "core/OrientedBox.h"
#include "core/Scalar.h"
#include "core/Timer.h"
#include "platform/DialogMenu.h"
#include "platform/Sound2D.h"
#include "platform/Sound3D.h"
#include "platform/SoundData.h"
#include "render/CPUProcess.h"
#include "scene/Physics.h"
#include "scene/SubEntity.h"

#include <math.h>
#include <new>
#include <stdlib.h>

// Runs a game on a placed decoration and keeps what is seen in step with the rules state of
// MillLogic. A stone's type decides its decoration, which is rebuilt when the type changes. User
// input only leaves marks (a target, dragging, a hidden reserve stone, the Marker type); refresh
// turns them into a move, where showMove changes the board first and advance then lets the state
// follow. The computer's answer comes from the worker through resultReady and is shown in update.
// The slide of a stone and the result text share the field progress, and resultShown tells which
// one is using it.
typedef DecoManager::Functions::Morris::Instance BoardInstance;
typedef DecoManager::Functions::Morris::MillStone Stone;

namespace {

const int levelCount = 5;
const wchar_t* const levelKeys[levelCount] = {L"VeryEasy", L"Easy", L"Medium", L"Hard", L"Unbeatable"};
const wchar_t* const opponentNames[3] = {L"Tobrin", L"Selvia", L"Harmot"};

// Half-size of each square and the place (c, w) of every point in its square.
const float squareSizes[3] = {0.7888f, 0.5168f, 0.2516f};
const int8_t pointPlaces[MillLogic::pointCount][3] = {
    {0, -1, 1},  {0, 0, 1},  {0, 1, 1},   {1, -1, 1},  {1, 0, 1},  {1, 1, 1},   {2, -1, 1},  {2, 0, 1},
    {2, 1, 1},   {0, -1, 0}, {1, -1, 0},  {2, -1, 0},  {2, 1, 0},  {1, 1, 0},  {0, 1, 0},  {2, -1, -1},
    {2, 0, -1},  {2, 1, -1}, {1, -1, -1}, {1, 0, -1},  {1, 1, -1},  {0, -1, -1}, {0, 0, -1},  {0, 1, -1}};
const float pointHeight = 0.1496f;

vec3d along(const vec3d& a, float s)
{
    return vec3d(a.x * s, a.y * s, a.z * s);
}

vec3d add(vec3d a, const vec3d& b)
{
    return a.addAssign(b);
}

vec3d sub(vec3d a, const vec3d& b)
{
    return a.subtractAssign(b);
}

float distanceSquared(const vec3d& a, const vec3d& b)
{
    const vec3d d = sub(a, b);
    return vec3d::dot(d, d);
}

vec3d transformPoint(const vec3d& p, const matrix3d& m)
{
    return vec3d(p.x * m.m11 + p.y * m.m21 + p.z * m.m31 + m.m41, p.x * m.m12 + p.y * m.m22 + p.z * m.m32 + m.m42,
                 p.x * m.m13 + p.y * m.m23 + p.z * m.m33 + m.m43);
}

void scaleRow(matrix3d& m, int row, float factor)
{
    float* r = &m.m11 + 4 * (row - 1);
    r[0] *= factor;
    r[1] *= factor;
    r[2] *= factor;
}

void setRow(matrix3d& m, int row, const vec3d& value)
{
    float* r = &m.m11 + 4 * (row - 1);
    r[0] = value.x;
    r[1] = value.y;
    r[2] = value.z;
}

Window* windowOf(Decoration* decoration)
{
    DecorationRoom* room = decoration ? DecorationRoom::get(decoration->getRoom()) : nullptr;
    return room ? room->getWindow() : nullptr;
}

} // namespace

const int BoardInstance::levels[5] = {1, 3, 5, 8, 10};

// ---- Geometry and choices.

vec3d BoardInstance::localPoint(int point)
{
    if (point < 0 || point >= pointCount)
        return vec3d();
    // Point 0 has the place {0, -1, 1} and so lies at (-0.7888, 0.1496, 0.7888) in the board's own
    // space; point 9 with {0, -1, 0} is the middle of a side of that square.
    const float r = squareSizes[pointPlaces[point][0]];
    return vec3d(float(pointPlaces[point][1]) * r, pointHeight, float(pointPlaces[point][2]) * r);
}

// Picks the nearest free point within reach, or -1. Distances stay squared, so targetReach is a
// squared limit as well. The comparison is strict: a point exactly at the limit is refused, and of
// two equally near points the earlier candidate wins.
int BoardInstance::chooseTarget(const vec3d positions[MillLogic::pointCount], const TargetList& candidates,
                                int ownPoint, const vec3d& at, bool held)
{
    int best = -1;
    float bestDistance = targetReach;
    for (int i = 1; i <= candidates[0] && i <= pointCount; ++i) {
        const int p = candidates[i];
        const float d = distanceSquared(positions[p], at);
        if (d < bestDistance) {
            bestDistance = d;
            best = p;
        }
    }
    // A held board stone that is nearer to its own point than to the best candidate gets no
    // target, so letting it go there makes no move. Reserve stones pass -1 and skip this test.
    if (best >= 0 && held && ownPoint >= 0 && ownPoint < pointCount &&
        distanceSquared(positions[ownPoint], at) < bestDistance)
        return -1;
    return best;
}

// The result runs from 0 down to limit. With Flying and scale 1, a distance of 0.16 gives 3.5 *
// 0.4 - 1 = 0.4 and a lift of -0.08; at 0.36 the factor is 1.1 and the lift stops at -0.2. Up to
// about 0.08 the stone is not lifted at all.
float BoardInstance::dragLift(int phase, float distance, float scale)
{
    const float limit = phase == Flying ? -0.2f : -0.002f;
    const float s = scale > 0.0f ? scale : 1.0f;
    const float f = fmaxf(0.0f, (3.5f * sqrtf(fmaxf(distance, 0.0f)) - 1.0f) / s);
    return fmaxf(limit, limit * f);
}

// ---- The stones.

Stone::MillStone(Instance* owner, int value)
    : MillLogic::Stone(owner), board(owner), decoration(nullptr), onBoard(0), dragging(0), mode(5), target(-1),
      dragWindow(nullptr)
{
    type = value;
}

Stone::~MillStone()
{
    if (dragWindow)
        FunctionHost::instance->removeInputHandler(dragWindow, this);
    if (decoration) {
        decoration->setGrabTarget(nullptr);
        board->retire(decoration);
    }
}

// onBoard and mode are set before setType, which hands them to the new decoration; the forced call
// builds it even though the type is unchanged.
void Stone::placeOnBoard()
{
    onBoard = 1;
    mode = 5;
    setType(type, 1);
}

// Brings the decoration in line with the type: White and Black get one that reports to this stone,
// Marker gets one from the white package without a handler, and Empty gets none. Without force an
// equal value returns early, so repeated calls rebuild nothing.
void Stone::setType(int value, int force)
{
    if (value == type && !force)
        return;
    type = value;
    if (decoration) {
        // The old decoration lives on in the retired queue, so it must stop referring to this
        // stone first.
        decoration->setGrabTarget(nullptr);
        board->retire(decoration);
        decoration = nullptr;
    }
    if (value == MillLogic::White || value == MillLogic::Black)
        decoration = board->addStoneDecoration(value == MillLogic::White, !onBoard, true, mode, this);
    else if (value == MillLogic::Marker)
        decoration = board->addStoneDecoration(true, false, false, mode, nullptr);
    if (decoration && onBoard) {
        decoration->worldMatrix = worldMatrix();
        decoration->updateBounds();
    }
}

vec3d Stone::pointPosition() const
{
    return board->pointWorld(point);
}

matrix3d Stone::worldMatrix() const
{
    // A reserve stone moves freely, so its own matrix counts; a board stone takes rotation and
    // scale from the board and only its origin from the point.
    if (decoration && !onBoard)
        return decoration->worldMatrix;
    matrix3d m = board->boardMatrix();
    setRow(m, 4, pointPosition());
    return m;
}

bool Stone::isHeld() const
{
    return decoration && decoration->isGrabbed();
}

bool Stone::onLeftButtonDown(InputContext& context)
{
    // Only the press on the stone's own decoration is its grab request.
    if (!decoration || context.target != decoration)
        return false;
    const MillLogic::State& s = board->getState();
    if (board->isSearching() || s.phase == MillLogic::Over || s.side != 0 || type != MillLogic::White)
        return true;
    if (onBoard && s.phase == MillLogic::Removing) {
        // The stone has no body to grab: it only hears the release that takes the marked stone.
        if (context.window && !dragWindow) {
            dragWindow = context.window;
            FunctionHost::instance->addInputHandler(dragWindow, this);
        }
        return true;
    }
    if (onBoard && (s.phase == MillLogic::Moving || s.phase == MillLogic::Flying)) {
        // The grabbed spot is kept in world space, where it fixes the plane of the drag, and in
        // the stone's own space, so that update can hold this spot under the cursor.
        grabWorld = context.farPoint;
        matrix3d inverse;
        inverse.setInverseOf(decoration->worldMatrix);
        grabLocal = transformPoint(grabWorld, inverse);
        position = pointPosition();
        previous = position;
        dragging = 1;
        if (context.window && !dragWindow) {
            dragWindow = context.window;
            FunctionHost::instance->addInputHandler(dragWindow, this);
        }
        return true;
    }
    return false;
}

void Stone::onLeftButtonUp(InputContext&)
{
    if (dragWindow) {
        FunctionHost::instance->removeInputHandler(dragWindow, this);
        dragWindow = nullptr;
    }
    drop();
}

// Records the end of a drag without playing the move, which refresh does later. A board stone
// needs only the notification, as its marks are already set. A reserve stone counts as dropped
// once it is hidden and has a target of 0 or more.
void Stone::drop()
{
    const MillLogic::State& s = board->getState();
    if (s.side != 0 || type != MillLogic::White || !decoration || decoration->hidden)
        return;
    if (onBoard) {
        FunctionHost::instance->requestNotify(board->getBoard());
        return;
    }
    if (target < 0)
        return;
    decoration->hidden = 1;
    if (EntityManager::Physics* body = decoration->getBody())
        body->setActive(false);
    FunctionHost::instance->requestNotify(board->getBoard());
}

// Board stones at rest follow the board, so moving the board carries them along. Held reserve
// stones look for a target, and a dragged board stone is moved here to stay under the cursor.
void Stone::update()
{
    if (!decoration)
        return;
    const MillLogic::State& s = board->getState();
    if (onBoard && !dragging) {
        decoration->worldMatrix = worldMatrix();
        decoration->updateBounds();
        return;
    }
    if (!onBoard) {
        // While the user removes, a reserve stone places nothing.
        if (s.phase == MillLogic::Removing && !decoration->hidden)
            target = -1;
        // Once the stone is let go outside Removing, target keeps the value of the last held
        // frame, which drop and refresh read.
        if (s.phase == MillLogic::Removing || !isHeld() || decoration->hidden)
            return;
        Decoration* boardDecoration = board->getBoard();
        const vec3d at = decoration->worldMatrix.getRow(4);
        float t = 0.0f;
        // The ray runs from the stone along +z to the board's box. A negative result counts as a
        // miss, which clears the marker and sets target to -1.
        if (OrientedBox::intersectRay(t, boardDecoration->worldOrientedBox, vec3d(0.0f, 0.0f, 1.0f), at) < 0) {
            target = board->findTarget(this, -1, true);
            return;
        }
        position = at;
        target = board->findTarget(this, -1, false);
        return;
    }
    // A board stone dragged by the user.
    vec3d origin, direction, hit;
    if (!board->cursorRay(origin, direction) || !board->hitBoardPlane(grabWorld, origin, direction, hit))
        return;
    matrix3d m = decoration->worldMatrix;
    // The current matrix still holds the lift of the last frame. Measuring the grabbed spot
    // through it makes the shift cancel that lift, so lifts do not add up from frame to frame.
    const vec3d grabNow = transformPoint(grabLocal, m);
    setRow(m, 4, add(m.getRow(4), sub(hit, grabNow)));
    position = m.getRow(4);
    target = board->findTarget(this, point, false);
    const float lift = BoardInstance::dragLift(s.phase, sqrtf(distanceSquared(hit, pointPosition())),
                                               decoration->getScale());
    m.m43 += lift;
    decoration->worldMatrix = m;
    decoration->updateBounds();
    previous = position;
}

// ---- The board.

BoardInstance* BoardInstance::create(Morris& definition, D3D::Device::SwapChain* view, Decoration* decoration)
{
    return new (std::nothrow) Instance(definition, view, decoration);
}

BoardInstance::Instance(Morris& owner, D3D::Device::SwapChain* renderView, Decoration* body)
    : definition(owner), view(renderView), decoration(body), black(nullptr), white(nullptr), busy(nullptr),
      progress(0.0f), resultText(nullptr), resultShown(0), animated(), marker(nullptr), retiredCount(0)
{
    if (decoManager) {
        black = decoManager->getPackage(String(L"MorrisStoneBlack"), DecoManager::categoryNone);
        white = decoManager->getPackage(String(L"MorrisStoneWhite"), DecoManager::categoryNone);
    }
    if (!decoration)
        return;
    if (view)
        busy = new (std::nothrow) CPUProcess(view);
    if (!hasStonePackages()) {
        FunctionHost::instance->showInfo(windowOf(decoration), LanguageManager::getText(L"NeedMorrisStones"),
                                         LanguageManager::getText(L"ClickHere")
                                             .concatText(L"\r\n\t\t")
                                             .concatString(LanguageManager::getText(L"DecosFreeHere")));
        return;
    }
    UserInterface::UIFont::Face* font = view ? definition.getFont() : nullptr;
    if (font && (resultText = new (std::nothrow) UserInterface::Text(view, font, 0, 0, 0, 0.5f, 0.1f))) {
        resultText->inScene = 1;
        resultText->depthTest = 1;
        resultText->filter = 2;
        resultText->colour = Color::ColorARGB(255, 255, 255, 255);
    }
    resultShown = 0;
    // createBoard relies on createStone, which is pure in the base class, so it can run only here
    // and not from the base constructor.
    createBoard();
}

BoardInstance::~Instance()
{
    // The order matters: the worker must end before the members go, freeStones retires decorations
    // into the queue that freeRetired empties, and retiring requests notifications that
    // forgetNotify then withdraws.
    stopSearch();
    freeStones();
    freeRetired();
    if (decoration)
        FunctionHost::instance->forgetNotify(decoration);
    delete resultText;
    delete busy;
}

vec3d BoardInstance::pointWorld(int point)
{
    return transformPoint(localPoint(point), boardMatrix());
}

matrix3d BoardInstance::boardMatrix()
{
    return decoration ? decoration->worldMatrix : matrix3d();
}

// Returns null when the package, room, view or entity list is missing or creation fails; the stone
// then has no decoration, and callers test for that. On success the decoration stands in the
// room's list and later leaves through retire and remove, not by delete.
Decoration* BoardInstance::addStoneDecoration(bool isWhite, bool physical, bool movable, int mode,
                                              GrabInterface* handler)
{
    DecoManager::Package* package = isWhite ? white : black;
    DecorationRoom* room = decoration ? DecorationRoom::get(decoration->getRoom()) : nullptr;
    if (!package || !room || !view || !room->getEntityList())
        return nullptr;
    Decoration* stone =
        new (std::nothrow) Decoration(view, decoration->getRoom(), package, nullptr, nullptr, mode, physical, movable,
                                      nullptr);
    if (!stone)
        return nullptr;
    if (stone->isMarkedForRemoval() || !room->getEntityList()->append(stone)) {
        delete stone;
        return nullptr;
    }
    stone->setTransient(true);
    stone->setUndeletable(true);
    // Board stones and the marker have no body and stand inside the board's: as fixed geometry
    // they would push the board away.
    stone->noStaticCollision = 1;
    stone->setGrabTarget(handler);
    if (!handler) {
        // The marker: a see-through green stone.
        const StructTexture* texture = definition.getMarkerTexture();
        for (SCList<EntityManager::SubEntity>::Node* n = stone->subEntities.getHead(); n; n = n->next) {
            EntityManager::SubEntity* sub = n->element;
            sub->material.material.diffuse.a = 0.29f;
            sub->material.material.ambient.a = 0.29f;
            sub->material.material.specular.a = 0.29f;
            sub->material.material.emissive.a = 0.29f;
            if (texture)
                sub->material.textures[0].assign(*texture);
            sub->updateShader();
            break;
        }
    }
    return stone;
}

// Hides the decoration at once but removes it later: it waits in the queue until refresh or the
// destructor calls freeRetired. When the queue yields no slot, it is removed right away.
void BoardInstance::retire(Decoration* stone)
{
    if (!stone)
        return;
    stone->hidden = 1;
    if (EntityManager::Physics* body = stone->getBody())
        body->setActive(false);
    Decoration** slot = retired.at(retiredCount);
    if (!slot) {
        stone->remove();
        return;
    }
    *slot = stone;
    ++retiredCount;
    if (decoration)
        FunctionHost::instance->requestNotify(decoration);
}

void BoardInstance::freeRetired()
{
    for (int i = 0; i < retiredCount; ++i)
        if (Decoration** slot = retired.at(i))
            (*slot)->remove();
    retiredCount = 0;
}

MillLogic::Stone* BoardInstance::createStone(int type)
{
    return new (std::nothrow) MillStone(this, type);
}

void BoardInstance::deleteStone(MillLogic::Stone* stone)
{
    // marker only refers to a board stone, so it is dropped together with that stone; otherwise
    // findTarget would call setType on a deleted object.
    if (stone == marker)
        marker = nullptr;
    delete static_cast<MillStone*>(stone);
}

void BoardInstance::createReserveStones()
{
    if (!decoration || !hasStonePackages())
        return;
    DecorationRoom* room = DecorationRoom::get(decoration->getRoom());
    const vec3d at = decoration->worldMatrix.getRow(4);
    const float x = at.x;
    const float y = at.y - 0.7f * decoration->worldOrientedBox.half3 * 2.0f;
    float z = (room ? room->getRoomBox().max.z : at.z) - 0.1f;
    for (int i = 0; i < reserveCount; ++i) {
        const float u1 = float(rand()) / float(RAND_MAX), u2 = float(rand()) / float(RAND_MAX);
        MillStone* stone = new (std::nothrow) MillStone(this, Empty);
        reserve[i] = stone;
        if (!stone)
            continue;
        // mode is set while the stone is still Empty, as setType passes it to the decoration it
        // builds.
        stone->mode = 3;
        stone->setType(White, 1);
        if (Decoration* body = stone->getDecoration()) {
            matrix3d m = body->worldMatrix;
            setRow(m, 4, vec3d(x + (u1 - 0.5f) * 0.3f, y + (u2 - 0.5f) * 0.3f, z));
            if (EntityManager::Physics* physics = body->getBody())
                physics->setTransform(m);
            body->worldMatrix = m;
            body->updateBounds();
        }
        z -= 0.1f;
    }
}

// Moves the single drop marker: the old one goes back to Empty first, then the nearest free point,
// if one is in reach, becomes the Marker. Returns that point or -1; with clear set it only takes
// the marker away.
int BoardInstance::findTarget(MillStone* stone, int ownPoint, bool clear)
{
    if (marker) {
        marker->setType(Empty, 0);
        marker = nullptr;
    }
    if (clear)
        return -1;
    Board types;
    readBoard(types);
    TargetList candidates;
    listFreeTargets(candidates, state.phase, types, ownPoint < 0 ? 0 : ownPoint);
    vec3d positions[pointCount];
    for (int p = 0; p < pointCount; ++p)
        positions[p] = pointWorld(p);
    const int found = chooseTarget(positions, candidates, ownPoint, stone->position, stone->isHeld());
    if (found >= 0 && board[found]) {
        marker = static_cast<MillStone*>(board[found]);
        marker->setType(Marker, 0);
    }
    return found;
}

bool BoardInstance::cursorRay(vec3d& origin, vec3d& direction)
{
    return FunctionHost::instance->getCursorRay(windowOf(decoration), origin, direction);
}

// Meets the ray with the plane through point that is parallel to the board. With normal (0, 1, 0),
// point height 0.2, origin height 2.2 and direction (0, -1, 0), t is -2 / -1 = 2 and the hit lies
// at height 0.2. A ray almost parallel to the plane gives false and leaves hit untouched.
bool BoardInstance::hitBoardPlane(const vec3d& point, const vec3d& origin, const vec3d& direction, vec3d& hit)
{
    const vec3d normal = boardMatrix().getRow(2).normalized();
    const float denominator = vec3d::dot(normal, direction);
    if (fabsf(denominator) < 1e-6f)
        return false;
    const float t = vec3d::dot(normal, sub(point, origin)) / denominator;
    hit = add(origin, along(direction, t));
    return true;
}

void BoardInstance::playAt(Audio::File* sound, const vec3d& position)
{
    if (!sound)
        return;
    Audio::SoundData* data = Audio::SoundData::setupBuffers(Audio::SoundData::acquire(sound, 1, 4, 1), false, true,
                                                            true, false);
    if (!data)
        return;
    Audio::Sound3D* played = Audio::Sound3D::create(data);
    played->getPosition() = position;
    played->setDistances(1000.0f, 0.1f);
    played->play(false);
}

// Shows a move before the state knows of it, so state.side and state.phase still describe the
// mover. The returned point, where a stone was placed, taken or moved to, is the one advance
// needs.
int BoardInstance::showMove(const Move& move)
{
    const int side = state.side;
    switch (state.phase) {
    case Placing:
        if (board[move.first]) {
            board[move.first]->setType(side + 1, 0);
            playAt(definition.getPlaceSound(), pointWorld(move.first));
        }
        return move.first;
    case Removing:
        if (board[move.first]) {
            board[move.first]->setType(Empty, 0);
            playAt(definition.getTakeSound(), pointWorld(move.first));
        }
        return move.first;
    case Moving:
    case Flying:
        if (side == 0) {
            if (board[move.first])
                board[move.first]->setType(Empty, 0);
            if (board[move.second])
                board[move.second]->setType(White, 0);
            if (state.phase == Flying)
                playAt(definition.getPlaceSound(), pointWorld(move.second));
            return move.second;
        }
        // The computer's stone only starts its slide here. Both points keep their types until
        // animate fills the target at the end and refresh empties the start, so the board is not
        // ready for advance when this returns.
        if (!animationActive) {
            animationActive = 1;
            progress = 0.0f;
            animated = move;
        }
        return move.second;
    default:
        return move.first;
    }
}

void BoardInstance::startThinking()
{
    if (busy)
        busy->setFading(true);
    startSearch();
}

// Does nothing before the game is Over, so it may be called after any move. In Over, side names
// the winner, and zeroing progress lets preRender bring in the result text from the start.
void BoardInstance::testEnd()
{
    if (state.phase != Over)
        return;
    if (resultText)
        resultText->setText(LanguageManager::getText(state.side == 0 ? L"YouWon" : L"YouLose").getText());
    if (state.side == 0)
        if (Audio::File* file = definition.getApplause())
            Audio::Sound2D::playOnce(Audio::SoundData::setupBuffers(Audio::SoundData::acquire(file, 1, 4, 1), false,
                                                                    true, false, false),
                                     1.0f);
    resultShown = 1;
    progress = 0.0f;
}

// Expects the board to show the move already, since advance judges the board as it stands. When
// the user is left to move in Removing, the removable stones are listed and no search starts.
void BoardInstance::completeUserMove(int point)
{
    if (state.phase == Over)
        return;
    advance(point);
    if (state.phase == Removing && state.side == 0)
        listRemovable();
    if (state.phase != Over && state.side == 1)
        startThinking();
    testEnd();
}

void BoardInstance::giveUp()
{
    // The worker has to end first; otherwise it could set resultReady again after it was cleared.
    stopSearch();
    resultReady = 0;
    animationActive = 0;
    if (busy)
        busy->setFading(false);
    state.phase = Over;
    state.side = 1;
    testEnd();
}

// A new game starts only after the text has come in fully. resultShown is left set here, so that
// preRender can run the text back out during the new game.
void BoardInstance::onBoardPress()
{
    if (state.phase == Over && progress >= 1.0f && resultShown)
        reset();
}

void BoardInstance::onMouseDown(const MouseRecord& record)
{
    if (record.event == 1)
        onBoardPress();
}

// Marks the removable stone nearest the cursor. The mark is the Marker type on the board itself;
// the field marker is not used for it. Beyond removeReach, which is compared with squared
// distances, no stone is chosen and an earlier mark turns back to Black.
void BoardInstance::updateRemovalMarker()
{
    vec3d origin, direction, hit;
    if (!cursorRay(origin, direction))
        return;
    const vec3d top = add(decoration->worldOrientedBox.center,
                          along(decoration->worldOrientedBox.axis2, decoration->worldOrientedBox.half2));
    if (!hitBoardPlane(top, origin, direction, hit))
        return;
    int chosen = -1;
    float best = removeReach;
    for (int i = 0; i < removableCount; ++i) {
        MillLogic::Stone* stone = board[removable[i].first];
        if (!stone || (stone->type != Black && stone->type != Marker))
            continue;
        const float d = distanceSquared(pointWorld(removable[i].first), hit);
        if (d < best) {
            best = d;
            chosen = removable[i].first;
        }
    }
    for (int i = 0; i < removableCount; ++i) {
        MillLogic::Stone* stone = board[removable[i].first];
        if (stone && stone->type == Marker && removable[i].first != chosen)
            stone->setType(Black, 0);
    }
    if (chosen >= 0 && board[chosen]->type != Marker)
        board[chosen]->setType(Marker, 0);
}

void BoardInstance::animate()
{
    if (!animationActive)
        return;
    // At a frame factor of 1 the slide takes about 25 frames. The cosine gives it a soft start and
    // stop: f = 0.25 gives t = 0.146, and f = 0.5 gives 0.5.
    progress += 0.04f * Timer::frameFactor.load();
    const float f = progress > 1.0f ? 1.0f : progress;
    const float t = (1.0f - cosf(3.14159265f * f)) * 0.5f;
    if (MillStone* stone = static_cast<MillStone*>(board[animated.first]))
        if (Decoration* body = stone->getDecoration()) {
            vec3d at = add(along(pointWorld(animated.first), 1.0f - t), along(pointWorld(animated.second), t));
            // The state has not advanced yet, so the phase is still that of the move being shown;
            // a flying stone bows out by 0.4 in z halfway.
            if (state.phase == Flying)
                at.z += -0.4f * sinf(3.14159265f * f);
            setRow(body->worldMatrix, 4, at);
            body->updateBounds();
        }
    if (progress >= 1.0f) {
        if (board[animated.second])
            board[animated.second]->setType(Black, 0);
        // progress stays at 1 or more, which is how refresh recognises the finished slide.
        // resultReady is still set, so refresh has to run before the next update, or showMove
        // would start the same slide again.
        FunctionHost::instance->requestNotify(decoration);
        animationActive = 0;
    }
}

// The order within a frame matters: resting stones are first put on their points, then animate
// moves the sliding one away, and only then may the state take an answer that is fully shown.
void BoardInstance::update()
{
    if (!decoration || !decoration->getRoom() || !hasStonePackages())
        return;
    prepare();
    for (int i = 0; i < reserveCount; ++i)
        if (reserve[i])
            static_cast<MillStone*>(reserve[i])->update();
    for (int p = 0; p < pointCount; ++p)
        if (board[p])
            static_cast<MillStone*>(board[p])->update();
    if (state.phase == Removing && state.side == 0)
        updateRemovalMarker();
    // The worker's end is read once, so that the move is shown before the state takes it.
    const bool answered = resultReady && !isSearching();
    if (!animationActive && answered && state.phase != Over) {
        lastPoint = static_cast<uint8_t>(showMove(chosen));
        if (busy)
            busy->setFading(false);
    }
    animate();
    // Placing and removing normally finish here in the frame that shows them, as progress is 0. A
    // slide leaves progress at 1 or more and is finished by refresh; a result text still running
    // out holds the answer back until progress is 0.
    if (!animationActive && progress == 0.0f && answered) {
        resultReady = 0;
        if (state.phase != Over) {
            advance(lastPoint);
            // When the computer is to take a stone, it is still its turn, and the worker searches
            // again for the stone to remove.
            if (state.phase == Removing && state.side == 1)
                startThinking();
            testEnd();
        }
    }
    if (busy) {
        busy->advance(0.035f);
        if (busy->isVisible())
            FunctionHost::instance->wake(windowOf(decoration));
    }
}

// Carries out what was put off: retired decorations are removed, then a finished slide is
// completed or one pending move of the user is played. It returns after one move, because the
// state and the board have changed.
void BoardInstance::refresh()
{
    freeRetired();
    // progress also reaches 1 for the result text; resultShown being 0 singles out the slide.
    if (progress >= 1.0f && !resultShown) {
        progress = 0.0f;
        // The start point is emptied before advance, which would otherwise find the moved stone on
        // both points.
        if (board[animated.first])
            board[animated.first]->setType(Empty, 0);
        resultReady = 0;
        if (state.phase != Over) {
            advance(lastPoint);
            if (state.phase == Removing && state.side == 1)
                startThinking();
            testEnd();
        }
        return;
    }
    if (state.side != 0 || state.phase == Over)
        return;
    for (int i = 0; i < reserveCount; ++i) {
        MillStone* stone = static_cast<MillStone*>(reserve[i]);
        if (!stone || stone->target < 0 || !stone->getDecoration() || !stone->getDecoration()->hidden)
            continue;
        const int to = stone->target;
        stone->target = -1;
        // The marked point is about to take the new stone; a marker still pointing there would
        // make the next findTarget empty it.
        if (marker == board[to])
            marker = nullptr;
        if (state.phase == Placing) {
            completeUserMove(showMove(Move{uint8_t(to), 0}));
            return;
        }
    }
    for (int p = 0; p < pointCount; ++p) {
        MillStone* stone = static_cast<MillStone*>(board[p]);
        if (!stone)
            continue;
        if (stone->dragging) {
            const int to = stone->target;
            // Both marks are cleared whether or not a move follows. Without a target the stone's
            // next update puts it back on its point.
            stone->dragging = 0;
            stone->target = -1;
            if (to >= 0 && marker == board[to])
                marker = nullptr;
            if (to >= 0 && (state.phase == Moving || state.phase == Flying)) {
                completeUserMove(showMove(Move{uint8_t(p), uint8_t(to)}));
                return;
            }
            continue;
        }
        if (stone->type == Marker && state.phase == Removing) {
            completeUserMove(showMove(Move{uint8_t(p), 0}));
            return;
        }
    }
}

void BoardInstance::preRender(const matrix3d& world)
{
    if (!decoration)
        return;
    if (resultShown) {
        // At a frame factor of 1 the text needs 125 frames to come in. Once a new game has begun,
        // progress runs back to 0, and resultShown is cleared there.
        const float step = 0.008f * Timer::frameFactor.load();
        if (state.phase == Over) {
            progress = progress + step > 1.0f ? 1.0f : progress + step;
        } else {
            progress -= step;
            if (progress <= 0.0f) {
                progress = 0.0f;
                resultShown = 0;
            }
        }
    }
    const vec3d first = world.getRow(1), second = world.getRow(2), third = world.getRow(3), origin = world.getRow(4);
    const OrientedBox& box = decoration->worldOrientedBox;
    if (resultText) {
        const float e = easeOutBack(progress);
        matrix3d& t = resultText->world;
        t = world;
        scaleRow(t, 1, 0.01f);
        scaleRow(t, 2, -0.01f * e);
        scaleRow(t, 3, 0.01f);
        // One text unit measures 0.01, so 0.005 * width is half the text: at a width of 200 the
        // origin moves back by 1.0 plus 0.05. The factor e drives both the distance along the
        // second axis and the text's height, so the text rises as it grows.
        const vec3d at = add(sub(add(origin, along(second.normalized(), 0.7f * e)),
                                 along(first.normalized(), 0.005f * resultText->getWidth() + 0.05f)),
                             along(third.normalized(), box.half3));
        setRow(t, 4, at);
        resultText->visible = resultShown && !decoration->hidden ? 1 : 0;
    }
    if (busy) {
        const vec3d axis3 = third.normalized();
        busy->place(world, along(axis3, box.half3), second.normalized(), along(axis3, -1.0f), 0.408f, 0.87f);
    }
}

void BoardInstance::onCommand(int command, Window* window)
{
    // The command ids must run without gaps in the order of levels: commandVeryEasy + 2 picks
    // levels[2], which is 5. Level and opponent are static, so a choice holds for every board.
    if (command >= commandVeryEasy && command <= commandUnbeatable)
        setLevel(levels[command - commandVeryEasy]);
    else if (command >= commandTobrin && command <= commandHarmot)
        setOpponent(command - commandTobrin);
    else if (command == commandGiveUp)
        giveUp();
    else
        return;
    FunctionHost::instance->clearMenuContext(window);
    if (command == commandGiveUp)
        FunctionHost::instance->wake(window);
}

void BoardInstance::addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu& menu)
{
    HMENU levelsMenu = CreatePopupMenu();
    if (levelsMenu) {
        // The check mark follows the stored value and not an index: at level 5 the third entry is
        // ticked.
        for (int i = 0; i < levelCount; ++i)
            AppendMenuW(levelsMenu, MF_STRING | (levels[i] == getLevel() ? MF_CHECKED : 0), commandVeryEasy + i,
                        LanguageManager::getText(levelKeys[i]).getText());
        menu.addSubMenu(LanguageManager::getText(L"Difficulty"), levelsMenu);
    }
    HMENU opponentsMenu = CreatePopupMenu();
    if (opponentsMenu) {
        for (int i = 0; i < 3; ++i)
            AppendMenuW(opponentsMenu, MF_STRING | (i == getOpponent() ? MF_CHECKED : 0), commandTobrin + i,
                        opponentNames[i]);
        menu.addSubMenu(LanguageManager::getText(L"Opponent"), opponentsMenu);
    }
    menu.addItem(LanguageManager::getText(L"GiveUp"), commandGiveUp, 0);
}
