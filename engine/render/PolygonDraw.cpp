// Drawing a polygon's points as indexed triangles on the engine's device.
#include "core/Polygon3d.h"

#include "render/Device.h"

#include <d3d9.h>

static_assert(sizeof(vec3d) == 12, "polygon points are drawn as bare 12-byte positions");

void polygon3d::drawIndexed(const uint16_t* indices, int indexCount) const
{
    IDirect3DDevice9* device = D3D::Device::device;
    const vec3d* data = points.getData();
    if (count < 3 || !device || !indices || !data || indexCount < 3 || count > points.getCount())
        return;
    // An index past the points would make the device read outside them.
    for (int i = 0; i < indexCount; ++i)
        if (indices[i] >= count)
            return;
    device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(count), UINT(indexCount / 3), indices,
                                   D3DFMT_INDEX16, data, sizeof(vec3d));
}
