#include "Runtime/GfxDevice/GLES/ContextStateGLES.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint8_t kLoadStateDontCare = 2;
constexpr int kSurfaceDimension2D = 2;

GLScreenSizeQuery g_ScreenSizeQuery = nullptr;

bool SameRect(const RectInt& a, const RectInt& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

bool SetupUsesSurface(const RenderTargetSetup& setup, const RenderSurface* surface)
{
    if (setup.depth == surface)
        return true;
    const int count = std::clamp(setup.colorCount, 0, kMaxColorRenderTargets);
    return std::find(setup.color, setup.color + count, surface) != setup.color + count;
}

// Takes the surface out of a setup, closing the gap in the colour list.
void RemoveSurfaceFromSetup(RenderTargetSetup& setup, const RenderSurface* surface)
{
    if (setup.depth == surface)
        setup.depth = nullptr;
    int kept = 0;
    const int count = std::clamp(setup.colorCount, 0, kMaxColorRenderTargets);
    for (int i = 0; i < count; ++i)
        if (setup.color[i] != surface)
            setup.color[kept++] = setup.color[i];
    for (int i = kept; i < count; ++i)
        setup.color[i] = nullptr;
    setup.colorCount = kept;
}

// The load state, reset to 0; true when it said the contents need not be kept.
bool TakeLoadState(RenderSurface* surface)
{
    if (surface == nullptr)
        return false;
    const bool dontCare = surface->loadAction == kLoadStateDontCare;
    surface->loadAction = 0;
    return dontCare;
}
} // namespace

void SetGLScreenSizeQuery(GLScreenSizeQuery query)
{
    g_ScreenSizeQuery = query;
}

std::unique_ptr<ContextStateGLES> CreateContextStateGLES(GLApi& api, GfxDevice* device)
{
    return std::make_unique<ContextStateGLES>(api, device);
}

ContextStateGLES::ContextStateGLES(GLApi& api, GfxDevice* device) : m_Device(device), m_Api(api)
{
    ResetBackBufferSurfaces();
    ResetSetup(m_DefaultSetup);
    ResetSetup(m_ActiveSetup);
    ResetSetup(m_RequestedSetup);
}

void ContextStateGLES::ResetSetup(RenderTargetSetup& setup)
{
    std::memset(&setup, 0, sizeof(setup));
    setup.color[0] = &m_BackBufferColor;
    setup.depth = &m_BackBufferDepth;
    setup.colorCount = 1;
    setup.cubeFace = -1;
}

void ContextStateGLES::ResetBackBufferSurfaces()
{
    for (RenderSurfaceGLES* surface : {&m_BackBufferColor, &m_BackBufferDepth}) {
        std::memset(surface, 0, sizeof(*surface));
        surface->samples = 1;
        surface->dimension = kSurfaceDimension2D;
        surface->backBuffer = 1;
    }
    m_BackBufferColor.colorSurface = 1;
}

const RenderTargetSetup& ContextStateGLES::GetSetup(SetupSlot which) const
{
    if (which == kSetupRequested)
        return m_RequestedSetup;
    if (which == kSetupActive)
        return m_ActiveSetup;
    return m_DefaultSetup;
}

void ContextStateGLES::InitBackBuffer(RenderSurfaceGLES** color, RenderSurfaceGLES** depth, GLuint defaultFramebuffer)
{
    ResetBackBufferSurfaces();
    ResetSetup(m_DefaultSetup);
    const GLuint framebuffer =
        defaultFramebuffer == static_cast<GLuint>(-1) ? GetFramebuffer(m_DefaultSetup) : defaultFramebuffer;
    FindOrAddEntry(MakeFramebufferKey(m_DefaultSetup)) = framebuffer;
    m_DefaultFramebuffer = framebuffer;
    UpdateBackBufferSize();
    if (color != nullptr)
        *color = &m_BackBufferColor;
    if (depth != nullptr)
        *depth = &m_BackBufferDepth;
}

