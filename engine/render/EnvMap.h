// Environment maps: cube textures showing the surroundings of a point. A dynamic map is
// rendered face by face by its owner's interface; a static map is loaded once from a cube
// file. Every map is on one process-wide list that the device reset and shut-down walk.
// Main thread only.
#pragma once

#include "core/Matrix.h"
#include "core/SCList.h"
#include "core/Vector.h"
#include "render/Device.h"
#include "render/StructTexture.h"

#include <d3d9.h>

#include <cstdint>

class FileInterface;
class RenderTexture;
class String;
namespace SpriteManager {
class Rendersettings;
class Sprite;
}

class EnvMap
{
public:
    // The owner that draws the scene into one face, with the face's view and projection on
    // the device stacks and the face's frustums in the owner view's camera. It must fill the
    // whole face: the map never clears it.
    class Interface
    {
    public:
        virtual ~Interface() {}
        virtual void renderEnvMap() = 0;
    };

    // Kinds.
    enum { kindStatic = 0, kindDynamic = 1 };
    // Modes: 1 through a flat render texture copied into every level; 2 straight into level 0,
    // the device making the other levels.
    enum { modeCopyLevels = 1, modeAutoMipmap = 2 };
    // Shared render-texture key of the mode-1 flat target.
    static constexpr int kRenderTextureKey = 22;
    // Answers whether a cube render target can generate its mip levels (D3D_OK when it can).
    // Tests replace it; the default asks Direct3D for adapter 0.
    typedef HRESULT (*AutoGenCheck)();
    static AutoGenCheck checkAutoGen;

    EnvMap(Interface* owner, int kind, bool withSun);
    // release, then the sun texture and cube handles.
    ~EnvMap();
    EnvMap(const EnvMap&) = delete;
    EnvMap& operator=(const EnvMap&) = delete;

    // Sets the map up for the render view: a dynamic map gets its cube "Dyn EnvMap" and, by
    // mode, its depth surface or the shared flat target. Mode 2 falls back to 1 when the
    // device cannot generate cube mip levels. A cube that cannot be made leaves the map empty.
    void create(D3D::Device::SwapChain* view, int mode, int size, int levels);
    // Loads the cube from the whole content of an open cube file, under name, into the
    // managed pool; the map stays empty when D3DX cannot read it.
    void loadStatic(const String& name, FileInterface& file);
    // Renders a dynamic map from centre: every face when faceCounter is null, else only the face
    // whose index it holds, advancing it modulo 6 (sign of the dividend). Nothing for a static
    // map, size 0, an empty cube or while less than minInterval ms passed since the last render.
    void update(const vec3d& centre, int minInterval, int* faceCounter);
    // The cube handle shaders bind.
    StructTexture* getTexture() { return &cube; }
    // Releases the cube and depth surface, leaves the list and deletes the sun sprite. The
    // shared flat target stays in the render-texture list.
    void release();
    // Device loss: every dynamic map of the list drops its Direct3D cube texture (the record
    // keeps name and handles) and its depth surface.
    static void releaseAllDevice();
    // After a reset: the cube texture of the record again and, when levels is 1 or mode not 1,
    // the depth surface.
    void restoreDevice();
    // After a reset: every dynamic map of the list renders all faces from its last centre.
    static void updateAll();
    // Device shut-down: every map of the list releases its cube and depth surface and leaves
    // the list, which ends empty. The maps are not deleted.
    static void shutdownAll();

    // The sun sprite drawn into every face of a map made with withSun.
    void createSunSprite();
    void placeSunSprite(const vec3d& centre);
    void drawSunSprite();

    // Every map, in creation order; the list does not own them.
    static SCList<EnvMap>& getList();
    // The cube projection (90 degrees, aspect 1, near 0.1, far 3000) and the six face views
    // (rotations only) in Direct3D's face order +X, -X, +Y, -Y, +Z, -Z.
    static const matrix3d& cubeProjection();
    static const matrix3d& cubeFaceView(int face);

    int getKind() const { return kind; }
    int getMode() const { return mode; }
    int getSize() const { return size; }
    int getLevels() const { return levels; }
    const vec3d& getLastCentre() const { return lastCentre; }
    DWORD getLastUpdate() const { return lastUpdate; }
    RenderTexture* getRenderTexture() const { return renderTexture; }
    IDirect3DSurface9* getDepthSurface() const { return depthSurface; }
    bool isListed() const { return listNode != nullptr; }
    SpriteManager::Sprite* getSunSprite() const { return sunSprite; }
    // The sun sprite's shader (owned by the sprite); null without the sprite.
    SpriteManager::Rendersettings* getSunSettings() const { return sunSettings; }
    // A texture for the sun sprite; when empty the sprite gets "SunTex".
    StructTexture& getSunTexture() { return sunTexture; }

private:
    void renderFace(int face, const vec3d& centre, DWORD levelCount);
    void copyIntoLevels(int face, DWORD levelCount);
    void createDepthSurface();
    static void addResetHooks();
    static void removeResetHooks();

    D3D::Device::SwapChain* owner;
    Interface* mapInterface;
    int kind;
    int mode;
    int size;
    int levels;
    vec3d lastCentre;
    RenderTexture* renderTexture;
    IDirect3DSurface9* depthSurface;
    StructTexture cube;
    DWORD lastUpdate;
    SCList<EnvMap>::Node* listNode;
    int withSun;
    SpriteManager::Sprite* sunSprite;
    SpriteManager::Rendersettings* sunSettings;
    StructTexture sunTexture;
};
