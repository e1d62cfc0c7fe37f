// Impostors: a branch rendered once off screen into a compressed texture, and the two cards
// (a curved double-sided sheet, three fins) that carry it.
#include "nature/TreeFoliage.h"

#include "core/DirectionalLight.h"
#include "core/Material.h"
#include "render/CoreDeviceBindings.h"
#include "render/Device.h"
#include "render/RenderTexture.h"
#include "render/SwapChain.h"
#include "render/TextureLevelLock.h"

#include <math.h>

namespace TreeSurface {
void drawHeights(const float bend[6], float bendRandom, float out[6]);
bool usable(int n, int m);
void build(Tree::SourceMesh& mesh, const float heights[6], int n, int m, bool back);
} // namespace TreeSurface

namespace {

// Sharing key of the impostor's render texture.
const int impostorKey = 0x54726565;

// Grey of the level with alpha 1.
ColorValue grey(float level)
{
    return ColorValue::ColorValueARGB(1.0f, level, level, level);
}

// The light description the scene uses, or a default one without a current view.
DirectionalLight& globalLight()
{
    // A function-local static is built on first use and lives on, so the reference stays valid for
    // callers.
    static DirectionalLight fallback;
    // The choice is made anew on each call. What comes back is the shared light itself and not a
    // copy, so a caller that changes it must put it back, as drawBranch does with the direction.
    return D3D::Device::currentLight ? *D3D::Device::currentLight : fallback;
}

} // namespace

// Must run before renderImpostor, because drawBranch binds shadeTexture over the bark. If creation
// or locking fails the method returns quietly, and the render goes on without a finished gradient.
void Tree::Branch::makeShadeTexture(const Color& colour)
{
    shadeTexture.release();
    shadeTexture.create(String(L"Shade"), 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    if (shadeTexture.isEmpty())
        return;
    TextureLevelLock level(shadeTexture.getD3DTexture(), 0, 0);
    // The copy below writes four bytes per texel, so a texture with another texel size is left
    // alone.
    if (!level.isLocked() || level.bytes != 4)
        return;
    for (int row = 0; row < 4; ++row)
        for (int x = 0; x < 4; ++x) {
            Color texel = colour;
            // Only the alpha of the given colour is replaced. The exponent 1.5 keeps the upper
            // rows faint: row 1 gives (1/3)^1.5 = 0.192, times 255 = 49.07, cut to 49.
            texel.a = uint8_t(powf(float(row) / 3.0f, 1.5f) * 255.0f);
            memcpy(level.texel(x, row), &texel, 4);
        }
}

// The card is built in every case, even without a target or a device; aspect then stays 1 and
// origin 0. The curved card ignores both numbers, while the fin card takes its fin lengths and
// texture split from them.
void Tree::Branch::makeImpostor(SourceMesh& card, StructTexture* target, Param& param, const StructTexture& bark)
{
    float aspect = 1.0f, origin = 0.0f;
    if (target && D3D::Device::device) {
        makeShadeTexture(param.shadeColour);
        DirectionalLight local;
        local.direction.set(0.0f, 0.0f, -1.0f);
        const float diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f}, specular[4] = {0.6f, 0.6f, 0.6f, 1.0f},
                    ambient[4] = {0.7f, 0.7f, 0.7f, 1.0f};
        memcpy(local.diffuse, diffuse, sizeof diffuse);
        memcpy(local.specular, specular, sizeof specular);
        memcpy(local.ambient, ambient, sizeof ambient);
        D3D::apply(local);
        // The result can be ignored here: aspect and origin are set before the first point where
        // rendering can give up, so the fins still get the branch's proportions.
        renderImpostor(*target, param, bark, aspect, origin);
        // Rendering applied other light settings to the device, so the scene's light is applied
        // again.
        D3D::apply(globalLight());
    }
    if (param.cardKind == 0)
        buildCurvedCard(card, param);
    else
        buildFinCard(card, aspect, origin);
}

