#include "Platform/D3D11/D3D11Objects.h"

#include "Platform/D3D11/D3D11StandIn.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

using d3d11standin::Enter;
using d3d11standin::Format;
using d3d11standin::Refuse;
using d3d11standin::Track;

namespace {
// Larger resources are refused as out of memory rather than attempted.
constexpr size_t kMaxResourceBytes = size_t(1) << 30;

bool IsBlockFormat(DXGI_FORMAT format)
{
    return GetDxgiFormatLayout(format).blockWidth == 4;
}

UINT CeilDiv(UINT value, UINT divisor)
{
    return (value + divisor - 1) / divisor;
}

bool IsTypeless(DXGI_FORMAT format)
{
    switch (format) {
    case DXGI_FORMAT_R32G32B32A32_TYPELESS:
    case DXGI_FORMAT_R16G16B16A16_TYPELESS:
    case DXGI_FORMAT_R32G32_TYPELESS:
    case DXGI_FORMAT_R10G10B10A2_TYPELESS:
    case DXGI_FORMAT_R8G8B8A8_TYPELESS:
    case DXGI_FORMAT_R16G16_TYPELESS:
    case DXGI_FORMAT_R32_TYPELESS:
    case DXGI_FORMAT_R24G8_TYPELESS:
    case DXGI_FORMAT_R16_TYPELESS:
    case DXGI_FORMAT_R8_TYPELESS:
    case DXGI_FORMAT_B8G8R8A8_TYPELESS:
        return true;
    default:
        return false;
    }
}

UINT FullMipCount(UINT width, UINT height, UINT depth)
{
    UINT largest = std::max({width, height, depth});
    UINT count = 1;
    while (largest > 1) {
        largest >>= 1;
        ++count;
    }
    return count;
}

// The region of a subresource a box covers, in elements (blocks for block formats); false when outside.
struct Region
{
    UINT x, y, z, columns, rows, slices;
};

bool BoxRegion(const D3D11Subresource& sub, DXGI_FORMAT format, const D3D11_BOX* box, Region& region)
{
    const DxgiFormatLayout layout = GetDxgiFormatLayout(format);
    const UINT physicalWidth = CeilDiv(sub.width, layout.blockWidth) * layout.blockWidth;
    const UINT physicalHeight = CeilDiv(sub.height, layout.blockHeight) * layout.blockHeight;
    D3D11_BOX whole = {0, 0, 0, sub.width, sub.height, sub.depth};
    const D3D11_BOX& b = box ? *box : whole;
    if (b.left >= b.right || b.top >= b.bottom || b.front >= b.back)
        return false;
    if (b.right > physicalWidth || b.bottom > physicalHeight || b.back > sub.depth)
        return false;
    if (b.left % layout.blockWidth || b.top % layout.blockHeight)
        return false;
    region = {b.left / layout.blockWidth,
              b.top / layout.blockHeight,
              b.front,
              CeilDiv(b.right - b.left, layout.blockWidth),
              CeilDiv(b.bottom - b.top, layout.blockHeight),
              b.back - b.front};
    return true;
}

bool RegionFits(const D3D11Subresource& sub, DXGI_FORMAT format, const Region& region)
{
    const DxgiFormatLayout layout = GetDxgiFormatLayout(format);
    const size_t columns = CeilDiv(sub.width, layout.blockWidth);
    const size_t rows = CeilDiv(sub.height, layout.blockHeight);
    return size_t(region.x) + region.columns <= columns && size_t(region.y) + region.rows <= rows &&
           size_t(region.z) + region.slices <= sub.depth;
}

// The 2D texture an output (render-target or depth) view is made of, or null after logging why not.
const D3D11_TEXTURE2D_DESC* OutputViewTexture(const char* method, ID3D11Resource* resource, bool hasResult,
                                              UINT bindFlag, const char* bindName)
{
    if (!resource || !resource->IsAlive() || !hasResult || resource->GetDimension() != ID3D11Resource::kTexture2D) {
        Refuse(method, E_INVALIDARG, "missing, dead or not a 2D texture");
        return nullptr;
    }
    if (!(resource->GetBindFlags() & bindFlag)) {
        Refuse(method, E_INVALIDARG, std::string("resource not bound as ") + bindName);
        return nullptr;
    }
    return &static_cast<ID3D11Texture2D*>(resource)->Desc();
}
} // namespace

DxgiFormatLayout GetDxgiFormatLayout(DXGI_FORMAT format)
{
    switch (format) {
    case DXGI_FORMAT_R32G32B32A32_TYPELESS:
    case DXGI_FORMAT_R32G32B32A32_FLOAT:
    case DXGI_FORMAT_R32G32B32A32_SINT:
    case DXGI_FORMAT_R32G32B32A32_UINT:
        return {16, 1, 1};
    case DXGI_FORMAT_R32G32B32_FLOAT:
        return {12, 1, 1};
    case DXGI_FORMAT_R16G16B16A16_TYPELESS:
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
    case DXGI_FORMAT_R16G16B16A16_UNORM:
    case DXGI_FORMAT_R32G32_TYPELESS:
    case DXGI_FORMAT_R32G32_FLOAT:
    case DXGI_FORMAT_R32G32_SINT:
    case DXGI_FORMAT_R32G32_UINT:
        return {8, 1, 1};
    case DXGI_FORMAT_R10G10B10A2_TYPELESS:
    case DXGI_FORMAT_R10G10B10A2_UNORM:
    case DXGI_FORMAT_R8G8B8A8_TYPELESS:
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
    case DXGI_FORMAT_R8G8B8A8_SNORM:
    case DXGI_FORMAT_R32_UINT:
    case DXGI_FORMAT_R16G16_TYPELESS:
    case DXGI_FORMAT_R16G16_FLOAT:
    case DXGI_FORMAT_R32_TYPELESS:
    case DXGI_FORMAT_R32_FLOAT:
    case DXGI_FORMAT_R32_SINT:
    case DXGI_FORMAT_R24G8_TYPELESS:
    case DXGI_FORMAT_D24_UNORM_S8_UINT:
    case DXGI_FORMAT_R24_UNORM_X8_TYPELESS:
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_TYPELESS:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        return {4, 1, 1};
    case DXGI_FORMAT_G8R8_G8B8_UNORM:
        return {4, 2, 1};
    case DXGI_FORMAT_R16_TYPELESS:
    case DXGI_FORMAT_R16_FLOAT:
    case DXGI_FORMAT_D16_UNORM:
    case DXGI_FORMAT_R16_UNORM:
    case DXGI_FORMAT_R16_UINT:
        return {2, 1, 1};
    case DXGI_FORMAT_R8_TYPELESS:
    case DXGI_FORMAT_R8_UNORM:
    case DXGI_FORMAT_A8_UNORM:
        return {1, 1, 1};
    case DXGI_FORMAT_BC1_UNORM:
    case DXGI_FORMAT_BC1_UNORM_SRGB:
        return {8, 4, 4};
    case DXGI_FORMAT_BC2_UNORM:
    case DXGI_FORMAT_BC2_UNORM_SRGB:
    case DXGI_FORMAT_BC3_UNORM:
    case DXGI_FORMAT_BC3_UNORM_SRGB:
        return {16, 4, 4};
    default:
        return {0, 1, 1};
    }
}

// Base object.

D3D11StandInObject::D3D11StandInObject(const char* kind) : m_Kind(kind)
{
}

D3D11StandInObject::~D3D11StandInObject() = default;

UINT D3D11StandInObject::AddRef()
{
    if (m_RefCount == 0) {
        Refuse("AddRef", E_FAIL, Format("dead %s '%s'", m_Kind, m_DebugName.c_str()));
        return 0;
    }
    return ++m_RefCount;
}

UINT D3D11StandInObject::Release()
{
    if (m_RefCount == 0) {
        Refuse("Release", E_FAIL, Format("dead %s '%s'", m_Kind, m_DebugName.c_str()));
        return 0;
    }
    if (--m_RefCount == 0)
        OnFinalRelease();
    return m_RefCount;
}

HRESULT D3D11StandInObject::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_INVALIDARG;
    *object = nullptr;
    if (m_RefCount == 0)
        return Refuse("QueryInterface", E_FAIL, Format("dead %s", m_Kind));
    void* found = iid == IID_IUnknown ? this : Interface(iid);
    if (!found)
        return E_NOINTERFACE;
    ++m_RefCount;
    *object = found;
    return S_OK;
}

HRESULT D3D11StandInObject::SetPrivateData(REFGUID guid, UINT size, const void* data)
{
    if (guid != WKPDID_D3DDebugObjectName)
        return E_INVALIDARG;
    if (size != 0 && !data)
        return E_INVALIDARG;
    m_DebugName.assign(static_cast<const char*>(data), data ? size : 0);
    return S_OK;
}

void* D3D11StandInObject::Interface(REFIID)
{
    return nullptr;
}

// Resources.

void* ID3D11Resource::Interface(REFIID iid)
{
    return iid == IID_ID3D11Resource ? static_cast<ID3D11Resource*>(this) : nullptr;
}

void ID3D11Resource::OnFinalRelease()
{
    std::vector<uint8_t>().swap(m_Bytes);
}

bool ID3D11Resource::Layout(DXGI_FORMAT format, UINT width, UINT height, UINT depth, UINT mips, UINT slices,
                            UINT samples)
{
    const DxgiFormatLayout layout = GetDxgiFormatLayout(format);
    m_Format = format;
    m_Subresources.clear();
    size_t offset = 0;
    for (UINT slice = 0; slice < slices; ++slice) {
        for (UINT mip = 0; mip < mips; ++mip) {
            D3D11Subresource sub;
            sub.width = std::max(1u, width >> mip);
            sub.height = std::max(1u, height >> mip);
            sub.depth = std::max(1u, depth >> mip);
            const size_t rowPitch = size_t(CeilDiv(sub.width, layout.blockWidth)) * layout.bytesPerElement;
            const size_t depthPitch = rowPitch * CeilDiv(sub.height, layout.blockHeight);
            sub.rowPitch = UINT(rowPitch);
            sub.depthPitch = UINT(depthPitch);
            sub.offset = offset;
            offset += depthPitch * sub.depth * samples;
            if (offset > kMaxResourceBytes)
                return false;
            m_Subresources.push_back(sub);
        }
    }
    m_Bytes.assign(offset, 0);
    return true;
}

bool ID3D11Texture2D::Initialize(const D3D11_TEXTURE2D_DESC& desc)
{
    m_Desc = desc;
    if (m_Desc.MipLevels == 0)
        m_Desc.MipLevels = FullMipCount(desc.Width, desc.Height, 1);
    m_Usage = desc.Usage;
    m_CPUAccess = desc.CPUAccessFlags;
    m_BindFlags = desc.BindFlags;
    return Layout(desc.Format, desc.Width, desc.Height, 1, m_Desc.MipLevels, desc.ArraySize,
                  std::max(1u, desc.SampleDesc.Count));
}

void* ID3D11Texture2D::Interface(REFIID iid)
{
    return iid == IID_ID3D11Texture2D ? this : ID3D11Resource::Interface(iid);
}

