// Every call goes on to the real device; the setters note their state first.
#include "render/NotingDevice.h"

#include <algorithm>
#include <new>

namespace {

// The kinds of noted states.
enum : unsigned {
    // Each kind fills the top byte of a key, so the values must stay below 256 and unique.
    // Starting at 1 keeps a key from ever being 0, and sorted keys come out grouped in this order,
    // render states first.
    kRender = 1,
    kStage,
    kSampler,
    kTexture,
    kTransform,
    kMaterial,
    kLight,
    kLightEnable,
    kClipPlane,
    kViewport,
    kScissor,
    kClipStatus,
    // Shared by two setters. SetPaletteEntries notes the palette number as index with type 1,
    // SetCurrentTexturePalette notes index 0 with type 0; without the differing type, filling
    // palette 0 and choosing the current palette would look like one state.
    kPalette,
    // SetFVF and SetVertexDeclaration both note this kind with index 0, so a normalized set of
    // keys holds one entry for either. The call number still tells them apart in the list of
    // calls.
    kVertexFormat,
    kVertexShader,
    kPixelShader,
    kVertexConstantF,
    kVertexConstantI,
    kVertexConstantB,
    kPixelConstantF,
    kPixelConstantI,
    kPixelConstantB,
    kStream,
    kStreamFrequency,
    kIndices,
    kPatchMode,
    kSoftwareProcessing,
};

} // namespace