void ContextStateGLES::SetBackBufferSurfaces(const RenderSurfaceGLES& color, const RenderSurfaceGLES& depth)
{
    m_BackBufferColor = color;
    m_BackBufferDepth = depth;
    ResetSetup(m_DefaultSetup);
    const GLuint framebuffer = GetFramebuffer(m_DefaultSetup);
    FindOrAddEntry(MakeFramebufferKey(m_DefaultSetup)) = framebuffer;
    m_DefaultFramebuffer = framebuffer;
}

void ContextStateGLES::SetFixedBackBufferSize(int width, int height)
{
    m_FixedWidth = width;
    m_FixedHeight = height;
    UpdateBackBufferSize();
}

void ContextStateGLES::UpdateBackBufferSize()
{
    int width = m_FixedWidth;
    int height = m_FixedHeight;
    if (width <= 0 && (g_ScreenSizeQuery == nullptr || !g_ScreenSizeQuery(width, height)))
        return;
    for (RenderSurfaceGLES* surface : {&m_BackBufferColor, &m_BackBufferDepth}) {
        surface->width = static_cast<int>(static_cast<float>(width));
        surface->height = static_cast<int>(static_cast<float>(height));
    }
}

void ContextStateGLES::RegisterDefaults()
{
    if (m_DefaultsRegistered)
        return;
    m_DefaultsRegistered = true;
    FindOrAddEntry(MakeFramebufferKey(m_DefaultSetup)) = m_DefaultFramebuffer;
    if (m_DefaultFramebuffer == 0)
        return;
    // The window itself, when the back buffer is an off-screen surface.
    RenderSurfaceGLES windowColor;
    RenderSurfaceGLES windowDepth;
    std::memset(&windowColor, 0, sizeof(windowColor));
    std::memset(&windowDepth, 0, sizeof(windowDepth));
    FindOrAddEntry(MakeFramebufferKey(MakeSurfaceSetup(&windowColor, &windowDepth))) = 0;
}

GLuint ContextStateGLES::SetRenderTarget(const RenderTargetSetup& setup)
{
    RegisterDefaults();
    InvalidateMarkedSurfaces();
    m_RequestedSetup = setup;
    m_RequestedValid = true;
    if (m_RequestedSetup.color[0] != nullptr && m_RequestedSetup.color[0]->backBuffer)
        m_RequestedSetup.color[0] = &m_BackBufferColor;
    if (m_RequestedSetup.depth != nullptr && m_RequestedSetup.depth->backBuffer)
        m_RequestedSetup.depth = &m_BackBufferDepth;
    m_PassPending = true;
    const RenderSurface* color = m_RequestedSetup.color[0];
    const RectInt whole{0, 0, color != nullptr ? color->width : 0, color != nullptr ? color->height : 0};
    m_RequestedViewport = whole;
    m_RequestedScissor = whole;
    m_RequestedFramebuffer = GetFramebuffer(m_RequestedSetup);
    return m_RequestedFramebuffer;
}

GLuint ContextStateGLES::SetRenderTargetFromSlot(SetupSlot which, bool discard)
{
    RenderTargetSetup setup = GetSetup(which);
    if (discard) {
        if (setup.color[0] != nullptr)
            setup.color[0]->loadAction = kLoadStateDontCare;
        if (setup.depth != nullptr)
            setup.depth->loadAction = kLoadStateDontCare;
        setup.colorLoadAction[0] = kLoadStateDontCare;
        setup.depthLoadAction = kLoadStateDontCare;
    }
    return SetRenderTarget(setup);
}

void ContextStateGLES::BindSetup(SetupSlot which)
{
    const bool useDefault = which == kSetupDefault;
    m_ActiveSetup = useDefault ? m_DefaultSetup : m_RequestedSetup;
    m_BoundFramebuffer = useDefault ? m_DefaultFramebuffer : m_RequestedFramebuffer;
    m_ActiveValid = true;
    m_Api.BindFramebuffer(kGLTargetDrawFramebuffer, m_BoundFramebuffer);
    ApplyViewportAndScissor();
}

