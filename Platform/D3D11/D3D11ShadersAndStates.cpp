// Shaders, samplers, fixed-function state objects and input layouts.

#include "Platform/D3D11/D3D11Objects.h"

#include "Platform/D3D11/D3D11StandIn.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

using d3d11standin::Enter;
using d3d11standin::Format;
using d3d11standin::Refuse;
using d3d11standin::Track;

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
