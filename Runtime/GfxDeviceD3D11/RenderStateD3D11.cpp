#include "Runtime/GfxDeviceD3D11/RenderStateD3D11.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDeviceD3D11/D3D11Context.h"
#include "Runtime/GfxDeviceD3D11/GfxDeviceD3D11.h"
#include "Runtime/GfxDeviceD3D11/GpuProgramD3D11.h"

#include <algorithm>
#include <cmath>

// Tables.

D3D11_BLEND GetD3D11BlendFactor(int code, bool alpha)
{
    static const D3D11_BLEND kColor[] = {
        D3D11_BLEND_ZERO,           D3D11_BLEND_ONE,           D3D11_BLEND_DEST_COLOR,    D3D11_BLEND_SRC_COLOR,
        D3D11_BLEND_INV_DEST_COLOR, D3D11_BLEND_SRC_ALPHA,     D3D11_BLEND_INV_SRC_COLOR, D3D11_BLEND_DEST_ALPHA,
        D3D11_BLEND_INV_DEST_ALPHA, D3D11_BLEND_SRC_ALPHA_SAT, D3D11_BLEND_INV_SRC_ALPHA,
    };
    static const D3D11_BLEND kAlpha[] = {
        D3D11_BLEND_ZERO,           D3D11_BLEND_ONE,           D3D11_BLEND_DEST_ALPHA,    D3D11_BLEND_SRC_ALPHA,
        D3D11_BLEND_INV_DEST_ALPHA, D3D11_BLEND_SRC_ALPHA,     D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_DEST_ALPHA,
        D3D11_BLEND_INV_DEST_ALPHA, D3D11_BLEND_SRC_ALPHA_SAT, D3D11_BLEND_INV_SRC_ALPHA,
    };
    // Codes come from shader data; an unknown one blends as One.
    if (code < 0 || code >= int(std::size(kColor)))
        return D3D11_BLEND_ONE;
    return alpha ? kAlpha[code] : kColor[code];
}

D3D11_BLEND_OP GetD3D11BlendOp(int code)
{
    switch (code) {
    case kBlendOpSub:
        return D3D11_BLEND_OP_SUBTRACT;
    case kBlendOpRevSub:
        return D3D11_BLEND_OP_REV_SUBTRACT;
    case kBlendOpMin:
        return D3D11_BLEND_OP_MIN;
    case kBlendOpMax:
        return D3D11_BLEND_OP_MAX;
    default:
        return D3D11_BLEND_OP_ADD;
    }
}

D3D11_COMPARISON_FUNC GetD3D11CompareFunction(int code)
{
    // 0 (disabled) always passes; 1 to 8 are the interface's own values.
    return code >= kFuncNever && code <= kFuncAlways ? D3D11_COMPARISON_FUNC(code) : D3D11_COMPARISON_ALWAYS;
}

D3D11_STENCIL_OP GetD3D11StencilOp(int code)
{
    return code >= kStencilOpKeep && code <= kStencilOpDecrWrap ? D3D11_STENCIL_OP(code + 1) : D3D11_STENCIL_OP_KEEP;
}

uint8_t GetD3D11ColorWriteMask(uint32_t engineMask)
{
    return uint8_t(((engineMask & 8) ? D3D11_COLOR_WRITE_ENABLE_RED : 0) |
                   ((engineMask & 4) ? D3D11_COLOR_WRITE_ENABLE_GREEN : 0) |
                   ((engineMask & 2) ? D3D11_COLOR_WRITE_ENABLE_BLUE : 0) |
                   ((engineMask & 1) ? D3D11_COLOR_WRITE_ENABLE_ALPHA : 0));
}