void ContextStateGLES::ApplyViewportAndScissor()
{
    if (!SameRect(m_GLViewport, m_RequestedViewport)) {
        const RectInt& r = m_RequestedViewport;
        m_Api.gl.glViewport(r.x, r.y, r.width, r.height);
        m_GLViewport = r;
    }
    if (!SameRect(m_GLScissor, m_RequestedScissor)) {
        const RectInt& r = m_RequestedScissor;
        m_Api.gl.glScissor(r.x, r.y, r.width, r.height);
        m_GLScissor = r;
    }
}

void ContextStateGLES::SetViewport(const RectInt& rect)
{
    m_RequestedViewport = rect;
    if (!m_PassPending)
        ApplyViewportAndScissor();
}

void ContextStateGLES::SetScissor(const RectInt& rect)
{
    m_RequestedScissor = rect;
    if (!m_PassPending)
        ApplyViewportAndScissor();
}

void ContextStateGLES::EndPass()
{
    if (!m_PassPending)
        return;
    BindSetup(kSetupRequested);
    if (m_Hooks.generateQueuedMips)
        m_Hooks.generateQueuedMips();

    const bool depthMark = TakeLoadState(m_ActiveSetup.depth);
    bool colorMarks[kMaxColorRenderTargets] = {};
    const int count = std::clamp(m_ActiveSetup.colorCount, 0, kMaxColorRenderTargets);
    for (int i = 0; i < count; ++i) {
        RenderSurface* surface = m_ActiveSetup.color[i];
        colorMarks[i] = TakeLoadState(surface);
        const uint32_t autoMips = kSurfaceCreateMipmap | kSurfaceCreateAutoGenMips;
        if (surface != nullptr && (surface->flags & autoMips) == autoMips && m_Hooks.queueMipGeneration)
            m_Hooks.queueMipGeneration(*AsGLSurface(surface));
    }
    const GpuCapsGLES& caps = GetGpuCapsGLES();
    if (caps.hasAdrenoInvalidateWorkaround)
        InvalidateAttachments(colorMarks, depthMark);
    if (caps.hasPowerVRMaliClearWorkaround && m_Hooks.clear) {
        const int flags = (colorMarks[0] ? kGLClearColor : 0) | (depthMark ? kGLClearDepth | kGLClearStencil : 0);
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        if (flags != 0)
            m_Hooks.clear(flags, black, 1.0f, 0);
    }
    m_PassPending = false;
}

void ContextStateGLES::InvalidateAttachments(const bool colorMarks[kMaxColorRenderTargets], bool depth)
{
    if (!GetGpuCapsGLES().hasInvalidateFramebuffer || m_Api.gl.glInvalidateFramebuffer == nullptr)
        return;
    GLenum attachments[kMaxColorRenderTargets + 2];
    int count = 0;
    const bool isObject = m_BoundFramebuffer != 0;
    const int colorCount = std::clamp(m_ActiveSetup.colorCount, 0, kMaxColorRenderTargets);
    for (int i = 0; i < colorCount; ++i)
        if (colorMarks[i])
            attachments[count++] = isObject ? GL_COLOR_ATTACHMENT0 + i : GL_COLOR;
    if (depth) {
        if (isObject) {
            attachments[count++] = GL_DEPTH_ATTACHMENT;
            attachments[count++] = GL_STENCIL_ATTACHMENT;
        } else {
            const RenderSurfaceGLES* surface = AsGLSurface(m_ActiveSetup.depth);
            if (surface != nullptr && surface->format != nullptr && (surface->format->flags & kGLFormatDepth)) {
                attachments[count++] = GL_DEPTH;
                attachments[count++] = GL_STENCIL;
            }
        }
    }
    if (count > 0)
        m_Api.gl.glInvalidateFramebuffer(GL_FRAMEBUFFER, count, attachments);
}