bool ID3D11Texture3D::Initialize(const D3D11_TEXTURE3D_DESC& desc)
{
    m_Desc = desc;
    if (m_Desc.MipLevels == 0)
        m_Desc.MipLevels = FullMipCount(desc.Width, desc.Height, desc.Depth);
    m_Usage = desc.Usage;
    m_CPUAccess = desc.CPUAccessFlags;
    m_BindFlags = desc.BindFlags;
    return Layout(desc.Format, desc.Width, desc.Height, desc.Depth, m_Desc.MipLevels, 1, 1);
}

void* ID3D11Texture3D::Interface(REFIID iid)
{
    return iid == IID_ID3D11Texture3D ? this : ID3D11Resource::Interface(iid);
}

bool ID3D11Buffer::Initialize(const D3D11_BUFFER_DESC& desc)
{
    m_Desc = desc;
    m_Usage = desc.Usage;
    m_CPUAccess = desc.CPUAccessFlags;
    m_BindFlags = desc.BindFlags;
    if (desc.ByteWidth > kMaxResourceBytes)
        return false;
    m_Format = DXGI_FORMAT_UNKNOWN;
    m_Subresources = {{0, desc.ByteWidth, desc.ByteWidth, desc.ByteWidth, 1, 1}};
    m_Bytes.assign(desc.ByteWidth, 0);
    return true;
}

void* ID3D11Buffer::Interface(REFIID iid)
{
    return iid == IID_ID3D11Buffer ? this : ID3D11Resource::Interface(iid);
}

// Views.

ID3D11View::ID3D11View(const char* kind, ID3D11Resource* resource) : D3D11StandInObject(kind), m_Resource(resource)
{
    m_Resource->AddRef();
}

void ID3D11View::GetResource(ID3D11Resource** resource)
{
    m_Resource->AddRef();
    *resource = m_Resource;
}

void ID3D11View::OnFinalRelease()
{
    m_Resource->Release();
}

// Adapters, outputs, factories.

IDXGIAdapter::IDXGIAdapter(IDXGIFactory1* factory, int index)
    : D3D11StandInObject("IDXGIAdapter"), m_Factory(factory), m_Index(index)
{
    m_Factory->AddRef();
}

HRESULT IDXGIAdapter::GetDesc(DXGI_ADAPTER_DESC* desc)
{
    const char* method = "IDXGIAdapter::GetDesc";
    HRESULT hr = Enter(method, Format("%d", m_Index));
    if (FAILED(hr))
        return hr;
    if (!desc)
        return Refuse(method, E_INVALIDARG, "no description");
    const std::vector<D3D11AdapterConfig>& adapters = GetD3D11StandInConfig().adapters;
    if (m_Index >= int(adapters.size()))
        return Refuse(method, DXGI_ERROR_NOT_FOUND, "adapter removed");
    const D3D11AdapterConfig& config = adapters[m_Index];
    std::memset(desc, 0, sizeof(*desc));
    const size_t length = std::min(config.description.size(), std::size(desc->Description) - 1);
    std::copy_n(config.description.begin(), length, desc->Description);
    desc->VendorId = config.vendorId;
    desc->DeviceId = config.deviceId;
    desc->DedicatedVideoMemory = config.dedicatedVideoMemory;
    desc->DedicatedSystemMemory = config.dedicatedSystemMemory;
    desc->SharedSystemMemory = config.sharedSystemMemory;
    desc->AdapterLuid = config.luid;
    return S_OK;
}

HRESULT IDXGIAdapter::EnumOutputs(UINT index, IDXGIOutput** output)
{
    HRESULT hr = Enter("IDXGIAdapter::EnumOutputs", Format("%u", index));
    *output = nullptr;
    if (FAILED(hr))
        return hr;
    const std::vector<D3D11AdapterConfig>& adapters = GetD3D11StandInConfig().adapters;
    if (m_Index >= int(adapters.size()) || int(index) >= adapters[m_Index].outputCount)
        return DXGI_ERROR_NOT_FOUND;
    *output = Track(new IDXGIOutput(int(index)));
    return S_OK;
}

HRESULT IDXGIAdapter::GetParent(REFIID iid, void** parent)
{
    HRESULT hr = Enter("IDXGIAdapter::GetParent", Format("iid=%d", iid));
    *parent = nullptr;
    if (FAILED(hr))
        return hr;
    return m_Factory->QueryInterface(iid, parent);
}

void* IDXGIAdapter::Interface(REFIID iid)
{
    return iid == IID_IDXGIAdapter ? this : nullptr;
}

void IDXGIAdapter::OnFinalRelease()
{
    m_Factory->Release();
}

HRESULT IDXGIFactory1::EnumAdapters(UINT index, IDXGIAdapter** adapter)
{
    HRESULT hr = Enter("IDXGIFactory::EnumAdapters", Format("%u", index));
    *adapter = nullptr;
    if (FAILED(hr))
        return hr;
    if (index >= GetD3D11StandInConfig().adapters.size())
        return DXGI_ERROR_NOT_FOUND;
    *adapter = Track(new IDXGIAdapter(this, int(index)));
    return S_OK;
}

HRESULT IDXGIFactory1::CreateSwapChain(ID3D11Device* device, DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain)
{
    const char* method = "IDXGIFactory::CreateSwapChain";
    HRESULT hr = Enter(method, desc ? Format("%ux%u fmt=%u samples=%u usage=0x%x buffers=%u windowed=%d effect=%u "
                                             "flags=%u",
                                             desc->BufferDesc.Width, desc->BufferDesc.Height, desc->BufferDesc.Format,
                                             desc->SampleDesc.Count, desc->BufferUsage, desc->BufferCount,
                                             desc->Windowed, desc->SwapEffect, desc->Flags)
                                    : std::string());
    if (swapChain)
        *swapChain = nullptr;
    if (FAILED(hr))
        return hr;
    if (!device || !desc || !swapChain || !device->IsAlive())
        return Refuse(method, E_INVALIDARG, "missing device, description or result");
    if (GetDxgiFormatLayout(desc->BufferDesc.Format).bytesPerElement == 0 || desc->SampleDesc.Count == 0)
        return Refuse(method, E_INVALIDARG, "bad format or sample count");
    DXGI_SWAP_CHAIN_DESC1 desc1 = {desc->BufferDesc.Width,
                                   desc->BufferDesc.Height,
                                   desc->BufferDesc.Format,
                                   0,
                                   desc->SampleDesc,
                                   desc->BufferUsage,
                                   desc->BufferCount,
                                   DXGI_SCALING_STRETCH,
                                   desc->SwapEffect,
                                   DXGI_ALPHA_MODE_UNSPECIFIED,
                                   desc->Flags};
    IDXGISwapChain* created = Track(new IDXGISwapChain(device, desc1, desc->OutputWindow, false));
    if (!created->CreateBuffer()) {
        created->Release();
        return Refuse(method, E_OUTOFMEMORY, "buffer too large");
    }
    *swapChain = created;
    return S_OK;
}

HRESULT IDXGIFactory1::CreateSwapChainForHwnd(ID3D11Device* device, HWND window, const DXGI_SWAP_CHAIN_DESC1* desc,
                                              const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreenDesc, IDXGIOutput*,
                                              IDXGISwapChain1** swapChain)
{
    const char* method = "IDXGIFactory2::CreateSwapChainForHwnd";
    HRESULT hr =
        Enter(method, desc ? Format("%ux%u fmt=%u stereo=%d samples=%u usage=0x%x buffers=%u scaling=%u "
                                    "effect=%u flags=%u windowed=%d",
                                    desc->Width, desc->Height, desc->Format, desc->Stereo, desc->SampleDesc.Count,
                                    desc->BufferUsage, desc->BufferCount, desc->Scaling, desc->SwapEffect, desc->Flags,
                                    fullscreenDesc ? fullscreenDesc->Windowed : 1)
                           : std::string());
    if (swapChain)
        *swapChain = nullptr;
    if (FAILED(hr))
        return hr;
    if (!GetD3D11StandInConfig().hasFactory2)
        return Refuse(method, E_NOINTERFACE, "no DXGI 1.2");
    if (!device || !desc || !swapChain || !device->IsAlive())
        return Refuse(method, E_INVALIDARG, "missing device, description or result");
    if (GetDxgiFormatLayout(desc->Format).bytesPerElement == 0 || desc->SampleDesc.Count == 0)
        return Refuse(method, E_INVALIDARG, "bad format or sample count");
    if (desc->Stereo && !GetD3D11StandInConfig().windowedStereo)
        return Refuse(method, DXGI_ERROR_UNSUPPORTED, "stereo not enabled");
    if (desc->SwapEffect == DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL && (desc->SampleDesc.Count != 1 || desc->BufferCount < 2))
        return Refuse(method, E_INVALIDARG, "flip model needs one sample and two buffers");
    IDXGISwapChain* created = Track(new IDXGISwapChain(device, *desc, window, true));
    if (!created->CreateBuffer()) {
        created->Release();
        return Refuse(method, E_OUTOFMEMORY, "buffer too large");
    }
    *swapChain = created;
    return S_OK;
}

HRESULT IDXGIFactory1::MakeWindowAssociation(HWND, UINT flags)
{
    return Enter("IDXGIFactory::MakeWindowAssociation", Format("flags=%u", flags));
}

BOOL IDXGIFactory1::IsWindowedStereoEnabled()
{
    Enter("IDXGIFactory2::IsWindowedStereoEnabled", "");
    return GetD3D11StandInConfig().windowedStereo ? 1 : 0;
}

void* IDXGIFactory1::Interface(REFIID iid)
{
    if (iid == IID_IDXGIFactory || iid == IID_IDXGIFactory1)
        return this;
    if (iid == IID_IDXGIFactory2 && GetD3D11StandInConfig().hasFactory2)
        return this;
    return nullptr;
}

// Swap chain.

IDXGISwapChain::IDXGISwapChain(ID3D11Device* device, const DXGI_SWAP_CHAIN_DESC1& desc, HWND window,
                               bool madeAsVersion1)
    : D3D11StandInObject("IDXGISwapChain"), m_Device(device), m_Desc(desc), m_Window(window), m_Version1(madeAsVersion1)
{
    m_Device->AddRef();
}

bool IDXGISwapChain::CreateBuffer()
{
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = m_Desc.Width;
    desc.Height = m_Desc.Height;
    desc.MipLevels = 1;
    desc.ArraySize = m_Desc.Stereo ? 2 : 1;
    desc.Format = m_Desc.Format;
    desc.SampleDesc = m_Desc.SampleDesc;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags =
        D3D11_BIND_RENDER_TARGET | ((m_Desc.BufferUsage & DXGI_USAGE_SHADER_INPUT) ? D3D11_BIND_SHADER_RESOURCE : 0);
    ID3D11Texture2D* buffer = Track(new ID3D11Texture2D());
    if (!buffer->Initialize(desc)) {
        buffer->Release();
        return false;
    }
    buffer->SetPrivateData(WKPDID_D3DDebugObjectName, 10, "SwapBuffer");
    SafeRelease(m_Buffer);
    m_Buffer = buffer;
    return true;
}

