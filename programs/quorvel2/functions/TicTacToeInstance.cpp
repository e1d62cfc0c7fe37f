// The placed TicTacToe field: the game, the computer's search and what the field shows.
#include "functions/TicTacToeInstance.h"

#include "base/LanguageManager.h"
#include "decorations/Decoration.h"
#include "functions/FunctionHost.h"

#include "core/Scalar.h"
#include "core/Timer.h"
#include "platform/DialogMenu.h"
#include "platform/Sound2D.h"
#include "platform/SoundData.h"
#include "scene/SpriteManager.h"
#include "scene/SubEntity.h"

#include <math.h>
#include <new>
#include <stdlib.h>

// Plays noughts and crosses on a decoration and draws it. A press stores cursor and hit point, the
// release turns them into a cell, and play sets the user's mark, has a minimax search pick the
// answer and passes a decided game to showResult. The rules work on plain arrays of nine marks, so
// the search never touches sprites. While state holds the outcome, progress drives the animation:
// it climbs to 1 after a result and falls to 0 after a reset, and preRender advances it and places
// text, line and marks from the world matrix.
typedef DecoManager::Functions::TicTacToe::Instance GameInstance;

namespace {

// The eight lines in the order they are tested; line number = index + 1.
const int lines[8][3] = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {0, 3, 6}, {1, 4, 7}, {2, 5, 8}, {0, 4, 8}, {2, 4, 6}};
// Offset on the field and angle of each line's sprite.
const float lineShapes[8][3] = {{0.0f, 0.6f, 0.0f},  {0.0f, 0.0f, 0.0f},  {0.0f, -0.7f, 0.0f}, {-0.6f, 0.0f, 90.0f},
                                {0.0f, 0.0f, 90.0f}, {0.6f, 0.0f, 90.0f}, {0.0f, 0.0f, -45.0f}, {0.0f, 0.0f, 45.0f}};

// Level values, text keys and command ids run in parallel: index i stands for levels[i],
// levelKeys[i] and commandVeryEasy + i, so a new difficulty has to be added to all three.
const int commandLevels = 5;
const wchar_t* const levelKeys[commandLevels] = {L"VeryEasy", L"Easy", L"Medium", L"Hard", L"Unbeatable"};

// The mask keeps 15 bits even where rand() has a wider range, because chooseCell divides by 32767
// to get a fraction from 0 to 1.
int runtimeRandom()
{
    return rand() & 0x7FFF;
}

// Rows count from 1 and lie four floats apart from m11; the fourth float of the row is left alone,
// as in setRow.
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

vec3d along(const vec3d& a, float s)
{
    return vec3d(a.x * s, a.y * s, a.z * s);
}

// The first argument is taken by value, so addAssign changes the copy and the caller's vector
// stays as it was; sub works the same way.
vec3d add(vec3d a, const vec3d& b)
{
    return a.addAssign(b);
}

vec3d sub(vec3d a, const vec3d& b)
{
    return a.subtractAssign(b);
}

} // namespace

const int GameInstance::levels[5] = {1, 3, 5, 8, 10};
// A replacement must not return negative numbers, since chooseCell uses the remainder as an array
// index.
int (*GameInstance::random)() = runtimeRandom;

GameInstance::Cell::~Cell()
{
    delete sprite;
}

// Complete lines are tested before empty cells, so a ninth mark that finishes a line counts as a
// win and not as a draw.
int GameInstance::testGame(const int32_t marks[9], int* line)
{
    if (line)
        *line = 0;
    for (int i = 0; i < 8; ++i) {
        const int32_t mark = marks[lines[i][0]];
        if (mark != empty && marks[lines[i][1]] == mark && marks[lines[i][2]] == mark) {
            if (line)
                *line = i + 1;
            // The mark doubles as the state: user and userWon are both 1, computer and computerWon
            // both 2. Changing one enum without the other breaks this.
            return mark;
        }
    }
    for (int i = 0; i < 9; ++i)
        if (marks[i] == empty)
            return playing;
    return draw;
}

