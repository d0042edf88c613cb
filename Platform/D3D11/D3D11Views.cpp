// Views: shader-resource, render-target, depth-stencil and unordered-access views of a resource.

#include "Platform/D3D11/D3D11Objects.h"

#include "Platform/D3D11/D3D11StandIn.h"

using d3d11standin::Enter;
using d3d11standin::Format;
using d3d11standin::Refuse;
using d3d11standin::Track;

namespace {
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
