#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/Image.h"
#include "Runtime/GfxDevice/OpenGL/GLCaps.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceGL.h"
#include "Runtime/GfxDevice/TextureFormats.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint32_t kRebindAlways = 16;

struct RenderTextureFormatGL
{
    GLenum internal, format, type;
};

constexpr RenderTextureFormatGL kNoFormat{0, 0, 0};

RenderTextureFormatGL GetRenderTextureFormatGL(int format, bool sRGB)
{
    switch (format) {
    case 0: return {GLenum(sRGB ? GL_SRGB8_ALPHA8 : GL_RGBA), GL_BGRA, GL_UNSIGNED_BYTE};
    case 2: return {GL_RGBA16F, GL_BGRA, GL_HALF_FLOAT};
    case 4: return {GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case 5: return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4};
    case 6: return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_5_5_5_1};
    case 8: return {GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_10_10_10_2};
    case 11: return {GL_RGBA32F, GL_BGRA, GL_FLOAT};
    case 12: return {GL_RG32F, GL_RG, GL_FLOAT};
    case 13: return {GL_RG16F, GL_RG, GL_HALF_FLOAT};
    case 14: return {GL_R32F, GL_RED, GL_FLOAT};
    case 15: return {GL_R16F, GL_RED, GL_HALF_FLOAT};
    case 16: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
    default: return kNoFormat;
    }
}

RenderSurfaceGL* AsSurfaceGL(RenderSurface* surface)
{
    return static_cast<RenderSurfaceGL*>(surface);
}

bool IsMultisampled(const RenderSurface* surface)
{
    return surface && surface->samples > 1 && !surface->backBuffer;
}
} // namespace

size_t GfxDeviceGL::GetRenderSurfaceSize(bool) const
{
    return sizeof(RenderSurfaceGL);
}

void GfxDeviceGL::SetBackBufferSurfaces(const RenderSurface* color, const RenderSurface* depth)
{
    const RenderSurface* sources[2] = {color, depth};
    for (int i = 0; i < 2; ++i) {
        if (!sources[i] || sources[i] == &m_BackBufferSurfaces[i])
            continue;
        // Only the shared part: a source may be a plain record.
        static_cast<RenderSurface&>(m_BackBufferSurfaces[i]) = *sources[i];
        m_BackBufferSurfaces[i].renderbuffer = 0;
        m_BackBufferSurfaces[i].backBuffer = 1;
    }
}

uint32_t GfxDeviceGL::EnsureFramebuffer(uint32_t& framebuffer)
{
    if (framebuffer == 0 && m_Caps.hasRenderToTexture)
        m_GL.GenFramebuffersEXT(1, &framebuffer);
    return framebuffer;
}

GLuint GfxDeviceGL::GetSurfaceTextureName(const RenderSurface* surface)
{
    const GLTextureRecord* record = surface && surface->textureID != 0 ? FindTexture(surface->textureID) : nullptr;
    return record ? record->name : 0;
}

// A renderbuffer of the surface's size, asking for fewer samples after each failure down to one.
GLuint GfxDeviceGL::CreateRenderbuffer(const RenderSurface& surface, GLenum internal)
{
    GLuint name = 0;
    m_GL.GenRenderbuffersEXT(1, &name);
    m_GL.BindRenderbufferEXT(GL_RENDERBUFFER, name);
    int samples = std::clamp(surface.samples, 1, std::max(1, GetGpuCapsGL().maxSamples));
    while (samples > 1 && m_GL.RenderbufferStorageMultisampleEXT) {
        while (m_GL.GetError() != GL_NO_ERROR) {
        }
        m_GL.RenderbufferStorageMultisampleEXT(GL_RENDERBUFFER, samples, internal, surface.width, surface.height);
        if (m_GL.GetError() == GL_NO_ERROR)
            break;
        --samples;
    }
    if (samples <= 1 || !m_GL.RenderbufferStorageMultisampleEXT) {
        samples = 1;
        m_GL.RenderbufferStorageEXT(GL_RENDERBUFFER, internal, surface.width, surface.height);
    }
    return name;
}

