#include "Runtime/GfxDevice/GLES/FramebufferGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GpuCaps.h"

#include <cmath>
#include <limits>

#ifndef GL_COVERAGE_BUFFER_BIT_NV
#define GL_COVERAGE_BUFFER_BIT_NV 0x00008000
#endif

namespace {
// Colour write mask bits: 8 red, 4 green, 2 blue, 1 alpha.
constexpr uint32_t kWriteMaskAll = 15;
constexpr uint8_t kStencilWriteAll = 0xFF;

uint32_t WriteMask(const BlendStateGLES& state)
{
    return state.sourceState.renderTargetWriteMask & kWriteMaskAll;
}

// Factors One, Zero, One, Zero leave the destination out: GL blending can stay off.
bool IsBlendOff(const BlendStateGLES& state)
{
    return state.srcBlend == GL_ONE && state.dstBlend == GL_ZERO && state.srcBlendAlpha == GL_ONE &&
           state.dstBlendAlpha == GL_ZERO;
}

void SendBlendEquations(GLApi& api, const BlendStateGLES& state)
{
    if (state.isMinMax && !GetGpuCaps().hasBlendMinMax)
        return;
    if (state.isAdvanced) {
        if (GetGpuCapsGLES().hasAdvancedBlend)
            api.gl.glBlendEquation(state.blendOp);
        return;
    }
    api.gl.glBlendEquationSeparate(state.blendOp, state.blendOpAlpha);
}

// The apply steps send only what differs from the current object. Makes the object current and hands back the
// one it replaces; null when there is nothing to send. An object whose conversion failed is not applied, so GL
// and the current object keep agreeing.
template <typename State> const State* TakeCurrent(const DeviceStateGLES& state, const State*& slot, const State* next)
{
    const State* current = slot;
    if (state.api == nullptr || current == nullptr || next == nullptr || next == current || !next->valid)
        return nullptr;
    slot = next;
    return current;
}

void ApplyDepth(DeviceStateGLES& state, const DepthStateGLES* next)
{
    const DepthStateGLES* current = TakeCurrent(state, state.depth, next);
    if (current == nullptr)
        return;
    GLApi& api = *state.api;
    const DepthStateDesc& to = next->sourceState;
    const DepthStateDesc& from = current->sourceState;
    if (to.depthFunc != from.depthFunc) {
        if (to.depthFunc == kFuncDisabled) {
            api.Disable(kGLCapDepthTest);
        } else {
            if (from.depthFunc == kFuncDisabled)
                api.Enable(kGLCapDepthTest);
            api.gl.glDepthFunc(next->depthFunc);
        }
    }
    if (to.depthWrite != from.depthWrite)
        api.gl.glDepthMask(to.depthWrite ? GL_TRUE : GL_FALSE);
}

void ApplyBlend(DeviceStateGLES& state, const BlendStateGLES* next)
{
    const BlendStateGLES* current = TakeCurrent(state, state.blend, next);
    if (current == nullptr)
        return;
    GLApi& api = *state.api;
    const uint32_t mask = WriteMask(*next);
    if (mask != WriteMask(*current))
        api.gl.glColorMask((mask & 8) != 0, (mask & 4) != 0, (mask & 2) != 0, (mask & 1) != 0);

    const bool wasOn = !IsBlendOff(*current);
    if (IsBlendOff(*next)) {
        if (wasOn)
            api.Disable(kGLCapBlend);
    } else {
        if (!wasOn)
            api.Enable(kGLCapBlend);
        const bool factorsDiffer = next->srcBlend != current->srcBlend || next->dstBlend != current->dstBlend ||
                                   next->srcBlendAlpha != current->srcBlendAlpha ||
                                   next->dstBlendAlpha != current->dstBlendAlpha;
        const bool equationsDiffer =
            next->blendOp != current->blendOp || next->blendOpAlpha != current->blendOpAlpha;
        if (!wasOn || factorsDiffer)
            api.gl.glBlendFuncSeparate(next->srcBlend, next->dstBlend, next->srcBlendAlpha, next->dstBlendAlpha);
        if (!wasOn || equationsDiffer)
            SendBlendEquations(api, *next);
    }
    if (next->sourceState.alphaToMask)
        api.Enable(kGLCapSampleAlphaToCoverage);
    else
        api.Disable(kGLCapSampleAlphaToCoverage);
}

void ApplyRaster(DeviceStateGLES& state, const RasterStateGLES* next)
{
    const RasterStateGLES* current = TakeCurrent(state, state.raster, next);
    if (current == nullptr)
        return;
    GLApi& api = *state.api;
    const RasterStateDesc& to = next->sourceState;
    const RasterStateDesc& from = current->sourceState;
    if (to.cullMode != from.cullMode)
        api.SetCullMode(to.cullMode);
    if (to.slopeScaledDepthBias != from.slopeScaledDepthBias || to.depthBias != from.depthBias) {
        api.gl.glPolygonOffset(to.slopeScaledDepthBias, static_cast<float>(to.depthBias));
        if (to.slopeScaledDepthBias == 0.0f && to.depthBias == 0)
            api.Disable(kGLCapPolygonOffsetFill);
        else
            api.Enable(kGLCapPolygonOffsetFill);
    }
}

// The integer part of a biased depth bias; sums outside the 32-bit range (or not numbers) are held to it.
int32_t TruncatedDepthBias(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double kLowest = std::numeric_limits<int32_t>::min();
    constexpr double kHighest = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::trunc(std::fmin(std::fmax(value, kLowest), kHighest)));
}