namespace {
template <typename Map, typename Desc> const typename Map::mapped_type* InternDesc(Map& map, const Desc& desc)
{
    auto [it, inserted] = map.try_emplace(desc);
    if (inserted)
        it->second.sourceState = desc;
    return &it->second;
}

ID3D11BlendState* CreateBlendObject(const BlendStateDesc& desc)
{
    ID3D11Device* device = GetD3D11Device();
    if (!device)
        return nullptr;
    const GpuCaps& caps = GetGpuCaps();
    const BOOL alphaToCoverage = caps.d3d11FeatureLevelClass >= 3 && desc.alphaToMask ? 1 : 0;
    const uint8_t writeMask = GetD3D11ColorWriteMask(desc.renderTargetWriteMask);
    ID3D11BlendState* object = nullptr;
    D3D11_BLEND source = D3D11_BLEND(0);
    D3D11_BLEND destination = D3D11_BLEND(0);
    ID3D11Device1* device1 = GetD3D11Device1();
    if (desc.blendOp >= kBlendOpLogicalFirst && desc.blendOp <= kBlendOpLogicalLast && caps.hasBlendLogicOps &&
        device1) {
        D3D11_BLEND_DESC1 logic = {};
        logic.AlphaToCoverageEnable = alphaToCoverage;
        D3D11_RENDER_TARGET_BLEND_DESC1& rt = logic.RenderTarget[0];
        rt.LogicOpEnable = 1;
        rt.SrcBlend = rt.SrcBlendAlpha = D3D11_BLEND_ONE;
        rt.DestBlend = rt.DestBlendAlpha = D3D11_BLEND_ZERO;
        rt.BlendOp = rt.BlendOpAlpha = D3D11_BLEND_OP_ADD;
        rt.LogicOp = D3D11_LOGIC_OP(desc.blendOp - kBlendOpLogicalFirst);
        rt.RenderTargetWriteMask = writeMask;
        device1->CreateBlendState1(&logic, &object);
    } else {
        D3D11_BLEND_DESC blend = {};
        blend.AlphaToCoverageEnable = alphaToCoverage;
        D3D11_RENDER_TARGET_BLEND_DESC& rt = blend.RenderTarget[0];
        rt.BlendEnable = !(desc.srcBlend == kBlendOne && desc.dstBlend == kBlendZero &&
                           desc.srcBlendAlpha == desc.srcBlend && desc.dstBlendAlpha == kBlendZero);
        source = rt.SrcBlend = GetD3D11BlendFactor(desc.srcBlend, false);
        destination = rt.DestBlend = GetD3D11BlendFactor(desc.dstBlend, false);
        rt.SrcBlendAlpha = GetD3D11BlendFactor(desc.srcBlendAlpha, true);
        rt.DestBlendAlpha = GetD3D11BlendFactor(desc.dstBlendAlpha, true);
        rt.BlendOp = GetD3D11BlendOp(desc.blendOp);
        rt.BlendOpAlpha = GetD3D11BlendOp(desc.blendOpAlpha);
        rt.RenderTargetWriteMask = writeMask;
        device->CreateBlendState(&blend, &object);
    }
    SetD3D11DebugName(object, FormatString("BlendState-%d-%d", int(source), int(destination)).c_str());
    return object;
}

// Stages 1 vertex to 5 domain; null unbinds.
void SetStageShader(ID3D11DeviceContext* context, int stage, D3D11ShaderObject* shader)
{
    switch (stage) {
    case kD3D11StageVertex:
        context->VSSetShader(static_cast<ID3D11VertexShader*>(shader), nullptr, 0);
        break;
    case kD3D11StageFragment:
        context->PSSetShader(static_cast<ID3D11PixelShader*>(shader), nullptr, 0);
        break;
    case kD3D11StageGeometry:
        context->GSSetShader(static_cast<ID3D11GeometryShader*>(shader), nullptr, 0);
        break;
    case kD3D11StageHull:
        context->HSSetShader(static_cast<ID3D11HullShader*>(shader), nullptr, 0);
        break;
    default:
        context->DSSetShader(static_cast<ID3D11DomainShader*>(shader), nullptr, 0);
        break;
    }
}

D3D11_DEPTH_STENCILOP_DESC StencilFace(uint8_t function, uint8_t pass, uint8_t fail, uint8_t depthFail)
{
    return {GetD3D11StencilOp(fail), GetD3D11StencilOp(depthFail), GetD3D11StencilOp(pass),
            GetD3D11CompareFunction(function)};
}
} // namespace

// Interning.

const DeviceBlendState* GfxDeviceD3D11::CreateBlendState(const BlendStateDesc& state)
{
    auto [it, inserted] = m_BlendStates.try_emplace(state);
    if (inserted) {
        it->second.sourceState = state;
        it->second.object = CreateBlendObject(state);
    }
    return &it->second;
}

const DeviceDepthState* GfxDeviceD3D11::CreateDepthState(const DepthStateDesc& state)
{
    return InternDesc(m_DepthStates, state);
}

const DeviceStencilState* GfxDeviceD3D11::CreateStencilState(const StencilStateDesc& state)
{
    return InternDesc(m_StencilStates, state);
}

const DeviceRasterState* GfxDeviceD3D11::CreateRasterState(const RasterStateDesc& state)
{
    return InternDesc(m_RasterStates, state);
}

