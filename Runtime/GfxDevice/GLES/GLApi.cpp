#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GLES/RenderTextureProbeGLES.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"

#include <algorithm>

// Names the core-profile header leaves out: framebuffer bit counts of the default framebuffer (compatibility and
// ES contexts) and coverage sampling of ES devices.
#ifndef GL_RED_BITS
#define GL_RED_BITS 0x0D52
#define GL_GREEN_BITS 0x0D53
#define GL_BLUE_BITS 0x0D54
#define GL_ALPHA_BITS 0x0D55
#define GL_DEPTH_BITS 0x0D56
#define GL_STENCIL_BITS 0x0D57
#endif
#ifndef GL_COVERAGE_BUFFERS_NV
#define GL_COVERAGE_BUFFERS_NV 0x8ED3
#endif
#ifndef GL_COVERAGE_SAMPLES_NV
#define GL_COVERAGE_SAMPLES_NV 0x8ED4
#endif

namespace {
GLApi* g_CurrentGLApi = nullptr;

constexpr GLuint kUnknownName = static_cast<GLuint>(-1);

// Kind, component count and channel type in one word, so a vertex-attribute record compares in four words.
uint32_t PackAttributeFormat(int kind, int components, int type)
{
    return static_cast<uint32_t>(kind & 0xFF) | static_cast<uint32_t>(components & 0xFF) << 8 |
           static_cast<uint32_t>(type & 0xFFFF) << 16;
}
} // namespace

GLApi* GetCurrentGLApi()
{
    return g_CurrentGLApi;
}

GLApi::GLApi() : m_Tables(std::make_unique<GLTranslationTables>())
{
    std::fill(std::begin(m_UnitDimensions), std::end(m_UnitDimensions), static_cast<int>(kTexDim2D));
}

GLApi::~GLApi()
{
    Release();
    if (g_CurrentGLApi == this)
        g_CurrentGLApi = nullptr;
}

bool GLApi::Init(int level)
{
    g_CurrentGLApi = this;
    m_Level = level;
    GetGpuCaps().glLevel = level;
    if (!LoadEntryPoints(level))
        return false;
    InitGpuCapsGLES(*this, GetGpuCaps(), level);
    m_Level = level;
    if (m_Tables == nullptr)
        m_Tables = std::make_unique<GLTranslationTables>();
    m_Tables->Build(GetGpuCaps(), GetGpuCapsGLES(), level);
    ProbeRenderTextureFormatsGLES(*this, GetGpuCaps());
    if (GetGpuCapsGLES().hasDebugOutput)
        m_Debug.Setup();
    return true;
}

void GLApi::Release()
{
    m_Tables.reset();
}

// -1 for a target outside the cached ones (the indexed targets have their own binds).
int GLApi::FixedBufferTargetIndex(int targetIndex) const
{
    const GpuCapsGLES& caps = GetGpuCapsGLES();
    const int index = caps.isMaliGPU ? targetIndex : caps.bufferCopyTarget;
    return index >= 0 && index < kGLCachedBufferTargets ? index : -1;
}

void GLApi::ActiveTexture(int unit)
{
    if (m_CacheValid && m_ActiveUnit == unit)
        return;
    gl.glActiveTexture(GL_TEXTURE0 + unit);
    m_ActiveUnit = unit;
}

void GLApi::BindTexture(GLuint texture, int dimension)
{
    const int unit = m_ActiveUnit;
    if (m_CacheValid && m_UnitTextures[unit] == texture && m_UnitDimensions[unit] == dimension)
        return;
    // A 3D target without 3D textures holds the invalid entry and is sent as it is: GL refuses it.
    const std::optional<GLenum> target = m_Tables->GetTarget(dimension);
    if (!target)
        return;
    gl.glBindTexture(*target, texture);
    m_UnitTextures[unit] = texture;
    m_UnitDimensions[unit] = dimension;
}

void GLApi::BindTextureToUnit(int unit, GLuint texture, int dimension)
{
    ActiveTexture(unit);
    BindTexture(texture, dimension);
}

void GLApi::BindSampler(int unit, GLuint sampler)
{
    if (m_CacheValid && m_UnitSamplers[unit] == sampler)
        return;
    gl.glBindSampler(unit, sampler);
    m_UnitSamplers[unit] = sampler;
}