bool IsNeverUsed(const ContextStateGLES* context, bool depth)
{
    if (context == nullptr)
        return false;
    const RenderTargetSetup& setup = context->GetSetup(ContextStateGLES::kSetupRequested);
    return IsPlaceholderSurface(depth ? setup.depth : setup.color[0]);
}
} // namespace

const DeviceBlendState* GfxDeviceGLES::CreateBlendState(const BlendStateDesc& state)
{
    return m_StateObjects.blend.Find(state);
}

const DeviceDepthState* GfxDeviceGLES::CreateDepthState(const DepthStateDesc& state)
{
    return m_StateObjects.depth.Find(state);
}

const DeviceStencilState* GfxDeviceGLES::CreateStencilState(const StencilStateDesc& state)
{
    return m_StateObjects.stencil.Find(state);
}

const DeviceRasterState* GfxDeviceGLES::CreateRasterState(const RasterStateDesc& state)
{
    return m_StateObjects.raster.Find(state);
}

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    const BlendStateGLES* next = state != nullptr ? static_cast<const BlendStateGLES*>(state) : m_State.blend;
    if (next == nullptr)
        return;
    if (IsNeverUsed(GetCurrentContextState(), false)) {
        // Nothing may reach a colour surface that has no storage.
        if (WriteMask(*next) != 0) {
            BlendStateDesc masked = next->sourceState;
            masked.renderTargetWriteMask = 0;
            next = m_State.caches.blend.Find(masked);
        }
    } else if (WriteMask(*next) == 0) {
        // Every masked blend shares one GL configuration, so switching between them sends nothing.
        next = m_State.noColorBlend;
    }
    ApplyBlend(m_State, next);
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    const DepthStateGLES* next = static_cast<const DepthStateGLES*>(state);
    if (IsNeverUsed(GetCurrentContextState(), true))
        next = m_State.defaultDepth;
    ApplyDepth(m_State, next);
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    const StencilStateGLES* next = static_cast<const StencilStateGLES*>(state);
    if (next == nullptr || !next->valid || (next == m_State.stencil && stencilRef == m_State.stencilReference))
        return;
    m_Api.SetStencilState(next, stencilRef);
    m_State.stencil = next;
    m_State.stencilReference = stencilRef;
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    if (state == nullptr)
        return;
    m_RequestedRaster = static_cast<const RasterStateGLES*>(state);
    ApplyRasterVariant(*m_RequestedRaster);
}

void GfxDeviceGLES::ApplyRasterVariant(const RasterStateGLES& requested)
{
    const RasterStateGLES* next = &requested;
    RasterStateDesc desc = requested.sourceState;
    if (m_DepthBiasOverride != 0.0f || m_SlopeDepthBiasOverride != 0.0f) {
        desc.depthBias = TruncatedDepthBias(static_cast<double>(desc.depthBias) + m_DepthBiasOverride);
        desc.slopeScaledDepthBias =
            static_cast<float>(static_cast<double>(desc.slopeScaledDepthBias) + m_SlopeDepthBiasOverride);
        next = m_State.caches.raster.Find(desc);
    }
    if (m_CullModeOverride != kCullUnknown) {
        desc.cullMode = m_CullModeOverride;
        next = m_State.caches.raster.Find(desc);
    }
    ApplyRaster(m_State, next);
}

void GfxDeviceGLES::SetCullModeOverride(int cullMode)
{
    if (cullMode == m_CullModeOverride)
        return;
    m_CullModeOverride = cullMode;
    if (m_RequestedRaster != nullptr)
        ApplyRasterVariant(*m_RequestedRaster);
}

