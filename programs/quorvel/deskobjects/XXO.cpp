// The tic-tac-toe board: the game, the computer's search, the marks, line and result text, the
// board mesh and its sounds, picks, clicks and the camera's board view.
#include "deskobjects/XXO.h"

#include "deskobjects/DeskResources.h"

#include "workspace/GrabEntity.h"
#include "workspace/QVCamera.h"

#include "core/Resource.h"
#include "core/Timer.h"
#include "platform/Registry.h"
#include "platform/Sound2D.h"
#include "platform/SoundData.h"
#include "platform/SoundFile.h"
#include "render/Device.h"
#include "render/DeviceLight.h"
#include "render/Shader.h"
#include "render/StructTexture.h"
#include "render/SwapChain.h"
#include "render/TextWidget.h"
#include "render/UIFont.h"
#include "scene/Framer.h"
#include "scene/MeshTools.h"
#include "scene/Physics.h"
#include "scene/SpriteManager.h"
#include "scene/SubEntity.h"

#include <float.h>
#include <math.h>
#include <stdlib.h>

#include <algorithm>

// Plays tic-tac-toe on a board that stands in the room like other desk objects. A press in onPick
// stores the cursor and the point hit; on release releaseAt tells a click from a drag, hitCell
// turns the point into a cell and click makes the person's move (state 1), then the computer's
// (state 2), found by a minimax search to the end of the game. A finished game goes to setResult,
// whose text and red line animate fades in frame by frame; the next click clears the board. Mesh,
// textures, font, sounds and difficulty are shared by the boards: the first constructor loads them
// and freeShared releases them.
XXO::Host* XXO::host = nullptr;
int XXO::difficulty = XXO::defaultDifficulty;
// Stays set when toggleView leaves the board's view, so isViewed also asks the camera for its
// mode. The destructor clears it, so it never points to a deleted board.
XXO* XXO::viewedBoard = nullptr;
EntityManager* XXO::sceneForNew = nullptr;
// A replacement must return 0 to 32767 like the platform's rand: chooseMove divides by 32767 and
// takes remainders.
int (*XXO::random)() = rand;
// Indexed by the menu command's offset from difficultyCommand and, in fillMenu, by the label's
// position, so the three must keep the same order.
const int XXO::difficultyValues[5] = {1, 3, 5, 8, 10};

namespace {

const wchar_t* const difficultyValue = L"DifficultyXXO";
// Half the board's thickness.
const float halfDepth = 0.0375f;

// The lines in the order they are tested.
const int lines[8][3] = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {0, 3, 6}, {1, 4, 7}, {2, 5, 8}, {0, 4, 8}, {2, 4, 6}};
// The red line of each: offset along x and y, angle.
const float linePlaces[8][3] = {{0.0f, 0.6f, 0.0f},  {0.0f, 0.0f, 0.0f},  {0.0f, -0.7f, 0.0f},
                                {-0.6f, 0.0f, 90.0f}, {0.0f, 0.0f, 90.0f}, {0.6f, 0.0f, 90.0f},
                                {0.0f, 0.0f, -45.0f}, {0.0f, 0.0f, 45.0f}};

// Everything the boards share; made by the first board, released at shut-down.
struct Shared
{
    bool loaded = false;
    // Guards the write in freeShared: a run in which no board was made leaves the stored
    // difficulty untouched instead of overwriting it with the default.
    bool difficultyRead = false;
    EntityManager::Entity::SourceMesh* mesh = nullptr;
    StructTexture grid, cross, nought, redLine;
    Audio::File* hit = nullptr;
    Audio::File* drag = nullptr;
    Audio::File* applause = nullptr;
    UserInterface::UIFont::Face* font = nullptr;
};

Shared& shared()
{
    // Built on the first call, so it does not depend on the order in which global objects are
    // initialised.
    static Shared state;
    return state;
}

void redToAlpha(uint8_t* texel, int, int, const D3DSURFACE_DESC&)
{
    // In memory an A8R8G8B8 texel lies as blue, green, red, alpha, so index 2 is red and index 3
    // alpha. The picture's red thus becomes the line's coverage.
    texel[3] = texel[2];
}

// A sprite's states with its colour taken from its texture times the texture factor (the
// sprite states leave stage 0's colour operation as the last drawing set it).
class MarkSettings : public SpriteManager::Rendersettings
{
public:
    void apply() override
    {
        Rendersettings::apply();
        if (IDirect3DDevice9* device = D3D::Device::device) {
            device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
            device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        }
    }
};

