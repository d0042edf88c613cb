#include "Runtime/GfxDevice/GLES/FramebufferGLES.h"

#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace {
constexpr int kSurfaceDimensionCube = 4;
constexpr int kLabelBufferSize = 128;

bool HasDepthAndStencil(const RenderSurfaceGLES& surface)
{
    return surface.format != nullptr && IsDepthStencilFormatRow(*surface.format);
}

GLenum AttachmentTarget()
{
    return GetGpuCapsGLES().hasMultisampleResolve ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
}

// One count for the key and the draw buffers: a lone placeholder colour surface counts as none.
int AttachedColorCount(const RenderTargetSetup& setup)
{
    const int count = std::clamp(setup.colorCount, 0, kMaxColorRenderTargets);
    if (count == 1 && IsPlaceholderSurface(setup.color[0]))
        return 0;
    return count;
}

void AttachColor(GLApi& api, const RenderTargetSetup& setup, int slot, GLuint texture)
{
    const RenderSurfaceGLES& surface = *AsGLSurface(setup.color[slot]);
    const GLenum target = AttachmentTarget();
    const GLenum point = GL_COLOR_ATTACHMENT0 + slot;
    if (texture == 0 || surface.format == nullptr) {
        api.gl.glFramebufferRenderbuffer(target, point, GL_RENDERBUFFER, surface.renderbuffer);
        return;
    }
    if (surface.dimension == kSurfaceDimensionCube) {
        const int face = std::clamp(setup.cubeFace, 0, 5);
        api.gl.glFramebufferTexture2D(target, point, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, texture, setup.mipLevel);
    } else if (surface.samples >= 2 && GetGpuCapsGLES().hasMultisampledRenderToTexture) {
        api.gl.glFramebufferTexture2DMultisample(target, point, GL_TEXTURE_2D, texture, setup.mipLevel,
                                                 surface.samples);
    } else {
        api.gl.glFramebufferTexture2D(target, point, GL_TEXTURE_2D, texture, setup.mipLevel);
    }
}

void AttachDepth(GLApi& api, const RenderSurfaceGLES& surface, GLuint texture, int cubeFace)
{
    const GLenum target = AttachmentTarget();
    const bool depthAndStencil = HasDepthAndStencil(surface);
    if (texture != 0) {
        // A cube target's depth is a cube texture: attaching it as a 2D texture fails and leaves the faces
        // without depth, so the face that is drawn with its colour takes the same face of the depth cube.
        const GLenum textureTarget = surface.dimension == kSurfaceDimensionCube
                                         ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::clamp(cubeFace, 0, 5))
                                         : GLenum(GL_TEXTURE_2D);
        api.gl.glFramebufferTexture2D(target, GL_DEPTH_ATTACHMENT, textureTarget, texture, 0);
        if (depthAndStencil && GetGpuCaps().hasStencilInDepthTexture) {
            if (surface.stencilRenderbuffer != 0)
                api.gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                                 surface.stencilRenderbuffer);
            else
                api.gl.glFramebufferTexture2D(target, GL_STENCIL_ATTACHMENT, textureTarget, texture, 0);
        } else {
            api.gl.glFramebufferTexture2D(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        }
        return;
    }
    api.gl.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, surface.renderbuffer);
    GLuint stencil = 0;
    if (depthAndStencil)
        stencil = surface.stencilRenderbuffer != 0 ? surface.stencilRenderbuffer : surface.renderbuffer;
    api.gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
}

void SetDrawBuffers(GLApi& api, GLuint framebuffer, const RenderTargetSetup& setup, int colorCount)
{
    const GpuCapsGLES& caps = GetGpuCapsGLES();
    if (colorCount == 0) {
        if (caps.hasDesktopDrawBuffer) {
            const GLenum none = GL_NONE;
            api.DrawBuffers(framebuffer, 1, &none);
        }
        return;
    }
    if (!caps.hasDrawBuffers)
        return;
    GLenum buffers[kMaxColorRenderTargets];
    for (int i = 0; i < colorCount; ++i)
        buffers[i] = IsPlaceholderSurface(setup.color[i]) ? GL_NONE : GL_COLOR_ATTACHMENT0 + i;
    api.DrawBuffers(framebuffer, colorCount, buffers);
}

