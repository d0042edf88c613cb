#pragma once

#include "Runtime/GfxDevice/GLES/FramebufferGLES.h"
#include "Runtime/GfxDevice/GLES/TextureBlitGLES.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

class GLApi;
class GfxDevice;
class ImageBuffer;

// Clear flags of the device interface.
enum GLClearFlags
{
    kGLClearColor = 1,
    kGLClearDepth = 2,
    kGLClearStencil = 4,
};

// What the per-context state asks of the device it belongs to; empty entries do nothing.
struct ContextStateDeviceHooks
{
    GLTextureLookup findTexture;
    // Mip generation of render textures: queue one when its pass ends, generate those queued earlier.
    std::function<void(RenderSurfaceGLES&)> queueMipGeneration;
    std::function<void()> generateQueuedMips;
    // Told before a surface goes away, then asked to delete its texture.
    std::function<void(RenderSurfaceGLES&)> surfaceDestroyed;
    std::function<void(TextureID)> deleteTexture;
    // Flags 1 colour, 2 depth, 4 stencil; the device's clear that keeps its own state.
    std::function<void(int flags, const float color[4], float depth, int stencil)> clear;
    // Colour storage of a format row for a surface the state made itself (a resolve surface).
    std::function<void(RenderSurfaceGLES&, int row)> createColorStorage;
    // Issues the barrier of the type at once when a shader wrote the texture after the last such barrier.
    std::function<void(int barrierType, TextureID)> textureBarrierNow;
};

// The screen size the back-buffer surfaces take; false while there is no screen yet.
using GLScreenSizeQuery = bool (*)(int& width, int& height);
void SetGLScreenSizeQuery(GLScreenSizeQuery query);

// What is rendered to in one GL context: framebuffer objects are not shared between contexts, so the device
// keeps one of these per context it makes current. Holds the framebuffer cache, the back-buffer surfaces, the
// default, requested and active setups, the requested and applied viewport and scissor, and the pending pass
// that decides when discardable surfaces are invalidated.
class ContextStateGLES
{
public:
    enum SetupSlot
    {
        kSetupDefault = 0,
        kSetupRequested = 1,
        kSetupActive = 2,
    };

    ContextStateGLES(GLApi& api, GfxDevice* device);
    ContextStateGLES(const ContextStateGLES&) = delete;
    ContextStateGLES& operator=(const ContextStateGLES&) = delete;

    void SetDeviceHooks(ContextStateDeviceHooks hooks) { m_Hooks = std::move(hooks); }

    // defaultFramebuffer -1 makes one for the back-buffer surfaces.
    void InitBackBuffer(RenderSurfaceGLES** color, RenderSurfaceGLES** depth, GLuint defaultFramebuffer);
    void SetBackBufferSurfaces(const RenderSurfaceGLES& color, const RenderSurfaceGLES& depth);
    void UpdateBackBufferSize();
    // A context on a window of its own (another display) keeps that window's size instead of the screen's.
    void SetFixedBackBufferSize(int width, int height);
    void RegisterDefaults();

    GLuint SetRenderTarget(const RenderTargetSetup& setup);
    GLuint SetRenderTargetFromSlot(SetupSlot which, bool discard);
    // kSetupDefault or kSetupRequested.
    void BindSetup(SetupSlot which);
    void SetViewport(const RectInt& rect);
    void SetScissor(const RectInt& rect);
    void EndPass();
    // Flags 1 colour, 2 depth, 4 stencil.
    void Clear(int flags, const float color[4], float depth, int stencil);
    void DiscardContents(RenderSurfaceGLES& surface);
    void InvalidateMarkedSurfaces();
    void InvalidateDefaultDepth();
    void InvalidateAttachments(const bool colorMarks[kMaxColorRenderTargets], bool depth);
    void RestoreTarget();
    void OnContextCurrent(RenderSurfaceGLES** color, RenderSurfaceGLES** depth);
    void BeginFrame();
    // The surface goes away with everything cached that uses it; rendering falls back to the default setup.
    void DestroySurface(RenderSurfaceGLES& surface);
    // Forgets the cache without GL calls (the context's objects are gone).
    void ResetCache();
    // Deletes every cached framebuffer and the blit program; for a context about to be destroyed.
    void ReleaseGLObjects();
    GLBlitShader& GetBlitShader();