// Takes the box around the positions and makes an orthographic view exactly as wide and high.
// Positions from x -2 to 2 and y 0 to 8 give a 4 by 8 picture with aspect 0.5. Without positions a
// unit square is framed.
void Tree::Branch::frameBranch(matrix3d& view, matrix3d& projection, float& aspect)
{
    vec3d low(-0.5f, -0.5f, 0.0f), high(0.5f, 0.5f, 0.0f);
    if (positionCount > 0) {
        low = high = *positions.at(0);
        for (int i = 1; i < positionCount; ++i) {
            low.minimize(*positions.at(i));
            high.maximize(*positions.at(i));
        }
    }
    float width = high.x - low.x, height = high.y - low.y;
    // A flat extent would make the projection and the aspect divide by zero. The negated test also
    // catches a NaN, which a plain "<= 0" would let through.
    if (!(width > 0.0f))
        width = 0.001f;
    if (!(height > 0.0f))
        height = 0.001f;
    view.setIdentity();
    // The eye stands 40 units before the middle of the depth range. With the near plane at 1,
    // parts reaching more than 39 units towards the eye from that middle are cut off.
    view.setViewPosition(vec3d((low.x + high.x) / 2.0f, (low.y + high.y) / 2.0f, (low.z + high.z) / 2.0f - 40.0f));
    projection.setOrthographic(width, height, 1.0f, 1000.0f);
    aspect = width / height;
}

bool Tree::Branch::renderImpostor(StructTexture& target, Param& param, const StructTexture& bark, float& aspect,
                                  float& origin)
{
    matrix3d view, projection;
    frameBranch(view, projection, aspect);
    matrix3d viewProjection;
    viewProjection.multiply(view, projection);
    vec3d base = param.bough.bone.origin;
    base.transformBy(viewProjection);
    // Maps clip space -1..1 to the texture's 0..1, so a base in the middle of the picture gives
    // 0.5. The projection is orthographic, so no divide by w is needed.
    origin = (base.x + 1.0f) / 2.0f;

    // Larger pictures than a real tree asks for are made at the largest size.
    const int width = param.textureSize.first < maxEdge ? param.textureSize.first : maxEdge;
    const int height = param.textureSize.second < maxEdge ? param.textureSize.second : maxEdge;
    D3D::Device* engine = D3D::getDevice();
    D3D::Device::SwapChain* view3d = D3D::Device::currentView;
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device || !view3d || width < 1 || height < 1)
        return false;
    RenderTexture* texture = RenderTexture::acquire(impostorKey, width, nullptr, height, D3DFMT_A8R8G8B8, true, true);
    if (!texture)
        return false;
    if (!texture->depthSurface || !view3d->pushRenderTexture(texture, nullptr)) {
        // From here on each way out has to remove the acquired texture, on failure as well as
        // after the read-back.
        RenderTexture::remove(texture, nullptr);
        return false;
    }
    // Clearing to zero makes the background transparent black. Its alpha of 0 is what tells empty
    // texels from drawn ones once the picture is read back.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
    // BeginScene fails when a scene is already open. The result is kept so that EndScene closes
    // only a scene opened here and not the caller's.
    const bool began = SUCCEEDED(device->BeginScene());
    matrix3d identity;
    D3D::setTransform(identity, D3DTS_WORLD);
    engine->pushView(&view);
    engine->pushProjection(&projection);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    drawBranch(param, bark);
    // The same triangles are drawn again as lines. Lines mark pixels that the fill rule leaves
    // empty, so twigs and leaves thinner than a pixel still show up.
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    drawBranch(param, bark);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    engine->popProjection();
    engine->popView();
    if (began)
        device->EndScene();
    view3d->popRenderTarget();

    StructTexture copy;
    copy.create(String(L"Impostor"), width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    // The pixels have to be copied out before the texture is removed on the next line.
    texture->readBack(copy);
    RenderTexture::remove(texture, nullptr);
    copy.bleedIntoTransparent();
    StructTexture compressed;
    // The target is replaced only when compression succeeds, so it never holds a half-made
    // picture. A level count of zero or less becomes 1; 512 x 512 with 3 levels gives 512, 256 and
    // 128.
    if (compressed.convert(copy, D3DFMT_DXT3, param.textureLevels > 0 ? param.textureLevels : 1))
        target.assign(compressed);
    return true;
}

