#pragma once

#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <string>

class GLApi;

// The two GLSL texts of the blit program at a feature level.
struct GLBlitShaderSources
{
    std::string vertex;
    std::string fragment;
};
GLBlitShaderSources MakeBlitShaderSources(int level, bool keepAlpha, bool convertToSRGB);

// Copies a texture rectangle into the bound target by drawing one viewport-covering triangle; used where a
// framebuffer blit cannot be (between formats, or converting linear colour to sRGB).
class GLBlitShader
{
public:
    // Builds everything once; true when a program exists.
    bool Init(GLApi& api, int level, bool keepAlpha, bool convertToSRGB);
    // Draws with the current viewport; uvOffsetAndScale is (offset x, offset y, scale x, scale y).
    void Draw(GLApi& api, GLuint texture, const float uvOffsetAndScale[4]);
    // Draws the source rectangle of a texture into the destination viewport; the viewport and the scissor test
    // are restored afterwards.
    void Blit(GLApi& api, int textureWidth, int textureHeight, GLuint texture, const RectInt& source,
              const RectInt& destination);
    void Release(GLApi& api);

    GLuint GetProgram() const { return m_Program; }

private:
    GLuint m_Program = 0;
    GLuint m_VertexBuffer = 0;
    GLuint m_IndexBuffer = 0;
    GLint m_TextureLocation = -1;
    GLint m_UVOffsetAndScaleLocation = -1;
};

// The uv offset and scale that select a source rectangle of a texture.
void ComputeBlitOffsetAndScale(int textureWidth, int textureHeight, const RectInt& source, float out[4]);