// Sorts so that equal keys become neighbours, because std::unique drops only adjacent duplicates.
// What remains is a set: two lists that touched the same states in different order or number
// compare equal afterwards. For example 5, 3, 5 becomes 3, 5. The parameter hides the member of
// the same name, so the noted list itself changes only when it is passed in.
void NotingDevice::normalize(std::vector<Key>& keys)
{
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

// Sets where calls go and what is noted. Either list may be null, which turns that form of noting
// off; with both null the object only forwards. No reference to the device is taken and the lists
// stay the caller's, so all of them must remain valid while calls are made. The lists are not
// cleared here, so what they already hold stays in front of new entries.
void NotingDevice::attach(IDirect3DDevice9* device, std::vector<Key>* noted, std::vector<uint8_t>* values)
{
    real = device;
    keys = noted;
    calls = values;
    // Only the attaching thread is noted, so attach has to be called on the thread whose calls
    // matter.
    thread = GetCurrentThreadId();
}

// Records one state change in up to two forms. keys receives only which state was touched; calls
// receives the whole change as a run of bytes: four for the call number, eight for the key, then
// the value. SetRenderState(D3DRS_ZENABLE, 1) thus adds the key 0x0100000000000007 and 16 bytes.
// Two call lists that are equal byte for byte describe the same setters with the same noted values
// in the same order.
void NotingDevice::note(unsigned kind, uint32_t index, uint32_t type, uint32_t call, const void* value, size_t size)
{
    // Calls from other threads still reach the device; they are left out here because the lists
    // have no lock and would mix the two sequences.
    if (GetCurrentThreadId() != thread)
        return;
    // kind takes bits 56 to 63, index bits 24 to 55 and type the low 24. SetSamplerState(1,
    // D3DSAMP_MAGFILTER, ...) gives 0x0300000001000005. The mask keeps a large type from running
    // into index.
    const Key key = Key(kind) << 56 | Key(index) << 24 | Key(type & 0xFFFFFFu);
    if (keys) {
        try {
            keys->push_back(key);
        } catch (const std::bad_alloc&) {
            // Without every state the set is unknown.
            keys->clear();
            // The null pointer stops further keys until the next attach, so the caller finds an
            // empty list, not a partial one. calls goes on independently.
            keys = nullptr;
        }
    }
    if (calls) {
        try {
            const uint8_t* k = reinterpret_cast<const uint8_t*>(&key);
            const uint8_t* c = reinterpret_cast<const uint8_t*>(&call);
            // The call number tells setters of one key apart, SetFVF from SetVertexDeclaration or
            // SetTransform from MultiplyTransform, whose values differ in size or meaning.
            calls->insert(calls->end(), c, c + sizeof call);
            calls->insert(calls->end(), k, k + sizeof key);
            const uint8_t* v = static_cast<const uint8_t*>(value);
            // A null value is noted as a single zero byte, so the call still leaves an entry; size
            // is ignored then.
            if (v)
                calls->insert(calls->end(), v, v + size);
            else
                calls->push_back(0);
        } catch (const std::bad_alloc&) {
            // An incomplete list would look like another: none at all is like no other.
            calls->clear();
            // A failure may come between two inserts and leave half an entry, which is why the
            // whole list goes. Further calls add nothing until attach.
            calls = nullptr;
        }
    }
}

// Notes each register of a constant upload on its own, so that overlapping uploads share keys.
// Start 4 with count 2 of float vectors notes registers 4 and 5 with 16 bytes each, the second
// read at offset 16. As the call number belongs to the setter, one upload of two registers leaves
// the same bytes as two uploads of one. A count of 0 notes nothing.
void NotingDevice::noteRange(unsigned kind, UINT start, UINT count, uint32_t call, const void* values, size_t width)
{
    const uint8_t* v = static_cast<const uint8_t*>(values);
    for (UINT i = 0; i < count; ++i)
        note(kind, start + i, 0, call, v ? v + i * width : nullptr, width);
}

namespace {

// The value of a multiplied transform depends on the transform before: a number no other call
// list holds.
uint64_t nextUnique()
{
    // One counter serves all devices and is never reset, so numbers from different lists differ as
    // well; the first one handed out is 1.
    static uint64_t counter = 0;
    return ++counter;
}

} // namespace

// PASS forwards a call untouched and is for what has no noted state: queries, creation, drawing,
// targets. NOTE notes first and then forwards, returning the device's own result, so a setter the
// device refuses is noted as well. __LINE__ serves as the call number: it is the same for one
// macro use on every call but differs between uses, provided no two setters share a source line.
// The numbers move when lines are added or removed above, so call lists compare only within one
// build. Forwarding goes through real, so attach must have supplied a device first.
#define PASS(result, name, parameters, arguments)                                                                     \
    result STDMETHODCALLTYPE NotingDevice::name parameters { return real->name arguments; }
// value, size: the bytes of the call's values.
#define NOTE(result, name, parameters, arguments, kind, index, type, value, size)                                      \
    result STDMETHODCALLTYPE NotingDevice::name parameters                                                            \
    {                                                                                                                  \
        note(kind, index, type, __LINE__, value, size);                                                                \
        return real->name arguments;                                                                                   \
    }
// width: the values of one register.
#define NOTE_RANGE(name, type, kind, width)                                                                            \
    HRESULT STDMETHODCALLTYPE NotingDevice::name(UINT start, const type* data, UINT count)                            \
    {                                                                                                                  \
        noteRange(kind, start, count, __LINE__, data, (width) * sizeof(type));                                         \
        return real->name(start, data, count);                                                                         \
    }

// The reference count is the real device's own: AddRef and Release neither count nor delete this
// object, so its owner has to manage its lifetime separately.
PASS(HRESULT, QueryInterface, (REFIID riid, void** object), (riid, object))
PASS(ULONG, AddRef, (), ())
PASS(ULONG, Release, (), ())
PASS(HRESULT, TestCooperativeLevel, (), ())
PASS(UINT, GetAvailableTextureMem, (), ())
PASS(HRESULT, EvictManagedResources, (), ())
PASS(HRESULT, GetDirect3D, (IDirect3D9** d3d), (d3d))
PASS(HRESULT, GetDeviceCaps, (D3DCAPS9* caps), (caps))
PASS(HRESULT, GetDisplayMode, (UINT swapChain, D3DDISPLAYMODE* mode), (swapChain, mode))
PASS(HRESULT, GetCreationParameters, (D3DDEVICE_CREATION_PARAMETERS* parameters), (parameters))
PASS(HRESULT, SetCursorProperties, (UINT x, UINT y, IDirect3DSurface9* bitmap), (x, y, bitmap))
PASS(void, SetCursorPosition, (int x, int y, DWORD flags), (x, y, flags))
PASS(WINBOOL, ShowCursor, (WINBOOL show), (show))
PASS(HRESULT, CreateAdditionalSwapChain, (D3DPRESENT_PARAMETERS* parameters, IDirect3DSwapChain9** swapChain),
     (parameters, swapChain))
PASS(HRESULT, GetSwapChain, (UINT index, IDirect3DSwapChain9** swapChain), (index, swapChain))
PASS(UINT, GetNumberOfSwapChains, (), ())
PASS(HRESULT, Reset, (D3DPRESENT_PARAMETERS* parameters), (parameters))
PASS(HRESULT, Present, (const RECT* source, const RECT* destination, HWND window, const RGNDATA* dirty),
     (source, destination, window, dirty))
PASS(HRESULT, GetBackBuffer, (UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface),
     (swapChain, index, type, surface))
PASS(HRESULT, GetRasterStatus, (UINT swapChain, D3DRASTER_STATUS* status), (swapChain, status))
PASS(HRESULT, SetDialogBoxMode, (WINBOOL enable), (enable))
PASS(void, SetGammaRamp, (UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp), (swapChain, flags, ramp))
PASS(void, GetGammaRamp, (UINT swapChain, D3DGAMMARAMP* ramp), (swapChain, ramp))

PASS(HRESULT, CreateTexture,
     (UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture,
      HANDLE* shared),
     (width, height, levels, usage, format, pool, texture, shared))
PASS(HRESULT, CreateVolumeTexture,
     (UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
      IDirect3DVolumeTexture9** texture, HANDLE* shared),
     (width, height, depth, levels, usage, format, pool, texture, shared))
PASS(HRESULT, CreateCubeTexture,
     (UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DCubeTexture9** texture,
      HANDLE* shared),
     (edge, levels, usage, format, pool, texture, shared))
PASS(HRESULT, CreateVertexBuffer,
     (UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer, HANDLE* shared),
     (length, usage, fvf, pool, buffer, shared))
PASS(HRESULT, CreateIndexBuffer,
     (UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer, HANDLE* shared),
     (length, usage, format, pool, buffer, shared))
PASS(HRESULT, CreateRenderTarget,
     (UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD quality, WINBOOL lockable,
      IDirect3DSurface9** surface, HANDLE* shared),
     (width, height, format, multiSample, quality, lockable, surface, shared))
PASS(HRESULT, CreateDepthStencilSurface,
     (UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD quality, WINBOOL discard,
      IDirect3DSurface9** surface, HANDLE* shared),
     (width, height, format, multiSample, quality, discard, surface, shared))
PASS(HRESULT, UpdateSurface,
     (IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
      const POINT* destinationPoint),
     (source, sourceRect, destination, destinationPoint))
PASS(HRESULT, UpdateTexture, (IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination),
     (source, destination))
PASS(HRESULT, GetRenderTargetData, (IDirect3DSurface9* target, IDirect3DSurface9* destination), (target, destination))
PASS(HRESULT, GetFrontBufferData, (UINT swapChain, IDirect3DSurface9* destination), (swapChain, destination))
PASS(HRESULT, StretchRect,
     (IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination, const RECT* destinationRect,
      D3DTEXTUREFILTERTYPE filter),
     (source, sourceRect, destination, destinationRect, filter))
PASS(HRESULT, ColorFill, (IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color), (surface, rect, color))
PASS(HRESULT, CreateOffscreenPlainSurface,
     (UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, IDirect3DSurface9** surface, HANDLE* shared),
     (width, height, format, pool, surface, shared))
PASS(HRESULT, SetRenderTarget, (DWORD index, IDirect3DSurface9* target), (index, target))
PASS(HRESULT, GetRenderTarget, (DWORD index, IDirect3DSurface9** target), (index, target))
PASS(HRESULT, SetDepthStencilSurface, (IDirect3DSurface9* surface), (surface))
PASS(HRESULT, GetDepthStencilSurface, (IDirect3DSurface9** surface), (surface))

PASS(HRESULT, BeginScene, (), ())
PASS(HRESULT, EndScene, (), ())
PASS(HRESULT, Clear, (DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil),
     (count, rects, flags, color, z, stencil))
NOTE(HRESULT, SetTransform, (D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix), (state, matrix), kTransform, 0,
     uint32_t(state), matrix, sizeof(D3DMATRIX))
PASS(HRESULT, GetTransform, (D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix), (state, matrix))
HRESULT STDMETHODCALLTYPE NotingDevice::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    // The matrix itself is not noted. Two lists that both multiply therefore differ even for
    // identical matrices, which is the cautious answer, as the starting transform is not known
    // here.
    const uint64_t unique = nextUnique();
    note(kTransform, 0, uint32_t(state), __LINE__, &unique, sizeof unique);
    return real->MultiplyTransform(state, matrix);
}
// Structures such as the viewport, a material or a light are noted by content, copied at the time
// of the call, so the caller may reuse the memory afterwards. Textures, shaders, declarations and
// buffers are noted by address instead, and their contents are not looked at.
NOTE(HRESULT, SetViewport, (const D3DVIEWPORT9* viewport), (viewport), kViewport, 0, 0, viewport, sizeof(D3DVIEWPORT9))
PASS(HRESULT, GetViewport, (D3DVIEWPORT9* viewport), (viewport))
NOTE(HRESULT, SetMaterial, (const D3DMATERIAL9* material), (material), kMaterial, 0, 0, material, sizeof(D3DMATERIAL9))
PASS(HRESULT, GetMaterial, (D3DMATERIAL9* material), (material))
NOTE(HRESULT, SetLight, (DWORD index, const D3DLIGHT9* light), (index, light), kLight, index, 0, light, sizeof(D3DLIGHT9))
PASS(HRESULT, GetLight, (DWORD index, D3DLIGHT9* light), (index, light))
NOTE(HRESULT, LightEnable, (DWORD index, WINBOOL enable), (index, enable), kLightEnable, index, 0, &enable, sizeof enable)
PASS(HRESULT, GetLightEnable, (DWORD index, WINBOOL* enable), (index, enable))
NOTE(HRESULT, SetClipPlane, (DWORD index, const float* plane), (index, plane), kClipPlane, index, 0, plane, 4 * sizeof(float))
PASS(HRESULT, GetClipPlane, (DWORD index, float* plane), (index, plane))
NOTE(HRESULT, SetRenderState, (D3DRENDERSTATETYPE state, DWORD value), (state, value), kRender, 0, uint32_t(state), &value, sizeof value)
PASS(HRESULT, GetRenderState, (D3DRENDERSTATETYPE state, DWORD* value), (state, value))
PASS(HRESULT, CreateStateBlock, (D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** block), (type, block))
PASS(HRESULT, BeginStateBlock, (), ())
PASS(HRESULT, EndStateBlock, (IDirect3DStateBlock9** block), (block))
NOTE(HRESULT, SetClipStatus, (const D3DCLIPSTATUS9* status), (status), kClipStatus, 0, 0, status, sizeof(D3DCLIPSTATUS9))
PASS(HRESULT, GetClipStatus, (D3DCLIPSTATUS9* status), (status))
PASS(HRESULT, GetTexture, (DWORD stage, IDirect3DBaseTexture9** texture), (stage, texture))
NOTE(HRESULT, SetTexture, (DWORD stage, IDirect3DBaseTexture9* texture), (stage, texture), kTexture, stage, 0, &texture, sizeof texture)
PASS(HRESULT, GetTextureStageState, (DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value), (stage, type, value))
NOTE(HRESULT, SetTextureStageState, (DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value), (stage, type, value),
     kStage, stage, uint32_t(type), &value, sizeof value)
