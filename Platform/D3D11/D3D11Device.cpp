// The device's own calls: capabilities, queries and its adapter. What it creates lives with each family.

#include "Platform/D3D11/D3D11Objects.h"

#include "Platform/D3D11/D3D11StandIn.h"

using d3d11standin::Enter;
using d3d11standin::Format;
using d3d11standin::Refuse;
using d3d11standin::Track;

ID3D11Device::ID3D11Device(IDXGIAdapter* adapter, D3D_FEATURE_LEVEL level, UINT flags)
    : D3D11StandInObject("ID3D11Device"), m_Adapter(adapter), m_Level(level), m_Flags(flags)
{
    m_Adapter->AddRef();
}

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
