// Test tool: the sky view's device and the test-only loaders of sky and grass content.
#include "SkyViewFixture.h"

#include "DeviceWindow.h"

#include "core/Resolution.h"
#include "render/Device.h"
#include "render/SwapChain.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Builds small sky and grass content in code, so that tests can draw a known scene and read back
// single pixels. The loaders compute vertices in plain structs, copy them through makeVertexBuffer
// and makeIndexBuffer into managed Direct3D 9 buffers, and put the results into the sky or meadow
// object they were given. They all draw on the one static device, so SetUpTestSuite has to open
// the window before a loader runs. A test then aims the main view with look and calls
// frameAndPixel, which draws a frame and samples it.
struct ColourVertex {
    float x, y, z;
    DWORD colour;
};

struct TexturedVertex {
    float x, y, z;
    float u, v;
};

// Position, diffuse colour, then texture coordinates, 24 bytes in all. The bytes are copied raw
// into the buffer, so the field order must match D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1.
struct CloudVertex {
    float x, y, z;
    DWORD colour;
    float u, v;
};

// A managed buffer filled with the bytes; null when it cannot be made.
IDirect3DVertexBuffer9* makeVertexBuffer(const void* data, UINT bytes, DWORD fvf)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    IDirect3DVertexBuffer9* buffer = nullptr;
    if (!d3d || FAILED(d3d->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED, &buffer, nullptr)))
        return nullptr;
    void* locked = nullptr;
    // The buffer already exists when the lock fails, so it is released here; returning null alone
    // would leak it.
    if (FAILED(buffer->Lock(0, bytes, &locked, 0))) {
        buffer->Release();
        return nullptr;
    }
    memcpy(locked, data, bytes);
    buffer->Unlock();
    return buffer;
}

// Same steps as makeVertexBuffer, with 16-bit indices: six of them take 12 bytes. An empty list
// gives null and creates no buffer.
IDirect3DIndexBuffer9* makeIndexBuffer(const std::vector<uint16_t>& indices)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    IDirect3DIndexBuffer9* buffer = nullptr;
    const UINT bytes = static_cast<UINT>(indices.size() * sizeof(uint16_t));
    if (!d3d || indices.empty() ||
        FAILED(d3d->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &buffer, nullptr)))
        return nullptr;
    void* locked = nullptr;
    if (FAILED(buffer->Lock(0, bytes, &locked, 0))) {
        buffer->Release();
        return nullptr;
    }
    memcpy(locked, indices.data(), bytes);
    buffer->Unlock();
    return buffer;
}

// Appends the triangle so that it faces a viewer at the origin (clockwise on screen).
void addFacingOrigin(std::vector<uint16_t>& indices, const std::vector<ColourVertex>& v, int a, int b, int c)
{
    const ColourVertex &p = v[static_cast<size_t>(a)], &q = v[static_cast<size_t>(b)], &r = v[static_cast<size_t>(c)];
    vec3d e1(q.x - p.x, q.y - p.y, q.z - p.z), e2(r.x - p.x, r.y - p.y, r.z - p.z), n;
    vec3d::cross(n, e1, e2);
    // The sum of the corners points from the origin towards the triangle, so a negative product
    // means the normal looks back at the origin and the order a, b, c stays. For corners (0,0,1),
    // (1,0,1), (0,1,1) the normal is (0,0,1) and the product 3, so b and c are swapped.
    const float facing = n.x * (p.x + q.x + r.x) + n.y * (p.y + q.y + r.y) + n.z * (p.z + q.z + r.z);
    indices.push_back(static_cast<uint16_t>(a));
    indices.push_back(static_cast<uint16_t>(facing < 0.0f ? b : c));
    indices.push_back(static_cast<uint16_t>(facing < 0.0f ? c : b));
}

AnimatedSky::Node* buildTree(AnimatedSky& dome, const std::vector<bbox3d>& boxes, int first, int end)
{
    AnimatedSky::Node* node = new (std::nothrow) AnimatedSky::Node();
    if (!node)
        return nullptr;
    node->box = boxes[static_cast<size_t>(first)];
    // One box left makes a leaf, which alone gets a patch index. The range must not be empty;
    // loadDome ensures that by refusing fewer than one sector.
    if (end - first == 1) {
        node->patchIndex = static_cast<uint16_t>(first);
        return node;
    }
    // With two or more boxes neither half is empty, so the recursion ends. The range 0 to 5 splits
    // into 0, 1 and 2, 3, 4.
    const int middle = (first + end) / 2;
    node->left = buildTree(dome, boxes, first, middle);
    node->right = buildTree(dome, boxes, middle, end);
    for (int i = first; i < end; ++i)
        node->box.merge(boxes[static_cast<size_t>(i)]);
    return node;
}

} // namespace

