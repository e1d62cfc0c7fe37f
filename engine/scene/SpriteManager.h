// Sprites: textured unit squares drawn with their own world matrix (sun glow, lens flare,
// environment-map sun, decorations). A sprite's shader decides how it blends; a render view
// keeps a list of sprites that it draws after the meadow.
#pragma once

#include "core/Color.h"
#include "core/Matrix.h"
#include "core/SCList.h"
#include "render/Device.h"
#include "render/StructTexture.h"

#include <d3d9.h>

#include <cstdint>

class String;

namespace SpriteManager {

// How a sprite is drawn: states set before the draw and put back after it.
class Shader {
public:
    virtual void apply() = 0;
    virtual void restore() = 0;
    // True when the sprite that draws with this shader deletes it.
    virtual bool ownedBySprite() = 0;
    virtual ~Shader() {}
};

// The default shader: render states from its members. The sprite's colour and alpha are the
// texture times the texture factor.
class Rendersettings : public Shader {
public:
    // Fog of the current view switched on for the sprite.
    int32_t fog;
    int32_t alphaBlend;
    int32_t depthTest;
    int32_t depthWrite;
    int32_t alphaTest;
    // No culling when set, else the device's default cull mode.
    int32_t twoSided;
    uint32_t alphaReference;
    uint32_t sourceBlend;
    uint32_t destinationBlend;
    // Added to the view's mip-map bias on sampler 0.
    float mipBias;
    Color textureFactor;
    // Colour and alpha operation of stage 1.
    uint32_t stage1Operation;

    // Fog, depth test and write on; blending and alpha test off; reference 127; blend source
    // alpha to destination alpha; white factor; stage 1 disabled.
    Rendersettings();

    // New settings that blend over the target (source alpha, inverse source alpha) without
    // writing depth or fog; null when out of memory.
    static Rendersettings* createBlended();

    void apply() override;
    // The engine's defaults: no blending or alpha test, source alpha / inverse source alpha,
    // depth on, stage 1 disabled, fog off, stage 0 arguments from the diffuse colour.
    void restore() override;
    bool ownedBySprite() override { return true; }
};

class Sprite {
public:
    // Joins the view's sprite list (none for a null view). shader null: a Rendersettings of the
    // sprite's own. A texture file that is not empty is loaded as the stage-0 texture (shared
    // by name, A8R8G8B8).
    Sprite(Shader* shader, D3D::Device::SwapChain* view, const String& textureFile);
    // Deletes the own shader when it says so, leaves the list, releases both textures.
    virtual ~Sprite();
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    // This sprite alone, in its own begin and end of the sprite states.
    virtual void drawAlone();
    // This sprite, inside renderList or drawAlone.
    virtual void draw();

    // Axis rows 1-3 and the position row 4 of the unit square.
    matrix3d frame;
    // The shader the sprite was made with.
    Shader* ownShader;
    int32_t hidden;
    // While the device's render mask is not 0, only sprites with this flag clear are drawn.
    int32_t unmaskedOnly;
    // Drawn with the current view's far-free projection instead of its projection.
    int32_t alternativeProjection;
    // Texture rotation of stages 0 and 1 about the texture centre, in degrees.
    float textureRotation[2];
    StructTexture texture;
    StructTexture secondTexture;
    // The sprite's node in its view's list; null when in none.
    SCList<Sprite>::Node* listNode;
    // Set by an owner that holds the sprite as a member: a view's list that is deleted does not
    // delete it, it only cuts it off. 0 at construction: the list deletes the sprites left in it.
    int32_t heldByOwner;
    // The shader draw uses; the own shader unless the owner points it elsewhere.
    Shader* shader;
};

// The shared quad: 4 vertices of position and texture coordinate, a strip of two triangles.
extern IDirect3DVertexBuffer9* sharedQuad;
const DWORD kQuadFvf = D3DFVF_XYZ | D3DFVF_TEX1;
const UINT kQuadStride = 20;

// The texture matrix of a rotation by degrees about (0.5, 0.5); the identity for 0.
matrix3d textureRotationMatrix(float degrees);
// States around sprites: 2D texture transforms on stages 0 and 1, clamped samplers, stage 1 from
// coordinate set 0, colour writes without alpha; endSprites sets the engine's defaults back.
void beginSprites();
void endSprites();
// Draws the list's sprites in order, skipping hidden ones and, under a render mask, those
// drawn only unmasked.
void renderList(SCList<Sprite>* list);
// Deletes a view's sprite list with the sprites left in it, except those held by an owner,
// which only leave it. Nothing for null.
void deleteList(SCList<Sprite>* list);
// Makes the shared quad once (with the device); nothing when it exists or without a device.
void createQuad();
// Releases the shared quad (device shut-down).
void releaseQuad();

} // namespace SpriteManager
