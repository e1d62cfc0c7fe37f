// The projections that fall on the room (object shadows): per projection the part of each
// wall and of the floor inside its frustum, clipped to the face, drawn in one call.
#include "workspace/Surface.h"

#include "render/CoreDeviceBindings.h"

#include <new>

namespace {

// The sides that bound each of the five receiving sides (walls and floor).
const int neighbours[5][4] = {{2, 3, 4, 5}, {2, 3, 4, 5}, {0, 1, 4, 5}, {0, 1, 4, 5}, {0, 1, 2, 3}};

} // namespace

// Rebuilds the vertices and triangle indices of one projection from nothing. For each wall and the
// floor it cuts the frustum with the side's plane, trims that polygon and appends it as a triangle
// fan. With fewer than six frustum planes the parts stay empty.
void Workspace::Surface::Projection::update(const Surface& surface)
{
    parts.polygon.count = 0;
    parts.count = 0;
    plane3d inward[6];
    plane3d outward[6];
    surface.innerBox.getPlanes(inward, true);
    surface.innerBox.getPlanes(outward, false);
    const ViewFrustrum& frustum = projection->frustum;
    if (frustum.count < 6)
        return;
    const bool parallel = projection->projection.isOrthographic();
    for (int side = 0; side < 5; ++side) {
        clip.count = 0;
        if (!ViewFrustrum::intersectPlane(frustum, inward[side], clip, parallel))
            continue;
        clip.clipByPlane(frustum.planes[0].flipped(), 0);
        // The cut lies in the side's endless plane, so the four adjoining sides trim it to the
        // part inside the room.
        for (int k = 0; k < 4; ++k)
            clip.clipByPlane(outward[neighbours[side][k]], 0);
        if (clip.count < 3)
            continue;
        // Indices of a fan start at the vertices already stored: after a first polygon of 4 points
        // the next fan counts from 4.
        const int base = parts.polygon.count;
        int position = parts.count;
        buildFan(position, parts.indices, clip.count, base);
        for (int i = 0; i < clip.count; ++i)
            if (!parts.polygon.append(clip.points.getData()[i]))
                return;
        // The index count grows only after all points of the side are stored, so a failed append
        // leaves the earlier, complete fans drawable.
        parts.count = position;
    }
}

void Workspace::Surface::addTexProj(TextureProj* projection)
{
    Projection* record = new (std::nothrow) Projection(projection);
    if (record && !projections.append(record))
        delete record;
}

void Workspace::Surface::removeTexProj(TextureProj* projection)
{
    for (auto* node = projections.getHead(); node; node = node->next)
        if (node->element->projection == projection) {
            // The node cannot be stepped on from after its removal, hence the return.
            node->remove(true);
            return;
        }
}

void Workspace::Surface::drawProjections()
{
    IDirect3DDevice9* d = D3D::Device::device;
    for (auto* node = projections.getHead(); node; node = node->next) {
        Projection& record = *node->element;
        TextureProj* projection = record.projection;
        if (projection->disabled)
            continue;
        // An empty record is clipped again on each draw, so a projection that met no side before
        // can still appear.
        if (projection->changed || record.parts.count == 0)
            record.update(*this);
        if (record.parts.count < 3)
            continue;
        if (TextureProj::sharedCapture && TextureProj::sharedApply) {
            TextureProj::sharedCapture->Capture();
            TextureProj::sharedApply->Apply();
        }
        // The points are already in room coordinates, so the world matrix is identity.
        matrix3d identity;
        D3D::setTransform(identity, D3DTS_WORLD);
        // The polygons lie exactly in the walls' planes, where a depth test would flicker; drawing
        // order decides instead.
        d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        projection->updateMatrix(identity);
        projection->apply();
        d->SetFVF(D3DFVF_XYZ);
        d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(record.parts.polygon.count),
                                  UINT(record.parts.count / 3), record.parts.indices.getData(), D3DFMT_INDEX16,
                                  record.parts.polygon.points.getData(), sizeof(vec3d));
        projection->restoreStates();
        if (TextureProj::sharedCapture)
            TextureProj::sharedCapture->Apply();
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    }
}