void GLApi::BindBuffer(GLuint buffer, int targetIndex)
{
    const int index = FixedBufferTargetIndex(targetIndex);
    if (index < 0 || (m_CacheValid && m_Buffers[index] == buffer))
        return;
    const std::optional<GLenum> target = m_Tables->GetBufferTarget(index);
    if (!IsSendable(target))
        return;
    gl.glBindBuffer(*target, buffer);
    m_Buffers[index] = buffer;
}

void GLApi::UnbindBuffer(int targetIndex)
{
    const int index = FixedBufferTargetIndex(targetIndex);
    if (index < 0)
        return;
    const std::optional<GLenum> target = m_Tables->GetBufferTarget(index);
    if (!IsSendable(target))
        return;
    gl.glBindBuffer(*target, 0);
    m_Buffers[index] = 0;
}

void GLApi::BindElementArrayBuffer(GLuint buffer)
{
    if (m_CacheValid && m_Buffers[kGLBufferElementArray] == buffer)
        return;
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    m_Buffers[kGLBufferElementArray] = buffer;
    if (m_MatrixDirtyBits != nullptr)
        *m_MatrixDirtyBits |= kGLAllMatricesDirty;
}

void GLApi::BindDrawIndirectBuffer(GLuint buffer)
{
    if (m_CacheValid && m_Buffers[kGLBufferDrawIndirect] == buffer)
        return;
    gl.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, buffer);
    m_Buffers[kGLBufferDrawIndirect] = buffer;
}

namespace {
void BindIndexedBuffer(GLApi& api, GLuint* cache, int count, GLenum target, int index, GLuint buffer)
{
    if (index < 0 || index >= count)
        return;
    if (api.IsCacheValid() && cache[index] == buffer)
        return;
    api.gl.glBindBufferBase(target, index, buffer);
    cache[index] = buffer;
}
} // namespace

void GLApi::BindUniformBufferBase(int index, GLuint buffer)
{
    BindIndexedBuffer(*this, m_UniformBuffers, kGLMaxUniformBufferBindings, GL_UNIFORM_BUFFER, index, buffer);
}

void GLApi::BindTransformFeedbackBufferBase(int index, GLuint buffer)
{
    BindIndexedBuffer(*this, m_TransformFeedbackBuffers, kGLMaxTransformFeedbackBindings, GL_TRANSFORM_FEEDBACK_BUFFER,
                      index, buffer);
}

void GLApi::BindShaderStorageBufferBase(int index, GLuint buffer)
{
    BindIndexedBuffer(*this, m_ShaderStorageBuffers, kGLMaxShaderStorageBindings, GL_SHADER_STORAGE_BUFFER, index,
                      buffer);
}

void GLApi::BindAtomicCounterBufferBase(int index, GLuint buffer)
{
    BindIndexedBuffer(*this, m_AtomicCounterBuffers, kGLMaxAtomicCounterBindings, GL_ATOMIC_COUNTER_BUFFER, index,
                      buffer);
}

void GLApi::BindVertexArray(GLuint vertexArray)
{
    if (m_CacheValid && m_VertexArray == vertexArray)
        return;
    gl.glBindVertexArray(vertexArray);
    m_VertexArray = vertexArray;
}

void GLApi::DisableVertexAttribArray(int index)
{
    if (index < 0 || index >= kGLMaxVertexAttributes)
        return;
    const uint32_t bit = 1u << index;
    if (m_CacheValid && (m_EnabledVertexAttributes & bit) == 0)
        return;
    gl.glDisableVertexAttribArray(index);
    m_EnabledVertexAttributes &= ~bit;
}