PASS(HRESULT, GetSamplerState, (DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value), (sampler, type, value))
NOTE(HRESULT, SetSamplerState, (DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value), (sampler, type, value),
     kSampler, sampler, uint32_t(type), &value, sizeof value)
PASS(HRESULT, ValidateDevice, (DWORD* passes), (passes))
NOTE(HRESULT, SetPaletteEntries, (UINT palette, const PALETTEENTRY* entries), (palette, entries), kPalette, palette, 1, entries, 256 * sizeof(PALETTEENTRY))
PASS(HRESULT, GetPaletteEntries, (UINT palette, PALETTEENTRY* entries), (palette, entries))
NOTE(HRESULT, SetCurrentTexturePalette, (UINT palette), (palette), kPalette, 0, 0, &palette, sizeof palette)
PASS(HRESULT, GetCurrentTexturePalette, (UINT* palette), (palette))
NOTE(HRESULT, SetScissorRect, (const RECT* rect), (rect), kScissor, 0, 0, rect, sizeof(RECT))
PASS(HRESULT, GetScissorRect, (RECT* rect), (rect))
NOTE(HRESULT, SetSoftwareVertexProcessing, (WINBOOL software), (software), kSoftwareProcessing, 0, 0, &software, sizeof software)
PASS(WINBOOL, GetSoftwareVertexProcessing, (), ())
NOTE(HRESULT, SetNPatchMode, (float segments), (segments), kPatchMode, 0, 0, &segments, sizeof segments)
PASS(float, GetNPatchMode, (), ())