// Fills the static device and view only when the window opened; on failure both keep the values
// they had.
void SkyViewFixture::SetUpTestSuite()
{
    if (!openDeviceWindow(L"QuorvelSkyViewTest", L"Sky view", WS_OVERLAPPEDWINDOW, 320, 240, &recorder, kFeatures,
                          window, windowWrapper))
        return;
    device = D3D::Device::device;
    view = D3D::getDevice()->getMainSwapChain();
}

void SkyViewFixture::look(const vec3d& position, const vec3d& direction)
{
    Camera& camera = view->camera;
    camera.position = position;
    // A y up vector would be nearly parallel to a steep view direction and leave the roll
    // undefined, so z takes over. The test reads the raw component, so direction should have unit
    // length: (0, -1, 0) gets z, (0, 0.6, 0.8) keeps y.
    vec3d up = std::fabs(direction.y) > 0.9f ? vec3d(0.0f, 0.0f, 1.0f) : vec3d(0.0f, 1.0f, 0.0f);
    camera.setOrientation(&direction, up);
    camera.update();
    const D3DPRESENT_PARAMETERS& parameters = view->presentParameters();
    camera.updateProjection(Resolution(static_cast<int>(parameters.BackBufferWidth),
                                       static_cast<int>(parameters.BackBufferHeight)));
    view->makeCurrent();
}

uint32_t SkyViewFixture::frameAndPixel(float fx, float fy)
{
    // Colour and depth are both cleared, so neither the pixel nor the depth test depends on an
    // earlier frame. Where nothing draws, the pixel stays black.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    view->update(false);
    view->render(0, false, false, 0, 0, false, false, true, false);
    const D3DPRESENT_PARAMETERS& parameters = view->presentParameters();
    // Fractions scale to whole pixels, rounding down: 0.5 and 0.5 of a 320 by 240 back buffer is
    // pixel (160, 120). They must stay below 1, since 1.0 gives column 320, one past the last.
    return capturedPixel(view, static_cast<int>(fx * static_cast<float>(parameters.BackBufferWidth)),
                         static_cast<int>(fy * static_cast<float>(parameters.BackBufferHeight)));
}

