#pragma once

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Shaders/ComputeShader.h"

#include <cstring>
#include <vector>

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