PASS(HRESULT, DrawPrimitive, (D3DPRIMITIVETYPE type, UINT start, UINT count), (type, start, count))
PASS(HRESULT, DrawIndexedPrimitive,
     (D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertices, UINT startIndex, UINT count),
     (type, baseVertex, minIndex, vertices, startIndex, count))
PASS(HRESULT, DrawPrimitiveUP, (D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride),
     (type, count, data, stride))
PASS(HRESULT, DrawIndexedPrimitiveUP,
     (D3DPRIMITIVETYPE type, UINT minIndex, UINT vertices, UINT count, const void* indices, D3DFORMAT format,
      const void* data, UINT stride),
     (type, minIndex, vertices, count, indices, format, data, stride))
PASS(HRESULT, ProcessVertices,
     (UINT sourceStart, UINT destinationIndex, UINT count, IDirect3DVertexBuffer9* destination,
      IDirect3DVertexDeclaration9* declaration, DWORD flags),
     (sourceStart, destinationIndex, count, destination, declaration, flags))
PASS(HRESULT, CreateVertexDeclaration,
     (const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration), (elements, declaration))
// A format and a declaration set the same state.
NOTE(HRESULT, SetVertexDeclaration, (IDirect3DVertexDeclaration9* declaration), (declaration), kVertexFormat, 0, 0, &declaration, sizeof declaration)
PASS(HRESULT, GetVertexDeclaration, (IDirect3DVertexDeclaration9** declaration), (declaration))
NOTE(HRESULT, SetFVF, (DWORD fvf), (fvf), kVertexFormat, 0, 0, &fvf, sizeof fvf)
PASS(HRESULT, GetFVF, (DWORD* fvf), (fvf))
PASS(HRESULT, CreateVertexShader, (const DWORD* code, IDirect3DVertexShader9** shader), (code, shader))
NOTE(HRESULT, SetVertexShader, (IDirect3DVertexShader9* shader), (shader), kVertexShader, 0, 0, &shader, sizeof shader)
PASS(HRESULT, GetVertexShader, (IDirect3DVertexShader9** shader), (shader))
NOTE_RANGE(SetVertexShaderConstantF, float, kVertexConstantF, 4)
PASS(HRESULT, GetVertexShaderConstantF, (UINT start, float* data, UINT count), (start, data, count))
NOTE_RANGE(SetVertexShaderConstantI, int, kVertexConstantI, 4)
PASS(HRESULT, GetVertexShaderConstantI, (UINT start, int* data, UINT count), (start, data, count))
NOTE_RANGE(SetVertexShaderConstantB, WINBOOL, kVertexConstantB, 1)
PASS(HRESULT, GetVertexShaderConstantB, (UINT start, WINBOOL* data, UINT count), (start, data, count))
HRESULT STDMETHODCALLTYPE NotingDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* data, UINT offset,
                                                        UINT stride)
{
    // The three arguments are gathered in one block so that note can copy them in a single run of
    // bytes. A pointer followed by two UINTs leaves no padding on 32-bit or 64-bit Windows, 12 or
    // 16 bytes; padding would carry undefined bytes into the list and make equal calls differ.
    struct
    {
        IDirect3DVertexBuffer9* data;
        UINT offset, stride;
    } values = {data, offset, stride};
    note(kStream, stream, 0, __LINE__, &values, sizeof values);
    return real->SetStreamSource(stream, data, offset, stride);
}
// Getters are forwarded, so callers read the device's real state; nothing is answered from the
// lists.
PASS(HRESULT, GetStreamSource, (UINT stream, IDirect3DVertexBuffer9** data, UINT* offset, UINT* stride),
     (stream, data, offset, stride))