bool GfxDeviceGL::CreateColorSurfacePlatform(RenderSurface* base, int colorFormat)
{
    RenderSurfaceGL* surface = AsSurfaceGL(base);
    if (!surface)
        return false;
    surface->renderbuffer = 0;
    surface->format = colorFormat;
    // Sizes come from scripts and game data.
    if (surface->width <= 0 || surface->height <= 0 || surface->width > m_Caps.maxRenderTextureSize ||
        surface->height > m_Caps.maxRenderTextureSize)
        return false;
    const GLuint texture = surface->textureID != 0 ? GetOrCreateGLTexture(surface->textureID, surface->dimension).name : 0;
    // No VR device is ever active here, so a VR surface is made like any other.
    if (IsDepthRenderTextureFormat(colorFormat)) {
        if (GetGpuCapsGL().driverWorkaroundsActive)
            surface->renderbuffer = CreateRenderbuffer(*surface, GL_RGBA8);
        return true;
    }
    const RenderTextureFormatGL format = GetRenderTextureFormatGL(colorFormat, surface->flags & kSurfaceCreateSRGB);
    if (format.internal == 0)
        return false;
    if (texture == 0) {
        surface->renderbuffer = CreateRenderbuffer(*surface, format.internal);
        return true;
    }
    BindTextureForUpload(surface->textureID);
    const bool cube = surface->dimension == 4;
    const GLenum target = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    for (int face = 0; face < (cube ? 6 : 1); ++face)
        m_GL.TexImage2D(cube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : GL_TEXTURE_2D, 0, GLint(format.internal),
                        surface->width, surface->height, 0, format.format, format.type, nullptr);
    // A texture without filters set samples nothing until it has every level: the render texture's filters come
    // later from the texture layer, which sets them on every use.
    m_GL.TexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    if (surface->flags & kSurfaceCreateMipmap)
        m_GL.GenerateMipmapEXT(target);
    return true;
}

