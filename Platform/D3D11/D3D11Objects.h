#pragma once

#include "Platform/D3D11/D3D11Types.h"

#include <array>
#include <string>
#include <vector>

// In-memory objects of the graphics interface: each counts its references, answers queries for the interfaces
// it has, keeps a debug name and appends every call to the stand-in's call log. Resources are byte arrays sized
// from their descriptions; nothing is rasterised. A call the real interface would refuse fails with its result
// code and is logged; an object whose count reached zero stays known to the stand-in (until it is reset) so that
// a further release is caught instead of touching freed memory.

class ID3D11Device;
class ID3D11Resource;
class IDXGIAdapter;
class IDXGIFactory1;

class D3D11StandInObject
{
public:
    explicit D3D11StandInObject(const char* kind);
    virtual ~D3D11StandInObject();
    D3D11StandInObject(const D3D11StandInObject&) = delete;
    D3D11StandInObject& operator=(const D3D11StandInObject&) = delete;

    UINT AddRef();
    UINT Release();
    HRESULT QueryInterface(REFIID iid, void** object);
    HRESULT SetPrivateData(REFGUID guid, UINT size, const void* data);

    const char* GetKind() const { return m_Kind; }
    UINT GetRefCount() const { return m_RefCount; }
    bool IsAlive() const { return m_RefCount > 0; }
    const std::string& GetDebugName() const { return m_DebugName; }

protected:
    // The interface pointer for a query this object answers, or null.
    virtual void* Interface(REFIID iid);
    // Drops what the object holds once nobody references it.
    virtual void OnFinalRelease() {}

private:
    const char* m_Kind;
    UINT m_RefCount = 1;
    std::string m_DebugName;
};

// Releases a held reference and clears the pointer.
template <typename T> void SafeRelease(T*& object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// One subresource of a texture inside its byte array.
struct D3D11Subresource
{
    size_t offset;
    UINT rowPitch;
    UINT depthPitch;
    UINT width;
    UINT height;
    UINT depth;
};

class ID3D11Resource : public D3D11StandInObject
{
public:
    enum Dimension
    {
        kBuffer,
        kTexture2D,
        kTexture3D,
    };
    ID3D11Resource(const char* kind, Dimension dimension) : D3D11StandInObject(kind), m_Dimension(dimension) {}

    Dimension GetDimension() const { return m_Dimension; }
    // Stand-in access for tests: the bytes and the layout of each subresource.
    std::vector<uint8_t>& GetBytes() { return m_Bytes; }
    const std::vector<D3D11Subresource>& GetSubresources() const { return m_Subresources; }
    DXGI_FORMAT GetFormat() const { return m_Format; }
    UINT GetUsage() const { return m_Usage; }
    UINT GetCPUAccess() const { return m_CPUAccess; }
    UINT GetBindFlags() const { return m_BindFlags; }
    int GetMappedSubresource() const { return m_Mapped; }
    void SetMappedSubresource(int index) { m_Mapped = index; }

protected:
    void* Interface(REFIID iid) override;
    void OnFinalRelease() override;
    // Lays out mips x slices subresources of a (possibly block-compressed) format; false when too large.
    bool Layout(DXGI_FORMAT format, UINT width, UINT height, UINT depth, UINT mips, UINT slices, UINT samples);

    Dimension m_Dimension;
    DXGI_FORMAT m_Format = DXGI_FORMAT_UNKNOWN;
    UINT m_Usage = 0;
    UINT m_CPUAccess = 0;
    UINT m_BindFlags = 0;
    int m_Mapped = -1;
    std::vector<uint8_t> m_Bytes;
    std::vector<D3D11Subresource> m_Subresources;
};

class ID3D11Texture2D : public ID3D11Resource
{
public:
    ID3D11Texture2D() : ID3D11Resource("ID3D11Texture2D", kTexture2D) {}
    bool Initialize(const D3D11_TEXTURE2D_DESC& desc);
    void GetDesc(D3D11_TEXTURE2D_DESC* desc) const { *desc = m_Desc; }
    const D3D11_TEXTURE2D_DESC& Desc() const { return m_Desc; }

protected:
    void* Interface(REFIID iid) override;

private:
    D3D11_TEXTURE2D_DESC m_Desc{};
};

class ID3D11Texture3D : public ID3D11Resource
{
public:
    ID3D11Texture3D() : ID3D11Resource("ID3D11Texture3D", kTexture3D) {}
    bool Initialize(const D3D11_TEXTURE3D_DESC& desc);
    void GetDesc(D3D11_TEXTURE3D_DESC* desc) const { *desc = m_Desc; }

protected:
    void* Interface(REFIID iid) override;

private:
    D3D11_TEXTURE3D_DESC m_Desc{};
};

class ID3D11Buffer : public ID3D11Resource
{
public:
    ID3D11Buffer() : ID3D11Resource("ID3D11Buffer", kBuffer) {}
    bool Initialize(const D3D11_BUFFER_DESC& desc);
    void GetDesc(D3D11_BUFFER_DESC* desc) const { *desc = m_Desc; }

protected:
    void* Interface(REFIID iid) override;

private:
    D3D11_BUFFER_DESC m_Desc{};
};

// A view keeps its resource alive.
class ID3D11View : public D3D11StandInObject
{
public:
    ID3D11View(const char* kind, ID3D11Resource* resource);
    // Adds a reference to the resource, as the interface does.
    void GetResource(ID3D11Resource** resource);
    ID3D11Resource* PeekResource() const { return m_Resource; }

protected:
    void OnFinalRelease() override;

private:
    ID3D11Resource* m_Resource;
};

class ID3D11ShaderResourceView : public ID3D11View
{
public:
    ID3D11ShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC& desc)
        : ID3D11View("ID3D11ShaderResourceView", resource), m_Desc(desc)
    {
    }
    void GetDesc(D3D11_SHADER_RESOURCE_VIEW_DESC* desc) const { *desc = m_Desc; }

private:
    D3D11_SHADER_RESOURCE_VIEW_DESC m_Desc;
};