void GfxDeviceD3D11::ReleaseStateObjects()
{
    for (auto& [desc, state] : m_BlendStates)
        SafeRelease(state.object);
    for (auto& [key, object] : m_RasterizerObjects)
        SafeRelease(object);
    for (auto& [key, object] : m_DepthStencilObjects)
        SafeRelease(object);
    m_BlendStates.clear();
    m_RasterizerObjects.clear();
    m_DepthStencilObjects.clear();
    m_AppliedRaster = nullptr;
    m_AppliedDepthStencil = nullptr;
    m_CurrentBlend = nullptr;
}

// Everything is sent again by the next draw.
void GfxDeviceD3D11::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_AppliedInputLayout = nullptr;
    m_InputLayoutKnown = false;
    m_AppliedTopology = -1;
    m_Transform.Invalidate();
    m_CurrentBlend = nullptr;
    m_CurrentRaster = nullptr;
    m_CurrentDepth = nullptr;
    m_CurrentStencil = nullptr;
    m_AppliedRaster = nullptr;
    m_SentRasterKnown = false;
    m_AppliedDepthStencil = nullptr;
    m_AppliedStencilRef = -1;
    std::fill(std::begin(m_StagePrograms), std::end(m_StagePrograms), nullptr);
    std::fill(std::begin(m_StageLayouts), std::end(m_StageLayouts), nullptr);
    std::fill(std::begin(m_AppliedShaders), std::end(m_AppliedShaders), nullptr);
    std::fill(&m_BoundTextures[0][0], &m_BoundTextures[0][0] + kD3D11ShaderTypeCount * kD3D11TextureSlotCount, -1);
    std::fill(&m_SamplerOwners[0][0], &m_SamplerOwners[0][0] + kD3D11ShaderTypeCount * kD3D11TextureSlotCount, -1);
    if (m_Textures)
        m_Textures->InvalidateState();
    m_ConstantBuffers.InvalidateState();
    if (ID3D11DeviceContext* context = GetD3D11Context()) {
        for (int stage = kD3D11StageVertex; stage <= kD3D11StageDomain; ++stage)
            SetStageShader(context, stage, nullptr);
    }
}

// Setters: compare and store; the API hears of a change at the next draw (the blend state at once).

void GfxDeviceD3D11::SetBlendState(const DeviceBlendState* state)
{
    if (state == m_CurrentBlend)
        return;
    m_CurrentBlend = state;
    if (ID3D11DeviceContext* context = GetD3D11Context())
        context->OMSetBlendState(state ? static_cast<const DeviceBlendStateD3D11*>(state)->object : nullptr, nullptr,
                                 0xFFFFFFFFu);
}

void GfxDeviceD3D11::SetRasterState(const DeviceRasterState* state)
{
    if (state == m_CurrentRaster)
        return;
    m_CurrentRaster = state;
    m_AppliedRaster = nullptr;
}

void GfxDeviceD3D11::SetDepthState(const DeviceDepthState* state)
{
    if (state == m_CurrentDepth)
        return;
    m_CurrentDepth = state;
    m_AppliedDepthStencil = nullptr;
}

void GfxDeviceD3D11::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    if (state != m_CurrentStencil) {
        m_CurrentStencil = state;
        m_AppliedDepthStencil = nullptr;
    }
    m_StencilRef = stencilRef;
}

void GfxDeviceD3D11::SetBackfaceFlip(bool flip)
{
    if (flip == m_UserBackfaceMode)
        return;
    m_UserBackfaceMode = flip;
    m_AppliedRaster = nullptr;
    m_AppliedDepthStencil = nullptr;
}

void GfxDeviceD3D11::SetInvertedWinding(bool inverted)
{
    if (inverted == m_InvertedWinding)
        return;
    m_InvertedWinding = inverted;
    m_AppliedRaster = nullptr;
    m_AppliedDepthStencil = nullptr;
}

void GfxDeviceD3D11::SetCullModeOverride(int cullMode)
{
    if (cullMode == m_CullModeOverride)
        return;
    m_CullModeOverride = cullMode;
    m_AppliedRaster = nullptr;
}

void GfxDeviceD3D11::SetWireframe(bool wireframe)
{
    if (wireframe == m_Wireframe)
        return;
    m_Wireframe = wireframe;
    m_AppliedRaster = nullptr;
}

void GfxDeviceD3D11::SetDepthBiasOverride(float bias, float slopeBias)
{
    GfxDevice::SetDepthBiasOverride(bias, slopeBias);
    m_AppliedRaster = nullptr;
}

