// The share dialog's decoration list: each new decoration package stands in a room preview of
// the default design, lit by a key and a fill light, and is photographed from a camera framed on
// its box for the row's preview and the upload picture.
#include "dialogs/Share.h"

#include "decorations/BaseEntityData.h"
#include "decorations/DecoManager.h"
#include "decorations/DecoPackage.h"
#include "decorations/Decoration.h"
#include "decorations/Design.h"
#include "dialogs/Sharing.h"
#include "rooms/RoomPreview.h"

#include "core/CrashTrace.h"
#include "core/DirectionalLight.h"
#include "core/OrientedBox.h"
#include "render/TextureProjLight.h"

#include <float.h>
#include <math.h>

#include <memory>
#include <new>

TRACE_FILE(L"dialogs/ShareDecoration.cpp");

// Built from the package only for its pictures: no room, no body, no item.
class Dialog::Share::DecoPreview : public Decoration
{
public:
    DecoPreview(D3D::Device::SwapChain* view, DecoManager::Package* package, BaseEntityData* data)
        : Decoration(view, nullptr, package, nullptr, data, 4, false, false, nullptr)
    {
        build(4, data, false, nullptr);
    }

    bool isPreview() const override { return true; }
};

namespace {

typedef DecoManager::Functions F;

const float previewAspect = 1.6666666f;
const intvec2d previewPictureSize(200, 120);
const intvec2d uploadPictureSize(Sharing::pictureWidth, 470);
const float degrees = 3.14159265358979f / 180.0f;

void drawDecoration(void* context)
{
    Decoration* decoration = static_cast<Decoration*>(context);
    decoration->preRender();
    decoration->drawNow(false, false);
    decoration->postRender();
}

// The largest of the horizontal offsets u = (x - cx) / (z - cz) plus the smallest: zero when the
// outline is centred on that axis.
float outlineBalance(const float* x, const float* z, float cx, float cz)
{
    float low = FLT_MAX, high = -FLT_MAX;
    for (int i = 0; i < 8; ++i) {
        const float u = (x[i] - cx) / (z[i] - cz);
        low = fminf(low, u);
        high = fmaxf(high, u);
    }
    return low + high;
}

// The centre on one axis that balances the outline (the balance falls as the centre grows).
float centreAxis(const float* x, const float* z, float guess, float cz, float reach)
{
    float low = guess - reach, high = guess + reach;
    for (int i = 0; i < 40; ++i) {
        const float middle = 0.5f * (low + high);
        if (outlineBalance(x, z, middle, cz) > 0.0f)
            low = middle;
        else
            high = middle;
    }
    return 0.5f * (low + high);
}

// Renders package standing on the floor of room into picture at size; the fill light is aimed at
// the decoration first.
void renderDecoration(surface2d<Color24>& picture, D3D::Device::SwapChain* view, Room::Preview& room,
                      DecoManager::Package& package, const intvec2d& size, LightProj* fill)
{
    BaseEntityData data;
    Dialog::Share::DecoPreview decoration(view, &package, &data);
    if (decoration.isMarkedForRemoval())
        return;
    const bbox3d& roomBox = room.getMesh().getBoundingBox();

    // The package's own orientation, turned further for room lights and teddy bears.
    matrix3d placement = package.getOrientation();
    matrix3d turn, turned;
    if (package.getCategoryId() == DecoManager::categoryRoomLight)
        placement = turned.multiply(placement, turn.setRotationZ(-110.0f));
    if (decoration.hasFunction(FunctionManager::kindBit(F::TeddyBear)))
        placement = turned.multiply(placement, turn.setRotationZ(-90.0f));
    placement.m41 = roomBox.max.x - 2.0f;
    placement.m42 = roomBox.max.y - 2.0f;
    placement.m43 = 0.0f;
    decoration.worldMatrix = placement;
    decoration.update();

    // Standing on the floor: z grows downwards, so its lowest corner has the largest z.
    vec3d corners[8];
    decoration.worldOrientedBox.getCorners(corners);
    float lowest = -FLT_MAX;
    for (const vec3d& corner : corners)
        lowest = fmaxf(lowest, corner.z);
    decoration.worldMatrix.m43 += roomBox.max.z - lowest;
    if (decoration.hasFunction(FunctionManager::kindBit(F::StickyNote)))
        decoration.worldMatrix.m43 -= 0.004f;
    decoration.update();

    if (fill) {
        fill->local.setRotationDegrees(0.0f, 40.0f, 220.0f);
        const vec3d direction = fill->local.getRow(3).normalized();
        const vec3d& centre = decoration.worldOrientedBox.center;
        fill->local.m41 = centre.x - 4.0f * direction.x;
        fill->local.m42 = centre.y - 4.0f * direction.y;
        fill->local.m43 = centre.z - 4.0f * direction.z;
        fill->intensity = 0.35f;
        fill->coneAngle = 95.0f;
        fill->setRange(50.0f);
        fill->updateFrustum();
    }

    const float aspect = float(size.y) / float(size.x);
    matrix3d projection, viewMatrix;
    projection.setPerspective(50.0f, aspect, 0.01f, 50.0f);
    // The framing box is raised a little, so that the picture shows some floor; for a small
    // decoration by no more than a quarter of its radius, which keeps it in the picture.
    OrientedBox framing = decoration.worldOrientedBox;
    framing.updateRadius();
    if (framing.radius > 0.2f)
        framing.center.z -= fminf(0.15f / framing.radius, 0.25f * framing.radius);
    framing.getCorners(corners);
    Dialog::Share::frameCorners(viewMatrix, corners, vec3d(2.0f, 3.0f, 2.7f), vec3d(0.0f, 0.0f, -1.0f), 50.0f,
                                aspect);

    DirectionalLight light;
    for (int i = 0; i < 3; ++i) {
        light.diffuse[i] = 0.8f;
        light.specular[i] = 0.4f;
        light.ambient[i] = 0.7f;
    }
    light.diffuse[3] = light.specular[3] = light.ambient[3] = 1.0f;
    light.direction = vec3d(-1.0f, -1.0f, -1.0f).normalized();
    room.renderToImage(picture, size, viewMatrix, projection, light, &drawDecoration, &decoration);
    Dialog::Share::keepBottomUp(picture);
}

} // namespace