HRESULT IDXGISwapChain::GetBuffer(UINT buffer, REFIID iid, void** surface)
{
    const char* method = "IDXGISwapChain::GetBuffer";
    HRESULT hr = Enter(method, Format("%u", buffer));
    *surface = nullptr;
    if (FAILED(hr))
        return hr;
    if (buffer != 0 && m_Desc.SwapEffect != DXGI_SWAP_EFFECT_SEQUENTIAL)
        return Refuse(method, DXGI_ERROR_INVALID_CALL, "only buffer 0 is accessible");
    return m_Buffer->QueryInterface(iid, surface);
}

HRESULT IDXGISwapChain::ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format, UINT flags)
{
    const char* method = "IDXGISwapChain::ResizeBuffers";
    HRESULT hr = Enter(method, Format("count=%u %ux%u fmt=%u flags=%u", count, width, height, format, flags));
    if (FAILED(hr))
        return hr;
    if (m_Buffer->GetRefCount() > 1)
        return Refuse(method, DXGI_ERROR_INVALID_CALL, "back buffer still referenced");
    if (count)
        m_Desc.BufferCount = count;
    if (width)
        m_Desc.Width = width;
    if (height)
        m_Desc.Height = height;
    if (format != DXGI_FORMAT_UNKNOWN)
        m_Desc.Format = format;
    m_Desc.Flags = flags;
    return CreateBuffer() ? S_OK : Refuse(method, E_OUTOFMEMORY, "buffer too large");
}

HRESULT IDXGISwapChain::ResizeTarget(const DXGI_MODE_DESC* mode)
{
    return Enter("IDXGISwapChain::ResizeTarget",
                 mode ? Format("%ux%u rate=%u/%u fmt=%u", mode->Width, mode->Height, mode->RefreshRate.Numerator,
                               mode->RefreshRate.Denominator, mode->Format)
                      : std::string());
}

HRESULT IDXGISwapChain::SetFullscreenState(BOOL fullscreen, IDXGIOutput* output)
{
    HRESULT hr = Enter("IDXGISwapChain::SetFullscreenState",
                       Format("%d output=%d", fullscreen, output ? output->GetIndex() : -1));
    if (SUCCEEDED(hr))
        m_Fullscreen = fullscreen;
    return hr;
}

HRESULT IDXGISwapChain::GetFullscreenState(BOOL* fullscreen, IDXGIOutput** output)
{
    HRESULT hr = Enter("IDXGISwapChain::GetFullscreenState", "");
    if (output)
        *output = nullptr;
    if (FAILED(hr))
        return hr;
    if (fullscreen)
        *fullscreen = m_Fullscreen;
    return S_OK;
}

HRESULT IDXGISwapChain::GetDesc1(DXGI_SWAP_CHAIN_DESC1* desc)
{
    HRESULT hr = Enter("IDXGISwapChain1::GetDesc1", "");
    if (SUCCEEDED(hr))
        *desc = m_Desc;
    return hr;
}

HRESULT IDXGISwapChain::Present(UINT syncInterval, UINT flags)
{
    return Enter("IDXGISwapChain::Present", Format("%u flags=%u", syncInterval, flags));
}

void* IDXGISwapChain::Interface(REFIID iid)
{
    if (iid == IID_IDXGISwapChain || (iid == IID_IDXGISwapChain1 && m_Version1))
        return this;
    return nullptr;
}

void IDXGISwapChain::OnFinalRelease()
{
    SafeRelease(m_Buffer);
    m_Device->Release();
}

// Device.

ID3D11Device::ID3D11Device(IDXGIAdapter* adapter, D3D_FEATURE_LEVEL level, UINT flags)
    : D3D11StandInObject("ID3D11Device"), m_Adapter(adapter), m_Level(level), m_Flags(flags)
{
    m_Adapter->AddRef();
}

HRESULT ID3D11Device::CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA*,
                                      ID3D11Texture2D** texture)
{
    const char* method = "ID3D11Device::CreateTexture2D";
    HRESULT hr = Enter(method, desc ? Format("%ux%u mips=%u array=%u fmt=%u samples=%u usage=%u bind=0x%x cpu=0x%x "
                                             "misc=0x%x",
                                             desc->Width, desc->Height, desc->MipLevels, desc->ArraySize, desc->Format,
                                             desc->SampleDesc.Count, desc->Usage, desc->BindFlags, desc->CPUAccessFlags,
                                             desc->MiscFlags)
                                    : std::string());
    if (texture)
        *texture = nullptr;
    if (FAILED(hr))
        return hr;
    if (!desc || !texture)
        return Refuse(method, E_INVALIDARG, "missing description or result");
    if (desc->Width == 0 || desc->Height == 0 || desc->Width > 16384 || desc->Height > 16384 || desc->ArraySize == 0)
        return Refuse(method, E_INVALIDARG, "bad size");
    if (GetDxgiFormatLayout(desc->Format).bytesPerElement == 0)
        return Refuse(method, E_INVALIDARG, "unknown format");
    if (desc->MipLevels > FullMipCount(desc->Width, desc->Height, 1))
        return Refuse(method, E_INVALIDARG, "too many mip levels");
    if (IsBlockFormat(desc->Format) && (desc->Width % 4 || desc->Height % 4))
        return Refuse(method, E_INVALIDARG, "block-compressed size not a multiple of 4");
    if (desc->Usage == D3D11_USAGE_STAGING && (desc->BindFlags != 0 || desc->CPUAccessFlags == 0))
        return Refuse(method, E_INVALIDARG, "staging texture with bind flags or without CPU access");
    if ((desc->MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) && (desc->ArraySize % 6 || desc->Width != desc->Height))
        return Refuse(method, E_INVALIDARG, "cube texture not six square faces");
    if (desc->SampleDesc.Count == 0 || (desc->SampleDesc.Count > 1 && desc->MipLevels != 1))
        return Refuse(method, E_INVALIDARG, "bad sample count");
    ID3D11Texture2D* created = Track(new ID3D11Texture2D());
    if (!created->Initialize(*desc)) {
        created->Release();
        return Refuse(method, E_OUTOFMEMORY, "too large");
    }
    *texture = created;
    return S_OK;
}

HRESULT ID3D11Device::CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA*,
                                      ID3D11Texture3D** texture)
{
    const char* method = "ID3D11Device::CreateTexture3D";
    HRESULT hr = Enter(method, desc ? Format("%ux%ux%u mips=%u fmt=%u usage=%u bind=0x%x", desc->Width, desc->Height,
                                             desc->Depth, desc->MipLevels, desc->Format, desc->Usage, desc->BindFlags)
                                    : std::string());
    if (texture)
        *texture = nullptr;
    if (FAILED(hr))
        return hr;
    if (!desc || !texture)
        return Refuse(method, E_INVALIDARG, "missing description or result");
    if (desc->Width == 0 || desc->Height == 0 || desc->Depth == 0 || desc->Width > 2048 || desc->Height > 2048 ||
        desc->Depth > 2048)
        return Refuse(method, E_INVALIDARG, "bad size");
    if (GetDxgiFormatLayout(desc->Format).bytesPerElement == 0)
        return Refuse(method, E_INVALIDARG, "unknown format");
    if (desc->MipLevels > FullMipCount(desc->Width, desc->Height, desc->Depth))
        return Refuse(method, E_INVALIDARG, "too many mip levels");
    ID3D11Texture3D* created = Track(new ID3D11Texture3D());
    if (!created->Initialize(*desc)) {
        created->Release();
        return Refuse(method, E_OUTOFMEMORY, "too large");
    }
    *texture = created;
    return S_OK;
}

HRESULT ID3D11Device::CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                                   ID3D11Buffer** buffer)
{
    const char* method = "ID3D11Device::CreateBuffer";
    HRESULT hr = Enter(method, desc ? Format("size=%u usage=%u bind=0x%x cpu=0x%x misc=0x%x stride=%u", desc->ByteWidth,
                                             desc->Usage, desc->BindFlags, desc->CPUAccessFlags, desc->MiscFlags,
                                             desc->StructureByteStride)
                                    : std::string());
    if (buffer)
        *buffer = nullptr;
    if (FAILED(hr))
        return hr;
    if (!desc || !buffer || desc->ByteWidth == 0)
        return Refuse(method, E_INVALIDARG, "missing description, result or size");
    if ((desc->BindFlags & D3D11_BIND_CONSTANT_BUFFER) && desc->ByteWidth % 16)
        return Refuse(method, E_INVALIDARG, "constant buffer size not a multiple of 16");
    ID3D11Buffer* created = Track(new ID3D11Buffer());
    if (!created->Initialize(*desc)) {
        created->Release();
        return Refuse(method, E_OUTOFMEMORY, "too large");
    }
    if (initial && initial->pSysMem)
        std::memcpy(created->GetBytes().data(), initial->pSysMem, desc->ByteWidth);
    *buffer = created;
    return S_OK;
}

