#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/TextureFormats.h"

#include <algorithm>
#include <bit>

namespace {
constexpr int kStencilOnlyRow = 31;
constexpr int kNoDepthFormat = 0;
// Setup flag: bind even when the setup equals the requested one.
constexpr uint32_t kRenderTargetForceSet = 16;
constexpr int kFilterBilinear = 1;
constexpr int kWrapClamp = 1;
// Texture compare-mode argument that leaves the texture's mode as it is: only shadow maps compare.
constexpr int kCompareModeUnchanged = 2;

int FullMipCount(int width, int height, int depth)
{
    const unsigned largest = static_cast<unsigned>(std::max({width, height, std::max(depth, 1), 1}));
    return std::bit_width(largest);
}
} // namespace

void GfxDeviceGLES::SetRenderTargets(const RenderTargetSetup& setup)
{
    ContextStateGLES* state = GetCurrentContextState();
    if (state == nullptr)
        return;
    const bool force = (setup.flags & kRenderTargetForceSet) != 0;
    if (!force && state->IsRequestedValid() &&
        MakeFramebufferKey(setup) == MakeFramebufferKey(state->GetSetup(ContextStateGLES::kSetupRequested)))
        return;
    if (GetFrameStats().recording)
        ++GetFrameStats().renderTargetChanges;
    state->SetRenderTarget(setup);
}

size_t GfxDeviceGLES::GetRenderSurfaceSize(bool) const
{
    return sizeof(RenderSurfaceGLES);
}

void GfxDeviceGLES::CreateSurfaceStorage(RenderSurfaceGLES& surface, int row, bool depth)
{
    surface.format = &m_Api.GetTables().GetFormatDesc(row);
    surface.samples = std::clamp(surface.samples, 1, std::max(GetGpuCapsGLES().maxSamples, 1));
    TextureGLES* record = nullptr;
    if (surface.textureID != 0 && surface.renderbuffer == 0)
        record = GetOrCreateGLTexture(surface.textureID, surface.dimension);
    if (surface.flags & kSurfaceCreateNeverUsed)
        return;
    if (record != nullptr && record->texture != 0) {
        const GfxTextureBinding binding{0, 0, surface.textureID};
        SetTextures(2, 1, &binding);
        // No VR module: eye textures get their storage here like any other.
        const int mipCount =
            (surface.flags & kSurfaceCreateMipmap) ? FullMipCount(surface.width, surface.height, surface.depth) : 1;
        m_Api.CreateTextureStorage(record->texture, surface.dimension, row, mipCount, surface.width, surface.height,
                                   surface.depth);
        record->width = surface.width;
        record->height = surface.height;
        record->depth = surface.depth;
        record->mipCount = mipCount;
        if (surface.dimension == kTexDim2D)
            m_Api.SetTextureSampling(record->texture, surface.dimension, kFilterBilinear, kWrapClamp, 0, 0.0f, false,
                                     kCompareModeUnchanged, 0);
        if (depth && (surface.flags & kSurfaceCreateShadowmap) &&
            (surface.samples == 1 || GetGpuCapsGLES().hasMultisampleTexture)) {
            if (const auto target = m_Api.TextureTarget(surface.dimension)) {
                const GLApi::TextureBinding saved = m_Api.BindTextureForEdit(record->texture, surface.dimension);
                m_Api.gl.glTexParameteri(*target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
                m_Api.gl.glTexParameteri(*target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
                m_Api.RestoreTexture(saved);
            }
        }
        return;
    }
    if (surface.renderbuffer == 0)
        surface.renderbuffer = m_Api.CreateRenderbuffer(surface.samples, *surface.format, surface.width, surface.height);
    if (surface.stencilRenderbuffer == 0 && GetGpuCaps().hasStencilInDepthTexture &&
        !GetGpuCapsGLES().hasPackedDepthStencil && IsDepthStencilFormatRow(*surface.format))
        surface.stencilRenderbuffer = m_Api.CreateRenderbuffer(
            surface.samples, m_Api.GetTables().GetFormatDesc(kStencilOnlyRow), surface.width, surface.height);
}

bool GfxDeviceGLES::CreateColorSurfacePlatform(RenderSurface* surface, int colorFormat)
{
    // Depth and shadow-map textures are drawn through their depth surface alone; the colour one stays a
    // placeholder without storage.
    if (IsDepthRenderTextureFormat(colorFormat))
        return false;
    const bool sRGB = (surface->flags & kSurfaceCreateSRGB) != 0;
    const int row = m_Api.GetTables().GetRenderTextureFormatRow(colorFormat, sRGB);
    // A format without a row cannot be rendered to: the surface stays unused rather than taking row -1.
    if (row == kGLNoFormatRow)
        return false;
    CreateSurfaceStorage(*AsGLSurface(surface), row, false);
    if (TextureGLES* record = surface->textureID != 0 ? FindGLTexture(surface->textureID) : nullptr) {
        record->renderTextureFormat = colorFormat;
        record->renderInternalFormat = m_Api.GetTables().GetFormatDesc(row).internalFormat;
    }
    return true;
}

bool GfxDeviceGLES::CreateDepthSurfacePlatform(RenderSurface* surface, int depthFormat)
{
    // A target without depth gets no depth attachment: a texture without storage attached would leave the
    // framebuffer incomplete, and every clear and draw into its colour would be dropped.
    if (depthFormat == kNoDepthFormat)
        return false;
    CreateSurfaceStorage(*AsGLSurface(surface), m_Api.GetTables().GetDepthFormatRow(depthFormat), true);
    return true;
}

void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurface* surface)
{
    if (ContextStateGLES* state = GetCurrentContextState(); state != nullptr && surface != nullptr)
        state->DestroySurface(*AsGLSurface(surface));
}

void GfxDeviceGLES::SetBackBufferSurfaces(const RenderSurface* color, const RenderSurface* depth)
{
    ContextStateGLES* state = GetCurrentContextState();
    if (state != nullptr && color != nullptr && depth != nullptr)
        state->SetBackBufferSurfaces(*AsGLSurface(color), *AsGLSurface(depth));
    GfxDevice::SetBackBufferSurfaces(color, depth);
}

void GfxDeviceGLES::DiscardContents(RenderSurface* surface)
{
    if (ContextStateGLES* state = GetCurrentContextState(); state != nullptr && surface != nullptr)
        state->DiscardContents(*AsGLSurface(surface));
}

RenderSurface* GfxDeviceGLES::GetActiveRenderColorSurface(int index) const
{
    const ContextStateGLES* state = GetCurrentContextState();
    if (state == nullptr || index < 0 || index >= kMaxColorRenderTargets)
        return nullptr;
    return state->GetSetup(ContextStateGLES::kSetupRequested).color[index];
}

RenderSurface* GfxDeviceGLES::GetActiveRenderDepthSurface() const
{
    const ContextStateGLES* state = GetCurrentContextState();
    return state != nullptr ? state->GetSetup(ContextStateGLES::kSetupRequested).depth : nullptr;
}

int GfxDeviceGLES::GetActiveRenderTargetCount() const
{
    const ContextStateGLES* state = GetCurrentContextState();
    return state != nullptr ? state->GetSetup(ContextStateGLES::kSetupRequested).colorCount : 0;
}

void GfxDeviceGLES::ResolveColorSurface(RenderSurface* source, RenderSurface* destination)
{
    if (source == nullptr || destination == nullptr || !source->colorSurface || !destination->colorSurface) {
        ReportMessage("RenderTexture: Resolving non-color surfaces.", 0, "", 0, kReportWarning);
        return;
    }
    const TextureGLES* record = FindGLTexture(destination->textureID);
    if (AsGLSurface(source)->renderbuffer == 0 || record == nullptr || record->texture == 0) {
        ReportMessage("RenderTexture: Resolving NULL buffers.", 0, "", 0, kReportWarning);
        return;
    }
    ContextStateGLES* state = GetCurrentContextState();
    if (state == nullptr)
        return;
    TextureBarrierNow(kGLBarrierFramebuffer, destination->textureID);
    state->EndPass();
    state->ResolveColorSurface(*AsGLSurface(destination), *AsGLSurface(source));
}

void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurface*, RenderSurface* depth)
{
    ContextStateGLES* state = GetCurrentContextState();
    if (state == nullptr || depth == nullptr)
        return;
    TextureBarrierNow(kGLBarrierFramebuffer, depth->textureID);
    state->EndPass();
    state->ResolveDepthSurface(*AsGLSurface(depth));
}

