#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"

#include <algorithm>
#include <cstdio>

#include <string>

namespace {
constexpr GLuint kNoFramebufferObject = static_cast<GLuint>(-1);
// Names absent from the core header: EXT_framebuffer_multisample_blit_scaled and the ES 2.0 statuses.
constexpr GLenum kGLScaledResolveFastest = 0x90BA;
constexpr GLenum kGLFramebufferIncompleteDimensions = 0x8CD9;
constexpr GLenum kGLFramebufferIncompleteFormats = 0x8CDA;

bool IsFramebufferObjectName(GLuint name)
{
    return name != 0 && name != kNoFramebufferObject;
}

const char* FramebufferStatusName(GLenum status)
{
    switch (status) {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
        return "INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
        return "INCOMPLETE_MISSING_ATTACHMENT";
    case kGLFramebufferIncompleteDimensions:
        return "INCOMPLETE_DIMENSIONS";
    case kGLFramebufferIncompleteFormats:
        return "INCOMPLETE_FORMATS";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER:
        return "INCOMPLETE_DRAW_BUFFER";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER:
        return "INCOMPLETE_READ_BUFFER";
    case GL_FRAMEBUFFER_UNSUPPORTED:
        return "UNSUPPORTED";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
        return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
    default:
        return "unknown error";
    }
}

const char* AttachmentTypeName(GLint type)
{
    if (type == GL_TEXTURE)
        return "GL_TEXTURE";
    if (type == GL_RENDERBUFFER)
        return "GL_RENDERBUFFER";
    return "GL_NONE";
}

std::string FormatText(const char* format, auto... values)
{
    char line[256];
    std::snprintf(line, sizeof(line), format, values...);
    return line;
}

bool IsMultisampledFramebuffer(GLApi& api, GLuint framebuffer)
{
    const GpuCapsGLES& caps = GetGpuCapsGLES();
    GLint samples = 0;
    if (caps.hasDirectStateAccess && !caps.avoidDirectStateAccess) {
        // Mesa brings a framebuffer's sample count up to date only when it checks completeness.
        api.gl.glCheckNamedFramebufferStatus(framebuffer, GL_FRAMEBUFFER);
        api.gl.glGetNamedFramebufferParameteriv(framebuffer, GL_SAMPLES, &samples);
        return samples != 0;
    }
    const GLuint draw = api.GetFramebufferBinding(kGLTargetDrawFramebuffer);
    api.BindFramebuffer(kGLTargetDrawFramebuffer, framebuffer);
    api.gl.glGetIntegerv(GL_SAMPLES, &samples);
    api.BindFramebuffer(kGLTargetDrawFramebuffer, draw);
    return samples != 0;
}

void SetFramebufferReadBuffer(GLApi& api, GLuint framebuffer, int readBuffer)
{
    // Framebuffer 0 reads its back buffer whatever the selector.
    const std::optional<GLenum> buffer = GetGLColorBuffer(framebuffer == 0 ? 2 : readBuffer);
    if (!IsSendable(buffer))
        return;
    if (GetGpuCapsGLES().hasDirectStateAccess)
        api.gl.glNamedFramebufferReadBuffer(framebuffer, *buffer);
    else
        api.gl.glReadBuffer(*buffer);
}
} // namespace

GLuint GLApi::GenFramebuffer()
{
    GLuint framebuffer = 0;
    gl.glGenFramebuffers(1, &framebuffer);
    return framebuffer;
}

void GLApi::DeleteFramebuffer(GLuint& framebuffer, GLuint replacement)
{
    if (!IsFramebufferObjectName(framebuffer))
        return;
    if (replacement == framebuffer)
        replacement = 0;
    for (int target : {kGLTargetDrawFramebuffer, kGLTargetReadFramebuffer})
        if (m_Framebuffers[target] == framebuffer)
            BindFramebuffer(target, replacement);
    gl.glDeleteFramebuffers(1, &framebuffer);
    framebuffer = kNoFramebufferObject;
}