class ID3D11RenderTargetView : public ID3D11View
{
public:
    ID3D11RenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC& desc)
        : ID3D11View("ID3D11RenderTargetView", resource), m_Desc(desc)
    {
    }
    void GetDesc(D3D11_RENDER_TARGET_VIEW_DESC* desc) const { *desc = m_Desc; }

private:
    D3D11_RENDER_TARGET_VIEW_DESC m_Desc;
};

class ID3D11DepthStencilView : public ID3D11View
{
public:
    ID3D11DepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC& desc)
        : ID3D11View("ID3D11DepthStencilView", resource), m_Desc(desc)
    {
    }
    void GetDesc(D3D11_DEPTH_STENCIL_VIEW_DESC* desc) const { *desc = m_Desc; }

private:
    D3D11_DEPTH_STENCIL_VIEW_DESC m_Desc;
};

class ID3D11UnorderedAccessView : public ID3D11View
{
public:
    explicit ID3D11UnorderedAccessView(ID3D11Resource* resource) : ID3D11View("ID3D11UnorderedAccessView", resource) {}
};

// A shader object of one stage: the bytecode it was made from, kept as opaque bytes.
class D3D11ShaderObject : public D3D11StandInObject
{
public:
    D3D11ShaderObject(const char* kind, const void* bytecode, size_t length)
        : D3D11StandInObject(kind),
          m_Bytecode(static_cast<const uint8_t*>(bytecode), static_cast<const uint8_t*>(bytecode) + length)
    {
    }
    const std::vector<uint8_t>& GetBytecode() const { return m_Bytecode; }

private:
    std::vector<uint8_t> m_Bytecode;
};