NOTE(HRESULT, SetStreamSourceFreq, (UINT stream, UINT divider), (stream, divider), kStreamFrequency, stream, 0, &divider, sizeof divider)
PASS(HRESULT, GetStreamSourceFreq, (UINT stream, UINT* divider), (stream, divider))
NOTE(HRESULT, SetIndices, (IDirect3DIndexBuffer9* data), (data), kIndices, 0, 0, &data, sizeof data)
PASS(HRESULT, GetIndices, (IDirect3DIndexBuffer9** data), (data))
PASS(HRESULT, CreatePixelShader, (const DWORD* code, IDirect3DPixelShader9** shader), (code, shader))
NOTE(HRESULT, SetPixelShader, (IDirect3DPixelShader9* shader), (shader), kPixelShader, 0, 0, &shader, sizeof shader)
PASS(HRESULT, GetPixelShader, (IDirect3DPixelShader9** shader), (shader))
NOTE_RANGE(SetPixelShaderConstantF, float, kPixelConstantF, 4)
PASS(HRESULT, GetPixelShaderConstantF, (UINT start, float* data, UINT count), (start, data, count))
NOTE_RANGE(SetPixelShaderConstantI, int, kPixelConstantI, 4)
PASS(HRESULT, GetPixelShaderConstantI, (UINT start, int* data, UINT count), (start, data, count))
NOTE_RANGE(SetPixelShaderConstantB, WINBOOL, kPixelConstantB, 1)
PASS(HRESULT, GetPixelShaderConstantB, (UINT start, WINBOOL* data, UINT count), (start, data, count))
PASS(HRESULT, DrawRectPatch, (UINT handle, const float* segments, const D3DRECTPATCH_INFO* info),
     (handle, segments, info))
PASS(HRESULT, DrawTriPatch, (UINT handle, const float* segments, const D3DTRIPATCH_INFO* info),
     (handle, segments, info))
PASS(HRESULT, DeletePatch, (UINT handle), (handle))
PASS(HRESULT, CreateQuery, (D3DQUERYTYPE type, IDirect3DQuery9** query), (type, query))