// Draws the wood, then each placed leaf, with fixed-function texture stages. It runs twice per
// impostor, so the states the next pass builds on are set back before it ends.
void Tree::Branch::drawBranch(Param& param, const StructTexture& bark)
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    DirectionalLight& light = globalLight();
    // The light is shared with the scene, so its direction is saved here and restored at the end.
    // A return added in between would leave the scene lit from the wrong side.
    const vec3d saved = light.direction;
    matrix3d turn;
    turn.setRotationDegrees(param.lightAngles.x, param.lightAngles.y, 0.0f);
    const vec3d third = turn.getRow(3);
    // The factor 0.01 has no lasting effect, since the vector is normalized next; only the
    // reversed direction of the row counts.
    light.direction.set(-third.x * 0.01f, -third.y * 0.01f, -third.z * 0.01f);
    light.direction.normalize();
    D3D::apply(light);
    device->LightEnable(0, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);

    // Wood: bark, the shade gradient over it by its alpha, lit.
    Material wood;
    wood.ambient = grey(param.ambientLevel);
    wood.diffuse = grey(param.diffuseLevel);
    D3D::setOnDevice(wood);
    bark.bind(0);
    shadeTexture.bind(1);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // Mixes shade and bark by the gradient's alpha: at alpha 138 the result is about 54 percent
    // shade colour and 46 percent bark.
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDTEXTUREALPHA);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    // The shade reuses the bark's coordinates, and the texture matrix below scales them down by
    // the repeat. With a repeat of 4, a coordinate of 4 becomes 1, so the gradient spans four bark
    // tiles.
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    matrix3d repeat;
    const vec2d& times = param.bough.mesh.textureRepeat;
    // A repeat of zero falls back to a factor of 1 instead of dividing by zero.
    repeat.m11 = times.x != 0.0f ? 1.0f / times.x : 1.0f;
    repeat.m22 = times.y != 0.0f ? 1.0f / times.y : 1.0f;
    D3D::setTransform(repeat, D3DTS_TEXTURE1);
    // Clamping stops filtering at the edge from blending the opaque last row with the transparent
    // first one.
    device->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(2, D3DTSS_COLORARG1, D3DTA_CURRENT);
    device->SetTextureStageState(2, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    woodMesh.bind();
    woodMesh.drawTriangles();
    // The leaf loop sets no colour operation for stage 0, so it depends on this return to
    // modulate. The other states are likewise set to fixed values, not to ones read beforehand.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetTexture(1, nullptr);

    // Leaves: fully opaque texels only, tinted by the placement, mirrored where asked.
    DWORD cull = D3DCULL_CCW;
    device->GetRenderState(D3DRS_CULLMODE, &cull);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 255);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    // Passes the leaf texture's alpha through unchanged, so the alpha test sees the texture alone
    // and the tint's alpha has no say in it.
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    const int leafCount = leafTable.getCount();
    for (int i = 0; i < placementCount && leafCount > 0; ++i) {
        const ObjectInfo& info = *placements.at(i);
        // A variant outside the table falls back to leaf 0, which exists because the loop requires
        // at least one leaf.
        Leaf& leaf = **leafTable.at(info.variant >= 0 && info.variant < leafCount ? info.variant : 0);
        leaf.texture.bind(0);
        matrix3d mirror;
        // Negating u turns 0.25 into -0.25, which wrap addressing samples at 0.75. The matrix is
        // set for unmirrored leaves too, or they would inherit the mirroring of the leaf before.
        if (info.mirror)
            mirror.m11 = -1.0f;
        D3D::setTransform(mirror, D3DTS_TEXTURE0);
        D3D::setTransform(info.transform, D3DTS_WORLD);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(info.tint.a, info.tint.r, info.tint.g, info.tint.b));
        leaf.mesh.bind();
        leaf.mesh.drawTriangles();
    }

    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetRenderState(D3DRS_CULLMODE, cull);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetTexture(0, nullptr);
    matrix3d identity;
    // The wood is drawn without setting a world transform, so the last leaf's transform must not
    // remain for the next pass.
    D3D::setTransform(identity, D3DTS_WORLD);
    light.direction = saved;
    D3D::apply(light);
}

