#pragma once

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Shaders/ComputeShader.h"

#include <cstring>
#include <vector>

// Each invocation appends its index plus 100 to _A (its counter at offset 0) and counts _B (offset 4) up twice.
inline constexpr const char* kTwoAppendsKernel = R"(#version 430
layout(local_size_x = 1) in;
layout(std430, binding = 0) buffer _A { uint a[]; };
layout(binding = 0, offset = 0) uniform atomic_uint _A_counter;
layout(std430, binding = 1) buffer _B { uint b[]; };
layout(binding = 0, offset = 4) uniform atomic_uint _B_counter;
void main() {
    uint i = atomicCounterIncrement(_A_counter);
    a[i] = i + 100u;
    atomicCounterIncrement(_B_counter);
    atomicCounterIncrement(_B_counter);
}
)";

// Writes (0.2, 0.4, 0.8, 1) into every texel of a 4 x 4 image.
inline constexpr const char* kPaintKernel = R"(#version 430
layout(local_size_x = 4, local_size_y = 4) in;
layout(rgba8, binding = 0) writeonly uniform image2D _Result;
void main() { imageStore(_Result, ivec2(gl_GlobalInvocationID.xy), vec4(0.2, 0.4, 0.8, 1.0)); }
)";

// Compute shaders of one OpenGL core kernel "CSMain" made on the current device, with the classes they need
// registered for as long as the object lives; the shaders go before the classes.
class GLComputeShaders
{
public:
    GLComputeShaders()
    {
        InitializeObjectRegistry();
        RegisterAllClassCallbacks();
        RegisterComputeShaderClassCallbacks();
        RegisterAllClasses();
    }
    ~GLComputeShaders()
    {
        for (ComputeShader* shader : m_Shaders) {
            shader->PrepareForDeletion();
            DeleteObject(shader);
        }
        CleanupAllClasses();
        CleanupObjectRegistry();
    }
    GLComputeShaders(const GLComputeShaders&) = delete;
    GLComputeShaders& operator=(const GLComputeShaders&) = delete;

    ComputeShader* Make(const char* code)
    {
        ComputeShaderVariant variant;
        variant.targetRenderer = kGfxRendererOpenGLCore;
        variant.targetLevel = 11;
        ComputeShaderKernel kernel;
        kernel.name.Init("CSMain");
        kernel.code.assign(code, code + std::strlen(code));
        variant.kernels = {kernel};
        auto* shader = static_cast<ComputeShader*>(
            ProduceObject(ComputeShader::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        shader->GetVariants() = {variant};
        shader->AwakeAfterLoad(0);
        m_Shaders.push_back(shader);
        return shader;
    }

private:
    std::vector<ComputeShader*> m_Shaders;
};
