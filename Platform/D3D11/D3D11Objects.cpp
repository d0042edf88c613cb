// The object every interface object derives from, and the layout of the formats the stand-in knows.

#include "Platform/D3D11/D3D11Objects.h"

#include "Platform/D3D11/D3D11StandIn.h"

using d3d11standin::Format;
using d3d11standin::Refuse;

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
