#pragma once

#include "Platform/D3D11/D3D11Objects.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ConstantBuffersD3D11;
class GfxDevice;

// Program stages as the back-end numbers them (0 is unused).
enum GpuProgramStageD3D11
{
    kD3D11StageVertex = 1,
    kD3D11StageFragment = 2,
    kD3D11StageGeometry = 3,
    kD3D11StageHull = 4,
    kD3D11StageDomain = 5,
};

// The stage a Direct3D 11 program type runs in, or 0 for other types.
int GetD3D11ProgramStage(int programType);

// Strips the blob's leading flag bytes (5 when the first byte is set, else 1) into bytecode and returns the
// level: 0 for feature-level 9 programs, 4 for shader model 4, 7 for shader model 5. Types the feature level
// cannot run are reported and give 0; the bytecode is copied all the same.
int PrepareShaderBytecode(int programType, const uint8_t* blob, size_t size, std::vector<uint8_t>& bytecode);

// A shader object of one of the five stages made from a compiled blob. A failed creation leaves no shader
// object and marks the program unsupported.
class GpuProgramD3D11 : public GpuProgram
{
public:
    GpuProgramD3D11(int programType, const uint8_t* blob, size_t size);
    ~GpuProgramD3D11() override;

    // Binds the program's constant buffers for its stage and writes one parameter buffer into them, then
    // hands its textures to the device.
    void ApplyGpuProgram(const GpuProgramParamLayout& layout, const uint8_t* buffer, size_t bufferSize) override;

    int GetLevel() const { return m_Level; }
    D3D11ShaderObject* GetShader() const { return m_Shader; }
    // Vertex programs: the interned input signature of the bytecode (null without one).
    const std::vector<uint8_t>* GetInputSignature() const { return m_InputSignature; }

private:
    bool Create(int programType, const uint8_t* blob, size_t size);

    int m_Level = 0;
    D3D11ShaderObject* m_Shader = nullptr;
    const std::vector<uint8_t>* m_InputSignature = nullptr;
};

// Installs the program factory of the Direct3D 11 family (device creation calls it).
void RegisterGpuProgramFactoryD3D11();
