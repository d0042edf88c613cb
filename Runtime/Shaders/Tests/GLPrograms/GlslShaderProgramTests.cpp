#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Programs/GlslTestPrograms.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLShaderLayerFixture.h"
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
using GlslShaderPrograms = GLShaderLayerFixture;

TEST_F(GlslShaderPrograms, TextSubProgramBecomesLinkedGlslProgram)
{
    std::unique_ptr<ParsedShader> shader = Build(ShaderWithGlslText(GlslTestPrograms::kTextured));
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
    EXPECT_FALSE(Build(ShaderWithGlslText("#ifdef VERTEX\nvoid main() {}\n")));
    EXPECT_TRUE(capture.Contains("GLSL program text has an unterminated #ifdef VERTEX block"));
    EXPECT_TRUE(capture.Contains("Note: Creation of internal variant of shader '<unknown>' failed.\n"));
    EXPECT_TRUE(capture.Contains("has no vertex shader"));
}
} // namespace