// Solves hit - k1 = a * v0 + b * v1 by dot products, where a runs from the -f to the +f edge and b
// from +g down to -g. Any part of the hit off that plane drops out of the result.
int GameInstance::cellAt(const OrientedBox& box, const vec3d& hit)
{
    vec3d k1, k0, k3;
    box.getCorner(k0, 0); // +f +g +h
    box.getCorner(k1, 1); // -f +g +h
    box.getCorner(k3, 3); // -f -g +h
    const vec3d v0 = sub(k0, k1), v1 = sub(k3, k1), v2 = sub(hit, k1);
    const float d00 = vec3d::dot(v0, v0), d01 = vec3d::dot(v0, v1), d11 = vec3d::dot(v1, v1),
                d20 = vec3d::dot(v2, v0), d21 = vec3d::dot(v2, v1);
    const float denominator = d00 * d11 - d01 * d01;
    // A box without width or height gives a denominator near zero; the negated test also rejects
    // NaN.
    if (!(fabsf(denominator) > 1e-12f))
        return -1;
    const float a = (d11 * d20 - d01 * d21) / denominator;
    const float b = (d00 * d21 - d01 * d20) / denominator;
    // Weights outside [0, 1) name no cell (NaN fails both tests too).
    if (!(a >= 0.0f && a < 1.0f && b >= 0.0f && b < 1.0f))
        return -1;
    // Truncation splits each edge into thirds: a = 0.5 and b = 0.9 give column 1 and row 2, which
    // is cell 7.
    const int column = int(3.0f * a), row = int(3.0f * b);
    return column > 2 || row > 2 ? -1 : column + 3 * row;
}

// Plain minimax over all remaining moves. Marks are tried in place and taken back, so the array is
// unchanged on return; depth must be at least 1 because it divides the score.
int GameInstance::searchValue(int32_t marks[9], int depth, bool computerMoves, int winScore)
{
    const int result = testGame(marks, nullptr);
    // Dividing by the depth favours quick wins and late losses: with a winScore of 100, a win at
    // depth 1 is worth 100 and at depth 3 it is 33, while a loss at depth 2 is -50 and at depth 4
    // it is -25.
    if (result == computer)
        return winScore / depth;
    if (result == user)
        return -winScore / depth;
    if (result == draw)
        return 0;
    // Starts at the worst score for the side to move. The field has an empty cell here, since a
    // full one was returned above as a win or a draw.
    int best = computerMoves ? -winScore : winScore;
    for (int i = 0; i < 9; ++i) {
        if (marks[i] != empty)
            continue;
        marks[i] = computerMoves ? computer : user;
        const int value = searchValue(marks, depth + 1, !computerMoves, winScore);
        marks[i] = empty;
        if (computerMoves ? value > best : value < best)
            best = value;
    }
    return best;
}

// Scores each empty cell as the computer's next move, collects the equally good ones, and then
// draws either from those or from all empty cells, depending on the level.
int GameInstance::chooseCell(int32_t marks[9], int level, int winScore)
{
    int bestCells[9], bestCount = 0, emptyCells[9], emptyCount = 0, best = 0;
    for (int i = 0; i < 9; ++i) {
        if (marks[i] != empty)
            continue;
        emptyCells[emptyCount++] = i;
        marks[i] = computer;
        const int value = searchValue(marks, 1, false, winScore);
        marks[i] = empty;
        // The count marks the first candidate, so best needs no special starting value; a later,
        // better cell restarts the list.
        if (bestCount == 0 || value > best) {
            best = value;
            bestCells[0] = i;
            bestCount = 1;
        } else if (value == best) {
            bestCells[bestCount++] = i;
        }
    }
    if (emptyCount == 0)
        return -1;
    // q is the chance of a random move: level 10 gives 0, level 5 gives (5/9) squared, about 0.31,
    // and level 1 gives 1. As u is at least 0, level 10 takes a best cell every time.
    const float weakness = (10.0f - float(level)) / 9.0f;
    const float q = weakness * weakness;
    const float u = float(random()) / 32767.0f;
    if (q <= u)
        return bestCells[random() % bestCount];
    return emptyCells[random() % emptyCount];
}

GameInstance* GameInstance::create(TicTacToe& definition, D3D::Device::SwapChain* view, Decoration* decoration)
{
    return new (std::nothrow) Instance(definition, view, decoration);
}

