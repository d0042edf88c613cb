#include "Runtime/GfxDevice/GLES/TextureBlitGLES.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"

#include <cstdint>
#include <initializer_list>

namespace {
const char kBlitDefinesES2[] = "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT "
                               "varying\n#define FRAG_COLOR gl_FragColor\n#define SAMPLE_TEXTURE_2D texture2D\n";
const char kBlitDefines[] = "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n#define "
                            "DECLARE_FRAG_COLOR out vec4 fragColor\n#define FRAG_COLOR fragColor\n#define "
                            "SAMPLE_TEXTURE_2D texture\n";
const char kBlitLinearToSRGB[] = "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, vec3(0.41666)) * "
                                 "1.055 - vec3(0.055), step(vec3(0.003130), c));\n}\n";
const char kBlitVertexFormat[] = "%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 "
                                 "uvOffsetAndScale;\nVARYING_OUT vec2 texCoord;\nvoid main()\n{\n    gl_Position = "
                                 "vec4(vertex.xy, 0.0, 1.0);\n    texCoord = vertex.zw * uvOffsetAndScale.zw + "
                                 "uvOffsetAndScale.xy;\n}\n";
const char kBlitFragmentFormat[] = "%s\n%s\nprecision mediump float;\nVARYING_IN vec2 texCoord;\n#ifdef "
                                   "DECLARE_FRAG_COLOR\n    DECLARE_FRAG_COLOR;\n#endif\nuniform sampler2D "
                                   "tex;\n%svoid main()\n{\n    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    "
                                   "FRAG_COLOR = %s;\n}\n";

// x, y, u, v of a triangle that covers the whole viewport.
const float kBlitVertices[12] = {-1.0f, 3.0f, 0.0f, 2.0f, -1.0f, -1.0f, 0.0f, 0.0f, 3.0f, -1.0f, 2.0f, 0.0f};
const uint16_t kBlitIndices[3] = {0, 1, 2};
constexpr int kVertexChannelFloat = 0;

const char* BlitVersionLine(int level)
{
    if (IsGfxLevelES(level, 2))
        return "#version 300 es";
    if (IsGfxLevelCore(level, 6))
        return "#version 150";
    return "";
}

const char* BlitColorExpression(bool keepAlpha, bool convertToSRGB)
{
    if (convertToSRGB)
        return keepAlpha ? "vec4(LinearToSRGB(c.rgb), c.a)" : "vec4(LinearToSRGB(c.rgb), 1.0)";
    return keepAlpha ? "c" : "vec4(c.rgb, 1.0)";
}

// The formats hold only %s directives, filled in order.
std::string FormatSource(const char* format, std::initializer_list<const char*> values)
{
    std::string text;
    auto value = values.begin();
    for (const char* at = format; *at != '\0'; ++at) {
        if (at[0] == '%' && at[1] == 's' && value != values.end()) {
            text += *value++;
            ++at;
        } else {
            text += *at;
        }
    }
    return text;
}
} // namespace

GLBlitShaderSources MakeBlitShaderSources(int level, bool keepAlpha, bool convertToSRGB)
{
    const char* version = BlitVersionLine(level);
    const char* defines = level == 1 ? kBlitDefinesES2 : kBlitDefines;
    GLBlitShaderSources sources;
    sources.vertex = FormatSource(kBlitVertexFormat, {version, defines});
    sources.fragment = FormatSource(kBlitFragmentFormat, {version, defines, convertToSRGB ? kBlitLinearToSRGB : "",
                                                          BlitColorExpression(keepAlpha, convertToSRGB)});
    return sources;
}

void ComputeBlitOffsetAndScale(int textureWidth, int textureHeight, const RectInt& source, float out[4])
{
    const float invWidth = 1.0f / static_cast<float>(textureWidth);
    const float invHeight = 1.0f / static_cast<float>(textureHeight);
    out[0] = static_cast<float>(source.x) * invWidth;
    out[1] = static_cast<float>(source.y) * invHeight;
    out[2] = static_cast<float>(source.width) * invWidth;
    out[3] = static_cast<float>(source.height) * invHeight;
}

