// DXGI: adapters, outputs, factories and swap chains.

#include "Platform/D3D11/D3D11Objects.h"

#include "Platform/D3D11/D3D11StandIn.h"

#include <algorithm>
#include <cstring>

using d3d11standin::Enter;
using d3d11standin::Format;
using d3d11standin::Refuse;
using d3d11standin::Track;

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
    const D3D11StandInConfig& config = GetD3D11StandInConfig();
    if (m_Index >= int(config.adapters.size()))
        return DXGI_ERROR_NOT_FOUND;
    D3D11OutputConfig display;
    const bool listed = config.outputSource && m_Index == 0 ? config.outputSource(int(index), display)
                                                            : int(index) < config.adapters[m_Index].outputCount;
    if (!listed)
        return DXGI_ERROR_NOT_FOUND;
    *output = Track(new IDXGIOutput(m_Index, int(index)));
    return S_OK;
}

namespace {
// The display behind an output; false once it is gone (the source lists fewer displays now).
bool DescribeOutput(int adapter, int index, D3D11OutputConfig& display)
{
    const D3D11StandInConfig& config = GetD3D11StandInConfig();
    if (config.outputSource && adapter == 0)
        return config.outputSource(index, display);
    return adapter < int(config.adapters.size()) && index < config.adapters[size_t(adapter)].outputCount;
}
} // namespace

HRESULT IDXGIOutput::GetDesc(DXGI_OUTPUT_DESC* desc)
{
    const char* method = "IDXGIOutput::GetDesc";
    HRESULT hr = Enter(method, Format("%d", m_Index));
    if (FAILED(hr))
        return hr;
    if (!desc)
        return Refuse(method, E_INVALIDARG, "no description");
    D3D11OutputConfig display;
    if (!DescribeOutput(m_Adapter, m_Index, display))
        return Refuse(method, DXGI_ERROR_NOT_FOUND, "display removed");
    std::memset(desc, 0, sizeof(*desc));
    const size_t length = std::min(display.deviceName.size(), std::size(desc->DeviceName) - 1);
    std::copy_n(display.deviceName.begin(), length, desc->DeviceName);
    desc->DesktopCoordinates = {display.left, display.top, display.left + display.width, display.top + display.height};
    desc->AttachedToDesktop = 1;
    desc->Rotation = DXGI_MODE_ROTATION_IDENTITY;
    desc->Monitor = display.monitor;
    return S_OK;
}

HRESULT IDXGIOutput::GetDisplayModeList(DXGI_FORMAT format, UINT flags, UINT* count, DXGI_MODE_DESC* modes)
{
    const char* method = "IDXGIOutput::GetDisplayModeList";
    HRESULT hr = Enter(method, Format("%d fmt=%u flags=%u", m_Index, unsigned(format), flags));
    if (FAILED(hr))
        return hr;
    if (!count)
        return Refuse(method, E_INVALIDARG, "no count");
    D3D11OutputConfig display;
    if (!DescribeOutput(m_Adapter, m_Index, display))
        return Refuse(method, DXGI_ERROR_NOT_FOUND, "display removed");
    // The display's modes are offered in the eight-bit colour formats a swap chain takes, and in no other.
    const bool offered = format == DXGI_FORMAT_R8G8B8A8_UNORM || format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB ||
                         format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
    const UINT available = offered ? UINT(display.modes.size()) : 0;
    if (!modes) {
        *count = available;
        return S_OK;
    }
    const UINT copied = std::min(*count, available);
    for (UINT i = 0; i < copied; ++i) {
        modes[i] = display.modes[i];
        modes[i].Format = format;
    }
    *count = copied;
    return copied < available ? DXGI_ERROR_MORE_DATA : S_OK;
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
