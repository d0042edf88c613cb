#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceGL.h"

#include <iterator>

namespace {
// Clear flags of the device layer.
constexpr uint32_t kClearColorFlag = 1, kClearDepthFlag = 2, kClearStencilFlag = 4;

// Index = the device layer's enumeration value. Values from game data past a table's end take its fallback.
const GLenum kBlendFactors[] = {GL_ZERO,
                                GL_ONE,
                                GL_DST_COLOR,
                                GL_SRC_COLOR,
                                GL_ONE_MINUS_DST_COLOR,
                                GL_SRC_ALPHA,
                                GL_ONE_MINUS_SRC_COLOR,
                                GL_DST_ALPHA,
                                GL_ONE_MINUS_DST_ALPHA,
                                GL_SRC_ALPHA_SATURATE,
                                GL_ONE_MINUS_SRC_ALPHA};
const GLenum kCompareFunctions[] = {GL_NEVER,   GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                    GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
const GLenum kStencilOperations[] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                     GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
const GLenum kBlendOperations[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};

template <size_t N> GLenum Lookup(const GLenum (&table)[N], unsigned index, GLenum fallback)
{
    return index < N ? table[index] : fallback;
}

// Operations 5 to 35 (logical and advanced) have no fixed-function form: they add.
GLenum BlendOperation(unsigned op)
{
    return Lookup(kBlendOperations, op, GL_FUNC_ADD);
}

bool IsSubtract(GLenum op)
{
    return op == GL_FUNC_SUBTRACT || op == GL_FUNC_REVERSE_SUBTRACT;
}

bool IsMinMax(GLenum op)
{
    return op == GL_MIN || op == GL_MAX;
}

// Cull modes other than front and back cull nothing.
int FoldCullMode(int cull)
{
    return cull == kCullFront || cull == kCullBack ? cull : kCullOff;
}

// The object of a description, made on its first request; the map keeps it at one address.
template <typename Map> typename Map::mapped_type& Intern(Map& states, const typename Map::key_type& desc)
{
    auto [entry, made] = states.try_emplace(desc);
    if (made)
        entry->second.sourceState = desc;
    return entry->second;
}
} // namespace

bool GfxDeviceGL::AreColorWritesAllowed() const
{
    // Colour surfaces of a depth format come with the render-texture code; until then every target takes colour.
    return true;
}

void GfxDeviceGL::SendColorMask(int mask)
{
    if (mask == m_State.colorWriteMask)
        return;
    m_GL.ColorMask((mask >> 3) & 1, (mask >> 2) & 1, (mask >> 1) & 1, mask & 1);
    m_State.colorWriteMask = mask;
}

const DeviceBlendState* GfxDeviceGL::CreateBlendState(const BlendStateDesc& state)
{
    DeviceBlendStateGL& object = Intern(m_BlendStates, state);
    object.source = Lookup(kBlendFactors, state.srcBlend, GL_ONE);
    object.destination = Lookup(kBlendFactors, state.dstBlend, GL_ZERO);
    object.sourceAlpha = Lookup(kBlendFactors, state.srcBlendAlpha, GL_ONE);
    object.destinationAlpha = Lookup(kBlendFactors, state.dstBlendAlpha, GL_ZERO);
    object.op = BlendOperation(state.blendOp);
    object.opAlpha = BlendOperation(state.blendOpAlpha);
    return &object;
}

const DeviceDepthState* GfxDeviceGL::CreateDepthState(const DepthStateDesc& state)
{
    DeviceDepthStateGL& object = Intern(m_DepthStates, state);
    object.function = state.depthFunc == kFuncDisabled ? 0 : Lookup(kCompareFunctions, state.depthFunc, GL_ALWAYS);
    return &object;
}

const DeviceStencilState* GfxDeviceGL::CreateStencilState(const StencilStateDesc& state)
{
    auto [entry, made] = m_StencilStates.try_emplace(state);
    if (made) {
        DeviceStencilStateGL& object = entry->second;
        object.sourceState = state;
        object.frontFunction = Lookup(kCompareFunctions, state.stencilFuncFront, GL_ALWAYS);
        object.frontFail = Lookup(kStencilOperations, state.stencilFailOpFront, GL_KEEP);
        object.frontDepthFail = Lookup(kStencilOperations, state.stencilZFailOpFront, GL_KEEP);
        object.frontPass = Lookup(kStencilOperations, state.stencilPassOpFront, GL_KEEP);
        object.backFunction = Lookup(kCompareFunctions, state.stencilFuncBack, GL_ALWAYS);
        object.backFail = Lookup(kStencilOperations, state.stencilFailOpBack, GL_KEEP);
        object.backDepthFail = Lookup(kStencilOperations, state.stencilZFailOpBack, GL_KEEP);
        object.backPass = Lookup(kStencilOperations, state.stencilPassOpBack, GL_KEEP);
    }
    return &entry->second;
}

const DeviceRasterState* GfxDeviceGL::CreateRasterState(const RasterStateDesc& state)
{
    DeviceRasterStateGL& object = Intern(m_RasterStates, state);
    object.cull = FoldCullMode(state.cullMode);
    object.factor = state.slopeScaledDepthBias;
    object.units = float(state.depthBias);
    return &object;
}

void GfxDeviceGL::SetBlendState(const DeviceBlendState* state)
{
    if (state == m_CurrentBlend)
        return;
    m_CurrentBlend = state;
    if (!state)
        return;
    const auto& object = static_cast<const DeviceBlendStateGL&>(*state);
    SendColorMask(AreColorWritesAllowed() ? int(object.sourceState.renderTargetWriteMask & 15) : 0);

    const GLenum source = object.source, destination = object.destination;
    const GLenum sourceAlpha = object.sourceAlpha, destinationAlpha = object.destinationAlpha;
    if (source == GL_ONE && destination == GL_ZERO && sourceAlpha == GL_ONE && destinationAlpha == GL_ZERO) {
        if (m_State.blendEnabled != 0) {
            m_GL.Disable(GL_BLEND);
            m_State.blendEnabled = 0;
        }
        return;
    }

    if (int(source) != m_State.blendSource || int(destination) != m_State.blendDestination ||
        int(sourceAlpha) != m_State.blendSourceAlpha || int(destinationAlpha) != m_State.blendDestinationAlpha) {
        if (m_Caps.hasSeparateAlphaBlend)
            m_GL.BlendFuncSeparateEXT(source, destination, sourceAlpha, destinationAlpha);
        else
            m_GL.BlendFunc(source, destination);
        m_State.blendSource = int(source);
        m_State.blendDestination = int(destination);
        m_State.blendSourceAlpha = int(sourceAlpha);
        m_State.blendDestinationAlpha = int(destinationAlpha);
    }

    const GLenum op = object.op, opAlpha = object.opAlpha;
    if (int(op) != m_State.blendEquation || int(opAlpha) != m_State.blendEquationAlpha) {
        const GpuCaps& caps = m_Caps;
        bool allowed = !((IsSubtract(op) || IsSubtract(opAlpha)) && !caps.hasBlendSub) &&
                       !((IsMinMax(op) || IsMinMax(opAlpha)) && !caps.hasBlendMinMax);
        if (allowed) {
            if (caps.hasSeparateAlphaBlend)
                m_GL.BlendEquationSeparateEXT(op, opAlpha);
            else
                m_GL.BlendEquation(op);
            m_State.blendEquation = int(op);
            m_State.blendEquationAlpha = int(opAlpha);
        }
    }

    if (m_State.blendEnabled != 1) {
        m_GL.Enable(GL_BLEND);
        m_State.blendEnabled = 1;
    }
}

void GfxDeviceGL::SetDepthState(const DeviceDepthState* state)
{
    if (state == m_CurrentDepth)
        return;
    m_CurrentDepth = state;
    if (!state)
        return;
    const auto& object = static_cast<const DeviceDepthStateGL&>(*state);
    const DepthStateDesc& desc = object.sourceState;
    if (desc.depthFunc != m_State.depthFunction) {
        if (object.function == 0) {
            m_GL.Disable(GL_DEPTH_TEST);
        } else {
            m_GL.DepthFunc(object.function);
            m_GL.Enable(GL_DEPTH_TEST);
        }
        m_State.depthFunction = desc.depthFunc;
    }
    const int write = desc.depthWrite ? 1 : 0;
    if (write != m_State.depthWrite) {
        m_GL.DepthMask(write ? GL_TRUE : GL_FALSE);
        m_State.depthWrite = write;
    }
}

void GfxDeviceGL::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    if (state == m_CurrentStencil && stencilRef == m_StencilRef)
        return;
    m_CurrentStencil = state;
    if (!state)
        return;
    const auto& object = static_cast<const DeviceStencilStateGL&>(*state);
    const StencilStateDesc& desc = object.sourceState;
    if (desc.stencilEnable)
        m_GL.Enable(GL_STENCIL_TEST);
    else
        m_GL.Disable(GL_STENCIL_TEST);
    m_GL.StencilFuncSeparate(GL_FRONT, object.frontFunction, stencilRef, desc.readMask);
    m_GL.StencilOpSeparate(GL_FRONT, object.frontFail, object.frontDepthFail, object.frontPass);
    m_GL.StencilFuncSeparate(GL_BACK, object.backFunction, stencilRef, desc.readMask);
    m_GL.StencilOpSeparate(GL_BACK, object.backFail, object.backDepthFail, object.backPass);
    m_GL.StencilMask(desc.writeMask);
    m_StencilRef = stencilRef;
}