bool GfxDeviceGLES::CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32)
{
    ContextStateGLES* state = GetCurrentContextState();
    if (state == nullptr || rgba32 == nullptr)
        return false;
    state->EndPass();
    m_Api.BindFramebuffer(kGLTargetReadFramebuffer, m_Api.GetFramebufferBinding(kGLTargetDrawFramebuffer));
    m_Api.gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
    return true;
}

bool GfxDeviceGLES::ReadbackImage(ImageBuffer& image, int x, int y, int width, int height, int destX, int destY)
{
    ContextStateGLES* state = GetCurrentContextState();
    if (state == nullptr)
        return false;
    state->EndPass();
    return state->ReadPixels(image, x, y, width, height, destX, destY);
}

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurface* color, RenderSurface*, int x, int y, int width, int height)
{
    ContextStateGLES* state = GetCurrentContextState();
    if (state == nullptr || color == nullptr || color->backBuffer)
        return;
    state->EndPass();
    state->GrabIntoRenderTexture(*AsGLSurface(color), x, y, width, height);
}

void GfxDeviceGLES::QueueMipGeneration(RenderSurfaceGLES& surface)
{
    m_PendingMips.push_back(&surface);
}

void GfxDeviceGLES::GenerateQueuedMips()
{
    for (RenderSurfaceGLES* surface : m_PendingMips)
        if (const TextureGLES* record = FindGLTexture(surface->textureID); record != nullptr && record->texture != 0)
            m_Api.GenerateMipmaps(record->texture, surface->dimension);
    std::vector<RenderSurfaceGLES*>().swap(m_PendingMips);
}

void GfxDeviceGLES::ForgetQueuedMips(const RenderSurfaceGLES& surface)
{
    std::erase(m_PendingMips, &surface);
}
