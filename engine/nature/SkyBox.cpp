// The sky-box record.
#include "nature/SkyBox.h"

#include "render/Device.h"

SkyBox::~SkyBox()
{
    D3D::releaseInterface(&vertexBuffer);
    for (StructTexture& face : faces)
        face.release();
}
