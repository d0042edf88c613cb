#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GLES/ContextStateGLES.h"
#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/Image.h"
#include "Runtime/GfxDevice/TextureFormats.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int kColorAttachment0Selector = 3;
constexpr int kBlitMaskColor = 0;
constexpr int kBlitMaskDepth = 1;
constexpr int kRGBA8Row = 3;

// Multisampled render textures are resolved by the device, not by the driver on the fly.
bool NeedsExplicitResolve()
{
    return GetGpuCaps().hasMultiSampledRenderTextures && !GetGpuCapsGLES().hasMultisampledRenderToTexture;
}

struct ChannelCounts
{
    int color;
    int alpha;
    bool known;
};

ChannelCounts GetChannelCounts(GLenum pixelFormat)
{
    switch (pixelFormat) {
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_STENCIL: return {0, 0, true};
    case GL_ALPHA: return {0, 1, true};
    case GL_RED:
    case GL_RED_INTEGER: return {1, 0, true};
    case GL_RG:
    case GL_RG_INTEGER: return {2, 0, true};
    case GL_RGB:
    case GL_RGB_INTEGER: return {3, 0, true};
    case GL_RGBA:
    case GL_RGBA_INTEGER: return {3, 1, true};
    default: return {0, 0, false};
    }
}

// How an image format is read: bytes per pixel, the GL format read straight into it, and whether a read in
// any of the common formats must be converted. Zero bytes: the format cannot be read into.
struct ReadImageFormat
{
    int bytes;
    GLenum directFormat;
    bool alwaysConverts;
};

ReadImageFormat GetReadImageFormat(int format)
{
    switch (format) {
    case kTexFormatAlpha8: return {1, GL_ALPHA, false};
    case kTexFormatRGB24: return {3, GL_RGB, false};
    case kTexFormatRGBA32: return {4, GL_RGBA, false};
    case kTexFormatARGB32: return {4, 0, true};
    case kTexFormatARGBFloat: return {16, 0, true};
    case kTexFormatRGB565: return {2, GL_RGB565, false};
    case kTexFormatRGBAHalf: return {8, GL_RGBA, false};
    case kTexFormatRGBAFloat: return {16, GL_RGBA, false};
    default: return {0, 0, false};
    }
}

void ReportUnsupportedGrabFormat(int row)
{
    char message[64];
    std::snprintf(message, sizeof(message), "Unsupported render texture format :%d", row);
    ReportMessage(message, 0, "", 0, kReportError);
}

bool IsHalfType(GLenum type)
{
    return type == GL_HALF_FLOAT || type == GL_HALF_FLOAT_OES;
}

// The image format whose pixels are what glReadPixels writes for GL_RGBA and the type. Only the three RGBA
// layouts are read into a buffer; other answers of the driver fall back to 8-bit RGBA, which every
// implementation reads.
int GetIntermediateFormat(GLenum type)
{
    if (type == GL_FLOAT)
        return kTexFormatRGBAFloat;
    if (IsHalfType(type))
        return kTexFormatRGBAHalf;
    return kTexFormatRGBA32;
}

GLenum GetIntermediateType(int format, GLenum halfType)
{
    if (format == kTexFormatRGBAFloat)
        return GL_FLOAT;
    if (format == kTexFormatRGBAHalf)
        return halfType;
    return GL_UNSIGNED_BYTE;
}
} // namespace

int GetFormatRowIndex(const GLTranslationTables& tables, const GLFormatDesc* desc)
{
    const GLFormatDesc* first = &tables.GetFormatDesc(0);
    if (desc == nullptr || desc < first || desc >= first + kGLFormatRowCount)
        return 0;
    return static_cast<int>(desc - first);
}

bool CanCopyTexSubImage(const GLFormatDesc& source, const GLFormatDesc& destination, int level)
{
    if (&source == &destination)
        return true;
    if (IsIntegerFormatRow(source) != IsIntegerFormatRow(destination))
        return false;
    if (level >= kGfxLevelCore32 && level <= kGfxLevelCore45)
        return true;
    if (IsFloatFormatRow(source) || IsFloatFormatRow(destination))
        return false;
    const ChannelCounts from = GetChannelCounts(source.format);
    const ChannelCounts to = GetChannelCounts(destination.format);
    if (!from.known || !to.known)
        return false;
    if (from.color == 0 && from.alpha == 0)
        return false;
    return (to.color + to.alpha) > 0 && to.color <= from.color && to.alpha <= from.alpha;
}