// The card stays empty when the subdivision is not usable.
void Tree::Branch::buildCurvedCard(SourceMesh& card, const Param& param)
{
    card.clear();
    const int n = param.cardSubdivision.first, m = param.cardSubdivision.second;
    if (!TreeSurface::usable(n, m))
        return;
    float heights[6];
    // The random heights are drawn once and shared by both sides. Drawing them per side would pull
    // front and back apart.
    TreeSurface::drawHeights(param.cardBend.heights, param.cardBendRandom, heights);
    TreeSurface::build(card, heights, n, m, false);
    TreeSurface::build(card, heights, n, m, true);
    card.updateBounds();
}

// Builds three upright fins, 120 degrees apart, around the axis at the branch's base. The card is
// 1 high, so the picture is aspect wide.
void Tree::Branch::buildFinCard(SourceMesh& card, float aspect, float origin)
{
    card.clear();
    const float pi = 3.14159265f;
    const float angles[3] = {90.0f, 210.0f, 330.0f};
    vec3d unitDirections[3], tips[3];
    for (int f = 0; f < 3; ++f) {
        const float t = angles[f] * pi / 180.0f;
        unitDirections[f].set(cosf(t), sinf(t), 0.0f);
        // Fin 0 carries the picture left of the base, the other two the part to its right. With
        // aspect 0.5 and origin 0.25 they are 0.125 and 0.375 long, together the full width.
        const float lengthOf = f == 0 ? aspect * origin : aspect * (1.0f - origin);
        tips[f].set(unitDirections[f].x * lengthOf, unitDirections[f].y * lengthOf, 0.0f);
    }
    // Even entries are tips, odd ones the axis. The axis is repeated three times so that each gap
    // between fins can have its own normal.
    const float u[6] = {0.0f, origin, 1.0f, origin, 1.0f, origin};
    for (int ring = 0; ring < 2; ++ring) {
        const float z = float(ring);
        for (int k = 0; k < 6; ++k) {
            vec3d position = k % 2 == 0 ? tips[k / 2] : vec3d();
            position.z = z;
            vec3d normal(0.0f, 0.0f, 1.0f);
            if (ring == 1) {
                // A tip faces along its fin; an axis vertex into the gap opposite the third fin.
                const vec3d& d = k % 2 == 0 ? unitDirections[k / 2] : unitDirections[(k / 2 + 2) % 3];
                normal = k % 2 == 0 ? d : vec3d(-d.x, -d.y, -d.z);
            }
            Bough::putVertex(card, ring * 6 + k, position, normal, u[k], ring == 0 ? 1.0f : 0.0f);
        }
    }
    card.vertexCount() = 12;
    // Each row of six indices is a quad between neighbouring columns. Every fin gets two with
    // opposite winding, such as 0-1 and 5-0 for fin 0, so it shows from both sides.
    static const unsigned short triangles[36] = {0, 1, 6, 6, 1, 7, 1, 2, 7, 7, 2, 8, 2, 3, 8, 8, 3, 9,
                                                 3, 4, 9, 9, 4, 10, 4, 5, 10, 10, 5, 11, 5, 0, 11, 11, 0, 6};
    card.addIndices(triangles, 36, 0, false);
    card.updateBounds();
}