bool makeSolidTexture(StructTexture& texture, const wchar_t* name, int size, uint32_t argb)
{
    texture.create(name, size, size, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    if (!texture.getD3DTexture())
        return false;
    texture.fill(Color::fromARGB(argb), 0, true);
    return true;
}

bool loadSkyBox(SkyBox& box, float s, const uint32_t colours[5])
{
    // The +z face as a strip seen from inside, turned to the other faces.
    const vec3d front[4] = {vec3d(-s, s, s), vec3d(s, s, s), vec3d(-s, -s, s), vec3d(s, -s, s)};
    // Face 0 uses turns[0] as constructed; the next three turn the front corners about the y axis
    // and the last tips them up to the top. The order decides which entry of colours lands on
    // which side.
    matrix3d turns[5];
    turns[1].setRotationY(90.0f);
    turns[2].setRotationY(180.0f);
    turns[3].setRotationY(270.0f);
    turns[4].setRotationX(-90.0f);
    TexturedVertex vertices[SkyBox::kVertexCount];
    for (int face = 0; face < SkyBox::kFaceCount; ++face)
        for (int corner = 0; corner < 4; ++corner) {
            vec3d p;
            vec3d::rotated(p, front[corner], turns[face]);
            // Corners run top left, top right, bottom left, bottom right, so odd ones get u = 1
            // and the last two v = 1. Corner 2 becomes (0, 1).
            vertices[4 * face + corner] = {p.x, p.y, p.z, corner % 2 ? 1.0f : 0.0f, corner < 2 ? 0.0f : 1.0f};
        }
    static const wchar_t* const names[5] = {L"sky-box-0", L"sky-box-1", L"sky-box-2", L"sky-box-3", L"sky-box-4"};
    for (int face = 0; face < SkyBox::kFaceCount; ++face)
        if (!makeSolidTexture(box.faces[face], names[face], 2, colours[face]))
            return false;
    // The old buffer goes only after the textures were made, so a texture failure leaves it in
    // place.
    D3D::releaseInterface(&box.vertexBuffer);
    box.vertexBuffer = makeVertexBuffer(vertices, sizeof(vertices), D3DFVF_XYZ | D3DFVF_TEX1);
    return box.vertexBuffer != nullptr;
}

bool loadDome(AnimatedSky& dome, float radius, int sectors, int rings, int steps)
{
    if (sectors < 1 || rings < 1 || steps < 1)
        return false;
    const int perPatch = (rings + 1) * (steps + 1);
    // Indices are 16-bit and count through the whole dome, so the limit is on the total. With 2
    // rings and 3 steps a patch has 3 * 4 = 12 vertices, and 8 sectors need 96.
    if (static_cast<long>(perPatch) * sectors > 65535)
        return false;
    std::vector<ColourVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<bbox3d> boxes(static_cast<size_t>(sectors));
    AnimatedSky::Patch* patches = new (std::nothrow) AnimatedSky::Patch[static_cast<size_t>(sectors)]();
    if (!patches)
        return false;
    const float pi = 3.14159265f;
    for (int p = 0; p < sectors; ++p) {
        AnimatedSky::Patch& patch = patches[p];
        patch.firstVertex = static_cast<unsigned>(vertices.size());
        patch.vertexCount = static_cast<unsigned>(perPatch);
        patch.firstIndex = static_cast<unsigned>(indices.size());
        patch.directions = new (std::nothrow) vec3d[static_cast<size_t>(perPatch)];
        bbox3d& box = boxes[static_cast<size_t>(p)];
        // An inside-out box: the first position sets both min and max, and later ones only widen
        // it.
        box.min.set(FLT_MAX, FLT_MAX, FLT_MAX);
        box.max.set(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        for (int i = 0; i <= rings; ++i)
            for (int j = 0; j <= steps; ++j) {
                // From 15 degrees below the horizon to the zenith.
                const float elevation = -0.26f + (pi * 0.5f + 0.26f) * static_cast<float>(i) / static_cast<float>(rings);
                // The last step of one sector has the same azimuth as the first step of the next,
                // so neighbours meet without a gap though they share no vertices. With 4 sectors,
                // sector 0 ends and sector 1 starts at 90 degrees.
                const float azimuth = 2.0f * pi * (static_cast<float>(p) + static_cast<float>(j) / steps) / sectors;
                vec3d d(std::cos(elevation) * std::cos(azimuth), std::sin(elevation),
                        std::cos(elevation) * std::sin(azimuth));
                if (patch.directions)
                    patch.directions[i * (steps + 1) + j] = d;
                vec3d position(d.x * radius, d.y * radius, d.z * radius);
                vertices.push_back({position.x, position.y, position.z, 0u});
                box.min.minimize(position);
                box.max.maximize(position);
            }
        box.updateCenter();
        for (int i = 0; i < rings; ++i)
            for (int j = 0; j < steps; ++j) {
                // Indices are absolute in the shared vertex buffer, hence firstVertex; a + 1 is
                // the next step and a + steps + 1 the same step one ring higher.
                const int a = static_cast<int>(patch.firstVertex) + i * (steps + 1) + j;
                addFacingOrigin(indices, vertices, a, a + 1, a + steps + 1);
                addFacingOrigin(indices, vertices, a + 1, a + steps + 2, a + steps + 1);
            }
        patch.indexCount = static_cast<unsigned>(indices.size()) - patch.firstIndex;
    }
    D3D::releaseInterface(&dome.vertexBuffer);
    D3D::releaseInterface(&dome.indexBuffer);
    // The dome takes the patches before their directions are checked, so a failed allocation
    // leaves the array reachable through the dome.
    dome.patches = patches;
    dome.patchCount = static_cast<uint16_t>(sectors);
    for (int p = 0; p < sectors; ++p)
        if (!patches[p].directions)
            return false;
    dome.vertexBuffer = makeVertexBuffer(vertices.data(), static_cast<UINT>(vertices.size() * sizeof(ColourVertex)),
                                         AnimatedSky::kFvf);
    dome.indexBuffer = makeIndexBuffer(indices);
    if (!dome.vertexBuffer || !dome.indexBuffer)
        return false;
    dome.root = buildTree(dome, boxes, 0, sectors);
    return dome.root != nullptr;
}

bool loadStars(SkyStars& stars, int count, float radius, float y)
{
    std::vector<ColourVertex> points;
    for (int i = 0; i < count; ++i) {
        // Dividing by count leaves out the closing point, which would repeat the first: 4 points
        // stand at 0, 90, 180 and 270 degrees.
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(count);
        points.push_back({radius * std::cos(a), y, radius * std::sin(a), 0xFFFFFFFFu});
    }
    D3D::releaseInterface(&stars.vertexBuffer);
    stars.vertexBuffer = makeVertexBuffer(points.data(), static_cast<UINT>(points.size() * sizeof(ColourVertex)),
                                          D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // The count is zero without a buffer, so the two fields never disagree.
    stars.pointCount = stars.vertexBuffer ? count : 0;
    return stars.vertexBuffer != nullptr;
}

SkyCloudLayer* loadCloudLayer(SCList<SkyCloudLayer>& list, float s, float y)
{
    SkyCloudLayer* layer = new (std::nothrow) SkyCloudLayer();
    if (!layer)
        return nullptr;
    const CloudVertex vertices[4] = {{-s, y, -s, 0xFF000000u, 0.0f, 0.0f},
                                     {s, y, -s, 0xFF000000u, 1.0f, 0.0f},
                                     {-s, y, s, 0xFF000000u, 0.0f, 1.0f},
                                     {s, y, s, 0xFF000000u, 1.0f, 1.0f}};
    layer->vertexBuffer = makeVertexBuffer(vertices, sizeof(vertices), D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    // Both triangles share the edge from 1 to 2 and wind clockwise seen from below, where the
    // viewer of a cloud layer stands.
    layer->indexBuffer = makeIndexBuffer({0, 1, 2, 2, 1, 3});
    layer->vertexCount = 4;
    layer->triangleCount = 2;
    // Appending comes last in the chain, so the list never holds a layer that is deleted here.
    if (!layer->vertexBuffer || !layer->indexBuffer || !makeSolidTexture(layer->cloudTexture, L"cloud", 2, 0xFF80FF80u) ||
        !makeSolidTexture(layer->brightnessTexture, L"cloud-brightness", 2, 0xFF000000u) || !list.append(layer)) {
        delete layer;
        return nullptr;
    }
    return layer;
}

bool loadMeadowIndices(Meadow& meadow)
{
    static const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    D3D::releaseInterface(&meadow.indexBuffer);
    meadow.indexBuffer = D3D::getDevice()->createRepeatedIndexBuffer(quad, 6, 1024);
    return meadow.indexBuffer != nullptr;
}

float TestGround::height(float x, float z, int, vec3d& normal)
{
    normal.set(0.0f, 1.0f, 0.0f);
    // The edge itself is ground: with extent 1000, x = 1000 gives 0 and x = 1000.5 gives -FLT_MAX.
    // The normal points up in both cases.
    return std::fabs(x) > extent || std::fabs(z) > extent ? -FLT_MAX : 0.0f;
}

Color TestGround::colour(float x, float, int& found)
{
    // Counts misses too, so a test can see how often the ground was asked.
    ++colourQueries;
    found = x >= colourFrom ? 1 : 0;
    return found ? groundColour : Color::ColorARGB(255, 127, 127, 127);
}

Meadow::GrasLayer* loadGrassLayer(Meadow& meadow, int kind, float cell, float fadeStart, float fadeEnd,
                                  int bladesPerPatch)
{
    // The negated comparisons also refuse NaN. The last condition keeps the blades of one patch
    // within the vertices of one pool.
    if (Meadow::GrasLayer::verticesForKind(kind) == 0 || !(cell > 0.0f) || !(fadeStart > 0.0f) ||
        fadeEnd < fadeStart || bladesPerPatch < 0 ||
        bladesPerPatch * Meadow::GrasLayer::verticesForKind(kind) > Meadow::kPoolVertices)
        return nullptr;
    Meadow::GrasLayer* layer = new (std::nothrow) Meadow::GrasLayer(&meadow);
    if (!layer)
        return nullptr;
    layer->bladeKind = kind;
    layer->verticesPerBlade = Meadow::GrasLayer::verticesForKind(kind);
    layer->cellSize = cell;
    layer->fadeStart = fadeStart;
    layer->fadeEnd = fadeEnd;
    // The square of half the fade start: 20 gives 400 * 0.25 = 100, a distance of 10.
    layer->fullSizeDistanceSquared = fadeStart * fadeStart * 0.25f;
    layer->bladesPerPatch = bladesPerPatch;
    layer->width = 0.2f;
    layer->smallestHeight = 1.0f;
    layer->largestHeight = 2.0f;
    layer->colour = Color::ColorARGB(255, 40, 200, 40);
    if (!makeSolidTexture(layer->texture, L"grass-blade", 2, 0xFFFFFFFFu) || !meadow.layers.append(layer)) {
        delete layer;
        return nullptr;
    }
    return layer;
}
