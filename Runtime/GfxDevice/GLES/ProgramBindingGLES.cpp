#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/ShaderPassPrograms.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kMaxProgramLabelLength = 255;

GfxDeviceGLES* g_DeviceGLES = nullptr;

// The draw path's record of a built-in matrix: a plain uniform has key 0; one inside a uniform block names the
// block by size (high 16 bits) and property name (low 16 bits).
GfxDeviceGLES::BuiltinMatrixRecordGLES MakeMatrixRecord(const BuiltinMatrixParam& param,
                                                        const GpuProgramParamLayout& layout)
{
    GfxDeviceGLES::BuiltinMatrixRecordGLES record;
    if (param.offset < 0)
        return record;
    if (param.constantBuffer >= 0) {
        const ConstantBufferList& blocks = layout.GetConstantBuffers();
        if (size_t(param.constantBuffer) >= blocks.size())
            return record;
        const ConstantBufferParameters& block = blocks[size_t(param.constantBuffer)];
        record.constantBufferKey = GLConstantBufferList::MakeKey(block.name & 0xFFFF, block.size);
    }
    record.location = param.offset;
    record.arraySize = 1;
    return record;
}
} // namespace

GfxDeviceGLES* GetGfxDeviceGLES()
{
    return g_DeviceGLES;
}

void SetGfxDeviceGLES(GfxDeviceGLES* device)
{
    g_DeviceGLES = device;
}

void GfxDeviceGLES::SetShadersPrepared(const ShaderPassPrograms& programs, const GpuProgramParameters& parameters)
{
    const uint8_t* buffers[kShaderStageCount];
    size_t sizes[kShaderStageCount];
    parameters.GetStageBuffers(buffers, sizes);
    SetShadersThreadable(programs.programs, programs.layouts, buffers, sizes);
}

void GfxDeviceGLES::SetShadersThreadable(GpuProgram* const* programs, GpuProgramParamLayout* const* layouts,
                                         const uint8_t* const* buffers, const size_t* bufferSizes)
{
    constexpr int vertex = GlslGpuProgramGLES::kSlotVertex;
    BindProgram(programs[vertex], layouts[vertex], buffers[vertex], bufferSizes[vertex]);
}

void GfxDeviceGLES::BindProgram(GpuProgram* program, GpuProgramParamLayout* layout, const uint8_t* buffer,
                                size_t bufferSize)
{
    GlslGpuProgramGLES* glsl = program && program->GetStage() == GlslGpuProgramGLES::kProgramKind && layout
                                   ? static_cast<GlslGpuProgramGLES*>(program)
                                   : nullptr;
    if (glsl != m_CurrentProgram)
        m_MatrixDirtyBits |= kGLAllMatricesDirty; // the new program has none of the built-in matrices yet
    m_CurrentProgram = glsl;
    m_CurrentLayout = glsl ? layout : nullptr;
    if (!glsl) {
        SetDrawProgramInfo(nullptr);
        return;
    }
    glsl->ApplyGpuProgram(*layout, buffer, bufferSize);
    const BuiltinMatrixParams& matrices = layout->GetBuiltinMatrixParams();
    for (int slot = 0; slot < kShaderInstanceMatCount; ++slot)
        m_CurrentProgramInfo.matrices[size_t(slot)] = MakeMatrixRecord(matrices.params[slot], *layout);
    m_CurrentProgramInfo.geometryInputTopology =
        glsl->HasStage(GlslGpuProgramGLES::kSlotGeometry) ? glsl->GetGeometryInputTopology() : -1;
    SetDrawProgramInfo(&m_CurrentProgramInfo);
}

void GfxDeviceGLES::SetPerDrawProperties(const ShaderPropertySheet& properties)
{
    if (!m_CurrentProgram || !m_CurrentLayout)
        return;
    m_PerDrawParams.clear();
    m_CurrentLayout->WritePerDrawParameterBuffer(properties, m_PerDrawParams);
    m_CurrentProgram->ApplyGpuProgram(*m_CurrentLayout, m_PerDrawParams.data(), m_PerDrawParams.size());
}

bool GfxDeviceGLES::IsShaderActive(int shaderStage) const
{
    return m_CurrentProgram && shaderStage >= GlslGpuProgramGLES::kSlotVertex &&
           shaderStage < GlslGpuProgramGLES::kSlotCount &&
           m_CurrentProgram->HasStage(static_cast<GlslGpuProgramGLES::Slot>(shaderStage));
}

void GfxDeviceGLES::DeleteGpuProgram(GpuProgram* program)
{
    if (!program)
        return;
    if (program == m_CurrentProgram) {
        m_CurrentProgram = nullptr;
        m_CurrentLayout = nullptr;
        SetDrawProgramInfo(nullptr);
    }
    GfxDevice::DeleteGpuProgram(program);
}

int GfxDeviceGLES::GetConstantBufferIndex(const char* name, int size)
{
    const ShaderPropertyLookup* lookup = GetShaderPropertyLookup();
    if (!name || !lookup)
        return -1;
    return AddConstantBufferByID(lookup->GetPropertyNameID(name), size);
}

int GfxDeviceGLES::AddConstantBufferByID(int name, int size)
{
    m_ConstantBuffers.AddBuffer(name, size);
    return m_ConstantBuffers.FindBuffer(name, -1, size);
}

void GfxDeviceGLES::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (!program || !name || program->GetStage() != GlslGpuProgramGLES::kProgramKind || !program->IsSupported())
        return;
    const GLuint object = static_cast<GlslGpuProgramGLES*>(program)->GetProgram();
    // Drivers refuse labels at their maximum length and above; 256 is the least they must take.
    const size_t length = std::min<size_t>(std::strlen(name), kMaxProgramLabelLength);
    if (object != 0)
        m_Api.ObjectLabel(kGLObjectProgram, object, GLsizei(length), name);
}

void GfxDeviceGLES::SetWorldMatrix(const float matrix[16])
{
    m_Transform.SetWorldMatrix(matrix);
    m_MatrixDirtyBits |= kGLWorldMatrixDirty;
}

void GfxDeviceGLES::SetViewMatrix(const float matrix[16])
{
    m_Transform.SetViewMatrix(matrix, m_BuiltinParamValues);
    m_MatrixDirtyBits |= kGLWorldMatrixDirty | kGLViewMatrixDirty;
}

void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Transform.SetProjectionMatrix(matrix, matrix);
    m_MatrixDirtyBits |= kGLProjectionMatrixDirty;
}

const Matrix4x4f& GfxDeviceGLES::GetWorldViewMatrix() const
{
    if (m_MatrixDirtyBits & (kGLWorldMatrixDirty | kGLViewMatrixDirty)) {
        m_ModelView = GetViewMatrix();
        m_ModelView *= GetWorldMatrix();
        m_MatrixDirtyBits &= ~(kGLWorldMatrixDirty | kGLViewMatrixDirty);
    }
    return m_ModelView;
}