    // Resolves, read-back and grabs; they work on what EndPass bound.
    void ResolveColorSurface(RenderSurfaceGLES& destination, RenderSurfaceGLES& source);
    void ResolveDepthSurface(RenderSurfaceGLES& depth);
    // False, reading nothing, for an image format it cannot fill.
    bool ReadPixels(ImageBuffer& image, int x, int y, int width, int height, int destX, int destY);
    void GrabIntoRenderTexture(RenderSurfaceGLES& surface, int x, int y, int width, int height);
    // A single-sampled copy of the source in the second surface's format (the read framebuffer then), or null
    // when the source can be read as it is. The caller releases it with ReleaseResolveSurface.
    RenderSurfaceGLES* ResolveSurfaceForRead(RenderSurfaceGLES& source, const RenderSurfaceGLES* second);
    void ReleaseResolveSurface(RenderSurfaceGLES* surface);
    // The surface's format row; a back buffer counts with the device's default render-texture format.
    const GLFormatDesc* GetSurfaceFormat(const RenderSurfaceGLES& surface) const;
    void TextureBarrierNow(int barrierType, TextureID texture);

    // The framebuffer cache.
    GLuint GetFramebuffer(const RenderTargetSetup& setup);
    GLuint GetFramebufferForColorSurface(RenderSurfaceGLES& surface);
    GLuint GetFramebufferForDepthSurface(RenderSurfaceGLES& surface);
    GLuint& FindOrAddEntry(const GLFramebufferKey& key);
    void RemoveFramebuffersUsingTexture(TextureID texture);
    void RemoveFramebuffersUsingRenderbuffer(GLuint renderbuffer);
    // For surfaces destroyed while another context is current: removed when this one becomes current.
    void QueueSurfaceRemoval(RenderSurfaceGLES& surface);
    void ProcessQueuedRemovals();

    size_t GetCachedFramebufferCount() const { return m_Cache.size(); }
    const RenderTargetSetup& GetSetup(SetupSlot which) const;
    bool IsRequestedValid() const { return m_RequestedValid; }
    bool IsActiveValid() const { return m_ActiveValid; }
    bool IsPassPending() const { return m_PassPending; }
    GLuint GetBoundFramebuffer() const { return m_BoundFramebuffer; }
    GLuint GetRequestedFramebuffer() const { return m_RequestedFramebuffer; }
    GLuint GetDefaultFramebuffer() const { return m_DefaultFramebuffer; }
    const RectInt& GetRequestedViewport() const { return m_RequestedViewport; }
    GLuint& DefaultVertexArray() { return m_DefaultVertexArray; }
    GfxDevice* GetDevice() const { return m_Device; }

private:
    void ResetSetup(RenderTargetSetup& setup);
    void ResetBackBufferSurfaces();
    void ApplyViewportAndScissor();
    bool NeedsReadResolve(const RenderSurfaceGLES& source, const RenderSurfaceGLES* second) const;
    // Detaches, deletes and erases the entries the predicate picks; the draw binding is restored unless the
    // bound framebuffer was among them.
    template <typename Pick> void RemoveFramebuffers(Pick pick);

    std::map<GLFramebufferKey, GLuint> m_Cache;
    RenderTargetSetup m_DefaultSetup;
    RenderTargetSetup m_ActiveSetup;
    GLuint m_BoundFramebuffer = 0;
    RectInt m_GLViewport;
    RectInt m_GLScissor;
    bool m_ActiveValid = false;
    RenderTargetSetup m_RequestedSetup;
    GLuint m_RequestedFramebuffer = 0;
    RectInt m_RequestedViewport;
    RectInt m_RequestedScissor;
    bool m_RequestedValid = false;
    bool m_PassPending = true;
    GfxDevice* m_Device;
    GLApi& m_Api;
    GLBlitShader m_BlitShader;
    GLuint m_DefaultFramebuffer = 0;
    RenderSurfaceGLES m_BackBufferColor;
    RenderSurfaceGLES m_BackBufferDepth;
    std::vector<TextureID> m_QueuedTextures;
    std::vector<GLuint> m_QueuedRenderbuffers;
    bool m_DefaultsRegistered = false;
    GLuint m_DefaultVertexArray = 0;
    ContextStateDeviceHooks m_Hooks;
    int m_FixedWidth = 0; // 0: the screen's size
    int m_FixedHeight = 0;
};

// Whether glCopyTexSubImage2D can copy between the two rows at the level.
bool CanCopyTexSubImage(const GLFormatDesc& source, const GLFormatDesc& destination, int level);
// The index of a row of the tables.
int GetFormatRowIndex(const GLTranslationTables& tables, const GLFormatDesc* desc);

// The device's context registry makes one per context it makes current.
std::unique_ptr<ContextStateGLES> CreateContextStateGLES(GLApi& api, GfxDevice* device);