// The framebuffer takes its attachments' label when they all have the same one.
void LabelFromAttachments(GLApi& api, GLuint framebuffer, const RenderTargetSetup& setup, int colorCount,
                          const GLuint colorTextures[], GLuint depthTexture)
{
    char first[kLabelBufferSize] = {};
    bool haveFirst = false;
    auto agrees = [&](int kind, GLuint name) {
        char label[kLabelBufferSize] = {};
        GLsizei length = 0;
        api.GetObjectLabel(kind, name, kLabelBufferSize, &length, label);
        if (!haveFirst) {
            std::memcpy(first, label, sizeof(first));
            haveFirst = true;
            return true;
        }
        return std::strncmp(first, label, kLabelBufferSize) == 0;
    };
    for (int i = 0; i < colorCount; ++i) {
        if (IsPlaceholderSurface(setup.color[i]))
            continue;
        const bool isTexture = colorTextures[i] != 0;
        const GLuint name = isTexture ? colorTextures[i] : AsGLSurface(setup.color[i])->renderbuffer;
        if (!agrees(isTexture ? kGLObjectTexture : kGLObjectRenderbuffer, name))
            return;
    }
    if (setup.depth != nullptr && !IsPlaceholderSurface(setup.depth)) {
        const bool isTexture = depthTexture != 0;
        const GLuint name = isTexture ? depthTexture : AsGLSurface(setup.depth)->renderbuffer;
        if (!agrees(isTexture ? kGLObjectTexture : kGLObjectRenderbuffer, name))
            return;
    }
    first[kLabelBufferSize - 1] = '\0';
    if (haveFirst)
        api.ObjectLabel(kGLObjectFramebuffer, framebuffer, 0, first);
}
} // namespace

bool IsPlaceholderSurface(const RenderSurface* surface)
{
    return surface != nullptr && (surface->flags & kSurfaceCreateNeverUsed) != 0;
}

bool GLFramebufferKey::ReferencesTexture(TextureID texture) const
{
    if (hasDepth && depthTexture == texture)
        return true;
    for (uint32_t i = 0; i < colorCount; ++i)
        if (color[i].texture == texture)
            return true;
    return false;
}

bool GLFramebufferKey::ReferencesRenderbuffer(GLuint renderbuffer) const
{
    if (hasDepth && (depthRenderbuffer == renderbuffer || stencilRenderbuffer == renderbuffer))
        return true;
    for (uint32_t i = 0; i < colorCount; ++i)
        if (color[i].renderbuffer == renderbuffer)
            return true;
    return false;
}

RenderTargetSetup MakeSurfaceSetup(RenderSurface* color, RenderSurface* depth, int cubeFace)
{
    RenderTargetSetup setup;
    std::memset(&setup, 0, sizeof(setup));
    setup.color[0] = color;
    setup.colorCount = color != nullptr ? 1 : 0;
    setup.depth = depth;
    setup.cubeFace = cubeFace;
    return setup;
}

GLFramebufferKey MakeFramebufferKey(const RenderTargetSetup& setup)
{
    GLFramebufferKey key;
    std::memset(&key, 0, sizeof(key));
    key.colorCount = static_cast<uint32_t>(AttachedColorCount(setup));
    for (uint32_t i = 0; i < key.colorCount; ++i) {
        if (const RenderSurfaceGLES* surface = AsGLSurface(setup.color[i])) {
            key.color[i].texture = surface->textureID;
            key.color[i].renderbuffer = surface->renderbuffer;
        }
    }
    if (setup.depth != nullptr && !IsPlaceholderSurface(setup.depth)) {
        const RenderSurfaceGLES* depth = AsGLSurface(setup.depth);
        key.hasDepth = 1;
        key.depthTexture = depth->textureID;
        key.depthRenderbuffer = depth->renderbuffer;
        key.stencilRenderbuffer = depth->stencilRenderbuffer;
    }
    key.mipLevel = setup.mipLevel;
    key.cubeFace = setup.cubeFace;
    return key;
}

bool operator<(const GLFramebufferKey& a, const GLFramebufferKey& b)
{
    if (a.colorCount != b.colorCount)
        return a.colorCount < b.colorCount;
    for (uint32_t i = 0; i < a.colorCount && i < kMaxColorRenderTargets; ++i) {
        const auto left = std::make_tuple(static_cast<uint32_t>(a.color[i].texture), a.color[i].renderbuffer);
        const auto right = std::make_tuple(static_cast<uint32_t>(b.color[i].texture), b.color[i].renderbuffer);
        if (left != right)
            return left < right;
    }
    if (a.hasDepth != b.hasDepth)
        return a.hasDepth < b.hasDepth;
    if (a.hasDepth) {
        const auto left =
            std::make_tuple(a.depthRenderbuffer, static_cast<uint32_t>(a.depthTexture), a.stencilRenderbuffer);
        const auto right =
            std::make_tuple(b.depthRenderbuffer, static_cast<uint32_t>(b.depthTexture), b.stencilRenderbuffer);
        if (left != right)
            return left < right;
    }
    if (a.mipLevel != b.mipLevel)
        return static_cast<uint32_t>(a.mipLevel) < static_cast<uint32_t>(b.mipLevel);
    return a.cubeFace < b.cubeFace;
}