#define D3D11_SHADER_CLASS(name)                                                                                       \
    class name : public D3D11ShaderObject                                                                              \
    {                                                                                                                  \
    public:                                                                                                            \
        name(const void* bytecode, size_t length) : D3D11ShaderObject(#name, bytecode, length) {}                      \
    };
D3D11_SHADER_CLASS(ID3D11VertexShader)
D3D11_SHADER_CLASS(ID3D11PixelShader)
D3D11_SHADER_CLASS(ID3D11GeometryShader)
D3D11_SHADER_CLASS(ID3D11HullShader)
D3D11_SHADER_CLASS(ID3D11DomainShader)
#undef D3D11_SHADER_CLASS
class ID3D11ClassLinkage;
class ID3D11ClassInstance;

class ID3D11SamplerState : public D3D11StandInObject
{
public:
    explicit ID3D11SamplerState(const D3D11_SAMPLER_DESC& desc) : D3D11StandInObject("ID3D11SamplerState"), m_Desc(desc)
    {
    }
    void GetDesc(D3D11_SAMPLER_DESC* desc) const { *desc = m_Desc; }

private:
    D3D11_SAMPLER_DESC m_Desc;
};

// Queries are numbered in creation order (from 1) so that the log tells them apart. An event query answers
// "not yet" for as many polls after its End as the configuration says (negative: never signalled).
class ID3D11Query : public D3D11StandInObject
{
public:
    ID3D11Query(const D3D11_QUERY_DESC& desc, UINT serial, int pendingPolls)
        : D3D11StandInObject("ID3D11Query"), m_Desc(desc), m_Serial(serial), m_PendingPolls(pendingPolls)
    {
    }
    void GetDesc(D3D11_QUERY_DESC* desc) const { *desc = m_Desc; }
    UINT GetSerial() const { return m_Serial; }
    bool IsEnded() const { return m_Ended; }
    void MarkEnded() { m_Ended = true; }
    // One poll: true when signalled.
    bool Poll();

private:
    D3D11_QUERY_DESC m_Desc;
    UINT m_Serial;
    int m_PendingPolls;
    bool m_Ended = false;
};

// Fixed-function state objects: their descriptions only.
template <typename Desc> class D3D11StateObject : public D3D11StandInObject
{
public:
    D3D11StateObject(const char* kind, const Desc& desc) : D3D11StandInObject(kind), m_Desc(desc) {}
    void GetDesc(Desc* desc) const { *desc = m_Desc; }

private:
    Desc m_Desc;
};

class ID3D11BlendState : public D3D11StateObject<D3D11_BLEND_DESC1>
{
public:
    // The 11.1 description; made by CreateBlendState it has no logic operation.
    explicit ID3D11BlendState(const D3D11_BLEND_DESC1& desc) : D3D11StateObject("ID3D11BlendState", desc) {}
};
using ID3D11BlendState1 = ID3D11BlendState;

class ID3D11DepthStencilState : public D3D11StateObject<D3D11_DEPTH_STENCIL_DESC>
{
public:
    explicit ID3D11DepthStencilState(const D3D11_DEPTH_STENCIL_DESC& desc)
        : D3D11StateObject("ID3D11DepthStencilState", desc)
    {
    }
};

class ID3D11RasterizerState : public D3D11StateObject<D3D11_RASTERIZER_DESC>
{
public:
    explicit ID3D11RasterizerState(const D3D11_RASTERIZER_DESC& desc) : D3D11StateObject("ID3D11RasterizerState", desc)
    {
    }
};

// One input element as the layout keeps it (the semantic name copied).
struct D3D11InputElement
{
    std::string semantic;
    UINT semanticIndex;
    DXGI_FORMAT format;
    UINT slot;
    UINT offset;
};

class ID3D11InputLayout : public D3D11StandInObject
{
public:
    explicit ID3D11InputLayout(std::vector<D3D11InputElement> elements)
        : D3D11StandInObject("ID3D11InputLayout"), m_Elements(std::move(elements))
    {
    }
    const std::vector<D3D11InputElement>& GetElements() const { return m_Elements; }

private:
    std::vector<D3D11InputElement> m_Elements;
};

// An output of an adapter: a display of the desktop, with the modes it offers.
class IDXGIOutput : public D3D11StandInObject
{
public:
    IDXGIOutput(int adapter, int index) : D3D11StandInObject("IDXGIOutput"), m_Adapter(adapter), m_Index(index) {}
    int GetIndex() const { return m_Index; }
    HRESULT GetDesc(DXGI_OUTPUT_DESC* desc);
    // Without an array: the number of modes of the format in *count. With one: at most *count modes, and
    // DXGI_ERROR_MORE_DATA when the format has more.
    HRESULT GetDisplayModeList(DXGI_FORMAT format, UINT flags, UINT* count, DXGI_MODE_DESC* modes);

private:
    int m_Adapter;
    int m_Index;
};

class IDXGIAdapter : public D3D11StandInObject
{
public:
    IDXGIAdapter(IDXGIFactory1* factory, int index);
    HRESULT GetDesc(DXGI_ADAPTER_DESC* desc);
    HRESULT EnumOutputs(UINT index, IDXGIOutput** output);
    HRESULT GetParent(REFIID iid, void** parent);
    int GetIndex() const { return m_Index; }

protected:
    void* Interface(REFIID iid) override;
    void OnFinalRelease() override;

private:
    IDXGIFactory1* m_Factory;
    int m_Index;
};

// Window-side buffers of one window; the buffer texture belongs to the swap chain.
class IDXGISwapChain : public D3D11StandInObject
{
public:
    IDXGISwapChain(ID3D11Device* device, const DXGI_SWAP_CHAIN_DESC1& desc, HWND window, bool madeAsVersion1);
    bool CreateBuffer();
    HRESULT GetBuffer(UINT buffer, REFIID iid, void** surface);
    HRESULT ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format, UINT flags);
    HRESULT ResizeTarget(const DXGI_MODE_DESC* mode);
    HRESULT SetFullscreenState(BOOL fullscreen, IDXGIOutput* output);
    HRESULT GetFullscreenState(BOOL* fullscreen, IDXGIOutput** output);
    HRESULT GetDesc1(DXGI_SWAP_CHAIN_DESC1* desc);
    HRESULT Present(UINT syncInterval, UINT flags);
    const DXGI_SWAP_CHAIN_DESC1& Desc() const { return m_Desc; }
    HWND GetOutputWindow() const { return m_Window; }
    ID3D11Texture2D* PeekBuffer() const { return m_Buffer; }

protected:
    void* Interface(REFIID iid) override;
    void OnFinalRelease() override;

private:
    ID3D11Device* m_Device;
    DXGI_SWAP_CHAIN_DESC1 m_Desc;
    HWND m_Window;
    bool m_Version1;
    BOOL m_Fullscreen = 0;
    ID3D11Texture2D* m_Buffer = nullptr;
};
using IDXGISwapChain1 = IDXGISwapChain;