void GLApi::SetVertexAttribute(int index, GLuint buffer, int kind, int components, int type, int stride,
                               uintptr_t offset)
{
    const std::optional<GLenum> glType = m_Tables->GetVertexComponentType(type);
    if (index < 0 || index >= kGLMaxVertexAttributes || !IsSendable(glType))
        return;
    const uint32_t bit = 1u << index;
    if (!m_CacheValid || (m_EnabledVertexAttributes & bit) == 0) {
        gl.glEnableVertexAttribArray(index);
        m_EnabledVertexAttributes |= bit;
    }
    VertexAttribute& record = m_VertexAttributes[index];
    const uint32_t format = PackAttributeFormat(kind, components, type);
    if (m_CacheValid && record.offset == offset && record.stride == stride && record.buffer == buffer &&
        record.format == format)
        return;
    // The attribute reads GL_ARRAY_BUFFER itself, whatever target the other buffer operations use.
    if (!m_CacheValid || m_Buffers[kGLBufferArray] != buffer) {
        gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
        m_Buffers[kGLBufferArray] = buffer;
    }
    const void* pointer = reinterpret_cast<const void*>(offset);
    if (kind == 2)
        gl.glVertexAttribIPointer(index, components, *glType, stride, pointer);
    else
        gl.glVertexAttribPointer(index, components, *glType, kind == 1 ? GL_TRUE : GL_FALSE, stride, pointer);
    record = VertexAttribute{buffer, offset, stride, format};
}

void GLApi::UseProgram(GLuint program, bool hasTessellation)
{
    if (m_CacheValid && m_Program == program && m_ProgramHasTessellation == hasTessellation)
        return;
    gl.glUseProgram(program);
    m_Program = program;
    m_ProgramHasTessellation = hasTessellation;
}

void GLApi::SetPatchVertices(int count)
{
    if (m_CacheValid && m_PatchVertices == count)
        return;
    gl.glPatchParameteri(GL_PATCH_VERTICES, count);
    m_PatchVertices = count;
}

void GLApi::SetCapability(GLCapabilityBit capability, bool enabled)
{
    const uint64_t bit = uint64_t(1) << capability;
    if (m_CacheValid && ((m_Enabled & bit) != 0) == enabled)
        return;
    const std::optional<GLenum> name = GetGLCapability(capability);
    if (!IsSendable(name))
        return;
    if (enabled)
        gl.glEnable(*name);
    else
        gl.glDisable(*name);
    m_Enabled = enabled ? (m_Enabled | bit) : (m_Enabled & ~bit);
}

void GLApi::Enable(GLCapabilityBit capability)
{
    SetCapability(capability, true);
}

void GLApi::Disable(GLCapabilityBit capability)
{
    SetCapability(capability, false);
}

void GLApi::SetCullMode(int mode)
{
    if (m_CacheValid && m_CullMode == mode)
        return;
    m_CullMode = mode;
    if (mode == 0) {
        Disable(kGLCapCullFace);
    } else if (mode == 1 || mode == 2) {
        gl.glCullFace(mode == 1 ? GL_FRONT : GL_BACK);
        Enable(kGLCapCullFace);
    }
}

void GLApi::BindFramebuffer(int targetIndex, GLuint framebuffer)
{
    // Compared even while the cache is off: the framebuffer bindings are kept exact at all times.
    if (m_Framebuffers[targetIndex] == framebuffer)
        return;
    const std::optional<GLenum> target = m_Tables->GetTarget(targetIndex);
    if (targetIndex > kGLTargetReadFramebuffer || !IsSendable(target))
        return;
    gl.glBindFramebuffer(*target, framebuffer);
    if (GetGpuCapsGLES().hasMultisampleResolve) {
        m_Framebuffers[targetIndex] = framebuffer;
    } else {
        m_Framebuffers[0] = framebuffer;
        m_Framebuffers[1] = framebuffer;
    }
}

void GLApi::SetStencilState(const StencilStateGLES* state, int reference)
{
    if (state == m_StencilState && reference == m_StencilReference)
        return;
    if (!state->valid)
        return;
    m_StencilState = state;
    m_StencilReference = reference;
    const StencilStateDesc& desc = state->sourceState;
    if (desc.stencilEnable)
        Enable(kGLCapStencilTest);
    else
        Disable(kGLCapStencilTest);
    const GLenum faces[2] = {GL_FRONT, GL_BACK};
    for (int face = 0; face < 2; ++face) {
        gl.glStencilFuncSeparate(faces[face], state->stencilFunc[face], reference, desc.readMask);
        gl.glStencilOpSeparate(faces[face], state->stencilFailOp[face], state->stencilZFailOp[face],
                               state->stencilPassOp[face]);
    }
    gl.glStencilMask(desc.writeMask);
}

GLuint GLApi::GenVertexArray()
{
    GLuint vertexArray = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    return vertexArray;
}