// Pointers start as null and each allocation is checked, so an instance without decoration, font
// or memory still runs the game, just without the part that failed.
GameInstance::Instance(TicTacToe& owner, D3D::Device::SwapChain* view, Decoration* body)
    : definition(owner), decoration(body), state(playing), mouseDown(0), pressCursor{0, 0}, lineAngle(0.0f),
      progress(0.0f), lineSprite(nullptr), resultText(nullptr), resultShown(0), definitionGone(0)
{
    if (decoration) {
        if (Decoration::Mesh* entry = decoration->addMesh(definition.mesh, definition.transform, 9, this))
            if (EntityManager::SubEntity* sub = entry->subEntity) {
                if (const StructTexture* board = definition.getBoard())
                    sub->material.textures[0].assign(*board);
                sub->material.material.ambient = ColorValue::ColorValueARGB(1.0f, 1.0f, 1.0f, 1.0f);
                sub->material.material.diffuse = ColorValue::ColorValueARGB(1.0f, 0.7f, 0.7f, 0.7f);
                sub->updateShader();
            }
        for (Cell& cell : cells) {
            cell.sprite = new (std::nothrow) SpriteManager::Sprite(nullptr, view, String());
            if (cell.sprite) {
                // The instance deletes these sprites itself, the cells' ones through ~Cell. They
                // start hidden because no cell has a mark yet.
                cell.sprite->heldByOwner = 1;
                cell.sprite->hidden = 1;
                if (SpriteManager::Rendersettings* settings =
                        static_cast<SpriteManager::Rendersettings*>(cell.sprite->ownShader)) {
                    // Blended by the texture's alpha and without depth writes, so the transparent
                    // parts of a mark do not block what is drawn behind it later.
                    settings->alphaBlend = 1;
                    settings->depthWrite = 0;
                    settings->fog = 0;
                    settings->twoSided = 1;
                    settings->sourceBlend = D3DBLEND_SRCALPHA;
                    settings->destinationBlend = D3DBLEND_INVSRCALPHA;
                }
            }
        }
        lineSprite = new (std::nothrow) SpriteManager::Sprite(SpriteManager::Rendersettings::createBlended(), view,
                                                              String());
        if (lineSprite) {
            lineSprite->heldByOwner = 1;
            lineSprite->hidden = 1;
            if (const StructTexture* texture = definition.getLine())
                lineSprite->texture.assign(*texture);
            if (SpriteManager::Rendersettings* settings =
                    static_cast<SpriteManager::Rendersettings*>(lineSprite->ownShader))
                settings->twoSided = 1;
        }
    }
    UserInterface::UIFont::Face* font = view ? definition.getFont() : nullptr;
    if (font && (resultText = new (std::nothrow) UserInterface::Text(view, font, 0, 0, 0, 0.5f, 0.1f))) {
        resultText->inScene = 1;
        resultText->depthTest = 1;
        resultText->filter = 2;
        resultText->colour = Color::ColorARGB(255, 255, 255, 255);
    }
}

// The nine cell sprites go with the cells array after this body. Once detachDefinition was called,
// the definition reference may dangle and must not be read.
GameInstance::~Instance()
{
    delete lineSprite;
    delete resultText;
    if (!definitionGone && definition.preview == this)
        definition.preview = nullptr;
}

void GameInstance::onCommand(int command, Window* window)
{
    if (command < commandVeryEasy || command > commandUnbeatable)
        return;
    // The level belongs to the definition, and play reads it for each answer, so a change takes
    // effect in the middle of a game. Command 30737 has index 1 and sets level 3.
    definition.level = levels[command - commandVeryEasy];
    FunctionHost::instance->clearMenuContext(window);
}

void GameInstance::addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu& menu)
{
    HMENU levelsMenu = CreatePopupMenu();
    if (!levelsMenu)
        return;
    for (int i = 0; i < commandLevels; ++i)
        AppendMenuW(levelsMenu, MF_STRING | (levels[i] == definition.level ? MF_CHECKED : 0), commandVeryEasy + i,
                    LanguageManager::getText(levelKeys[i]).getText());
    menu.addSubMenu(LanguageManager::getText(L"Difficulty"), levelsMenu);
}