class IDXGIFactory1 : public D3D11StandInObject
{
public:
    IDXGIFactory1() : D3D11StandInObject("IDXGIFactory") {}
    HRESULT EnumAdapters(UINT index, IDXGIAdapter** adapter);
    HRESULT CreateSwapChain(ID3D11Device* device, DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain);
    // The DXGI 1.2 interface.
    HRESULT CreateSwapChainForHwnd(ID3D11Device* device, HWND window, const DXGI_SWAP_CHAIN_DESC1* desc,
                                   const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreenDesc, IDXGIOutput* restrictToOutput,
                                   IDXGISwapChain1** swapChain);
    HRESULT MakeWindowAssociation(HWND window, UINT flags);
    BOOL IsWindowedStereoEnabled();

protected:
    void* Interface(REFIID iid) override;
};
using IDXGIFactory = IDXGIFactory1;
using IDXGIFactory2 = IDXGIFactory1;

constexpr int kD3D11StageCount = 5; // vertex, pixel, geometry, hull, domain
constexpr int kD3D11ResourceSlotCount = 128;
constexpr int kD3D11SamplerSlotCount = 16;
constexpr int kD3D11RenderTargetSlotCount = 8;
constexpr int kD3D11ConstantBufferSlotCount = 14;

// The immediate context. Bound objects are referenced until they are unbound or the state is cleared.
class ID3D11DeviceContext : public D3D11StandInObject
{
public:
    explicit ID3D11DeviceContext(ID3D11Device* device);

    HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                D3D11_MAPPED_SUBRESOURCE* mapped);
    void Unmap(ID3D11Resource* resource, UINT subresource);
    void CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y, UINT z,
                               ID3D11Resource* source, UINT sourceSubresource, const D3D11_BOX* box);
    void UpdateSubresource(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box, const void* data,
                           UINT rowPitch, UINT depthPitch);
    void VSSetShaderResources(UINT slot, UINT count, ID3D11ShaderResourceView* const* views);
    void PSSetShaderResources(UINT slot, UINT count, ID3D11ShaderResourceView* const* views);
    void GSSetShaderResources(UINT slot, UINT count, ID3D11ShaderResourceView* const* views);
    void HSSetShaderResources(UINT slot, UINT count, ID3D11ShaderResourceView* const* views);
    void DSSetShaderResources(UINT slot, UINT count, ID3D11ShaderResourceView* const* views);
    void VSSetSamplers(UINT slot, UINT count, ID3D11SamplerState* const* samplers);
    void PSSetSamplers(UINT slot, UINT count, ID3D11SamplerState* const* samplers);
    void GSSetSamplers(UINT slot, UINT count, ID3D11SamplerState* const* samplers);
    void HSSetSamplers(UINT slot, UINT count, ID3D11SamplerState* const* samplers);
    void DSSetSamplers(UINT slot, UINT count, ID3D11SamplerState* const* samplers);
    void VSSetConstantBuffers(UINT slot, UINT count, ID3D11Buffer* const* buffers);
    void PSSetConstantBuffers(UINT slot, UINT count, ID3D11Buffer* const* buffers);
    void GSSetConstantBuffers(UINT slot, UINT count, ID3D11Buffer* const* buffers);
    void HSSetConstantBuffers(UINT slot, UINT count, ID3D11Buffer* const* buffers);
    void DSSetConstantBuffers(UINT slot, UINT count, ID3D11Buffer* const* buffers);
    void VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const* instances, UINT count);
    void PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const* instances, UINT count);
    void GSSetShader(ID3D11GeometryShader* shader, ID3D11ClassInstance* const* instances, UINT count);
    void HSSetShader(ID3D11HullShader* shader, ID3D11ClassInstance* const* instances, UINT count);
    void DSSetShader(ID3D11DomainShader* shader, ID3D11ClassInstance* const* instances, UINT count);
    void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth);
    // Random-write views share the output slots: they start at uavStart, at or after the colour views.
    void OMSetRenderTargetsAndUnorderedAccessViews(UINT count, ID3D11RenderTargetView* const* views,
                                                   ID3D11DepthStencilView* depth, UINT uavStart, UINT uavCount,
                                                   ID3D11UnorderedAccessView* const* uavs, const UINT* initialCounts);
    void ClearRenderTargetView(ID3D11RenderTargetView* view, const float color[4]);
    void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth, uint8_t stencil);
    void OMSetBlendState(ID3D11BlendState* state, const float blendFactor[4], UINT sampleMask);
    void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef);
    void RSSetState(ID3D11RasterizerState* state);
    void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports);
    void RSSetScissorRects(UINT count, const D3D11_RECT* rects);
    void IASetVertexBuffers(UINT slot, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                            const UINT* offsets);
    void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset);
    void IASetInputLayout(ID3D11InputLayout* layout);
    void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology);
    // Draws are checked against what is bound and logged; nothing is rasterised.
    void Draw(UINT vertexCount, UINT firstVertex);
    void DrawIndexed(UINT indexCount, UINT firstIndex, int32_t baseVertex);
    void DrawInstanced(UINT vertexCount, UINT instanceCount, UINT firstVertex, UINT firstInstance);
    void DrawInstancedIndirect(ID3D11Buffer* arguments, UINT offset);
    void ResolveSubresource(ID3D11Resource* destination, UINT destinationSubresource, ID3D11Resource* source,
                            UINT sourceSubresource, DXGI_FORMAT format);
    // Needs a render-target and shader-resource texture made with the generate-mips flag.
    void GenerateMips(ID3D11ShaderResourceView* view);
    void End(ID3D11Query* query);
    // S_FALSE while the query is not signalled.
    HRESULT GetData(ID3D11Query* query, void* data, UINT size, UINT flags);
    void ClearState();
    void Flush();
    // Adds a reference to the device, as the interface does.
    void GetDevice(ID3D11Device** device);

    // Stand-in access for tests; stage 0 vertex to 4 domain.
    ID3D11ShaderResourceView* PeekShaderResource(int stage, int slot) const { return m_Resources[stage][slot]; }
    ID3D11SamplerState* PeekSampler(int stage, int slot) const { return m_Samplers[stage][slot]; }
    ID3D11RenderTargetView* PeekRenderTarget(int slot) const { return m_RenderTargets[slot]; }
    ID3D11DepthStencilView* PeekDepthStencil() const { return m_DepthStencil; }
    ID3D11UnorderedAccessView* PeekUnorderedAccessView(int slot) const { return m_UnorderedAccessViews[slot]; }
    ID3D11Buffer* PeekConstantBuffer(int stage, int slot) const { return m_ConstantBuffers[stage][slot]; }
    D3D11ShaderObject* PeekShader(int stage) const { return m_Shaders[stage]; }
    ID3D11BlendState* PeekBlendState() const { return m_BlendState; }
    ID3D11DepthStencilState* PeekDepthStencilState() const { return m_DepthStencilState; }
    UINT PeekStencilRef() const { return m_StencilRef; }
    ID3D11RasterizerState* PeekRasterizerState() const { return m_RasterizerState; }
    const D3D11_VIEWPORT& PeekViewport() const { return m_Viewport; }
    const D3D11_RECT& PeekScissorRect() const { return m_Scissor; }
    ID3D11InputLayout* PeekInputLayout() const { return m_InputLayout; }
    ID3D11Buffer* PeekVertexBuffer(int slot) const { return m_VertexBuffers[slot]; }
    ID3D11Buffer* PeekIndexBuffer() const { return m_IndexBuffer; }
    D3D11_PRIMITIVE_TOPOLOGY PeekTopology() const { return m_Topology; }