void GfxDeviceGL::SetRasterState(const DeviceRasterState* state)
{
    m_CurrentRaster = state;
    if (!state)
        return;
    const auto& object = static_cast<const DeviceRasterStateGL&>(*state);
    const int cull = m_CullModeOverride != kCullUnknown ? FoldCullMode(m_CullModeOverride) : object.cull;
    if (cull != m_State.cullMode) {
        if (cull == kCullOff) {
            m_GL.Disable(GL_CULL_FACE);
        } else {
            m_GL.CullFace(cull == kCullFront ? GL_FRONT : GL_BACK);
            m_GL.Enable(GL_CULL_FACE);
        }
        m_State.cullMode = cull;
    }

    float factor = object.factor, units = object.units;
    if (m_SlopeDepthBiasOverride != 0.0f || m_DepthBiasOverride != 0.0f) {
        factor = float(double(factor) + double(m_SlopeDepthBiasOverride));
        units = float(double(units) + double(m_DepthBiasOverride));
    }
    if (factor != m_State.polygonOffsetFactor || units != m_State.polygonOffsetUnits) {
        m_GL.PolygonOffset(factor, units);
        if (factor != 0.0f || units != 0.0f)
            m_GL.Enable(GL_POLYGON_OFFSET_FILL);
        else
            m_GL.Disable(GL_POLYGON_OFFSET_FILL);
        m_State.polygonOffsetFactor = factor;
        m_State.polygonOffsetUnits = units;
    }
}