void GfxDeviceGLES::SetDepthBiasOverride(float bias, float slopeBias)
{
    GfxDevice::SetDepthBiasOverride(bias, slopeBias);
    if (m_RequestedRaster != nullptr)
        ApplyRasterVariant(*m_RequestedRaster);
}

void GfxDeviceGLES::ResetAppliedRenderState()
{
    m_State.ResetCurrentObjects();
    m_RequestedRaster = m_State.raster;
    // The reset turned scissoring and sRGB writes off in GL; the flags follow, or the next request would be
    // taken as already applied.
    m_ScissorEnabled = false;
    m_SRGBWriteApplied = false;
}

void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    m_SRGBWriteRequested = enable;
    UpdateSRGBWrite();
}

bool GfxDeviceGLES::GetSRGBWrite()
{
    return GetGpuCaps().hasSRGBReadWrite && GetGpuCapsGLES().hasSRGBWriteControl && m_SRGBWriteRequested;
}

void GfxDeviceGLES::UpdateSRGBWrite()
{
    if (!GetGpuCaps().hasSRGBReadWrite || m_SRGBWriteRequested == m_SRGBWriteApplied)
        return;
    if (GetGpuCapsGLES().hasSRGBWriteControl) {
        if (m_SRGBWriteRequested)
            m_Api.Enable(kGLCapFramebufferSRGB);
        else
            m_Api.Disable(kGLCapFramebufferSRGB);
    }
    m_SRGBWriteApplied = m_SRGBWriteRequested;
}

void GfxDeviceGLES::SendFrontFace()
{
    if (m_Api.gl.glFrontFace != nullptr)
        m_Api.gl.glFrontFace(m_UserBackfaceMode == m_State.invertedWinding ? GL_CW : GL_CCW);
}

void GfxDeviceGLES::SetBackfaceFlip(bool flip)
{
    if (flip == m_UserBackfaceMode)
        return;
    m_UserBackfaceMode = flip;
    SendFrontFace();
}

void GfxDeviceGLES::SetInvertedWinding(bool inverted)
{
    if (inverted == m_State.invertedWinding)
        return;
    m_State.invertedWinding = inverted;
    SendFrontFace();
}

void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    if (ContextStateGLES* context = GetCurrentContextState())
        context->SetViewport(rect);
}

void GfxDeviceGLES::GetViewport(RectInt* rect) const
{
    *rect = m_Viewport;
}

void GfxDeviceGLES::SetScissorRect(const RectInt& rect)
{
    if (!m_ScissorEnabled) {
        m_Api.Enable(kGLCapScissorTest);
        m_ScissorEnabled = true;
    }
    m_State.scissor = rect;
    if (ContextStateGLES* context = GetCurrentContextState())
        context->SetScissor(rect);
}

void GfxDeviceGLES::DisableScissor()
{
    if (!m_ScissorEnabled)
        return;
    m_Api.Disable(kGLCapScissorTest);
    m_ScissorEnabled = false;
}

void GfxDeviceGLES::GetScissorRect(RectInt* rect) const
{
    *rect = m_State.scissor;
}

void GfxDeviceGLES::ClearBoundTarget(int clearFlags, const float color[4], float depth, int stencil)
{
    // A clear writes through the masks, so each part cleared gets the variant of its current object that writes
    // everything; the variants stay current and later binds compare against them.
    GLbitfield bits = 0;
    if (clearFlags & kGLClearColor) {
        if (m_State.blend != nullptr && WriteMask(*m_State.blend) != kWriteMaskAll) {
            BlendStateDesc desc = m_State.blend->sourceState;
            desc.renderTargetWriteMask = kWriteMaskAll;
            ApplyBlend(m_State, m_State.caches.blend.Find(desc));
        }
        bits |= GL_COLOR_BUFFER_BIT;
        if (GetGpuCapsGLES().hasNVCoverage)
            bits |= GL_COVERAGE_BUFFER_BIT_NV;
    }
    if (clearFlags & kGLClearDepth) {
        if (m_State.depth != nullptr && !m_State.depth->sourceState.depthWrite) {
            DepthStateDesc desc = m_State.depth->sourceState;
            desc.depthWrite = 1;
            ApplyDepth(m_State, m_State.caches.depth.Find(desc));
        }
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (clearFlags & kGLClearStencil) {
        if (m_State.stencil != nullptr && m_State.stencil->sourceState.writeMask != kStencilWriteAll) {
            StencilStateDesc desc = m_State.stencil->sourceState;
            desc.writeMask = kStencilWriteAll;
            SetStencilState(m_State.caches.stencil.Find(desc), m_State.stencilReference);
        }
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    m_Api.Clear(bits, color, depth, stencil);
}