void ContextStateGLES::InvalidateMarkedSurfaces()
{
    // The active setup's surfaces may already be gone when it is not valid.
    if (!m_ActiveValid)
        return;
    bool colorMarks[kMaxColorRenderTargets] = {};
    bool any = false;
    const int count = std::clamp(m_ActiveSetup.colorCount, 0, kMaxColorRenderTargets);
    for (int i = 0; i < count; ++i) {
        if (RenderSurfaceGLES* surface = AsGLSurface(m_ActiveSetup.color[i])) {
            colorMarks[i] = surface->discardOnUnbind == 1;
            any = any || colorMarks[i];
            surface->discardOnUnbind = 0;
        }
    }
    bool depthMark = false;
    if (RenderSurfaceGLES* surface = AsGLSurface(m_ActiveSetup.depth)) {
        depthMark = surface->discardOnUnbind == 1;
        surface->discardOnUnbind = 0;
    }
    if ((any || depthMark) && GetGpuCapsGLES().hasInvalidateFramebuffer)
        InvalidateAttachments(colorMarks, depthMark);
}

void ContextStateGLES::InvalidateDefaultDepth()
{
    if (!GetGpuCapsGLES().hasInvalidateFramebuffer || m_BoundFramebuffer != m_DefaultFramebuffer)
        return;
    const bool noColor[kMaxColorRenderTargets] = {};
    InvalidateAttachments(noColor, true);
}

void ContextStateGLES::DiscardContents(RenderSurfaceGLES& surface)
{
    const bool inRequested = SetupUsesSurface(m_RequestedSetup, &surface);
    surface.discardOnUnbind = GetGpuCapsGLES().hasInvalidateFramebuffer && inRequested ? 1 : 0;
    surface.loadAction = GetGpuCapsGLES().isTileBasedGPU ? kLoadStateDontCare : 0;
}

void ContextStateGLES::Clear(int flags, const float color[4], float depth, int stencil)
{
    RenderSurface* requestedColor = m_RequestedSetup.color[0];
    if (GetGpuCapsGLES().hasPowerVRMaliClearWorkaround && m_PassPending && requestedColor != nullptr) {
        const RectInt whole{0, 0, requestedColor->width, requestedColor->height};
        if (SameRect(m_RequestedViewport, whole)) {
            requestedColor->loadAction = 0;
            if (m_RequestedSetup.depth != nullptr)
                m_RequestedSetup.depth->loadAction = 0;
        }
    }
    EndPass();

    const RenderSurface* activeColor = m_ActiveSetup.color[0];
    const RenderSurfaceGLES* activeDepth = AsGLSurface(m_ActiveSetup.depth);
    const bool depthUsable = activeDepth != nullptr && !IsPlaceholderSurface(activeDepth);
    int clearFlags = 0;
    if ((flags & kGLClearColor) && activeColor != nullptr && !IsPlaceholderSurface(activeColor))
        clearFlags |= kGLClearColor;
    if ((flags & kGLClearDepth) && depthUsable)
        clearFlags |= kGLClearDepth;
    if ((flags & kGLClearStencil) && depthUsable &&
        (activeDepth->backBuffer || (activeDepth->format != nullptr && IsDepthStencilFormatRow(*activeDepth->format))))
        clearFlags |= kGLClearStencil;
    if (clearFlags == 0)
        return;
    if (m_Hooks.clear) {
        m_Hooks.clear(clearFlags, color, depth, stencil);
        return;
    }
    const GLbitfield glFlags = ((clearFlags & kGLClearColor) ? GL_COLOR_BUFFER_BIT : 0) |
                               ((clearFlags & kGLClearDepth) ? GL_DEPTH_BUFFER_BIT : 0) |
                               ((clearFlags & kGLClearStencil) ? GL_STENCIL_BUFFER_BIT : 0);
    m_Api.Clear(glFlags, color, depth, stencil);
}