// Changes the sprite's own settings object and does nothing if that is of another type. Alpha
// testing with reference 1 and two-sided drawing apply to marks and line alike; only the blend
// factors differ.
void setBlend(SpriteManager::Sprite* sprite, uint32_t source, uint32_t destination)
{
    SpriteManager::Rendersettings* settings = dynamic_cast<SpriteManager::Rendersettings*>(sprite->ownShader);
    if (!settings)
        return;
    settings->alphaBlend = 1;
    settings->sourceBlend = source;
    settings->destinationBlend = destination;
    settings->alphaTest = 1;
    settings->alphaReference = 1;
    settings->fog = 0;
    settings->twoSided = 1;
}

} // namespace

// The board's states: the grid picture with the material's light.
void XXO::renderBoard(EntityManager::Entity*, void*, Shader& material)
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    // The states below are set in full because the marks and the line leave blending and alpha
    // testing switched on.
    material.textures[0].bind(0);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    // The cast relies on material.material having exactly the layout of D3DMATERIAL9.
    device->SetMaterial(reinterpret_cast<const D3DMATERIAL9*>(&material.material));
    material.applyCullMode();
}

namespace {

// Rows count from 1: 1 to 3 are the x, y and z axes with their scale, and any other number gives
// the position row.
vec3d row(const matrix3d& m, int i)
{
    switch (i) {
    case 1: return vec3d(m.m11, m.m12, m.m13);
    case 2: return vec3d(m.m21, m.m22, m.m23);
    case 3: return vec3d(m.m31, m.m32, m.m33);
    default: return vec3d(m.m41, m.m42, m.m43);
    }
}

vec3d add(const vec3d& a, const vec3d& b, float k)
{
    return vec3d(a.x + b.x * k, a.y + b.y * k, a.z + b.z * k);
}

void setRows(matrix3d& m, const vec3d& x, const vec3d& y, const vec3d& z, const vec3d& p)
{
    m.m11 = x.x; m.m12 = x.y; m.m13 = x.z; m.m14 = 0.0f;
    m.m21 = y.x; m.m22 = y.y; m.m23 = y.z; m.m24 = 0.0f;
    m.m31 = z.x; m.m32 = z.y; m.m33 = z.z; m.m34 = 0.0f;
    m.m41 = p.x; m.m42 = p.y; m.m43 = p.z; m.m44 = 1.0f;
}

} // namespace

// ---- Cells

void XXO::Cell::setState(int value)
{
    state = value;
    // Without a view there are no sprites, yet the state is kept, so the game itself works without
    // drawing.
    if (!mark)
        return;
    if (value == 1)
        mark->texture.assign(shared().cross);
    else if (value == 2)
        mark->texture.assign(shared().nought);
    // State 0 leaves the old texture assigned and just hides the sprite.
    mark->hidden = value == 0 ? 1 : 0;
}

void XXO::Cell::place(const matrix3d& board)
{
    if (!mark)
        return;
    // Cells run row by row from the top left: index 5 is column 2, row 1.
    const int c = index % 3, r = index / 3;
    // Columns 0, 1, 2 land at about -0.70, -0.03 and 0.63, rows at about 0.65, -0.02 and -0.68, on
    // a face that reaches from -1 to 1.
    const float u = -0.7f + 2.0f * float(c) / 3.0f;
    const float v = 0.65f - 2.0f * float(r) / 3.0f;
    const vec3d x = row(board, 1), y = row(board, 2), z = row(board, 3), p = row(board, 4);
    // The face looks along -z, so this lifts the mark just in front of it. The offsets are
    // multiplied by the board's own axes and so follow its turn and scale.
    vec3d at = add(p, z, -0.01f);
    at = add(at, x, u);
    at = add(at, y, v);
    setRows(mark->frame, vec3d(x.x * 0.5f, x.y * 0.5f, x.z * 0.5f), vec3d(y.x * 0.5f, y.y * 0.5f, y.z * 0.5f),
            vec3d(z.x * 0.5f, z.y * 0.5f, z.z * 0.5f), at);
}

// ---- Board