void GfxDeviceGL::ApplyFrontFace()
{
    m_GL.FrontFace(m_InvertedWinding != m_UserBackfaceMode ? GL_CCW : GL_CW);
    if (m_State.cullMode != kGLUnset && m_State.cullMode != kCullOff && m_CurrentRaster) {
        const DeviceRasterState* raster = m_CurrentRaster;
        SetRasterState(nullptr);
        SetRasterState(raster);
    }
}

void GfxDeviceGL::SetBackfaceFlip(bool flip)
{
    if (flip == m_UserBackfaceMode)
        return;
    m_UserBackfaceMode = flip;
    ApplyFrontFace();
}

void GfxDeviceGL::SetInvertedWinding(bool inverted)
{
    if (inverted == m_InvertedWinding)
        return;
    m_InvertedWinding = inverted;
    ApplyFrontFace();
}

void GfxDeviceGL::SetCullModeOverride(int cullMode)
{
    if (cullMode == m_CullModeOverride)
        return;
    m_CullModeOverride = cullMode;
    SetRasterState(m_CurrentRaster);
}

void GfxDeviceGL::SetWireframe(bool wireframe)
{
    if (wireframe) {
        m_GL.Enable(GL_POLYGON_OFFSET_LINE);
        m_GL.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    } else {
        m_GL.Disable(GL_POLYGON_OFFSET_LINE);
        m_GL.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    m_Wireframe = wireframe;
}

void GfxDeviceGL::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    ApplySRGBWrite();
}

bool GfxDeviceGL::GetSRGBWrite()
{
    return GetGpuCaps().hasSRGBReadWrite && m_SRGBWrite;
}

void GfxDeviceGL::ApplySRGBWrite()
{
    if (!GetGpuCaps().hasSRGBReadWrite || m_SRGBWrite == m_SRGBSent)
        return;
    if (m_SRGBWrite)
        m_GL.Enable(GL_FRAMEBUFFER_SRGB);
    else
        m_GL.Disable(GL_FRAMEBUFFER_SRGB);
    m_SRGBSent = m_SRGBWrite;
}

void GfxDeviceGL::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    if (!AreColorWritesAllowed())
        clearFlags &= ~kClearColorFlag;
    GLbitfield bits = 0;
    if (clearFlags & kClearColorFlag) {
        if (m_State.colorWriteMask != 15) {
            SendColorMask(15);
            m_CurrentBlend = nullptr;
        }
        m_GL.ClearColor(color[0], color[1], color[2], color[3]);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (clearFlags & kClearDepthFlag) {
        m_GL.DepthMask(GL_TRUE);
        m_State.depthWrite = 1;
        m_CurrentDepth = nullptr;
        m_GL.ClearDepth(depth);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (clearFlags & kClearStencilFlag) {
        m_GL.ClearStencil(stencil);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    m_GL.Clear(bits);
}