HRESULT ID3D11Device::CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                               ID3D11ShaderResourceView** view)
{
    const char* method = "ID3D11Device::CreateShaderResourceView";
    HRESULT hr = Enter(method, desc ? Format("dim=%u fmt=%u mip=%u mips=%d first=%u slices=%u", desc->ViewDimension,
                                             desc->Format, desc->MostDetailedMip, int(desc->MipLevels),
                                             desc->FirstArraySlice, desc->ArraySize)
                                    : std::string("default"));
    if (view)
        *view = nullptr;
    if (FAILED(hr))
        return hr;
    if (!resource || !resource->IsAlive() || !view)
        return Refuse(method, E_INVALIDARG, "missing or dead resource");
    if (!(resource->GetBindFlags() & D3D11_BIND_SHADER_RESOURCE))
        return Refuse(method, E_INVALIDARG, "resource not bound as shader resource");
    D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc = {};
    bool multisampled = false;
    bool cube = false;
    UINT mips = 1;
    UINT slices = 1;
    if (resource->GetDimension() == ID3D11Resource::kTexture2D) {
        const D3D11_TEXTURE2D_DESC& texture = static_cast<ID3D11Texture2D*>(resource)->Desc();
        multisampled = texture.SampleDesc.Count > 1;
        cube = (texture.MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) != 0;
        mips = texture.MipLevels;
        slices = texture.ArraySize;
        viewDesc = {texture.Format,
                    cube ? D3D11_SRV_DIMENSION_TEXTURECUBE
                         : (multisampled ? D3D11_SRV_DIMENSION_TEXTURE2DMS : D3D11_SRV_DIMENSION_TEXTURE2D),
                    0,
                    UINT(-1),
                    0,
                    slices};
    } else if (resource->GetDimension() == ID3D11Resource::kTexture3D) {
        D3D11_TEXTURE3D_DESC texture;
        static_cast<ID3D11Texture3D*>(resource)->GetDesc(&texture);
        mips = texture.MipLevels;
        viewDesc = {texture.Format, D3D11_SRV_DIMENSION_TEXTURE3D, 0, UINT(-1), 0, 1};
    } else {
        viewDesc = {DXGI_FORMAT_UNKNOWN, D3D11_SRV_DIMENSION_BUFFER, 0, 1, 0, 1};
    }
    if (desc)
        viewDesc = *desc;
    bool kindMatches = false;
    switch (viewDesc.ViewDimension) {
    case D3D11_SRV_DIMENSION_BUFFER:
        kindMatches = resource->GetDimension() == ID3D11Resource::kBuffer;
        break;
    case D3D11_SRV_DIMENSION_TEXTURE2D:
    case D3D11_SRV_DIMENSION_TEXTURE2DARRAY:
        kindMatches = resource->GetDimension() == ID3D11Resource::kTexture2D && !multisampled;
        break;
    case D3D11_SRV_DIMENSION_TEXTURE2DMS:
        kindMatches = resource->GetDimension() == ID3D11Resource::kTexture2D && multisampled;
        break;
    case D3D11_SRV_DIMENSION_TEXTURECUBE:
        kindMatches = resource->GetDimension() == ID3D11Resource::kTexture2D && cube;
        break;
    case D3D11_SRV_DIMENSION_TEXTURE3D:
        kindMatches = resource->GetDimension() == ID3D11Resource::kTexture3D;
        break;
    default:
        break;
    }
    if (!kindMatches)
        return Refuse(method, E_INVALIDARG, "view of the wrong kind");
    if (resource->GetDimension() != ID3D11Resource::kBuffer) {
        if (viewDesc.MostDetailedMip >= mips ||
            (viewDesc.MipLevels != UINT(-1) && viewDesc.MostDetailedMip + viewDesc.MipLevels > mips))
            return Refuse(method, E_INVALIDARG, "mip range outside the resource");
        if (viewDesc.ViewDimension == D3D11_SRV_DIMENSION_TEXTURE2DARRAY &&
            (viewDesc.ArraySize == 0 || viewDesc.FirstArraySlice + viewDesc.ArraySize > slices))
            return Refuse(method, E_INVALIDARG, "slice range outside the resource");
        if (viewDesc.Format == DXGI_FORMAT_UNKNOWN || IsTypeless(viewDesc.Format))
            return Refuse(method, E_INVALIDARG, "view needs a typed format");
    }
    ID3D11ShaderResourceView* created = Track(new ID3D11ShaderResourceView(resource, viewDesc));
    *view = created;
    return S_OK;
}

HRESULT ID3D11Device::CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                             ID3D11RenderTargetView** view)
{
    const char* method = "ID3D11Device::CreateRenderTargetView";
    HRESULT hr = Enter(method, desc ? Format("dim=%u fmt=%u mip=%u first=%u slices=%u", desc->ViewDimension,
                                             desc->Format, desc->MipSlice, desc->FirstArraySlice, desc->ArraySize)
                                    : std::string("default"));
    if (view)
        *view = nullptr;
    if (FAILED(hr))
        return hr;
    // Volumes: one mip, all slices.
    if (resource && resource->IsAlive() && view && resource->GetDimension() == ID3D11Resource::kTexture3D) {
        D3D11_TEXTURE3D_DESC volume;
        static_cast<ID3D11Texture3D*>(resource)->GetDesc(&volume);
        if (!desc || desc->ViewDimension != D3D11_RTV_DIMENSION_TEXTURE3D)
            return Refuse(method, E_INVALIDARG, "view of the wrong kind");
        if (!(volume.BindFlags & D3D11_BIND_RENDER_TARGET))
            return Refuse(method, E_INVALIDARG, "resource not bound as render target");
        if (desc->MipSlice >= volume.MipLevels || IsTypeless(desc->Format) || desc->Format == DXGI_FORMAT_UNKNOWN)
            return Refuse(method, E_INVALIDARG, "no such mip or untyped format");
        *view = Track(new ID3D11RenderTargetView(resource, *desc));
        return S_OK;
    }
    const D3D11_TEXTURE2D_DESC* target =
        OutputViewTexture(method, resource, view != nullptr, D3D11_BIND_RENDER_TARGET, "render target");
    if (!target)
        return E_INVALIDARG;
    const D3D11_TEXTURE2D_DESC& texture = *target;
    const bool multisampled = texture.SampleDesc.Count > 1;
    D3D11_RENDER_TARGET_VIEW_DESC viewDesc = {
        texture.Format, multisampled ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D, 0, 0, 1};
    if (desc)
        viewDesc = *desc;
    const bool kindMatches = multisampled ? viewDesc.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2DMS
                                          : (viewDesc.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2D ||
                                             viewDesc.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2DARRAY);
    if (!kindMatches)
        return Refuse(method, E_INVALIDARG, "view of the wrong kind");
    if (viewDesc.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2DARRAY &&
        (viewDesc.ArraySize == 0 || viewDesc.FirstArraySlice + viewDesc.ArraySize > texture.ArraySize))
        return Refuse(method, E_INVALIDARG, "slice range outside the resource");
    if (viewDesc.Format == DXGI_FORMAT_UNKNOWN || IsTypeless(viewDesc.Format))
        return Refuse(method, E_INVALIDARG, "view needs a typed format");
    if (viewDesc.MipSlice >= texture.MipLevels)
        return Refuse(method, E_INVALIDARG, "no such mip");
    *view = Track(new ID3D11RenderTargetView(resource, viewDesc));
    return S_OK;
}

HRESULT ID3D11Device::CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                             ID3D11DepthStencilView** view)
{
    const char* method = "ID3D11Device::CreateDepthStencilView";
    HRESULT hr =
        Enter(method, desc ? Format("dim=%u fmt=%u", desc->ViewDimension, desc->Format) : std::string("default"));
    if (view)
        *view = nullptr;
    if (FAILED(hr))
        return hr;
    const D3D11_TEXTURE2D_DESC* target =
        OutputViewTexture(method, resource, view != nullptr, D3D11_BIND_DEPTH_STENCIL, "depth stencil");
    if (!target)
        return E_INVALIDARG;
    const D3D11_TEXTURE2D_DESC& texture = *target;
    const bool multisampled = texture.SampleDesc.Count > 1;
    D3D11_DEPTH_STENCIL_VIEW_DESC viewDesc = {
        texture.Format, multisampled ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D, 0, 0, 0, 1};
    if (desc)
        viewDesc = *desc;
    if ((viewDesc.ViewDimension == D3D11_DSV_DIMENSION_TEXTURE2DMS) != multisampled)
        return Refuse(method, E_INVALIDARG, "view of the wrong kind");
    if (viewDesc.Format != DXGI_FORMAT_D16_UNORM && viewDesc.Format != DXGI_FORMAT_D24_UNORM_S8_UINT)
        return Refuse(method, E_INVALIDARG, "not a depth format");
    *view = Track(new ID3D11DepthStencilView(resource, viewDesc));
    return S_OK;
}

HRESULT ID3D11Device::CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** sampler)
{
    const char* method = "ID3D11Device::CreateSamplerState";
    HRESULT hr = Enter(method, desc ? Format("filter=0x%x address=%u,%u,%u bias=%g aniso=%u cmp=%u", desc->Filter,
                                             desc->AddressU, desc->AddressV, desc->AddressW, double(desc->MipLODBias),
                                             desc->MaxAnisotropy, desc->ComparisonFunc)
                                    : std::string());
    if (sampler)
        *sampler = nullptr;
    if (FAILED(hr))
        return hr;
    if (!desc || !sampler)
        return Refuse(method, E_INVALIDARG, "missing description or result");
    if (desc->Filter == D3D11_FILTER_ANISOTROPIC && (desc->MaxAnisotropy < 1 || desc->MaxAnisotropy > 16))
        return Refuse(method, E_INVALIDARG, "anisotropy outside 1..16");
    *sampler = Track(new ID3D11SamplerState(*desc));
    return S_OK;
}

HRESULT ID3D11Device::CreateUnorderedAccessView(ID3D11Resource* resource, DXGI_FORMAT format,
                                                ID3D11UnorderedAccessView** view)
{
    const char* method = "ID3D11Device::CreateUnorderedAccessView";
    HRESULT hr = Enter(method, Format("fmt=%u", format));
    if (view)
        *view = nullptr;
    if (FAILED(hr))
        return hr;
    if (!resource || !resource->IsAlive() || !view)
        return Refuse(method, E_INVALIDARG, "missing or dead resource");
    if (!(resource->GetBindFlags() & D3D11_BIND_UNORDERED_ACCESS))
        return Refuse(method, E_INVALIDARG, "resource lacks the unordered-access bind flag");
    *view = Track(new ID3D11UnorderedAccessView(resource));
    return S_OK;
}

template <typename Shader>
HRESULT ID3D11Device::CreateShader(const char* method, const void* bytecode, size_t length, Shader** shader)
{
    HRESULT hr = Enter(method, Format("length=%zu", length));
    if (shader)
        *shader = nullptr;
    if (FAILED(hr))
        return hr;
    if (!bytecode || length == 0 || !shader)
        return Refuse(method, E_INVALIDARG, "missing bytecode or result");
    const auto check = GetD3D11StandInConfig().bytecodeCheck;
    if (check && !check(bytecode, length))
        return Refuse(method, E_INVALIDARG, "bytecode rejected");
    *shader = Track(new Shader(bytecode, length));
    return S_OK;
}

