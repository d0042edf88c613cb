#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <cstddef>
#include <cstdint>

class GpuProgram;
class GpuProgramParamLayout;
class ShaderPropertySheet;
class ShaderSubProgram;

// The programs one pass binds, by stage; null where the stage has none. The sub-program is the shader's variant
// record (the threaded client keeps it to write parameters later); program and layout are what the device binds.
struct ShaderPassPrograms
{
    ShaderSubProgram* subPrograms[kShaderStageCount] = {};
    GpuProgram* programs[kShaderStageCount] = {};
    GpuProgramParamLayout* layouts[kShaderStageCount] = {};
    // The vertex stage's channel map, or null.
    const ShaderChannelMap* vertexChannels = nullptr;
};

// The parameter buffers of one binding, one byte range of a single block per stage, each in the format
// GpuProgramParamLayout::WriteParameterBuffer writes.
class GpuProgramParameters
{
public:
    explicit GpuProgramParameters(int label = kMemTempAlloc) : m_Data(label) {}

    // Whether the stage has a buffer (possibly empty); its bytes, null when there are none. Inline: the threaded
    // device client reads them for every pass it binds.
    bool HasStage(int stage) const { return stage >= 0 && stage < kShaderStageCount && m_Has[stage]; }
    const uint8_t* GetBuffer(int stage) const
    {
        return HasStage(stage) && m_Data.data() ? m_Data.data() + m_Begin[stage] : nullptr;
    }
    size_t GetSize(int stage) const { return HasStage(stage) ? m_End[stage] - m_Begin[stage] : 0; }
    // Forgets every buffer and keeps the memory.
    void Clear();
    // Marks where a stage's buffer begins and ends in the block.
    void BeginStage(int stage);
    void EndStage(int stage);
    dynamic_array<uint8_t>& GetData() { return m_Data; }
    // Every stage's bytes and size (null and 0 where none), as SetShadersThreadable takes them.
    void GetStageBuffers(const uint8_t* buffers[kShaderStageCount], size_t sizes[kShaderStageCount]) const
    {
        for (int stage = 0; stage < kShaderStageCount; ++stage) {
            buffers[stage] = GetBuffer(stage);
            sizes[stage] = buffers[stage] ? GetSize(stage) : 0;
        }
    }
    // Set when a texture value was found nowhere, so a recording of this binding cannot be replayed.
    bool IsUnpatchable() const { return m_Unpatchable; }

private:
    friend void PrepareShaderParameterBuffers(GpuProgramParameters&, const ShaderPassPrograms&,
                                              const ShaderPropertySheet*, const ShaderPropertySheet*);
    dynamic_array<uint8_t> m_Data;
    size_t m_Begin[kShaderStageCount] = {};
    size_t m_End[kShaderStageCount] = {};
    bool m_Has[kShaderStageCount] = {};
    bool m_Unpatchable = false;
};

// Writes the parameter values of every stage that has a program and a layout, looked up in the material sheet,
// then the global sheet, then the device's built-in values (GetShaderPropertyLookup).
void PrepareShaderParameterBuffers(GpuProgramParameters& parameters, const ShaderPassPrograms& programs,
                                   const ShaderPropertySheet* sheet, const ShaderPropertySheet* globalSheet);