void GLApi::DrawBuffers(GLuint framebuffer, int count, const GLenum* buffers)
{
    if (count <= 0)
        return;
    if (GetGpuCapsGLES().hasDirectStateAccess) {
        gl.glNamedFramebufferDrawBuffers(framebuffer, count, buffers);
        return;
    }
    if (count > 1 || IsGfxLevelES(m_Level, 1))
        gl.glDrawBuffers(count, buffers);
    else
        gl.glDrawBuffer(buffers[0]);
}

GLuint GLApi::CreateRenderbuffer(int samples, const GLFormatDesc& format, int width, int height)
{
    const bool directAccess = GetGpuCapsGLES().hasDirectStateAccess;
    const bool multisampled = samples >= 2 && GetGpuCaps().hasMultiSampledRenderTextures;
    GLuint renderbuffer = 0;
    if (directAccess) {
        gl.glCreateRenderbuffers(1, &renderbuffer);
        if (multisampled)
            gl.glNamedRenderbufferStorageMultisample(renderbuffer, samples, format.internalFormat, width, height);
        else
            gl.glNamedRenderbufferStorage(renderbuffer, format.internalFormat, width, height);
        return renderbuffer;
    }
    gl.glGenRenderbuffers(1, &renderbuffer);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    if (multisampled)
        gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format.internalFormat, width, height);
    else
        gl.glRenderbufferStorage(GL_RENDERBUFFER, format.internalFormat, width, height);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return renderbuffer;
}

void GLApi::DeleteRenderbuffer(GLuint& renderbuffer)
{
    if (!IsFramebufferObjectName(renderbuffer))
        return;
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    gl.glDeleteRenderbuffers(1, &renderbuffer);
    renderbuffer = kNoFramebufferObject;
}

bool GLApi::CheckFramebufferStatus(GLuint framebuffer, bool describe)
{
    const bool directAccess = GetGpuCapsGLES().hasDirectStateAccess;
    const GLuint previous = m_Framebuffers[kGLTargetDrawFramebuffer];
    GLenum status = 0;
    if (directAccess) {
        status = gl.glCheckNamedFramebufferStatus(framebuffer, GL_FRAMEBUFFER);
    } else {
        BindFramebuffer(kGLTargetDrawFramebuffer, framebuffer);
        status = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    }
    if (status == GL_FRAMEBUFFER_COMPLETE || !describe) {
        BindFramebuffer(kGLTargetDrawFramebuffer, previous);
        return status == GL_FRAMEBUFFER_COMPLETE;
    }

    // The attachment queries need the framebuffer bound without direct state access.
    auto attachment = [&](GLenum point, GLenum name) {
        GLint value = 0;
        if (directAccess)
            gl.glGetNamedFramebufferAttachmentParameteriv(framebuffer, point, name, &value);
        else
            gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, point, name, &value);
        return value;
    };
    std::string text =
        FormatText("OPENGL ERROR, framebuffer fail: %s\nDetailed description:\n", FramebufferStatusName(status));
    const int colorCount = std::max(1, GetGpuCapsGLES().maxColorAttachments);
    for (int i = 0; i < colorCount; ++i) {
        const GLint object = attachment(GL_COLOR_ATTACHMENT0 + i, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME);
        if (object != 0)
            text += FormatText(
                "GL_COLOR_ATTACHMENT%d Type:%s Value:%d\n", i,
                AttachmentTypeName(attachment(GL_COLOR_ATTACHMENT0 + i, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE)),
                object);
    }
    const std::pair<GLenum, const char*> others[] = {{GL_DEPTH_ATTACHMENT, "GL_DEPTH_ATTACHMENT"},
                                                     {GL_STENCIL_ATTACHMENT, "GL_STENCIL_ATTACHMENT"}};
    for (const auto& [point, name] : others) {
        const GLint object = attachment(point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME);
        if (object != 0)
            text += FormatText("%s Type:%s Value:%d\n", name,
                               AttachmentTypeName(attachment(point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE)), object);
    }
    BindFramebuffer(kGLTargetDrawFramebuffer, previous);
    PrintToLog("%s", text.c_str());
    return false;
}