#define SHADER_CREATION(stage, type)                                                                                   \
    HRESULT ID3D11Device::Create##stage##Shader(const void* bytecode, size_t length, ID3D11ClassLinkage*,              \
                                                type** shader)                                                         \
    {                                                                                                                  \
        return CreateShader("ID3D11Device::Create" #stage "Shader", bytecode, length, shader);                         \
    }
SHADER_CREATION(Vertex, ID3D11VertexShader)
SHADER_CREATION(Pixel, ID3D11PixelShader)
SHADER_CREATION(Geometry, ID3D11GeometryShader)
SHADER_CREATION(Hull, ID3D11HullShader)
SHADER_CREATION(Domain, ID3D11DomainShader)
#undef SHADER_CREATION

HRESULT ID3D11Device::CreateQuery(const D3D11_QUERY_DESC* desc, ID3D11Query** query)
{
    const char* method = "ID3D11Device::CreateQuery";
    HRESULT hr = Enter(method, desc ? Format("%u", desc->Query) : std::string());
    if (query)
        *query = nullptr;
    if (FAILED(hr))
        return hr;
    if (!desc || !query)
        return Refuse(method, E_INVALIDARG, "missing description or result");
    if ((desc->Query == D3D11_QUERY_TIMESTAMP || desc->Query == D3D11_QUERY_TIMESTAMP_DISJOINT) &&
        !GetD3D11StandInConfig().timerQueries)
        return Refuse(method, E_FAIL, "no timer queries");
    *query =
        Track(new ID3D11Query(*desc, d3d11standin::NextQuerySerial(), GetD3D11StandInConfig().eventQueryPendingPolls));
    return S_OK;
}

bool ID3D11Query::Poll()
{
    if (m_PendingPolls == 0)
        return true;
    if (m_PendingPolls > 0)
        --m_PendingPolls;
    return false;
}

namespace {
// Logs a state creation; S_OK when the object may be made.
template <typename State, typename Desc>
HRESULT CreateState(const char* method, const std::string& arguments, const Desc* desc, State** state)
{
    HRESULT hr = Enter(method, arguments);
    if (state)
        *state = nullptr;
    if (FAILED(hr))
        return hr;
    if (!desc || !state)
        return Refuse(method, E_INVALIDARG, "missing description or result");
    return S_OK;
}

D3D11_BLEND_DESC1 WidenBlendDesc(const D3D11_BLEND_DESC& desc)
{
    D3D11_BLEND_DESC1 wide = {};
    wide.AlphaToCoverageEnable = desc.AlphaToCoverageEnable;
    wide.IndependentBlendEnable = desc.IndependentBlendEnable;
    for (int i = 0; i < 8; ++i) {
        const D3D11_RENDER_TARGET_BLEND_DESC& from = desc.RenderTarget[i];
        wide.RenderTarget[i] = {from.BlendEnable,     0,
                                from.SrcBlend,        from.DestBlend,
                                from.BlendOp,         from.SrcBlendAlpha,
                                from.DestBlendAlpha,  from.BlendOpAlpha,
                                D3D11_LOGIC_OP_CLEAR, from.RenderTargetWriteMask};
    }
    return wide;
}

std::string DescribeBlend(const D3D11_RENDER_TARGET_BLEND_DESC1& rt, BOOL alphaToCoverage)
{
    return Format("enable=%d src=%u dst=%u op=%u srcA=%u dstA=%u opA=%u logic=%d:%u mask=0x%x a2c=%d", rt.BlendEnable,
                  rt.SrcBlend, rt.DestBlend, rt.BlendOp, rt.SrcBlendAlpha, rt.DestBlendAlpha, rt.BlendOpAlpha,
                  rt.LogicOpEnable, rt.LogicOp, rt.RenderTargetWriteMask, alphaToCoverage);
}

bool ReadWord(const uint8_t* bytes, size_t size, size_t offset, uint32_t& value)
{
    if (offset > size || size - offset < 4)
        return false;
    std::memcpy(&value, bytes + offset, 4);
    return true;
}

// The inputs (semantic, index) of the container's input signature; false when it has none or is malformed.
bool ReadInputSignature(const void* container, size_t length, std::vector<std::pair<std::string, UINT>>& inputs)
{
    const auto* bytes = static_cast<const uint8_t*>(container);
    uint32_t count = 0;
    if (!bytes || length < 32 || std::memcmp(bytes, "DXBC", 4) != 0 || !ReadWord(bytes, length, 28, count) ||
        count > (length - 32) / 4)
        return false;
    for (uint32_t chunk = 0; chunk < count; ++chunk) {
        uint32_t offset = 0, fourCC = 0, size = 0;
        if (!ReadWord(bytes, length, 32 + 4 * chunk, offset) || !ReadWord(bytes, length, offset, fourCC) ||
            !ReadWord(bytes, length, size_t(offset) + 4, size) || size > length - offset - 8)
            return false;
        const bool isgn = std::memcmp(&fourCC, "ISGN", 4) == 0;
        if (!isgn && std::memcmp(&fourCC, "ISG1", 4) != 0)
            continue;
        const uint8_t* data = bytes + offset + 8;
        const size_t recordSize = isgn ? 24 : 32;
        const size_t nameField = isgn ? 0 : 4;
        uint32_t elements = 0;
        if (!ReadWord(data, size, 0, elements) || elements > (size - 8) / recordSize)
            return false;
        for (uint32_t i = 0; i < elements; ++i) {
            const size_t record = 8 + i * recordSize;
            uint32_t nameOffset = 0, index = 0;
            if (!ReadWord(data, size, record + nameField, nameOffset) ||
                !ReadWord(data, size, record + nameField + 4, index) || nameOffset >= size)
                return false;
            const auto* name = reinterpret_cast<const char*>(data + nameOffset);
            const size_t nameLength = strnlen(name, size - nameOffset);
            if (nameLength == size - nameOffset)
                return false;
            inputs.emplace_back(std::string(name, nameLength), index);
        }
        return true;
    }
    return false;
}
} // namespace

HRESULT ID3D11Device::CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state)
{
    const char* method = "ID3D11Device::CreateBlendState";
    const D3D11_BLEND_DESC1 wide = desc ? WidenBlendDesc(*desc) : D3D11_BLEND_DESC1{};
    HRESULT hr = CreateState(method, DescribeBlend(wide.RenderTarget[0], wide.AlphaToCoverageEnable), desc, state);
    if (hr != S_OK)
        return hr;
    *state = Track(new ID3D11BlendState(wide));
    return S_OK;
}

HRESULT ID3D11Device::CreateBlendState1(const D3D11_BLEND_DESC1* desc, ID3D11BlendState1** state)
{
    const char* method = "ID3D11Device1::CreateBlendState1";
    HRESULT hr =
        CreateState(method, desc ? DescribeBlend(desc->RenderTarget[0], desc->AlphaToCoverageEnable) : "", desc, state);
    if (hr != S_OK)
        return hr;
    if (!GetD3D11StandInConfig().hasDevice1)
        return Refuse(method, E_NOINTERFACE, "no 11.1 device");
    for (const D3D11_RENDER_TARGET_BLEND_DESC1& rt : desc->RenderTarget) {
        if (rt.LogicOpEnable && (!GetD3D11StandInConfig().logicOps || rt.BlendEnable || rt.LogicOp > 15))
            return Refuse(method, E_INVALIDARG, "logic operation not available or combined with blending");
    }
    *state = Track(new ID3D11BlendState(*desc));
    return S_OK;
}

HRESULT ID3D11Device::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state)
{
    const char* method = "ID3D11Device::CreateDepthStencilState";
    std::string arguments;
    if (desc)
        arguments =
            Format("depth=%d write=%u func=%u stencil=%d read=0x%x write=0x%x front=%u,%u,%u,%u "
                   "back=%u,%u,%u,%u",
                   desc->DepthEnable, desc->DepthWriteMask, desc->DepthFunc, desc->StencilEnable, desc->StencilReadMask,
                   desc->StencilWriteMask, desc->FrontFace.StencilFunc, desc->FrontFace.StencilPassOp,
                   desc->FrontFace.StencilFailOp, desc->FrontFace.StencilDepthFailOp, desc->BackFace.StencilFunc,
                   desc->BackFace.StencilPassOp, desc->BackFace.StencilFailOp, desc->BackFace.StencilDepthFailOp);
    HRESULT hr = CreateState(method, arguments, desc, state);
    if (hr != S_OK)
        return hr;
    if (desc->DepthEnable && (desc->DepthFunc < D3D11_COMPARISON_NEVER || desc->DepthFunc > D3D11_COMPARISON_ALWAYS))
        return Refuse(method, E_INVALIDARG, "bad depth function");
    *state = Track(new ID3D11DepthStencilState(*desc));
    return S_OK;
}

HRESULT ID3D11Device::CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state)
{
    const char* method = "ID3D11Device::CreateRasterizerState";
    std::string arguments;
    if (desc)
        arguments =
            Format("fill=%u cull=%u ccw=%d bias=%d slope=%g clip=%d scissor=%d msaa=%d", desc->FillMode, desc->CullMode,
                   desc->FrontCounterClockwise, desc->DepthBias, double(desc->SlopeScaledDepthBias),
                   desc->DepthClipEnable, desc->ScissorEnable, desc->MultisampleEnable);
    HRESULT hr = CreateState(method, arguments, desc, state);
    if (hr != S_OK)
        return hr;
    if (desc->FillMode < D3D11_FILL_WIREFRAME || desc->FillMode > D3D11_FILL_SOLID ||
        desc->CullMode < D3D11_CULL_NONE || desc->CullMode > D3D11_CULL_BACK)
        return Refuse(method, E_INVALIDARG, "bad fill or cull mode");
    *state = Track(new ID3D11RasterizerState(*desc));
    return S_OK;
}

HRESULT ID3D11Device::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* signature,
                                        size_t length, ID3D11InputLayout** layout)
{
    const char* method = "ID3D11Device::CreateInputLayout";
    std::string arguments = Format("count=%u", count);
    for (UINT i = 0; i < count && elements; ++i)
        arguments +=
            Format(" %s%u:%u@%u+%u", elements[i].SemanticName ? elements[i].SemanticName : "?",
                   elements[i].SemanticIndex, elements[i].Format, elements[i].InputSlot, elements[i].AlignedByteOffset);
    HRESULT hr = Enter(method, arguments);
    if (layout)
        *layout = nullptr;
    if (FAILED(hr))
        return hr;
    if (!layout || (count && !elements) || count > 32)
        return Refuse(method, E_INVALIDARG, "missing elements or result");
    std::vector<std::pair<std::string, UINT>> inputs;
    if (!ReadInputSignature(signature, length, inputs))
        return Refuse(method, E_INVALIDARG, "no input signature");
    std::vector<D3D11InputElement> kept;
    for (UINT i = 0; i < count; ++i) {
        const D3D11_INPUT_ELEMENT_DESC& e = elements[i];
        if (!e.SemanticName || e.InputSlot >= D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT)
            return Refuse(method, E_INVALIDARG, "element without semantic or outside the slots");
        kept.push_back({e.SemanticName, e.SemanticIndex, e.Format, e.InputSlot, e.AlignedByteOffset});
    }
    for (const auto& input : inputs) {
        const std::string& semantic = input.first;
        const UINT index = input.second;
        auto found = std::find_if(kept.begin(), kept.end(), [&semantic, index](const D3D11InputElement& e) {
            return e.semanticIndex == index && strcasecmp(e.semantic.c_str(), semantic.c_str()) == 0;
        });
        if (found == kept.end())
            return Refuse(method, E_INVALIDARG, Format("input %s%u has no element", semantic.c_str(), index));
        if (GetDxgiFormatLayout(found->format).bytesPerElement == 0)
            return Refuse(method, E_INVALIDARG, Format("input %s%u has no format", semantic.c_str(), index));
    }
    *layout = Track(new ID3D11InputLayout(std::move(kept)));
    return S_OK;
}

HRESULT ID3D11Device::CheckFormatSupport(DXGI_FORMAT format, UINT* support)
{
    HRESULT hr = Enter("ID3D11Device::CheckFormatSupport", Format("%u", format));
    *support = 0;
    if (FAILED(hr))
        return hr;
    const D3D11StandInConfig& config = GetD3D11StandInConfig();
    if (GetDxgiFormatLayout(format).bytesPerElement == 0)
        return E_FAIL;
    auto found = config.formatSupport.find(format);
    *support = found != config.formatSupport.end() ? found->second : config.defaultFormatSupport;
    return S_OK;
}