bool GfxDeviceGL::CreateDepthSurfacePlatform(RenderSurface* base, int depthFormat)
{
    RenderSurfaceGL* surface = AsSurfaceGL(base);
    if (!surface)
        return false;
    surface->renderbuffer = 0;
    surface->format = depthFormat;
    if (surface->width <= 0 || surface->height <= 0 || surface->width > m_Caps.maxRenderTextureSize ||
        surface->height > m_Caps.maxRenderTextureSize)
        return false;
    GLenum internal = GL_DEPTH_COMPONENT24, format = GL_DEPTH_COMPONENT, type = GL_UNSIGNED_BYTE;
    if (depthFormat == 1)
        internal = GL_DEPTH_COMPONENT16;
    else if (depthFormat == 2 && m_Caps.hasStencilInDepthTexture)
        internal = GL_DEPTH24_STENCIL8, format = GL_DEPTH_STENCIL, type = GL_UNSIGNED_INT_24_8;
    if (surface->textureID != 0) {
        GetOrCreateGLTexture(surface->textureID, 2);
        BindTextureForUpload(surface->textureID);
        m_GL.TexImage2D(GL_TEXTURE_2D, 0, GLint(internal), surface->width, surface->height, 0, format, type, nullptr);
        m_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        m_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        m_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        m_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (surface->flags & kSurfaceCreateShadowmap) {
            m_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
            m_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
    } else if (depthFormat != 0) {
        surface->renderbuffer = CreateRenderbuffer(*surface, internal);
    }
    return true;
}

void GfxDeviceGL::DestroyRenderSurfacePlatform(RenderSurface* base)
{
    RenderSurfaceGL* surface = AsSurfaceGL(base);
    if (!surface)
        return;
    if (surface->textureID != 0)
        DeleteTexture(surface->textureID);
    bool active = m_Active.depth == surface;
    for (int i = 0; i < m_Active.count; ++i)
        active |= m_Active.color[i] == surface;
    if (active) {
        ORBEL_ERROR("RenderTexture warning: Destroying active render texture. Switching to main context.");
        RenderSurface* backBuffer = GetBackBufferColorSurface();
        BindRenderTargetsGL(1, &backBuffer, GetBackBufferDepthSurface(), 0, -1, 0);
    }
    if (surface->renderbuffer != 0) {
        GLuint name = surface->renderbuffer;
        m_GL.DeleteRenderbuffersEXT(1, &name);
        surface->renderbuffer = 0;
    }
}

void GfxDeviceGL::SetRenderTargets(const RenderTargetSetup& setup)
{
    EnsureFramebuffer(m_State.renderFramebuffer);
    const int count = std::clamp(setup.colorCount, 1, kMaxColorRenderTargets);
    BindRenderTargetsGL(count, setup.color, setup.depth, setup.mipLevel, setup.cubeFace, setup.flags);
    m_CurrentBlend = nullptr;
    // The render-texture layer leaves the viewport to the device, as the core device takes it: the whole target
    // at its level, so that a draw after another target's pass (a shadow map's) does not keep that one's size.
    const RenderSurface* color = setup.color[0];
    if (!color)
        return;
    const int level = std::clamp(setup.mipLevel, 0, 30);
    const RectInt whole{0, 0, std::max(1, color->width >> level), std::max(1, color->height >> level)};
    if (whole.width != m_Viewport.width || whole.height != m_Viewport.height || m_Viewport.x != 0 || m_Viewport.y != 0)
        SetViewport(whole);
}

void GfxDeviceGL::BindRenderTargetsGL(int count, RenderSurface* const* colors, RenderSurface* depth, int mipLevel,
                                      int face, uint32_t flags)
{
    count = std::clamp(count, 1, kMaxColorRenderTargets);
    if (!colors || !colors[0])
        return;
    if (!(flags & kRebindAlways) && count == m_Active.count && depth == m_Active.depth &&
        mipLevel == m_Active.mipLevel && face == m_Active.face &&
        std::equal(colors, colors + count, m_Active.color))
        return;
    ++m_Stats.renderTargetChanges;
    if (colors[0]->backBuffer || m_State.renderFramebuffer == 0) {
        m_GL.BindFramebufferEXT(GL_FRAMEBUFFER, 0);
    } else {
        m_GL.BindFramebufferEXT(GL_FRAMEBUFFER, m_State.renderFramebuffer);
        for (int i = 0; i < m_Active.attached; ++i)
            m_GL.FramebufferTexture2DEXT(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_TEXTURE_2D, 0, 0);
        GLenum drawBuffers[kMaxColorRenderTargets];
        for (int i = 0; i < count; ++i) {
            RenderSurfaceGL* surface = AsSurfaceGL(colors[i]);
            const GLenum attachment = GLenum(GL_COLOR_ATTACHMENT0 + i);
            const GLuint texture = GetSurfaceTextureName(surface);
            drawBuffers[i] = attachment;
            if (texture != 0) {
                const GLenum target = surface->dimension == 4
                                          ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::clamp(face, 0, 5))
                                          : GL_TEXTURE_2D;
                m_GL.FramebufferTexture2DEXT(GL_FRAMEBUFFER, attachment, target, texture, std::max(mipLevel, 0));
            } else if (surface && surface->renderbuffer != 0) {
                m_GL.FramebufferRenderbufferEXT(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, surface->renderbuffer);
            } else {
                m_GL.FramebufferRenderbufferEXT(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
                drawBuffers[i] = GL_NONE;
            }
        }
        m_Active.attached = count;
        if (count == 1 || m_Caps.maxMRTs <= 1)
            m_GL.DrawBuffer(drawBuffers[0]);
        else
            m_GL.DrawBuffersARB(count, drawBuffers);
        m_GL.ReadBuffer(drawBuffers[0] == GL_NONE ? GL_NONE : GL_COLOR_ATTACHMENT0);
        RenderSurfaceGL* depthSurface = AsSurfaceGL(depth);
        const bool packed = m_Caps.hasStencilInDepthTexture && depthSurface && depthSurface->format == 2;
        const GLuint depthTexture = GetSurfaceTextureName(depthSurface);
        if (depthTexture != 0) {
            m_GL.FramebufferRenderbufferEXT(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
            m_GL.FramebufferTexture2DEXT(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture, 0);
            if (packed)
                m_GL.FramebufferTexture2DEXT(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depthTexture, 0);
        } else {
            const GLuint renderbuffer = depthSurface && !depth->backBuffer ? depthSurface->renderbuffer : 0;
            m_GL.FramebufferRenderbufferEXT(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
            m_GL.FramebufferTexture2DEXT(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
            m_GL.FramebufferRenderbufferEXT(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffer);
            if (packed)
                m_GL.FramebufferRenderbufferEXT(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffer);
        }
    }
    // Targets that stop being drawn into and asked for mipmaps get them now.
    for (int i = 0; i < m_Active.count; ++i) {
        RenderSurface* previous = m_Active.color[i];
        const uint32_t wanted = kSurfaceCreateMipmap | kSurfaceCreateAutoGenMips;
        if (!previous || (previous->flags & wanted) != wanted || std::find(colors, colors + count, previous) != colors + count)
            continue;
        if (GetSurfaceTextureName(previous) != 0) {
            BindTextureForUpload(previous->textureID);
            m_GL.GenerateMipmapEXT(previous->dimension == 4 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D);
        }
    }
    std::fill(std::begin(m_Active.color), std::end(m_Active.color), nullptr);
    std::copy(colors, colors + count, m_Active.color);
    m_Active.count = count;
    m_Active.depth = depth;
    m_Active.mipLevel = mipLevel;
    m_Active.face = face;
}

RenderSurface* GfxDeviceGL::GetActiveRenderColorSurface(int index) const
{
    return index >= 0 && index < kMaxColorRenderTargets ? m_Active.color[index] : nullptr;
}

bool GfxDeviceGL::ReadPixelsGL(int x, int y, int width, int height, GLenum format, GLenum type, void* destination)
{
    GLint samples = 0;
    m_GL.GetIntegerv(GL_SAMPLES, &samples);
    if (samples <= 1) {
        m_GL.ReadPixels(x, y, width, height, format, type, destination);
        return true;
    }
    if (!GetGpuCapsGL().hasFramebufferBlit || !m_GL.BlitFramebufferEXT) {
        ORBEL_ERROR("Cannot read from image without framebuffer blit extension!");
        return false;
    }
    if (type == GL_FLOAT && !GetGpuCapsGL().hasFloatTextures) {
        ORBEL_ERROR("Cannot read from image without floating texture extension!");
        return false;
    }
    GLint texture = 0, framebuffer = 0;
    m_GL.GetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    m_GL.GetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    GLuint temporaryTexture = 0, temporaryFramebuffer = 0;
    m_GL.GenTextures(1, &temporaryTexture);
    m_GL.BindTexture(GL_TEXTURE_2D, temporaryTexture);
    m_GL.TexImage2D(GL_TEXTURE_2D, 0, type == GL_FLOAT ? GL_RGBA32F : GL_RGBA, width, height, 0, GL_RGBA, type,
                    nullptr);
    m_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    m_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    m_GL.GenFramebuffersEXT(1, &temporaryFramebuffer);
    m_GL.BindFramebufferEXT(GL_DRAW_FRAMEBUFFER, temporaryFramebuffer);
    m_GL.FramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, temporaryTexture, 0);
    m_GL.BindFramebufferEXT(GL_READ_FRAMEBUFFER, GLuint(framebuffer));
    m_GL.BlitFramebufferEXT(x, y, x + width, y + height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    m_GL.BindFramebufferEXT(GL_FRAMEBUFFER, temporaryFramebuffer);
    m_GL.ReadPixels(0, 0, width, height, format, type, destination);
    m_GL.BindTexture(GL_TEXTURE_2D, GLuint(texture));
    m_GL.BindFramebufferEXT(GL_FRAMEBUFFER, GLuint(framebuffer));
    m_GL.DeleteFramebuffersEXT(1, &temporaryFramebuffer);
    m_GL.DeleteTextures(1, &temporaryTexture);
    return true;
}

bool GfxDeviceGL::CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32)
{
    if (!rgba32 || width <= 0 || height <= 0)
        return true;
    ReadPixelsGL(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
    return true;
}

bool GfxDeviceGL::ReadbackImage(ImageBuffer& image, int x, int y, int width, int height, int destX, int destY)
{
    const int format = image.GetFormat();
    unsigned internal = 0, pixelFormat = 0, type = 0;
    // A block format has no bytes per pixel for the row length: refused, as is a rectangle the image cannot hold.
    const int bytes = GetBytesPerPixel(format);
    if (!image.IsValid() || bytes == 0 || !GetTextureFormatGL(format, internal, pixelFormat, type) ||
        pixelFormat == 0 || width <= 0 || height <= 0 || x < 0 || y < 0 || destX < 0 || destY < 0 ||
        destX > image.GetWidth() - width || destY > image.GetHeight() - height || image.GetRowBytes() % bytes != 0)
        return false;
    if (m_State.renderFramebuffer == 0 || !m_Active.color[0] || m_Active.color[0]->backBuffer) {
        // What was drawn, not the front buffer a double-buffered window reads by default.
        GLint drawBuffer = GL_BACK;
        m_GL.GetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
        m_GL.ReadBuffer(GLenum(drawBuffer));
    }
    m_GL.PixelStorei(GL_PACK_ROW_LENGTH, image.GetRowBytes() / bytes);
    m_GL.PixelStorei(GL_PACK_ALIGNMENT, 1);
    uint8_t* start = image.GetRowPtr(destY) + size_t(destX) * size_t(bytes);
    const bool read = ReadPixelsGL(x, y, width, height, pixelFormat, type, start);
    m_GL.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    if (read && format == kTexFormatARGBFloat) {
        for (int row = 0; row < height; ++row) {
            float* texel = reinterpret_cast<float*>(image.GetRowPtr(destY + row) + size_t(destX) * size_t(bytes));
            for (int column = 0; column < width; ++column, texel += 4) {
                const float alpha = texel[3];
                std::memmove(texel + 1, texel, 3 * sizeof(float));
                texel[0] = alpha;
            }
        }
    }
    return true;
}

void GfxDeviceGL::GrabIntoRenderTexture(RenderSurface* color, RenderSurface*, int x, int y, int width, int height)
{
    const GLuint texture = GetSurfaceTextureName(color);
    if (texture == 0 || width <= 0 || height <= 0)
        return;
    EnsureFramebuffer(m_State.resolveFramebuffer);
    if (GetGpuCapsGL().hasFramebufferBlit && m_GL.BlitFramebufferEXT && IsMultisampled(m_Active.color[0]) &&
        m_State.resolveFramebuffer != 0) {
        GLint framebuffer = 0;
        m_GL.GetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        m_GL.BindFramebufferEXT(GL_DRAW_FRAMEBUFFER, m_State.resolveFramebuffer);
        m_GL.FramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        m_GL.BindFramebufferEXT(GL_READ_FRAMEBUFFER, GLuint(framebuffer));
        m_GL.ReadBuffer(GL_COLOR_ATTACHMENT0);
        m_GL.DrawBuffer(GL_COLOR_ATTACHMENT0);
        m_GL.BlitFramebufferEXT(x, y, x + width, y + height, x, y, x + width, y + height, GL_COLOR_BUFFER_BIT,
                                GL_NEAREST);
        m_GL.FramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        m_GL.BindFramebufferEXT(GL_FRAMEBUFFER, GLuint(framebuffer));
        return;
    }
    BindTextureForUpload(color->textureID);
    SetUnpackSettings();
    m_GL.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
}

void GfxDeviceGL::ResolveColorSurface(RenderSurface* source, RenderSurface* destination)
{
    EnsureFramebuffer(m_State.renderFramebuffer);
    EnsureFramebuffer(m_State.resolveFramebuffer);
    if (!source || !destination || !source->colorSurface || !destination->colorSurface) {
        ORBEL_WARNING("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    const GLuint renderbuffer = AsSurfaceGL(source)->renderbuffer;
    const GLuint texture = GetSurfaceTextureName(destination);
    if (renderbuffer == 0 || texture == 0 || !m_GL.BlitFramebufferEXT || m_State.resolveFramebuffer == 0) {
        ORBEL_WARNING("RenderTexture: Resolving NULL buffers.");
        return;
    }
    m_GL.BindFramebufferEXT(GL_READ_FRAMEBUFFER, m_State.renderFramebuffer);
    m_GL.FramebufferRenderbufferEXT(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    m_GL.BindFramebufferEXT(GL_DRAW_FRAMEBUFFER, m_State.resolveFramebuffer);
    m_GL.FramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    m_GL.ReadBuffer(GL_COLOR_ATTACHMENT0);
    m_GL.DrawBuffer(GL_COLOR_ATTACHMENT0);
    m_GL.BlitFramebufferEXT(0, 0, source->width, source->height, 0, 0, destination->width, destination->height,
                            GL_COLOR_BUFFER_BIT, GL_NEAREST);
    m_GL.FramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    m_GL.BindFramebufferEXT(GL_FRAMEBUFFER, m_State.renderFramebuffer);
}

void GfxDeviceGL::ResolveDepthIntoTexture(RenderSurface* color, RenderSurface* depth)
{
    EnsureFramebuffer(m_State.renderFramebuffer);
    EnsureFramebuffer(m_State.resolveFramebuffer);
    const GLuint depthTexture = GetSurfaceTextureName(depth);
    if (!color || depthTexture == 0)
        return;
    const GpuCapsGL& caps = GetGpuCapsGL();
    if (caps.hasFramebufferBlit && !caps.isATI && m_GL.BlitFramebufferEXT && m_State.resolveFramebuffer != 0) {
        m_GL.BindFramebufferEXT(GL_FRAMEBUFFER, m_State.resolveFramebuffer);
        const GLuint renderbuffer =
            GetSurfaceTextureName(color) == 0 ? AsSurfaceGL(color)->renderbuffer : 0;
        if (renderbuffer != 0)
            m_GL.FramebufferRenderbufferEXT(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        m_GL.FramebufferTexture2DEXT(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture, 0);
        m_GL.DrawBuffer(GL_NONE);
        m_GL.ReadBuffer(GL_NONE);
        m_GL.CheckFramebufferStatusEXT(GL_FRAMEBUFFER);
        m_GL.BindFramebufferEXT(GL_READ_FRAMEBUFFER, m_State.renderFramebuffer);
        m_GL.BindFramebufferEXT(GL_DRAW_FRAMEBUFFER, m_State.resolveFramebuffer);
        m_GL.BlitFramebufferEXT(0, 0, depth->width, depth->height, 0, 0, depth->width, depth->height,
                                GL_DEPTH_BUFFER_BIT, GL_NEAREST);
        m_GL.FramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        if (renderbuffer != 0)
            m_GL.FramebufferRenderbufferEXT(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
        m_GL.BindFramebufferEXT(GL_FRAMEBUFFER, m_State.renderFramebuffer);
        return;
    }
    BindTextureForUpload(depth->textureID);
    m_GL.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, depth->width, depth->height);
}