matrix3d& Dialog::Share::frameCorners(matrix3d& viewMatrix, const vec3d corners[8], const vec3d& direction,
                                      const vec3d& upHint, float fovDegrees, float aspect)
{
    const vec3d forward = direction.normalized();
    vec3d right, up;
    vec3d::cross(right, upHint, forward);
    right.normalize();
    vec3d::cross(up, forward, right);
    up.normalize();
    const float ty = tanf(0.5f * fovDegrees * degrees);
    const float tx = aspect > 0.0f ? ty / aspect : ty;

    // The corners in the camera's axes; each side plane pushed out to its outermost corner.
    float x[8], y[8], z[8];
    float left = FLT_MAX, rightSide = -FLT_MAX, bottom = FLT_MAX, top = -FLT_MAX, nearest = FLT_MAX;
    for (int i = 0; i < 8; ++i) {
        x[i] = vec3d::dot(corners[i], right);
        y[i] = vec3d::dot(corners[i], up);
        z[i] = vec3d::dot(corners[i], forward);
        left = fminf(left, x[i] + tx * z[i]);
        rightSide = fmaxf(rightSide, x[i] - tx * z[i]);
        bottom = fminf(bottom, y[i] + ty * z[i]);
        top = fmaxf(top, y[i] - ty * z[i]);
        nearest = fminf(nearest, z[i]);
    }
    // Where each pair of opposite planes meets; the pair that meets farther back frames both.
    float cx = 0.5f * (left + rightSide), cy = 0.5f * (bottom + top);
    float cz = fminf((left - rightSide) / (2.0f * tx), (bottom - top) / (2.0f * ty));
    if (!(cz < nearest - 0.001f))
        cz = nearest - 1.0f;
    // The looser axis keeps room to spare: its outline is centred as well.
    const float reach = 4.0f * (fabsf(rightSide - left) + fabsf(top - bottom) + (nearest - cz)) + 1.0f;
    cx = centreAxis(x, z, cx, cz, reach);
    cy = centreAxis(y, z, cy, cz, reach);

    const vec3d position(right.x * cx + up.x * cy + forward.x * cz, right.y * cx + up.y * cy + forward.y * cz,
                         right.z * cx + up.z * cy + forward.z * cz);
    matrix3d camera;
    camera.setAxes(right, up, forward, position);
    return viewMatrix.setRigidInverse(camera);
}

void Dialog::Share::listDecorations()
{
    TRACE_HERE();
    const std::vector<String> known = downloadKnown(1);
    if (!decoManager)
        return showNothingNew(L"NoNewDecoFound");
    Design::Package* dress = design ? design->getDefault() : nullptr;
    if (dress)
        dress->load(false);
    std::unique_ptr<Room::Preview> room;
    LightProj* fill = nullptr;
    if (view) {
        room.reset(new (std::nothrow) Room::Preview(view, vec3d(100.0f, 0.0f, 100.0f), dress, true, previewAspect, 60));
        if (room) {
            const bbox3d& box = room->getMesh().getBoundingBox();
            room->addLight(vec3d(0.0f, 15.0f, -45.0f), vec3d(box.max.x - 0.3f, box.max.y - 0.3f, box.min.z + 5.0f),
                           0.4f, 75.0f);
            fill = room->addLight(vec3d(0.0f, 40.0f, 220.0f), box.center, 0.35f, 95.0f);
        }
    }
    int index = 0;
    for (SCList<DecoManager::Package>::Node* node = decoManager->getPackages().getHead(); node && hwnd;
         node = node->next) {
        DecoManager::Package* package = node->element;
        package->load(view, nullptr, 0);
        if (!package->isLoaded())
            continue;
        const String digest = package->getDigest();
        if (digest.isEmpty() || isKnown(known, digest))
            continue;
        Entry* entry = appendEntry(package, digest);
        if (!entry)
            break;
        if (room) {
            renderDecoration(entry->previewPicture, view, *room, *package, previewPictureSize, fill);
            renderDecoration(entry->uploadPicture, view, *room, *package, uploadPictureSize, fill);
        }
        addRow(entry, index++);
    }
    if (!entries.getHead())
        showNothingNew(L"NoNewDecoFound");
}
