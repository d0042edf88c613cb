#pragma once

#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLDeviceFixture.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/CompiledSubProgram.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Parser/ShaderTextForm.h"
#include "Runtime/Shaders/ShaderBuilder.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <memory>
#include <string>

// A shader as its asset stores it: the GLSL text is the vertex program's sub-program for "glcore", the fragment
// program's is empty (one text serves every stage), and no compiled block is named.
inline std::string ShaderWithGlslText(const char* glsl)
{
    return std::string("Shader \"Test/Glsl\" { SubShader { Pass {\n"
                       "  Program \"vp\" { SubProgram \"glcore\" { \"") +
           glsl +
           "\" } }\n"
           "  Program \"fp\" { SubProgram \"glcore\" { \"\" } }\n"
           "} } }\n";
}

// The shader layer on the OpenGL core device made as the player makes it (test programs link the shader area).
class GLShaderLayerFixture : public GLDeviceFixture
{
protected:
    void SetUp() override
    {
        GLDeviceFixture::SetUp();
        RegisterGfxDeviceGLESCreators(&SetDevicePlatformNames);
        ASSERT_TRUE(CreateDevice(kGfxRendererOpenGLCore));
        GetGpuCapsGLES().canUseProgramBinaryCache = false;
        InitializeFastPropertyNames();
        ShaderTag::Initialize();
        SetGfxDevice(m_Device);
        SetRealGfxDevice(m_Device);
        m_Context.device = m_Device;
    }
    void TearDown() override
    {
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        SetShaderNameBeingLoaded(nullptr);
        CleanupFastPropertyNames();
        DestroyDevice();
        SetDevicePlatformNames({});
        GLDeviceFixture::TearDown();
    }

    std::unique_ptr<ParsedShader> Build(const std::string& text)
    {
        std::unique_ptr<ParsedShaderForm> form;
        return ParseAndBuildShader(text.data(), text.size(), kGfxRendererOpenGLCore, m_Errors, m_Context, form);
    }

    ShaderBuildContext m_Context;
    ShaderErrors m_Errors;
};