XXO::XXO(EntityManager* scene, int mode, const String& givenName)
    : Decoration(scene, givenName, 1), pressed(0), pressPoint{0, 0}, result(0), fade(0.0f), line(0), lineX(0.0f),
      lineY(0.0f), lineAngle(0.0f), lineSprite(nullptr), resultText(nullptr), boardPart(nullptr), job(this),
      fixation(this)
{
    D3D::Device::SwapChain* view = manager ? manager->view : nullptr;
    if (!shared().loaded)
        loadShared();
    // The marks exist before setState(0), which hides them.
    for (int i = 0; i < 9; ++i) {
        cells[i].index = uint8_t(i);
        if (view) {
            cells[i].mark = new SpriteManager::Sprite(new MarkSettings, view, String());
            cells[i].mark->heldByOwner = 1;
            // These factors give source * (1 - source) + board * source: white in the picture
            // leaves the board as it is, black paints black.
            setBlend(cells[i].mark, D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCCOLOR);
        }
        cells[i].setState(0);
    }
    attachBoard();
    localBox.setCenterSize(vec3d(), vec3d(2.0f, 2.0f, halfDepth * 2.0f));
    place(mode, shared().hit, shared().drag);
    // Without a physics body the board stays hidden and gets no collision piece, scale limits or
    // shadow.
    if (!physics || !physics->getKitBody()) {
        hidden = 1;
    } else {
        mainPiece = collision.addGeometry(this, nullptr)->element;
        mainPiece->setBox(vec3d(), vec3d(), vec3d(2.0f, 2.0f, halfDepth * 2.0f));
        mainPiece->setMaterial(1);
        // The mass of the room's other light objects: a far lighter body does not follow the
        // grab's spring over the floor.
        massFactor = 1.0f;
        setScaleLimits(0.5f, 1.4f);
        createBody(false);
        setShadow(true, 2, false);
        update();
    }
    if (view && view->userInterface && shared().font) {
        resultText = new UserInterface::Text(view, shared().font, 0, 0, 1, 1.0f, 0.1f);
        resultText->inScene = 1;
        resultText->depthTest = 1;
        resultText->filter = D3DTEXF_LINEAR;
        resultText->colour = Color::ColorARGB(255, 255, 255, 255);
        resultText->hide();
    }
    if (view) {
        lineSprite = new SpriteManager::Sprite(new MarkSettings, view, String());
        lineSprite->heldByOwner = 1;
        // Ordinary alpha blending, so that animate can fade the line through the texture factor's
        // alpha.
        setBlend(lineSprite, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        lineSprite->texture.assign(shared().redLine);
        lineSprite->hidden = 1;
    }
    if (host)
        host->wakeLoop();
}

XXO::~XXO()
{
    // A board deleted while it is the viewed one first gives the camera its return mode back.
    if (viewedBoard == this) {
        if (QVCamera* camera = host ? host->camera() : nullptr)
            camera->setMode(camera->takeReturnMode(), 0);
        viewedBoard = nullptr;
    }
    if (host) {
        host->gone(this);
        host->wakeLoop();
    }
    delete lineSprite;
    for (Cell& cell : cells) {
        delete cell.mark;
        cell.mark = nullptr;
    }
    delete resultText;
}

void XXO::attachBoard()
{
    Shared& s = shared();
    // loadShared makes no mesh without a device, so such a board has no body part.
    if (!s.mesh || !manager || !manager->view || !D3D::Device::device)
        return;
    boardPart = addMesh(*s.mesh, false, true, false, false, ShaderCallback(renderBoard, nullptr), DrawCallback());
    if (!boardPart)
        return;
    boardPart->material.material.diffuse = ColorValue::ColorValueARGB(1.0f, 1.0f, 1.0f, 1.0f);
    boardPart->material.material.ambient = ColorValue::ColorValueARGB(1.0f, 0.5f, 0.5f, 0.5f);
    boardPart->material.textures[0].assign(s.grid);
    boardPart->updateShader();
}

void XXO::loadShared()
{
    Shared& s = shared();
    if (s.loaded)
        return;
    // Set before anything is loaded: a failed load is not tried again for each new board, until
    // freeShared resets the flag.
    s.loaded = true;
    if (!s.difficultyRead) {
        s.difficultyRead = true;
        readDifficulty();
    }
    s.hit = DeskResources::loadSound(317, L"StickyNoteHit");
    s.drag = DeskResources::loadSound(316, L"StickyNoteDrag");
    s.applause = DeskResources::loadSound(329, L"Applause01");
    // The sounds and the difficulty above need no device; everything below does.
    if (!D3D::Device::device)
        return;
    // Two rounded squares back to back; the back shows one texel.
    s.mesh = new EntityManager::Entity::SourceMesh(String(L"XXO Board"));
    Framer& framer = *s.mesh;
    framer.addRoundedRectangle(vec3d(), vec3d(0.0f, 0.0f, -1.0f), vec3d(0.0f, -1.0f, 0.0f), vec2d(2.0f, 2.0f), 0.05f,
                               3, true, true);
    // The first vertex of the second square. The loop changes the texture coordinates from here on
    // and leaves the front's picture alone.
    const int back = s.mesh->vertexCount();
    framer.addRoundedRectangle(vec3d(), vec3d(0.0f, 0.0f, 1.0f), vec3d(0.0f, -1.0f, 0.0f), vec2d(2.0f, 2.0f), 0.05f,
                               3, true, true);
    for (int i = back; i < s.mesh->vertexCount(); ++i) {
        VertexPointers* v = s.mesh->getVertex(i);
        v->texCoords[0] = 0.0f;
        v->texCoords[1] = 0.0f;
    }
    // Bounds and triangle tree are computed from the vertices, so both squares must be complete by
    // now.
    s.mesh->updateBounds();
    MeshTools::buildTriangleTree(static_cast<MeshTools&>(*s.mesh));
    const D3DFORMAT format = D3DFMT_A8R8G8B8;
    s.grid.loadImage(String(L"XXO"), String(L"bmp"), 389, nullptr, 0, true, format, D3DPOOL_MANAGED);
    // The arguments are alpha, red, green, blue: the colours stay and an alpha of 255 drops to
    // about 22.
    if (!s.grid.isEmpty())
        s.grid.multiply(ColorValue::ColorValueARGB(22.0f / 255.0f, 1.0f, 1.0f, 1.0f));
    s.cross.loadImage(String(L"X"), String(L"bmp"), 390, nullptr, 0, true, format, D3DPOOL_MANAGED);
    s.nought.loadImage(String(L"O"), String(L"bmp"), 391, nullptr, 0, true, format, D3DPOOL_MANAGED);
    s.redLine.loadImage(String(L"RedLine"), String(L"bmp"), 392, nullptr, 0, true, format, D3DPOOL_MANAGED);
    if (!s.redLine.isEmpty()) {
        // The order matters: alpha is taken from red, the mip levels are rebuilt so that the
        // smaller ones carry it too, and then green and blue are zeroed while red and alpha stay.
        s.redLine.generate(redToAlpha);
        s.redLine.buildMipLevels();
        s.redLine.multiply(ColorValue::ColorValueARGB(1.0f, 1.0f, 0.0f, 0.0f));
    }
    // Weight 400 with the bold flag: drawn at 700.
    s.font = UserInterface::UIFont::getShared().create(String(L"Arial"), 30, 400, 1, -1.0f, vec2d(0.0f, 0.0f), 0.3f,
                                                       Color::ColorARGB(0, 0, 0, 0));
}

void XXO::freeShared()
{
    Shared& s = shared();
    // The difficulty is stored here and not when it is chosen, so a change reaches the registry at
    // shut-down.
    if (s.difficultyRead)
        writeDifficulty();
    if (s.mesh) {
        s.mesh->clear();
        delete s.mesh;
        s.mesh = nullptr;
    }
    s.grid.release();
    s.cross.release();
    s.nought.release();
    s.redLine.release();
    DeskResources::freeSound(s.hit);
    DeskResources::freeSound(s.drag);
    DeskResources::freeSound(s.applause);
    if (s.font) {
        UserInterface::UIFont::getShared().release(s.font);
        s.font = nullptr;
    }
    // With both flags cleared, a board made later loads everything afresh and reads the difficulty
    // again.
    s.loaded = false;
    s.difficultyRead = false;
}

void XXO::readDifficulty()
{
    int32_t value = 0;
    // A missing value or one that is not exactly four bytes long gives the default.
    difficulty = key && WinShell::queryRegistryValue(key, difficultyValue, &value, sizeof value) == sizeof value
                     ? value
                     : defaultDifficulty;
}

void XXO::writeDifficulty()
{
    if (!key)
        return;
    // A fixed 32-bit copy, so that the stored size matches what readDifficulty demands.
    const int32_t value = difficulty;
    WinShell::setRegistryValue(key, difficultyValue, &value, sizeof value, REG_BINARY);
}

// Gives null while no scene is set for new boards; otherwise the board takes its name from the
// record.
Decoration* XXO::fromRecord(const DecorationRecord& record)
{
    return sceneForNew ? new XXO(sceneForNew, 1, record.name) : nullptr;
}

// ---- The game

int XXO::checkBoard(int* lineOut) const
{
    if (lineOut)
        *lineOut = 0;
    // Returns 0 while the game is open, 1 or 2 for the winner and 3 for a draw. The lines come
    // before the test for a full board, so a ninth move that completes a line wins instead of
    // drawing. If one move completes two lines, the first in the table is reported.
    for (int i = 0; i < 8; ++i) {
        const int a = cells[lines[i][0]].state;
        if (a != 0 && a == cells[lines[i][1]].state && a == cells[lines[i][2]].state) {
            // Counted from 1, because 0 means no line to setResult.
            if (lineOut)
                *lineOut = i + 1;
            return a;
        }
    }
    for (const Cell& cell : cells)
        if (cell.state == 0)
            return 0;
    return 3;
}

// Seen from player: 100 won, -100 lost, 0 drawn. The -1 for an open game cannot be confused with
// these, but callers must test for it before dividing by the ply.
int XXO::scoreBoard(int player) const
{
    const int state = checkBoard(nullptr);
    if (state == 0)
        return -1;
    if (state == 3)
        return 0;
    return state == player ? 100 : -100;
}

int XXO::listFreeCells(int out[9]) const
{
    int count = 0;
    for (int i = 0; i < 9; ++i)
        if (cells[i].state == 0)
            out[count++] = i;
    return count;
}

// The opponent's turn in the search: takes the reply that is worst for player. The board is
// changed in place, and each trial is undone before the next.
int XXO::minValue(int player, int ply)
{
    const int s = scoreBoard(player);
    // Dividing by the ply prefers quick wins and late losses: a win at once counts 100, one at ply
    // 3 counts 33, a loss at ply 2 counts -50 and one at ply 4 counts -25.
    if (s != -1)
        return s / ply;
    const int other = player == 1 ? 2 : 1;
    int best = 100;
    for (Cell& cell : cells) {
        if (cell.state != 0)
            continue;
        // Written straight to the state and not through setState, so the search never touches the
        // sprites.
        cell.state = other;
        const int value = maxValue(player, ply + 1);
        cell.state = 0;
        if (value < best)
            best = value;
    }
    return best;
}

// The counterpart of minValue for player's own turn. The two call each other until scoreBoard
// reports an end; an open board has a free cell, so the loop always tries at least one move.
int XXO::maxValue(int player, int ply)
{
    const int s = scoreBoard(player);
    if (s != -1)
        return s / ply;
    int best = -100;
    for (Cell& cell : cells) {
        if (cell.state != 0)
            continue;
        cell.state = player;
        const int value = minValue(player, ply + 1);
        cell.state = 0;
        if (value > best)
            best = value;
    }
    return best;
}

// Returns the cell for player to take, or -1 on a full board. It leaves the board as it found it;
// click makes the actual move.
int XXO::chooseMove(int player)
{
    int free[9];
    const int count = listFreeCells(free);
    if (count == 0)
        return -1;
    int best = -100, ties = 0;
    int bestMoves[9] = {free[0]};
    for (int i = 0; i < count; ++i) {
        Cell& cell = cells[free[i]];
        cell.state = player;
        // Ply 1 is the position right after this move, so an immediate win is scored undivided.
        const int value = minValue(player, 1);
        cell.state = 0;
        if (value > best) {
            best = value;
            bestMoves[0] = free[i];
            // A better move starts the list again; ties is the index of its last entry, not the
            // number of entries.
            ties = 0;
        } else if (value == best) {
            bestMoves[++ties] = free[i];
        }
    }
    // Among ties + 1 equal moves the last is never taken.
    const int chosen = ties > 0 ? random() % ties : 0;
    // The chance of a random move is about f squared: difficulty 10 gives 0, 8 about 0.05, 5 about
    // 0.31, 3 about 0.60, and 1 nearly always plays at random.
    const float f = float(10 - difficulty) / 9.0f;
    const float c = float(random()) / 32767.0f;
    if (f * f <= c)
        return bestMoves[chosen];
    // Drawn from the free cells as a whole, so even a random move may happen to be the best one.
    return free[random() % count];
}

// Value 0 starts a new game, 1 to 3 are checkBoard's results. The caller must pass no other value,
// since value - 1 indexes the text keys.
void XXO::setResult(int value, int lineNumber)
{
    result = value;
    if (value == 0) {
        // With result 0 and fade 1, animate runs the fade backwards. Text and line stay visible
        // meanwhile and keep their place, while the marks vanish at once.
        fade = 1.0f;
        for (Cell& cell : cells)
            cell.setState(0);
    } else {
        static const wchar_t* const keys[3] = {L"YouWon", L"YouLose", L"Draw"};
        if (resultText) {
            const String text = host ? host->text(keys[value - 1]) : String(keys[value - 1]);
            resultText->setText(text.getText());
            resultText->show();
        }
        fade = 0.0f;
        if (value == 1 && shared().applause) {
            Audio::SoundData* data = Audio::SoundData::acquire(shared().applause, 1, 2, 1);
            Audio::Sound2D::playOnce(Audio::SoundData::setupBuffers(data, false, true, false, false), 1.0f);
        }
    }
    // A draw comes with line number 0 and so does not show the red line.
    if (lineNumber >= 1 && lineNumber <= 8) {
        line = lineNumber;
        lineX = linePlaces[lineNumber - 1][0];
        lineY = linePlaces[lineNumber - 1][1];
        lineAngle = linePlaces[lineNumber - 1][2];
        if (lineSprite)
            lineSprite->hidden = 0;
    } else if (value != 0) {
        line = 0;
    }
    if (host)
        host->wakeLoop();
}

void XXO::click(int cell)
{
    // On a finished board the click's cell is ignored; it just clears the board for the next game.
    if (result != 0) {
        setResult(0, 0);
        return;
    }
    if (cell < 0 || cell > 8 || cells[cell].state != 0)
        return;
    cells[cell].setState(1);
    int found = 0;
    int state = checkBoard(&found);
    // The computer answers only if the person's move has not ended the game. The board is then
    // tested again, as the answer may end it.
    if (state == 0) {
        const int answer = chooseMove(2);
        if (answer >= 0)
            cells[answer].setState(2);
        state = checkBoard(&found);
    }
    if (state != 0)
        setResult(state, found);
    if (host)
        host->wakeLoop();
}

// Projects q onto the face's two edges from the top left corner and returns the cell 0 to 8, or -1
// beside the face. The depth of q drops out, being at right angles to both edges. The middle of
// the face gives u = v = 0.5, so column 1, row 1, cell 4.
int XXO::hitCell(const OrientedBox& box, const vec3d& q)
{
    // A, B, C: the face's top left, top right and bottom left corners.
    const vec3d a1(box.axis1.x * box.half1, box.axis1.y * box.half1, box.axis1.z * box.half1);
    const vec3d a2(box.axis2.x * box.half2, box.axis2.y * box.half2, box.axis2.z * box.half2);
    const vec3d a3(box.axis3.x * box.half3, box.axis3.y * box.half3, box.axis3.z * box.half3);
    const vec3d A(box.center.x - a1.x + a2.x + a3.x, box.center.y - a1.y + a2.y + a3.y,
                  box.center.z - a1.z + a2.z + a3.z);
    const vec3d ab(a1.x * 2.0f, a1.y * 2.0f, a1.z * 2.0f);
    const vec3d ac(-a2.x * 2.0f, -a2.y * 2.0f, -a2.z * 2.0f);
    const float lab = vec3d::dot(ab, ab), lac = vec3d::dot(ac, ac);
    // A box without width or height would divide by zero below.
    if (lab <= 0.0f || lac <= 0.0f)
        return -1;
    const vec3d aq(q.x - A.x, q.y - A.y, q.z - A.z);
    // The weights of B and C, signed, so that points beside the face are told apart.
    const float u = vec3d::dot(aq, ab) / lab;
    const float v = vec3d::dot(aq, ac) / lac;
    // Written as a negation so that a NaN weight is rejected too.
    if (!(u >= 0.0f && u < 1.0f && v >= 0.0f && v < 1.0f))
        return -1;
    const int column = std::min(int(u * 3.0f), 2);
    const int rowIndex = std::min(int(v * 3.0f), 2);
    return column + 3 * rowIndex;
}

void XXO::releaseAt(int x, int y)
{
    if (!pressed)
        return;
    const int dx = x - pressPoint.x, dy = y - pressPoint.y;
    // Less than two pixels of movement is a click: (1, 1) gives 2 and counts, (2, 0) gives 4 and
    // is a drag.
    if (dx * dx + dy * dy >= 4)
        return;
    pressed = 0;
    OrientedBox box;
    getBounds(box);
    // The cell is taken from the point of the press, not of the release.
    click(result != 0 ? -1 : hitCell(box, pressHit));
}

// Runs from 0 at t = 0 to 1 at t = 1 but overshoots on the way: t = 0.5 gives about 1.09, which
// makes the text spring past its final size.
float XXO::easeOutBack(float t)
{
    const float s = t - 1.0f;
    return s * s * (2.70158f * s + 1.70158f) + 1.0f;
}

void XXO::animate(float step)
{
    const float e = easeOutBack(fade);
    if (result != 0) {
        // Stops at exactly 1, the value at which isBusy no longer counts the fade.
        fade = std::min(1.0f, fade + fadeStep * step);
    } else if (fade > 0.0f) {
        fade -= fadeStep * step;
        // The end of the fade after a reset; from here on text and line are hidden until the next
        // result.
        if (fade <= 0.0f) {
            fade = 0.0f;
            if (resultText)
                resultText->hide();
            if (lineSprite)
                lineSprite->hidden = 1;
        }
    }
    const matrix3d& m = worldMatrix;
    const vec3d x = row(m, 1), y = row(m, 2), z = row(m, 3), p = row(m, 4);
    const float width = resultText ? resultText->getWidth() : 0.0f;
    // The text climbs from 0.9, just inside the board's top edge at 1, to 1.3 above it.
    vec3d at = add(p, y, 0.9f * (1.0f - e) + 1.3f * e);
    // The text's units are scaled by 0.006, so 0.003 * width is half its width and centres it,
    // with 0.05 more to the left.
    at = add(at, x, -(0.003f * width + 0.05f));
    at = add(at, z, -0.01f);
    // The y axis is negated because text runs downwards in its own units; the factor e unfolds its
    // height from nothing.
    setRows(textFrame, vec3d(x.x * 0.006f, x.y * 0.006f, x.z * 0.006f),
            vec3d(y.x * -0.006f * e, y.y * -0.006f * e, y.z * -0.006f * e),
            vec3d(z.x * -0.006f, z.y * -0.006f, z.z * -0.006f), at);
    if (resultText)
        resultText->world = textFrame;
    matrix3d turn, r;
    turn.setRotationZ(lineAngle);
    // The turn comes first in the product, so the line is rotated in the board's own plane and
    // then carried along with the board.
    r.multiply(turn, m);
    const vec3d rx = row(r, 1), ry = row(r, 2), rz = row(r, 3);
    // Farther out than the marks at 0.01, so that the line lies over them.
    vec3d lineAt = add(p, z, -0.015f);
    lineAt = add(lineAt, x, lineX);
    lineAt = add(lineAt, y, lineY);
    setRows(lineFrame, vec3d(rx.x * 1.9f, rx.y * 1.9f, rx.z * 1.9f),
            vec3d(ry.x * 0.2375f, ry.y * 0.2375f, ry.z * 0.2375f), rz, lineAt);
    if (lineSprite) {
        lineSprite->frame = lineFrame;
        SpriteManager::Rendersettings* settings =
            dynamic_cast<SpriteManager::Rendersettings*>(lineSprite->ownShader);
        if (settings)
            settings->textureFactor.a = uint8_t(int(fade * 255.0f));
    }
    for (Cell& cell : cells)
        cell.place(m);
}

// ---- Desk object

bool XXO::isViewed() const
{
    QVCamera* camera = host ? host->camera() : nullptr;
    return viewedBoard == this && camera && camera->getMode() == QVCamera::modeBoard;
}

void XXO::onPick(EntityManager::SubEntity*, EntityManager::PickEvent& event)
{
    const int k = event.messageCode;
    // Hovering (3) and code 4 leave the selection alone; other picks select this board if it is
    // not selected and Control was not down at the press.
    if (k != 3 && k != 4 && host && !host->controlAtPress() && !isSelected())
        host->selectOnly(this);
    if (k == 0 || k == 4) {
        // Screen pixels, as in releaseGrab, so that releaseAt can subtract the two.
        GetCursorPos(&pressPoint);
        vec3d point = event.end ? *event.end : vec3d();
        if (event.start && event.end) {
            const vec3d& a = *event.start;
            const vec3d& b = *event.end;
            const float length =
                sqrtf((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
            // The hit as a fraction of the ray: a distance of 4 on a ray of length 10 gives 0.4.
            // Without both ends the point falls back to the ray's end or the origin.
            const float t = length > 0.0f ? event.distance / length : 0.0f;
            point = vec3d(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
        }
        pressHit = point;
        pressed = 1;
        if (host)
            host->pressed(this);
    }
    // A viewed board is neither grabbed nor scaled. The press is already recorded above, so a
    // release can still play a cell.
    if (isViewed() && (k == 0 || k == 3 || k == 4)) {
        if (host)
            host->setCursor(1);
        return;
    }
    switch (k) {
    case 1: {
        // Must be set before the menu opens: setDifficulty acts only when the context object is a
        // tic-tac-toe board.
        contextObject = this;
        if (host)
            host->beforeMenu();
        if (host && QVEntity::dynamicPointer)
            host->setCursor(1);
        DialogMenu menu, sub;
        fillMenu(menu, sub);
        menu.track(host ? host->menuOwner() : nullptr, nullptr, nullptr);
        // Each holder destroys its own menu: the submenu is taken out of its parent first.
        while (GetMenuItemCount(menu.getMenu()) > 0)
            RemoveMenu(menu.getMenu(), 0, MF_BYPOSITION);
        break;
    }
    case 2:
        toggleView();
        break;
    case 3:
        if (host) {
            const bool shift = GetKeyState(VK_SHIFT) < 0;
            host->setCursor(shift ? 4 : host->rayHitsInner(*this) ? 2 : 3);
        }
        break;
    case 0:
    case 4:
        if (host && host->shiftAtPress()) {
            startScaling(float(pressPoint.x), float(pressPoint.y));
        } else {
            // The grab point is kept in the board's own coordinates; the last argument tells
            // whether the press hit the inner part of the face.
            GrabEntity::setHeld(this, toLocal(pressHit), host ? host->rayHitsInner(*this) : true);
            beginDrag();
        }
        break;
    default:
        break;
    }
}

void XXO::releaseGrab()
{
    POINT cursor = {0, 0};
    // The click is judged before the base class lets go of the board. If the cursor cannot be
    // read, no move is made.
    if (pressed && GetCursorPos(&cursor))
        releaseAt(cursor.x, cursor.y);
    Decoration::releaseGrab();
}

bool XXO::isBusy() const
{
    // A fade between its ends keeps the board busy; at rest it is exactly 0 or 1.
    return job.isRunning() || Decoration::isBusy() || (fade > 0.0f && fade < 1.0f);
}

void XXO::getBounds(OrientedBox& box) const
{
    // The whole face: the workspace picks and the hit cells take it.
    OrientedBox local;
    bbox3d face;
    face.setCenterSize(vec3d(), vec3d(2.0f, 2.0f, halfDepth * 2.0f));
    local.setFromBBox(face);
    // The first argument receives the result, which includes the board's place, turn and scale.
    local.transform(box, worldMatrix);
}

void XXO::getInnerBox(OrientedBox& box) const
{
    getBounds(box);
    // The middle 40 percent of width and height, flattened to no depth.
    box.half1 *= 0.4f;
    box.half2 *= 0.4f;
    box.half3 = 0.0f;
}

void XXO::frame()
{
    if (resultText)
        resultText->visible = resultText->visible && !hidden ? 1 : 0;
    if (GrabEntity::heldObject() == this && GrabEntity::heldIsDragging()) {
        OrientedBox box;
        getBounds(box);
        vec3d corners[8];
        box.getCorners(corners);
        float bottom = -FLT_MAX;
        // The lowest corner is the one with the largest z, since z grows downwards in the room.
        for (const vec3d& corner : corners)
            bottom = std::max(bottom, corner.z);
        GrabEntity::updateHeld(bodySize + 0.15f, bottom);
        followTarget(roomBox);
        if (physics)
            physics->wake();
    }
    job.frame();
    Decoration::frame();
    // Comes after the base class's frame, so marks, text and line are placed from the world matrix
    // as it stands after that step.
    animate(Timer::frameFactor.load());
}

void XXO::viewBoard()
{
    QVCamera* camera = host ? host->camera() : nullptr;
    // Set before the camera changes mode, so that the board to be viewed is known by then.
    viewedBoard = this;
    if (!camera)
        return;
    camera->keepSideReturn();
    // Passing through the normal mode makes the board mode start afresh even if another board was
    // being viewed.
    camera->setMode(QVCamera::modeNormal, 0);
    camera->setMode(QVCamera::modeBoard, 0);
    if (host)
        host->wakeLoop();
}

void XXO::toggleView()
{
    QVCamera* camera = host ? host->camera() : nullptr;
    if (camera && isViewed()) {
        camera->setMode(camera->takeReturnMode(), 0);
        if (host)
            host->wakeLoop();
    } else {
        viewBoard();
    }
}

void XXO::fillMenu(DialogMenu& menu, DialogMenu& sub) const
{
    static const wchar_t* const keys[5] = {L"VeryEasy", L"Easy", L"Medium", L"Hard", L"Unbeatable"};
    auto text = [](const wchar_t* k) { return host ? host->text(k) : String(k); };
    sub.reset();
    for (int i = 0; i < 5; ++i) {
        sub.addItem(text(keys[i]), difficultyCommand + UINT(i), 0);
        // A stored difficulty that is not one of the five values leaves no entry checked.
        sub.check(difficulty == difficultyValues[i], difficultyCommand + UINT(i));
    }
    menu.reset();
    // The parent menu holds the submenu's handle, so sub must stay alive while menu is in use.
    menu.addSubMenu(text(L"Difficulty"), sub.getMenu());
    menu.addItem(text(L"Delete"), deleteCommand, 0);
}

bool XXO::setDifficulty(int value)
{
    if (!contextObject || !contextObject->isXXO())
        return false;
    // One value for the whole set of boards: it takes effect at the computer's next move, even in
    // a game already begun.
    difficulty = value;
    return true;
}

bool XXO::onCommand(UINT id)
{
    if (id < difficultyCommand || id > difficultyCommand + 4)
        return false;
    // The id was checked against the range above, so the index is 0 to 4. The command counts as
    // handled even if setDifficulty declines it.
    setDifficulty(difficultyValues[id - difficultyCommand]);
    return true;
}