bool GLBlitShader::Init(GLApi& api, int level, bool keepAlpha, bool convertToSRGB)
{
    if (m_Program != 0)
        return true;
    const GLBlitShaderSources sources = MakeBlitShaderSources(level, keepAlpha, convertToSRGB);
    GLuint vertex = api.CreateShader(kGLShaderStageVertex, sources.vertex.data(), sources.vertex.size());
    GLuint fragment = api.CreateShader(kGLShaderStageFragment, sources.fragment.data(), sources.fragment.size());
    m_Program = api.CreateProgramFromShaders(vertex, 0, 0, 0, fragment);
    api.gl.glBindAttribLocation(m_Program, 0, "vertex");
    api.LinkProgram(m_Program);
    api.DeleteShader(vertex);
    api.DeleteShader(fragment);
    m_TextureLocation = api.gl.glGetUniformLocation(m_Program, "tex");
    m_UVOffsetAndScaleLocation = api.gl.glGetUniformLocation(m_Program, "uvOffsetAndScale");
    if (m_Program == 0)
        return false;

    // Both uploads go through the element-array binding, the one buffer target the wrapper always sends as is.
    api.gl.glGenBuffers(1, &m_VertexBuffer);
    api.BindElementArrayBuffer(m_VertexBuffer);
    api.gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kBlitVertices), kBlitVertices, GL_STATIC_DRAW);
    api.gl.glGenBuffers(1, &m_IndexBuffer);
    api.BindElementArrayBuffer(m_IndexBuffer);
    api.gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kBlitIndices), kBlitIndices, GL_STATIC_DRAW);
    api.BindElementArrayBuffer(0);
    return true;
}

void GLBlitShader::Draw(GLApi& api, GLuint texture, const float uvOffsetAndScale[4])
{
    if (m_Program == 0)
        return;
    api.UseProgram(m_Program, false);
    api.SetVertexAttribute(0, m_VertexBuffer, 0, 4, kVertexChannelFloat, 0, 0);
    api.BindElementArrayBuffer(m_IndexBuffer);
    api.BindTextureToUnit(0, texture, kTexDim2D);
    if (GetGpuCapsGLES().hasSamplerObjects)
        api.BindSampler(0, 0);
    api.gl.glUniform1i(m_TextureLocation, 0);
    api.gl.glUniform4fv(m_UVOffsetAndScaleLocation, 1, uvOffsetAndScale);
    // Writes every colour channel unblended, with no depth, stencil or culling.
    api.Disable(kGLCapBlend);
    api.Disable(kGLCapDepthTest);
    api.Disable(kGLCapStencilTest);
    api.SetCullMode(0);
    api.gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    api.DrawElements(kPrimitiveTriangles, 0, 3, 0, 1);
    api.BindElementArrayBuffer(0);
}

void GLBlitShader::Blit(GLApi& api, int textureWidth, int textureHeight, GLuint texture, const RectInt& source,
                        const RectInt& destination)
{
    if (textureWidth <= 0 || textureHeight <= 0)
        return;
    float uvOffsetAndScale[4];
    ComputeBlitOffsetAndScale(textureWidth, textureHeight, source, uvOffsetAndScale);
    GLint viewport[4] = {};
    api.gl.glGetIntegerv(GL_VIEWPORT, viewport);
    const bool scissor = api.gl.glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    api.gl.glViewport(destination.x, destination.y, destination.width, destination.height);
    api.Disable(kGLCapScissorTest);
    Draw(api, texture, uvOffsetAndScale);
    api.gl.glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (scissor)
        api.Enable(kGLCapScissorTest);
}

void GLBlitShader::Release(GLApi& api)
{
    if (m_Program != 0)
        api.DeleteProgram(m_Program);
    if (m_VertexBuffer != 0)
        api.gl.glDeleteBuffers(1, &m_VertexBuffer);
    if (m_IndexBuffer != 0)
        api.gl.glDeleteBuffers(1, &m_IndexBuffer);
    *this = GLBlitShader();
}
