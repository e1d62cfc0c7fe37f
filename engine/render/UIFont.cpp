// The font system's GDI raster, device objects and face list.
#include "render/UIFont.h"

#include "core/CrashTrace.h"
#include "core/Resource.h"

// Keeps the resources that the faces share: a memory DC whose DIB receives single characters, two
// dynamic vertex buffers, an index buffer for quads and two state blocks, along with the list of
// faces. init has to run before create, since a face draws its first glyphs through the DC while
// it is being constructed. On device loss releaseDeviceObjects drops what a reset cannot keep and
// restoreDeviceObjects makes it again, while the GDI objects and faces stay. shutdown takes
// everything down and leaves a state from which init can start over.
TRACE_FILE(L"render/UIFont.cpp");

namespace {

void releaseCom(IUnknown** object)
{
    if (*object) {
        (*object)->Release();
        *object = nullptr;
    }
}

// The typed pointer goes through an IUnknown copy because a T** does not convert to IUnknown**.
// releaseCom clears just that copy, so the caller's pointer is nulled separately; a second call
// then finds null and does nothing.
template<class T>
void releaseObject(T** object)
{
    IUnknown* unknown = *object;
    releaseCom(&unknown);
    *object = nullptr;
}

// Drops the buffer pointer without releasing it, so it fits just a batch that owns nothing yet, as
// in the constructor.
void resetBatch(UserInterface::UIFont::Batch& batch)
{
    batch.buffer = nullptr;
    batch.writePointer = nullptr;
    batch.lockSize = UserInterface::UIFont::kBufferVertices;
    batch.fillPosition = 0;
    batch.capacity = UserInterface::UIFont::kBufferVertices;
    batch.vertexCount = 0;
    batch.triangleCount = 0;
}

// Meant to run between BeginStateBlock and EndStateBlock, where the device records these calls
// instead of applying them. Modulating alpha with the texture factor lets one factor value set the
// opacity of a whole batch.
void recordTextStates(IDirect3DDevice9* device)
{
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
}

} // namespace

UserInterface::UIFont::UIFont()
    : quadIndices(nullptr), textStates(nullptr), textStates2(nullptr), glyphTextureSize(256), rasterSize(128),
      dc(nullptr), dib(nullptr), dibBits(nullptr), fontNames(16), fontNameCount(0)
{
    resetBatch(screenVertices);
    resetBatch(sceneVertices);
}

UserInterface::UIFont::~UIFont()
{
    shutdown();
}

UserInterface::UIFont& UserInterface::UIFont::getShared()
{
    static UIFont shared;
    return shared;
}

void UserInterface::UIFont::init()
{
    TRACE_HERE();
    createDeviceObjects();
    if (!dc) {
        BITMAPINFO info;
        ZeroMemory(&info, sizeof(info));
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = rasterSize;
        // A negative height makes the DIB top-down, so pixel (x, y) is at y * rasterSize + x, the
        // order in which the faces read it.
        info.bmiHeader.biHeight = -rasterSize;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        dib = dc ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
        dibBits = dib ? static_cast<uint32_t*>(bits) : nullptr;
        if (dc) {
            SetMapMode(dc, MM_TEXT);
            if (dib)
                SelectObject(dc, dib);
            SetTextColor(dc, RGB(255, 255, 255));
            SetTextAlign(dc, TA_LEFT);
        }
    }
    if (screenVertices.buffer && sceneVertices.buffer && !quadIndices)
        createQuadIndices();
}

// Fills the buffer for 256 quads of four vertices and six indices. The largest index is 4 * 255 +
// 3 = 1023, which is the last vertex of a 1024-vertex batch and fits 16 bits. When the buffer
// cannot be made or locked, quadIndices is null again, so a later init retries.
void UserInterface::UIFont::createQuadIndices()
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    if (FAILED(device->CreateIndexBuffer(kQuadIndices * 6 * sizeof(uint16_t), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                         D3DPOOL_MANAGED, &quadIndices, nullptr))) {
        quadIndices = nullptr;
        return;
    }
    void* data = nullptr;
    if (FAILED(quadIndices->Lock(0, 0, &data, 0)) || !data) {
        releaseObject(&quadIndices);
        return;
    }
    uint16_t* index = static_cast<uint16_t*>(data);
    for (int k = 0; k < kQuadIndices; ++k) {
        // Two triangles share the diagonal from the first to the third corner: quad 1 gives 4, 5,
        // 6 and 6, 7, 4.
        uint16_t base = static_cast<uint16_t>(4 * k);
        *index++ = base;
        *index++ = static_cast<uint16_t>(base + 1);
        *index++ = static_cast<uint16_t>(base + 2);
        *index++ = static_cast<uint16_t>(base + 2);
        *index++ = static_cast<uint16_t>(base + 3);
        *index++ = base;
    }
    quadIndices->Unlock();
}