bool operator==(const GLFramebufferKey& a, const GLFramebufferKey& b)
{
    return std::memcmp(&a, &b, sizeof(GLFramebufferKey)) == 0;
}

GLuint CreateFramebufferForSetup(GLApi& api, const RenderTargetSetup& setup, const GLTextureLookup& findTexture)
{
    const GLuint framebuffer = api.GenFramebuffer();
    const GLuint previous = api.GetFramebufferBinding(kGLTargetDrawFramebuffer);
    api.BindFramebuffer(kGLTargetDrawFramebuffer, framebuffer);

    auto textureOf = [&](const RenderSurface* surface) {
        return surface->textureID != 0 && findTexture ? findTexture(surface->textureID) : 0;
    };
    const int colorCount = AttachedColorCount(setup);
    GLuint colorTextures[kMaxColorRenderTargets] = {};
    for (int i = 0; i < colorCount; ++i) {
        if (setup.color[i] == nullptr || IsPlaceholderSurface(setup.color[i]))
            continue;
        colorTextures[i] = textureOf(setup.color[i]);
        AttachColor(api, setup, i, colorTextures[i]);
    }
    GLuint depthTexture = 0;
    if (setup.depth != nullptr && !IsPlaceholderSurface(setup.depth)) {
        depthTexture = textureOf(setup.depth);
        AttachDepth(api, *AsGLSurface(setup.depth), depthTexture, setup.cubeFace);
    }
    SetDrawBuffers(api, framebuffer, setup, colorCount);
    if (GetGpuCapsGLES().hasDebugLabel)
        LabelFromAttachments(api, framebuffer, setup, colorCount, colorTextures, depthTexture);

    api.BindFramebuffer(kGLTargetDrawFramebuffer, previous);
    return framebuffer;
}

void DetachFramebufferKey(GLApi& api, const GLFramebufferKey& key)
{
    const GLenum target = AttachmentTarget();
    for (uint32_t i = 0; i < key.colorCount; ++i)
        api.gl.glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
    if (key.hasDepth) {
        api.gl.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        api.gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    }
}

void InitFramebufferCapsGLES(GLApi& api, int level)
{
    GpuCapsGLES& caps = GetGpuCapsGLES();
    const bool aboveES2 = level != 1;
    caps.hasDirectStateAccess = (IsGfxLevelCore(level, 13) || api.QueryExtension("GL_ARB_direct_state_access")) &&
                                api.gl.glCreateRenderbuffers != nullptr && api.gl.glBlitNamedFramebuffer != nullptr;
    caps.hasFramebufferBlit =
        api.gl.glBlitFramebuffer != nullptr && (aboveES2 || api.QueryExtension("GL_NV_framebuffer_blit"));
    caps.hasScaledResolve = api.QueryExtension("GL_EXT_framebuffer_multisample_blit_scaled");
    caps.hasMultisampledRenderToTexture = api.QueryExtension("GL_EXT_multisampled_render_to_texture") &&
                                          api.gl.glFramebufferTexture2DMultisample != nullptr;
    caps.hasDrawBuffers = api.gl.glDrawBuffers != nullptr && (aboveES2 || api.QueryExtension("GL_EXT_draw_buffers"));
    caps.hasDesktopDrawBuffer = caps.isDesktopGL && api.gl.glDrawBuffer != nullptr;
    caps.hasInvalidateFramebuffer =
        api.gl.glInvalidateFramebuffer != nullptr &&
        (IsGfxLevelES(level, 2) || IsGfxLevelCore(level, 11) || api.QueryExtension("GL_ARB_invalidate_subdata"));
    caps.maxColorAttachments =
        caps.hasDrawBuffers
            ? std::clamp(static_cast<int>(api.GetInteger(GL_MAX_COLOR_ATTACHMENTS)), 1, kMaxColorRenderTargets)
            : 1;
}
