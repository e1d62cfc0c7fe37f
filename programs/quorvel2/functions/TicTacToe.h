// The TicTacToe kind: a 2 x 2 field on the model on which the user plays against the computer;
// the definition holds the field mesh, the pictures, the font and the applause, and the
// difficulty shared by every decoration of the package.
#pragma once

#include "functions/Definitions.h"
#include "platform/AudioDevice.h"
#include "render/StructTexture.h"
#include "render/UIFont.h"
#include "scene/Mesh.h"
#include "scene/VertexData.h"

class DecoManager::Functions::TicTacToe : public PositionScaleDefinition
{
public:
    class Instance;

    // The field mesh: a 2 x 2 quad, front and back (whose texels are all (0, 0)).
    explicit TicTacToe(Functions* block);
    ~TicTacToe() override;
    // The picking box follows the placement.
    void refresh() override;
    bool canMove() override { return true; }
    bool canScale() override { return true; }

    // The pictures, loaded as A8R8G8B8 on first use; null when one cannot be loaded.
    const StructTexture* getBoard();
    const StructTexture* getLine();
    const StructTexture* getNought();
    const StructTexture* getCross();
    // "Arial" 30, made on first use; null when it cannot be made.
    UserInterface::UIFont::Face* getFont();
    // "Applause01", made on first use.
    Audio::File* getApplause();
    // The editor's preview instance (null detaches).
    void attachPreview(Instance* instance);

    int32_t winScore;
    // 1, 3, 5, 8 or 10; not stored.
    int32_t level;
    ::Mesh<EntityMeshVertex, 274> mesh;
    Instance* preview;

private:
    const StructTexture* load(StructTexture& texture, const wchar_t* name, int resource);
    void updatePickingBox();

    StructTexture board, line, nought, cross;
    UserInterface::UIFont::Face* font;
    Audio::File* applause;
};
