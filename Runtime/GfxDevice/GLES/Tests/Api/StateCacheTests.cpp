#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLApiFixture.h"

namespace {
class GLStateCacheTest : public GLApiFixture
{
protected:
    GLuint NewBuffer()
    {
        GLuint buffer = 0;
        api.gl.glGenBuffers(1, &buffer);
        return buffer;
    }
    GLuint NewTexture()
    {
        GLuint texture = 0;
        api.gl.glGenTextures(1, &texture);
        return texture;
    }
    GLint DriverInteger(GLenum name)
    {
        GLint value = -1;
        api.gl.glGetIntegerv(name, &value);
        return value;
    }
};

TEST_F(GLStateCacheTest, BindingTheSameObjectTwice_SendsOneCall)
{
    const GLuint buffer = NewBuffer();
    const GLuint texture = NewTexture();
    const GLuint program = api.CreateProgram();
    GLCallRecorder recorder(api.gl);
    for (int pass = 0; pass < 2; ++pass) {
        api.BindBuffer(buffer, 1);
        api.BindTextureToUnit(2, texture, kTexDim2D);
        api.UseProgram(program, false);
        api.BindVertexArray(defaults.vertexArray);
        api.Enable(kGLCapBlend);
    }
    EXPECT_EQ(1u, recorder.Count("glBindBuffer"));
    EXPECT_EQ(1u, recorder.Count("glActiveTexture"));
    EXPECT_EQ(1u, recorder.Count("glBindTexture"));
    EXPECT_EQ(1u, recorder.Count("glUseProgram"));
    EXPECT_EQ(0u, recorder.Count("glBindVertexArray"));
    EXPECT_EQ(1u, recorder.Count("glEnable", {GL_BLEND}));
}

TEST_F(GLStateCacheTest, BufferBinds_GoToTheCopyWriteTargetUnlessTheDeviceKeepsTargets)
{
    const GLuint buffer = NewBuffer();
    {
        GLCallRecorder recorder(api.gl);
        api.BindBuffer(buffer, 1);
        EXPECT_EQ(1u, recorder.Count("glBindBuffer", {GL_COPY_WRITE_BUFFER, buffer}));
    }
    GetGpuCapsGLES().isMaliGPU = true;
    GLCallRecorder recorder(api.gl);
    api.BindBuffer(buffer, 1);
    EXPECT_EQ(1u, recorder.Count("glBindBuffer", {GL_ARRAY_BUFFER, buffer}));
}

TEST_F(GLStateCacheTest, DeletingATextureBoundOnTwoUnits_UnbindsBothAndRestoresTheActiveUnit)
{
    GLuint texture = NewTexture();
    const GLuint other = NewTexture();
    api.BindTextureToUnit(0, texture, kTexDim2D);
    api.BindTextureToUnit(3, texture, kTexDim2D);
    api.BindTextureToUnit(5, other, kTexDim2D);
    GLCallRecorder recorder(api.gl);
    api.DeleteTexture(texture);

    const std::vector<std::string> expected = {"glActiveTexture", "glBindTexture",   "glActiveTexture",
                                               "glBindTexture",   "glActiveTexture", "glDeleteTextures"};
    EXPECT_EQ(expected, recorder.Names());
    EXPECT_EQ(1u, recorder.Count("glActiveTexture", {GL_TEXTURE0}));
    EXPECT_EQ(1u, recorder.Count("glActiveTexture", {GL_TEXTURE3}));
    EXPECT_EQ(2u, recorder.Count("glBindTexture", {GL_TEXTURE_2D, 0}));
    EXPECT_EQ(GL_TEXTURE5, DriverInteger(GL_ACTIVE_TEXTURE));
    EXPECT_EQ(static_cast<GLint>(other), DriverInteger(GL_TEXTURE_BINDING_2D));
    EXPECT_EQ(static_cast<GLuint>(-1), texture);

    // The unit stays active in the cache too: binding there again sends no unit switch.
    recorder.Clear();
    api.BindTextureToUnit(5, other, kTexDim2D);
    EXPECT_TRUE(recorder.Calls().empty());
}

TEST_F(GLStateCacheTest, CullModeOutsideTheThreeModes_ChangesOnlyTheCache)
{
    GLCallRecorder recorder(api.gl);
    api.SetCullMode(7);
    EXPECT_TRUE(recorder.Calls().empty());
    api.SetCullMode(2);
    EXPECT_EQ(1u, recorder.Count("glCullFace", {GL_BACK}));
    api.SetCullMode(0);
    EXPECT_EQ(1u, recorder.Count("glDisable", {GL_CULL_FACE}));
    api.SetCullMode(1);
    EXPECT_EQ(1u, recorder.Count("glCullFace", {GL_FRONT}));
    EXPECT_EQ(1u, recorder.Count("glEnable", {GL_CULL_FACE}));
}

TEST_F(GLStateCacheTest, WithoutSeparateTargets_BindingAFramebufferUpdatesBothEntries)
{
    GLuint framebuffer = 0;
    api.gl.glGenFramebuffers(1, &framebuffer);
    GetGpuCapsGLES().hasMultisampleResolve = false;
    GLCallRecorder recorder(api.gl);
    api.BindFramebuffer(0, framebuffer);
    EXPECT_EQ(framebuffer, api.GetFramebufferBinding(0));
    EXPECT_EQ(framebuffer, api.GetFramebufferBinding(1));
    api.BindFramebuffer(1, framebuffer);
    EXPECT_EQ(1u, recorder.Count("glBindFramebuffer"));
    api.gl.glDeleteFramebuffers(1, &framebuffer);
}

TEST_F(GLStateCacheTest, WithSeparateTargets_EachEntryFollowsItsOwnBinding)
{
    GLuint framebuffer = 0;
    api.gl.glGenFramebuffers(1, &framebuffer);
    GLCallRecorder recorder(api.gl);
    api.BindFramebuffer(1, framebuffer);
    EXPECT_EQ(0u, api.GetFramebufferBinding(0));
    EXPECT_EQ(framebuffer, api.GetFramebufferBinding(1));
    EXPECT_EQ(1u, recorder.Count("glBindFramebuffer", {GL_READ_FRAMEBUFFER, framebuffer}));
    EXPECT_EQ(static_cast<GLint>(framebuffer), DriverInteger(GL_READ_FRAMEBUFFER_BINDING));
    api.BindFramebuffer(0, 0);
    api.BindFramebuffer(1, 0);
    api.gl.glDeleteFramebuffers(1, &framebuffer);
}

TEST_F(GLStateCacheTest, AfterInvalidateState_EveryNextBindIsSent)
{
    const GLuint buffer = NewBuffer();
    const GLuint texture = NewTexture();
    const GLuint program = api.CreateProgram();
    api.BindBuffer(buffer, 1);
    api.BindTextureToUnit(0, texture, kTexDim2D);
    api.UseProgram(program, false);
    api.Enable(kGLCapScissorTest);
    api.InvalidateState(defaults);
    EXPECT_TRUE(api.IsCacheValid());
    EXPECT_EQ(0, DriverInteger(GL_CURRENT_PROGRAM));
    EXPECT_EQ(0, DriverInteger(GL_TEXTURE_BINDING_2D));

    GLCallRecorder recorder(api.gl);
    api.BindBuffer(buffer, 1);
    api.BindTextureToUnit(0, texture, kTexDim2D);
    api.UseProgram(program, false);
    api.Enable(kGLCapScissorTest);
    api.BindSampler(0, 0);
    EXPECT_EQ(1u, recorder.Count("glBindBuffer"));
    EXPECT_EQ(1u, recorder.Count("glBindTexture"));
    EXPECT_EQ(1u, recorder.Count("glUseProgram"));
    EXPECT_EQ(1u, recorder.Count("glEnable", {GL_SCISSOR_TEST}));
    // Unit 0 ends active and sampler 0 is bound there, both known to the cache.
    EXPECT_EQ(0u, recorder.Count("glActiveTexture"));
    EXPECT_EQ(0u, recorder.Count("glBindSampler"));
}

TEST_F(GLStateCacheTest, InvalidateState_SendsEverySetterEvenWhenTheValueMatches)
{
    GLCallRecorder recorder(api.gl);
    api.InvalidateState(defaults);
    EXPECT_EQ(1u, recorder.Count("glDisable", {GL_DEPTH_TEST}));
    EXPECT_EQ(1u, recorder.Count("glEnable", {GL_CULL_FACE}));
    EXPECT_EQ(1u, recorder.Count("glCullFace", {GL_BACK}));
    EXPECT_EQ(1u, recorder.Count("glEnable", {GL_TEXTURE_CUBE_MAP_SEAMLESS}));
    EXPECT_EQ(1u, recorder.Count("glUseProgram", {0}));
    EXPECT_EQ(1u, recorder.Count("glPolygonMode", {GL_FRONT_AND_BACK, GL_FILL}));
    // The default vertex array survives and is bound again.
    EXPECT_EQ(1u, recorder.Count("glBindVertexArray", {defaults.vertexArray}));
    EXPECT_EQ(0u, recorder.Count("glGenVertexArrays"));
    EXPECT_EQ(static_cast<GLint>(defaults.vertexArray), DriverInteger(GL_VERTEX_ARRAY_BINDING));
}

TEST_F(GLStateCacheTest, TessellationProgram_DrawsPatchesWhateverTheTopology)
{
    // Indices in a buffer, so that no draw reads client memory.
    const GLuint indices = NewBuffer();
    api.BindElementArrayBuffer(indices);
    const uint16_t values[6] = {0, 1, 2, 2, 1, 0};
    api.gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(values), values, GL_STATIC_DRAW);
    GLCallRecorder recorder(api.gl);
    api.UseProgram(0, true);
    api.DrawArrays(kPrimitiveTriangles, 0, 3, 1);
    api.DrawElements(kPrimitiveLines, 0, 6, 0, 1);
    api.DrawElements(kPrimitivePoints, 0, 6, 4, 3);
    EXPECT_EQ(1u, recorder.Count("glDrawArrays", {GL_PATCHES, 0, 3}));
    EXPECT_EQ(1u, recorder.Count("glDrawElements", {GL_PATCHES, 6, GL_UNSIGNED_SHORT}));
    EXPECT_EQ(1u, recorder.Count("glDrawElementsInstancedBaseVertex", {GL_PATCHES, 6, GL_UNSIGNED_SHORT}));