void UserInterface::UIFont::createDeviceObjects()
{
    TRACE_HERE();
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    if (!screenVertices.buffer &&
        FAILED(device->CreateVertexBuffer(kBufferVertices * sizeof(ScreenVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                          D3DFVF_XYZRHW | D3DFVF_TEX1, D3DPOOL_DEFAULT, &screenVertices.buffer,
                                          nullptr)))
        screenVertices.buffer = nullptr;
    if (!sceneVertices.buffer &&
        FAILED(device->CreateVertexBuffer(kBufferVertices * sizeof(SceneVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                          D3DFVF_XYZ | D3DFVF_TEX1, D3DPOOL_DEFAULT, &sceneVertices.buffer, nullptr)))
        sceneVertices.buffer = nullptr;
    // Filling restarts at the front even when the buffers already existed.
    screenVertices.fillPosition = 0;
    sceneVertices.fillPosition = 0;
    if (!textStates && !textStates2) {
        IDirect3DStateBlock9** blocks[2] = {&textStates, &textStates2};
        for (IDirect3DStateBlock9** block : blocks) {
            if (FAILED(device->BeginStateBlock()))
                continue;
            recordTextStates(device);
            if (FAILED(device->EndStateBlock(block)))
                *block = nullptr;
        }
    }
}

// Default-pool buffers and state blocks must be gone before a Direct3D 9 device can be reset. The
// write pointers are cleared with them because they would point into released buffers.
void UserInterface::UIFont::releaseOwnDeviceObjects()
{
    releaseObject(&screenVertices.buffer);
    releaseObject(&sceneVertices.buffer);
    screenVertices.writePointer = nullptr;
    sceneVertices.writePointer = nullptr;
    screenVertices.fillPosition = 0;
    sceneVertices.fillPosition = 0;
    releaseObject(&textStates);
    releaseObject(&textStates2);
}

void UserInterface::UIFont::releaseDeviceObjects()
{
    getShared().releaseOwnDeviceObjects();
}

void UserInterface::UIFont::restoreDeviceObjects()
{
    getShared().createDeviceObjects();
}

void UserInterface::UIFont::shutdown()
{
    TRACE_HERE();
    releaseOwnDeviceObjects();
    releaseObject(&quadIndices);
    // Each face is unlinked before its deletion, so the list holds no pointer to a deleted face.
    while (faces.getHead()) {
        Face* face = faces.getHead()->unlink();
        delete face;
    }
    dibBits = nullptr;
    for (int i = 0; i < fontNameCount; ++i)
        *fontNames.at(i) = String();
    // A count of 0 makes the next getFontNames enumerate again.
    fontNameCount = 0;
    // The DC goes first: GDI does not delete a bitmap that is still selected into a DC.
    if (dc) {
        DeleteDC(dc);
        dc = nullptr;
    }
    if (dib) {
        DeleteObject(dib);
        dib = nullptr;
    }
}

UserInterface::UIFont::Face* UserInterface::UIFont::create(const String& name, int size, int weight, uint32_t flags,
                                                           float fixedAdvance, const vec2d& haloOffset,
                                                           float haloExponent, const Color& backgroundColour)
{
    Face::Arguments arguments;
    arguments.name = name;
    arguments.weight = weight;
    arguments.flags = flags;
    arguments.fixedAdvance = fixedAdvance;
    arguments.haloOffset = haloOffset;
    arguments.haloExponent = haloExponent;
    arguments.backgroundColour = backgroundColour;
    Face* face = new Face(this, size, arguments);
    faces.append(face);
    return face;
}

void UserInterface::UIFont::release(Face* face)
{
    for (SCList<Face>::Node* node = faces.getHead(); node; node = node->next) {
        if (node->element == face) {
            node->unlink();
            face->clear();
            delete face;
            return;
        }
    }
}

bool UserInterface::UIFont::addFontResource(int resourceId)
{
    Resource resource(static_cast<uint16_t>(resourceId), MAKEINTRESOURCEW(10));
    if (!resource.isOpen() || !resource.data() || resource.size() <= 0)
        return false;
    DWORD fonts = 0;
    // The handle is not kept, so the font stays available until the process ends.
    HANDLE handle = AddFontMemResourceEx(const_cast<uint8_t*>(resource.data()), static_cast<DWORD>(resource.size()),
                                         nullptr, &fonts);
    return handle != nullptr;
}

// Returns 1 in every case, as 0 would stop the enumeration. The linear search drops a family
// reported again for another character set, and a name that gets no array slot is left out of the
// count.
int CALLBACK UserInterface::UIFont::fontEnumProc(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM data)
{
    UIFont* self = reinterpret_cast<UIFont*>(data);
    const wchar_t* faceName = font->lfFaceName;
    for (int i = 0; i < self->fontNameCount; ++i) {
        if (wcscmp(self->fontNames.at(i)->getText(), faceName) == 0)
            return 1;
    }
    String* slot = self->fontNames.at(self->fontNameCount);
    if (slot) {
        *slot = faceName;
        ++self->fontNameCount;
    }
    return 1;
}

DynArray<String>& UserInterface::UIFont::getFontNames()
{
    if (fontNameCount == 0) {
        HDC screen = GetDC(nullptr);
        if (screen) {
            LOGFONTW wanted;
            ZeroMemory(&wanted, sizeof(wanted));
            // DEFAULT_CHARSET asks for all character sets, which is why one family can be reported
            // several times.
            wanted.lfCharSet = DEFAULT_CHARSET;
            EnumFontFamiliesExW(screen, &wanted, reinterpret_cast<FONTENUMPROCW>(fontEnumProc),
                                reinterpret_cast<LPARAM>(this), 0);
            ReleaseDC(nullptr, screen);
        }
    }
    return fontNames;
}