void GfxDeviceD3D11::SetFlipProjectionY(bool flip)
{
    if (flip == m_FlipProjectionY)
        return;
    GfxDevice::SetFlipProjectionY(flip);
    m_Transform.MarkProjectionChanged();
    m_AppliedRaster = nullptr;
}

// Transforms.

void GfxDeviceD3D11::SetWorldMatrix(const float matrix[16])
{
    m_Transform.SetWorldMatrix(matrix);
}

void GfxDeviceD3D11::SetViewMatrix(const float matrix[16])
{
    m_Transform.SetViewMatrix(matrix, m_BuiltinParamValues);
}

void GfxDeviceD3D11::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    Matrix4x4f device = matrix;
    AdjustProjectionMatrixForDevice(device, false, m_FlipProjectionY);
    m_Transform.SetProjectionMatrix(matrix, device);
}

const Matrix4x4f& GfxDeviceD3D11::GetWorldViewMatrix() const
{
    m_Transform.UpdateWorldView();
    return m_Transform.GetWorldViewMatrix();
}

// Viewport and scissor: the engine's rectangles have their origin at the bottom; a back buffer's at the top.

bool GfxDeviceD3D11::ActiveTargetIsBackBuffer(int& height) const
{
    const RenderSurface* target = m_ActiveColor[0];
    if (!target || !target->backBuffer)
        return false;
    height = target->height;
    return true;
}

void GfxDeviceD3D11::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    RectInt sent = rect;
    if (int height = 0; ActiveTargetIsBackBuffer(height))
        sent = FlipRectForBackBuffer(rect, height);
    if (ID3D11DeviceContext* context = GetD3D11Context()) {
        const D3D11_VIEWPORT viewport = {float(sent.x),      float(sent.y), float(sent.width),
                                         float(sent.height), 0.0f,          1.0f};
        context->RSSetViewports(1, &viewport);
    }
}

void GfxDeviceD3D11::SetScissorRect(const RectInt& rect)
{
    if (!m_ScissorEnabled) {
        m_ScissorEnabled = true;
        m_AppliedRaster = nullptr;
    }
    m_Scissor = rect;
    RectInt sent = rect;
    if (int height = 0; ActiveTargetIsBackBuffer(height))
        sent = FlipRectForBackBuffer(rect, height);
    if (ID3D11DeviceContext* context = GetD3D11Context()) {
        const D3D11_RECT scissor = {sent.x, sent.y, sent.x + sent.width, sent.y + sent.height};
        context->RSSetScissorRects(1, &scissor);
    }
}

void GfxDeviceD3D11::DisableScissor()
{
    if (!m_ScissorEnabled)
        return;
    m_ScissorEnabled = false;
    m_AppliedRaster = nullptr;
}

// Clearing.

void GfxDeviceD3D11::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    ApplySRGBWrite();
    ID3D11DeviceContext* context = GetD3D11Context();
    if (!context)
        return;
    if (clearFlags & 1) {
        // The views binding chose: the bound mip and cube face, in the colour mode they were bound with.
        const int key = SurfaceViewKey(m_ActiveSRGBWrite, m_ActiveMip, m_ActiveFace);
        for (int i = 0; i < m_ActiveColorCount; ++i) {
            const RenderSurfaceD3D11* surface = ResolveSurface(m_ActiveColor[i], true);
            if (ID3D11RenderTargetView* view = surface ? FindSurfaceView(*surface, key) : nullptr)
                context->ClearRenderTargetView(view, color);
        }
    }
    if (clearFlags & 6) {
        const RenderSurfaceD3D11* surface = ResolveSurface(m_ActiveDepth, false);
        if (surface && surface->dsv)
            context->ClearDepthStencilView(surface->dsv, (clearFlags >> 1) & 3, depth, uint8_t(stencil));
    }
}

// Draw-time application.

