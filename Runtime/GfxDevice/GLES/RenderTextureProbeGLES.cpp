#include "Runtime/GfxDevice/GLES/RenderTextureProbeGLES.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/TextureFormats.h"

namespace {
constexpr int kProbeTextureSize = 16;

// Float and half-float colour buffers come with ES 3 and desktop contexts, else only with an extension.
bool HasFloatColorBuffers(GLApi& api, const GpuCapsGLES& caps, bool halfFloat)
{
    const int level = caps.featureLevel;
    if ((level >= 2 && level <= 4) || (level >= 6 && level <= 13))
        return true;
    if (caps.isClamped)
        return false;
    if (halfFloat)
        return HasAnyExtensionGLES(api, {"GL_EXT_color_buffer_half_float", "GL_ARB_texture_float"});
    return HasAnyExtensionGLES(api, {"GL_EXT_color_buffer_float", "GL_ARB_texture_float", "WEBGL_color_buffer_float"});
}
} // namespace

bool IsRenderTextureFormatRenderableGLES(GLApi& api, int renderTextureFormat)
{
    const int row = api.GetTables().GetRenderTextureFormatRow(renderTextureFormat, false);
    if (row == kGLNoFormatRow)
        return false;
    GLuint texture = api.CreateTexture(kTexDim2D, row, 1, kProbeTextureSize, kProbeTextureSize, 1);
    GLuint framebuffer = api.GenFramebuffer();
    api.BindFramebuffer(kGLTargetDrawFramebuffer, framebuffer);
    api.gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = api.CheckFramebufferStatus(framebuffer, false);
    api.BindFramebuffer(kGLTargetDrawFramebuffer, 0);
    api.BindTexture(0, kTexDim2D);
    api.DeleteTexture(texture);
    api.DeleteFramebuffer(framebuffer, 0);
    return complete;
}

void ProbeRenderTextureFormatsGLES(GLApi& api, GpuCaps& caps)
{
    const GpuCapsGLES& section = GetGpuCapsGLES();
    const int level = section.featureLevel;
    const bool twoChannel = section.hasTwoChannelTextures;
    const bool floatColor = HasFloatColorBuffers(api, section, false);
    const bool halfColor = HasFloatColorBuffers(api, section, true);
    const bool packed1010102 = level != 1 || HasAnyExtensionGLES(api, {"GL_EXT_texture_type_2_10_10_10_REV"});

    uint8_t* formats = caps.supportsRenderTextureFormat;
    formats[kRTFormatARGB32] = 1;
    formats[kRTFormatDepth] = caps.hasNativeDepthTexture;
    formats[kRTFormatShadowMap] = section.hasShadowSamplers;
    formats[10] = 0;
    formats[16] = twoChannel;

    // In this order; a format whose condition fails is not tried and stays unsupported.
    struct Probe
    {
        int format;
        bool allowed;
    };
    const Probe probes[] = {
        {kRTFormatRGB565, true},
        {kRTFormatARGB4444, true},
        {kRTFormatARGB1555, true},
        {14, twoChannel && floatColor},
        {12, twoChannel && floatColor},
        {11, floatColor},
        {15, twoChannel && halfColor},
        {13, twoChannel && halfColor},
        {kRTFormatARGBHalf, halfColor},
        {kRTFormatARGB2101010, packed1010102},
        {17, level != 1},
        {18, level != 1},
        {19, level != 1},
    };
    for (const Probe& probe : probes)
        formats[probe.format] = probe.allowed && IsRenderTextureFormatRenderableGLES(api, probe.format);
}