protected:
    void* Interface(REFIID iid) override;
    void OnFinalRelease() override;

private:
    void SetResources(int stage, const char* method, UINT slot, UINT count, ID3D11ShaderResourceView* const* views);
    void SetSamplers(int stage, const char* method, UINT slot, UINT count, ID3D11SamplerState* const* samplers);
    void SetConstantBuffers(int stage, const char* method, UINT slot, UINT count, ID3D11Buffer* const* buffers);
    void SetShader(int stage, const char* method, D3D11ShaderObject* shader, UINT instanceCount);
    void BindOutputs(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth, UINT uavStart,
                     UINT uavCount, ID3D11UnorderedAccessView* const* uavs);
    void ReleaseBindings();
    template <typename T> void Hold(T*& slot, T* object);
    // Whether the bound input can feed a draw; logs the refusal when not.
    bool CheckDraw(const char* method, bool indexed);

    ID3D11Device* m_Device;
    ID3D11BlendState* m_BlendState = nullptr;
    ID3D11DepthStencilState* m_DepthStencilState = nullptr;
    UINT m_StencilRef = 0;
    ID3D11RasterizerState* m_RasterizerState = nullptr;
    D3D11_VIEWPORT m_Viewport{};
    D3D11_RECT m_Scissor{};
    ID3D11InputLayout* m_InputLayout = nullptr;
    std::array<ID3D11Buffer*, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT> m_VertexBuffers{};
    ID3D11Buffer* m_IndexBuffer = nullptr;
    D3D11_PRIMITIVE_TOPOLOGY m_Topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    std::array<std::array<ID3D11Buffer*, kD3D11ConstantBufferSlotCount>, kD3D11StageCount> m_ConstantBuffers{};
    std::array<D3D11ShaderObject*, kD3D11StageCount> m_Shaders{};
    std::array<ID3D11UnorderedAccessView*, kD3D11RenderTargetSlotCount> m_UnorderedAccessViews{};
    std::array<std::array<ID3D11ShaderResourceView*, kD3D11ResourceSlotCount>, kD3D11StageCount> m_Resources{};
    std::array<std::array<ID3D11SamplerState*, kD3D11SamplerSlotCount>, kD3D11StageCount> m_Samplers{};
    std::array<ID3D11RenderTargetView*, kD3D11RenderTargetSlotCount> m_RenderTargets{};
    ID3D11DepthStencilView* m_DepthStencil = nullptr;
};
using ID3D11DeviceContext2 = ID3D11DeviceContext;

