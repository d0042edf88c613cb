#include "Runtime/GfxDevice/ShaderPassPrograms.h"

#include "Runtime/GfxDevice/GpuProgramParamLayout.h"

namespace {
bool ValidStage(int stage)
{
    return stage >= 0 && stage < kShaderStageCount;
}
} // namespace

void GpuProgramParameters::Clear()
{
    m_Data.clear();
    for (int stage = 0; stage < kShaderStageCount; ++stage)
        m_Has[stage] = false;
    m_Unpatchable = false;
}

void GpuProgramParameters::BeginStage(int stage)
{
    if (!ValidStage(stage))
        return;
    m_Has[stage] = true;
    m_Begin[stage] = m_End[stage] = m_Data.size();
}

void GpuProgramParameters::EndStage(int stage)
{
    if (ValidStage(stage) && m_Has[stage])
        m_End[stage] = m_Data.size();
}

void PrepareShaderParameterBuffers(GpuProgramParameters& parameters, const ShaderPassPrograms& programs,
                                   const ShaderPropertySheet* sheet, const ShaderPropertySheet* globalSheet)
{
    parameters.Clear();
    for (int stage = 0; stage < kShaderStageCount; ++stage) {
        GpuProgramParamLayout* layout = programs.layouts[stage];
        if (!programs.programs[stage] || !layout)
            continue;
        parameters.BeginStage(stage);
        if (layout->WriteParameterBuffer(sheet, globalSheet, parameters.m_Data, nullptr, 0))
            parameters.m_Unpatchable = true;
        parameters.EndStage(stage);
    }
}