void GLApi::DeleteVertexArray(GLuint& vertexArray)
{
    gl.glDeleteVertexArrays(1, &vertexArray);
    vertexArray = 0;
}

bool GLApi::IsVertexArray(GLuint vertexArray)
{
    return gl.glIsVertexArray(vertexArray) != GL_FALSE;
}

void GLApi::DeleteTexture(GLuint& texture)
{
    if (texture == 0 || texture == kUnknownName)
        return;
    const int previousUnit = m_ActiveUnit;
    const int unitCount = std::min(GetGpuCaps().maxTexImageUnits, kGLMaxTextureUnits);
    for (int unit = 0; unit < unitCount; ++unit)
        if (m_UnitTextures[unit] == texture)
            BindTextureToUnit(unit, 0, m_UnitDimensions[unit]);
    if (!m_CacheValid || m_ActiveUnit != previousUnit) {
        gl.glActiveTexture(GL_TEXTURE0 + previousUnit);
        m_ActiveUnit = previousUnit;
    }
    gl.glDeleteTextures(1, &texture);
    texture = kUnknownName;
}

GLint GLApi::GetInteger(GLenum name)
{
    GLint value = 0;
    gl.glGetIntegerv(name, &value);
    return value;
}

void GLApi::Submit(int mode)
{
    if (mode == 0)
        gl.glFlush();
    else if (mode == 1)
        gl.glFinish();
}

void GLApi::Clear(GLbitfield flags, const float color[4], float depth, int stencil)
{
    if (flags == 0)
        return;
    if (flags & GL_COLOR_BUFFER_BIT)
        gl.glClearColor(color[0], color[1], color[2], color[3]);
    if (flags & GL_DEPTH_BUFFER_BIT) {
        if (GetGpuCapsGLES().hasClearDepthFloat)
            gl.glClearDepthf(depth);
        else
            gl.glClearDepth(static_cast<double>(depth));
    }
    if (flags & GL_STENCIL_BUFFER_BIT)
        gl.glClearStencil(stencil);
    gl.glClear(flags);
}

std::optional<GLenum> GLApi::DrawMode(GfxPrimitiveType topology) const
{
    if (m_ProgramHasTessellation)
        return GL_PATCHES;
    std::optional<GLenum> mode = GetGLTopology(topology);
    return IsSendable(mode) ? mode : std::nullopt;
}

void GLApi::DrawArrays(GfxPrimitiveType topology, int first, int count, int instances)
{
    const std::optional<GLenum> drawMode = DrawMode(topology);
    if (!drawMode)
        return;
    const GLenum mode = *drawMode;
    if (GetGpuCaps().hasInstancing && instances > 1)
        gl.glDrawArraysInstanced(mode, first, count, instances);
    else
        gl.glDrawArrays(mode, first, count);
}

void GLApi::DrawElements(GfxPrimitiveType topology, uintptr_t byteOffset, int count, int baseVertex, int instances)
{
    const std::optional<GLenum> drawMode = DrawMode(topology);
    if (!drawMode)
        return;
    const GLenum mode = *drawMode;
    const void* indices = reinterpret_cast<const void*>(byteOffset);
    const bool instanced = GetGpuCaps().hasInstancing && instances > 1;
    if (GetGpuCapsGLES().hasDrawBaseVertex && baseVertex != 0) {
        if (instanced)
            gl.glDrawElementsInstancedBaseVertex(mode, count, GL_UNSIGNED_SHORT, indices, instances, baseVertex);
        else
            gl.glDrawElementsBaseVertex(mode, count, GL_UNSIGNED_SHORT, indices, baseVertex);
    } else if (instanced) {
        gl.glDrawElementsInstanced(mode, count, GL_UNSIGNED_SHORT, indices, instances);
    } else {
        gl.glDrawElements(mode, count, GL_UNSIGNED_SHORT, indices);
    }
}

void GLApi::DrawArraysIndirect(GfxPrimitiveType topology, uintptr_t offset)
{
    const std::optional<GLenum> mode = GetGLTopology(topology);
    if (IsSendable(mode))
        gl.glDrawArraysIndirect(*mode, reinterpret_cast<const void*>(offset));
}