// The device; it also answers as the DXGI device (its adapter) and as the 11.1 and 11.2 interfaces when the
// stand-in is configured to have them.
class ID3D11Device : public D3D11StandInObject
{
public:
    ID3D11Device(IDXGIAdapter* adapter, D3D_FEATURE_LEVEL level, UINT flags);

    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                            ID3D11Texture2D** texture);
    HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                            ID3D11Texture3D** texture);
    HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial, ID3D11Buffer** buffer);
    HRESULT CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                     ID3D11ShaderResourceView** view);
    HRESULT CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                   ID3D11RenderTargetView** view);
    HRESULT CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                   ID3D11DepthStencilView** view);
    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** sampler);
    // Views of the whole first mip (all slices of a volume); the resource needs the unordered-access bind flag.
    HRESULT CreateUnorderedAccessView(ID3D11Resource* resource, DXGI_FORMAT format, ID3D11UnorderedAccessView** view);
    HRESULT CreateVertexShader(const void* bytecode, size_t length, ID3D11ClassLinkage* linkage,
                               ID3D11VertexShader** shader);
    HRESULT CreatePixelShader(const void* bytecode, size_t length, ID3D11ClassLinkage* linkage,
                              ID3D11PixelShader** shader);
    HRESULT CreateGeometryShader(const void* bytecode, size_t length, ID3D11ClassLinkage* linkage,
                                 ID3D11GeometryShader** shader);
    HRESULT CreateHullShader(const void* bytecode, size_t length, ID3D11ClassLinkage* linkage,
                             ID3D11HullShader** shader);
    HRESULT CreateDomainShader(const void* bytecode, size_t length, ID3D11ClassLinkage* linkage,
                               ID3D11DomainShader** shader);
    HRESULT CreateQuery(const D3D11_QUERY_DESC* desc, ID3D11Query** query);
    HRESULT CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state);
    // The 11.1 interface; logic operations need the configuration's support.
    HRESULT CreateBlendState1(const D3D11_BLEND_DESC1* desc, ID3D11BlendState1** state);
    HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state);
    HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state);
    // Every input of the signature (an "ISGN" or "ISG1" chunk inside the container) needs an element of the
    // same semantic and index with a known format.
    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* signature,
                              size_t length, ID3D11InputLayout** layout);
    HRESULT CheckFormatSupport(DXGI_FORMAT format, UINT* support);
    HRESULT CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT samples, UINT* levels);
    HRESULT CheckFeatureSupport(D3D11_FEATURE feature, void* data, UINT size);
    D3D_FEATURE_LEVEL GetFeatureLevel() const { return m_Level; }
    UINT GetCreationFlags() const { return m_Flags; }
    // As the DXGI device.
    HRESULT GetAdapter(IDXGIAdapter** adapter);

protected:
    void* Interface(REFIID iid) override;
    void OnFinalRelease() override;

private:
    template <typename Shader>
    HRESULT CreateShader(const char* method, const void* bytecode, size_t length, Shader** shader);

    IDXGIAdapter* m_Adapter;
    D3D_FEATURE_LEVEL m_Level;
    UINT m_Flags;
};
using ID3D11Device1 = ID3D11Device;
using ID3D11Device2 = ID3D11Device;
using IDXGIDevice = ID3D11Device;

// Entry points the libraries export.
using PFN_D3D11_CREATE_DEVICE = HRESULT (*)(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software,
                                            UINT flags, const D3D_FEATURE_LEVEL* levels, UINT levelCount,
                                            UINT sdkVersion, ID3D11Device** device, D3D_FEATURE_LEVEL* level,
                                            ID3D11DeviceContext** context);
using PFN_CREATE_DXGI_FACTORY = HRESULT (*)(REFIID iid, void** factory);