HRESULT ID3D11Device::CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT samples, UINT* levels)
{
    HRESULT hr = Enter("ID3D11Device::CheckMultisampleQualityLevels", Format("%u %u", format, samples));
    *levels = 0;
    if (FAILED(hr))
        return hr;
    if (GetDxgiFormatLayout(format).bytesPerElement == 0 || samples == 0 || samples > 32)
        return E_INVALIDARG;
    const D3D11StandInConfig& config = GetD3D11StandInConfig();
    auto found = config.sampleCounts.find(format);
    const UINT mask = found != config.sampleCounts.end() ? found->second : config.defaultSampleCounts;
    *levels = (mask >> samples) & 1u;
    return S_OK;
}

HRESULT ID3D11Device::CheckFeatureSupport(D3D11_FEATURE feature, void* data, UINT size)
{
    const char* method = "ID3D11Device::CheckFeatureSupport";
    HRESULT hr = Enter(method, Format("%u", feature));
    if (FAILED(hr))
        return hr;
    const D3D11StandInConfig& config = GetD3D11StandInConfig();
    if (feature == D3D11_FEATURE_D3D11_OPTIONS && size == sizeof(D3D11_FEATURE_DATA_D3D11_OPTIONS) && data) {
        static_cast<D3D11_FEATURE_DATA_D3D11_OPTIONS*>(data)->OutputMergerLogicOp = config.logicOps;
        return S_OK;
    }
    if (feature == D3D11_FEATURE_D3D11_OPTIONS1 && size == sizeof(D3D11_FEATURE_DATA_D3D11_OPTIONS1) && data) {
        static_cast<D3D11_FEATURE_DATA_D3D11_OPTIONS1*>(data)->TiledResourcesTier = config.tiledResourcesTier;
        return S_OK;
    }
    return Refuse(method, E_INVALIDARG, "unknown feature or wrong size");
}

HRESULT ID3D11Device::GetAdapter(IDXGIAdapter** adapter)
{
    HRESULT hr = Enter("IDXGIDevice::GetAdapter", "");
    *adapter = nullptr;
    if (FAILED(hr))
        return hr;
    m_Adapter->AddRef();
    *adapter = m_Adapter;
    return S_OK;
}

void* ID3D11Device::Interface(REFIID iid)
{
    const D3D11StandInConfig& config = GetD3D11StandInConfig();
    if (iid == IID_ID3D11Device || iid == IID_IDXGIDevice || (iid == IID_ID3D11Device1 && config.hasDevice1) ||
        (iid == IID_ID3D11Device2 && config.hasDevice2))
        return this;
    return nullptr;
}

void ID3D11Device::OnFinalRelease()
{
    m_Adapter->Release();
}

// Immediate context.

ID3D11DeviceContext::ID3D11DeviceContext(ID3D11Device* device)
    : D3D11StandInObject("ID3D11DeviceContext"), m_Device(device)
{
}

HRESULT ID3D11DeviceContext::Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                                 D3D11_MAPPED_SUBRESOURCE* mapped)
{
    const char* method = "ID3D11DeviceContext::Map";
    HRESULT hr = Enter(method, Format("sub=%u type=%u flags=%u", subresource, type, flags));
    if (mapped)
        *mapped = {};
    if (FAILED(hr))
        return hr;
    if (!resource || !resource->IsAlive() || !mapped)
        return Refuse(method, E_INVALIDARG, "missing or dead resource");
    if (subresource >= resource->GetSubresources().size())
        return Refuse(method, E_INVALIDARG, "no such subresource");
    if (resource->GetMappedSubresource() >= 0)
        return Refuse(method, E_INVALIDARG, "already mapped");
    const bool writes = type != D3D11_MAP_READ;
    const bool reads = type == D3D11_MAP_READ || type == D3D11_MAP_READ_WRITE;
    if (resource->GetUsage() == D3D11_USAGE_STAGING) {
        if ((writes && !(resource->GetCPUAccess() & D3D11_CPU_ACCESS_WRITE)) ||
            (reads && !(resource->GetCPUAccess() & D3D11_CPU_ACCESS_READ)))
            return Refuse(method, E_INVALIDARG, "CPU access not allowed");
    } else if (resource->GetUsage() == D3D11_USAGE_DYNAMIC) {
        if (type != D3D11_MAP_WRITE_DISCARD && type != D3D11_MAP_WRITE_NO_OVERWRITE)
            return Refuse(method, E_INVALIDARG, "dynamic resources map for writing only");
    } else {
        return Refuse(method, E_INVALIDARG, "resource is not mappable");
    }
    const D3D11Subresource& sub = resource->GetSubresources()[subresource];
    resource->SetMappedSubresource(int(subresource));
    *mapped = {resource->GetBytes().data() + sub.offset, sub.rowPitch, sub.depthPitch};
    return S_OK;
}

void ID3D11DeviceContext::Unmap(ID3D11Resource* resource, UINT subresource)
{
    const char* method = "ID3D11DeviceContext::Unmap";
    Enter(method, Format("sub=%u", subresource));
    if (!resource || resource->GetMappedSubresource() != int(subresource)) {
        Refuse(method, E_INVALIDARG, "not mapped");
        return;
    }
    resource->SetMappedSubresource(-1);
}

void ID3D11DeviceContext::CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x,
                                                UINT y, UINT z, ID3D11Resource* source, UINT sourceSubresource,
                                                const D3D11_BOX* box)
{
    const char* method = "ID3D11DeviceContext::CopySubresourceRegion";
    std::string boxText =
        box ? Format(" box=%u,%u,%u-%u,%u,%u", box->left, box->top, box->front, box->right, box->bottom, box->back)
            : std::string(" box=none");
    if (FAILED(Enter(method, Format("dst=%u at %u,%u,%u src=%u", destinationSubresource, x, y, z, sourceSubresource) +
                                 boxText)))
        return;
    if (!destination || !source || !destination->IsAlive() || !source->IsAlive() ||
        destination->GetDimension() == ID3D11Resource::kBuffer || source->GetDimension() == ID3D11Resource::kBuffer) {
        Refuse(method, E_INVALIDARG, "missing, dead or buffer resource");
        return;
    }
    if (destination == source && destinationSubresource == sourceSubresource) {
        Refuse(method, E_INVALIDARG, "source and destination are the same subresource");
        return;
    }
    if (destinationSubresource >= destination->GetSubresources().size() ||
        sourceSubresource >= source->GetSubresources().size()) {
        Refuse(method, E_INVALIDARG, "no such subresource");
        return;
    }
    if (destination->GetMappedSubresource() >= 0 || source->GetMappedSubresource() >= 0) {
        Refuse(method, E_INVALIDARG, "resource is mapped");
        return;
    }
    const DxgiFormatLayout sourceLayout = GetDxgiFormatLayout(source->GetFormat());
    const DxgiFormatLayout destinationLayout = GetDxgiFormatLayout(destination->GetFormat());
    if (sourceLayout.bytesPerElement != destinationLayout.bytesPerElement ||
        sourceLayout.blockWidth != destinationLayout.blockWidth) {
        Refuse(method, E_INVALIDARG, "formats differ in size");
        return;
    }
    const D3D11Subresource& sourceSub = source->GetSubresources()[sourceSubresource];
    const D3D11Subresource& destinationSub = destination->GetSubresources()[destinationSubresource];
    Region region;
    if (!BoxRegion(sourceSub, source->GetFormat(), box, region)) {
        Refuse(method, E_INVALIDARG, "box outside the source subresource");
        return;
    }
    if (x % destinationLayout.blockWidth || y % destinationLayout.blockHeight) {
        Refuse(method, E_INVALIDARG, "destination not on a block edge");
        return;
    }
    Region target = {x / destinationLayout.blockWidth,
                     y / destinationLayout.blockHeight,
                     z,
                     region.columns,
                     region.rows,
                     region.slices};
    if (!RegionFits(destinationSub, destination->GetFormat(), target)) {
        Refuse(method, E_INVALIDARG, "region outside the destination subresource");
        return;
    }
    const size_t rowBytes = size_t(region.columns) * sourceLayout.bytesPerElement;
    for (UINT slice = 0; slice < region.slices; ++slice) {
        for (UINT row = 0; row < region.rows; ++row) {
            const uint8_t* from =
                source->GetBytes().data() + sourceSub.offset + size_t(region.z + slice) * sourceSub.depthPitch +
                size_t(region.y + row) * sourceSub.rowPitch + size_t(region.x) * sourceLayout.bytesPerElement;
            uint8_t* to = destination->GetBytes().data() + destinationSub.offset +
                          size_t(target.z + slice) * destinationSub.depthPitch +
                          size_t(target.y + row) * destinationSub.rowPitch +
                          size_t(target.x) * destinationLayout.bytesPerElement;
            std::memmove(to, from, rowBytes);
        }
    }
}

void ID3D11DeviceContext::UpdateSubresource(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box,
                                            const void* data, UINT rowPitch, UINT depthPitch)
{
    const char* method = "ID3D11DeviceContext::UpdateSubresource";
    std::string boxText =
        box ? Format(" box=%u,%u,%u-%u,%u,%u", box->left, box->top, box->front, box->right, box->bottom, box->back)
            : std::string(" box=none");
    if (FAILED(Enter(method, Format("sub=%u pitch=%u,%u", subresource, rowPitch, depthPitch) + boxText)))
        return;
    if (!destination || !destination->IsAlive() || !data) {
        Refuse(method, E_INVALIDARG, "missing or dead resource or no data");
        return;
    }
    if (destination->GetUsage() != D3D11_USAGE_DEFAULT) {
        Refuse(method, E_INVALIDARG, "only default-usage resources are updated");
        return;
    }
    if (subresource >= destination->GetSubresources().size()) {
        Refuse(method, E_INVALIDARG, "no such subresource");
        return;
    }
    const D3D11Subresource& sub = destination->GetSubresources()[subresource];
    const DxgiFormatLayout layout = destination->GetDimension() == ID3D11Resource::kBuffer
                                        ? DxgiFormatLayout{1, 1, 1}
                                        : GetDxgiFormatLayout(destination->GetFormat());
    Region region;
    if (destination->GetDimension() == ID3D11Resource::kBuffer) {
        D3D11_BOX whole = {0, 0, 0, sub.width, 1, 1};
        const D3D11_BOX& b = box ? *box : whole;
        if (b.left >= b.right || b.right > sub.width) {
            Refuse(method, E_INVALIDARG, "box outside the buffer");
            return;
        }
        region = {b.left, 0, 0, b.right - b.left, 1, 1};
    } else if (!BoxRegion(sub, destination->GetFormat(), box, region)) {
        Refuse(method, E_INVALIDARG, "box outside the subresource");
        return;
    }
    const size_t rowBytes = size_t(region.columns) * layout.bytesPerElement;
    if (region.rows > 1 && rowPitch < rowBytes) {
        Refuse(method, E_INVALIDARG, "row pitch below the row size");
        return;
    }
    const uint8_t* source = static_cast<const uint8_t*>(data);
    for (UINT slice = 0; slice < region.slices; ++slice) {
        for (UINT row = 0; row < region.rows; ++row) {
            uint8_t* to = destination->GetBytes().data() + sub.offset + size_t(region.z + slice) * sub.depthPitch +
                          size_t(region.y + row) * sub.rowPitch + size_t(region.x) * layout.bytesPerElement;
            std::memcpy(to, source + size_t(slice) * depthPitch + size_t(row) * rowPitch, rowBytes);
        }
    }
}

