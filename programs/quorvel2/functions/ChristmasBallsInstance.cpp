// Christmas balls: the layout at creation and the ball meshes' entries of the decoration.
#include "functions/ChristmasBallsInstance.h"

#include "decorations/DecoMesh.h"
#include "decorations/Decoration.h"
#include "scene/SubEntity.h"

#include <new>

// Sets up the balls of one placed tree. The constructor has the definition build them for its tree
// mesh, then adds the filled ball meshes to the decoration with their templates' shader and first
// texture. Without a decoration it stops after the layout.
typedef DecoManager::Functions::ChristmasBalls::Instance BallsInstance;

BallsInstance* BallsInstance::create(ChristmasBalls& definition, D3D::Device::SwapChain*, EnvMap* envMap,
                                     Decoration* decoration)
{
    return new (std::nothrow) Instance(definition, decoration, envMap);
}

BallsInstance::Instance(ChristmasBalls& definitionArgument, Decoration* decorationArgument, EnvMap* envMap)
    : definition(definitionArgument), decoration(decorationArgument), treeMesh(definitionArgument.findTreeMesh())
{
    (void)envMap;
    if (definition.preview != this)
        definition.buildBalls(treeMesh);
    if (!decoration)
        return;
    for (int k = 0; k < ballMeshCount; ++k) {
        Mesh* model = definition.templates[k];
        BallMesh* ball = definition.ballMeshes[k];
        // A slot lacking its template or ball mesh, or whose mesh has no vertices, is passed over,
        // and the remaining slots still get their entries.
        if (!model || !ball || ball->vertexCount() <= 0)
            continue;
        matrix3d identity;
        Decoration::Mesh* entry = decoration->addMesh(*ball, identity, 6, &model->shader);
        EntityManager::SubEntity* sub = entry ? entry->subEntity : nullptr;
        if (!sub)
            continue;
        sub->material.textures[0].assign(*model->getTexture());
        sub->updateShader();
    }
}

BallsInstance::~Instance()
{
    // Another instance may be the preview by now, so the pointer is cleared only when it is this
    // one.
    if (definition.preview == this)
        definition.preview = nullptr;
}
