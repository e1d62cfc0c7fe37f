// A device that stands in for the engine's device while a shader callback runs: every call goes
// on to the real device, and every state the recording thread sets (the kinds a state block
// records) is noted, so that two recordings can be told to cover the same states. One lasting
// object: a pointer to it taken meanwhile stays usable.
#pragma once

#include <d3d9.h>
#include <stdint.h>

#include <vector>

// Sits between a shader callback and the Direct3D 9 device. Recording starts with attach, which
// supplies the real device, a list for keys and optionally a list for call bytes; from then on the
// setting methods pass through note or noteRange as well as reaching the device. Getters, creators
// and draws add no state of their own. Afterwards normalize brings two key lists into one form so
// that they can be compared, while the call bytes keep their order because a later call can
// override an earlier one. As the interface is purely abstract, each of its methods needs an
// override here, or the class could not be instantiated.
class NotingDevice : public IDirect3DDevice9
{
public:
    // One noted state: its kind in the top bits, then its index (stage, register, light) and
    // its type.
    typedef uint64_t Key;

    // With real null there is nothing to forward to, so attach has to come before the first device
    // call. Null lists mean that nothing is noted.
    NotingDevice() : real(nullptr), keys(nullptr), calls(nullptr), thread(0) {}

    // Forwards to device from now on; notes what this thread sets into noted (nothing when null;
    // emptied when memory runs out). With values, each setting call also goes there in order,
    // with its values: two equal lists set the same states to the same values (a call whose
    // result depends on the states before, a multiplied transform, makes its list unlike any
    // other).
    void attach(IDirect3DDevice9* device, std::vector<Key>* noted, std::vector<uint8_t>* values = nullptr);

    // The keys sorted, each once.
    static void normalize(std::vector<Key>& keys);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    // The class has no count field of its own, so the number returned cannot describe this
    // object's lifetime; forwarded, it is the real device's count.
    ULONG STDMETHODCALLTYPE AddRef() override;
    // Must balance AddRef on the real device. It cannot serve to destroy this object, which has to
    // outlive the pointers taken to it whatever the count says.
    ULONG STDMETHODCALLTYPE Release() override;

