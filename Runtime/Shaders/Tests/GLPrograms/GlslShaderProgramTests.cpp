#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Programs/GlslTestPrograms.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLDeviceFixture.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/OpenGL/Tests/Support/NothingLeft.h"
#include "Runtime/Shaders/CompiledSubProgram.h"
#include "Runtime/Shaders/Parser/ShaderTextForm.h"
#include "Runtime/Shaders/ShaderBuilder.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
// A shader as its asset stores it: the GLSL text is the vertex program's sub-program for "glcore", the fragment
// program's is empty (one text serves every stage), and no compiled block is named.
std::string ShaderWithText(const char* glsl)
{
    return std::string("Shader \"Test/Glsl\" { SubShader { Pass {\n"
                       "  Program \"vp\" { SubProgram \"glcore\" { \"") +
           glsl +
           "\" } }\n"
           "  Program \"fp\" { SubProgram \"glcore\" { \"\" } }\n"
           "} } }\n";
}

// The shader layer on the OpenGL core device made as the player makes it.
class GlslShaderPrograms : public GLDeviceFixture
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

TEST_F(GlslShaderPrograms, TextSubProgramBecomesLinkedGlslProgram)
{
    std::unique_ptr<ParsedShader> shader = Build(ShaderWithText(GlslTestPrograms::kTextured));
    ASSERT_TRUE(shader);
    const ShaderPass& pass = *shader->GetSubShader(0).GetPass(0);
    ASSERT_TRUE(pass.programs[1]);
    const ShaderProgramVariant& variant = *pass.programs[1]->GetVariant(0);
    ASSERT_TRUE(variant.gpuProgram);
    EXPECT_TRUE(variant.gpuProgramValid);
    EXPECT_EQ(variant.gpuProgram->GetStage(), GlslGpuProgramGLES::kProgramKind);
    const auto& program = static_cast<const GlslGpuProgramGLES&>(*variant.gpuProgram);
    EXPECT_NE(program.GetProgram(), 0u);
    // The program fed the variant's channel map: texture coordinates 0 go to input 4.
    ASSERT_TRUE(variant.programInfo.GetChannelMap());
    EXPECT_EQ(variant.programInfo.GetChannelMap()->channels[4], kShaderChannelTexCoord0);
    EXPECT_EQ(m_Device->GetApi().gl.glGetAttribLocation(program.GetProgram(), "in_TEXCOORD0"), 3);
}

TEST_F(GlslShaderPrograms, TextThatCannotBeSplitLeavesThePassUnsupported)
{
    ReportCapture capture;
    // Its only pass has no usable program, so nothing of the shader remains.
    EXPECT_FALSE(Build(ShaderWithText("#ifdef VERTEX\nvoid main() {}\n")));
    EXPECT_TRUE(capture.Contains("GLSL program text has an unterminated #ifdef VERTEX block"));
    EXPECT_TRUE(capture.Contains("Note: Creation of internal variant of shader '<unknown>' failed.\n"));
    EXPECT_TRUE(capture.Contains("has no vertex shader"));
}
} // namespace