void GameInstance::onMouseDown(const MouseRecord& record)
{
    POINT cursor = {0, 0};
    BaseEntity::cursorPosition(&cursor);
    pressCursor = cursor;
    pressHit = record.hitPoint;
    mouseDown = 1;
}

void GameInstance::onRelease()
{
    if (!mouseDown)
        return;
    // Cleared before the distance test, so a drag uses up the press as well and a second release
    // does nothing.
    mouseDown = 0;
    POINT cursor = {0, 0};
    BaseEntity::cursorPosition(&cursor);
    const int dx = cursor.x - pressCursor.x, dy = cursor.y - pressCursor.y;
    // Compares squared distances: a move of (1, 1) gives 2 and is a click, one of (2, 0) gives 4
    // and is not.
    if (dx * dx + dy * dy >= 4 || !decoration)
        return;
    // The cell comes from the hit point of the press, not from where the button was released.
    play(cellAt(decoration->worldOrientedBox, pressHit));
}

void GameInstance::play(int cell)
{
    if (cell < 0 || cell > 8)
        return;
    if (state != playing) {
        // This click just clears the field; the cell under it gets no mark, and the user starts
        // the next game with another click.
        showResult(playing, 0);
        return;
    }
    if (cells[cell].mark != empty)
        return;
    setMark(cell, user);
    // The search writes trial marks into this copy, so the cells and their sprites change through
    // setMark alone.
    int32_t marks[9];
    for (int i = 0; i < 9; ++i)
        marks[i] = cells[i].mark;
    int line = 0;
    int result = testGame(marks, &line);
    // A decided game or a full field gets no answer.
    if (result == playing) {
        const int answer = chooseCell(marks, definition.level, definition.winScore);
        if (answer >= 0) {
            setMark(answer, computer);
            marks[answer] = computer;
        }
        // Tests again with the answer in place, since it may have won or filled the last cell;
        // line is set anew by the call.
        result = testGame(marks, &line);
    }
    if (result != playing)
        showResult(result, line);
}

void GameInstance::setMark(int cell, int mark)
{
    if (cell < 0 || cell > 8)
        return;
    Cell& target = cells[cell];
    // The mark is stored before the sprite is looked at, so the game goes on when a sprite could
    // not be allocated.
    target.mark = mark;
    if (!target.sprite)
        return;
    if (mark == empty) {
        target.sprite->hidden = 1;
        return;
    }
    const StructTexture* texture = mark == user ? definition.getCross() : definition.getNought();
    if (texture)
        target.sprite->texture.assign(*texture);
    target.sprite->hidden = 0;
}

void GameInstance::showResult(int result, int line)
{
    state = result;
    if (result == playing) {
        // Starts the fall from the top. Text and line stay visible until preRender has brought
        // progress down, while the marks vanish at once.
        progress = 1.0f;
        for (int i = 0; i < 9; ++i)
            setMark(i, empty);
        return;
    }
    static const wchar_t* const keys[4] = {nullptr, L"YouWon", L"YouLose", L"Draw"};
    if (resultText)
        resultText->setText(LanguageManager::getText(keys[result]).getText());
    resultShown = 1;
    progress = 0.0f;
    if (result == userWon)
        if (Audio::File* file = definition.getApplause())
            Audio::Sound2D::playOnce(Audio::SoundData::setupBuffers(Audio::SoundData::acquire(file, 1, 4, 1), false,
                                                                    true, false, false),
                                     1.0f);
    if (line >= 1 && line <= 8) {
        lineOffset = vec2d(lineShapes[line - 1][0], lineShapes[line - 1][1]);
        lineAngle = lineShapes[line - 1][2];
        if (lineSprite) {
            lineSprite->hidden = 0;
            // Alpha starts at 0 so that the line does not flash before preRender first sets it
            // from progress.
            if (SpriteManager::Rendersettings* settings =
                    static_cast<SpriteManager::Rendersettings*>(lineSprite->ownShader))
                settings->textureFactor = Color::ColorARGB(0, 255, 255, 255);
        }
    }
}

