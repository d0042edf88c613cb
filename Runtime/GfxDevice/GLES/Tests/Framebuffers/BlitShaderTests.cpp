#include "Runtime/GfxDevice/GLES/Tests/Support/GLFramebufferFixture.h"

#include <cstdlib>

namespace {
bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(GLBlitShaderSources, LevelOne_HasNoVersionAndWritesGlFragColorThroughTheDefines)
{
    const GLBlitShaderSources sources = MakeBlitShaderSources(1, true, false);
    EXPECT_FALSE(Has(sources.vertex, "#version"));
    EXPECT_FALSE(Has(sources.fragment, "#version"));
    EXPECT_EQ(0u, sources.fragment.find("\n#define ATTRIBUTE_IN attribute\n"));
    EXPECT_TRUE(Has(sources.fragment, "#define FRAG_COLOR gl_FragColor\n"));
    EXPECT_TRUE(Has(sources.fragment, "    FRAG_COLOR = c;\n"));
    EXPECT_FALSE(Has(sources.fragment, "LinearToSRGB"));
}

TEST(GLBlitShaderSources, VersionLinesAndColourExpressions)
{
    struct Case
    {
        int level;
        bool keepAlpha;
        bool sRGB;
        const char* version;
        const char* color;
    };
    const Case cases[] = {
        {2, true, false, "#version 300 es\n", "FRAG_COLOR = c;"},
        {4, false, false, "#version 300 es\n", "FRAG_COLOR = vec4(c.rgb, 1.0);"},
        {6, false, true, "#version 150\n", "FRAG_COLOR = vec4(LinearToSRGB(c.rgb), 1.0);"},
        {13, true, true, "#version 150\n", "FRAG_COLOR = vec4(LinearToSRGB(c.rgb), c.a);"},
    };
    for (const Case& c : cases) {
        const GLBlitShaderSources sources = MakeBlitShaderSources(c.level, c.keepAlpha, c.sRGB);
        EXPECT_EQ(0u, sources.vertex.find(c.version)) << c.level;
        EXPECT_EQ(0u, sources.fragment.find(c.version)) << c.level;
        EXPECT_TRUE(Has(sources.fragment, c.color)) << c.level;
        EXPECT_EQ(c.sRGB, Has(sources.fragment, "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, "
                                                "vec3(0.41666)) * 1.055 - vec3(0.055), step(vec3(0.003130), c));\n}\n"
                                                "void main()"))
            << c.level;
    }
}

TEST(GLBlitShaderSources, OffsetAndScaleSelectTheSourceRectangle)
{
    struct Case
    {
        int width, height;
        RectInt source;
        float expected[4];
    };
    const Case cases[] = {
        {256, 128, {0, 0, 256, 128}, {0.0f, 0.0f, 1.0f, 1.0f}},
        {256, 128, {64, 32, 128, 64}, {0.25f, 0.25f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        float out[4] = {};
        ComputeBlitOffsetAndScale(c.width, c.height, c.source, out);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(c.expected[i], out[i]) << i;
    }
}

class GLBlitShaderTest : public GLFramebufferFixture
{
};

TEST_F(GLBlitShaderTest, DrawsATextureIntoARenderTarget)
{
    // A 2 x 2 texture with four distinct texels.
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    GLuint texture = 0;
    api.gl.glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    api.gl.glTextureStorage2D(texture, 1, GL_RGBA8, 2, 2);
    api.gl.glTextureSubImage2D(texture, 0, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    api.gl.glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    api.gl.glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    RenderSurfaceGLES& target = NewSurface(2, 2);
    const GLuint framebuffer = state->GetFramebufferForColorSurface(target);
    GLBlitShader& shader = state->GetBlitShader();
    GLuint program = shader.GetProgram();
    ASSERT_TRUE(api.CheckProgram(program));

    api.BindFramebuffer(kGLTargetDrawFramebuffer, framebuffer);
    shader.Blit(api, 2, 2, texture, RectInt{0, 0, 2, 2}, RectInt{0, 0, 2, 2});

    uint8_t pixels[16] = {};
    api.BindFramebuffer(kGLTargetReadFramebuffer, framebuffer);
    api.gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
    api.gl.glReadPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    api.BindFramebuffer(kGLTargetReadFramebuffer, 0);
    api.BindFramebuffer(kGLTargetDrawFramebuffer, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_LE(std::abs(texels[i] - pixels[i]), 1) << i;
    api.DeleteTexture(texture);
}

// The texts compile and link on the driver at every kind of level: ES 2.0 and 3.x, desktop 3.2 and 4.5.
TEST(GLBlitShaderLevels, EveryVariantCompilesAndLinksAtEachLevel)
{
    for (int level : {1, 2, 4, 6, 13}) {
        SCOPED_TRACE(level);
        GLApiAtLevel opened(level);
        ASSERT_TRUE(opened.IsReady()) << opened.Error();
        GLApi& api = opened.api;
        GLDefaultObjects defaults;
        api.InvalidateState(defaults);
        for (bool keepAlpha : {false, true}) {
            for (bool sRGB : {false, true}) {
                GLBlitShader shader;
                ASSERT_TRUE(shader.Init(api, level, keepAlpha, sRGB));
                GLuint program = shader.GetProgram();
                EXPECT_TRUE(api.CheckProgram(program)) << keepAlpha << sRGB;
                shader.Release(api);
                EXPECT_EQ(0u, shader.GetProgram());
            }
        }
        api.DeleteVertexArray(defaults.vertexArray);
    }
}
} // namespace