const GLFormatDesc* ContextStateGLES::GetSurfaceFormat(const RenderSurfaceGLES& surface) const
{
    if (!surface.backBuffer || m_Device == nullptr)
        return surface.format;
    const bool sRGB = (surface.flags & kSurfaceCreateSRGB) != 0;
    return m_Api.GetTables().GetRenderTextureFormatDesc(m_Device->GetDefaultRTFormat(), sRGB);
}

bool ContextStateGLES::NeedsReadResolve(const RenderSurfaceGLES& source, const RenderSurfaceGLES* second) const
{
    if (!NeedsExplicitResolve())
        return false;
    if (second != nullptr && GetGpuCapsGLES().hasFramebufferBlit) {
        const GLFormatDesc* a = GetSurfaceFormat(source);
        const GLFormatDesc* b = GetSurfaceFormat(*second);
        if (a != nullptr && b != nullptr && IsFloatFormatRow(*a) != IsFloatFormatRow(*b))
            return true;
    }
    if (!source.backBuffer)
        return source.samples > 1;
    GLint sampleBuffers = 0;
    m_Api.gl.glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    return sampleBuffers > 0;
}

void ContextStateGLES::ResolveColorSurface(RenderSurfaceGLES& destination, RenderSurfaceGLES& source)
{
    if (!NeedsExplicitResolve())
        return;
    if (RenderSurfaceGLES* depth = AsGLSurface(m_ActiveSetup.depth); depth != nullptr && depth->discardOnUnbind == 1) {
        const bool noColor[kMaxColorRenderTargets] = {};
        InvalidateAttachments(noColor, true);
        depth->discardOnUnbind = 0;
    }
    const int count = std::clamp(m_ActiveSetup.colorCount, 0, kMaxColorRenderTargets);
    int position = 0;
    for (; position < count; ++position) {
        const RenderSurfaceGLES* bound = AsGLSurface(m_ActiveSetup.color[position]);
        if (bound == nullptr)
            continue;
        if (bound->renderbuffer != 0 ? bound->renderbuffer == source.renderbuffer
                                     : bound->textureID == source.textureID)
            break;
    }
    const GLuint target = GetFramebufferForColorSurface(destination);
    m_Api.ResolveFramebuffer(m_BoundFramebuffer, kColorAttachment0Selector + position, target, destination.width,
                             destination.height, kBlitMaskColor);
    InvalidateMarkedSurfaces();
}

void ContextStateGLES::ResolveDepthSurface(RenderSurfaceGLES& depth)
{
    if (!GetGpuCapsGLES().hasFramebufferBlit)
        return;
    EndPass();
    const GLuint target = GetFramebufferForDepthSurface(depth);
    m_Api.ResolveFramebuffer(m_BoundFramebuffer, kColorAttachment0Selector, target, depth.width, depth.height,
                             kBlitMaskDepth);
    BindSetup(kSetupRequested);
}

RenderSurfaceGLES* ContextStateGLES::ResolveSurfaceForRead(RenderSurfaceGLES& source, const RenderSurfaceGLES* second)
{
    if (m_Device == nullptr || !NeedsReadResolve(source, second))
        return nullptr;
    const int row = GetFormatRowIndex(m_Api.GetTables(), second != nullptr ? GetSurfaceFormat(*second) : nullptr);
    RenderSurfaceGLES* surface = AsGLSurface(m_Device->AllocRenderSurface(true));
    if (surface == nullptr)
        return nullptr;
    surface->textureID = m_Device->CreateTextureID();
    surface->width = source.width;
    surface->height = source.height;
    surface->depth = 1;
    surface->samples = 1;
    surface->dimension = kTexDim2D;
    if (m_Hooks.createColorStorage)
        m_Hooks.createColorStorage(*surface, row);
    ResolveColorSurface(*surface, source);
    m_Api.BindFramebuffer(kGLTargetReadFramebuffer, GetFramebufferForColorSurface(*surface));
    return surface;
}