void GfxDeviceD3D11::ApplyDepthStencilState()
{
    if (m_AppliedDepthStencil && m_StencilRef == m_AppliedStencilRef)
        return;
    ID3D11DepthStencilState* object = m_AppliedDepthStencil;
    if (!object) {
        // Every byte of the key is compared: start from zeros, padding included ("none set" stays zero).
        D3D11DepthStencilKey key;
        std::memset(static_cast<void*>(&key), 0, sizeof(key));
        if (m_CurrentDepth)
            key.depth = m_CurrentDepth->sourceState;
        if (m_CurrentStencil)
            key.stencil = m_CurrentStencil->sourceState;
        key.swapFaces = m_InvertedWinding != m_UserBackfaceMode ? 1 : 0;
        auto found = m_DepthStencilObjects.find(key);
        if (found == m_DepthStencilObjects.end()) {
            D3D11_DEPTH_STENCIL_DESC desc = {};
            if (m_CurrentDepth) {
                desc.DepthEnable = 1;
                desc.DepthWriteMask = key.depth.depthWrite ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
                desc.DepthFunc = GetD3D11CompareFunction(key.depth.depthFunc);
            }
            if (m_CurrentStencil) {
                const StencilStateDesc& s = key.stencil;
                desc.StencilEnable = s.stencilEnable;
                desc.StencilReadMask = s.readMask;
                desc.StencilWriteMask = s.writeMask;
                desc.FrontFace =
                    StencilFace(s.stencilFuncFront, s.stencilPassOpFront, s.stencilFailOpFront, s.stencilZFailOpFront);
                desc.BackFace =
                    StencilFace(s.stencilFuncBack, s.stencilPassOpBack, s.stencilFailOpBack, s.stencilZFailOpBack);
                if (key.swapFaces)
                    std::swap(desc.FrontFace, desc.BackFace);
            }
            ID3D11DepthStencilState* created = nullptr;
            if (ID3D11Device* device = GetD3D11Device())
                device->CreateDepthStencilState(&desc, &created);
            SetD3D11DebugName(
                created,
                FormatString("DepthStencilState-%d-%d", int(desc.DepthWriteMask), int(desc.DepthFunc)).c_str());
            found = m_DepthStencilObjects.emplace(key, created).first;
        }
        object = found->second;
    }
    // Past the early return either the object was worked out again or the reference changed: send both.
    if (ID3D11DeviceContext* context = GetD3D11Context())
        context->OMSetDepthStencilState(object, UINT(m_StencilRef));
    m_AppliedDepthStencil = object;
    m_AppliedStencilRef = m_StencilRef;
}

void GfxDeviceD3D11::ApplyRasterState()
{
    if (!m_CurrentRaster || m_AppliedRaster)
        return;
    const RasterStateDesc& source = m_CurrentRaster->sourceState;
    D3D11RasterKey key;
    std::memset(static_cast<void*>(&key), 0, sizeof(key));
    key.cullMode = m_CullModeOverride != kCullUnknown ? m_CullModeOverride : source.cullMode;
    key.depthBias = int32_t(std::trunc(float(source.depthBias) + m_DepthBiasOverride));
    key.slopeScaledDepthBias = source.slopeScaledDepthBias + m_SlopeDepthBiasOverride;
    key.swapFaces = key.cullMode != kCullOff && m_InvertedWinding != m_UserBackfaceMode ? 1 : 0;
    key.flipY = m_FlipProjectionY ? 1 : 0;
    key.wireframe = m_Wireframe ? 1 : 0;
    key.scissor = m_ScissorEnabled ? 1 : 0;
    auto found = m_RasterizerObjects.find(key);
    if (found == m_RasterizerObjects.end()) {
        D3D11_RASTERIZER_DESC desc = {};
        desc.FillMode = key.wireframe ? D3D11_FILL_WIREFRAME : D3D11_FILL_SOLID;
        switch (key.cullMode) {
        case kCullOff:
            desc.CullMode = D3D11_CULL_NONE;
            break;
        case kCullFront:
            desc.CullMode = key.swapFaces ? D3D11_CULL_BACK : D3D11_CULL_FRONT;
            break;
        case kCullBack:
            desc.CullMode = key.swapFaces ? D3D11_CULL_FRONT : D3D11_CULL_BACK;
            break;
        default:
            ReportMessage("Unsupported cull mode!", 0, __FILE__, __LINE__, kReportError);
            break;
        }
        desc.FrontCounterClockwise = key.flipY;
        desc.DepthBias = GetGpuCaps().d3d11NoDepthBias ? 0 : key.depthBias;
        desc.DepthBiasClamp = 0.0f;
        desc.SlopeScaledDepthBias = key.slopeScaledDepthBias;
        desc.DepthClipEnable = 1;
        desc.ScissorEnable = key.scissor;
        desc.MultisampleEnable = 1;
        desc.AntialiasedLineEnable = 0;
        ID3D11RasterizerState* created = nullptr;
        if (ID3D11Device* device = GetD3D11Device())
            device->CreateRasterizerState(&desc, &created);
        SetD3D11DebugName(
            created,
            FormatString("RasterizerState-%d-%d", int(desc.FrontCounterClockwise), int(desc.FillMode)).c_str());
        found = m_RasterizerObjects.emplace(key, created).first;
    }
    // Sent once per actual change (a failed creation caches null: the API's default state, sent once too).
    if (!m_SentRasterKnown || found->second != m_SentRaster) {
        if (ID3D11DeviceContext* context = GetD3D11Context())
            context->RSSetState(found->second);
        m_SentRaster = found->second;
        m_SentRasterKnown = true;
    }
    m_AppliedRaster = found->second;
}