void GLApi::BlitFramebuffer(GLuint source, int readBuffer, GLuint destination, GLuint intermediate,
                            const RectInt& sourceRect, const RectInt& destinationRect, int blitMask)
{
    const std::optional<GLbitfield> mask = GetGLBlitMask(blitMask);
    if (!mask)
        return;
    const GpuCapsGLES& caps = GetGpuCapsGLES();
    const bool scaled = sourceRect.width != destinationRect.width || sourceRect.height != destinationRect.height;
    const bool multisampled = IsMultisampledFramebuffer(*this, source);
    const bool twoSteps = scaled && multisampled && !caps.hasScaledResolve;
    const GLenum filter = scaled && multisampled ? kGLScaledResolveFastest : scaled ? GL_LINEAR : GL_NEAREST;
    const RectInt& s = sourceRect;
    const RectInt& d = destinationRect;

    if (caps.hasDirectStateAccess) {
        if (readBuffer != 1)
            SetFramebufferReadBuffer(*this, source, readBuffer);
        if (twoSteps) {
            gl.glBlitNamedFramebuffer(source, intermediate, s.x, s.y, s.x + s.width, s.y + s.height, s.x, s.y,
                                      s.x + s.width, s.y + s.height, *mask, GL_NEAREST);
            gl.glBlitNamedFramebuffer(intermediate, destination, s.x, s.y, s.x + s.width, s.y + s.height, d.x, d.y,
                                      d.x + d.width, d.y + d.height, *mask, GL_LINEAR);
        } else {
            gl.glBlitNamedFramebuffer(source, destination, s.x, s.y, s.x + s.width, s.y + s.height, d.x, d.y,
                                      d.x + d.width, d.y + d.height, *mask, filter);
        }
        return;
    }

    GLint previousReadBuffer = 0;
    gl.glGetIntegerv(GL_READ_BUFFER, &previousReadBuffer);
    const GLuint previousRead = m_Framebuffers[kGLTargetReadFramebuffer];
    const GLuint previousDraw = m_Framebuffers[kGLTargetDrawFramebuffer];
    BindFramebuffer(kGLTargetReadFramebuffer, source);
    if (readBuffer != 1)
        SetFramebufferReadBuffer(*this, source, readBuffer);
    if (twoSteps) {
        BindFramebuffer(kGLTargetDrawFramebuffer, intermediate);
        gl.glBlitFramebuffer(s.x, s.y, s.x + s.width, s.y + s.height, s.x, s.y, s.x + s.width, s.y + s.height, *mask,
                             GL_NEAREST);
        BindFramebuffer(kGLTargetReadFramebuffer, intermediate);
        BindFramebuffer(kGLTargetDrawFramebuffer, destination);
        gl.glBlitFramebuffer(s.x, s.y, s.x + s.width, s.y + s.height, d.x, d.y, d.x + d.width, d.y + d.height, *mask,
                             GL_LINEAR);
    } else {
        BindFramebuffer(kGLTargetDrawFramebuffer, destination);
        gl.glBlitFramebuffer(s.x, s.y, s.x + s.width, s.y + s.height, d.x, d.y, d.x + d.width, d.y + d.height, *mask,
                             filter);
    }
    BindFramebuffer(kGLTargetReadFramebuffer, previousRead);
    if (readBuffer != 1)
        gl.glReadBuffer(static_cast<GLenum>(previousReadBuffer));
    BindFramebuffer(kGLTargetDrawFramebuffer, previousDraw);
}

void GLApi::ResolveFramebuffer(GLuint source, int readBuffer, GLuint destination, int width, int height, int blitMask)
{
    if (!GetGpuCapsGLES().hasFramebufferBlit)
        return;
    const RectInt whole{0, 0, width, height};
    BlitFramebuffer(source, readBuffer, destination, 0, whole, whole, blitMask);
}
