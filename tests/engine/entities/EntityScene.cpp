// Test tool: the probe scene.
#include "EntityScene.h"

namespace {

// Unlit, the entity's colour through the texture factor; also logs the draw.
void drawProbe(EntityManager::Entity* owner, void*, Shader&)
{
    // The cast holds because drawProbe is registered only in addQuad, which takes a ProbeEntity.
    ProbeEntity* probe = static_cast<ProbeEntity*>(owner);
    probe->log.push_back("draw " + probe->name);
    IDirect3DDevice9* d = D3D::Device::device;
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    // With the depth test always passing, the last quad drawn owns the pixel. The test of the draw
    // order relies on this.
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    d->SetRenderState(D3DRS_TEXTUREFACTOR, probe->colour);
    d->SetTexture(0, nullptr);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
}

} // namespace

void EntityScene::SetUp()
{
    RenderViewFixture::SetUp();
    // A skip in the base SetUp only returns from that function, so without this check the code
    // below would use a view that may not exist.
    if (IsSkipped())
        return;
    // The registry is shared between tests and finds meshes by name, so a leftover "q" could be
    // picked up by the next test.
    EntityManager::StoredMesh::clearRegistry();
    ASSERT_NE(view->entities, nullptr) << "the test view is made with its entity scene";
    D3D::getDevice()->renderMask = 0;
}

void EntityScene::TearDown()
{
    // The entities go first, while the view and its scene still exist for them to leave.
    owned.clear();
    meshes.clear();
    EntityManager::StoredMesh::clearRegistry();
    // TearDown also runs after a skipped SetUp, so the device may be missing here and below.
    if (D3D::Device* d = D3D::getDevice())
        d->renderMask = 0;
    if (device)
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    RenderViewFixture::TearDown();
}

ProbeEntity* EntityScene::addEntity(const std::string& name, uint32_t colour)
{
    // The entity keeps a reference to the fixture's log, so the log may be cleared but must
    // outlive it.
    owned.push_back(std::make_unique<ProbeEntity>(view, name, log, colour));
    return owned.back().get();
}

EntityManager::SubEntity* EntityScene::addQuad(ProbeEntity* e, const wchar_t* meshName, float x0, float y0, float x1,
                                               float y1, float z, bool ownMatrix)
{
    meshes.push_back(std::make_unique<EntityMesh>(meshName));
    makeQuad(*meshes.back(), x0, y0, x1, y1, z);
    EntityManager::SubEntity* sub = e->addMesh(*meshes.back(), ownMatrix, true, false, false,
                                               EntityManager::Entity::ShaderCallback(),
                                               EntityManager::Entity::DrawCallback(drawProbe, nullptr));
    e->update();
    return sub;
}

void EntityScene::moveTo(ProbeEntity* e, float x, float y, float z)
{
    // Starting from the identity makes the move absolute: a second call replaces the first
    // translation and does not add to it.
    e->worldMatrix.setIdentity();
    e->worldMatrix.m41 = x;
    e->worldMatrix.m42 = y;
    e->worldMatrix.m43 = z;
    e->update();
}

uint32_t EntityScene::renderFrame(uint32_t clearColour, int x, int y)
{
    // The lambda refers to this call's clearColour, so it has to be taken off the recorder before
    // the function returns.
    recorder.onRenderBegin = [&]() {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clearColour, 1.0f, 0);
    };
    view->makeCurrent();
    view->render(0, false, false, 0, 0, false, false, false, false);
    recorder.onRenderBegin = nullptr;
    return capturedPixel(view, x, y);
}

std::vector<std::string> EntityScene::entries(const std::string& prefix) const
{
    std::vector<std::string> out;
    for (const std::string& s : log)
        if (s.compare(0, prefix.size(), prefix) == 0)
            out.push_back(s);
    return out;
}