namespace {
// Binds objects to consecutive slots, each bound object referenced until it is replaced.
template <typename T, size_t N>
void BindSlots(std::array<T*, N>& slots, const char* method, const char* kind, UINT slot, UINT count, T* const* objects)
{
    std::string names;
    for (UINT i = 0; i < count && objects; ++i)
        names += objects[i] ? (" '" + objects[i]->GetDebugName() + "'") : std::string(" null");
    if (FAILED(Enter(method, Format("slot=%u count=%u", slot, count) + names)))
        return;
    if (size_t(slot) + count > N || !objects) {
        Refuse(method, E_INVALIDARG, "slots outside the stage");
        return;
    }
    for (UINT i = 0; i < count; ++i) {
        if (objects[i] && !objects[i]->IsAlive()) {
            Refuse(method, E_INVALIDARG, std::string("dead ") + kind);
            continue;
        }
        if (objects[i])
            objects[i]->AddRef();
        SafeRelease(slots[slot + i]);
        slots[slot + i] = objects[i];
    }
}
} // namespace

void ID3D11DeviceContext::SetResources(int stage, const char* method, UINT slot, UINT count,
                                       ID3D11ShaderResourceView* const* views)
{
    BindSlots(m_Resources[stage], method, "view", slot, count, views);
}

void ID3D11DeviceContext::SetSamplers(int stage, const char* method, UINT slot, UINT count,
                                      ID3D11SamplerState* const* samplers)
{
    BindSlots(m_Samplers[stage], method, "sampler", slot, count, samplers);
}

void ID3D11DeviceContext::SetConstantBuffers(int stage, const char* method, UINT slot, UINT count,
                                             ID3D11Buffer* const* buffers)
{
    for (UINT i = 0; i < count && buffers; ++i) {
        if (buffers[i] && !(buffers[i]->GetBindFlags() & D3D11_BIND_CONSTANT_BUFFER)) {
            Enter(method, Format("slot=%u count=%u", slot, count));
            Refuse(method, E_INVALIDARG, "not a constant buffer");
            return;
        }
    }
    BindSlots(m_ConstantBuffers[stage], method, "buffer", slot, count, buffers);
}

void ID3D11DeviceContext::SetShader(int stage, const char* method, D3D11ShaderObject* shader, UINT instanceCount)
{
    if (FAILED(Enter(method, shader ? "'" + shader->GetDebugName() + "'" : std::string("null"))))
        return;
    if (instanceCount) {
        Refuse(method, E_INVALIDARG, "class instances are not supported");
        return;
    }
    if (shader && !shader->IsAlive()) {
        Refuse(method, E_INVALIDARG, "dead shader");
        return;
    }
    if (shader)
        shader->AddRef();
    SafeRelease(m_Shaders[stage]);
    m_Shaders[stage] = shader;
}

#define STAGE_BINDINGS(prefix, stage)                                                                                  \
    void ID3D11DeviceContext::prefix##SetConstantBuffers(UINT slot, UINT count, ID3D11Buffer* const* buffers)          \
    {                                                                                                                  \
        SetConstantBuffers(stage, "ID3D11DeviceContext::" #prefix "SetConstantBuffers", slot, count, buffers);         \
    }                                                                                                                  \
    void ID3D11DeviceContext::prefix##SetShaderResources(UINT slot, UINT count,                                        \
                                                         ID3D11ShaderResourceView* const* views)                       \
    {                                                                                                                  \
        SetResources(stage, "ID3D11DeviceContext::" #prefix "SetShaderResources", slot, count, views);                 \
    }                                                                                                                  \
    void ID3D11DeviceContext::prefix##SetSamplers(UINT slot, UINT count, ID3D11SamplerState* const* samplers)          \
    {                                                                                                                  \
        SetSamplers(stage, "ID3D11DeviceContext::" #prefix "SetSamplers", slot, count, samplers);                      \
    }
STAGE_BINDINGS(VS, 0)
STAGE_BINDINGS(PS, 1)
STAGE_BINDINGS(GS, 2)
STAGE_BINDINGS(HS, 3)
STAGE_BINDINGS(DS, 4)
#undef STAGE_BINDINGS

#define STAGE_SHADER(prefix, type, stage)                                                                              \
    void ID3D11DeviceContext::prefix##SetShader(type* shader, ID3D11ClassInstance* const*, UINT count)                 \
    {                                                                                                                  \
        SetShader(stage, "ID3D11DeviceContext::" #prefix "SetShader", shader, count);                                  \
    }
STAGE_SHADER(VS, ID3D11VertexShader, 0)
STAGE_SHADER(PS, ID3D11PixelShader, 1)
STAGE_SHADER(GS, ID3D11GeometryShader, 2)
STAGE_SHADER(HS, ID3D11HullShader, 3)
STAGE_SHADER(DS, ID3D11DomainShader, 4)
#undef STAGE_SHADER

void ID3D11DeviceContext::OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                                             ID3D11DepthStencilView* depth)
{
    const char* method = "ID3D11DeviceContext::OMSetRenderTargets";
    std::string names;
    for (UINT i = 0; i < count && views; ++i)
        names += views[i] ? (" '" + views[i]->GetDebugName() + "'") : std::string(" null");
    if (FAILED(Enter(method, Format("count=%u", count) + names + (depth ? " depth" : ""))))
        return;
    if (count > kD3D11RenderTargetSlotCount || (count && !views)) {
        Refuse(method, E_INVALIDARG, "too many targets");
        return;
    }
    BindOutputs(count, views, depth, 0, 0, nullptr);
}

void ID3D11DeviceContext::BindOutputs(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth,
                                      UINT uavStart, UINT uavCount, ID3D11UnorderedAccessView* const* uavs)
{
    for (UINT i = 0; i < kD3D11RenderTargetSlotCount; ++i) {
        ID3D11RenderTargetView* view = i < count ? views[i] : nullptr;
        if (view)
            view->AddRef();
        SafeRelease(m_RenderTargets[i]);
        m_RenderTargets[i] = view;
        ID3D11UnorderedAccessView* uav = i >= uavStart && i < uavStart + uavCount ? uavs[i - uavStart] : nullptr;
        if (uav)
            uav->AddRef();
        SafeRelease(m_UnorderedAccessViews[i]);
        m_UnorderedAccessViews[i] = uav;
    }
    if (depth)
        depth->AddRef();
    SafeRelease(m_DepthStencil);
    m_DepthStencil = depth;
}

void ID3D11DeviceContext::OMSetRenderTargetsAndUnorderedAccessViews(UINT count, ID3D11RenderTargetView* const* views,
                                                                    ID3D11DepthStencilView* depth, UINT uavStart,
                                                                    UINT uavCount,
                                                                    ID3D11UnorderedAccessView* const* uavs, const UINT*)
{
    const char* method = "ID3D11DeviceContext::OMSetRenderTargetsAndUnorderedAccessViews";
    std::string names;
    for (UINT i = 0; i < uavCount && uavs; ++i)
        names += uavs[i] ? (" '" + uavs[i]->GetDebugName() + "'") : std::string(" null");
    if (FAILED(Enter(method, Format("count=%u start=%u uavs=%u", count, uavStart, uavCount) + names)))
        return;
    if (count > kD3D11RenderTargetSlotCount || uavStart < count ||
        size_t(uavStart) + uavCount > kD3D11RenderTargetSlotCount || (uavCount && !uavs)) {
        Refuse(method, E_INVALIDARG, "views overlap or exceed the output slots");
        return;
    }
    BindOutputs(count, views, depth, uavStart, uavCount, uavs);
}

void ID3D11DeviceContext::ClearRenderTargetView(ID3D11RenderTargetView* view, const float color[4])
{
    const char* method = "ID3D11DeviceContext::ClearRenderTargetView";
    if (FAILED(Enter(method, Format("'%s' %g,%g,%g,%g", view ? view->GetDebugName().c_str() : "", double(color[0]),
                                    double(color[1]), double(color[2]), double(color[3])))))
        return;
    if (!view || !view->IsAlive())
        Refuse(method, E_INVALIDARG, "missing or dead view");
}

template <typename T> void ID3D11DeviceContext::Hold(T*& slot, T* object)
{
    if (object)
        object->AddRef();
    SafeRelease(slot);
    slot = object;
}

namespace {
std::string NameOf(const D3D11StandInObject* object)
{
    return object ? "'" + object->GetDebugName() + "'" : std::string("null");
}

// Null objects are allowed (they select the default); dead ones are refused.
bool Bindable(const char* method, const D3D11StandInObject* object)
{
    if (object && !object->IsAlive()) {
        Refuse(method, E_INVALIDARG, "dead object");
        return false;
    }
    return true;
}
} // namespace

void ID3D11DeviceContext::ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth, uint8_t stencil)
{
    const char* method = "ID3D11DeviceContext::ClearDepthStencilView";
    if (FAILED(Enter(method,
                     Format("%s flags=%u depth=%g stencil=%u", NameOf(view).c_str(), flags, double(depth), stencil))))
        return;
    if (!view || !view->IsAlive() || !(flags & (D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL)))
        Refuse(method, E_INVALIDARG, "missing or dead view, or nothing to clear");
}

void ID3D11DeviceContext::OMSetBlendState(ID3D11BlendState* state, const float blendFactor[4], UINT sampleMask)
{
    const char* method = "ID3D11DeviceContext::OMSetBlendState";
    if (FAILED(Enter(method, Format("%s factor=%s mask=0x%x", NameOf(state).c_str(), blendFactor ? "set" : "none",
                                    sampleMask))) ||
        !Bindable(method, state))
        return;
    Hold(m_BlendState, state);
}

void ID3D11DeviceContext::OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef)
{
    const char* method = "ID3D11DeviceContext::OMSetDepthStencilState";
    if (FAILED(Enter(method, Format("%s ref=%u", NameOf(state).c_str(), stencilRef))) || !Bindable(method, state))
        return;
    Hold(m_DepthStencilState, state);
    m_StencilRef = stencilRef;
}

void ID3D11DeviceContext::RSSetState(ID3D11RasterizerState* state)
{
    const char* method = "ID3D11DeviceContext::RSSetState";
    if (FAILED(Enter(method, NameOf(state))) || !Bindable(method, state))
        return;
    Hold(m_RasterizerState, state);
}

void ID3D11DeviceContext::RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports)
{
    const char* method = "ID3D11DeviceContext::RSSetViewports";
    std::string arguments = Format("count=%u", count);
    for (UINT i = 0; i < count && viewports; ++i)
        arguments += Format(" (%g,%g,%g,%g %g-%g)", double(viewports[i].TopLeftX), double(viewports[i].TopLeftY),
                            double(viewports[i].Width), double(viewports[i].Height), double(viewports[i].MinDepth),
                            double(viewports[i].MaxDepth));
    if (FAILED(Enter(method, arguments)))
        return;
    if (count > 16 || (count && !viewports)) {
        Refuse(method, E_INVALIDARG, "too many viewports");
        return;
    }
    m_Viewport = count ? viewports[0] : D3D11_VIEWPORT{};
}