void ContextStateGLES::ReleaseResolveSurface(RenderSurfaceGLES* surface)
{
    if (surface == nullptr)
        return;
    DestroySurface(*surface);
    m_Device->FreeRenderSurface(surface);
}

bool ContextStateGLES::ReadPixels(ImageBuffer& image, int x, int y, int width, int height, int destX, int destY)
{
    const ReadImageFormat layout = GetReadImageFormat(image.GetFormat());
    if (layout.bytes == 0)
        return false;
    const GLuint draw = m_Api.GetFramebufferBinding(kGLTargetDrawFramebuffer);
    const GLuint read = m_Api.GetFramebufferBinding(kGLTargetReadFramebuffer);
    m_Api.BindFramebuffer(kGLTargetReadFramebuffer, draw);
    RenderSurfaceGLES* requested = AsGLSurface(m_RequestedSetup.color[0]);
    if (requested != nullptr && requested->format == nullptr && !requested->backBuffer)
        requested->format = &m_Api.GetTables().GetFormatDesc(kRGBA8Row);
    RenderSurfaceGLES* resolved = nullptr;
    if (requested != nullptr)
        resolved = ResolveSurfaceForRead(*requested, AsGLSurface(m_ActiveSetup.color[0]));

    const GLFormatDesc& natural = m_Api.GetTables().GetTextureFormatDesc(image.GetFormat(), false);
    const GLenum naturalFormat = image.GetFormat() == kTexFormatARGB32 ? 0 : natural.format;
    const GLenum naturalType = image.GetFormat() == kTexFormatARGB32 ? 0 : natural.type;
    const GLenum halfType = m_Api.GetLevel() == kGfxLevelES2 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    const int format = image.GetFormat();
    const bool floatImage = format == kTexFormatARGBFloat || format == kTexFormatRGBAHalf || format == kTexFormatRGBAFloat;
    GLint readFormat = GL_RGBA;
    GLint readType = floatImage ? GLint(halfType) : GLint(GL_UNSIGNED_BYTE);
    if (GetGpuCapsGLES().hasReadFormatQuery) {
        m_Api.gl.glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &readFormat);
        m_Api.gl.glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &readType);
    }

    if (uint8_t* data = image.GetImageData(); data != nullptr && width > 0 && height > 0) {
        // A direct read writes the image's own pixels: the type must be the image's too, or a half read would
        // land in a float image with the wrong pixel size. GL packs whole rows of 4-byte multiples, so only
        // rows of that pitch which fit below destY are written in place; the rest goes through a buffer and
        // is clipped to the image.
        const bool fits = destX == 0 && destY >= 0 && height <= image.GetHeight() - destY &&
                          image.GetRowBytes() == width * layout.bytes && image.GetRowBytes() % 4 == 0;
        const bool direct = GLenum(readFormat) == naturalFormat && GLenum(readType) == naturalType &&
                            naturalFormat == layout.directFormat && width == image.GetWidth() &&
                            !layout.alwaysConverts && fits;
        if (direct) {
            m_Api.gl.glReadPixels(x, y, width, height, naturalFormat, naturalType,
                                  data + size_t(image.GetRowBytes()) * size_t(destY));
        } else {
            const int intermediate = floatImage && GLenum(readFormat) == GL_RGBA
                                         ? GetIntermediateFormat(GLenum(readType))
                                         : kTexFormatRGBA32;
            const size_t size = ComputeImageSize(width, height, intermediate);
            std::vector<uint8_t> buffer(size);
            m_Api.gl.glReadPixels(x, y, width, height, GL_RGBA, GetIntermediateType(intermediate, halfType),
                                  buffer.data());
            const ImageBuffer source(width, height, width * GetBytesPerPixel(intermediate), intermediate,
                                     buffer.data());
            image.BlitImage(destX, destY, source);
        }
    }

    if (resolved != nullptr) {
        m_Api.BindFramebuffer(kGLTargetDrawFramebuffer, draw);
        ReleaseResolveSurface(resolved);
    }
    m_Api.BindFramebuffer(kGLTargetReadFramebuffer, read);
    return true;
}

