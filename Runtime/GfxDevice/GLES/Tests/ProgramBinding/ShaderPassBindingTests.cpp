#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLCallRecorder.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLDeviceFixture.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/CompiledSubProgram.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Parser/ShaderTextForm.h"
#include "Runtime/Shaders/ShaderBuilder.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {
// A full-screen triangle from the vertex index in a loose colour times a tint inside a uniform block, as one
// text sub-program.
constexpr char kTintedColour[] =
    "#version 330\n"
    "uniform vec4 _Color;\n"
    "layout(std140) uniform PerMaterial { vec4 _Tint; };\n"
    "#ifdef VERTEX\n"
    "void main() {\n"
    "    vec2 corner = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1));\n"
    "    gl_Position = vec4(corner - 1.0, 0.0, 1.0);\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = _Color * _Tint; }\n"
    "#endif\n";

std::string ShaderWithText(const char* glsl)
{
    return std::string("Shader \"Test/Binding\" { SubShader { Pass {\n"
                       "  Program \"vp\" { SubProgram \"glcore\" { \"") +
           glsl +
           "\" } }\n"
           "  Program \"fp\" { SubProgram \"glcore\" { \"\" } }\n"
           "} } }\n";
}

// The shader layer on the core device, so that passes bind through GraphicsHelper::SetShaders.
class GLShaderPassBindingTest : public GLDeviceFixture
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
        m_Shader.reset();
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        SetShaderNameBeingLoaded(nullptr);
        CleanupFastPropertyNames();
        DestroyDevice();
        SetDevicePlatformNames({});
        GLDeviceFixture::TearDown();
    }

    ShaderProgramVariant* BuildVertexVariant(const char* glsl)
    {
        std::unique_ptr<ParsedShaderForm> form;
        const std::string text = ShaderWithText(glsl);
        m_Shader = ParseAndBuildShader(text.data(), text.size(), kGfxRendererOpenGLCore, m_Errors, m_Context, form);
        if (!m_Shader)
            return nullptr;
        const ShaderPass& pass = *m_Shader->GetSubShader(0).GetPass(0);
        return pass.programs[1] ? pass.programs[1]->GetVariant(0) : nullptr;
    }

    std::vector<int> Pixel(int x, int y)
    {
        uint8_t rgba[4] = {};
        m_Device->GetApi().gl.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    ShaderBuildContext m_Context;
    ShaderErrors m_Errors;
    std::unique_ptr<ParsedShader> m_Shader;
};

void ExpectColour(const std::vector<int>& actual, const std::vector<int>& expected)
{
    for (size_t i = 0; i < 4; ++i)
        EXPECT_LE(std::abs(actual[i] - expected[i]), 2) << "channel " << i;
}

TEST_F(GLShaderPassBindingTest, MaterialValuesReachTheDrawThroughSetShaders)
{
    ShaderProgramVariant* variant = BuildVertexVariant(kTintedColour);
    ASSERT_TRUE(variant);
    ASSERT_TRUE(variant->gpuProgram);
    ASSERT_EQ(variant->gpuProgram->GetStage(), GlslGpuProgramGLES::kProgramKind);

    ShaderPropertySheet material(kMemShader);
    material.SetVector(FastPropertyName("_Color"), Vector4f(0.25f, 0.5f, 0.75f, 1.0f));
    material.SetVector(FastPropertyName("_Tint"), Vector4f(1.0f, 1.0f, 0.5f, 1.0f));
    ShaderProgramVariant* variants[kShaderStageCount] = {};
    variants[1] = variant;

    GLint viewport[4] = {};
    m_Device->GetApi().gl.glGetIntegerv(GL_VIEWPORT, viewport);
    const float black[4] = {0, 0, 0, 1};
    m_Device->BeginFrame();
    m_Device->Clear(1, black, 1.0f, 0);
    m_Device->GetApi().SetCullMode(0);
    GLCallRecorder recorder(m_Device->GetApi().gl);
    GraphicsHelper::SetShaders(*m_Device, variants, &material, nullptr);
    EXPECT_EQ(m_Device->GetCurrentProgram(), variant->gpuProgram);
    m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(m_Device->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR));
    ExpectColour(Pixel(viewport[2] / 2, viewport[3] / 2), {64, 128, 96, 255});

    // The same values again send no uniform; the block is not uploaded again either.
    const size_t uploads = recorder.Count("glBufferSubData") + recorder.Count("glBufferData");
    GraphicsHelper::SetShaders(*m_Device, variants, &material, nullptr);
    m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(recorder.Count("glUniform4fv"), 1u);
    EXPECT_EQ(recorder.Count("glBufferSubData") + recorder.Count("glBufferData"), uploads);

    // Per-draw values go through the same path.
    ShaderPropertySheet perDraw(kMemShader);
    perDraw.SetVector(FastPropertyName("_Color"), Vector4f(1.0f, 0.0f, 0.0f, 1.0f));
    m_Device->SetPerDrawProperties(perDraw);
    m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    ExpectColour(Pixel(viewport[2] / 2, viewport[3] / 2), {255, 0, 0, 255});
    m_Device->EndFrame();
}
} // namespace