void GfxDeviceD3D11::ApplyStageShaders()
{
    ID3D11DeviceContext* context = GetD3D11Context();
    if (!context)
        return;
    for (int stage = kD3D11StageVertex; stage <= kD3D11StageDomain; ++stage) {
        const auto* program = static_cast<const GpuProgramD3D11*>(m_StagePrograms[stage]);
        D3D11ShaderObject* shader = program ? program->GetShader() : nullptr;
        if (shader == m_AppliedShaders[stage])
            continue;
        m_AppliedShaders[stage] = shader;
        SetStageShader(context, stage, shader);
    }
}

void GfxDeviceD3D11::ApplyBuiltinMatrices()
{
    const BuiltinMatrixParams* tables[kD3D11ShaderTypeCount] = {};
    bool anyUsed[kShaderInstanceMatCount] = {};
    for (int stage = kD3D11StageVertex; stage <= kD3D11StageDomain; ++stage) {
        if (!m_StagePrograms[stage] || !m_StageLayouts[stage])
            continue;
        tables[stage] = &m_StageLayouts[stage]->GetBuiltinMatrixParams();
        for (int i = 0; i < kShaderInstanceMatCount; ++i)
            anyUsed[i] = anyUsed[i] || tables[stage]->params[i].offset >= 0;
    }
    const Matrix4x4f& world = m_Transform.GetWorldMatrix();
    const Matrix4x4f& worldView = m_Transform.GetWorldViewMatrix();
    // The order the shaders expect them computed: MVP, MV, transposed MV, inverse-transposed MV, M, inverse M.
    static const int kOrder[] = {kShaderInstanceMatMVP,        kShaderInstanceMatMV, kShaderInstanceMatTransMV,
                                 kShaderInstanceMatInvTransMV, kShaderInstanceMatM,  kShaderInstanceMatInvM};
    for (int which : kOrder) {
        if (!anyUsed[which])
            continue;
        Matrix4x4f matrix;
        switch (which) {
        case kShaderInstanceMatMVP:
            MultiplyMatrices4x4(&m_Transform.GetDeviceProjectionMatrix(), &worldView, &matrix);
            break;
        case kShaderInstanceMatMV:
            matrix = worldView;
            break;
        case kShaderInstanceMatTransMV:
            TransposeMatrix4x4(worldView, matrix);
            break;
        case kShaderInstanceMatInvTransMV: {
            Matrix4x4f inverse;
            InvertMatrix4x4Full(worldView, inverse);
            TransposeMatrix4x4(inverse, matrix);
            break;
        }
        case kShaderInstanceMatM:
            matrix = world;
            break;
        default:
            InvertAffineMatrix(world, matrix);
            break;
        }
        for (int stage = kD3D11StageVertex; stage <= kD3D11StageDomain; ++stage) {
            if (!tables[stage] || tables[stage]->params[which].offset < 0)
                continue;
            // The table names the buffer by its index in the program's list.
            const BuiltinMatrixParam& param = tables[stage]->params[which];
            const auto& buffers = m_StageLayouts[stage]->GetConstantBuffers();
            if (param.constantBuffer < 0 || size_t(param.constantBuffer) >= buffers.size())
                continue;
            const ConstantBufferParameters& cb = buffers[size_t(param.constantBuffer)];
            m_ConstantBuffers.SetData(ConstantBuffersD3D11::MakeKey(cb.name, cb.size), param.offset, &matrix,
                                      int(sizeof(matrix)));
        }
    }
}

void GfxDeviceD3D11::ApplyStateBeforeDraw()
{
    ApplySRGBWrite();
    ApplyDepthStencilState();
    ApplyRasterState();
    m_Transform.UpdateWorldView();
    ApplyStageShaders();
    ApplyBuiltinMatrices();
    if (ID3D11DeviceContext* context = GetD3D11Context())
        m_ConstantBuffers.UpdateBuffers(context);
}
