#pragma once

#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GLTranslationTables.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <functional>
#include <type_traits>

class GLApi;

// A colour or depth surface of the core and ES device: the shared record, then its GL objects. Allocated
// zero-filled by the device like every render surface. The shared loadAction byte is the surface's load state
// (2: the contents need not be kept).
struct RenderSurfaceGLES : RenderSurface
{
    GLuint renderbuffer;        // colour multisample storage, or the depth renderbuffer
    GLuint stencilRenderbuffer; // separate stencil storage, 0 when none
    const GLFormatDesc* format; // null when the surface has no format row
    uint8_t discardOnUnbind;    // 1: invalidate the attachment when the pass ends
};
static_assert(std::is_trivial_v<RenderSurfaceGLES>, "surfaces are allocated zero-filled by the device");

// Setups of the core and ES device hold only its own surfaces.
inline RenderSurfaceGLES* AsGLSurface(RenderSurface* surface)
{
    return static_cast<RenderSurfaceGLES*>(surface);
}
inline const RenderSurfaceGLES* AsGLSurface(const RenderSurface* surface)
{
    return static_cast<const RenderSurfaceGLES*>(surface);
}

// Nothing to attach: the never-used flag.
bool IsPlaceholderSurface(const RenderSurface* surface);

// What a framebuffer has attached. Built zero-filled so that equal setups give equal bytes.
struct GLFramebufferKey
{
    struct Attachment
    {
        TextureID texture;
        GLuint renderbuffer;
    };
    uint32_t colorCount;
    Attachment color[kMaxColorRenderTargets];
    uint32_t hasDepth;
    TextureID depthTexture;
    GLuint depthRenderbuffer;
    GLuint stencilRenderbuffer;
    int32_t mipLevel;
    int32_t cubeFace;

    bool ReferencesTexture(TextureID texture) const;
    bool ReferencesRenderbuffer(GLuint renderbuffer) const;
};
static_assert(std::has_unique_object_representations_v<GLFramebufferKey>, "no padding: keys compare as bytes");

// A zero-filled setup of one colour surface (when given) and a depth surface, mip 0 and cube face as given.
RenderTargetSetup MakeSurfaceSetup(RenderSurface* color, RenderSurface* depth, int cubeFace = -1);

// Surfaces of a setup are the device's GL surfaces.
GLFramebufferKey MakeFramebufferKey(const RenderTargetSetup& setup);
// The cache order: colour count, colour attachments, depth presence, depth renderbuffer, depth texture,
// stencil renderbuffer, mip level, cube face (signed).
bool operator<(const GLFramebufferKey& a, const GLFramebufferKey& b);
bool operator==(const GLFramebufferKey& a, const GLFramebufferKey& b);

// The GL texture behind a texture identifier, 0 when the device has none; the device's texture records answer.
using GLTextureLookup = std::function<GLuint(TextureID)>;

// A new framebuffer with the setup's attachments and draw buffers; the draw binding is restored.
GLuint CreateFramebufferForSetup(GLApi& api, const RenderTargetSetup& setup, const GLTextureLookup& findTexture);

// Detaches what the key says is attached from the bound draw framebuffer.
void DetachFramebufferKey(GLApi& api, const GLFramebufferKey& key);

// Fills the framebuffer fields of GpuCapsGLES from the level and the extensions (the context is current).
void InitFramebufferCapsGLES(GLApi& api, int level);