void GameInstance::onBuild()
{
    if (!decoration)
        return;
    const bbox3d* bounds = definition.mesh.getBounds();
    if (EntityManager::CollisionBody::Geometry* shape = decoration->addCollisionBox(*bounds, definition.transform)) {
        // Replaces the box's depth by a thin slab that scales with the third axis of the
        // definition's transform; apply has to follow the change of size.
        shape->size.z = 0.075f * definition.transform.getRow(3).length();
        shape->apply();
    }
}

// Works out visibility afresh from mark and decoration, so the marks come back when a hidden
// decoration is shown again.
void GameInstance::update()
{
    const bool hidden = !decoration || decoration->hidden;
    for (Cell& cell : cells)
        if (cell.sprite)
            cell.sprite->hidden = hidden || cell.mark == empty ? 1 : 0;
}

void GameInstance::preRender(const matrix3d& world)
{
    if (!decoration)
        return;
    // At a frame factor of 1 a full rise or fall takes about 125 frames.
    const float step = 0.008f * Timer::frameFactor.load();
    if (state != playing) {
        progress = progress + step > 1.0f ? 1.0f : progress + step;
    } else if (progress > 0.0f) {
        progress -= step;
        if (progress < 0.0f) {
            progress = 0.0f;
            resultShown = 0;
            if (lineSprite)
                lineSprite->hidden = 1;
        }
    }
    const vec3d first = world.getRow(1), second = world.getRow(2), third = world.getRow(3), origin = world.getRow(4);
    if (resultText) {
        const float e = easeOutBack(progress);
        matrix3d& t = resultText->world;
        t = world;
        // Rows 2 and 3 are both negated, which keeps the handedness for a positive e. Scaling row
        // 2 by e lets the text grow in height as it rises.
        scaleRow(t, 1, 0.006f);
        scaleRow(t, 2, -0.006f * e);
        scaleRow(t, 3, -0.006f);
        // Half the scaled width, 0.003 per unit of text width, is taken off along the first axis
        // to centre the text.
        const vec3d at = sub(sub(add(origin, along(second, 0.9f + 0.4f * e)),
                                 along(first, 0.003f * resultText->getWidth() + 0.05f)),
                             along(third, 0.01f));
        setRow(t, 4, at);
        resultText->visible = resultShown && !decoration->hidden ? 1 : 0;
    }
    if (lineSprite && !lineSprite->hidden) {
        const float radians = lineAngle * 3.14159265f / 180.0f, c = cosf(radians), s = sinf(radians);
        // Turns the first two axes within the field's plane: at 90 degrees x becomes second and y
        // becomes minus first, so the sprite runs along a column.
        const vec3d x = add(along(first, c), along(second, s)), y = sub(along(second, c), along(first, s));
        matrix3d& f = lineSprite->frame;
        f = world;
        setRow(f, 1, along(x, 1.9f));
        setRow(f, 2, along(y, 0.2375f));
        // Lies 0.015 off the field where the marks lie 0.01 off, so that line and marks do not
        // share a plane and flicker.
        setRow(f, 4, add(add(sub(origin, along(third, 0.015f)), along(first, lineOffset.x)), along(second, lineOffset.y)));
        if (SpriteManager::Rendersettings* settings =
                static_cast<SpriteManager::Rendersettings*>(lineSprite->ownShader))
            settings->textureFactor = Color::ColorARGB(uint8_t(progress * 255.0f), 255, 255, 255);
    }
    for (int i = 0; i < 9; ++i) {
        SpriteManager::Sprite* sprite = cells[i].sprite;
        if (!sprite)
            continue;
        const int column = i % 3, row = i / 3;
        matrix3d& f = sprite->frame;
        f = world;
        setRow(f, 1, along(first, 0.5f));
        setRow(f, 2, along(second, 0.5f));
        setRow(f, 3, along(third, 0.5f));
        // Cells are two thirds apart, with columns along the first axis and rows down the second,
        // matching cellAt. Cell 5 has column 2 and row 1 and lands at about (0.63, -0.02).
        setRow(f, 4, add(add(sub(origin, along(third, 0.01f)), along(first, -0.7f + 2.0f * float(column) / 3.0f)),
                         along(second, 0.65f - 2.0f * float(row) / 3.0f)));
    }
}
