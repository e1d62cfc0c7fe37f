// Package lights: their record, pose and the far face of their frustum.
#include "decorations/DecoLight.h"

#include "core/Matrix.h"
#include "decorations/DecoPackage.h"
#include "base/TaggedRecord.h"

using namespace TaggedRecord;

// Stores a package light, reads and writes its tagged record and derives its pose and the four
// corners of its frustum's far face. Position and rotation are the source values; updateTransform
// turns them into local, has the frustum updated and intersects its planes. read only fills in the
// stored values, so updateTransform has to follow before the pose and corners match them.
// whiteTexture is shared by all lights and serves as their default picture once it is set.
const StructTexture* DecoManager::Light::whiteTexture = nullptr;

namespace
{
    float det3(const vec3d& a, const vec3d& b, const vec3d& c)
    {
        // The triple product a . (b x c), which is 0 when the three vectors lie in one plane.
        return a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
    }

    // The point on three planes (n . x = d) by Cramer's rule; false when they share none.
    bool meet(const plane3d& p, const plane3d& q, const plane3d& r, vec3d& out)
    {
        // Each vector gathers one coordinate from all three normals, forming the columns of the
        // system. For the planes x = 1, y = 2 and z = 3 the determinant is 1 and the point is (1,
        // 2, 3).
        vec3d c0(p.normal.x, q.normal.x, r.normal.x);
        vec3d c1(p.normal.y, q.normal.y, r.normal.y);
        vec3d c2(p.normal.z, q.normal.z, r.normal.z);
        vec3d d(p.distance, q.distance, r.distance);
        float det = det3(c0, c1, c2);
        // Avoids a division by zero; out keeps its previous value.
        if (det == 0.0f)
            return false;
        out.set(det3(d, c1, c2) / det, det3(c0, d, c2) / det, det3(c0, c1, d) / det);
        return true;
    }
}

DecoManager::Light::Light(Package* owner)
    : LightProj(kindSpot, -1, 2.0f), selected(0), textured(0), shadowResolution(256), flicker(0.0f),
      offByDefault(0), package(owner)
{
    resetTexture();
    // Gives a new light a valid pose and corners before anyone sets its position.
    matrix3d identity;
    identity.setIdentity();
    updateTransform(identity);
}

DecoManager::Light::~Light() = default;

bool DecoManager::Light::write(FileInterface& file)
{
    // Blends between 3 at intensity 0 and 20 at intensity 1, so 0.5 gives 11.5. This overwrites
    // range, including a value that read took from tag 3.
    range = intensity * 20.0f + (1.0f - intensity) * 3.0f;
    String name = Package::textureNameOf(texture);
    // The texture's own name is stored only if the package has data for it; otherwise the package
    // supplies a name, and a light without a package stores "DefTex".
    String stored = package && package->getTextureData(name) ? name
                    : package                                  ? package->getTextureName(name)
                                                               : String(L"DefTex");
    return writeInt(file, 1) && writeVec(file, position) && writeInt(file, 2) && writeVec(file, rotation) &&
           writeInt(file, 3) && writeFloat(file, range) && writeInt(file, 4) && writeColor(file, colour) &&
           writeInt(file, 5) && writeFloat(file, intensity) && writeInt(file, 6) && writeFloat(file, coneAngle) &&
           writeInt(file, 7) && writeInt(file, textured) && writeInt(file, 8) && stored.writeTo(file, 0) &&
           writeInt(file, 9) && writeInt(file, shadowResolution) && writeInt(file, 10) &&
           writeInt(file, isSpot() ? 1 : 0) && writeInt(file, 11) && writeFloat(file, flicker) &&
           writeInt(file, 12) && writeInt(file, setting) && writeInt(file, 13) && writeInt(file, offByDefault) &&
           writeInt(file, 0);
}

bool DecoManager::Light::read(FileInterface& file)
{
    return readTags(file, [&](int32_t tag) {
        int32_t spot;
        String name;
        switch (tag) {
        case 1: return readVec(file, position);
        case 2: return readVec(file, rotation);
        case 3: return readFloat(file, range);
        case 4: return readColor(file, colour);
        case 5: return readFloat(file, intensity);
        case 6: return readFloat(file, coneAngle);
        case 7: return readInt(file, textured);
        case 8:
            if (!name.readFrom(file, 0))
                return false;
            // A name without data in the package is no error: the texture stays as it was and
            // reading goes on.
            if (FileArray* data = package ? package->getTextureData(name) : nullptr)
                Package::loadEntryTexture(texture, *data, name, 1, D3DFMT_A8R8G8B8, true);
            return true;
        case 9: return readInt(file, shadowResolution);
        case 10:
            if (!readInt(file, spot))
                return false;
            setSpot(spot != 0);
            return true;
        case 11: return readFloat(file, flicker);
        case 12: return readInt(file, setting);
        case 13: return readInt(file, offByDefault);
        default: return true;
        }
    });
}

void DecoManager::Light::updateTransform(const matrix3d& parent)
{
    matrix3d pose;
    pose.setRotationDegrees(rotation.y, rotation.x, rotation.z);
    pose.m41 = position.x;
    pose.m42 = position.y;
    pose.m43 = position.z;
    // The light's own pose applies first, then the parent's.
    local.multiply(pose, parent);
    updateFrustum();
    // Each corner joins plane 1 with two neighbouring side planes: 2 and 3, 3 and 4, 4 and 5, then
    // 5 and 2 through the modulo. Planes 2 to 5 must therefore run around the frustum in order,
    // and updateFrustum must come first.
    for (int k = 0; k < 4; ++k)
        meet(frustum.planes[1], frustum.planes[2 + k], frustum.planes[2 + (k + 1) % 4], farCorners[k]);
}

void DecoManager::Light::resetTexture()
{
    texture.release();
    // Without a shared white texture the light is left with none.
    if (whiteTexture)
        texture.assign(*whiteTexture);
    textured = 0;
}

void DecoManager::Light::setPosition(const vec3d& value)
{
    position = value;
    // Poses the light against an identity parent, so a parent given earlier has no effect until
    // updateTransform is called with it again. setRotation does the same.
    matrix3d identity;
    identity.setIdentity();
    updateTransform(identity);
}

void DecoManager::Light::setRotation(const vec3d& angles)
{
    rotation = angles;
    matrix3d identity;
    identity.setIdentity();
    updateTransform(identity);
}
