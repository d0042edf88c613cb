#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/OpenGL/GLCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLSLProgramGL.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceGL.h"
#include "Runtime/GfxDevice/ShaderPassPrograms.h"

#include <cstring>

namespace {
constexpr int kVertexStage = 1;
} // namespace

GpuProgram* GfxDeviceGL::CreateGpuProgram(int programType, const void* compiledData, size_t dataSize,
                                          GpuProgramInfo& info)
{
    return GfxDevice::CreateGpuProgram(programType, compiledData, dataSize, info);
}

void GfxDeviceGL::ForgetCurrentProgram()
{
    m_CurrentProgram = nullptr;
    m_CurrentLayout = nullptr;
    m_CurrentMatrices = &GetNoBuiltinMatrixParams();
    m_State.program = kGLUnset;
}

void GfxDeviceGL::SetShadersPrepared(const ShaderPassPrograms& programs, const GpuProgramParameters& parameters)
{
    const uint8_t* buffers[kShaderStageCount];
    size_t sizes[kShaderStageCount];
    parameters.GetStageBuffers(buffers, sizes);
    const GpuProgramParamLayout* layouts[kShaderStageCount];
    for (int stage = 0; stage < kShaderStageCount; ++stage)
        layouts[stage] = programs.layouts[stage];
    SetShadersWithParams(programs.programs, layouts, buffers, sizes);
}

void GfxDeviceGL::SetShadersWithParams(GpuProgram* const* programs, const GpuProgramParamLayout* const* layouts,
                                       const uint8_t* const* buffers, const size_t* bufferSizes)
{
    // Only programs of this device's family reach it; anything else binds as no program.
    GpuProgram* candidate = programs[kVertexStage];
    auto* program = candidate && candidate->GetStage() == GLSLProgramGL::kProgramKind
                        ? static_cast<GLSLProgramGL*>(candidate)
                        : nullptr;
    const GpuProgramParamLayout* layout = program ? layouts[kVertexStage] : nullptr;
    m_CurrentProgram = program;
    m_CurrentLayout = layout;
    if (program) {
        int object = int(program->GetProgramObject());
        if (object != m_State.program) {
            m_GL.UseProgramObjectARB(program->GetProgramObject());
            m_State.program = object;
        }
        if (layout) {
            program->ApplyValues(*layout, buffers[kVertexStage], bufferSizes[kVertexStage]);
            m_CurrentMatrices = &layout->GetBuiltinMatrixParams();
        } else {
            m_CurrentMatrices = &GetNoBuiltinMatrixParams();
        }
        return;
    }
    if (m_State.program != 0) {
        m_GL.UseProgramObjectARB(0);
        m_State.program = 0;
    }
    m_CurrentMatrices = &GetNoBuiltinMatrixParams();
}

void GfxDeviceGL::SetPerDrawProperties(const ShaderPropertySheet& properties)
{
    if (!m_CurrentProgram || !m_CurrentLayout)
        return;
    m_PerDrawBuffer.clear();
    const_cast<GpuProgramParamLayout*>(m_CurrentLayout)->WritePerDrawParameterBuffer(properties, m_PerDrawBuffer);
    m_CurrentProgram->ApplyValues(*m_CurrentLayout, m_PerDrawBuffer.data(), m_PerDrawBuffer.size());
}

bool GfxDeviceGL::IsShaderActive(int shaderStage) const
{
    if (shaderStage >= 3 && shaderStage <= 5)
        return false;
    return m_CurrentProgram != nullptr;
}

void GfxDeviceGL::DeleteGpuProgram(GpuProgram* program)
{
    if (!program)
        return;
    if (program == m_CurrentProgram) {
        m_CurrentProgram = nullptr;
        m_CurrentLayout = nullptr;
        m_CurrentMatrices = &GetNoBuiltinMatrixParams();
    }
    // Programs come from the family factory, made with new.
    GfxDevice::DeleteGpuProgram(program);
}

void GfxDeviceGL::UploadMatrixUniform(GLSLProgramGL* program, int location, const Matrix4x4f& matrix)
{
    if (program && !GetGpuCapsGL().alwaysUploadUniforms) {
        if (uint32_t* slots = program->GetValueSlots(location)) {
            if (IsValueCached(slots, matrix.GetPtr(), 16))
                return;
            std::memcpy(slots, matrix.GetPtr(), sizeof(float) * 16);
        }
    }
    m_GL.UniformMatrix4fvARB(location, 1, GL_FALSE, matrix.GetPtr());
}

void GfxDeviceGL::ApplyStateBeforeDraw()
{
    const BuiltinMatrixParam& world = m_CurrentMatrices->params[kShaderInstanceMatM];
    const BuiltinMatrixParam& inverse = m_CurrentMatrices->params[kShaderInstanceMatInvM];
    if (world.offset != -1)
        UploadMatrixUniform(m_CurrentProgram, world.offset, m_World);
    if (inverse.offset != -1) {
        Matrix4x4f worldToObject;
        InvertAffineMatrix(m_World, worldToObject);
        UploadMatrixUniform(m_CurrentProgram, inverse.offset, worldToObject);
    }
}