void ContextStateGLES::RestoreTarget()
{
    if (m_ActiveValid && m_RequestedValid)
        return;
    if (m_ActiveValid) {
        SetRenderTarget(m_DefaultSetup);
        return;
    }
    if (!m_RequestedValid) {
        BindSetup(kSetupDefault);
        SetRenderTarget(m_DefaultSetup);
        return;
    }
    BindSetup(kSetupRequested);
}

void ContextStateGLES::OnContextCurrent(RenderSurfaceGLES** color, RenderSurfaceGLES** depth)
{
    InitBackBuffer(color, depth, m_DefaultFramebuffer);
    BeginFrame();
    RestoreTarget();
    ProcessQueuedRemovals();
}

void ContextStateGLES::BeginFrame()
{
    m_PassPending = true;
    m_BoundFramebuffer = m_Api.GetFramebufferBinding(kGLTargetDrawFramebuffer);
    m_GLViewport = RectInt();
    m_GLScissor = RectInt();
}

template <typename Pick> void ContextStateGLES::RemoveFramebuffers(Pick pick)
{
    const GLuint remembered = m_Api.GetFramebufferBinding(kGLTargetDrawFramebuffer);
    bool rebind = true;
    for (auto it = m_Cache.begin(); it != m_Cache.end();) {
        if (!pick(it->first, it->second)) {
            ++it;
            continue;
        }
        GLuint framebuffer = it->second;
        if (framebuffer == remembered)
            rebind = false;
        m_Api.BindFramebuffer(kGLTargetDrawFramebuffer, framebuffer);
        DetachFramebufferKey(m_Api, it->first);
        m_Api.DeleteFramebuffer(framebuffer, m_DefaultFramebuffer);
        it = m_Cache.erase(it);
    }
    if (rebind)
        m_Api.BindFramebuffer(kGLTargetDrawFramebuffer, remembered);
}

void ContextStateGLES::RemoveFramebuffersUsingTexture(TextureID texture)
{
    RemoveFramebuffers([texture](const GLFramebufferKey& key, GLuint) { return key.ReferencesTexture(texture); });
}

void ContextStateGLES::RemoveFramebuffersUsingRenderbuffer(GLuint renderbuffer)
{
    RemoveFramebuffers([renderbuffer](const GLFramebufferKey& key, GLuint framebuffer) {
        return framebuffer != 0 && key.ReferencesRenderbuffer(renderbuffer);
    });
}

void ContextStateGLES::DestroySurface(RenderSurfaceGLES& surface)
{
    if (m_Hooks.surfaceDestroyed)
        m_Hooks.surfaceDestroyed(surface);

    auto usesSurface = [&surface](const GLFramebufferKey& key) {
        return (surface.textureID != 0 && key.ReferencesTexture(surface.textureID)) ||
               (surface.renderbuffer != 0 && key.ReferencesRenderbuffer(surface.renderbuffer)) ||
               (surface.stencilRenderbuffer != 0 && key.ReferencesRenderbuffer(surface.stencilRenderbuffer));
    };
    RemoveFramebuffers([&](const GLFramebufferKey& key, GLuint) { return usesSurface(key); });
    m_BoundFramebuffer = m_Api.GetFramebufferBinding(kGLTargetDrawFramebuffer);

    // A placeholder has no GL object to be found by, but a setup holding it would keep a dangling pointer.
    auto setupUses = [&](const RenderTargetSetup& setup) {
        return SetupUsesSurface(setup, &surface) || usesSurface(MakeFramebufferKey(setup));
    };
    const bool requestedWasValid = m_RequestedValid;
    m_RequestedValid = m_RequestedValid && !setupUses(m_RequestedSetup);
    m_ActiveValid = m_ActiveValid && !setupUses(m_ActiveSetup);
    if (requestedWasValid && !m_RequestedValid)
        ReportMessage("RenderTexture warning: Destroying active render texture. Switching to main context.", 0, "", 0,
                      kReportError);
    RestoreTarget();

    if (surface.textureID != 0) {
        if (m_Hooks.deleteTexture)
            m_Hooks.deleteTexture(surface.textureID);
        else if (m_Device != nullptr)
            m_Device->DeleteTexture(surface.textureID);
    }
    if (surface.renderbuffer != 0)
        m_Api.DeleteRenderbuffer(surface.renderbuffer);
}