void GLApi::DrawCapture(GfxPrimitiveType topology, int vertexCount)
{
    const std::optional<GLenum> captureMode = GetGLTopology(topology);
    const std::optional<GLenum> drawMode = DrawMode(topology);
    if (!IsSendable(captureMode) || !drawMode)
        return;
    gl.glBeginTransformFeedback(*captureMode);
    gl.glDrawArrays(*drawMode, 0, vertexCount);
    gl.glEndTransformFeedback();
}

void GLApi::GetFramebufferBits(GLint bits[10])
{
    std::fill(bits, bits + 10, 0);
    static const GLenum kColorAndDepth[] = {GL_RED_BITS,   GL_GREEN_BITS, GL_BLUE_BITS,
                                            GL_ALPHA_BITS, GL_DEPTH_BITS, GL_STENCIL_BITS};
    for (int index = 0; index < 6; ++index)
        gl.glGetIntegerv(kColorAndDepth[index], &bits[index]);
    if (GetGpuCaps().hasMultiSampledRenderTextures) {
        gl.glGetIntegerv(GL_SAMPLES, &bits[6]);
        gl.glGetIntegerv(GL_SAMPLE_BUFFERS, &bits[7]);
    }
    if (GetGpuCapsGLES().hasNVCoverage) {
        gl.glGetIntegerv(GL_COVERAGE_SAMPLES_NV, &bits[8]);
        gl.glGetIntegerv(GL_COVERAGE_BUFFERS_NV, &bits[9]);
    }
}

std::optional<GLenum> GLApi::LabelIdentifier(int objectKind) const
{
    if (!GetGpuCapsGLES().hasDebugLabel)
        return std::nullopt;
    const std::optional<GLenum> identifier = m_Tables->GetObjectLabelIdentifier(objectKind);
    return IsSendable(identifier) ? identifier : std::nullopt;
}

void GLApi::ObjectLabel(int objectKind, GLuint name, GLsizei length, const char* text)
{
    const std::optional<GLenum> identifier = LabelIdentifier(objectKind);
    if (!identifier)
        return;
    // Labels are a debugging aid: a context that reports the extension without the entry point gets none.
    if (GetGpuCapsGLES().hasKHRDebug && gl.glObjectLabel != nullptr)
        gl.glObjectLabel(*identifier, name, length, text);
    else if (gl.glLabelObjectEXT != nullptr)
        gl.glLabelObjectEXT(*identifier, name, length, text);
}

void GLApi::GetObjectLabel(int objectKind, GLuint name, GLsizei bufferSize, GLsizei* length, char* text)
{
    const std::optional<GLenum> identifier = LabelIdentifier(objectKind);
    if (!identifier)
        return;
    if (GetGpuCapsGLES().hasKHRDebug && gl.glGetObjectLabel != nullptr)
        gl.glGetObjectLabel(*identifier, name, bufferSize, length, text);
    else if (gl.glGetObjectLabelEXT != nullptr)
        gl.glGetObjectLabelEXT(*identifier, name, bufferSize, length, text);
}

void GLApi::UnbindProgram()
{
    m_Program = 0;
    m_ProgramHasTessellation = false;
    gl.glUseProgram(0);
}

