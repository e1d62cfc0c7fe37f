// The TicTacToe definition: the field mesh, its pictures, font and sound.
#include "functions/TicTacToe.h"

#include "functions/TicTacToeInstance.h"
#include "resources/GameResources.h"

#include "core/Resource.h"
#include "platform/SoundFile.h"
#include "scene/Framer.h"
#include "scene/MeshTools.h"

#include <new>

namespace {

// Builds the two-sided field mesh under a random ten-character name and supplies what a game on it
// needs. Pictures, font and sound are made on first request and kept until the destructor. The
// picking box is derived from the mesh bounds and the placement, so it is rebuilt on refresh and
// when a preview is attached.
String randomName()
{
    String name;
    name.makeRandom(10);
    return name;
}

} // namespace

DecoManager::Functions::TicTacToe::TicTacToe(Functions* block)
    : PositionScaleDefinition(block), winScore(100), level(5), mesh(randomName()), preview(nullptr), font(nullptr),
      applause(nullptr)
{
    Framer& framer = mesh;
    framer.addFrame(vec3d(), vec3d(0.0f, 0.0f, -1.0f), vec3d(0.0f, 1.0f, 0.0f), vec2d(2.0f, 2.0f));
    // Marks where the back's vertices begin, so the loop below leaves the front's texture
    // coordinates alone.
    const int back = mesh.vertexCount();
    framer.addFrame(vec3d(), vec3d(0.0f, 0.0f, 1.0f), vec3d(0.0f, 1.0f, 0.0f), vec2d(2.0f, 2.0f));
    for (int i = back; i < mesh.vertexCount(); ++i) {
        VertexPointers* v = mesh.getVertex(i);
        v->texCoords[0] = 0.0f;
        v->texCoords[1] = 0.0f;
    }
    // Bounds and triangle tree come last, once both faces are in the mesh.
    mesh.updateBounds();
    MeshTools::buildTriangleTree(static_cast<MeshTools&>(mesh));
}

DecoManager::Functions::TicTacToe::~TicTacToe()
{
    // The preview is not owned and may live on, so it is told that its definition is going.
    if (preview)
        preview->detachDefinition();
    mesh.clear();
    for (StructTexture* texture : {&board, &line, &nought, &cross})
        texture->release();
    if (font)
        UserInterface::UIFont::getShared().release(font);
    if (applause) {
        applause->close();
        delete applause;
    }
}

// A failed load leaves the texture empty, so the next call tries again. The pointer handed out is
// to a member and must not outlive the definition.
const StructTexture* DecoManager::Functions::TicTacToe::load(StructTexture& texture, const wchar_t* name, int resource)
{
    if (texture.isEmpty())
        texture.loadResource(String(name), String(L"dds"), uint16_t(resource), -1, -1, nullptr, 1, D3DFMT_UNKNOWN,
                             D3DPOOL_MANAGED, -1, false);
    return texture.isEmpty() ? nullptr : &texture;
}

const StructTexture* DecoManager::Functions::TicTacToe::getBoard()
{
    return load(board, L"TicTacToe", IDR_TICTACTOE_BOARD);
}

const StructTexture* DecoManager::Functions::TicTacToe::getLine()
{
    return load(line, L"TicTacToeLine", IDR_TICTACTOE_LINE);
}

const StructTexture* DecoManager::Functions::TicTacToe::getNought()
{
    return load(nought, L"O", IDR_TICTACTOE_O);
}

const StructTexture* DecoManager::Functions::TicTacToe::getCross()
{
    return load(cross, L"X", IDR_TICTACTOE_X);
}

UserInterface::UIFont::Face* DecoManager::Functions::TicTacToe::getFont()
{
    if (!font)
        font = UserInterface::UIFont::getShared().create(String(L"Arial"), 30, 400, 1, -1.0f, vec2d(0.0f, 0.0f),
                                                         0.3f, Color());
    return font;
}

Audio::File* DecoManager::Functions::TicTacToe::getApplause()
{
    // If the allocation fails the caller gets null, and a later call tries again.
    if (!applause)
        applause = new (std::nothrow)
            Audio::File(new (std::nothrow) Resource(IDR_SOUND_APPLAUSE, RT_RCDATA), Audio::File::Ogg,
                        String(L"Applause01"), true);
    return applause;
}

// The axes are normalized because the scale goes into the half sizes instead: the 2 wide field at
// scale 1.5 gives 2 * 0.5 * 1.5 = 1.5. The field is flat, so half3 is zero.
void DecoManager::Functions::TicTacToe::updatePickingBox()
{
    const bbox3d* bounds = mesh.getBounds();
    box.reset();
    box.center = position;
    box.axis1 = transform.getRow(1).normalized();
    box.axis2 = transform.getRow(2).normalized();
    box.axis3 = transform.getRow(3).normalized();
    box.half1 = bounds->getSizeX() * 0.5f * scale.x;
    box.half2 = bounds->getSizeY() * 0.5f * scale.y;
    box.half3 = bounds->getSizeZ() * 0.5f * scale.z;
}

void DecoManager::Functions::TicTacToe::refresh()
{
    updatePickingBox();
}

void DecoManager::Functions::TicTacToe::attachPreview(Instance* instance)
{
    preview = instance;
    // Detaching with null leaves the box as it was.
    if (instance)
        updatePickingBox();
}