void ContextStateGLES::GrabIntoRenderTexture(RenderSurfaceGLES& surface, int x, int y, int width, int height)
{
    const GLuint grabbedTexture = m_Hooks.findTexture ? m_Hooks.findTexture(surface.textureID) : 0;
    const GLuint draw = m_Api.GetFramebufferBinding(kGLTargetDrawFramebuffer);
    const GLuint read = m_Api.GetFramebufferBinding(kGLTargetReadFramebuffer);
    RenderSurfaceGLES* source = AsGLSurface(m_ActiveSetup.color[0]);
    if (source == nullptr)
        return;
    m_Api.BindFramebuffer(kGLTargetReadFramebuffer, draw);

    RenderSurfaceGLES* resolved = nullptr;
    if (NeedsReadResolve(*source, &surface)) {
        const bool whole = x == 0 && y == 0 && width == source->width && height == source->height;
        if (whole && GetSurfaceFormat(*source) == GetSurfaceFormat(surface)) {
            ResolveColorSurface(surface, *source);
            m_Api.BindFramebuffer(kGLTargetDrawFramebuffer, draw);
            m_Api.BindFramebuffer(kGLTargetReadFramebuffer, read);
            return;
        }
        resolved = ResolveSurfaceForRead(*source, &surface);
        if (resolved != nullptr)
            source = resolved;
    }

    if (m_Device != nullptr) {
        const GfxTextureBinding binding{0, 0, surface.textureID};
        m_Device->SetTextures(2, 1, &binding);
    }
    const GLFormatDesc* sourceFormat = GetSurfaceFormat(*source);
    const GLFormatDesc* destinationFormat = GetSurfaceFormat(surface);
    if (sourceFormat == nullptr || destinationFormat == nullptr) {
        ReportUnsupportedGrabFormat(kGLNoFormatRow);
    } else if (source->textureID != 0 && !IsIntegerFormatRow(*sourceFormat) && m_Hooks.findTexture) {
        const GLuint target = GetFramebufferForColorSurface(surface);
        m_Api.BindFramebuffer(kGLTargetDrawFramebuffer, target);
        m_Api.BindFramebuffer(kGLTargetReadFramebuffer, target);
        GetBlitShader().Blit(m_Api, source->width, source->height, m_Hooks.findTexture(source->textureID),
                             RectInt{x, y, width, height}, RectInt{0, 0, width, height});
        m_Api.BindFramebuffer(kGLTargetDrawFramebuffer, draw);
    } else if (CanCopyTexSubImage(*sourceFormat, *destinationFormat, m_Api.GetLevel())) {
        m_Api.gl.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
    } else if (GetGpuCapsGLES().hasFramebufferBlit &&
               IsIntegerFormatRow(*sourceFormat) == IsIntegerFormatRow(*destinationFormat)) {
        const GLuint from = resolved != nullptr ? GetFramebufferForColorSurface(*resolved) : m_BoundFramebuffer;
        m_Api.BlitFramebuffer(from, kColorAttachment0Selector, GetFramebufferForColorSurface(surface), 0,
                              RectInt{x, y, width, height}, RectInt{0, 0, width, height}, kBlitMaskColor);
    } else {
        const int row = GetFormatRowIndex(m_Api.GetTables(), destinationFormat);
        if (row == kRGBA8Row && width > 0 && height > 0) {
            std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
            m_Api.gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            TextureUploadDesc upload;
            upload.textureFormat = kTexFormatRGBA32;
            upload.width = width;
            upload.height = height;
            upload.byteSize = pixels.size();
            m_Api.UploadTextureLevel(grabbedTexture, kTexDim2D, -1, row, upload, pixels.data());
        } else if (row != kRGBA8Row) {
            ReportUnsupportedGrabFormat(row);
        }
    }
    m_Api.BindFramebuffer(kGLTargetReadFramebuffer, read);
    if (resolved != nullptr) {
        m_Api.BindFramebuffer(kGLTargetDrawFramebuffer, draw);
        ReleaseResolveSurface(resolved);
    }
}