void GLApi::InvalidateState(GLDefaultObjects& defaults)
{
    const GpuCaps& caps = GetGpuCaps();
    const GpuCapsGLES& capsGLES = GetGpuCapsGLES();
    m_CacheValid = false;

    m_Enabled = 0;
    Disable(kGLCapDepthTest);
    Disable(kGLCapBlend);
    Disable(kGLCapStencilTest);
    Disable(kGLCapPolygonOffsetFill);
    Disable(kGLCapScissorTest);
    if (capsGLES.hasSRGBWriteControl)
        Disable(kGLCapFramebufferSRGB);
    Enable(kGLCapDither);
    if (IsGfxLevelCore(m_Level, 6) && caps.hasMultiSampledRenderTextures)
        Enable(kGLCapMultisample);
    if (capsGLES.isDesktopGL)
        Enable(kGLCapTextureCubeMapSeamless);

    gl.glDepthFunc(GL_NEVER);
    gl.glDepthMask(GL_FALSE);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    gl.glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    for (GLenum face : {GL_FRONT, GL_BACK}) {
        gl.glStencilFuncSeparate(face, GL_ALWAYS, 0, 255);
        gl.glStencilOpSeparate(face, GL_KEEP, GL_KEEP, GL_KEEP);
    }
    gl.glStencilMask(255);
    m_StencilState = nullptr;
    m_StencilReference = -1;

    SetCullMode(2);
    gl.glFrontFace(GL_CW);

    if (capsGLES.isDesktopGL) {
        Disable(kGLCapPolygonOffsetLine);
        gl.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }

    const int unitCount = std::min(caps.maxTexImageUnits, kGLMaxTextureUnits);
    std::fill(std::begin(m_UnitSamplers), std::end(m_UnitSamplers), kUnknownName);
    if (capsGLES.hasSamplerObjects)
        for (int unit = 0; unit < unitCount; ++unit)
            BindSampler(unit, 0);

    std::fill(std::begin(m_Buffers), std::end(m_Buffers), kUnknownName);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    const auto unbindTarget = [this](int index, GLenum target) {
        gl.glBindBuffer(target, 0);
        m_Buffers[index] = 0;
    };
    if (capsGLES.hasQueryBuffer)
        unbindTarget(kGLBufferQuery, GL_QUERY_BUFFER);
    if (capsGLES.hasIndirectParameters)
        unbindTarget(kGLBufferParameter, GL_PARAMETER_BUFFER_ARB);
    if (capsGLES.hasDrawIndirect)
        unbindTarget(kGLBufferDrawIndirect, GL_DRAW_INDIRECT_BUFFER);
    if (capsGLES.hasBufferCopy) {
        gl.glBindBuffer(GL_COPY_READ_BUFFER, 0);
        gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    }
    const auto unbindIndexed = [this](GLuint* cache, int count, int limit, GLenum target) {
        std::fill(cache, cache + limit, kUnknownName);
        for (int index = 0; index < std::min(count, limit); ++index)
            BindIndexedBuffer(*this, cache, limit, target, index, 0);
    };
    if (capsGLES.hasUniformBuffer)
        unbindIndexed(m_UniformBuffers, capsGLES.maxUniformBufferBindings, kGLMaxUniformBufferBindings,
                      GL_UNIFORM_BUFFER);
    m_PatchVertices = -1;
    if (capsGLES.hasTransformFeedback)
        unbindIndexed(m_TransformFeedbackBuffers, capsGLES.maxTransformFeedbackBufferBindings,
                      kGLMaxTransformFeedbackBindings, GL_TRANSFORM_FEEDBACK_BUFFER);
    if (caps.hasComputeShader) {
        unbindIndexed(m_ShaderStorageBuffers, capsGLES.maxShaderStorageBufferBindings, kGLMaxShaderStorageBindings,
                      GL_SHADER_STORAGE_BUFFER);
        unbindIndexed(m_AtomicCounterBuffers, capsGLES.maxAtomicCounterBufferBindings, kGLMaxAtomicCounterBindings,
                      GL_ATOMIC_COUNTER_BUFFER);
        unbindTarget(kGLBufferDispatchIndirect, GL_DISPATCH_INDIRECT_BUFFER);
    }

    UnbindProgram();

    m_ActiveUnit = -1;
    for (int unit = std::max(unitCount, 1) - 1; unit >= 0; --unit) {
        gl.glActiveTexture(GL_TEXTURE0 + unit);
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        m_UnitTextures[unit] = 0;
        m_UnitDimensions[unit] = kTexDim2D;
    }
    m_ActiveUnit = 0;

    if (IsGfxLevelES(m_Level, 2) || IsGfxLevelCore(m_Level, 6))
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    BindFramebuffer(0, defaults.framebuffer);
    BindFramebuffer(1, 0);

    if (capsGLES.hasVertexArrayObject) {
        if (defaults.vertexArray == 0 || !IsVertexArray(defaults.vertexArray))
            defaults.vertexArray = GenVertexArray();
        BindVertexArray(defaults.vertexArray);
    }

    const int attributeCount = std::min(capsGLES.maxVertexAttributes, kGLMaxVertexAttributes);
    for (int index = 0; index < attributeCount; ++index)
        gl.glDisableVertexAttribArray(index);
    m_EnabledVertexAttributes = 0;
    for (VertexAttribute& record : m_VertexAttributes)
        record = VertexAttribute{kUnknownName, 0, -1, 0};

    m_CacheValid = true;
}
