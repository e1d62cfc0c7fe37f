// Test tool: the shadow scene.
#include "ShadowScene.h"

#include "render/Device.h"

// Sets up the scene that the shadow tests draw and tears it down again. SetUp ties the receiver to
// the view and fixes the light, addBox gives an entity its geometry, and addShadow creates a
// shadow for that entity, registers the receiver with its projection and aims it. frame then runs
// the shadow update, the projection update and the drawing in that order, and framePixel reads a
// pixel from the result. The view, the receiver and the scene's shadow manager are shared by all
// of these steps.
void ShadowScene::SetUp()
{
    EntityScene::SetUp();
    // A skip in the base SetUp only marks the test, so this function has to return by itself
    // before it uses view.
    if (IsSkipped())
        return;
    receiver.view = view;
    // Towards the light: the light stands behind the camera and shines along +z.
    view->light.direction = vec3d(0.0f, 0.0f, -1.0f);
    if (shadows())
        shadows()->setStrength(1.0f);
}

void ShadowScene::TearDown()
{
    // The entities and their shadows go before the scene's stored meshes.
    owned.clear();
    EntityScene::TearDown();
}

EntityManager::SubEntity* ShadowScene::addBox(ProbeEntity* e, const wchar_t* meshName, const vec3d& low,
                                              const vec3d& high)
{
    // Holding each mesh by unique_ptr keeps its address fixed when the vector grows, so the
    // reference taken below stays valid.
    meshes.push_back(std::make_unique<EntityMesh>(meshName));
    EntityMesh& mesh = *meshes.back();
    vec3d corners[8];
    for (int i = 0; i < 8; ++i) {
        // Bit 0 of i picks x, bit 1 picks y and bit 2 picks z: i = 5 gives (high.x, low.y,
        // high.z). The face table below depends on this numbering.
        corners[i].set(i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z);
        VertexPointers* v = mesh.getVertex(i);
        v->position[0] = corners[i].x;
        v->position[1] = corners[i].y;
        v->position[2] = corners[i].z;
        v->normal[0] = v->normal[1] = 0.0f;
        v->normal[2] = -1.0f;
        v->texCoords[0] = v->texCoords[1] = 0.0f;
    }
    mesh.vertexCount() = 8;
    const vec3d centre((low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f);
    // Two triangles per face; each turned so that its normal points away from the centre.
    const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 4, 5}, {2, 3, 6, 7}, {0, 2, 4, 6}, {1, 3, 5, 7}};
    for (const auto& f : faces) {
        // The four corners of a face run row by row, not around its edge, so both triangles share
        // the diagonal f[1] to f[2]: face {4, 5, 6, 7} becomes 4, 5, 6 and 5, 7, 6.
        const int triangles[2][3] = {{f[0], f[1], f[2]}, {f[1], f[3], f[2]}};
        for (const auto& t : triangles) {
            vec3d e1, e2, n;
            vec3d::minus(e1, corners[t[1]], corners[t[0]]);
            vec3d::minus(e2, corners[t[2]], corners[t[0]]);
            vec3d::cross(n, e1, e2);
            vec3d out;
            vec3d::minus(out, corners[t[0]], centre);
            // For the low z face, corners 0, 1, 2 span +x and +y, so the normal is +z while corner
            // 0 lies towards -z from the centre. The product is negative and the triangle is added
            // as 0, 2, 1.
            if (vec3d::dot(n, out) > 0.0f)
                mesh.addTriangle(t[0], t[1], t[2]);
            else
                mesh.addTriangle(t[0], t[2], t[1]);
        }
    }
    mesh.updateBounds();
    EntityManager::SubEntity* sub =
        e->addMesh(mesh, false, true, false, false, EntityManager::Entity::ShaderCallback(),
                   EntityManager::Entity::DrawCallback());
    e->update();
    return sub;
}

EntityManager::Shadow* ShadowScene::addShadow(ProbeEntity* e, int quality)
{
    EntityManager::Shadow* shadow = e->createShadow(100.0f, -0.75f, 100.0f, 0.28f, 0.0f, 255, quality);
    // A failed creation is passed on as null, so callers have to test the result before they use
    // it.
    if (shadow) {
        shadow->projection.addReceiver(&receiver);
        shadow->aim();
    }
    return shadow;
}

void ShadowScene::frame()
{
    view->makeCurrent();
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kGrey, 1.0f, 0);
    if (shadows())
        shadows()->update();
    scene().updateProjections();
    // The receivers' own stage: the projected texture times the texture factor.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    scene().drawProjections();
    device->EndScene();
}

uint32_t ShadowScene::framePixel(int x, int y)
{
    // Every call draws a new frame and so counts as one more shadow update. To read a second pixel
    // of the same frame, call capturedPixel alone.
    frame();
    return capturedPixel(view, x, y);
}

int ShadowScene::linkCount(const EntityManager::SubEntity* sub)
{
    return *sub->projectionLinks.getCountRef();
}