    api.UseProgram(0, false);
    recorder.Clear();
    api.DrawArrays(kPrimitiveTriangleStrip, 0, 4, 2);
    EXPECT_EQ(1u, recorder.Count("glDrawArraysInstanced", {GL_TRIANGLE_STRIP, 0, 4, 2}));
    api.gl.glGetError();
}

TEST_F(GLStateCacheTest, Clear_SetsOnlyTheValuesOfTheGivenBuffers)
{
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    GLCallRecorder recorder(api.gl);
    api.Clear(0, color, 1.0f, 0);
    EXPECT_TRUE(recorder.Calls().empty());
    api.Clear(GL_DEPTH_BUFFER_BIT, color, 1.0f, 0);
    // Desktop 4.1 and later take the float depth clear, as ES does.
    const std::vector<std::string> expected = {"glClearDepthf", "glClear"};
    EXPECT_EQ(expected, recorder.Names());
}
} // namespace

namespace {
class GLStateCacheGuardTest : public GLStateCacheTest
{
};

TEST_F(GLStateCacheGuardTest, StencilState_IsSentPerFaceOnceForEachStateAndReference)
{
    StencilStateDesc desc;
    desc.stencilEnable = 1;
    desc.readMask = 0x0F;
    desc.writeMask = 0xF0;
    desc.stencilFuncFront = kFuncEqual;
    desc.stencilPassOpFront = kStencilOpReplace;
    desc.stencilFuncBack = kFuncGreater;
    desc.stencilZFailOpBack = kStencilOpIncrWrap;
    const StencilStateGLES state = ConvertStencilState(desc);
    GLCallRecorder recorder(api.gl);
    api.SetStencilState(&state, 3);
    api.SetStencilState(&state, 3);
    EXPECT_EQ(1u, recorder.Count("glEnable", {GL_STENCIL_TEST}));
    EXPECT_EQ(1u, recorder.Count("glStencilFuncSeparate", {GL_FRONT, GL_EQUAL, 3, 0x0F}));
    EXPECT_EQ(1u, recorder.Count("glStencilOpSeparate", {GL_FRONT, GL_KEEP, GL_KEEP, GL_REPLACE}));
    EXPECT_EQ(1u, recorder.Count("glStencilFuncSeparate", {GL_BACK, GL_GREATER, 3, 0x0F}));
    EXPECT_EQ(1u, recorder.Count("glStencilOpSeparate", {GL_BACK, GL_KEEP, GL_INCR_WRAP, GL_KEEP}));
    EXPECT_EQ(1u, recorder.Count("glStencilMask", {0xF0}));
    recorder.Clear();
    api.SetStencilState(&state, 4);
    EXPECT_EQ(2u, recorder.Count("glStencilFuncSeparate"));
    EXPECT_EQ(0u, recorder.Count("glEnable"));
}

TEST_F(GLStateCacheGuardTest, ValuesOutsideTheTables_SendNothing)
{
    StencilStateDesc desc;
    desc.stencilFuncFront = 40;
    const StencilStateGLES badState = ConvertStencilState(desc);
    GLCallRecorder recorder(api.gl);
    api.SetStencilState(&badState, 1);
    api.DrawArrays(kPrimitiveQuads, 0, 4, 1);
    api.DrawArrays(static_cast<GfxPrimitiveType>(9), 0, 4, 1);
    api.DrawElements(static_cast<GfxPrimitiveType>(-1), 0, 6, 0, 1);
    api.Enable(static_cast<GLCapabilityBit>(40));
    GetGpuCapsGLES().isMaliGPU = true;
    api.UnbindBuffer(30);
    api.BindBuffer(1, 12); // an indexed target: bound through its own binding points
    api.BindBuffer(1, -1);
    api.SetVertexAttribute(0, 1, 0, 4, 9, 16, 0);
    api.SetVertexAttribute(11, 1, 0, 4, 0, 16, 0);
    api.DisableVertexAttribArray(40);
    api.ObjectLabel(20, 1, -1, "label");
    EXPECT_EQ(0u, api.CreateShader(6, "void main() {}", 14));
    EXPECT_TRUE(recorder.Calls().empty());
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), api.gl.glGetError());
}
} // namespace

namespace {
TEST(GLStateCacheES, OnESContexts_DepthClearsTakeAFloatAndNoDesktopStateIsSent)
{
    for (int level : {1, 2, 4}) {
        SCOPED_TRACE(level);
        GLApiAtLevel opened(level);
        ASSERT_TRUE(opened.IsReady()) << opened.Error();
        GLApi& api = opened.api;
        GLDefaultObjects defaults;
        GLCallRecorder recorder(api.gl);
        api.InvalidateState(defaults);
        EXPECT_EQ(0u, recorder.Count("glPolygonMode"));
        EXPECT_EQ(0u, recorder.Count("glEnable", {GL_TEXTURE_CUBE_MAP_SEAMLESS}));
        // ES 2.0 has no unpack row length.
        EXPECT_EQ(level == 1 ? 0u : 1u, recorder.Count("glPixelStorei", {GL_UNPACK_ROW_LENGTH, 0}));
        recorder.Clear();
        const float color[4] = {};
        api.Clear(GL_DEPTH_BUFFER_BIT, color, 0.5f, 0);
        const std::vector<std::string> expected = {"glClearDepthf", "glClear"};
        EXPECT_EQ(expected, recorder.Names());
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), api.gl.glGetError());
    }
}
} // namespace