void ID3D11DeviceContext::RSSetScissorRects(UINT count, const D3D11_RECT* rects)
{
    const char* method = "ID3D11DeviceContext::RSSetScissorRects";
    std::string arguments = Format("count=%u", count);
    for (UINT i = 0; i < count && rects; ++i)
        arguments += Format(" (%d,%d,%d,%d)", rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
    if (FAILED(Enter(method, arguments)))
        return;
    if (count > 16 || (count && !rects)) {
        Refuse(method, E_INVALIDARG, "too many rectangles");
        return;
    }
    m_Scissor = count ? rects[0] : D3D11_RECT{};
}

void ID3D11DeviceContext::IASetVertexBuffers(UINT slot, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                                             const UINT* offsets)
{
    const char* method = "ID3D11DeviceContext::IASetVertexBuffers";
    std::string arguments = Format("slot=%u count=%u", slot, count);
    for (UINT i = 0; i < count && buffers && strides && offsets; ++i)
        arguments += Format(" %s/%u+%u", NameOf(buffers[i]).c_str(), strides[i], offsets[i]);
    if (FAILED(Enter(method, arguments)))
        return;
    if (size_t(slot) + count > m_VertexBuffers.size() || (count && (!buffers || !strides || !offsets))) {
        Refuse(method, E_INVALIDARG, "slots outside the input assembler");
        return;
    }
    for (UINT i = 0; i < count; ++i) {
        if (!Bindable(method, buffers[i]))
            continue;
        if (buffers[i] && !(buffers[i]->GetBindFlags() & D3D11_BIND_VERTEX_BUFFER)) {
            Refuse(method, E_INVALIDARG, "not a vertex buffer");
            continue;
        }
        Hold(m_VertexBuffers[slot + i], buffers[i]);
    }
}

void ID3D11DeviceContext::IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset)
{
    const char* method = "ID3D11DeviceContext::IASetIndexBuffer";
    if (FAILED(Enter(method, Format("%s fmt=%u +%u", NameOf(buffer).c_str(), format, offset))) ||
        !Bindable(method, buffer))
        return;
    if (buffer && !(buffer->GetBindFlags() & D3D11_BIND_INDEX_BUFFER)) {
        Refuse(method, E_INVALIDARG, "not an index buffer");
        return;
    }
    Hold(m_IndexBuffer, buffer);
}

void ID3D11DeviceContext::IASetInputLayout(ID3D11InputLayout* layout)
{
    const char* method = "ID3D11DeviceContext::IASetInputLayout";
    if (FAILED(Enter(method, NameOf(layout))) || !Bindable(method, layout))
        return;
    Hold(m_InputLayout, layout);
}

void ID3D11DeviceContext::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology)
{
    if (FAILED(Enter("ID3D11DeviceContext::IASetPrimitiveTopology", Format("%u", topology))))
        return;
    m_Topology = topology;
}

bool ID3D11DeviceContext::CheckDraw(const char* method, bool indexed)
{
    if (m_Topology == D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED) {
        Refuse(method, E_INVALIDARG, "no topology");
        return false;
    }
    if (indexed && !m_IndexBuffer) {
        Refuse(method, E_INVALIDARG, "no index buffer");
        return false;
    }
    // Every element of the layout reads a bound stream.
    if (!m_InputLayout)
        return true;
    for (const D3D11InputElement& element : m_InputLayout->GetElements()) {
        if (!m_VertexBuffers[element.slot]) {
            Refuse(method, E_INVALIDARG, Format("no vertex buffer in slot %u", element.slot));
            return false;
        }
    }
    return true;
}

void ID3D11DeviceContext::Draw(UINT vertexCount, UINT firstVertex)
{
    const char* method = "ID3D11DeviceContext::Draw";
    if (SUCCEEDED(Enter(method, Format("%u from %u", vertexCount, firstVertex))))
        CheckDraw(method, false);
}

void ID3D11DeviceContext::DrawIndexed(UINT indexCount, UINT firstIndex, int32_t baseVertex)
{
    const char* method = "ID3D11DeviceContext::DrawIndexed";
    if (FAILED(Enter(method, Format("%u from %u base %d", indexCount, firstIndex, baseVertex))) ||
        !CheckDraw(method, true))
        return;
    if ((size_t(firstIndex) + indexCount) * 2 > m_IndexBuffer->GetBytes().size())
        Refuse(method, E_INVALIDARG, "indices outside the index buffer");
}

void ID3D11DeviceContext::DrawInstanced(UINT vertexCount, UINT instanceCount, UINT firstVertex, UINT firstInstance)
{
    const char* method = "ID3D11DeviceContext::DrawInstanced";
    if (SUCCEEDED(Enter(method, Format("%u x%u from %u,%u", vertexCount, instanceCount, firstVertex, firstInstance))))
        CheckDraw(method, false);
}

void ID3D11DeviceContext::DrawInstancedIndirect(ID3D11Buffer* arguments, UINT offset)
{
    const char* method = "ID3D11DeviceContext::DrawInstancedIndirect";
    if (FAILED(Enter(method, Format("%s +%u", NameOf(arguments).c_str(), offset))) || !CheckDraw(method, false))
        return;
    if (!arguments || !arguments->IsAlive() || size_t(offset) + 16 > arguments->GetBytes().size())
        Refuse(method, E_INVALIDARG, "missing buffer or arguments outside it");
}

void ID3D11DeviceContext::ResolveSubresource(ID3D11Resource* destination, UINT destinationSubresource,
                                             ID3D11Resource* source, UINT sourceSubresource, DXGI_FORMAT format)
{
    const char* method = "ID3D11DeviceContext::ResolveSubresource";
    if (FAILED(Enter(method, Format("%s[%u] <- %s[%u] fmt=%u", NameOf(destination).c_str(), destinationSubresource,
                                    NameOf(source).c_str(), sourceSubresource, format))))
        return;
    if (!destination || !source || !destination->IsAlive() || !source->IsAlive() ||
        destination->GetDimension() != ID3D11Resource::kTexture2D ||
        source->GetDimension() != ID3D11Resource::kTexture2D) {
        Refuse(method, E_INVALIDARG, "missing, dead or not 2D textures");
        return;
    }
    const D3D11_TEXTURE2D_DESC& to = static_cast<ID3D11Texture2D*>(destination)->Desc();
    const D3D11_TEXTURE2D_DESC& from = static_cast<ID3D11Texture2D*>(source)->Desc();
    if (destinationSubresource >= destination->GetSubresources().size() ||
        sourceSubresource >= source->GetSubresources().size())
        Refuse(method, E_INVALIDARG, "no such subresource");
    else if (from.SampleDesc.Count < 2 || to.SampleDesc.Count != 1)
        Refuse(method, E_INVALIDARG, "source not multisampled or destination multisampled");
    else if (from.Width != to.Width || from.Height != to.Height)
        Refuse(method, E_INVALIDARG, "sizes differ");
}

void ID3D11DeviceContext::GenerateMips(ID3D11ShaderResourceView* view)
{
    const char* method = "ID3D11DeviceContext::GenerateMips";
    if (FAILED(Enter(method, NameOf(view))))
        return;
    ID3D11Resource* resource = view && view->IsAlive() ? view->PeekResource() : nullptr;
    UINT misc = 0, bind = 0;
    if (resource && resource->GetDimension() == ID3D11Resource::kTexture2D) {
        misc = static_cast<ID3D11Texture2D*>(resource)->Desc().MiscFlags;
        bind = resource->GetBindFlags();
    } else if (resource && resource->GetDimension() == ID3D11Resource::kTexture3D) {
        D3D11_TEXTURE3D_DESC volume;
        static_cast<ID3D11Texture3D*>(resource)->GetDesc(&volume);
        misc = volume.MiscFlags;
        bind = volume.BindFlags;
    }
    const UINT needed = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    if (!(misc & D3D11_RESOURCE_MISC_GENERATE_MIPS) || (bind & needed) != needed)
        Refuse(method, E_INVALIDARG, "resource cannot generate mips");
}

void ID3D11DeviceContext::End(ID3D11Query* query)
{
    const char* method = "ID3D11DeviceContext::End";
    if (FAILED(Enter(method, query ? Format("#%u", query->GetSerial()) : std::string("null"))))
        return;
    if (!query || !query->IsAlive()) {
        Refuse(method, E_INVALIDARG, "missing or dead query");
        return;
    }
    query->MarkEnded();
}

HRESULT ID3D11DeviceContext::GetData(ID3D11Query* query, void* data, UINT size, UINT flags)
{
    const char* method = "ID3D11DeviceContext::GetData";
    HRESULT hr =
        Enter(method, query ? Format("#%u size=%u flags=%u", query->GetSerial(), size, flags) : std::string("null"));
    if (FAILED(hr))
        return hr;
    if (!query || !query->IsAlive() || (size && !data))
        return Refuse(method, E_INVALIDARG, "missing or dead query, or no room for the answer");
    if (!query->IsEnded())
        return Refuse(method, DXGI_ERROR_INVALID_CALL, "query not ended");
    if (!query->Poll())
        return S_FALSE;
    if (data && size >= sizeof(BOOL)) {
        const BOOL done = 1;
        std::memcpy(data, &done, sizeof(done));
    }
    return S_OK;
}

void ID3D11DeviceContext::ClearState()
{
    Enter("ID3D11DeviceContext::ClearState", "");
    ReleaseBindings();
}

void ID3D11DeviceContext::Flush()
{
    Enter("ID3D11DeviceContext::Flush", "");
}

void ID3D11DeviceContext::GetDevice(ID3D11Device** device)
{
    m_Device->AddRef();
    *device = m_Device;
}

void* ID3D11DeviceContext::Interface(REFIID iid)
{
    if (iid == IID_ID3D11DeviceContext || (iid == IID_ID3D11DeviceContext2 && GetD3D11StandInConfig().hasContext2))
        return this;
    return nullptr;
}

void ID3D11DeviceContext::OnFinalRelease()
{
    // Whatever is still bound is let go with the context.
    ReleaseBindings();
}

void ID3D11DeviceContext::ReleaseBindings()
{
    for (auto& stage : m_Resources)
        for (auto& view : stage)
            SafeRelease(view);
    for (auto& stage : m_Samplers)
        for (auto& sampler : stage)
            SafeRelease(sampler);
    for (auto& view : m_RenderTargets)
        SafeRelease(view);
    SafeRelease(m_DepthStencil);
    for (auto& stage : m_ConstantBuffers)
        for (auto& buffer : stage)
            SafeRelease(buffer);
    for (auto& shader : m_Shaders)
        SafeRelease(shader);
    for (auto& view : m_UnorderedAccessViews)
        SafeRelease(view);
    SafeRelease(m_BlendState);
    SafeRelease(m_DepthStencilState);
    SafeRelease(m_RasterizerState);
    SafeRelease(m_InputLayout);
    for (auto& buffer : m_VertexBuffers)
        SafeRelease(buffer);
    SafeRelease(m_IndexBuffer);
    m_Topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
}