void ContextStateGLES::QueueSurfaceRemoval(RenderSurfaceGLES& surface)
{
    for (RenderTargetSetup* setup : {&m_RequestedSetup, &m_ActiveSetup}) {
        if (!SetupUsesSurface(*setup, &surface))
            continue;
        RemoveSurfaceFromSetup(*setup, &surface);
        // A setup left with nothing to render to no longer stands.
        const bool stands = setup->colorCount > 0 || setup->depth != nullptr;
        (setup == &m_RequestedSetup ? m_RequestedValid : m_ActiveValid) &= stands;
    }
    if (surface.textureID != 0)
        m_QueuedTextures.push_back(surface.textureID);
    for (GLuint renderbuffer : {surface.renderbuffer, surface.stencilRenderbuffer})
        if (renderbuffer != 0)
            m_QueuedRenderbuffers.push_back(renderbuffer);
}

void ContextStateGLES::ProcessQueuedRemovals()
{
    for (TextureID texture : m_QueuedTextures)
        RemoveFramebuffersUsingTexture(texture);
    for (GLuint renderbuffer : m_QueuedRenderbuffers)
        RemoveFramebuffersUsingRenderbuffer(renderbuffer);
    m_QueuedTextures.clear();
    m_QueuedRenderbuffers.clear();
}

void ContextStateGLES::ResetCache()
{
    m_Cache.clear();
    m_DefaultsRegistered = false;
    RegisterDefaults();
    m_BlitShader = GLBlitShader();
}

void ContextStateGLES::ReleaseGLObjects()
{
    m_Api.BindFramebuffer(kGLTargetDrawFramebuffer, 0);
    m_Api.BindFramebuffer(kGLTargetReadFramebuffer, 0);
    for (auto& [key, framebuffer] : m_Cache)
        if (framebuffer != 0)
            m_Api.DeleteFramebuffer(framebuffer, 0);
    m_Cache.clear();
    m_DefaultsRegistered = false;
    m_DefaultFramebuffer = 0;
    m_BoundFramebuffer = 0;
    m_ActiveValid = false;
    m_BlitShader.Release(m_Api);
}

GLBlitShader& ContextStateGLES::GetBlitShader()
{
    m_BlitShader.Init(m_Api, m_Api.GetLevel(), true, false);
    return m_BlitShader;
}

GLuint ContextStateGLES::GetFramebuffer(const RenderTargetSetup& setup)
{
    const GLFramebufferKey key = MakeFramebufferKey(setup);
    auto found = m_Cache.find(key);
    if (found != m_Cache.end())
        return found->second;
    const GLuint framebuffer = CreateFramebufferForSetup(m_Api, setup, m_Hooks.findTexture);
    m_Cache.emplace(key, framebuffer);
    return framebuffer;
}

GLuint ContextStateGLES::GetFramebufferForColorSurface(RenderSurfaceGLES& surface)
{
    return GetFramebuffer(MakeSurfaceSetup(&surface, nullptr));
}

GLuint ContextStateGLES::GetFramebufferForDepthSurface(RenderSurfaceGLES& surface)
{
    return GetFramebuffer(MakeSurfaceSetup(nullptr, &surface));
}

GLuint& ContextStateGLES::FindOrAddEntry(const GLFramebufferKey& key)
{
    return m_Cache.try_emplace(key, 0).first->second;
}