    // Device and swap chains
    HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override;
    UINT STDMETHODCALLTYPE GetAvailableTextureMem() override;
    HRESULT STDMETHODCALLTYPE EvictManagedResources() override;
    // By the COM rule the caller receives a reference and must release it; the same holds for the
    // other getters and creators here that hand out an interface.
    HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D9** d3d) override;
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT STDMETHODCALLTYPE GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT STDMETHODCALLTYPE GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override;
    HRESULT STDMETHODCALLTYPE SetCursorProperties(UINT x, UINT y, IDirect3DSurface9* bitmap) override;
    void STDMETHODCALLTYPE SetCursorPosition(int x, int y, DWORD flags) override;
    WINBOOL STDMETHODCALLTYPE ShowCursor(WINBOOL show) override;
    HRESULT STDMETHODCALLTYPE CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters,
                                                        IDirect3DSwapChain9** swapChain) override;
    HRESULT STDMETHODCALLTYPE GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain) override;
    UINT STDMETHODCALLTYPE GetNumberOfSwapChains() override;
    // A successful Reset puts the device's states back to their defaults without any setting call,
    // so states noted earlier no longer describe what the device holds.
    HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT STDMETHODCALLTYPE Present(const RECT* source, const RECT* destination, HWND window,
                                      const RGNDATA* dirty) override;
    HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                                            IDirect3DSurface9** surface) override;
    HRESULT STDMETHODCALLTYPE GetRasterStatus(UINT swapChain, D3DRASTER_STATUS* status) override;
    HRESULT STDMETHODCALLTYPE SetDialogBoxMode(WINBOOL enable) override;
    void STDMETHODCALLTYPE SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) override;
    void STDMETHODCALLTYPE GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp) override;

    // Resources
    HRESULT STDMETHODCALLTYPE CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) override;
    // A resource made by the real device reports that device from its GetDevice, not this object.
    // Calls made through a device obtained that way go past the noting.
    HRESULT STDMETHODCALLTYPE CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                                  D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** texture,
                                                  HANDLE* shared) override;
    HRESULT STDMETHODCALLTYPE CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DCubeTexture9** texture, HANDLE* shared) override;
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                 IDirect3DVertexBuffer9** buffer, HANDLE* shared) override;
    HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DIndexBuffer9** buffer, HANDLE* shared) override;
    HRESULT STDMETHODCALLTYPE CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                                 D3DMULTISAMPLE_TYPE multiSample, DWORD quality, WINBOOL lockable,
                                                 IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT STDMETHODCALLTYPE CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                        D3DMULTISAMPLE_TYPE multiSample, DWORD quality,
                                                        WINBOOL discard, IDirect3DSurface9** surface,
                                                        HANDLE* shared) override;
    HRESULT STDMETHODCALLTYPE UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect,
                                            IDirect3DSurface9* destination, const POINT* destinationPoint) override;
    HRESULT STDMETHODCALLTYPE UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) override;
    HRESULT STDMETHODCALLTYPE GetRenderTargetData(IDirect3DSurface9* target, IDirect3DSurface9* destination) override;
    HRESULT STDMETHODCALLTYPE GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destination) override;
    HRESULT STDMETHODCALLTYPE StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                                          IDirect3DSurface9* destination, const RECT* destinationRect,
                                          D3DTEXTUREFILTERTYPE filter) override;
    HRESULT STDMETHODCALLTYPE ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override;
    HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                          IDirect3DSurface9** surface, HANDLE* shared) override;
    // Render targets are not among the states a state block records. Setting target 0 also resets
    // the viewport and the scissor rectangle to the whole target, though neither SetViewport nor
    // SetScissorRect is called.
    HRESULT STDMETHODCALLTYPE SetRenderTarget(DWORD index, IDirect3DSurface9* target) override;
    HRESULT STDMETHODCALLTYPE GetRenderTarget(DWORD index, IDirect3DSurface9** target) override;
    // Like the render targets, the depth surface lies outside what a state block records.
    HRESULT STDMETHODCALLTYPE SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT STDMETHODCALLTYPE GetDepthStencilSurface(IDirect3DSurface9** surface) override;

    // Scenes and states
    HRESULT STDMETHODCALLTYPE BeginScene() override;
    HRESULT STDMETHODCALLTYPE EndScene() override;
    HRESULT STDMETHODCALLTYPE Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                                    DWORD stencil) override;
    // The state number is what tells one matrix from another. World matrices start at 256, so
    // D3DTS_WORLDMATRIX(3) is 259, and the index range must reach beyond the small numbers of view
    // and projection. The value is 16 floats, 64 bytes.
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    // The same argument can give different states: multiplying by a scale of 3 turns a scale of 2
    // into 6 but a scale of 5 into 15. Equal bytes therefore prove nothing for this call, unlike
    // for SetTransform.
    HRESULT STDMETHODCALLTYPE MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    // There is one viewport per device, so the kind alone identifies the state and no index or
    // type is needed to tell it apart.
    HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL9* material) override;
    // The caller picks the light numbers freely and they need not be consecutive, so the index is
    // not bounded by the number of lights that can be active at once.
    HRESULT STDMETHODCALLTYPE SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT STDMETHODCALLTYPE GetLight(DWORD index, D3DLIGHT9* light) override;
    // Whether a light is on is separate from its properties: a recording that only enables light 2
    // does not cover the same states as one that only calls SetLight for it.
    HRESULT STDMETHODCALLTYPE LightEnable(DWORD index, WINBOOL enable) override;
    HRESULT STDMETHODCALLTYPE GetLightEnable(DWORD index, WINBOOL* enable) override;
    HRESULT STDMETHODCALLTYPE SetClipPlane(DWORD index, const float* plane) override;
    HRESULT STDMETHODCALLTYPE GetClipPlane(DWORD index, float* plane) override;
    // Some states carry a float's bits in the DWORD, for example 1.0f as 0x3F800000. A comparison
    // of bytes thus sees 0.0f and -0.0f as different values.
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT STDMETHODCALLTYPE CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** block) override;
    // Until EndStateBlock, Direct3D records the setting calls into the block instead of applying
    // them, so a getter called in between still reports the device's earlier value.
    HRESULT STDMETHODCALLTYPE BeginStateBlock() override;
    // Ends the recording begun by BeginStateBlock and gives the caller the block, which it must
    // release. Setting calls after this act on the device again.
    HRESULT STDMETHODCALLTYPE EndStateBlock(IDirect3DStateBlock9** block) override;
    HRESULT STDMETHODCALLTYPE SetClipStatus(const D3DCLIPSTATUS9* status) override;
    HRESULT STDMETHODCALLTYPE GetClipStatus(D3DCLIPSTATUS9* status) override;
    HRESULT STDMETHODCALLTYPE GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    // Stages are not just 0 to 15: the vertex samplers start at D3DVERTEXTEXTURESAMPLER0, which is
    // 257. A null texture unbinds the stage and is itself a state to set.
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    // It takes both numbers to name the state: stage 1 with type 4 is not stage 4 with type 1,
    // which is why a key holds index and type separately.
    HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT STDMETHODCALLTYPE GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    // Sampler numbers follow the same scheme as the stages of SetTexture, but filtering and
    // addressing are states apart from the texture bound there.
    HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT STDMETHODCALLTYPE ValidateDevice(DWORD* passes) override;
    HRESULT STDMETHODCALLTYPE SetPaletteEntries(UINT palette, const PALETTEENTRY* entries) override;
    HRESULT STDMETHODCALLTYPE GetPaletteEntries(UINT palette, PALETTEENTRY* entries) override;
    HRESULT STDMETHODCALLTYPE SetCurrentTexturePalette(UINT palette) override;
    HRESULT STDMETHODCALLTYPE GetCurrentTexturePalette(UINT* palette) override;
    HRESULT STDMETHODCALLTYPE SetScissorRect(const RECT* rect) override;
    HRESULT STDMETHODCALLTYPE GetScissorRect(RECT* rect) override;
    HRESULT STDMETHODCALLTYPE SetSoftwareVertexProcessing(WINBOOL software) override;
    WINBOOL STDMETHODCALLTYPE GetSoftwareVertexProcessing() override;
    HRESULT STDMETHODCALLTYPE SetNPatchMode(float segments) override;
    float STDMETHODCALLTYPE GetNPatchMode() override;

    // Drawing
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override;
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex,
                                                   UINT vertices, UINT startIndex, UINT count) override;
    // Direct3D leaves stream 0 unset after this draw, so a stream source set before it is gone
    // even though no setting call removed it.
    HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data,
                                              UINT stride) override;
    // Besides stream 0, this draw also leaves the index buffer unset.
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertices, UINT count,
                                                     const void* indices, D3DFORMAT format, const void* data,
                                                     UINT stride) override;
    HRESULT STDMETHODCALLTYPE ProcessVertices(UINT sourceStart, UINT destinationIndex, UINT count,
                                              IDirect3DVertexBuffer9* destination,
                                              IDirect3DVertexDeclaration9* declaration, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                      IDirect3DVertexDeclaration9** declaration) override;
    // Shares one slot with SetFVF: whichever is called last decides the vertex layout, so the
    // order of the two matters.
    HRESULT STDMETHODCALLTYPE SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT STDMETHODCALLTYPE GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override;
    // Replaces the current vertex declaration with one derived from the format code, overriding an
    // earlier SetVertexDeclaration.
    HRESULT STDMETHODCALLTYPE SetFVF(DWORD fvf) override;
    HRESULT STDMETHODCALLTYPE GetFVF(DWORD* fvf) override;
    HRESULT STDMETHODCALLTYPE CreateVertexShader(const DWORD* code, IDirect3DVertexShader9** shader) override;
    HRESULT STDMETHODCALLTYPE SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT STDMETHODCALLTYPE GetVertexShader(IDirect3DVertexShader9** shader) override;
    // Each float register is 4 values wide: start 10 with count 4 covers registers 10 to 13 and
    // reads 16 floats, 64 bytes. Since a key names a register, this covers the same states as two
    // calls for 10 to 11 and 12 to 13.
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantF(UINT start, float* data, UINT count) override;
    // Integer registers are also 4 values wide but form a bank of their own, so integer register 0
    // must not share a key with float register 0.
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantI(UINT start, const int* data, UINT count) override;
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantI(UINT start, int* data, UINT count) override;
    // Boolean registers hold a single value, so start 2 with count 3 reads 3 WINBOOLs, 12 bytes,
    // not 48. Here count is the number of values as well as of registers.
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantB(UINT start, const WINBOOL* data, UINT count) override;
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantB(UINT start, WINBOOL* data, UINT count) override;
    // Buffer, offset and stride are set together as one state of the stream; two calls that differ
    // only in offset cover the same state with different values.
    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT stream, IDirect3DVertexBuffer9* data, UINT offset,
                                              UINT stride) override;
    HRESULT STDMETHODCALLTYPE GetStreamSource(UINT stream, IDirect3DVertexBuffer9** data, UINT* offset,
                                              UINT* stride) override;
    // A state apart from the stream's buffer. The divider also carries the instancing flags in its
    // top bits, so it is not a plain number.
    HRESULT STDMETHODCALLTYPE SetStreamSourceFreq(UINT stream, UINT divider) override;
    HRESULT STDMETHODCALLTYPE GetStreamSourceFreq(UINT stream, UINT* divider) override;
    HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer9* data) override;
    HRESULT STDMETHODCALLTYPE GetIndices(IDirect3DIndexBuffer9** data) override;
    HRESULT STDMETHODCALLTYPE CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** shader) override;
    HRESULT STDMETHODCALLTYPE SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT STDMETHODCALLTYPE GetPixelShader(IDirect3DPixelShader9** shader) override;
    // The pixel shader's registers are separate from the vertex shader's, so the same start and
    // count mean different states in the two families of methods.
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantF(UINT start, float* data, UINT count) override;
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantI(UINT start, const int* data, UINT count) override;
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantI(UINT start, int* data, UINT count) override;
    // One value per register, as with the vertex shader's booleans.
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantB(UINT start, const WINBOOL* data, UINT count) override;
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantB(UINT start, WINBOOL* data, UINT count) override;
    HRESULT STDMETHODCALLTYPE DrawRectPatch(UINT handle, const float* segments,
                                            const D3DRECTPATCH_INFO* info) override;
    HRESULT STDMETHODCALLTYPE DrawTriPatch(UINT handle, const float* segments, const D3DTRIPATCH_INFO* info) override;
    HRESULT STDMETHODCALLTYPE DeletePatch(UINT handle) override;
    HRESULT STDMETHODCALLTYPE CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override;

private:
    // call tells the setting methods apart; value and size are the bytes of its values.
    void note(unsigned kind, uint32_t index, uint32_t type, uint32_t call, const void* value, size_t size);
    // A range of shader constant registers, each of width values.
    void noteRange(unsigned kind, UINT start, UINT count, uint32_t call, const void* values, size_t width);

    // Null until the first attach. A later attach can change it while this object's address stays
    // the same, which is what lets callers keep their pointer.
    IDirect3DDevice9* real;
    // Points at the list given to attach, not at a copy, so that list must live until another
    // attach replaces it. Keys may repeat and stand in no useful order until normalize turns, say,
    // 7, 3, 7 into 3, 7.
    std::vector<Key>* keys;
    // Null unless attach was given values; the list must live as long as the key list. It is raw
    // bytes, so it holds no reference on a texture, buffer or shader whose pointer it contains,
    // and such a pointer identifies the object only while that object lives.
    std::vector<uint8_t>* calls;
    // Tells the recording thread from others that may use the device meanwhile. Their calls must
    // still be forwarded, but noting them would mix foreign states into the recording and let two
    // threads grow the same vector at once.
    DWORD thread;
};
